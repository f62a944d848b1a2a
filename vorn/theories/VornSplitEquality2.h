// Split equality: equalities, disequalities and uninterpreted functions for
// the partition-splitting prover, with every deduction local to one formula.
//
// Every literal comes with its partition (the index of the formula it belongs
// to) and every term with a partition range, the intersection of the ranges of
// its symbols.  The solver sits on one congruence closure.  When it must prove
// a = b it walks the closure's explanations from a to b and builds a chain of
// equal terms in which each link lies in a partition shared by its two ends;
// a member is bridged by transitivity as soon as its neighbours share a
// partition, and a congruence step walks its arguments along their own chains,
// building intermediate applications where needed, so that no deduction ever
// mixes symbols of formulas that have no partition in common.
//
// Terms that also occur in arithmetic ("foreign" terms) are watched: when two
// classes that both hold one merge, or a disequality separates two such
// classes, the equalities between their foreign terms are handed to the
// prover link by link, each link in a partition of its own.  Read-over-write
// array axioms and index case splits are instantiated over the classes on
// request.  The machinery is shared with the older solver
// (VornSplitEqualityCore.h).
//
// Merges of the closure are reported through the named callback
// "VornSplitEquality.mergeCallback", registered once when the module starts,
// and go to the instance created last; an instance that goes away stops being
// that instance first, so a late merge never reaches a freed instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornFreshMap.h"
#include "VornSplitEqualityCore.h"
#include "VornSplitProof.h"
#include "VornVector.h"

namespace VornSplitEquality2 {

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;

// The records shared by both split equality solvers (Range, RangeFn,
// AxiomFn, NodeTable, TermVar, UifEntry, PendingDiseq, ChainRules) and their
// inner operations (find_var, get_var, check_consistency, the chains,
// common_part, ...), exported for the provers and the tests.
using namespace VornSplitEqualityCore::Shared;

// Maps a predicate to its split proof, on demand.
using ProofFn = std::function<SplitProof(Predicate)>;
// new_fact(partition, predicate, proof function): a derived fact for the prover.
using NewFactFn = std::function<void(int32_t partition, Predicate fact, ProofFn proof)>;

struct Policy;

// A proposed index equality for the arithmetic solver's case splits.
struct CaseSplit {
  int32_t partition;      // where the split goes
  Predicate index_eq;     // equality between the two index terms
  Predicate foreign_eq;   // equality between their classes' foreign terms
};

// The state of one refutation.  The lists the algorithm reads newest first
// are kept oldest first here and walked backwards.
struct SplitEqInstance {
  using Policy = VornSplitEquality2::Policy;             // the module's choices for the shared machinery
  int32_t context;                                       // creator's value (the prover's constant bound); unused
  NewFactFn new_fact;                                    // hands derived facts to the prover
  ProofFn hyp_proof;                                     // proof of an input literal or received fact
  VornVector::Vector<TermVar> vars;                      // node id -> registered term
  VornVector::Vector<UifEntry> uifs;                     // function id -> symbol
  AxiomFn throw_axiom;                                   // emits axiom instances
  VornDag::ExpressionOps::Table<int> var_table{251};     // term -> node id
  std::unordered_map<std::string, int> uif_table;        // function name -> function id
  RangeFn range_of;                                      // the prover's range function
  CongClos* cong = nullptr;                              // the congruence closure, owned
  std::vector<std::pair<int, int>> pending_merges;       // (new root, absorbed root), oldest first
  NodeTable<std::pair<Predicate, int32_t>> diseq_apps{251};  // watch node -> (disequality, partition)
  std::vector<Expression> stores;                        // registered "store" applications, oldest first
  NodeTable<int> foreign{7};                             // class root -> the class's foreign node
  NodeTable<PendingDiseq> pending_diseqs{7};             // class root -> disequalities not yet handed over
  NodeTable<bool> foreign_set{251};                      // nodes marked foreign
  std::vector<int> late_foreign;                         // nodes marked since the last check, oldest first
  NodeTable<int> distinct{7};                            // class root -> its distinct-constant node
  int64_t chain_step_limit = 4000000;                    // explanation steps one chain may take

  SplitEqInstance() = default;
  SplitEqInstance(const SplitEqInstance&) = delete;
  SplitEqInstance& operator=(const SplitEqInstance&) = delete;
  ~SplitEqInstance();
};

// The literals are inconsistent; `proof` concludes False.
struct Inconsistent {
  SplitProof proof;  // a deduction of VornDag::pFalse
};

// The module's choices for the shared machinery (VornSplitEqualityCore.h):
// distinct constants, late hand-over of foreign terms, chains grown from the
// wider end with the debug trace, split-proof objects as proofs.
struct Policy {
  using Inst = SplitEqInstance;
  using CaseSplit = VornSplitEquality2::CaseSplit;
  static constexpr const char* source = "vornSplitEquality2";
  static constexpr int ite_line = 124;
  static constexpr bool distinct_constants = true;
  static constexpr bool late_foreign = true;
  static constexpr bool hand_over_roots = false;
  static constexpr bool wider_first = true;
  static constexpr bool trace = true;
  static constexpr bool refl_same_args = false;
  static constexpr bool pair_latest = false;
  static constexpr VornSplitEqualityCore::StorePlace axioms_base{473, 30}, axioms_store{493, 6},
      axioms_fanout{507, 6}, axioms2_store{637, 1}, axioms2_read{665, 14};

  static ProofFn prover_of(Inst& inst);
  // A disequality watch remembers the literal and its partition.
  static std::pair<Predicate, int32_t> diseq_watch(Predicate literal, int32_t p) { return {literal, p}; }
  [[noreturn]] static void violated(Inst& inst, std::pair<Predicate, int32_t> watch);
  [[noreturn]] static void distinct_merged(Inst& inst, int ca, int cb);
  [[noreturn]] static void malformed_congruence();
  [[noreturn]] static void stuck_congruence();
  // A pair is proposed only when both classes hold foreign terms.
  static void case_split(Inst& inst, std::vector<CaseSplit>& out, int32_t q, Predicate eq, Expression u,
                         Expression w);
};

// ---- The operations the prover uses.

std::unique_ptr<SplitEqInstance> new_instance(RangeFn range_of, NewFactFn new_fact, ProofFn hyp_proof,
                                              AxiomFn throw_axiom, int32_t context);
// Adds a literal of a partition; raises Inconsistent.
void add(SplitEqInstance& inst, int32_t partition, Predicate literal);
// Read-over-write instances over the current classes, through throw_axiom.
void instantiate_axioms(SplitEqInstance& inst);
// The same, propagating reads through stores; with a fresh map, an index
// with no term in a store's range is named by a fresh variable.
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm);
// Proposed equalities between indices of reads of one array class, newest first.
std::vector<CaseSplit> equality_case_splits(SplitEqInstance& inst);

// The proof of an equality that holds; Not_found when no chain of shared
// partitions reduces it to one deduction.
SplitProof prove_eq(SplitEqInstance& inst, Predicate equality);

// Module state, for the tests.
int live_instances();
SplitEqInstance* current_instance();

}  // namespace VornSplitEquality2
