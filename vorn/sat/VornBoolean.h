// Formulas of the term graph as partition-tagged clauses of one SAT instance.
//
// The encoding is definitional: each compound subformula (And, Or, and the
// constants true and false) gets a fresh SAT variable and clauses equating it
// with its operator over its children's literals, and each atom (any other
// leaf: Equality, Leq, Implies, Forall, propositional Atom) gets one variable
// shared by all partitions.  Negation costs nothing: Not q is the negated
// literal of q.  Definitions are memoised per partition, so every clause that
// defines a formula of partition i carries partition i and a propositional
// interpolant over the instance can only mention atoms, never definitions.
//
// Models come back as the atoms with their signs, and interpolants as
// predicates built from the solver's gate graph.  `make` n defines false and
// true of each partition first, so variables 1..2n are those constants.
//
// Partition numbers handed in are checked: a number outside 0..n-1 fails with
// Invalid_argument naming the operation.  Formulas can nest as deep as the
// input and interpolant gate graphs as deep as the proof, so encoding and
// read-back run on explicit stacks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "HandleTable.h"
#include "VornDag.h"
#include "ml_sat_intf.h"

namespace VornBoolean {

using VornDag::Predicate;

// Predicate-keyed hash table (same key <=> same id).
template <class V>
using Table = VornDag::PredicateOps::Table<V>;

// Tables keyed by ints.
template <class V>
using IntTable = HandleTable<int32_t, V, IntKey>;

// One SAT instance holding formulas of n partitions.  It owns its SAT
// instance and destroys it when it is released.
struct BoolInstance {
  int32_t num_parts;                  // number of partitions n
  int32_t var_counter = 0;            // highest SAT variable handed out
  Table<int32_t> atom_vars{251};      // atom -> its variable
  IntTable<Predicate> var_atoms{251}; // variable -> its atom
  std::vector<Table<int32_t>> defs;   // per partition: compound predicate -> defining variable
  std::vector<Predicate> prop_atoms;  // propositional atoms met, oldest first
  std::vector<Predicate> theory_atoms;// other atoms met, oldest first
  ml_sat_intf::handle sat = nullptr;  // the SAT instance
  Table<int32_t> atom_parts{251};     // theory atom -> highest partition it was met in (a pop lowers nothing)
  int32_t open_pushes = 0;            // pushes not yet matched by a pop

  explicit BoolInstance(int32_t n);
  ~BoolInstance();  // destroys the SAT instance
  BoolInstance(const BoolInstance&) = delete;
  BoolInstance& operator=(const BoolInstance&) = delete;
};

// Fails with Invalid_argument("OP: partition I outside 0..N-1"), OP being
// `op`, unless 0 <= i < n.  Every operation here that takes a partition
// checks it so, naming itself.
void check_part(const BoolInstance& b, int32_t i, const char* op);

// Records that theory atom p occurs in partition i, keeping the highest
// partition; nothing for a propositional atom.
void update_atom_map(BoolInstance& b, int32_t i, Predicate p);

// The partition recorded for p; Not_found when there is none.
int32_t leastPart(const BoolInstance& b, Predicate p);

// The literal standing for p in partition i, adding its definitional clauses
// in partition i as needed.
int32_t getDef(BoolInstance& b, int32_t i, Predicate p);

// A new instance of n partitions (n >= 0), with variables 2i+1 (false) and
// 2i+2 (true) of each partition i and their unit clauses.
std::shared_ptr<BoolInstance> make(int32_t n);

// Adds the clause of the literals of preds (in order) in partition i.
void addClause1(BoolInstance& b, int32_t i, std::span<const Predicate> preds);
// As addClause1, but a single predicate x becomes the clause [false; x], which
// a pop does not retract.
void addClause(BoolInstance& b, int32_t i, std::span<const Predicate> preds);

// Asserts p in partition i: And asserts each element, Or is one clause
// (addClause), anything else a unit clause.
void assertPred(BoolInstance& b, int32_t i, Predicate p);

// Runs the SAT search; true when satisfiable.
bool solve(BoolInstance& b);

// Each atom as itself when its variable is true in the model, else negated.
std::vector<Predicate> getAsgn(BoolInstance& b, std::span<const Predicate> atoms);
// getAsgn over the theory atoms / the propositional atoms, newest first.
std::vector<Predicate> getTheoryAsgn(BoolInstance& b);
std::vector<Predicate> getNonTheoryAsgn(BoolInstance& b);

// After solve answered false: the interpolant of partitions lo..hi against
// the others, not simplified.  Fails with "Unrecognized variable: " n when
// the interpolant names a variable that stands for no atom.
Predicate interpolate(BoolInstance& b, int32_t lo, int32_t hi);

// Unit clauses added after a push stop being enforced after the matching pop;
// longer clauses stay, and so does a refutation of the clauses in force
// before the push.  Variables, definitions and the partitions recorded for
// atoms are kept.  A pop without a push to match fails with
// Invalid_argument and leaves the instance as it was, so that a host's stray
// pop is a failure it can catch, not a broken invariant of the SAT solver.
void push(BoolInstance& b);
void pop(BoolInstance& b);

// The theory atoms met, newest first.
std::vector<Predicate> list_atoms(const BoolInstance& b);

}  // namespace VornBoolean
