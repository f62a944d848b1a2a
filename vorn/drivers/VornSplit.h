// The incremental split driver.
//
// The shape of the incremental driver (Vorn2): formulas go into the
// partitions of one partition-tagged clause set, and SAT search alternates
// with theory checks of each model until the clause set is unsatisfiable.
// The theory check is the partition-splitting prover: the model's theory
// literals, grouped by the partition recorded for their atoms, are refuted
// with every deduction inside one formula, and the prover hands its lemma and
// axiom clauses, each local to one partition, straight back into the clause
// set.  The interpolants are then read off the propositional proof alone;
// there is no theory interpolation step.
//
// A model the prover cannot refute but for which it emitted new clauses
// (array axioms, index case splits) is not an answer: the clauses change the
// problem and the search goes on.  Only a model that yields nothing new ends
// the run with `Failed`: the split theories are incomplete, so that is not a
// proof of satisfiability.
//
// Every new theory clause is printed on the standard formatter as its
// disjunction followed by ": " and its partition.
//
// Formulas are asserted as the clause set reads them: implications as the
// disjunctions they stand for, and if-then-else terms (the simplifier makes
// them from reads over writes) replaced by fresh variables whose defining
// constraints go into the same partition, since the split theories take no
// if-then-else term.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VornBoolean.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornFreshMap.h"
#include "VornSplitArithData.h"

namespace VornSplit {

using VornDag::Predicate;

// The prover did not refute the model and produced no new clause.
struct Failed : VornFail::Fatal {
  Failed() : VornFail::Fatal("VornSplit.Failed") {}
};

struct SplitInstance {
  std::shared_ptr<VornBoolean::BoolInstance> bool_instance;  // the clause set of all partitions
  VornDag::PredicateOps::Table<int32_t> lemmas{251};         // added theory clause (as a disjunction) -> partition
  int32_t added = 0;                                         // theory clauses added so far
  bool symm = false;                                         // symmetric interpolants wanted
  int32_t num_parts = 0;                                     // n
  int32_t bound = 0;                                         // constant bound N of the split theories
  VornSplitArithData::LegalConsts constants;                 // legal constants; filled by solve
  std::unique_ptr<VornFreshMap::FreshMap> fresh_map;         // fresh-variable map, when asked for
};

// A new instance of n partitions with constant bound N.
std::unique_ptr<SplitInstance> new_instance(int32_t n, int32_t N, bool symm, bool use_fresh_map);
// Asserts p in partition `part` (0 .. n-1).
void add(SplitInstance& inst, int32_t part, Predicate p);
// Unit assertions made after a push are retracted by the matching pop;
// theory clauses and longer clauses stay.  A pop with no push left to match
// fails with Invalid_argument("VornBoolean.pop: no push to match") and
// changes nothing.
void push(SplitInstance& inst);
void pop(SplitInstance& inst);
// The interpolants: n-1 sequence interpolants, or n symmetric ones.  Raises
// Failed when a model is neither refuted nor answered by new clauses.
std::vector<Predicate> solve(SplitInstance& inst);

// The interpolants of formulas on a fresh instance, formula i in partition i.
std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, int32_t N, bool symm,
                                        bool use_fresh_map);
// Sequence / symmetric interpolants, timed under "interp".
std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas, int32_t N);
std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas, int32_t N);

// ---- Steps, exported for the tests.

// Sets the legal constants from the theory atoms present now.
void mine_constants(SplitInstance& inst);
// The prover's emitter: adds the clause in partition `part` and prints it,
// unless the same disjunction was added before.
void add_theory_clause(SplitInstance& inst, int32_t part, const std::vector<Predicate>& clause);
// Refutes the current model through the prover; Failed when it is not refuted.
void gen_blocking_clause(SplitInstance& inst);
// gen_blocking_clause, but a model answered by new clauses only is not a failure.
void gen_blocking_clause_with_axioms(SplitInstance& inst);
// gen_blocking_clause that also fails, with "theory incompleteness", when the
// prover added no clause.
void gen_blocking_clause_sanity(SplitInstance& inst);

// q for not q, otherwise not p.
Predicate litNot(Predicate p);
// q for not q, otherwise p.
Predicate litAtom(Predicate p);

}  // namespace VornSplit
