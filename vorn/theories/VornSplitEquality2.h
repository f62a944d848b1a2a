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

#include "HandleTable.h"
#include "VornDag.h"
#include "VornFreshMap.h"
#include "VornSplitProof.h"
#include "VornVector.h"

struct CongClos;

namespace VornSplitEquality2 {

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;

// A partition range (lo, hi); empty when lo > hi.
using Range = std::pair<int32_t, int32_t>;
// The prover's range function.
using RangeFn = std::function<Range(Expression)>;
// Maps a predicate to its split proof, on demand.
using ProofFn = std::function<SplitProof(Predicate)>;
// new_fact(partition, predicate, proof function): a derived fact for the prover.
using NewFactFn = std::function<void(int32_t partition, Predicate fact, ProofFn proof)>;
// throw_axiom(partition, clause): an axiom instance, a disjunction of literals.
using AxiomFn = std::function<void(int32_t partition, const std::vector<Predicate>& clause)>;

// Tables keyed by node ids.
template <class V>
using NodeTable = HandleTable<int, V, IntKey>;

// One registered term.
struct TermVar {
  Range range;      // the range function's answer for the term
  Expression expr;  // the term
  int node;         // its congruence-closure node
};

// One function symbol.
struct UifEntry {
  Range range;       // range of the symbol
  std::string name;  // its name; "" for the symbols that watch disequalities
};

// A disequality waiting for both of its classes to hold a foreign term.
struct PendingDiseq {
  int32_t partition;  // partition of the disequality literal
  Predicate literal;  // the literal Not(Equality(a, b))
  int other;          // a node of the other side's class
};

// A proposed index equality for the arithmetic solver's case splits.
struct CaseSplit {
  int32_t partition;      // where the split goes
  Predicate index_eq;     // equality between the two index terms
  Predicate foreign_eq;   // equality between their classes' foreign terms
};

// The state of one refutation.  The lists the algorithm reads newest first
// are kept oldest first here and walked backwards.
struct SplitEqInstance {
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

// Rules applied while a chain is built (all no-ops in the silent set).
struct ChainRules {
  std::function<void(int a, int b, int d)> trans;   // a = b, b = d |- a = d
  std::function<void(int a, int b)> symm;           // a = b |- b = a
  std::function<void(int a)> refl;                  // |- a = a
  std::function<void(int a, const std::vector<int>& args_a, int b, const std::vector<int>& args_b)>
      cong;                                         // args equal |- a = b
  std::function<void(int a, int b)> hyp;            // a = b as a received fact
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

// ---- Inner operations, exported for the prover's neighbours and the tests.

// Node of e, registering e (and its sub-terms) on first use.
int find_var(SplitEqInstance& inst, Expression e);
// Marks the variables and applications inside an arithmetic term foreign.
void find_var_subexps(SplitEqInstance& inst, Expression e);
void register_foreign(SplitEqInstance& inst, int node);
TermVar get_var(const SplitEqInstance& inst, int node);
// Processes pending merges, then terms marked foreign since the last check.
void check_consistency(SplitEqInstance& inst);
// The chain from a to b as a list: b first, a last.
std::vector<int> equality_chain_with(SplitEqInstance& inst, int a, int b, const ChainRules& rules);
std::vector<int> equality_chain_noprove(SplitEqInstance& inst, int a, int b);
// The proof of an equality that holds; Not_found when no chain of shared
// partitions reduces it to one deduction.
SplitProof prove_eq(SplitEqInstance& inst, Predicate equality);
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

// Module state, for the tests.
int live_instances();
SplitEqInstance* current_instance();

}  // namespace VornSplitEquality2
