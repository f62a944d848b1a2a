// Atoms of linear arithmetic terms, shared by the arithmetic solvers.
//
// An atom is a maximal non-arithmetic subterm: a variable, an application or
// an if-then-else term.  Constants, sums and constant multiples are walked
// through.  Both solvers number atoms in the order of their first occurrence,
// depth first and left to right, so the walk is one function here; it keeps
// its own stack, since sums may nest as deep as the input makes them.
#pragma once

#include <vector>

#include "VornDag.h"

namespace ArithAtoms {

using VornDag::ExprKind;
using VornDag::Expression;

inline bool is_atom(Expression e) {
  return e.kind() == ExprKind::Variable || e.kind() == ExprKind::Application || e.kind() == ExprKind::Ite;
}

// Calls f(atom) for every atom occurrence of e, depth first, left to right.
template <class F>
void for_each_atom(Expression e, F&& f) {
  std::vector<Expression> stack{e};
  while (!stack.empty()) {
    Expression x = stack.back();
    stack.pop_back();
    switch (x.kind()) {
      case ExprKind::Constant:
        break;
      case ExprKind::Sum: {
        auto a = x.args();
        for (size_t i = a.size(); i-- > 0;) stack.push_back(a[i]);
        break;
      }
      case ExprKind::Coeff:
        stack.push_back(x.operand());
        break;
      default:
        f(x);
    }
  }
}

}  // namespace ArithAtoms
