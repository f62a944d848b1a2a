// Split proofs: nodes, constructors and the walks over them.
//
// Frontiers.  Walking a deduction yields its frontier, the literals it rests
// on once the deductions absorbed into it are dissolved.  A frontier is the
// duplicate-free concatenation of its premises' frontiers; copying those lists
// at every step costs time and memory quadratic in the length of a run of
// absorbed deductions (a long equality chain inside one formula).  So a
// frontier is kept as a small DAG of parts and flattened, with a memo, only
// where a caller looks at it: when the skip test is asked and when a clause is
// emitted.  Flattening keeps first occurrences in order, which is exactly the
// duplicate removal of `merge_lists`.
#include "VornSplitProof.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Int31.h"
#include "VornBoolean.h"
#include "VornDebug.h"
#include "VornFail.h"
#include "VornFormat.h"

namespace VornSplitProof {

// ---------------------------------------------------------------------------
// Nodes and handles.

// Frees a node whose last handle went away, and every node that loses its
// last handle with it, without recursion.
void release(SplitProofNode* root) {
  std::vector<SplitProofNode*> stack{root};
  while (!stack.empty()) {
    SplitProofNode* n = stack.back();
    stack.pop_back();
    std::vector<SplitProof> prems = std::move(n->premises);
    delete n;
    for (SplitProof& p : prems) {
      SplitProofNode* c = p.n_;
      p.n_ = nullptr;
      if (--c->refs == 0) stack.push_back(c);
    }
  }
}

SplitProof::SplitProof(const SplitProof& o) noexcept : n_(o.n_) {
  if (n_) ++n_->refs;
}

SplitProof& SplitProof::operator=(const SplitProof& o) noexcept {
  if (o.n_) ++o.n_->refs;
  SplitProofNode* old = n_;
  n_ = o.n_;
  if (old && --old->refs == 0) release(old);
  return *this;
}

SplitProof& SplitProof::operator=(SplitProof&& o) noexcept {
  if (this != &o) {
    SplitProofNode* old = n_;
    n_ = o.n_;
    o.n_ = nullptr;
    if (old && --old->refs == 0) release(old);
  }
  return *this;
}

SplitProof::~SplitProof() {
  if (n_ && --n_->refs == 0) release(n_);
}

Kind SplitProof::kind() const { return n_->kind; }
Predicate SplitProof::lit() const { return n_->pred; }
Predicate SplitProof::conseq() const { return n_->pred; }
int32_t SplitProof::partition() const { return n_->partition; }
int32_t SplitProof::id() const { return n_->id; }
const std::vector<SplitProof>& SplitProof::premises() const { return n_->premises; }

namespace {
int32_t deduction_counter = 0;  // id of the next deduction; never reset
}  // namespace

int32_t counter() { return deduction_counter; }

SplitProof make_hyp(Predicate lit, int32_t partition) {
  return SplitProof(new SplitProofNode{1, Kind::Hyp, partition, -1, lit, {}});
}

SplitProof make_deduc(std::vector<SplitProof> premises, Predicate conseq, int32_t partition) {
  int32_t id = deduction_counter;
  deduction_counter = Int31::add_wrap(deduction_counter, 1);
  return SplitProof(new SplitProofNode{1, Kind::Deduc, partition, id, conseq, std::move(premises)});
}

Predicate conseq_of_proof(const SplitProof& p) { return p.node()->pred; }
int32_t partition(const SplitProof& p) { return p.node()->partition; }

Predicate neg_lit(Predicate p) {
  if (p.kind() == VornDag::PredKind::Not) return p.operand();
  return VornDag::pNot(p);
}

std::vector<Predicate> merge_lists(const std::vector<std::vector<Predicate>>& lists) {
  std::vector<Predicate> r;
  std::unordered_set<int32_t> seen;
  for (const auto& l : lists)
    for (Predicate p : l)
      if (seen.insert(p.id()).second) r.push_back(p);
  return r;
}

// ---------------------------------------------------------------------------
// Clause emission.

namespace {

struct Front;
using FrontPtr = std::shared_ptr<const Front>;

// One piece of a frontier: a literal, or (when `part` is set) the frontier of
// an absorbed deduction.
struct Item {
  Predicate lit;  // the literal, when part is null
  FrontPtr part;  // an absorbed deduction's frontier
};

// A frontier: its pieces in premise order.  Absorbed deductions chain
// frontiers as deep as the proof, so the destructor lets go of the parts one
// at a time instead of nesting one destructor call per level.
struct Front {
  std::vector<Item> items;  // in order
  Front() = default;
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;
  ~Front();
};

Front::~Front() {
  std::vector<FrontPtr> pending;
  auto take = [&pending](std::vector<Item>& from) {
    for (Item& it : from)
      if (it.part) pending.push_back(std::move(it.part));
  };
  take(items);
  while (!pending.empty()) {
    FrontPtr f = std::move(pending.back());
    pending.pop_back();
    // The last handle: empty its parts here, so that freeing it frees
    // nothing below.  Every front is made non-const (make_shared<Front>).
    if (f.use_count() == 1) take(const_cast<Front&>(*f).items);
  }
}

// The literals of a frontier in order, each once.
std::vector<Predicate> flatten(const FrontPtr& f) {
  std::vector<Predicate> out;
  std::unordered_set<int32_t> seen;
  std::unordered_set<const Front*> done{f.get()};
  std::vector<std::pair<const Front*, size_t>> stack{{f.get(), 0}};
  while (!stack.empty()) {
    auto& [fr, i] = stack.back();
    if (i == fr->items.size()) {
      stack.pop_back();
      continue;
    }
    const Item& it = fr->items[i++];
    if (!it.part) {
      if (seen.insert(it.lit.id()).second) out.push_back(it.lit);
    } else if (done.insert(it.part.get()).second) {
      // A part met again added all its literals the first time.
      stack.push_back({it.part.get(), 0});
    }
  }
  return out;
}

uint64_t memo_key(int32_t id, int32_t context) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(context);
}

}  // namespace

void split_proof_int(bool emit_hyps, const SplitProof& proof, const CanSkip& can_skip,
                     const Emit& emit) {
  std::unordered_map<uint64_t, Item> memo;  // (deduction id, context) -> its piece
  memo.reserve(247);
  struct Frame {
    const SplitProofNode* n;   // the deduction being walked
    int32_t context;           // partition of its parent, -1 at the root
    size_t next;               // next premise to walk
    std::shared_ptr<Front> f;  // the pieces of the premises walked so far
  };
  std::vector<Frame> stack;

  // Walks node n in context c: adds its piece to the parent's frontier at
  // once (hypothesis, memo hit) or pushes a frame.
  auto enter = [&](const SplitProofNode* n, int32_t c, Front* parent) {
    if (n->kind == Kind::Hyp) {
      if (emit_hyps) emit(n->partition, {n->pred});
      parent->items.push_back({n->pred, nullptr});
      return;
    }
    auto it = memo.find(memo_key(n->id, c));
    if (it != memo.end()) {
      parent->items.push_back(it->second);
      return;
    }
    stack.push_back({n, c, 0, std::make_shared<Front>()});
  };

  Front top;  // receives the root's piece
  enter(proof.node(), -1, &top);
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (fr.next < fr.n->premises.size()) {
      const SplitProofNode* p = fr.n->premises[fr.next++].node();
      enter(p, fr.n->partition, fr.f.get());
      continue;
    }
    // All premises walked: absorb or emit.
    const SplitProofNode* n = fr.n;
    int32_t c = fr.context;
    FrontPtr merged = std::move(fr.f);
    stack.pop_back();
    int32_t k = n->partition;
    // The root (context -1) is always emitted: a refutation must leave at
    // least its final clause, whatever the skip test says.
    bool root = stack.empty();
    std::vector<Predicate> flat;
    bool absorb = false;
    if (!root) {
      if (k == c) {
        absorb = true;
      } else {
        flat = flatten(merged);
        absorb = can_skip(flat, k, c);
      }
    }
    Item piece;
    if (absorb) {
      piece = {Predicate{}, std::move(merged)};
    } else {
      if (root) flat = flatten(merged);
      std::vector<Predicate> clause;
      clause.reserve(flat.size() + 1);
      if (!(n->pred == VornDag::pFalse())) clause.push_back(n->pred);
      for (Predicate l : flat) clause.push_back(neg_lit(l));
      emit(k, clause);
      piece = {n->pred, nullptr};
    }
    memo.emplace(memo_key(n->id, c), piece);
    (stack.empty() ? top : *stack.back().f).items.push_back(std::move(piece));
  }
}

void split_proof(const SplitProof& proof, const CanSkip& can_skip, const Emit& emit) {
  split_proof_int(false, proof, can_skip, emit);
}

// ---------------------------------------------------------------------------
// Interpolation.

std::vector<Predicate> interpolate(int32_t n, const SplitProof& proof) {
  if (n < 1)
    throw VornFail::invalid_argument("VornSplitProof.interpolate: " + std::to_string(n) +
                                     " partitions");
  if (VornDebug::flag) std::printf("generating interpolant\n");
  std::shared_ptr<VornBoolean::BoolInstance> b = VornBoolean::make(n);
  auto throw_axiom = [&](int32_t k, const std::vector<Predicate>& clause) {
    if (VornDebug::flag) {
      std::printf("ded %d: ", static_cast<int>(k));
      std::fflush(stdout);
      Predicate shown = VornDag::pAnd(clause);
      VornDag::PredicateOps::print(shown);
      VornFormat::std_formatter() << "\n" << std::flush;
    }
    VornBoolean::addClause(*b, k, clause);
  };
  split_proof_int(
      true, proof, [](const std::vector<Predicate>&, int32_t, int32_t) { return false; },
      throw_axiom);
  if (VornBoolean::solve(*b)) throw VornFail::failure("bad proof in vornSplitProof.interpolate!");
  std::vector<Predicate> r;
  r.reserve(static_cast<size_t>(n - 1));
  for (int32_t i = 0; i + 1 < n; ++i) r.push_back(VornBoolean::interpolate(*b, 0, i));
  return r;
}

// ---------------------------------------------------------------------------
// Hypothesis collection.

std::vector<std::pair<Predicate, int32_t>> gather_hyps(const SplitProof& proof) {
  std::vector<std::pair<Predicate, int32_t>> found;  // in order of discovery
  std::unordered_set<int32_t> visited;               // deduction ids
  std::unordered_set<int32_t> collected;             // literal ids
  std::vector<const SplitProofNode*> stack{proof.node()};
  while (!stack.empty()) {
    const SplitProofNode* n = stack.back();
    stack.pop_back();
    if (n->kind == Kind::Hyp) {
      if (collected.insert(n->pred.id()).second) found.emplace_back(n->pred, n->partition);
      continue;
    }
    if (!visited.insert(n->id).second) continue;
    // Premises in order: push them last to first.
    for (size_t i = n->premises.size(); i-- > 0;) stack.push_back(n->premises[i].node());
  }
  return {found.rbegin(), found.rend()};
}

// ---------------------------------------------------------------------------
// Proof rewriting.

SplitProof improve_proof(const SplitProof& proof, const Keep& keep) {
  // Each deduction yields a list of proofs: the results of its premises when
  // it is folded into its parent, else one new deduction over them.  A
  // deduction's result is memoised by id.  The root is always restated, in its
  // own partition: folding it away would return a proof of something else.
  //
  // The lists of all walks in progress lie back to back in `out`, so folding
  // leaves a deduction's results where they are, and a run of folded
  // deductions costs constant time per step.  Only deductions with more than
  // one handle can be reached twice, so only their results are memoised.
  std::unordered_map<int32_t, std::vector<SplitProof>> memo;
  struct Frame {
    const SplitProof* p;  // the deduction
    int32_t context;      // partition of its parent, -1 at the root
    size_t next;          // next premise to walk
    size_t base;          // where its premises' results start in `out`
  };
  std::vector<Frame> stack;
  std::vector<SplitProof> out;  // results of finished walks, back to back

  auto enter = [&](const SplitProof& p, int32_t c) {
    if (p.is_hyp()) {
      out.push_back(p);
      return;
    }
    auto it = memo.find(p.id());
    if (it != memo.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
      return;
    }
    stack.push_back({&p, c, 0, out.size()});
  };

  enter(proof, -1);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const SplitProof& p = *f.p;
    if (f.next < p.premises().size()) {
      int32_t k = p.partition();
      enter(p.premises()[f.next++], k);
      continue;
    }
    int32_t c = f.context;
    size_t base = f.base;
    stack.pop_back();
    bool root = stack.empty();
    int32_t k = p.partition();
    bool fold = false;
    if (!root) {
      if (k == c) {
        fold = true;
      } else {
        std::vector<Predicate> conseqs;
        conseqs.reserve(out.size() - base);
        for (size_t j = base; j < out.size(); ++j) conseqs.push_back(conseq_of_proof(out[j]));
        fold = keep(conseqs, k, c);
      }
    }
    if (!fold) {
      std::vector<SplitProof> prems(std::make_move_iterator(out.begin() + static_cast<ptrdiff_t>(base)),
                                    std::make_move_iterator(out.end()));
      out.resize(base);
      SplitProof d = make_deduc(std::move(prems), p.conseq(), root ? k : c);
      out.push_back(std::move(d));
    }
    if (p.node()->refs > 1)
      memo.emplace(p.id(), std::vector<SplitProof>(out.begin() + static_cast<ptrdiff_t>(base), out.end()));
  }
  return out.front();
}

}  // namespace VornSplitProof
