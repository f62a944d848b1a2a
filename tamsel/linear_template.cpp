// The difference is normalised as a polynomial; a monomial that holds a
// variable of vs once contributes its coefficient times its other factors
// to that variable's coefficient term, every other monomial (negated) to
// Free.  The coefficient 1 is left out of a product and an empty sum is
// rat(0,1), so the terms read as the template was written.
#include "linear_template.h"

#include <map>
#include <unordered_map>

namespace tamsel {

using namespace plat;

namespace {

// coef * f1 * f2 ..., the coefficient left out when it is 1.
Term product_term(const mpq_class& coef, const Lin::Powers& factors, Lin::Var skip,
                  const std::unordered_map<Lin::Var, Term>& by_id) {
  Term t = coef == 1 ? nullptr : mk_rat(coef);
  for (auto& [id, e] : factors) {
    if (id == skip) continue;
    for (unsigned k = 0; k < e; ++k) t = t ? op2("*", t, by_id.at(id)) : by_id.at(id);
  }
  return t ? t : mk_rat(1);
}

Term add_term(Term sum, Term t) { return sum ? op2("+", sum, t) : t; }

}  // namespace

std::optional<LinearTemplate> parse_linear_template(const Vec& vs, Term con) {
  auto rel = relation_of(con);
  if (!rel || *rel == Store::Rel::Ne) return std::nullopt;
  con = deref(con);
  Term l = arg(con, 0), r = arg(con, 1);
  if (*rel == Store::Rel::Gt || *rel == Store::Rel::Ge) std::swap(l, r);
  Lin::Poly d = Lin::poly_sub(term_poly(l, false), term_poly(r, false));

  std::unordered_map<Lin::Var, Term> by_id;
  for (Term v : term_variables(con)) by_id.emplace(var_id(v), v);
  std::unordered_map<Lin::Var, std::size_t> index;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    Term v = deref(vs[i]);
    if (is_var(v)) index.emplace(var_id(v), i);
  }

  std::vector<Term> sums(vs.size(), nullptr);
  Term free = nullptr;
  for (const Lin::Monomial& m : Lin::normal_form(d)) {
    bool has_v = false;
    for (auto& [id, e] : m.powers) {
      auto it = index.find(id);
      if (it == index.end()) continue;
      has_v = true;
      if (e == 1) sums[it->second] = add_term(sums[it->second], product_term(m.coef, m.powers, id, by_id));
    }
    if (!has_v) free = add_term(free, product_term(-m.coef, m.powers, -1, by_id));
  }
  LinearTemplate t;
  for (Term s : sums) t.coeffs.push_back(s ? s : mk_rat(0));
  t.free = free ? free : mk_rat(0);
  return t;
}

std::optional<LinearTemplateForm> linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index,
                                                       Term con) {
  auto rel = relation_of(con);
  if (!rel || *rel == Store::Rel::Ne) return std::nullopt;
  con = deref(con);
  Term l = arg(con, 0), r = arg(con, 1);
  if (*rel == Store::Rel::Gt || *rel == Store::Rel::Ge) std::swap(l, r);
  return linear_template_form(index, term_poly(l, false), term_poly(r, false));
}

LinearTemplateForm linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index, const Lin::Poly& d) {
  return linear_template_form(index, d, Lin::Poly{});
}

LinearTemplateForm linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index, const Lin::Poly& a,
                                        const Lin::Poly& b) {
  LinearTemplateForm out;
  // k * (the factors of p but `skip`) added to e; false when that product
  // has degree two or more.
  auto add_product = [](Lin::Expr& e, const mpq_class& k, const Lin::Powers& p, Lin::Var skip) {
    const std::pair<Lin::Var, unsigned>* factor = nullptr;
    for (auto& f : p) {
      if (f.first == skip) continue;
      if (factor || f.second != 1) return false;
      factor = &f;
    }
    if (!factor) {
      e.constant += k;
    } else if (auto [it, fresh] = e.coef.emplace(factor->first, k); !fresh) {  // e += k * factor
      it->second += k;
      if (it->second == 0) e.coef.erase(it);
    }
    return true;
  };
  std::map<std::size_t, Lin::Expr> sums;
  auto monomial = [&](const Lin::Powers& powers, const mpq_class& coef) {
    bool has_v = false;
    for (auto& [id, e] : powers) {
      auto it = index.find(id);
      if (it == index.end()) continue;
      has_v = true;
      if (e == 1 && !add_product(sums[it->second], coef, powers, id)) out.linear = false;
    }
    if (!has_v && !add_product(out.free, -coef, powers, -1)) out.linear = false;
  };
  // The monomials of a - b in order, as the difference polynomial holds
  // them (the two maps walked side by side, cancelled ones left out).
  auto ia = a.terms.begin(), ib = b.terms.begin();
  const auto less = a.terms.key_comp();
  mpq_class k;
  while (ia != a.terms.end() || ib != b.terms.end()) {
    if (ib == b.terms.end() || (ia != a.terms.end() && less(ia->first, ib->first))) {
      monomial(ia->first, ia->second);
      ++ia;
    } else if (ia == a.terms.end() || less(ib->first, ia->first)) {
      k = -ib->second;
      monomial(ib->first, k);
      ++ib;
    } else {
      k = ia->second - ib->second;
      if (k != 0) monomial(ia->first, k);
      ++ia;
      ++ib;
    }
  }
  out.coeffs.reserve(sums.size());
  for (auto& [i, e] : sums)
    if (!e.coef.empty() || e.constant != 0) out.coeffs.emplace_back(i, std::move(e));
  return out;
}

}  // namespace tamsel

namespace tamsel {

std::optional<std::vector<LinearTemplate>> parse_linear_templates(const Vec& vs, const Vec& cons) {
  std::vector<LinearTemplate> out;
  for (plat::Term c : cons) {
    auto t = parse_linear_template(vs, c);
    if (!t) return std::nullopt;
    out.push_back(std::move(*t));
  }
  return out;
}

}  // namespace tamsel
