// Test-only checker of theory proofs.
//
// Computes the conclusion of every node from the rule table alone, with exact
// rationals for the linear rules, and rejects any step whose premises do not
// prove what the rule needs.  It shares no code with the solvers that build
// proofs or the interpolators that read them: linear forms are computed here
// from the terms, not through the prover's normal forms.
//
// Conclusions: an equality s = t (term handles), an inequality 0 <= L (L a
// linear form over atoms), a contradiction, or a disequality hypothesis
// (usable only as the second premise of Contra).  EqCong builds the
// applications f(s...) and f(t...) through the term layer, so a check may
// create expression nodes.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace proofcheck {

using VornDag::Expression;
using VornDag::ExprKind;
using VornDag::Predicate;
using VornDag::PredKind;
using VornProof::Proof;
using VornProof::Rule;

// c + sum of k * atom, atoms keyed by expression id; no zero coefficients.
struct Linear {
  mpq_class c;                                            // the constant
  std::map<int32_t, std::pair<Expression, mpq_class>> t;  // atom id -> (atom, coefficient)

  void add_atom(Expression e, const mpq_class& k) {
    auto& slot = t[e.id()];
    slot.first = e;
    slot.second += k;
    if (slot.second == 0) t.erase(e.id());
  }
  void add(const Linear& o, const mpq_class& k) {
    c += k * o.c;
    for (auto& [id, ek] : o.t) add_atom(ek.first, k * ek.second);
  }
  bool same_terms(const Linear& o, const mpq_class& k) const {  // t == k * o.t
    if (t.size() != o.t.size()) return false;
    for (auto& [id, ek] : t) {
      auto it = o.t.find(id);
      if (it == o.t.end() || ek.second != k * it->second.second) return false;
    }
    return true;
  }
};

// The linear form of an expression: sums, products by constants and
// constants are interpreted, every other term is an atom.
inline Linear linear_of(Expression root) {
  Linear r;
  std::vector<std::pair<Expression, mpq_class>> stack{{root, mpq_class(1)}};
  while (!stack.empty()) {
    auto [e, k] = stack.back();
    stack.pop_back();
    switch (e.kind()) {
      case ExprKind::Constant: r.c += k * e.num(); break;
      case ExprKind::Sum:
        for (Expression s : e.args()) stack.emplace_back(s, k);
        break;
      case ExprKind::Coeff: stack.emplace_back(e.operand(), k * e.num()); break;
      default: r.add_atom(e, k); break;
    }
  }
  return r;
}

inline Linear difference(Expression b, Expression a) {  // b - a
  Linear r = linear_of(b);
  r.add(linear_of(a), -1);
  return r;
}

struct Conclusion {
  enum Kind { Eq, Leq, Contradiction, Diseq } kind;  // what the node proves
  Expression s, t;                                  // Eq: s = t
  std::optional<Linear> lin;                        // Leq: 0 <= lin
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline Conclusion conclude_hypothesis(Predicate l) {
  switch (l.kind()) {
    case PredKind::Equality: return {Conclusion::Eq, l.left(), l.right(), std::nullopt};
    case PredKind::Leq: return {Conclusion::Leq, {}, {}, difference(l.right(), l.left())};
    case PredKind::Not:
      if (l.operand().kind() == PredKind::Leq) {
        Linear d = difference(l.operand().left(), l.operand().right());
        d.c -= 1;
        return {Conclusion::Leq, {}, {}, d};
      }
      if (l.operand().kind() == PredKind::Equality) return {Conclusion::Diseq, {}, {}, std::nullopt};
      break;
    default: break;
  }
  throw Failure("unsupported hypothesis " + VornDag::PredicateOps::toString(l));
}

// The conclusion of p; throws Failure at the first unsound step.  When
// `allowed` is given, every hypothesis must satisfy it.
inline Conclusion conclude(Proof root, const std::function<bool(Predicate)>& allowed = nullptr) {
  std::unordered_map<int32_t, Conclusion> memo;
  std::vector<std::pair<Proof, bool>> stack{{root, false}};
  auto fail = [](Proof p, const std::string& why) {
    throw Failure(std::string(VornProof::rule_name(p.rule())) + " node " + std::to_string(p.id()) + ": " + why);
  };
  while (!stack.empty()) {
    // Named copies, not structured bindings: the lambdas below capture p.
    const Proof p = stack.back().first;
    const bool ready = stack.back().second;
    stack.pop_back();
    if (memo.count(p.id())) continue;
    if (!ready) {
      stack.emplace_back(p, true);
      for (Proof q : p.premises()) stack.emplace_back(q, false);
      continue;
    }
    auto prem = [&](size_t i) -> const Conclusion& { return memo.at(p.premises()[i].id()); };
    auto eq = [&](size_t i) -> const Conclusion& {
      const Conclusion& c = prem(i);
      if (c.kind != Conclusion::Eq) fail(p, "premise " + std::to_string(i) + " is not an equality");
      return c;
    };
    auto leq = [&](size_t i) -> const Conclusion& {
      const Conclusion& c = prem(i);
      if (c.kind != Conclusion::Leq) fail(p, "premise " + std::to_string(i) + " is not an inequality");
      return c;
    };
    Conclusion r{Conclusion::Contradiction, {}, {}, std::nullopt};
    switch (p.rule()) {
      case Rule::Hypothesis:
        if (allowed && !allowed(p.literal()))
          fail(p, "hypothesis not allowed: " + VornDag::PredicateOps::toString(p.literal()));
        r = conclude_hypothesis(p.literal());
        break;
      case Rule::EqRefl: r = {Conclusion::Eq, p.expr(), p.expr(), std::nullopt}; break;
      case Rule::EqSymm: r = {Conclusion::Eq, eq(0).t, eq(0).s, std::nullopt}; break;
      case Rule::EqTrans:
        if (!(eq(0).t == eq(1).s)) fail(p, "premises do not meet");
        r = {Conclusion::Eq, eq(0).s, eq(1).t, std::nullopt};
        break;
      case Rule::EqCong: {
        std::vector<Expression> ls, rs;
        for (size_t i = 0; i < p.premises().size(); i++) {
          ls.push_back(eq(i).s);
          rs.push_back(eq(i).t);
        }
        Expression l = VornDag::eApplication(p.symbol(), ls);
        Expression rr = VornDag::eApplication(p.symbol(), rs);
        r = {Conclusion::Eq, l, rr, std::nullopt};
        break;
      }
      case Rule::Contra: {
        const Conclusion& e = eq(0);
        Proof h = p.p2();
        if (h.rule() != Rule::Hypothesis || !(h.literal() == VornDag::pNot(VornDag::pEquality(e.s, e.t))))
          fail(p, "second premise is not the hypothesis of the refuted disequality");
        break;
      }
      case Rule::LeqRefl: r = {Conclusion::Leq, {}, {}, Linear{}}; break;
      case Rule::LeqLinear: {
        if (p.c1() < 0 || p.c2() < 0) fail(p, "negative coefficient");
        Linear l;
        l.add(*leq(0).lin, p.c1());
        l.add(*leq(1).lin, p.c2());
        r = {Conclusion::Leq, {}, {}, l};
        break;
      }
      case Rule::LeqRewrite: {
        Predicate pred = p.literal();
        if (pred.kind() != PredKind::Leq) fail(p, "predicate is not an inequality");
        const Linear& l = *leq(0).lin;
        Linear d = difference(pred.right(), pred.left());
        // l must be k * d - c with k > 0 and c >= 0.
        bool ok;
        if (d.t.empty()) {
          ok = l.t.empty() && (l.c < 0 || (d.c >= 0 && l.c <= 0) || d.c > 0);
        } else {
          const auto& [id, ek] = *d.t.begin();
          auto it = l.t.find(id);
          mpq_class k = it == l.t.end() ? mpq_class(0) : mpq_class(it->second.second / ek.second);
          ok = k > 0 && l.same_terms(d, k) && k * d.c - l.c >= 0;
        }
        if (!ok) fail(p, "premise does not imply " + VornDag::PredicateOps::toString(pred));
        r = {Conclusion::Leq, {}, {}, d};
        break;
      }
      case Rule::EqLeq: {
        Proof q1 = p.p1(), q2 = p.p2();
        if (q1.rule() != Rule::LeqRewrite || q2.rule() != Rule::LeqRewrite) fail(p, "premises are not LeqRewrite");
        Predicate l1 = q1.literal(), l2 = q2.literal();  // Leq(b, a) and Leq(a, b)
        if (!(l1.left() == l2.right() && l1.right() == l2.left())) fail(p, "premises are not opposite");
        leq(0);
        leq(1);
        r = {Conclusion::Eq, l1.right(), l1.left(), std::nullopt};
        break;
      }
      case Rule::ContraLeq:
        if (!leq(0).lin->t.empty() || leq(0).lin->c >= 0) fail(p, "premise is not a negative constant");
        break;
      case Rule::LeqEq: {
        Linear d = difference(eq(0).t, eq(0).s);
        r = {Conclusion::Leq, {}, {}, d};
        break;
      }
      case Rule::NegLeqInt: fail(p, "rule has no conclusion"); break;
    }
    memo.emplace(p.id(), std::move(r));
  }
  return memo.at(root.id());
}

// "" when p is a sound refutation (a contradiction, or 0 <= c for a negative
// constant c) whose hypotheses all satisfy `allowed`, otherwise the reason
// it is not.
inline std::string check_refutation(Proof p, const std::function<bool(Predicate)>& allowed = nullptr) {
  try {
    Conclusion c = conclude(p, allowed);
    if (c.kind == Conclusion::Contradiction) return "";
    // An arithmetic refutation ends in 0 <= c for a negative constant c.
    if (c.kind == Conclusion::Leq && c.lin->t.empty() && c.lin->c < 0) return "";
    return "the proof does not conclude a contradiction";
  } catch (const Failure& f) {
    return f.what();
  }
}

// "" when p soundly proves s = t, otherwise the reason it does not.
inline std::string check_equality(Proof p, Expression s, Expression t,
                                  const std::function<bool(Predicate)>& allowed = nullptr) {
  try {
    Conclusion c = conclude(p, allowed);
    if (c.kind != Conclusion::Eq) return "the proof does not conclude an equality";
    if (!(c.s == s && c.t == t))
      return "the proof concludes " + VornDag::ExpressionOps::toString(c.s) + " = " +
             VornDag::ExpressionOps::toString(c.t);
    return "";
  } catch (const Failure& f) {
    return f.what();
  }
}

}  // namespace proofcheck
