// Test-only checker of arithmetic theory proofs.
//
// Recomputes the conclusion of every node from its rule and premises, as a
// linear form 0 <= c + sum k_x * x over the atoms, and rejects any step that
// does not follow: a LeqLinear with a negative factor, a LeqRewrite whose
// premise is not k * (b - a) - c with k > 0 and c >= 0, a rule the
// arithmetic solvers never build.  Hypotheses are checked against the
// literals the caller allows.  Deep proofs are walked with an explicit stack.
#pragma once

#include <gmpxx.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace arithcheck {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::PredKind;
using VornDag::Predicate;
using VornProof::Proof;
using VornProof::Rule;

// c + sum coef[id] * atom, read as 0 <= form.
struct Form {
  mpq_class c = 0;
  std::map<int32_t, mpq_class> coef;  // atom expression id -> non-zero coefficient

  void add(const Form& o, const mpq_class& k) {
    c += k * o.c;
    for (auto& [x, v] : o.coef) {
      mpq_class& d = coef[x];
      d += k * v;
      if (d == 0) coef.erase(x);
    }
  }
  bool constant() const { return coef.empty(); }
};

// The linear form of e (atoms: variables, applications, ite terms).
inline Form form_of(Expression e, const mpq_class& k = 1) {
  Form f;
  std::vector<std::pair<Expression, mpq_class>> st{{e, k}};
  while (!st.empty()) {
    auto [x, m] = st.back();
    st.pop_back();
    switch (x.kind()) {
      case ExprKind::Constant: f.c += m * x.num(); break;
      case ExprKind::Sum:
        for (Expression y : x.args()) st.push_back({y, m});
        break;
      case ExprKind::Coeff: st.push_back({x.operand(), m * x.num()}); break;
      default: {
        mpq_class& d = f.coef[x.id()];
        d += m;
        if (d == 0) f.coef.erase(x.id());
      }
    }
  }
  return f;
}

// b - a for Leq(a, b).
inline Form leq_form(Predicate p) {
  Form f = form_of(p.right());
  f.add(form_of(p.left()), -1);
  return f;
}

// Whether `prem` (0 <= prem) implies 0 <= target: prem = k * target - c with
// k > 0 and c >= 0.
inline bool implies(const Form& prem, const Form& target) {
  if (target.constant()) {
    if (!prem.constant()) return false;
    if (target.c >= 0) return true;
    return prem.c < 0;
  }
  const auto& [x0, t0] = *target.coef.begin();
  auto it = prem.coef.find(x0);
  if (it == prem.coef.end()) return false;
  mpq_class k = it->second / t0;
  if (k <= 0) return false;
  Form diff = prem;
  diff.add(target, -k);
  return diff.constant() && diff.c <= 0;
}

struct Result {
  bool ok = true;
  std::string error;             // first failed step
  Form conclusion;               // of the root
  std::vector<Predicate> hyps;   // hypotheses used
};

// Checks p; `allowed` says which hypotheses may be used.
template <class Allowed>
Result check(Proof root, Allowed&& allowed) {
  Result r;
  std::unordered_map<int32_t, Form> done;
  std::vector<std::pair<Proof, bool>> st{{root, false}};
  auto fail = [&](const std::string& m) {
    r.ok = false;
    r.error = m + " at " + VornProof::toString(root).substr(0, 400);
    return r;
  };
  while (!st.empty()) {
    auto [p, expanded] = st.back();
    st.pop_back();
    if (done.count(p.id())) continue;
    if (!expanded) {
      st.push_back({p, true});
      if (p.rule() == Rule::LeqLinear || p.rule() == Rule::LeqRewrite)
        for (Proof q : p.premises()) st.push_back({q, false});
      continue;
    }
    Form f;
    switch (p.rule()) {
      case Rule::Hypothesis: {
        Predicate l = p.literal();
        if (!allowed(l)) return fail("hypothesis not allowed: " + VornDag::PredicateOps::toString(l));
        r.hyps.push_back(l);
        if (l.kind() == PredKind::Leq) {
          f = leq_form(l);
        } else if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Leq) {
          f = leq_form(l.operand());
          Form g;
          g.add(f, -1);
          g.c -= 1;
          f = g;
        } else {
          return fail("hypothesis is no inequality");
        }
        break;
      }
      case Rule::LeqRefl: break;
      case Rule::LeqLinear:
        if (p.c1() < 0 || p.c2() < 0) return fail("negative factor");
        f.add(done.at(p.p1().id()), p.c1());
        f.add(done.at(p.p2().id()), p.c2());
        break;
      case Rule::LeqRewrite: {
        if (p.literal().kind() != PredKind::Leq) return fail("rewrite to a non-inequality");
        Form t = leq_form(p.literal());
        if (!implies(done.at(p.p1().id()), t)) return fail("rewrite does not follow");
        f = t;
        break;
      }
      default: return fail("rule not expected in arithmetic proofs");
    }
    done[p.id()] = f;
  }
  r.conclusion = done.at(root.id());
  return r;
}

// A refutation: the conclusion is 0 <= a negative constant.
inline bool refutes(const Result& r) { return r.ok && r.conclusion.constant() && r.conclusion.c < 0; }

}  // namespace arithcheck
