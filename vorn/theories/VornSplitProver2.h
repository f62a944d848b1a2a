// The partition-splitting prover: refutes a cube whose literals are spread
// over the formulas of an interpolation problem, with every deduction made
// inside one formula.
//
// Two split theories run side by side, the equality and array solver and the
// integer arithmetic solver.  They meet only through one first-in first-out
// queue of facts (kind, partition, predicate): input literals go to both,
// equalities found by one go to the other.  Each fact keeps the function that
// proves it, called only when a proof needs the fact, and every proof is
// produced once.  When the literals alone give no contradiction, the array
// axioms and the index case splits are emitted as clauses for the driver and
// the prover gives up; the driver's next round sees them.
//
// Partition ranges: a symbol's range is the hull of the formulas whose
// literals mention it (all formulas for the distinct constants "&..."), and a
// term's range the intersection of its symbols' ranges.  A symbol the range
// table does not know (an array read that the axioms introduce, say) does not
// narrow the range.  Every refutation works on its own copy of the caller's
// table.
//
// Legality bounds the constants that derived literals may carry by N; a
// clause with an illegal literal may not move between partitions.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornBstats.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornFreshMap.h"
#include "VornSplitArithData.h"
#include "VornSplitProof.h"

namespace VornSplitProver2 {

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;

// A range of partitions, changed in place by the lattice operations.
struct PartitionRange {
  int32_t hi;  // the highest partition
  int32_t lo;  // the lowest partition
};

PartitionRange range_bottom();  // empty: hi smallest, lo largest machine integer
PartitionRange range_top();     // full: hi largest, lo smallest machine integer
void range_join(PartitionRange& a, const PartitionRange& b);  // a := hull of a and b
void range_meet(PartitionRange& a, const PartitionRange& b);  // a := intersection

// Symbol name -> its range.
using RangeTable = std::unordered_map<std::string, PartitionRange>;
// The record of s, added empty first when s has none.
PartitionRange& range_hash_find(RangeTable& t, const std::string& s);
void range_hash_join(RangeTable& t, const std::string& s, const PartitionRange& r);

// The literals of partition i at index i.
using Cube = std::vector<std::vector<Predicate>>;
// Joins into the table the partitions whose literals mention each symbol.
void build_range(RangeTable& t, const Cube& cube);

using Range = std::pair<int32_t, int32_t>;  // (lo, hi)
// Meet of the ranges of the symbols of e / of p, as (lo, hi).
Range get_range(const RangeTable& t, Expression e);
Range get_range_pred(const RangeTable& t, Predicate p);
// Highest partition of the meet over all the literals' symbols; n - 1 when
// no symbol narrowed it.
int32_t get_hi_range_of_list(const RangeTable& t, int32_t n, const std::vector<Predicate>& literals);

// Every integer constant outside a Coeff factor lies in [-N, N].
bool is_legal_expr(int32_t N, Expression e);
// False, a negation of a legal literal, or an equality or inequality of legal
// sides.  Any other shape prints "bad literal: " and the rejected literal
// (the one under the negations) on standard output and fails with "wha???".
bool is_legal_literal(int32_t N, Predicate p);
// Every literal legal and the context inside each literal's range.
bool can_move(const RangeTable& t, int32_t N, const std::vector<Predicate>& literals, int32_t partition,
              int32_t context);

// No refutation was found.
struct Failed : VornFail::Fatal {
  Failed() : VornFail::Fatal("VornSplitProver2.Failed") {}
};
// Declared for the drivers; never raised.
struct Split : VornFail::Fatal {
  Split() : VornFail::Fatal("VornSplitProver2.Split") {}
};

// emit(partition, clause): an axiom instance or lemma clause for the driver.
using Emit = std::function<void(int32_t partition, const std::vector<Predicate>& clause)>;
// Turns a split proof into clauses through the refutation's emitter.
using ProofEmitter = std::function<void(const SplitProof&)>;
using LegalConsts = VornSplitArithData::LegalConsts;

// A fact waiting for the theories.
struct Fact {
  int kind;           // 0 input, 1 from the equality solver, 2 from arithmetic
  int32_t partition;  // its partition
  Predicate pred;     // the fact
};

// The facts of one run not yet given to the theories, and the producer of
// each fact's proof (both split provers keep them this way).  The first
// producer of a fact wins; a fact is queued when it is first seen, and a fact
// from the equality solver again each time it arrives.
template <class Producer>
struct FactQueue {
  VornDag::PredicateOps::Table<Producer> producers{251};  // fact -> the producer of its proof
  std::deque<Fact> queue;                                  // facts not yet given to the theories
  int64_t passed = 0;                                      // facts given to the theories so far
  int64_t pass_limit = 1000000;                            // past it the run gives up (OutOfWork)

  void new_fact(int kind, int32_t p, Predicate pred, Producer producer) {
    if (!producers.mem(pred)) {
      producers.add(pred, std::move(producer));
      queue.push_back(Fact{kind, p, pred});
    } else if (kind == 1) {
      queue.push_back(Fact{kind, p, pred});
    }
  }

  // Gives the queued facts, first in first out, to the theories that did not
  // derive them: input facts to both, a fact of one theory to the other.
  // eq_add, ar_hyp and ar_add are the theory modules' add operations.
  //
  // A fact is queued when it is first seen, so input literals and facts of
  // the arithmetic come once each; a fact of the equality solver comes once
  // per merge that hands it over, and a merge joins two classes of the
  // solver's terms.  Each add ends (the arithmetic within its step limit, the
  // equality solver after its merges), but the terms the two solvers give
  // each other are not bounded in advance, so the number of facts is:
  // past `pass_limit` the run gives up.
  template <auto eq_add, auto ar_hyp, auto ar_add, class Eq, class Ar>
  void grind(Eq& eq, Ar& ar) {
    while (!queue.empty()) {
      if (++passed > pass_limit) throw VornSplitArithData::OutOfWork();
      Fact f = queue.front();
      queue.pop_front();
      if (f.kind <= 0) {
        VornBstats::time("Eq.add", [&] { eq_add(eq, f.partition, f.pred); });
        VornBstats::time("LinEq.add", [&] { ar_hyp(ar, f.partition, f.pred); });
      } else if (f.kind == 1) {
        VornBstats::time("LinEq.add", [&] { ar_add(ar, f.partition, f.pred); });
      } else {
        VornBstats::time("Eq.add", [&] { eq_add(eq, f.partition, f.pred); });
      }
    }
  }
};

// The proof of False of the cube; raises Failed.  The proof is not emitted.
SplitProof refutation(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm,
                      const LegalConsts& consts, const RangeTable& table);
// True when refuted (the proof's clauses have been emitted), false otherwise.
bool refute(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm, const LegalConsts& consts);
// The shared core: the proof emitter and the proof; raises Failed.
std::pair<ProofEmitter, SplitProof> refute_int(const Cube& cube, int32_t N, const Emit& emit,
                                               VornFreshMap::FreshMap* fm, const LegalConsts& consts,
                                               const RangeTable& table, bool refutation_flag);

}  // namespace VornSplitProver2
