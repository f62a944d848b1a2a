// Small builders of arithmetic terms and their SMT-LIB text, for the tests of
// the arithmetic solvers.  Each builder makes its nodes one statement at a
// time.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

#include "VornDag.h"

namespace arithterms {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::PredKind;
using VornDag::Predicate;

inline Expression V(const std::string& n) { return VornDag::eVariable(n); }
inline Expression K(long k) { return VornDag::eConstant(VornDag::Num(k)); }
inline Expression Plus(Expression a, Expression b) { return VornDag::eSum({a, b}); }
inline Expression PlusK(Expression a, long k) {
  const Expression c = K(k);
  return VornDag::eSum({a, c});
}
inline Expression Times(long k, Expression a) { return VornDag::eCoeff(VornDag::Num(k), a); }
inline Predicate Le(Expression a, Expression b) { return VornDag::pLeq(a, b); }
inline Predicate Eq(Expression a, Expression b) { return VornDag::pEquality(a, b); }
inline Predicate Ne(Expression a, Expression b) {
  const Predicate e = VornDag::pEquality(a, b);
  return VornDag::pNot(e);
}

// SMT-LIB has no negative literals, so the sign is taken off and wrapped around the magnitude:
// -3/4 gives "(- (/ 3 4))", 5 gives "5" and -2 gives "(- 2)".
inline std::string smt_num(const mpq_class& q) {
  const bool neg = q < 0;
  const mpq_class a = abs(q);
  std::string s = a.get_den() == 1 ? a.get_num().get_str() : "(/ " + a.get_num().get_str() + " " + a.get_den().get_str() + ")";
  return neg ? "(- " + s + ")" : s;
}

// Variables print as v_<name>; applications are not used by these tests.
inline std::string smt(Expression e) {
  switch (e.kind()) {
    case ExprKind::Constant: return smt_num(e.num());
    case ExprKind::Variable: return "v_" + e.name();
    case ExprKind::Sum: {
      // The leading 0 gives the sum a value even with no arguments, so an empty sum prints as "(+
      // 0)".
      std::string s = "(+ 0";
      for (Expression x : e.args()) s += " " + smt(x);
      return s + ")";
    }
    // The coefficient prints through smt_num, so 2*x gives "(* 2 v_x)".
    case ExprKind::Coeff: return "(* " + smt_num(e.num()) + " " + smt(e.operand()) + ")";
    default: return "unsupported";
  }
}

inline std::string smt(Predicate p) {
  switch (p.kind()) {
    // Each operand goes through the expression form above, so Le(V("x"), K(1)) gives "(<= v_x 1)".
    case PredKind::Leq: return "(<= " + smt(p.left()) + " " + smt(p.right()) + ")";
    case PredKind::Equality: return "(= " + smt(p.left()) + " " + smt(p.right()) + ")";
    case PredKind::Not: return "(not " + smt(p.operand()) + ")";
    default: return "unsupported";
  }
}

// The v_ prefix matches the one smt gives variables: declare({"x"}, "Int") gives "(declare-const
// v_x Int)".
inline std::string declare(const std::vector<std::string>& names, const char* sort) {
  std::string s;
  for (auto& n : names) s += "(declare-const v_" + n + " " + sort + ")";
  return s;
}

// One assert per predicate, in order and with no separator, ready to follow the declarations in
// one question.
inline std::string assert_all(const std::vector<Predicate>& ps) {
  std::string s;
  for (Predicate p : ps) s += "(assert " + smt(p) + ")";
  return s;
}

}  // namespace arithterms
