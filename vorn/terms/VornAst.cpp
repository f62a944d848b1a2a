// Tree-form terms: constructors, structural equality, the one post-order
// walk that every rebuilding operation runs on, the printer, and
// if-then-else removal.  See VornAst.h.
#include "VornAst.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "VornFail.h"
#include "VornFormat.h"
#include "Int31.h"
#include "VornMisc.h"

namespace VornAst {

namespace {

// Source name passed to every match_failure raised in this file, each time with fixed position
// numbers of its own.
const char* kSource = "vornAst";

// Releasing a tree: the children of a node about to go are moved onto these
// stacks, and a child that nobody else holds gives up its own children
// before it goes, so no release nests inside another.
struct Reaper {
  // Children waiting to be released. Each sits on these stacks while its fate is decided, so
  // releasing a deep tree uses heap memory rather than nested destructor calls.
  std::vector<Expression> es;
  std::vector<Predicate> ps;

  // Moves every child out of the node. The vector is cleared as well, because moved-from elements
  // would leave it non-empty, and the destructor's early return tests args.empty().
  void take(ENode& n) {
    for (Expression& e : n.args) es.push_back(std::move(e));
    n.args.clear();
    if (n.a) es.push_back(std::move(n.a));
    if (n.b) es.push_back(std::move(n.b));
    if (n.cond) ps.push_back(std::move(n.cond));
  }
  // Same as the expression form. A predicate may hold expression children in x and y, so both
  // stacks can grow from here.
  void take(PNode& n) {
    for (Predicate& p : n.list) ps.push_back(std::move(p));
    n.list.clear();
    if (n.p) ps.push_back(std::move(n.p));
    if (n.q) ps.push_back(std::move(n.q));
    if (n.x) es.push_back(std::move(n.x));
    if (n.y) es.push_back(std::move(n.y));
  }
  // Runs until both stacks are empty. A popped child whose use_count is 1 is held only by the
  // local copy. It is stripped of its own children before the local copy dies at the end of the
  // step, so its destructor finds nothing and returns at once. A child still shared elsewhere only
  // loses one reference.
  void drain() {
    while (!es.empty() || !ps.empty()) {
      if (!es.empty()) {
        Expression e = std::move(es.back());
        es.pop_back();
        // const_cast is needed because nodes are always held as shared_ptr to const. Stripping is
        // allowed here because no other holder can see this node.
        if (e.use_count() == 1) take(const_cast<ENode&>(*e));
      } else {
        Predicate p = std::move(ps.back());
        ps.pop_back();
        if (p.use_count() == 1) take(const_cast<PNode&>(*p));
      }
    }
  }
};

}  // namespace

// A leaf, or a node already stripped by a Reaper, returns without building one. Only the outermost
// node of a release pays for the stacks, and the destructor never recurses however deep the tree
// is.
ENode::~ENode() {
  if (args.empty() && !a && !b && !cond) return;
  Reaper r;
  r.take(*this);
  r.drain();
}

PNode::~PNode() {
  if (list.empty() && !p && !q && !x && !y) return;
  Reaper r;
  r.take(*this);
  r.drain();
}

// ---------------------------------------------------------------------------
// Constructors.

namespace {
// Every constructor below goes through these, so every node is an immutable object shared by
// reference count.
Expression mk(ENode n) { return std::make_shared<const ENode>(std::move(n)); }
Predicate mk(PNode n) { return std::make_shared<const PNode>(std::move(n)); }
}  // namespace

// ENode fields in aggregate order: kind, num, name, args, a, b, cond. Each constructor fills only
// the fields its kind uses and leaves the rest empty or zero.
Expression eConstant(const Num& n) { return mk(ENode{ExprKind::Constant, n, {}, {}, {}, {}, {}}); }
Expression eVariable(std::string name) { return mk(ENode{ExprKind::Variable, 0, std::move(name), {}, {}, {}, {}}); }
Expression eApplication(std::string f, std::vector<Expression> args) {
  return mk(ENode{ExprKind::Application, 0, std::move(f), std::move(args), {}, {}, {}});
}
Expression eSum(std::vector<Expression> l) { return mk(ENode{ExprKind::Sum, 0, {}, std::move(l), {}, {}, {}}); }
Expression eCoeff(const Num& n, Expression e) { return mk(ENode{ExprKind::Coeff, n, {}, {}, std::move(e), {}, {}}); }
// The then-branch goes into a, the else-branch into b and the condition into cond. Walk, rebuild
// and equal_walk all rely on this layout.
Expression eIte(Predicate c, Expression a, Expression b) {
  return mk(ENode{ExprKind::Ite, 0, {}, {}, std::move(a), std::move(b), std::move(c)});
}
Predicate pTrue() { return mk(PNode{PredKind::True, {}, {}, {}, {}, {}, {}, {}}); }
Predicate pFalse() { return mk(PNode{PredKind::False, {}, {}, {}, {}, {}, {}, {}}); }
Predicate pAnd(std::vector<Predicate> l) { return mk(PNode{PredKind::And, std::move(l), {}, {}, {}, {}, {}, {}}); }
Predicate pOr(std::vector<Predicate> l) { return mk(PNode{PredKind::Or, std::move(l), {}, {}, {}, {}, {}, {}}); }
Predicate pNot(Predicate p) { return mk(PNode{PredKind::Not, {}, std::move(p), {}, {}, {}, {}, {}}); }
// The premise goes into p and the conclusion into q. PNode fields in aggregate order: kind, list,
// p, q, x, y, name, names.
Predicate pImplies(Predicate a, Predicate b) {
  return mk(PNode{PredKind::Implies, {}, std::move(a), std::move(b), {}, {}, {}, {}});
}
Predicate pEquality(Expression x, Expression y) {
  return mk(PNode{PredKind::Equality, {}, {}, {}, std::move(x), std::move(y), {}, {}});
}
Predicate pLeq(Expression x, Expression y) {
  return mk(PNode{PredKind::Leq, {}, {}, {}, std::move(x), std::move(y), {}, {}});
}
Predicate pAtom(std::string name) { return mk(PNode{PredKind::Atom, {}, {}, {}, {}, {}, std::move(name), {}}); }
// The body goes into p, like the operand of Not. The walks reach it through the same field.
Predicate pForall(std::vector<std::string> names, Predicate body) {
  return mk(PNode{PredKind::Forall, {}, std::move(body), {}, {}, {}, {}, std::move(names)});
}

// ---------------------------------------------------------------------------
// The post-order walk.
//
// Children are visited in building order (the right-hand part of a node
// first: the conclusion of an implication before its premise, the right
// side of an (in)equality before the left, the else-branch of an
// if-then-else before the then-branch and both before the condition; lists
// first to last), or for if-then-else removal condition, then, else.  The
// policy's `leave` always receives the results in text order.

namespace {

// What a walk does at each node. The enter hooks default to giving no result. leave_e and leave_p
// have no default: a walk that reaches a node of that sort with the hook unset calls an empty
// std::function, which throws std::bad_function_call.
template <class RE, class RP>
struct Policy {
  // Keyed by node address. A subtree object reached twice gets its first result back, and its
  // leave hook is not run again. This matters for hooks with side effects, such as the side
  // constraints built by elim_ite.
  bool memo = false;        // one result per tree object
  // Also decides where the if-then-else results land on the stacks before leave reorders them.
  bool cond_first = false;  // if-then-else: condition, then, else
  // Before a node's children; a result given here is the node's result.
  std::function<std::optional<RE>(const Expression&)> enter_e = [](const Expression&) { return std::nullopt; };
  std::function<std::optional<RP>(const Predicate&)> enter_p = [](const Predicate&) { return std::nullopt; };
  // After them: the node and its children's results, in text order.
  std::function<RE(const Expression&, std::vector<RE>&, std::vector<RP>&)> leave_e;
  std::function<RP(const Predicate&, std::vector<RE>&, std::vector<RP>&)> leave_p;
};

// Post-order without recursion, so depth is bounded only by heap memory. Results pile up on eres
// and pres. A frame records both heights on entry, so when the frame finishes, everything above
// those heights is exactly its children's results.
template <class RE, class RP>
struct Walk {
  const Policy<RE, RP>& pol;
  std::unordered_map<const ENode*, RE> memo_e;
  std::unordered_map<const PNode*, RP> memo_p;
  // Result stacks, one per sort. A node's expression children and its predicate children land on
  // different stacks.
  std::vector<RE> eres;
  std::vector<RP> pres;

  struct Kid {
    const Expression* e = nullptr;
    const Predicate* p = nullptr;
  };
  struct Frame {
    const Expression* e;  // the node (one of the two)
    const Predicate* p;
    std::vector<Kid> kids;  // in building order
    size_t next;            // next kid to visit
    // Heights of eres and pres when this frame was pushed.
    size_t ebase, pbase;    // result stacks at entry
  };
  std::vector<Frame> stack;

  explicit Walk(const Policy<RE, RP>& p) : pol(p) {}

  // Example: an if-then-else in building order gives kids else, then, cond. The results then stand
  // as eres [else, then] and pres [cond], and run swaps the first two.
  std::vector<Kid> kids_of(const ENode& n) const {
    std::vector<Kid> k;
    switch (n.kind) {
      case ExprKind::Application:
      case ExprKind::Sum:
        for (const Expression& x : n.args) k.push_back({&x, nullptr});
        break;
      case ExprKind::Coeff: k.push_back({&n.a, nullptr}); break;
      // With cond_first the expression results arrive already as [then, else], so no swap is
      // needed later.
      case ExprKind::Ite:
        if (pol.cond_first)
          k = {{nullptr, &n.cond}, {&n.a, nullptr}, {&n.b, nullptr}};
        else
          k = {{&n.b, nullptr}, {&n.a, nullptr}, {nullptr, &n.cond}};
        break;
      default: break;
    }
    return k;
  }
  std::vector<Kid> kids_of(const PNode& n) const {
    std::vector<Kid> k;
    switch (n.kind) {
      case PredKind::And:
      case PredKind::Or:
        for (const Predicate& x : n.list) k.push_back({nullptr, &x});
        break;
      case PredKind::Not:
      case PredKind::Forall: k.push_back({nullptr, &n.p}); break;
      case PredKind::Implies: k = {{nullptr, &n.q}, {nullptr, &n.p}}; break;
      case PredKind::Equality:
      case PredKind::Leq: k = {{&n.y, nullptr}, {&n.x, nullptr}}; break;
      default: break;
    }
    return k;
  }

  // A memo hit or a result from enter goes straight onto the result stack without a frame. The
  // node's children are then never visited, which is how substitution stops at a replaced subtree.
  void push(const Expression* e, const Predicate* p) {
    if (e) {
      // The memo is keyed by node address, so a subtree reused as the same object is found here.
      if (pol.memo)
        if (auto it = memo_e.find(e->get()); it != memo_e.end()) return eres.push_back(it->second);
      if (auto r = pol.enter_e(*e)) return eres.push_back(std::move(*r));
      stack.push_back(Frame{e, nullptr, kids_of(**e), 0, eres.size(), pres.size()});
    } else {
      if (pol.memo)
        if (auto it = memo_p.find(p->get()); it != memo_p.end()) return pres.push_back(it->second);
      if (auto r = pol.enter_p(*p)) return pres.push_back(std::move(*r));
      stack.push_back(Frame{nullptr, p, kids_of(**p), 0, eres.size(), pres.size()});
    }
  }

  // The frame on top either hands out its next kid or, once all kids are done, collects their
  // results and calls leave.
  void run() {
    while (!stack.empty()) {
      // f is fetched again on every pass. Pushing a kid can grow the stack and move its frames,
      // which would leave an older reference dangling.
      Frame& f = stack.back();
      if (f.next < f.kids.size()) {
        const Kid k = f.kids[f.next++];
        push(k.e, k.p);
        continue;
      }
      // Moves out exactly this frame's children's results, then cuts the stacks back to the entry
      // heights. The parent's earlier results below stay in place.
      std::vector<RE> ek(std::make_move_iterator(eres.begin() + static_cast<long>(f.ebase)),
                         std::make_move_iterator(eres.end()));
      std::vector<RP> pk(std::make_move_iterator(pres.begin() + static_cast<long>(f.pbase)),
                         std::make_move_iterator(pres.end()));
      eres.resize(f.ebase);
      pres.resize(f.pbase);
      if (f.e) {
        const Expression* e = f.e;
        // Building order left eres as [else, then]; the swap gives text order [then, else] for
        // leave.
        if ((*e)->kind == ExprKind::Ite && !pol.cond_first) std::swap(ek[0], ek[1]);
        stack.pop_back();
        RE r = pol.leave_e(*e, ek, pk);
        if (pol.memo) memo_e.emplace(e->get(), r);
        eres.push_back(std::move(r));
      } else {
        const Predicate* p = f.p;
        const PredKind k = (*p)->kind;
        // Children were visited right side first, so [y, x] becomes [x, y], and for implication
        // [conclusion, premise] becomes [premise, conclusion].
        if (k == PredKind::Equality || k == PredKind::Leq) std::swap(ek[0], ek[1]);
        if (k == PredKind::Implies) std::swap(pk[0], pk[1]);
        stack.pop_back();
        RP r = pol.leave_p(*p, ek, pk);
        if (pol.memo) memo_p.emplace(p->get(), r);
        pres.push_back(std::move(r));
      }
    }
  }

  // After run, the stack holds the root's single result. Each Walk here serves one call.
  RE expr(const Expression& e) {
    push(&e, nullptr);
    run();
    return std::move(eres.back());
  }
  RP pred(const Predicate& p) {
    push(nullptr, &p);
    run();
    return std::move(pres.back());
  }
};

// Rebuilds a node over new children (text order), or returns it when every
// child is the same object.
Expression rebuild(const Expression& e, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
  // Children are compared by pointer, not structure. Unchanged subtrees keep being shared, and a
  // new node is built only when some child is a different object. For Application and Sum, ek has
  // one entry per argument, in order.
  const ENode& n = *e;
  switch (n.kind) {
    case ExprKind::Application:
    case ExprKind::Sum: {
      bool same = true;
      // Every argument must be the same object, or the whole list is rebuilt from ek.
      for (size_t i = 0; i < ek.size(); i++) same = same && ek[i] == n.args[i];
      if (same) return e;
      return n.kind == ExprKind::Sum ? eSum(std::move(ek)) : eApplication(n.name, std::move(ek));
    }
    case ExprKind::Coeff: return ek[0] == n.a ? e : eCoeff(n.num, ek[0]);
    case ExprKind::Ite:
      return pk[0] == n.cond && ek[0] == n.a && ek[1] == n.b ? e : eIte(pk[0], ek[0], ek[1]);
    default: return e;
  }
}

// The same sharing rule for predicates. True, False and Atom have no children and are returned
// unchanged.
Predicate rebuild(const Predicate& p, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
  const PNode& n = *p;
  switch (n.kind) {
    case PredKind::And:
    case PredKind::Or: {
      bool same = true;
      for (size_t i = 0; i < pk.size(); i++) same = same && pk[i] == n.list[i];
      if (same) return p;
      return n.kind == PredKind::And ? pAnd(std::move(pk)) : pOr(std::move(pk));
    }
    case PredKind::Not: return pk[0] == n.p ? p : pNot(pk[0]);
    case PredKind::Implies: return pk[0] == n.p && pk[1] == n.q ? p : pImplies(pk[0], pk[1]);
    case PredKind::Equality: return ek[0] == n.x && ek[1] == n.y ? p : pEquality(ek[0], ek[1]);
    case PredKind::Leq: return ek[0] == n.x && ek[1] == n.y ? p : pLeq(ek[0], ek[1]);
    case PredKind::Forall: return pk[0] == n.p ? p : pForall(n.names, pk[0]);
    default: return p;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Structural equality, with an explicit stack of pairs.

namespace {
// Takes pairs from explicit stacks and stops at the first mismatch. Pairs that are the same object
// are skipped without looking inside, so shared subtrees cost nothing.
bool equal_walk(std::vector<std::pair<const ENode*, const ENode*>> es,
                std::vector<std::pair<const PNode*, const PNode*>> ps) {
  while (!es.empty() || !ps.empty()) {
    if (!es.empty()) {
      auto [a, b] = es.back();
      es.pop_back();
      // Also covers two null children. One null side alone fails on the next line.
      if (a == b) continue;
      if (!a || !b || a->kind != b->kind) return false;
      switch (a->kind) {
        case ExprKind::Constant:
          // Numbers compare with cmp, not by representation.
          if (cmp(a->num, b->num) != 0) return false;
          break;
        case ExprKind::Variable:
          if (a->name != b->name) return false;
          break;
        case ExprKind::Application:
        case ExprKind::Sum:
          if (a->name != b->name || a->args.size() != b->args.size()) return false;
          for (size_t i = 0; i < a->args.size(); i++) es.push_back({a->args[i].get(), b->args[i].get()});
          break;
        case ExprKind::Coeff:
          if (cmp(a->num, b->num) != 0) return false;
          es.push_back({a->a.get(), b->a.get()});
          break;
        case ExprKind::Ite:
          es.push_back({a->a.get(), b->a.get()});
          es.push_back({a->b.get(), b->b.get()});
          ps.push_back({a->cond.get(), b->cond.get()});
          break;
      }
      continue;
    }
    auto [a, b] = ps.back();
    ps.pop_back();
    if (a == b) continue;
    if (!a || !b || a->kind != b->kind) return false;
    switch (a->kind) {
      case PredKind::True:
      case PredKind::False: break;
      case PredKind::And:
      case PredKind::Or:
        if (a->list.size() != b->list.size()) return false;
        for (size_t i = 0; i < a->list.size(); i++) ps.push_back({a->list[i].get(), b->list[i].get()});
        break;
      case PredKind::Not: ps.push_back({a->p.get(), b->p.get()}); break;
      case PredKind::Implies:
        ps.push_back({a->p.get(), b->p.get()});
        ps.push_back({a->q.get(), b->q.get()});
        break;
      case PredKind::Equality:
      case PredKind::Leq:
        es.push_back({a->x.get(), b->x.get()});
        es.push_back({a->y.get(), b->y.get()});
        break;
      case PredKind::Atom:
        if (a->name != b->name) return false;
        break;
      case PredKind::Forall:
        // Bound names must match exactly and in order. Two quantifiers that differ only in the
        // names they bind are unequal.
        if (a->names != b->names) return false;
        ps.push_back({a->p.get(), b->p.get()});
        break;
    }
  }
  return true;
}
}  // namespace

bool equal(const Expression& a, const Expression& b) { return equal_walk({{a.get(), b.get()}}, {}); }
bool equal(const Predicate& a, const Predicate& b) { return equal_walk({}, {{a.get(), b.get()}}); }

// ---------------------------------------------------------------------------
// Printer.

std::string NameOps::toString(const std::string& name) { return "'" + name + "'"; }
void NameOps::print(std::ostream& os, const std::string& name) { os << name; }
std::string NumOps::toString(const Num& n) { return VornDag::NumOps::toString(n); }

namespace {

// One instance per process, reached through state(). Each predicate print clears the labels, and
// count_predicate clears the counts.
struct PrinterState {
  PredicateOps::Table<int> counts;  // predicate object -> references counted
  PredicateOps::Table<int> labels;  // predicate object -> label in the current print
  // Nothing in this file resets it, so label numbers keep rising from one print to the next.
  int32_t label_counter = 0;        // last label handed out
};

// Function-local static, built on first use.
PrinterState& state() {
  static PrinterState S;
  return S;
}

// The counting walk of the printer, over predicate objects.
void count_predicate(const Predicate& root) {
  // Counts how often each predicate object is reached, the root once plus once per parent edge. A
  // count above 1 means the object is shared. Descent happens only on the first visit, so a shared
  // node's children are counted once. Expressions are not entered, so predicates inside
  // if-then-else conditions are never counted.
  PrinterState& S = state();
  S.counts.clear();
  std::unordered_set<const PNode*> visited;
  std::vector<const PNode*> stack{root.get()};
  while (!stack.empty()) {
    const PNode* q = stack.back();
    stack.pop_back();
    S.counts[q]++;
    // Counted before this test, so the second arrival still raises the count to 2.
    if (!visited.insert(q).second) continue;
    switch (q->kind) {
      case PredKind::And:
      case PredKind::Or:
        // Pushed last to first so they pop in list order. The counts do not depend on that order.
        for (size_t i = q->list.size(); i-- > 0;) stack.push_back(q->list[i].get());
        break;
      case PredKind::Not:
      case PredKind::Forall: stack.push_back(q->p.get()); break;
      case PredKind::Implies:
        stack.push_back(q->q.get());
        stack.push_back(q->p.get());
        break;
      default: break;
    }
  }
}

// Text built as blocks of pieces, literal or a child block, then joined in
// one pass: copying each child's text into its parent would cost the depth
// times the text.
struct Rope {
  // A piece whose child is non-negative stands for the whole text of that block.
  struct Piece {
    int child;        // a block, or -1 for the literal
    std::string lit;  // literal text
  };
  std::vector<std::vector<Piece>> blocks;

  // Returns the new block's index. Blocks refer to each other only by these indices, so children
  // always have smaller indices than their parents.
  int block(std::vector<Piece> ps) {
    blocks.push_back(std::move(ps));
    return static_cast<int>(blocks.size()) - 1;
  }
  // Depth-first over blocks with an explicit stack, writing each literal once.
  std::string join(int root) const {
    std::string out;
    std::vector<std::pair<int, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [b, i] = stack.back();
      if (i == blocks[b].size()) {
        stack.pop_back();
        continue;
      }
      // i is advanced before a child is pushed, because the push can move the stack's entries and
      // leave b and i dangling.
      const Piece& p = blocks[b][i++];
      if (p.child < 0)
        out += p.lit;
      else
        stack.push_back({p.child, 0});
    }
    return out;
  }
};

using P = Rope::Piece;
P lit(std::string s) { return P{-1, std::move(s)}; }
P kid(int b) { return P{b, {}}; }

// Each node's result is the index of its block in rope. The policy captures rope by reference, so
// rope must outlive the walk.
Policy<int, int> text_policy(Rope& rope) {
  Policy<int, int> pol;
  // A predicate already labelled in this print becomes the back-reference "@n" and is not walked
  // again. A predicate counted more than once gets the next label here, and leave_p then writes
  // "#n " before it. Example: & over the same atom a twice prints "& [#1 'a' @1 ]".
  pol.enter_p = [&rope](const Predicate& p) -> std::optional<int> {
    PrinterState& S = state();
    if (auto l = S.labels.find(p.get()); l != S.labels.end())
      return rope.block({lit("@" + std::to_string(l->second))});
    // Labels follow the walk's building order. In an implication the conclusion is labelled first,
    // so an "@n" in the premise can come earlier in the text than its "#n".
    if (auto c = S.counts.find(p.get()); c != S.counts.end() && c->second > 1)
      S.labels[p.get()] = ++S.label_counter;
    return std::nullopt;
  };
  // Expressions are never labelled, so a shared expression subtree is printed in full at each
  // place it occurs.
  pol.leave_e = [&rope](const Expression& e, std::vector<int>& ek, std::vector<int>& pk) {
    const ENode& n = *e;
    std::vector<P> ps;
    switch (n.kind) {
      case ExprKind::Constant: ps.push_back(lit(NumOps::toString(n.num))); break;
      case ExprKind::Variable: ps.push_back(lit(NameOps::toString(n.name))); break;
      case ExprKind::Application:
      case ExprKind::Sum:
        // Every child is followed by a space. Example: a sum of x and y prints "+['x' 'y' ]", and
        // f of x prints "'f'('x' )".
        ps.push_back(lit(n.kind == ExprKind::Sum ? "+[" : NameOps::toString(n.name) + "("));
        for (int k : ek) {
          ps.push_back(kid(k));
          ps.push_back(lit(" "));
        }
        ps.push_back(lit(n.kind == ExprKind::Sum ? "]" : ")"));
        break;
      case ExprKind::Coeff:
        ps = {lit("* " + NumOps::toString(n.num) + " "), kid(ek[0])};
        break;
      case ExprKind::Ite:
        ps = {lit("(? "), kid(pk[0]), lit(" "), kid(ek[0]), lit(" "), kid(ek[1]), lit(")")};
        break;
    }
    return rope.block(std::move(ps));
  };
  // ek and pk already stand in text order, so premise before conclusion and left side before
  // right.
  pol.leave_p = [&rope](const Predicate& p, std::vector<int>& ek, std::vector<int>& pk) {
    const PNode& n = *p;
    std::vector<P> ps;
    // The label was set by enter_p for this same object, so "#n" always comes before the node's
    // own text.
    if (auto l = state().labels.find(p.get()); l != state().labels.end())
      ps.push_back(lit("#" + std::to_string(l->second) + " "));
    switch (n.kind) {
      case PredKind::True: ps.push_back(lit("true")); break;
      case PredKind::False: ps.push_back(lit("false")); break;
      case PredKind::And:
      case PredKind::Or:
        ps.push_back(lit(n.kind == PredKind::And ? "& [" : "| ["));
        for (int k : pk) {
          ps.push_back(kid(k));
          ps.push_back(lit(" "));
        }
        ps.push_back(lit("]"));
        break;
      case PredKind::Not: ps.insert(ps.end(), {lit("~ ("), kid(pk[0]), lit(")")}); break;
      // No spaces around the arrow. Example: "('a'->'b')".
      case PredKind::Implies: ps.insert(ps.end(), {lit("("), kid(pk[0]), lit("->"), kid(pk[1]), lit(")")}); break;
      case PredKind::Equality:
      case PredKind::Leq:
        ps.insert(ps.end(), {lit(n.kind == PredKind::Equality ? "(= " : "(<= "), kid(ek[0]), lit(" "), kid(ek[1]),
                             lit(")")});
        break;
      case PredKind::Atom: ps.push_back(lit(NameOps::toString(n.name))); break;
      case PredKind::Forall: {
        std::string head = ":[";
        for (const std::string& s : n.names) head += NameOps::toString(s) + " ";
        ps.insert(ps.end(), {lit(head + "]"), kid(pk[0])});
        break;
      }
    }
    return rope.block(std::move(ps));
  };
  return pol;
}

}  // namespace

// Clearing labels and counting come first, because enter_p reads both during the walk.
std::string string_of_predicate(const Predicate& p) {
  state().labels.clear();
  count_predicate(p);
  Rope rope;
  const Policy<int, int> pol = text_policy(rope);
  Walk<int, int> w(pol);
  const int root = w.pred(p);
  return rope.join(root);
}

// Counts and labels are not reset here. Labels affect only predicates, which appear here only
// inside if-then-else conditions.
std::string string_of_expression(const Expression& e) {
  Rope rope;
  const Policy<int, int> pol = text_policy(rope);
  Walk<int, int> w(pol);
  const int root = w.expr(e);
  return rope.join(root);
}

// The last label handed out by any print so far.
int32_t label_counter() { return state().label_counter; }

void PredicateOps::print(std::ostream& os, const Predicate& p) { os << string_of_predicate(p); }

// Writes straight to the stream instead of through a Rope. It differs from string_of_expression: a
// coefficient is followed by two spaces, and an if-then-else raises a match failure.
void ExpressionOps::print(std::ostream& os, const Expression& root) {
  // Pre-order writing: pending items are text or an expression.
  struct Item {
    const ENode* e;
    std::string text;
  };
  // Each item is either pending text (e null) or an expression still to print.
  std::vector<Item> stack{{root.get(), {}}};
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    if (!it.e) {
      os << it.text;
      continue;
    }
    const ENode& n = *it.e;
    switch (n.kind) {
      case ExprKind::Constant: os << NumOps::toString(n.num); break;
      case ExprKind::Variable: os << NameOps::toString(n.name); break;
      case ExprKind::Application:
      case ExprKind::Sum: {
        os << (n.kind == ExprKind::Sum ? "+[" : NameOps::toString(n.name) + "(");
        stack.push_back({nullptr, n.kind == ExprKind::Sum ? "]" : ")"});
        // Pushed last to first, each argument with a space after it, so the output runs first to
        // last. Example: "+['x' 'y' ]".
        for (size_t i = n.args.size(); i-- > 0;) {
          stack.push_back({nullptr, " "});
          stack.push_back({n.args[i].get(), {}});
        }
        break;
      }
      case ExprKind::Coeff:
        // Two spaces after the number, where string_of_expression writes one.
        os << "* " << NumOps::toString(n.num) << "  ";
        stack.push_back({n.a.get(), {}});
        break;
      // Checked as each node is reached. Text already written to os stays there.
      case ExprKind::Ite: throw VornFail::match_failure(kSource, 118, 2);
    }
  }
}

// ---------------------------------------------------------------------------
// Support, substitution, rewriting.

namespace {
using Names = std::vector<std::string>;

// Raised by walks that do not accept if-then-else, and by those that do not accept quantifiers.
[[noreturn]] void no_ite() { throw VornFail::match_failure(kSource, 160, 4); }
[[noreturn]] void no_forall() { throw VornFail::match_failure(kSource, 210, 4); }

// Collects the names a term depends on. A variable gives its name, an application adds its
// function name to those of its arguments, and constants give none. Merging goes through VornMisc,
// so the list's order is whatever those helpers produce.
Policy<Names, Names> support_policy() {
  Policy<Names, Names> pol;
  // Checked on entry, so the walk stops before visiting any child of an if-then-else.
  pol.enter_e = [](const Expression& e) -> std::optional<Names> {
    if (e->kind == ExprKind::Ite) no_ite();
    return std::nullopt;
  };
  pol.enter_p = [](const Predicate& p) -> std::optional<Names> {
    if (p->kind == PredKind::Forall) no_forall();
    return std::nullopt;
  };
  // Coeff passes its operand's support through unchanged. Constant falls to the default and gives
  // nothing.
  pol.leave_e = [](const Expression& e, std::vector<Names>& ek, std::vector<Names>&) {
    switch (e->kind) {
      case ExprKind::Variable: return Names{e->name};
      case ExprKind::Application:
      case ExprKind::Sum: {
        Names acc;
        for (const Names& k : ek) acc = VornMisc::union_(acc, k);
        if (e->kind == ExprKind::Application) acc = VornMisc::union_(acc, Names{e->name});
        return acc;
      }
      case ExprKind::Coeff: return ek[0];
      default: return Names{};
    }
  };
  // Into the support of the last part (the conclusion, the right side, the
  // last element) the names of the others are added.
  pol.leave_p = [](const Predicate&, std::vector<Names>& ek, std::vector<Names>& pk) {
    // Equality and Leq have expression parts, the other kinds predicate parts. True, False and
    // Atom have no parts at all, so an atom's name is not part of the support.
    std::vector<Names>& parts = ek.empty() ? pk : ek;
    if (parts.empty()) return Names{};
    Names acc = parts.back();
    for (size_t i = parts.size() - 1; i-- > 0;)
      for (const std::string& s : parts[i]) acc = VornMisc::add(acc, s);
    return acc;
  };
  return pol;
}

}  // namespace

std::vector<std::string> ExpressionOps::support(const Expression& e) {
  const auto pol = support_policy();
  Walk<Names, Names> w(pol);
  return w.expr(e);
}

std::vector<std::string> PredicateOps::support(const Predicate& p) {
  const auto pol = support_policy();
  Walk<Names, Names> w(pol);
  return w.pred(p);
}

namespace {
// Each subexpression is compared structurally with old_e. A match is replaced whole by new_e, and
// its children are not visited, so new_e is never scanned again. Replacing x by f(x) therefore
// ends. Without memo, shared subtrees are compared each time they are reached.
Policy<Expression, Predicate> subst_policy(const Expression& old_e, const Expression& new_e) {
  Policy<Expression, Predicate> pol;
  pol.enter_e = [old_e, new_e](const Expression& e) -> std::optional<Expression> {
    if (e->kind == ExprKind::Ite) no_ite();
    // Compared before descending, so the outermost match wins over any match inside it.
    if (equal(e, old_e)) return new_e;
    return std::nullopt;
  };
  pol.enter_p = [](const Predicate& p) -> std::optional<Predicate> {
    if (p->kind == PredKind::Forall) no_forall();
    return std::nullopt;
  };
  pol.leave_e = [](const Expression& e, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return rebuild(e, ek, pk);
  };
  pol.leave_p = [](const Predicate& p, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return rebuild(p, ek, pk);
  };
  return pol;
}
}  // namespace

Expression ExpressionOps::subst(const Expression& e, const Expression& old_e, const Expression& new_e) {
  const auto pol = subst_policy(old_e, new_e);
  Walk<Expression, Predicate> w(pol);
  return w.expr(e);
}

Predicate PredicateOps::subst(const Predicate& p, const Expression& old_e, const Expression& new_e) {
  const auto pol = subst_policy(old_e, new_e);
  Walk<Expression, Predicate> w(pol);
  return w.pred(p);
}

// f is applied bottom-up to every node after its children are rebuilt. It sees each node with its
// children already mapped.
Expression ExpressionOps::map(const std::function<Expression(const Expression&)>& f, const Expression& e) {
  Policy<Expression, Predicate> pol;
  pol.enter_e = [](const Expression& x) -> std::optional<Expression> {
    if (x->kind == ExprKind::Ite) no_ite();
    return std::nullopt;
  };
  pol.leave_e = [&f](const Expression& x, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return f(rebuild(x, ek, pk));
  };
  // Only reached for predicates under an if-then-else, and enter_e rejects those before that can
  // happen.
  pol.leave_p = [](const Predicate& p, std::vector<Expression>&, std::vector<Predicate>&) { return p; };
  Walk<Expression, Predicate> w(pol);
  return w.expr(e);
}

// With memo on, each shared object is mapped once and the result is shared as well. Unlike the
// expression map, if-then-else is allowed: its condition goes through fp and its branches through
// fe.
Predicate PredicateOps::map(const std::function<Predicate(const Predicate&)>& fp,
                            const std::function<Expression(const Expression&)>& fe, const Predicate& p) {
  Policy<Expression, Predicate> pol;
  // Keeps the tree's sharing in the result, and calls fp and fe once per object.
  pol.memo = true;
  pol.enter_p = [](const Predicate& q) -> std::optional<Predicate> {
    if (q->kind == PredKind::Forall) no_forall();
    return std::nullopt;
  };
  pol.leave_e = [&fe](const Expression& x, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return fe(rebuild(x, ek, pk));
  };
  pol.leave_p = [&fp](const Predicate& q, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return fp(rebuild(q, ek, pk));
  };
  Walk<Expression, Predicate> w(pol);
  return w.pred(p);
}

namespace {
// Every name in a tree: variables, functions, atoms and bound names.
std::unordered_set<std::string> names_in(const Predicate& root) {
  // No visited set, so a shared subtree is scanned once per occurrence. Sum nodes carry no name
  // and add nothing.
  std::unordered_set<std::string> out;
  std::vector<const ENode*> es;
  std::vector<const PNode*> ps{root.get()};
  while (!es.empty() || !ps.empty()) {
    if (!es.empty()) {
      const ENode* e = es.back();
      es.pop_back();
      // Bound names of quantifiers are added below as well, so a fresh name clashes with none of
      // them.
      if (e->kind == ExprKind::Variable || e->kind == ExprKind::Application) out.insert(e->name);
      for (const Expression& x : e->args) es.push_back(x.get());
      if (e->a) es.push_back(e->a.get());
      if (e->b) es.push_back(e->b.get());
      if (e->cond) ps.push_back(e->cond.get());
      continue;
    }
    const PNode* p = ps.back();
    ps.pop_back();
    if (p->kind == PredKind::Atom) out.insert(p->name);
    out.insert(p->names.begin(), p->names.end());
    for (const Predicate& x : p->list) ps.push_back(x.get());
    if (p->p) ps.push_back(p->p.get());
    if (p->q) ps.push_back(p->q.get());
    if (p->x) es.push_back(p->x.get());
    if (p->y) es.push_back(p->y.get());
  }
  return out;
}
}  // namespace

// Replaces each if-then-else object by a fresh variable v. The result is the conjunction of the
// rewritten body and the side constraints (not c or v = then) and (c or v = else). Example: (= x
// (? c a b)) becomes & [(= x v), (c | v = b), (~c | v = a)].
Predicate PredicateOps::elim_ite(const Predicate& p) {
  const std::unordered_set<std::string> taken = names_in(p);
  std::vector<Predicate> K;  // side constraints, newest first
  std::unordered_map<const ENode*, Expression> fresh;
  Policy<Expression, Predicate> pol;
  pol.memo = true;
  pol.cond_first = true;
  // The variable is made on entry, so it exists before the children are walked. With memo on, a
  // shared if-then-else object is entered once and gets a single variable and a single pair of
  // constraints.
  pol.enter_e = [&](const Expression& e) -> std::optional<Expression> {
    if (e->kind == ExprKind::Ite) {
      std::string v = VornDag::new_temp([&taken](std::string_view s) { return taken.count(std::string(s)) > 0; });
      fresh[e.get()] = eVariable(std::move(v));
    }
    return std::nullopt;
  };
  pol.enter_p = [](const Predicate& q) -> std::optional<Predicate> {
    if (q->kind == PredKind::Forall) no_forall();
    return std::nullopt;
  };
  // Children were walked condition first, and any if-then-else inside them has already been
  // replaced by its own variable.
  pol.leave_e = [&](const Expression& e, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    if (e->kind != ExprKind::Ite) return rebuild(e, ek, pk);
    const Expression v = fresh.at(e.get());
    const Predicate c = pk[0];
    const Predicate nc = pNot(c);
    const Predicate va = pEquality(v, ek[0]);
    // Each pair goes in at the front, the else-constraint ahead of the then-constraint. An outer
    // if-then-else finishes after the ones inside it, so its constraints come before theirs.
    K.insert(K.begin(), pOr({nc, va}));
    const Predicate vb = pEquality(v, ek[1]);
    K.insert(K.begin(), pOr({c, vb}));
    return v;
  };
  pol.leave_p = [](const Predicate& q, std::vector<Expression>& ek, std::vector<Predicate>& pk) {
    return rebuild(q, ek, pk);
  };
  Walk<Expression, Predicate> w(pol);
  const Predicate body = w.pred(p);
  // The body comes first, then the constraints, newest first.
  std::vector<Predicate> l{body};
  l.insert(l.end(), K.begin(), K.end());
  return pAnd(std::move(l));
}

// ---------------------------------------------------------------------------
// Model terms.

std::string ModelTermOps::toStringList(const std::vector<Num>& values) {
  // Every value is followed by a space. Example: values 1 and 2 give "1 2 ".
  std::string s;
  for (const Num& v : values) s += NumOps::toString(v) + " ";
  return s;
}

// A symbol prints as its quoted name. Any other term prints its values in parentheses, as in
// "'f'(1 2 )".
std::string ModelTermOps::toString(const ModelTerm& m) {
  if (m.kind == ModelTerm::Symbol) return NameOps::toString(m.name);
  return NameOps::toString(m.name) + "(" + toStringList(m.values) + ")";
}

void ModelTermOps::print(std::ostream& os, const ModelTerm& m) { os << toString(m); }

}  // namespace VornAst

// ---------------------------------------------------------------------------
// Conversions between the hash-consed and the tree form.

namespace VornDag {

namespace {

// The message names the conversion that met the quantifier.
[[noreturn]] void no_forall(const char* where) {
  throw VornFail::failure(std::string("VornDag.") + where + ": Forall not supported");
}

// Post-order over handles with memo tables shared by a conversion pair.
struct ToTree {
  // Memo tables from handles to trees. Repeated conversions through one pair return the same tree
  // object for a handle seen before, and a shared handle becomes one shared tree node.
  ExpressionOps::Table<TreeExpression> exprs{251};
  PredicateOps::Table<TreePredicate> preds{251};

  // run leaves e in the table, so the find here always succeeds.
  TreeExpression expr(Expression e) {
    run(e, Predicate{});
    return exprs.find(e);
  }
  TreePredicate pred(Predicate p) {
    run(Expression{}, p);
    return preds.find(p);
  }

  // Each handle is visited twice. The first visit pushes the handle again, marked expanded, above
  // its children, so the children are converted first. The second visit builds the tree from the
  // children's table entries.
  void run(Expression e0, Predicate p0) {
    struct Frame {
      Expression e;
      Predicate p;
      bool expanded;
    };
    std::vector<Frame> stack{{e0, p0, false}};
    while (!stack.empty()) {
      Frame f = stack.back();
      stack.pop_back();
      if (!f.e.is_null()) {
        const Expression e = f.e;
        // Skips handles converted earlier, by this run or an earlier call. A handle pushed twice
        // before it was converted is skipped the second time.
        if (exprs.mem(e)) continue;
        if (!f.expanded) {
          // Children are pushed in reverse so they pop, and are converted, in text order. An
          // if-then-else converts its condition first.
          stack.push_back({e, {}, true});
          switch (e.kind()) {
            case ExprKind::Application:
            case ExprKind::Sum:
              for (size_t i = e.args().size(); i-- > 0;) stack.push_back({e.args()[i], {}, false});
              break;
            case ExprKind::Coeff: stack.push_back({e.operand(), {}, false}); break;
            case ExprKind::Ite:
              stack.push_back({e.else_e(), {}, false});
              stack.push_back({e.then_e(), {}, false});
              stack.push_back({{}, e.cond(), false});
              break;
            default: break;
          }
          continue;
        }
        TreeExpression t;
        switch (e.kind()) {
          case ExprKind::Constant: t = VornAst::eConstant(machine_value(e.num())); break;
          case ExprKind::Variable: t = VornAst::eVariable(e.name()); break;
          case ExprKind::Application:
          case ExprKind::Sum: {
            std::vector<TreeExpression> l;
            for (Expression a : e.args()) l.push_back(exprs.find(a));
            t = e.kind() == ExprKind::Sum ? VornAst::eSum(std::move(l)) : VornAst::eApplication(e.name(), std::move(l));
            break;
          }
          case ExprKind::Coeff: t = VornAst::eCoeff(e.num(), exprs.find(e.operand())); break;
          case ExprKind::Ite:
            t = VornAst::eIte(preds.find(e.cond()), exprs.find(e.then_e()), exprs.find(e.else_e()));
            break;
        }
        exprs.add(e, t);
        continue;
      }
      const Predicate p = f.p;
      if (preds.mem(p)) continue;
      // Checked before expansion, so no part of a quantified predicate is converted.
      if (p.kind() == PredKind::Forall) no_forall("pred_tree_of_dag");
      if (!f.expanded) {
        stack.push_back({{}, p, true});
        switch (p.kind()) {
          case PredKind::And:
          case PredKind::Or:
            for (size_t i = p.list().size(); i-- > 0;) stack.push_back({{}, p.list()[i], false});
            break;
          case PredKind::Not: stack.push_back({{}, p.operand(), false}); break;
          case PredKind::Implies:
            stack.push_back({{}, p.conclusion(), false});
            stack.push_back({{}, p.premise(), false});
            break;
          case PredKind::Equality:
          case PredKind::Leq:
            stack.push_back({p.right(), {}, false});
            stack.push_back({p.left(), {}, false});
            break;
          default: break;
        }
        continue;
      }
      TreePredicate t;
      switch (p.kind()) {
        case PredKind::True: t = VornAst::pTrue(); break;
        case PredKind::False: t = VornAst::pFalse(); break;
        case PredKind::And:
        case PredKind::Or: {
          std::vector<TreePredicate> l;
          for (Predicate q : p.list()) l.push_back(preds.find(q));
          t = p.kind() == PredKind::And ? VornAst::pAnd(std::move(l)) : VornAst::pOr(std::move(l));
          break;
        }
        case PredKind::Not: t = VornAst::pNot(preds.find(p.operand())); break;
        case PredKind::Implies: t = VornAst::pImplies(preds.find(p.premise()), preds.find(p.conclusion())); break;
        case PredKind::Equality: t = VornAst::pEquality(exprs.find(p.left()), exprs.find(p.right())); break;
        case PredKind::Leq: t = VornAst::pLeq(exprs.find(p.left()), exprs.find(p.right())); break;
        case PredKind::Atom: t = VornAst::pAtom(p.name()); break;
        case PredKind::Forall: break;
      }
      preds.add(p, t);
    }
  }

  // A constant's number by its machine-integer value (wrapped into the
  // 31-bit range when it is an integer beyond it).
  static Num machine_value(const Num& n) {
    // Non-integers and integers inside the 31-bit range are returned as they are. Only Constant
    // nodes pass through here; a coefficient keeps its number.
    if (n.get_den() != 1 || (n >= Int31::min && n <= Int31::max)) return n;
    // The remainder keeps the sign of the numerator, and wrap then brings it into range. Example:
    // 1073741824 wraps to -1073741824, and -1073741825 wraps to 1073741823.
    mpz_class m = n.get_num() % (mpz_class(1) << 31);
    return Num(Int31::wrap(m.get_si()));
  }
};

// Rebuilding handles from a tree, post-order in the tree walk's building
// order, one node per step.
struct FromTree {
  // Builds handles from a tree with no memo, so a subtree shared in the tree is rebuilt at each
  // occurrence. Each finished node pops its children's handles off eres and pres and pushes its
  // own.
  static void run(const TreeExpression* e0, const TreePredicate* p0, std::vector<Expression>& eres,
                  std::vector<Predicate>& pres) {
    using VornAst::ENode;
    using VornAst::PNode;
    struct Frame {
      const ENode* e;
      const PNode* p;
      bool expanded;
    };
    std::vector<Frame> stack{{e0 ? e0->get() : nullptr, p0 ? p0->get() : nullptr, false}};
    while (!stack.empty()) {
      Frame f = stack.back();
      stack.pop_back();
      if (f.e) {
        const ENode& n = *f.e;
        if (!f.expanded) {
          // If-then-else children are pushed cond, then, else, so they pop as else, then, cond.
          // eres ends with the then-result on top, which the Ite case below reads first.
          stack.push_back({f.e, nullptr, true});
          for (size_t i = n.args.size(); i-- > 0;) stack.push_back({n.args[i].get(), nullptr, false});
          if (n.kind == ExprKind::Coeff) stack.push_back({n.a.get(), nullptr, false});
          if (n.kind == ExprKind::Ite) {
            stack.push_back({nullptr, n.cond.get(), false});
            stack.push_back({n.a.get(), nullptr, false});
            stack.push_back({n.b.get(), nullptr, false});
          }
          continue;
        }
        Expression r;
        switch (n.kind) {
          case ExprKind::Constant: r = eConstant(n.num); break;
          case ExprKind::Variable: r = eVariable(n.name); break;
          case ExprKind::Application:
          case ExprKind::Sum: {
            const size_t k = n.args.size();
            std::vector<Expression> l(eres.end() - static_cast<long>(k), eres.end());
            eres.resize(eres.size() - k);
            r = n.kind == ExprKind::Sum ? eSum(l) : eApplication(n.name, l);
            break;
          }
          case ExprKind::Coeff: {
            const Expression x = eres.back();
            eres.pop_back();
            r = eCoeff(n.num, x);
            break;
          }
          // Pops then before else, matching the push order above.
          case ExprKind::Ite: {
            const Expression a = eres.back();
            eres.pop_back();
            const Expression b = eres.back();
            eres.pop_back();
            const Predicate c = pres.back();
            pres.pop_back();
            r = eIte(c, a, b);
            break;
          }
        }
        eres.push_back(r);
        continue;
      }
      const PNode& n = *f.p;
      if (n.kind == PredKind::Forall) no_forall("pred_dag_of_tree");
      if (!f.expanded) {
        stack.push_back({nullptr, f.p, true});
        for (size_t i = n.list.size(); i-- > 0;) stack.push_back({nullptr, n.list[i].get(), false});
        if (n.kind == PredKind::Not) stack.push_back({nullptr, n.p.get(), false});
        if (n.kind == PredKind::Implies) {
          stack.push_back({nullptr, n.p.get(), false});
          stack.push_back({nullptr, n.q.get(), false});
        }
        if (n.kind == PredKind::Equality || n.kind == PredKind::Leq) {
          stack.push_back({n.x.get(), nullptr, false});
          stack.push_back({n.y.get(), nullptr, false});
        }
        continue;
      }
      Predicate r;
      switch (n.kind) {
        case PredKind::True: r = pTrue(); break;
        case PredKind::False: r = pFalse(); break;
        case PredKind::And:
        case PredKind::Or: {
          const size_t k = n.list.size();
          std::vector<Predicate> l(pres.end() - static_cast<long>(k), pres.end());
          pres.resize(pres.size() - k);
          r = n.kind == PredKind::And ? pAnd(l) : pOr(l);
          break;
        }
        case PredKind::Not: {
          const Predicate q = pres.back();
          pres.pop_back();
          r = pNot(q);
          break;
        }
        // The conclusion popped from the stack first, so the premise is now on top and comes off
        // first.
        case PredKind::Implies: {
          const Predicate a = pres.back();
          pres.pop_back();
          const Predicate b = pres.back();
          pres.pop_back();
          r = pImplies(a, b);
          break;
        }
        case PredKind::Equality:
        case PredKind::Leq: {
          const Expression x = eres.back();
          eres.pop_back();
          const Expression y = eres.back();
          eres.pop_back();
          r = n.kind == PredKind::Equality ? pEquality(x, y) : pLeq(x, y);
          break;
        }
        case PredKind::Atom: r = pAtom(n.name); break;
        case PredKind::Forall: break;
      }
      pres.push_back(r);
    }
  }
};

}  // namespace

// Both closures share one ToTree through the shared_ptr. Predicates and expressions converted
// through the same pair reuse each other's results for as long as either closure lives.
TreeOfDag tree_of_dag() {
  auto memo = std::make_shared<ToTree>();
  return TreeOfDag{[memo](Predicate p) { return memo->pred(p); }, [memo](Expression e) { return memo->expr(e); }};
}

// Holds no state. Each call walks its tree afresh with stacks of its own.
DagOfTree dag_of_tree() {
  return DagOfTree{[](const TreePredicate& t) {
                     std::vector<Expression> es;
                     std::vector<Predicate> ps;
                     FromTree::run(nullptr, &t, es, ps);
                     return ps.back();
                   },
                   [](const TreeExpression& t) {
                     std::vector<Expression> es;
                     std::vector<Predicate> ps;
                     FromTree::run(&t, nullptr, es, ps);
                     return es.back();
                   }};
}

// Each call makes a new pair, so the memo lasts for a single conversion. Sharing inside that one
// conversion is still kept.
TreePredicate pred_tree_of_dag(Predicate p) { return tree_of_dag().pred(p); }
TreeExpression expr_tree_of_dag(Expression e) { return tree_of_dag().expr(e); }
Predicate pred_dag_of_tree(const TreePredicate& t) { return dag_of_tree().pred(t); }
Expression expr_dag_of_tree(const TreeExpression& t) { return dag_of_tree().expr(t); }

}  // namespace VornDag
