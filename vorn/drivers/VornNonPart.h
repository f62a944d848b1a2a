// The non-partitioned interpolating driver (option "-n").
//
// It runs the default driver's steps (encoding, lemma loop, extraction) with
// its own state, its own "$" counter and its own satisfiable outcome.  The
// one difference in what it computes is the lemma of a refuted cube: a
// single blocking clause that belongs to no partition and carries one theory
// interpolant per cut, instead of the default driver's chain of partitioned
// clauses.  Its statistics lines are printed on every run, not only under
// the debug flag.
#pragma once

#include <vector>

#include "VornDag.h"

namespace VornNonPart {

using VornDag::Predicate;

// The satisfiable outcome of this driver; distinct from that of the
// default driver.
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

// The interpolants of the formulas: n-1, or n when `symmetric`; `integer`
// selects integer arithmetic.  Raises `SAT` when the formulas hold together.
std::vector<Predicate> interpolateN_in_theory(const std::vector<Predicate>& formulas, bool symmetric, bool integer);

// The theory clauses of this driver's last run, one list per formula.
std::vector<std::vector<Predicate>> theoryClauses();

// The non-partitioned mode of the command line: `interpolateN_in_theory`,
// whose satisfiable outcome nobody catches; it leaves as the failure
// "VornNonPart.SAT(_, _)" that ends the run.
std::vector<Predicate> mode(const std::vector<Predicate>& formulas, bool symmetric, bool integer);

}  // namespace VornNonPart
