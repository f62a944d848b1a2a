// Older split equality: the first version of the equality and array solver
// of the partition-splitting prover, serving the older split prover.
//
// The same solver as VornSplitEquality2 (terms with partition ranges on one
// congruence closure, chains of equal terms whose links each lie in one
// partition, hand-over of foreign equalities, array axioms and index case
// splits), with the older choices:
//   - its proofs are lemma clauses emitted at once through the axiom
//     callback: proving a = b walks the chain and emits one clause per
//     transitivity, symmetry, congruence or reflexivity step; nothing is
//     returned;
//   - chains always grow from the first term towards the second;
//   - there are no distinct constants ("&" names are ordinary variables) and
//     no late hand-over of foreign terms;
//   - a contradiction leaves without a payload, after the clauses that prove
//     the violated disequality's equality are out.
//
// Merge notifications belong to their instance: the congruence closure of an
// instance calls back into that instance alone, and goes away with it.  No
// function is registered under a name, so creating an instance of this module
// never redirects the merges of another solver's instances, and no merge can
// reach an instance that no longer exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornFreshMap.h"
#include "VornSplitEquality2.h"
#include "VornVector.h"

struct CongClos;

namespace VornSplitEquality {

using VornDag::Expression;
using VornDag::Predicate;

// The records this module shares with the newer solver.
using VornSplitEquality2::AxiomFn;
using VornSplitEquality2::ChainRules;
using VornSplitEquality2::NodeTable;
using VornSplitEquality2::PendingDiseq;
using VornSplitEquality2::Range;
using VornSplitEquality2::RangeFn;
using VornSplitEquality2::TermVar;
using VornSplitEquality2::UifEntry;

// Emits the clauses behind a fact when the fact is used as a premise.
using ProofFn = std::function<void(Predicate)>;
// new_fact(partition, predicate, proof function): a derived fact for the prover.
using NewFactFn = std::function<void(int32_t partition, Predicate fact, ProofFn proof)>;

// The state of one refutation.  The lists the algorithm reads newest first
// are kept oldest first here and walked backwards.
struct SplitEqInstance {
  int32_t context;                                       // creator's value (the prover's constant bound); unused
  NewFactFn new_fact;                                    // hands derived facts to the prover
  ProofFn hyp_proof;                                     // called when a received literal is a premise
  VornVector::Vector<TermVar> vars;                      // node id -> registered term
  VornVector::Vector<UifEntry> uifs;                     // function id -> symbol
  AxiomFn throw_axiom;                                   // emits lemma clauses and axiom instances
  VornDag::ExpressionOps::Table<int> var_table{251};     // term -> node id
  std::unordered_map<std::string, int> uif_table;        // function name -> function id
  RangeFn range_of;                                      // the prover's range function
  CongClos* cong = nullptr;                              // the congruence closure, owned
  std::vector<std::pair<int, int>> pending_merges;       // (new root, absorbed root), oldest first
  NodeTable<Predicate> diseq_apps{251};                  // watch node -> equality under the disequality
  std::vector<Expression> stores;                        // registered "store" applications, oldest first
  NodeTable<int> foreign{7};                             // class root -> the class's foreign node
  NodeTable<PendingDiseq> pending_diseqs{7};             // class root -> disequalities not yet handed over
  int64_t chain_step_limit = 4000000;                    // explanation steps one chain may take

  SplitEqInstance() = default;
  SplitEqInstance(const SplitEqInstance&) = delete;
  SplitEqInstance& operator=(const SplitEqInstance&) = delete;
  ~SplitEqInstance();  // destroys the congruence closure, and with it the callback
};

// The literals are inconsistent; the clauses proving it have been emitted.
struct Inconsistent : VornFail::Fatal {
  Inconsistent() : VornFail::Fatal("VornSplitEquality.Inconsistent") {}
};

// ---- The operations the older prover uses.

std::unique_ptr<SplitEqInstance> new_instance(RangeFn range_of, NewFactFn new_fact, ProofFn hyp_proof,
                                              AxiomFn throw_axiom, int32_t context);
// Adds a literal of a partition; raises Inconsistent.
void add(SplitEqInstance& inst, int32_t partition, Predicate literal);
// Read-over-write instances over the current classes, through throw_axiom.
void instantiate_axioms(SplitEqInstance& inst);
// The same, propagating reads through stores; with a fresh map, an index
// with no term in a store's range is named by a fresh variable.
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm);
// Proposed equalities between indices of reads of one array class, newest
// first, as (partition, equality).
std::vector<std::pair<int32_t, Predicate>> equality_case_splits(SplitEqInstance& inst, VornFreshMap::FreshMap* fm);
// Emits the lemma clauses of the chain that proves the equality.
void prove_eq(SplitEqInstance& inst, Predicate equality);

// ---- Inner operations, exported for the prover and the tests.

// Node of e, registering e (and its sub-terms) on first use.
int find_var(SplitEqInstance& inst, Expression e);
// Marks the variables and applications inside an arithmetic term foreign.
void find_var_subexps(SplitEqInstance& inst, Expression e);
void register_foreign(SplitEqInstance& inst, int node);
TermVar get_var(const SplitEqInstance& inst, int node);
// Processes the pending merges, newest first.
void check_consistency(SplitEqInstance& inst);
// The chain from a to b as a list: b first, a last.
std::vector<int> equality_chain_with(SplitEqInstance& inst, int a, int b, const ChainRules& rules);
std::vector<int> equality_chain_noprove(SplitEqInstance& inst, int a, int b);
Predicate equality_of(const SplitEqInstance& inst, int a, int b);
// Lowest partition shared by the nodes (never below 0); "error in
// vornSplitEquality" when they share none.
int32_t common_part(const SplitEqInstance& inst, const std::vector<int>& nodes);
bool vars_overlap(const SplitEqInstance& inst, int a, int b);
bool same_rep(SplitEqInstance& inst, Expression e1, Expression e2);
// Expression of the foreign node of e's class; null when it has none.
Expression get_foreign(SplitEqInstance& inst, Expression e);
int32_t hirange_expr(SplitEqInstance& inst, Expression e);
int32_t lorange_expr(SplitEqInstance& inst, Expression e);
// (hi, e) with the largest hi / (lo, e) with the smallest lo; ties go to the
// later element.  The list must not be empty.
std::pair<int32_t, Expression> get_latest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l);
std::pair<int32_t, Expression> get_earliest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l);

}  // namespace VornSplitEquality
