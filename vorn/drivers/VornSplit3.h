// The split-mode driver (option "-p" N).
//
// It runs the default driver's loop, but refutes each model's cube with the
// partition-splitting prover, whose deductions are each made inside one
// formula and whose invented constants are bounded by N.  The prover's
// refutation is a split proof; its interpolants become the lemma chain of
// the default driver.  When the prover needs a case split or an axiom
// instance it hands the driver a clause, which becomes an ordinary clause of
// the SAT instance; when it can neither refute a cube nor ask for a new
// clause, the driver gives up with `Failed`.  There is no satisfiable
// outcome in this mode.
//
// Each run numbers its definitional atoms from "$0" again, skipping any name
// the formulas themselves use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornFreshMap.h"

namespace VornSplit3 {

using VornDag::Predicate;

// The split mode gives up: a cube it could not refute, and no new clause.
struct Failed : VornFail::Fatal {
  Failed() : VornFail::Fatal("VornSplit3.Failed") {}
};

// The interpolants of the formulas (n-1, or n when `symmetric`), with the
// constant bound N and the fresh-variable map `fm` (or none).  Raises
// `Failed`.
std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, int32_t N, bool symmetric,
                                        VornFreshMap::FreshMap* fm);
// n-1 interpolants, no fresh map, timed under "interp".
std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas, int32_t N);
// n symmetric interpolants of formulas sharing no symbol, no fresh map,
// timed under "interp".
std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas, int32_t N);

// The definitions of the fresh variables of the last run with a fresh map:
// each equality (variable = term) with the partition of the clause that
// stated it, in the order they were stated.
std::vector<std::pair<Predicate, int>> definitions();

// One empty list per formula of the last run: this mode records no theory
// clauses.
std::vector<std::vector<Predicate>> theoryClauses();

}  // namespace VornSplit3
