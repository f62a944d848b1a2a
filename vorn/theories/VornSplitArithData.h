// The records of the split integer arithmetic solvers.
//
// Both split arithmetic modules (`VornSplitArith2` and the older
// `VornSplitArith`) keep the same state and run the same constraint machinery;
// they differ in how they justify what they derive (split proofs or lemma
// clauses) and in a few choices of partitions and filters.  The records live
// here once, parameterised by the module's policy `P`:
//   P::Proof      what a proved constraint is (a split proof or a predicate),
//   P::HypProof   the callback that yields the proof of a received literal,
//   P::FactProof  the function handed along with a derived equality.
//
// Constraints are combinations t of `VornComb::IntComb` and state t >= 0.
// Tables keyed by combinations compare keys by content (`TermKey`); a key
// with several entries holds them in a vector in the order they were added,
// and each reader walks it newest first or oldest first as its rule says.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "HandleTable.h"
#include "VornComb.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornVector.h"

namespace VornSplitArithData {

using VornDag::Expression;
using VornDag::Predicate;
using Comb = VornComb::IntComb;
using Term = Comb::term;               // a combination; the constraint term >= 0
using Range = std::pair<int32_t, int32_t>;  // partitions (lo, hi)

// Key rule for tables keyed by combinations: equal contents, same key.
using TermKey = Comb::Key;

// Key rule for tables keyed by (combination, partition).
struct TermPartKey {
  static size_t hash(const std::pair<Term, int32_t>& k) {
    return Comb::hash_term(k.first) * 31 + static_cast<size_t>(static_cast<uint32_t>(k.second));
  }
  static bool equal(const std::pair<Term, int32_t>& a, const std::pair<Term, int32_t>& b) {
    return a.second == b.second && Comb::equal_term(a.first, b.first);
  }
};

template <class V>
using TermTable = HandleTable<Term, V, TermKey>;

// The legal constants of single-variable constraints: a set of non-negative
// machine integers kept as sorted, disjoint, non-touching closed intervals, so
// that the neighbourhood [s - k, s + k] of a mined constant costs one interval
// whatever k is.
struct LegalConsts {
  std::vector<std::pair<int32_t, int32_t>> spans;  // [lo, hi] intervals, ascending, gaps between

  // The set of the given values (negative ones are kept as they are).
  static LegalConsts of_list(std::initializer_list<int32_t> l);
  static LegalConsts of_vector(const std::vector<int32_t>& l);
  // Adds every integer of [lo, hi] that is a machine integer; nothing when lo > hi.
  void add_span(int64_t lo, int64_t hi);
  void add(int32_t x) { add_span(x, x); }
  // Whether v is in the set (any 64-bit value may be asked for).
  bool mem(int64_t v) const;
  // The number of members.
  int64_t cardinal() const;
  // The members in ascending order (meant for small sets).
  std::vector<int32_t> elements() const;
  friend bool operator==(const LegalConsts& a, const LegalConsts& b) { return a.spans == b.spans; }
};

// A split theory or the prover's fact queue met its work limit: the attempt
// gives up, and the provers report it as no refutation found.  Marked
// `undecided`, like every failure that means "beyond what the prover decides".
struct OutOfWork : VornFail::Fatal {
  OutOfWork() : VornFail::Fatal("VornSplitArithData.OutOfWork") { undecided = true; }
};

// How a constraint was obtained; the constructors in their fixed order.
enum class OriginKind : uint8_t { HypCnst, SumCnst, EqCnst, DiseqCnst, WeakCnst };

struct CnstOrigin {
  OriginKind kind;  // constructor
  Predicate lit;    // HypCnst, EqCnst, DiseqCnst: the literal
  Term t1;          // SumCnst: first summand; DiseqCnst, WeakCnst: the constraint t0
  Term t2;          // SumCnst: second summand
  int32_t part;     // the partition stored with the origin
};

// An item of the constraint queue.
struct ArithConstraint {
  Term term;          // the constraint term >= 0
  Range range;        // the partitions in which it is known to hold
  CnstOrigin origin;  // how it was obtained
};

// A constraint filed in an index with the range it holds in.
struct TermRange {
  Term term;    // the constraint
  Range range;  // its (working) range
};

// A recorded constraint: how it was obtained and its queued range.
struct Recorded {
  CnstOrigin origin;  // its derivation
  Range range;        // the range it was queued with
};

// One variable of the solver.
struct ArithVar {
  std::array<std::pair<int32_t, int32_t>, 2> elim{};      // (lo, count of lo), (hi, count of hi)
  std::array<std::array<std::vector<TermRange>, 2>, 2> cnsts;  // by direction and sign; never filled
  Expression def = VornDag::eZero();                      // the expression it stands for
  std::array<std::vector<std::pair<Term, CnstOrigin>>, 2> solns;  // per direction, oldest first
  std::vector<Term> terms;                                // registered terms mentioning it, oldest first
  std::array<std::vector<TermRange>, 2> legal;            // by sign (0 negative); never filled
  std::array<std::vector<TermRange>, 2> illegal;          // constraint index by sign, oldest first
};

// The state of one instance; the fields in their fixed order, then the
// counters of the work limits.
template <class P>
struct Instance : std::enable_shared_from_this<Instance<P>> {
  using Proof = typename P::Proof;
  using NewFact = std::function<void(int32_t, Predicate, typename P::FactProof)>;
  using ThrowAxiom = std::function<void(int32_t, const std::vector<Predicate>&)>;
  using RangeOf = std::function<Range(Expression)>;

  int32_t bound;                                        // constant bound of constraints with 0 or 2+ variables
  NewFact new_fact;                                     // hands a derived equality to the prover
  typename P::HypProof hyp_proof;                       // proof of a received literal
  ThrowAxiom throw_axiom;                               // emits an axiom clause in a partition
  VornVector::Vector<ArithVar> vars;                    // variable number -> variable
  std::deque<ArithConstraint> queue;                    // constraints waiting for grind
  std::deque<ArithConstraint> illegal_queue;            // filled only by push_illegal
  HandleTable<std::pair<Term, int32_t>, Proof, TermPartKey> proof_memo{251};  // (term, partition) -> proof
  TermTable<std::vector<Recorded>> recorded{251};       // term -> entries, oldest first
  VornDag::ExpressionOps::Table<int32_t> ui_vars{251};  // expression -> variable number
  std::vector<int32_t> elim_counters;                   // per partition, running count of elim keys
  RangeOf range_of;                                     // the prover's range function
  TermTable<Range> range_memo{251};                     // ranges of terms, computed once
  TermTable<bool> solve_terms{251};                     // terms registered for equality discovery
  std::array<TermTable<bool>, 2> solved;                // terms solved, per direction
  TermTable<std::vector<std::pair<int32_t, Range>>> subsumption{251};  // linear part -> (constant, range), oldest first
  std::array<std::vector<TermRange>, 2> mono_a;         // by sign; nothing adds to it
  std::array<std::vector<TermRange>, 2> mono_b;         // single-variable constraints by sign, oldest first
  TermTable<std::vector<std::pair<Predicate, int32_t>>> diseqs{251};  // difference -> (literal, partition), oldest first
  LegalConsts legal_consts;                             // legal constants of single-variable constraints
  // Work limits (VornSplitArithCore.h).
  TermTable<int32_t> strengthenings{251};               // linear part -> times it was stored stronger
  int32_t strengthen_limit = 50;                        // strengthenings of one part kept; later ones dropped
  int32_t strengthened = 0;                             // strengthenings kept, all parts together
  int32_t strengthen_budget = 3000;                     // strengthenings kept in all; later ones dropped
  int64_t sums = 0;                                     // sums of two constraints formed
  int64_t sum_limit = 20000000;                         // sums allowed; past it OutOfWork
  int64_t steps = 0;                                    // constraints grind has taken
  int64_t step_limit = 5000000;                         // constraints grind may take; past it OutOfWork

  Instance(int32_t n, RangeOf r, NewFact nf, typename P::HypProof hp, ThrowAxiom ta, int32_t b,
           LegalConsts lc)
      : bound(b),
        new_fact(std::move(nf)),
        hyp_proof(std::move(hp)),
        throw_axiom(std::move(ta)),
        vars(VornVector::make<ArithVar>(0, ArithVar{})),
        elim_counters(static_cast<size_t>(n < 0 ? 0 : n), 0),
        range_of(std::move(r)),
        legal_consts(std::move(lc)) {
    P::created();
  }
  ~Instance() { P::reclaimed(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

}  // namespace VornSplitArithData
