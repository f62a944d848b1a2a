// Post-processing of the split mode's interpolants: valid parts removed.
//
// The split prover states its interpolants in pieces, some of which are
// tautologies (a fact every formula knows, an axiom instance).  `simplify`
// drops the tautological conjuncts of a top-level conjunction, and turns a
// formula that is a tautology as a whole into true.  Validity is decided by
// a complete run of the default driver on the negation: the run returning
// means the negation is unsatisfiable.  Only the top level is looked at.
#pragma once

#include "VornDag.h"

namespace VornOptimize {

using VornDag::Expression;
using VornDag::Predicate;

// A variable whose name begins with "%" (a fresh variable of the split
// mode).  The second argument is not looked at.
bool is_univ_symbol(Expression e, Expression x);

// p is valid: the default driver refutes its negation, with if-then-else
// terms removed.  A run that gives up (a failure marked `undecided`, such as
// the integer solver's limit) answers false: p is not known to be valid.
// Other failures of the driver pass through.
bool is_tautology(Predicate p);

// p without its tautological top-level conjuncts (see the top).
Predicate simplify(Predicate p);

}  // namespace VornOptimize
