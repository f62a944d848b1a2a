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
#include "VornSplitEqualityCore.h"
#include "VornVector.h"

namespace VornSplitEquality {

using VornDag::Expression;
using VornDag::Predicate;

// The records shared by both split equality solvers (Range, RangeFn,
// AxiomFn, NodeTable, TermVar, UifEntry, PendingDiseq, ChainRules) and their
// inner operations (find_var, get_var, check_consistency, the chains,
// common_part, ...), exported for the provers and the tests.
using namespace VornSplitEqualityCore::Shared;

// Emits the clauses behind a fact when the fact is used as a premise.
using ProofFn = std::function<void(Predicate)>;
// new_fact(partition, predicate, proof function): a derived fact for the prover.
using NewFactFn = std::function<void(int32_t partition, Predicate fact, ProofFn proof)>;

struct Policy;

// The state of one refutation.  The lists the algorithm reads newest first
// are kept oldest first here and walked backwards.
struct SplitEqInstance {
  using Policy = VornSplitEquality::Policy;              // the module's choices for the shared machinery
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

// The module's choices for the shared machinery (VornSplitEqualityCore.h):
// no distinct constants, no late hand-over, the chain between the two roots
// handed over on a merge, chains always grown from their first term, a
// reflexive step for an argument a congruence step leaves unchanged, lemma
// clauses as proofs and the older index case splits.
struct Policy {
  using Inst = SplitEqInstance;
  using CaseSplit = std::pair<int32_t, Predicate>;
  static constexpr const char* source = "vornSplitEquality";
  static constexpr int ite_line = 116;
  static constexpr bool distinct_constants = false;
  static constexpr bool late_foreign = false;
  static constexpr bool hand_over_roots = true;
  static constexpr bool wider_first = false;
  static constexpr bool trace = false;
  static constexpr bool refl_same_args = true;
  static constexpr bool pair_latest = true;
  static constexpr VornSplitEqualityCore::StorePlace axioms_base{390, 30}, axioms_store{410, 6},
      axioms_fanout{424, 6}, axioms2_store{545, 1}, axioms2_read{573, 14};

  static ProofFn prover_of(Inst& inst);
  // A disequality watch remembers the equality under the negation.
  static Predicate diseq_watch(Predicate literal, int32_t) { return literal.operand(); }
  [[noreturn]] static void violated(Inst& inst, Predicate eq);
  [[noreturn]] static void malformed_congruence();
  [[noreturn]] static void stuck_congruence();
  // Every new pair is proposed, foreign terms or not.
  static void case_split(Inst&, std::vector<CaseSplit>& out, int32_t q, Predicate eq, Expression, Expression) {
    out.emplace_back(q, eq);
  }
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

}  // namespace VornSplitEquality
