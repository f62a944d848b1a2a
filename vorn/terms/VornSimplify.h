// The predicate simplifier: every interpolant passes through it before it is
// returned.
//
// It flattens and sorts conjunctions and disjunctions, removes units,
// duplicates and complementary pairs, folds negations of constants, rewrites
// equalities and inequalities into a canonical linear shape through the
// linear normal forms, and resolves reads of array writes.
#pragma once

#include <span>
#include <vector>

#include "VornDag.h"
#include "VornIntern.h"

namespace VornSimplify {

using VornDag::Expression;
using VornDag::Predicate;

// The simplified predicate; each distinct sub-formula is simplified once per call.
Predicate simplify(Predicate p);

// Simplified forms of sub-formulas by predicate id.  Simplification depends
// on the predicate alone, and simplifying again only finds the nodes made
// the first time, so callers that simplify many formulas sharing parts keep
// one memo for all of them.
struct IdHash {
  uint64_t operator()(int32_t k) const { return VornIntern::mix(0x53, static_cast<uint32_t>(k)); }
};
using Memo = VornIntern::FlatMap<int32_t, Predicate, IdHash>;

// simplify(p), sharing `memo` with other calls; `earlier`, when given, is
// a memo of earlier calls that is read but not extended (results found
// there are copied into `memo`).
Predicate simplify(Predicate p, Memo& memo, Memo* earlier = nullptr);

// The expression with reads of writes resolved and sums cleaned.
Expression exprSimplify(Expression e);

// The reduced conjunction (absorbing = false, unit = true) or disjunction
// (absorbing = true, unit = false) of l.
Predicate reduceAndOr(Predicate absorbing, Predicate unit, std::vector<Predicate> l);

// l with the conjunctions (disjunctions) among its elements opened one level.
std::vector<Predicate> expandAnd(std::span<const Predicate> l);
std::vector<Predicate> expandOr(std::span<const Predicate> l);

// l without zero constants and with products by 1 replaced by their operand.
std::vector<Expression> sumSimp(std::span<const Expression> l);

// The cleaned sum; no summand left gives the constant 0, one gives that
// summand.  Fails naming the place when e is not a Sum.
Expression sumSimpExpr(Expression e);

}  // namespace VornSimplify
