// Arithmetic on linear expressions and polynomials.
//
// Both are sparse maps with the invariant "no zero coefficient stored", which
// every operation restores by erasing entries that cancel.  Power products
// are kept sorted by variable, so multiplying two of them is a merge and equal
// products compare equal as map keys.
#include "Linear.h"

#include <stdexcept>

namespace Lin {

bool operator==(const Expr& a, const Expr& b) { return a.constant == b.constant && a.coef == b.coef; }

Expr constant(const mpq_class& c) {
  Expr e;
  e.constant = c;
  return e;
}

Expr var(Var v) {
  Expr e;
  e.coef.emplace(v, 1);
  return e;
}

Expr var(Var v, const mpq_class& k) {
  Expr e;
  if (k != 0) e.coef.emplace(v, k);
  return e;
}

namespace {

// a += k*b, with unit = k when k is 1 or -1 (then no product is formed),
// else 0.  An entry is made only for a variable a does not hold yet, and
// then from b's coefficient in place.
void add_scaled(Expr& a, const Expr& b, const mpq_class* k, int unit) {
  if (sgn(b.constant) != 0) {
    if (unit == 1) a.constant += b.constant;
    else if (unit == -1) a.constant -= b.constant;
    else a.constant += *k * b.constant;
  }
  auto at = a.coef.begin();
  for (auto& [v, c] : b.coef) {
    at = a.coef.lower_bound(v);
    if (at == a.coef.end() || at->first != v) {
      at = a.coef.emplace_hint(at, v, c);
      if (unit == -1) mpq_neg(at->second.get_mpq_t(), at->second.get_mpq_t());
      else if (unit == 0) at->second *= *k;
      continue;
    }
    if (unit == 1) at->second += c;
    else if (unit == -1) at->second -= c;
    else at->second += *k * c;
    if (sgn(at->second) == 0) at = a.coef.erase(at);
  }
}

}  // namespace

void add_to(Expr& a, const Expr& b, const mpq_class& k) {
  if (k == 0) return;
  add_scaled(a, b, &k, k == 1 ? 1 : k == -1 ? -1 : 0);
}

Expr add(const Expr& a, const Expr& b) {
  Expr r = a;
  add_scaled(r, b, nullptr, 1);
  return r;
}

Expr sub(const Expr& a, const Expr& b) {
  Expr r = a;
  add_scaled(r, b, nullptr, -1);
  return r;
}

Expr sub(Expr&& a, const Expr& b) {
  add_scaled(a, b, nullptr, -1);
  return std::move(a);
}

Expr scale(const Expr& a, const mpq_class& k) {
  Expr r;
  add_to(r, a, k);
  return r;
}

bool is_constant(const Expr& a) { return a.coef.empty(); }

// Adds k*p to a.
static void poly_add_term(Poly& a, const Powers& p, const mpq_class& k) {
  if (k == 0) return;
  auto [it, fresh] = a.terms.emplace(p, k);
  if (fresh) return;
  it->second += k;
  if (it->second == 0) a.terms.erase(it);
}

Poly poly_constant(const mpq_class& c) {
  Poly p;
  poly_add_term(p, {}, c);
  return p;
}

Poly poly_var(Var v) {
  Poly p;
  p.terms.emplace(Powers{{v, 1u}}, 1);
  return p;
}

Poly poly_add(const Poly& a, const Poly& b) {
  Poly r = a;
  for (auto& [p, k] : b.terms) poly_add_term(r, p, k);
  return r;
}

Poly poly_sub(const Poly& a, const Poly& b) {
  Poly r = a;
  for (auto& [p, k] : b.terms) poly_add_term(r, p, -k);
  return r;
}

Poly poly_neg(const Poly& a) {
  Poly r;
  for (auto& [p, k] : a.terms) r.terms.emplace(p, -k);
  return r;
}

void poly_negate(Poly& a) {
  for (auto& [p, k] : a.terms) mpq_neg(k.get_mpq_t(), k.get_mpq_t());
}

// Sums are exact, so adding the shorter polynomial into the longer one
// gives the same polynomial in time linear in the shorter one (times a log).
void poly_add_into(Poly& a, Poly&& b) {
  if (a.terms.size() < b.terms.size()) std::swap(a, b);
  for (auto& [p, k] : b.terms) poly_add_term(a, p, k);
}

void poly_sub_into(Poly& a, Poly&& b) {
  if (a.terms.size() < b.terms.size()) {
    poly_negate(b);
    std::swap(a, b);
    for (auto& [p, k] : b.terms) poly_add_term(a, p, k);
    return;
  }
  for (auto& [p, k] : b.terms) {
    mpq_neg(k.get_mpq_t(), k.get_mpq_t());
    poly_add_term(a, p, k);
  }
}

// The product of two sorted power products, as a merge.
static Powers times(const Powers& x, const Powers& y) {
  Powers r;
  size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    if (j == y.size() || (i < x.size() && x[i].first < y[j].first)) {
      r.push_back(x[i++]);
    } else if (i == x.size() || y[j].first < x[i].first) {
      r.push_back(y[j++]);
    } else {
      r.emplace_back(x[i].first, x[i].second + y[j].second);
      ++i, ++j;
    }
  }
  return r;
}

Poly poly_mul(const Poly& a, const Poly& b) {
  Poly r;
  for (auto& [p, k] : a.terms)
    for (auto& [q, l] : b.terms) poly_add_term(r, times(p, q), k * l);
  return r;
}

Poly poly_div(const Poly& a, const mpq_class& d) {
  if (d == 0) throw std::domain_error("division by zero");
  Poly r;
  for (auto& [p, k] : a.terms) r.terms.emplace(p, k / d);
  return r;
}

bool poly_is_constant(const Poly& a, mpq_class& c) {
  c = 0;
  for (auto& [p, k] : a.terms) {
    if (!p.empty()) return false;
    c = k;
  }
  return true;
}

Poly poly_from_linear(const Expr& a) {
  Poly r = poly_constant(a.constant);
  for (auto& [v, k] : a.coef) r.terms.emplace(Powers{{v, 1u}}, k);
  return r;
}

bool poly_to_linear(const Poly& a, Expr& out) {
  Expr r;
  for (auto& [p, k] : a.terms) {
    if (p.empty()) {
      r.constant = k;
    } else if (p.size() == 1 && p[0].second == 1) {
      r.coef.emplace(p[0].first, k);
    } else {
      return false;
    }
  }
  out = std::move(r);
  return true;
}

std::vector<Monomial> normal_form(const Poly& a) {
  // The map orders the empty product first, which puts the constant first.
  std::vector<Monomial> r;
  for (auto& [p, k] : a.terms) r.push_back({k, p});
  return r;
}

}  // namespace Lin
