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
#include "VornFail.h"
#include "VornProof.h"

namespace ArithAtoms {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::PredKind;
using VornDag::Predicate;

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

// Calls f(atom) for the atoms of a solver's inputs in the order every solver
// numbers them: each less-or-equal's left side, then its right side, then
// the tracked terms.  A literal that is not a less-or-equal is the solver's
// match failure at (line, 4) of its source.
template <class F>
void for_each_input_atom(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms,
                         const char* source, int line, F&& f) {
  for (Predicate p : ineqs) {
    if (p.kind() != PredKind::Leq) throw VornFail::match_failure(source, line, 4);
    for_each_atom(p.left(), f);
    for_each_atom(p.right(), f);
  }
  for (Expression t : terms) for_each_atom(t, f);
}

// The refutation query of an arithmetic solver: q is (And lits -> False);
// run(literals) builds a state of the literals, last first, and draws its
// equalities.  A contradiction it meets is the answer; otherwise Failed.
template <class Inconsistent, class Failed, class Run>
VornProof::Proof refute_query(Predicate q, const char* source, Run&& run) {
  if (q.kind() != PredKind::Implies || q.premise().kind() != PredKind::And ||
      q.conclusion().kind() != PredKind::False)
    throw VornFail::match_failure(source, 0, 0);
  auto lits = q.premise().list();
  std::vector<Predicate> rev(lits.rbegin(), lits.rend());
  try {
    run(rev);
  } catch (const Inconsistent& i) {
    return i.proof;
  }
  throw Failed{};
}

}  // namespace ArithAtoms
