// Counterexample refinement, second version: every consistency check is a
// complete run of the incremental driver on the conjunction of the
// transition formula and the candidate literals, and the results are not
// checked independently.  Otherwise it is VornDasDill's procedure.
#pragma once

#include <vector>

#include "VornDag.h"

namespace VornDasDill2 {

using VornDag::Predicate;

// Every step of the counterexample is consistent with its transition formula.
struct SAT {};

// True when the cube is consistent with t.
bool sat_cube(Predicate t, const std::vector<Predicate>& cube);

// True when cube and t are consistent, else the negated reduced cube.
Predicate refine_cube(const std::vector<Predicate>& cube, Predicate t);

// The state simplified, as a conjunction node whose elements are its cube.
Predicate fix_cube(Predicate s);

// One refinement predicate per transition formula; raises `SAT` when all are true.
std::vector<Predicate> refine(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states);

}  // namespace VornDasDill2
