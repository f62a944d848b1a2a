// The default interpolating driver.
//
// Given formulas F0 ... Fn-1 whose conjunction is unsatisfiable, it returns
// one interpolant per cut: interpolant i is implied by F0 & ... & Fi,
// contradicts Fi+1 & ... & Fn-1 and speaks only of symbols on both sides.
// The formulas become partition-tagged clauses of one SAT instance; every
// model of the clauses is a cube of theory literals that the cube refuter
// either refutes, giving lemma clauses that carry theory interpolants, or
// finds consistent, which ends the run with the satisfiable outcome `SAT`.
// When the clauses are unsatisfiable, the interpolants are read off the SAT
// solver's resolution proof with the lemma leaves replaced by their theory
// interpolants.
//
// Each call of an entry point is one run; `theoryClauses` answers from the
// last run in the process.
#pragma once

#include <vector>

#include "VornDag.h"

namespace Vorn {

using VornDag::Predicate;

// The satisfiable outcome: the formulas hold together.
struct SAT {
  std::vector<Predicate> literals;  // the propositional literals of the satisfying assignment
  VornDag::Model model;             // values of the symbols and function points of the cube
};

// The interpolant of a against b.
Predicate interpolate(Predicate a, Predicate b);

// The n-1 interpolants of n formulas, integer arithmetic, timed under "interp".
std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas);

// The n symmetric interpolants of n formulas sharing no symbol, timed under "interp".
std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas);

// The interpolants of the formulas: n-1 of them, or n when `symmetric` (then
// result i separates formula i from all others).  `integer` selects integer
// arithmetic, otherwise rational.  Raises `SAT` when the formulas hold together.
std::vector<Predicate> interpolateN_in_theory(const std::vector<Predicate>& formulas, bool symmetric, bool integer);

// The theory clauses of the last run, one list per formula.  Only runs over
// formulas that share no symbol record any.
std::vector<std::vector<Predicate>> theoryClauses();

}  // namespace Vorn
