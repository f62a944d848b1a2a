// Split proofs: refutations whose every step is made inside one formula.
//
// In split mode the theory solvers derive only facts whose symbols all belong
// to one range of formulas, and justify each fact by a tree of deductions, each
// tagged with the partition (formula index) it is made in.  A proof is a DAG:
// one deduction may be the premise of several others, so a `SplitProof` is a
// shared, immutable node.  Nodes are reference counted and released with an
// explicit stack, because a proof can be as deep as an equality chain is long
// and a recursive release would run off the C stack.
//
// Deduction ids come from one counter shared by all proofs of the process; it
// starts at 0 and is never reset, so (id, context) keys memo tables safely.
//
// A proof becomes clauses by a walk that absorbs each deduction made in the
// partition of its parent (or that the caller lets it skip) and emits every
// other deduction as the clause "conseq or not frontier" in its own partition.
// Interpolants are read off a propositional refutation of those clauses.  All
// walks (emission, hypothesis collection, rewriting) use explicit stacks.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "VornDag.h"

namespace VornSplitProof {

using VornDag::Predicate;

// Predicate-keyed hash table, as the split modules use it.
template <class V>
using Table = VornDag::PredicateOps::Table<V>;

// The two constructors, in their fixed order.
enum class Kind : uint8_t { Hyp, Deduc };

struct SplitProofNode;

// Handle of a split-proof node; copying shares the node.
class SplitProof {
 public:
  SplitProof() = default;
  SplitProof(const SplitProof& o) noexcept;
  SplitProof(SplitProof&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
  SplitProof& operator=(const SplitProof& o) noexcept;
  SplitProof& operator=(SplitProof&& o) noexcept;
  ~SplitProof();

  bool is_null() const { return n_ == nullptr; }
  Kind kind() const;
  bool is_hyp() const { return kind() == Kind::Hyp; }
  Predicate lit() const;                          // Hyp: the input literal
  Predicate conseq() const;                       // Deduc: the consequence
  int32_t partition() const;                      // either: the formula it belongs to
  int32_t id() const;                             // Deduc: the unique deduction id
  const std::vector<SplitProof>& premises() const;  // Deduc: the premises, in order
  const SplitProofNode* node() const { return n_; }  // node identity (for sharing tests)

  friend bool operator==(const SplitProof& a, const SplitProof& b) { return a.n_ == b.n_; }

 private:
  friend SplitProof make_hyp(Predicate, int32_t);
  friend SplitProof make_deduc(std::vector<SplitProof>, Predicate, int32_t);
  friend void release(SplitProofNode*);
  explicit SplitProof(SplitProofNode* n) : n_(n) {}
  SplitProofNode* n_ = nullptr;  // the node, or nullptr for a default-made handle
};

// A node (read it through the handle).
struct SplitProofNode {
  int32_t refs;                      // handles pointing here
  Kind kind;                         // constructor
  int32_t partition;                 // formula index
  int32_t id;                        // Deduc: unique id; Hyp: -1
  Predicate pred;                    // Hyp: the literal; Deduc: the consequence
  std::vector<SplitProof> premises;  // Deduc: premises in order; Hyp: empty
};

// The deduction counter: the id the next deduction gets.
int32_t counter();

// Hyp(lit, partition).
SplitProof make_hyp(Predicate lit, int32_t partition);
// Deduc(premises, conseq, partition, id) with id = the counter, which then
// advances.
SplitProof make_deduc(std::vector<SplitProof> premises, Predicate conseq, int32_t partition);

// The literal of a Hyp, the consequence of a Deduc.
Predicate conseq_of_proof(const SplitProof& p);
// The partition field of either.
int32_t partition(const SplitProof& p);

// q when p is Not q, else Not p.
Predicate neg_lit(Predicate p);
// The concatenation with repeated predicates removed, first occurrence kept.
std::vector<Predicate> merge_lists(const std::vector<std::vector<Predicate>>& lists);

// can_skip(frontier, partition, context): whether a deduction of `partition`
// whose premises' frontier is `frontier` may be absorbed into its parent made
// in `context`.
using CanSkip = std::function<bool(const std::vector<Predicate>& frontier, int32_t partition,
                                   int32_t context)>;
// emit(partition, clause): one clause (a disjunction of literals) of a partition.
using Emit = std::function<void(int32_t partition, const std::vector<Predicate>& clause)>;

// Turns the proof into clauses (see the top of the file).  With emit_hyps,
// every hypothesis reached is also emitted as a unit clause of its partition.
// The root is always emitted, whatever can_skip says.
void split_proof_int(bool emit_hyps, const SplitProof& proof, const CanSkip& can_skip,
                     const Emit& emit);
// split_proof_int without the hypotheses.
void split_proof(const SplitProof& proof, const CanSkip& can_skip, const Emit& emit);

// The n-1 sequence interpolants of a refutation of formulas 0..n-1: element i
// holds between formulas 0..i and i+1..n-1.  Fails with
// "bad proof in vornSplitProof.interpolate!" when the proof's clauses are
// satisfiable; n < 1 or a partition outside 0..n-1 is Invalid_argument.
std::vector<Predicate> interpolate(int32_t n, const SplitProof& proof);

// Every hypothesis literal once, with the partition of its first visit, in
// reverse order of discovery (depth first, premises in order).
std::vector<std::pair<Predicate, int32_t>> gather_hyps(const SplitProof& proof);

// keep(consequences, partition, context): whether a deduction may be folded
// into its parent.
using Keep = std::function<bool(const std::vector<Predicate>& consequences, int32_t partition,
                                int32_t context)>;
// Rewrites the proof so that each kept-apart deduction is restated in the
// partition of its parent context; see the source for the walk.
SplitProof improve_proof(const SplitProof& proof, const Keep& keep);

}  // namespace VornSplitProof
