// The incremental interpolating driver.
//
// An instance holds formulas of n partitions in one partition-tagged clause
// set (VornBoolean).  Formulas are asserted into partitions at any time,
// unit assertions can be bracketed by push and pop, and `solve` alternates
// SAT search with theory checks of each whole model until the clause set is
// unsatisfiable; the interpolants are then read off the propositional proof.
// A refuted model comes back as lemma clauses: on an instance for formulas
// that may share symbols a chain of clauses linked by the theory
// interpolants of the cuts, on a disjoint one (see `new_instance`) one
// partition-local clause per step of each partition's refutation.  The
// instance keeps its lemmas, and the parts of models it found consistent or
// gave up on, between solves, so many small checks against one formula
// (counterexample refinement) reuse what the earlier ones learned.
//
// The entry points run a whole problem on a fresh instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornBoolean.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornProof.h"

namespace Vorn2 {

using VornDag::Expression;
using VornDag::Predicate;

// The satisfiable outcome: the formulas hold together.
struct SAT {
  std::vector<Predicate> literals;  // the propositional atoms' values in the model
  VornDag::Model model;             // values of the symbols and function points of the cube
};

// A model of a cube: (term, value) pairs of its variables and applications.
using Counterexample = std::vector<std::pair<Expression, VornDag::Num>>;

struct IncrementalInstance {
  std::shared_ptr<VornBoolean::BoolInstance> bool_instance;  // the clause set of all partitions
  int32_t spare = 0;                                         // not used
  std::shared_ptr<VornDag::PredicateOps::Table<int32_t>> lemmas;  // lemma clause -> its partition
  bool disjoint = false;                                     // the formulas share no symbol
  bool symm = false;                                         // symmetric interpolants wanted
  VornDag::PredicateOps::Table<Counterexample> sat_cubes{251};  // consistent cube -> its model
  VornDag::PredicateOps::Table<VornFail::Fatal> undecided_cubes{251};  // cube the refuter gave up on -> its failure
  int32_t num_parts = 0;                                     // n
  // With disjoint or symm (and n > 1): each symbol asserted so far -> its partition.
  std::unordered_map<std::string, int> symbol_parts;
};

// A new instance of n partitions.
//
// `symm`: `solve` gives n symmetric interpolants, partition i against all the
// others, instead of the n-1 interpolants of the cuts.
// `disjoint`: the caller promises that no symbol occurs in two partitions.
// Symbols are variables and function names; propositional atoms are none and
// may be shared.  Each partition's part of a model is then refuted alone and
// its proof becomes clauses of that partition, which cannot see a
// contradiction between partitions: on formulas that share a symbol this mode
// would answer SAT wrongly.
// With either flag the instance holds its formulas to that promise (as on the
// command line, symmetric interpolants are made only for formulas that share
// no symbol): `add` refuses an assertion that breaks it.  With both false the
// formulas may share symbols; a refuted model then becomes a chain of clauses
// linked by the theory interpolants of the cuts.
std::shared_ptr<IncrementalInstance> new_instance(int32_t n, bool symm, bool disjoint);

// Asserts p in partition `part` (0 .. n-1).
//
// A partition out of range fails, whatever the flags and before anything
// else is looked at, with Invalid_argument("VornBoolean.assertPred:
// partition P outside 0..N-1") and changes nothing.
//
// On an instance made with `symm` or `disjoint`, an assertion that names a
// symbol an earlier assertion put in another partition fails, before it
// changes anything, with Failure("Vorn2.add: symmetric interpolation allowed
// only for disjoint formulas (symbol S occurs in partitions I and J)"), or
// "the disjoint mode" for "symmetric interpolation" when only `disjoint` is
// set; I holds S, J is `part`.  The symbols of assertions that a pop retracted
// still count: the pop leaves their disjunctions, their atoms with the
// partitions they were asserted in and the lemmas learned from them in the
// clause set, and every later model gives those atoms values.
//
// On such an instance a formula with an if-then-else term fails too, before
// it changes anything, with Failure("ite not supported"): the walk that
// collects its symbols takes no such term.  An instance with both flags
// false takes the formula, but its `solve` then fails once it checks a model
// against the theory, which takes no such term either.
void add(IncrementalInstance& inst, int32_t part, Predicate p);

// Unit assertions made after a push are retracted by the matching pop: of
// an assertion, every conjunct that is not a disjunction.  Disjunctions and
// lemma clauses stay.  Whatever the instance refuted before the push it
// refutes again after the pop.  A pop with no push left to match fails with
// Invalid_argument("VornBoolean.pop: no push to match") and changes nothing.
//
// Limit: after a pop, an interpolant may name a symbol that only popped
// assertions shared.  The partition recorded for an atom (the highest it was
// asserted in) is never lowered, and the retracted unit clauses and the
// lemma clauses learned while they were in force stay in the clause set with
// their partitions, where they make the atom count as shared.  Lowering the
// record alone would not help: those clauses would still share the atom.
// The interpolant is still implied by the formulas in force up to its cut
// and inconsistent with those after it, and it names only symbols shared by
// the formulas ever asserted on the two sides.  A host that needs only the
// symbols the formulas in force share solves them on a fresh instance.
void push(IncrementalInstance& inst);
void pop(IncrementalInstance& inst);

// The interpolants of what the instance holds: n-1 of them (cut i separates
// partitions 0..i from the rest), or n when symmetric (partition i against
// all others).  Raises `SAT` when the clause set has a theory-consistent model.
// Fails with the cube refuter's integer failure when a model's cube holds
// over the rationals but the refuter finds no integer model for it; with
// disjoint formulas only when no partition's part of that cube is refuted.
std::vector<Predicate> solve(IncrementalInstance& inst);
// The simplified interpolants of b's refutation: between the partitions up
// to i and the rest for i < n - 1, or each partition i against the others
// (i < n) when symm.
std::vector<Predicate> interpolants(VornBoolean::BoolInstance& b, int32_t n, bool symm);

// The interpolants of formulas on a fresh instance, formula i in partition i;
// the instance is disjoint when no two formulas share a symbol (otherwise the
// shared-symbol notice is printed).  Symmetric interpolants of formulas that
// share a symbol fail as `add` does.
std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, bool symm);
// The same, not symmetric / symmetric, timed under "interp".
std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas);
std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas);
// The interpolant of a against b.
Predicate interpolate(Predicate a, Predicate b);

// The partition-local lemma clauses of the last finished `solve`, one list
// per partition.  Fails when no solve has finished yet.
std::vector<std::vector<Predicate>> theoryClauses();

// One lemma clause per step of a theory refutation, in partition `part`;
// each clause is added once per instance and recorded in `lemmas`.
void proof_to_clauses(IncrementalInstance& inst, int32_t part, VornProof::Proof proof);

// The truth of a constant comparison 0 <= k or not (0 <= k) (k an integer,
// alone or as a one-element sum); `otherwise` for any other literal.
bool taut_lit(bool otherwise, Predicate l);
// The literals that are not false constant comparisons.
std::vector<Predicate> filt_clause(const std::vector<Predicate>& lits);

// q for not q, otherwise not p.
Predicate litNot(Predicate p);
// q for not q, otherwise p.
Predicate litAtom(Predicate p);

// The literals by the partition recorded for their atoms in b (num_parts
// lists); each literal goes in front of its list.
std::vector<std::vector<Predicate>> partition_lits(VornBoolean::BoolInstance& b, int32_t num_parts,
                                                   const std::vector<Predicate>& lits);

}  // namespace Vorn2
