// Small builders of term-layer nodes for the tests.  Each builder makes its
// nodes one statement at a time.
#pragma once

#include <initializer_list>
#include <string>

#include "VornDag.h"

namespace dagterms {

using VornDag::Expression;
using VornDag::Predicate;

inline Expression var(const std::string& s) { return VornDag::eVariable(s); }
inline Expression num(long n) { return VornDag::eConstant(VornDag::Num(n)); }
inline Expression mul(long k, Expression e) { return VornDag::eCoeff(VornDag::Num(k), e); }
inline Expression sum(std::initializer_list<Expression> l) { return VornDag::eSum(l); }
inline Expression app(const std::string& f, std::initializer_list<Expression> l) {
  return VornDag::eApplication(f, l);
}
inline Predicate eq(Expression a, Expression b) { return VornDag::pEquality(a, b); }
inline Predicate ne(Expression a, Expression b) {
  const Predicate e = VornDag::pEquality(a, b);
  return VornDag::pNot(e);
}
inline Predicate leq(Expression a, Expression b) { return VornDag::pLeq(a, b); }
inline Predicate atom(const std::string& s) { return VornDag::pAtom(s); }

// Array reads and writes.
inline Expression select(Expression a, Expression i) { return app("select", {a, i}); }
inline Expression store(Expression a, Expression i, Expression v) { return app("store", {a, i, v}); }

// Equality and inequality of two named variables.
inline Predicate eqv(const std::string& a, const std::string& b) {
  const Expression x = var(a);
  const Expression y = var(b);
  return eq(x, y);
}
inline Predicate leqv(const std::string& a, const std::string& b) {
  const Expression x = var(a);
  const Expression y = var(b);
  return leq(x, y);
}

}  // namespace dagterms
