// One arithmetic solver interface over two implementations.
//
// The cube refuter works with a `LinearSolver`: five operations bound to one
// state of the rational solver `VornLinEq` or of the difference-bound solver
// `VornIDB2`.  The object turns each implementation's outcomes into the
// selector's own, so the refuter handles one set of them whichever solver
// runs.  The translation is written once, as a template over a table that
// names one implementation's operations and outcomes (see the .cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace VornLinEqSwitch {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
using VornProof::Proof;

// Outcomes, in declaration order.
struct Inconsistent { Proof proof; };                  // refutation of the hypotheses added so far
struct Continue { int32_t limit; };                    // the limit for a fresh solver
struct Split { std::pair<Predicate, Predicate> atoms; };  // (inequality to split on, what asks for it)

// A solver bound to one state.
struct LinearSolver {
  std::function<void(Predicate)> add;                       // adds a less-or-equal
  std::function<std::vector<Predicate>()> extract_equalities;  // equalities found
  std::function<std::vector<Num>(const std::vector<Expression>&, const std::vector<Predicate>&)>
      diversify;                                            // values for the terms, one each
  std::function<Proof(Predicate)> prove;                    // proof of a less-or-equal
  std::function<std::vector<Expression>()> vars;            // the terms the solver knows
};

// create(ineqs, terms, limit): ineqs number the atoms, terms are tracked,
// limit bounds the difference-bound solver (the largest prover integer: none).
using Creator = std::function<LinearSolver(const std::vector<Predicate>&, const std::vector<Expression>&, int32_t)>;

const Creator& idb2_create();   // over VornIDB2
const Creator& lineq_create();  // over VornLinEq
// The difference-bound creator when use_integer, else the rational one.
const Creator& make(bool use_integer);

// Accessors.
inline const std::function<void(Predicate)>& add(const LinearSolver& s) { return s.add; }
inline std::vector<Predicate> extract_equalities(const LinearSolver& s) { return s.extract_equalities(); }
inline const auto& diversify(const LinearSolver& s) { return s.diversify; }
inline const std::function<Proof(Predicate)>& prove(const LinearSolver& s) { return s.prove; }
inline std::vector<Expression> vars(const LinearSolver& s) { return s.vars(); }

}  // namespace VornLinEqSwitch
