// Counterexample refinement.
//
// An abstract counterexample is a sequence of abstract states S0 .. Sm, each
// a conjunction of literals, and the concrete transition formulas T0 ..
// T(m-1) between them.  Step i can happen only when the literals of Si and
// S(i+1) together are consistent with Ti.  For every step that cannot
// happen, refinement returns the negation of a subset of those literals
// that is still inconsistent with Ti, found by deleting literals greedily;
// a step that can happen gets true.  When every step can happen the
// counterexample is real, and `SAT` is raised.
//
// The checks of one step run on one incremental instance holding Ti, each
// candidate subset asserted between a push and a pop, so the lemmas learned
// by one check serve the next.  Each step's result is then checked
// independently by the default driver: Ti must imply it.
//
// A state literal may hold if-then-else terms (states are read as written,
// and simplifying a read of an array write makes one) or implications.  The
// cube refuter takes neither, so the literal is checked through its
// rewriting: implications as disjunctions, if-then-else terms as fresh
// variables whose defining constraints stay asserted beside Ti.  The result
// names the literal as the state has it.
#pragma once

#include <functional>
#include <vector>

#include "Vorn2.h"
#include "VornDag.h"

namespace VornDasDill {

using VornDag::Predicate;

// Every step of the counterexample is consistent with its transition formula.
struct SAT {};

// One refinement predicate per transition formula, in step order; raises
// `SAT` when all of them are true.  There must be one state more than
// transition formulas (Invalid_argument otherwise).
std::vector<Predicate> refine(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states);

// `refine_cube`, then the check that t implies the result, which prints
// "DD cube O.K.!" on success and fails with "DD refine returns bogus cube!".
Predicate refine_cube_verify(const std::vector<Predicate>& cube, Predicate t);

// True when cube and t are consistent, else the negation of the conjunction
// of the literals kept by greedy deletion (in the reverse of cube order).
Predicate refine_cube(const std::vector<Predicate>& cube, Predicate t);

// True when the cube is consistent with what the instance holds.  The cube's
// elements are asserted after a push and retracted by the pop.
bool sat_cube(Vorn2::IncrementalInstance& inst, const std::vector<Predicate>& cube);

// The state simplified, as a conjunction node whose elements are its cube.
Predicate fix_cube(Predicate s);

// ---- Steps shared with the second version of the procedure

// Greedy deletion: each literal in cube order is dropped unless the kept
// literals and those not yet tested are consistent without it.  The kept
// literals come back in the reverse of their cube order.
std::vector<Predicate> reduce(const std::vector<Predicate>& cube,
                              const std::function<bool(const std::vector<Predicate>&)>& consistent);

// The result of `step` (cube of Si then S(i+1), Ti) for each step in order,
// the states passed through `fix_cube`; `all_true` tells whether every
// result is true.
std::vector<Predicate> steps(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states,
                             const std::function<Predicate(const std::vector<Predicate>&, Predicate)>& step,
                             bool& all_true);

}  // namespace VornDasDill
