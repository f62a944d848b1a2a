// Projection of the constraint store onto some of its variables.
//
// Works on the accepted constraints rather than on the tableau, since those
// are exactly the store.  Constraints that share no variable, directly or
// through others, with the kept variables are left out: the store is
// consistent, so they only restrict the other variables.  The variables to
// drop are eliminated first through equalities (substitution, which is exact
// and does not grow the system) and then by Fourier-Motzkin (the sum of two
// constraints is strict when either is).
//
// Fourier-Motzkin produces many redundant constraints, and the callers count
// the constraints they get back (one constraint is an interpolant, none is
// "true").  So after each elimination, parallel constraints are reduced to
// the tightest one, and each remaining constraint that the others entail is
// dropped; entailment is decided by the store's own simplex on a scratch
// store.  At the end, non-strict inequalities whose reverse is entailed
// become equalities, and every constraint is scaled so that its smallest
// variable has a coefficient of absolute value 1.
#include "Store.h"

#include <map>
#include <set>
#include <stdexcept>

namespace Store {

namespace {

// A store of its own, used to decide entailment between derived constraints.
struct Scratch {
  Trail::Log log;  // the scratch store's undo trail
  Solver s;        // the scratch store
  explicit Scratch(const std::vector<Constraint>& cs, size_t skip = SIZE_MAX) {
    s.trail = &log;
    std::vector<Constraint> rest;
    for (size_t i = 0; i < cs.size(); ++i)
      if (i != skip) rest.push_back(cs[i]);
    if (!post_all(s, rest)) throw std::logic_error("constraint store: inconsistent projection");
  }
};

// e rel 0 with rel Lt, Le or Eq.
Constraint oriented(const Constraint& c) {
  if (c.rel == Rel::Ge) return {Lin::scale(c.e, -1), Rel::Le};
  if (c.rel == Rel::Gt) return {Lin::scale(c.e, -1), Rel::Lt};
  return c;
}

// c scaled by a positive factor (any non-zero factor for an equality) so
// that its first variable has coefficient 1 or -1 (1 for an equality).
Constraint scaled(const Constraint& c) {
  mpq_class a = c.e.coef.begin()->second;
  mpq_class k = 1 / abs(a);
  if (c.rel == Rel::Eq && a < 0) k = -k;
  return {Lin::scale(c.e, k), c.rel};
}

// Drops constant constraints (true ones; a false one cannot arise from a
// consistent store) and keeps, among constraints with the same variable part,
// only the tightest.
std::vector<Constraint> tidy(const std::vector<Constraint>& cs) {
  std::vector<Constraint> out;
  std::map<std::pair<std::map<Var, mpq_class>, bool>, size_t> seen;  // (form, equality) -> index in out
  for (auto& c0 : cs) {
    if (Lin::is_constant(c0.e)) {
      const mpq_class& k = c0.e.constant;
      if (c0.rel == Rel::Lt ? k < 0 : c0.rel == Rel::Le ? k <= 0 : k == 0) continue;
      throw std::logic_error("constraint store: inconsistent projection");
    }
    Constraint c = scaled(c0);
    auto key = std::make_pair(c.e.coef, c.rel == Rel::Eq);
    auto it = seen.find(key);
    if (it == seen.end()) {
      seen.emplace(key, out.size());
      out.push_back(c);
      continue;
    }
    Constraint& old = out[it->second];
    // form + k rel 0 is tighter for a larger k, and for equal k when strict.
    if (c.rel != Rel::Eq &&
        (old.e.constant < c.e.constant || (old.e.constant == c.e.constant && c.rel == Rel::Lt)))
      old = c;
  }
  return out;
}

// Drops every constraint that the remaining ones entail.
std::vector<Constraint> irredundant(std::vector<Constraint> cs) {
  for (size_t i = 0; i < cs.size();) {
    Scratch others(cs, i);
    if (entailed(others.s, cs[i])) {
      cs.erase(cs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return cs;
}

// Eliminates x from cs by Fourier-Motzkin.
std::vector<Constraint> eliminate(const std::vector<Constraint>& cs, Var x) {
  std::vector<Constraint> out, pos, neg;
  for (auto& c : cs) {
    auto it = c.e.coef.find(x);
    if (it == c.e.coef.end()) out.push_back(c);
    else (it->second > 0 ? pos : neg).push_back(c);
  }
  for (auto& p : pos)
    for (auto& n : neg) {
      // (-b) * p + a * n, with a > 0 the coefficient of x in p, b < 0 in n.
      Lin::Expr e = Lin::scale(p.e, -n.e.coef.at(x));
      Lin::add_to(e, n.e, p.e.coef.at(x));
      out.push_back({e, p.rel == Rel::Lt || n.rel == Rel::Lt ? Rel::Lt : Rel::Le});
    }
  return out;
}

}  // namespace

std::vector<Constraint> project(Solver& s, const std::vector<Var>& vs) {
  std::set<Var> keep(vs.begin(), vs.end());

  // Group variables that occur together; keep the groups of the kept ones.
  std::map<Var, Var> parent;
  auto find = [&](Var v) {  // v must be in parent
    while (parent[v] != v) v = parent[v];
    return v;
  };
  std::vector<Constraint> posted;  // the accepted constraints as linear expressions
  posted.reserve(s.posted.size());
  for (const Sparse& c : s.posted) posted.push_back(as_constraint(c));
  for (auto& c : posted) {
    Var first = c.e.coef.begin()->first;
    parent.emplace(first, first);
    for (auto& [v, k] : c.e.coef) {
      parent.emplace(v, v);
      parent[find(v)] = find(first);
    }
  }
  std::set<Var> groups;
  for (Var v : keep)
    if (parent.count(v)) groups.insert(find(v));
  std::vector<Constraint> cs;
  for (auto& c : posted)
    if (groups.count(find(c.e.coef.begin()->first))) cs.push_back(oriented(c));

  // Substitute away dropped variables that an equality defines.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < cs.size() && !again; ++i) {
      if (cs[i].rel != Rel::Eq) continue;
      for (auto& [x, a] : cs[i].e.coef) {
        if (keep.count(x)) continue;
        Constraint eq = cs[i];
        Var y = x;
        mpq_class ay = a;
        cs.erase(cs.begin() + static_cast<std::ptrdiff_t>(i));
        for (auto& c : cs) {
          auto it = c.e.coef.find(y);
          if (it != c.e.coef.end()) Lin::add_to(c.e, eq.e, -it->second / ay);
        }
        again = true;
        break;
      }
    }
  }
  cs = tidy(cs);

  // Fourier-Motzkin for the rest, cheapest variable first.
  for (;;) {
    std::map<Var, std::pair<size_t, size_t>> occ;  // variable -> (#positive, #negative)
    for (auto& c : cs)
      for (auto& [v, k] : c.e.coef)
        if (!keep.count(v)) (k > 0 ? occ[v].first : occ[v].second)++;
    if (occ.empty()) break;
    Var best = occ.begin()->first;
    size_t cost = SIZE_MAX;
    for (auto& [v, pn] : occ) {
      size_t c = pn.first * pn.second;
      if (c < cost) best = v, cost = c;
    }
    cs = irredundant(tidy(eliminate(cs, best)));
  }

  // Implied equalities, then a last pass against redundancy.
  {
    Scratch all(cs);
    for (auto& c : cs)
      if (c.rel == Rel::Le && entailed(all.s, {c.e, Rel::Ge})) c.rel = Rel::Eq;
  }
  return irredundant(tidy(cs));
}

}  // namespace Store
