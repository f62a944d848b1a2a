// The alternative interpolator of theory proofs.
//
// It takes the same interpolator record as VornInterpolate2 (hypothesis
// positions, symbol ranges, the proof) and a window lo..hi of hypotheses as
// the A side, but annotates every step with a partial interpolant that is a
// conjunction, together with the step's conclusion in normal form.  Symbols
// that occur only inside the window (A-local symbols) are removed by solving
// the equalities the partial interpolants hold: a solution of a term t is an
// equality t = u in a conjunct, possibly guarded by further disjuncts (its
// conditions).  Twelve of the thirteen proof rules are read; NegLeqInt is
// rejected.  Every visited step prints "step <id>" on standard output, and a
// step already annotated in this call "hit!".
#pragma once

#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornInterpolate2.h"
#include "VornProof.h"

namespace VornInterpolate {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

// Built exactly as the default interpolator's record.
using Interpolator = VornInterpolate2::Interpolator;
Interpolator create(const std::vector<Predicate>& hypotheses, Proof proof);

// The partial interpolant of the proof's root for the window (lo, hi).
Predicate interpolate(const Interpolator& it, std::pair<int, int> window);

// A solution of a term: under the conditions, the interpolant says t = term.
struct Solution {
  std::vector<Predicate> conditions;  // further disjuncts of the solving conjunct
  Expression term;                    // the other side of the equality
};

// q if p is true, p if q is true; two conjunctions join, q's conjuncts added
// in turn without duplicates.
Predicate conj(Predicate p, Predicate q);
// Removes from `cell` the first conjunct solving t and returns the solution;
// Not_found when there is none.
Solution findSolution(Predicate& cell, Expression t);
// As findSolution, but ([], t) when there is none.
Solution findSolutionSafe(Predicate& cell, Expression t);
// Each equality conjunct of I gets t replaced by u on a side equal to t; a
// changed conjunct is guarded by the conditions.
Predicate condSubst(Predicate I, const std::vector<Predicate>& conditions, Expression t, Expression u);
// The equality eq with t replaced by u on a side that equals t.
Predicate eq_subst(Predicate eq, Expression t, Expression u);
// c, or Or[c; conditions...], in front of I's conjuncts.
Predicate itpAdd(Predicate I, const std::vector<Predicate>& conditions, Predicate c);
// Solves t in I and substitutes the solution into the other conjuncts.
std::pair<Expression, Predicate> elim(Expression t, Predicate I);
// Eliminates every sub-term of e without B-symbols that eq does not mention.
Predicate elimLocal(const Interpolator& it, std::pair<int, int> window, Expression e, Predicate I, Predicate eq);
// Whether e is t or occurs among t's arguments, summands or multiplied term.
bool occursExpr(Expression e, Expression t);
// Sum[x] and Sum[0; x] become x (a coefficient of 1 dropped).
Expression simp(Expression e);
Expression normalize_expr(Expression e);
Predicate normalize_predicate(Predicate p);

}  // namespace VornInterpolate
