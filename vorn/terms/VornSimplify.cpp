// The predicate simplifier.
//
// Simplification is bottom-up: a node is rebuilt from the simplified forms
// of its children.  Formulas and terms nest as deep as the input makes them,
// so both walks keep explicit stacks of frames, each collecting the results
// of its children in the order they are visited.  That order is fixed,
// because new nodes take their ids in creation order and conjunctions are
// sorted by id: list elements first to last, but the conclusion of an
// implication before its premise, the right side of an inequality before its
// left side, and the else-branch of an if-then-else before its then-branch.
//
// A memo table keyed by handle makes each distinct sub-formula cost one
// simplification per call, or per memo that callers share between calls.  Expressions are memoised per `exprSimplify`
// call too; since hash-consing returns the existing nodes when a shared
// sub-term is rebuilt, this only saves work and changes no result or id.
//
// A reduced conjunction or disjunction depends only on the set of its
// opened elements: units go, a complementary pair or the absorbing element
// absorbs it, and what is left is listed once each by descending key, the
// key of a negation being its operand's id, which no two survivors share.
// Interpolants read off a proof are nested chains of binary disjunctions
// (conjunctions), and each level's reduced list is the level below's plus an
// element or two.  Rebuilding every level costs time and space quadratic in
// the depth, so a long list that is extended is kept growing instead: a
// table from key to element answers for each new element whether it is new,
// a duplicate or complementary, and each level's list is made from a log of
// the term layer (`VornDag::pOfLog`), which takes its id then, as rebuilding
// it would, without laying the list out.  A list grows this way while it is
// the newest level of its log and the walk still holds its table (one call);
// any other list is extended by copying it into a new table.
#include "VornSimplify.h"

#include <algorithm>
#include <optional>

#include "../theories/VornLinear.h"
#include "HandleTable.h"
#include "Int31.h"
#include "VornFail.h"

namespace VornSimplify {

using VornDag::ExprKind;
using VornDag::Num;
using VornDag::PredKind;

std::vector<Expression> sumSimp(std::span<const Expression> l) {
  std::vector<Expression> r;
  Expression zero = VornDag::eZero();
  for (Expression e : l) {
    if (e == zero) continue;
    r.push_back(e.kind() == ExprKind::Coeff && e.num() == 1 ? e.operand() : e);
  }
  return r;
}

Expression sumSimpExpr(Expression e) {
  if (e.kind() != ExprKind::Sum) throw VornFail::failure("VornSimplify.sumSimpExpr: not a sum");
  std::vector<Expression> l = sumSimp(e.args());
  if (l.empty()) return VornDag::eZero();
  if (l.size() == 1) return l[0];
  return VornDag::eSum(l);
}

namespace {

size_t expr_children(Expression e) {
  switch (e.kind()) {
    case ExprKind::Application:
    case ExprKind::Sum:
      return e.args().size();
    case ExprKind::Coeff:
      return 1;
    case ExprKind::Ite:
      return 2;
    default:
      return 0;
  }
}

// The i-th child in visiting order: the else-branch of an ite comes first.
Expression expr_child(Expression e, size_t i) {
  switch (e.kind()) {
    case ExprKind::Coeff:
      return e.operand();
    case ExprKind::Ite:
      return i == 0 ? e.else_e() : e.then_e();
    default:
      return e.args()[i];
  }
}

// select(store(b, j, v), i) becomes ite(i = j, v, select(b, i)).
Expression read_over_write(Expression app) {
  if (app.name() != "select" || app.args().size() != 2) return app;
  Expression a = app.args()[0];
  Expression i = app.args()[1];
  if (a.kind() != ExprKind::Application || a.name() != "store" || a.args().size() != 3) return app;
  Expression b = a.args()[0], j = a.args()[1], v = a.args()[2];
  Predicate same = VornDag::pEquality(i, j);
  Expression older = VornDag::eApplication("select", {b, i});
  return VornDag::eIte(same, v, older);
}

// e rebuilt from its simplified children (in visiting order).
Expression expr_combine(Expression e, const std::vector<Expression>& done) {
  switch (e.kind()) {
    case ExprKind::Application: {
      Expression app = VornDag::eApplication(e.name(), done);
      return read_over_write(app);
    }
    case ExprKind::Sum: {
      std::vector<Expression> l = sumSimp(done);
      return VornDag::eSum(l);
    }
    case ExprKind::Coeff:
      return VornDag::eCoeff(e.num(), done[0]);
    case ExprKind::Ite:
      return VornDag::eIte(e.cond(), done[1], done[0]);
    default:
      return e;
  }
}

}  // namespace

Expression exprSimplify(Expression root) {
  struct Frame {
    Expression e;                  // the expression being rebuilt
    size_t next;                   // its next child in visiting order
    std::vector<Expression> done;  // its simplified children so far
  };
  HandleTable<Expression, Expression> memo(251);
  std::vector<Frame> st;
  st.push_back(Frame{root, 0, {}});
  for (;;) {
    Frame& top = st.back();
    if (top.next < expr_children(top.e)) {
      Expression c = expr_child(top.e, top.next++);
      if (const Expression* known = memo.find_opt(c))
        top.done.push_back(*known);
      else if (expr_children(c) == 0 && c.kind() != ExprKind::Application && c.kind() != ExprKind::Sum)
        top.done.push_back(c);  // constants and variables stay as they are
      else
        st.push_back(Frame{c, 0, {}});
      continue;
    }
    Expression r = expr_combine(top.e, top.done);
    memo.add(top.e, r);
    st.pop_back();
    if (st.empty()) return r;
    st.back().done.push_back(r);
  }
}

std::vector<Predicate> expandAnd(std::span<const Predicate> l) {
  std::vector<Predicate> r;
  for (size_t i = l.size(); i-- > 0;) {
    if (l[i].kind() == PredKind::And)
      r.insert(r.end(), l[i].list().begin(), l[i].list().end());
    else
      r.push_back(l[i]);
  }
  return r;
}

std::vector<Predicate> expandOr(std::span<const Predicate> l) {
  std::vector<Predicate> r;
  for (size_t i = l.size(); i-- > 0;) {
    if (l[i].kind() == PredKind::Or)
      r.insert(r.end(), l[i].list().begin(), l[i].list().end());
    else
      r.push_back(l[i]);
  }
  return r;
}

namespace {

// An atom and its negation share a key, so in a reduced list they end up
// next to each other.
int32_t key(Predicate q) { return q.kind() == PredKind::Not ? q.operand().id() : q.id(); }

// The order of reduced lists: descending key.
bool listed_before(Predicate a, Predicate b) { return key(a) > key(b); }

}  // namespace

Predicate reduceAndOr(Predicate absorbing, Predicate unit, std::vector<Predicate> l) {
  std::stable_sort(l.begin(), l.end(), listed_before);
  l.erase(std::remove(l.begin(), l.end(), unit), l.end());
  for (size_t i = 1; i < l.size(); i++) {
    Predicate a = l[i - 1], b = l[i];
    bool complementary = (b.kind() == PredKind::Not && b.operand() == a) ||
                         (a.kind() == PredKind::Not && a.operand() == b);
    if (complementary) return absorbing;
  }
  if (std::find(l.begin(), l.end(), absorbing) != l.end()) return absorbing;
  l.erase(std::unique(l.begin(), l.end()), l.end());
  if (l.empty()) return unit;
  if (l.size() == 1) return l[0];
  return absorbing == VornDag::pFalse() ? VornDag::pAnd(l) : VornDag::pOr(l);
}

namespace {

const char* const here = "VornSimplify.simplify";

// x' = y' (is_leq false) or x' <= y' from the normal form of y' - x'.
Predicate linear(bool is_leq, Expression x, Expression y) {
  Expression diff = VornLinear::comb(-1, x, 1, y);
  Expression d = VornLinear::normalize(diff);
  auto args = d.args();
  Expression c = args[0];
  int32_t c0 = VornLinear::machine(c.num(), here);
  auto rel = [&](Expression l, Expression r) { return is_leq ? VornDag::pLeq(l, r) : VornDag::pEquality(l, r); };
  // 0 <= d, with the zero constant and unit factors dropped from d.
  auto general = [&] {
    Expression s = sumSimpExpr(d);
    return VornDag::pLeq(VornDag::eZero(), s);
  };
  auto negated_constant = [&] {
    Num n(Int31::neg_or_fail(c0, here));
    return VornDag::eConstant(n);
  };
  // l = r + c0, or l <= r + c0; r alone when c0 is 0.
  auto shifted = [&](Expression l, Expression r) {
    if (c0 == 0) return rel(l, r);
    Expression s = VornDag::eSum({r, c});
    return rel(l, s);
  };
  switch (args.size()) {
    case 1:
      return (is_leq ? c0 >= 0 : c0 == 0) ? VornDag::pTrue() : VornDag::pFalse();
    case 2: {
      if (is_leq) return general();
      Expression p = args[1];
      int32_t k = VornLinear::machine(p.num(), here);
      if (k == -1) return VornDag::pEquality(p.operand(), c);
      Expression minus_c = negated_constant();
      return VornDag::pEquality(k == 1 ? p.operand() : p, minus_c);
    }
    case 3: {
      Expression p1 = args[1], p2 = args[2];
      int32_t k1 = VornLinear::machine(p1.num(), here);
      int32_t k2 = VornLinear::machine(p2.num(), here);
      if (k1 == -1 && k2 == 1) return shifted(p1.operand(), p2.operand());
      if (k1 == 1 && k2 == -1) return shifted(p2.operand(), p1.operand());
      Num minus_k2(Int31::neg_or_fail(k2, here));
      Expression left = VornDag::eCoeff(minus_k2, p2.operand());
      return shifted(left, p1);
    }
    default:
      return is_leq ? general() : VornDag::pEquality(x, y);
  }
}

// Simplified form of a predicate without predicate children.
Predicate leaf(Predicate q) {
  switch (q.kind()) {
    case PredKind::Equality: {
      Expression x = exprSimplify(q.left());
      Expression y = exprSimplify(q.right());
      return linear(false, x, y);
    }
    case PredKind::Leq: {
      Expression y = exprSimplify(q.right());
      Expression x = exprSimplify(q.left());
      return linear(true, x, y);
    }
    default:
      return q;  // True, False, Atom, Forall
  }
}

size_t pred_children(Predicate p) {
  switch (p.kind()) {
    case PredKind::And:
    case PredKind::Or:
      return p.list_size();
    case PredKind::Not:
      return 1;
    case PredKind::Implies:
      return 2;
    default:
      return 0;
  }
}

bool has_children(Predicate p) {
  PredKind k = p.kind();
  return k == PredKind::And || k == PredKind::Or || k == PredKind::Not || k == PredKind::Implies;
}

// The i-th child in visiting order: the conclusion of an implication comes first.
Predicate pred_child(Predicate p, size_t i) {
  switch (p.kind()) {
    case PredKind::Not:
      return p.operand();
    case PredKind::Implies:
      return i == 0 ? p.conclusion() : p.premise();
    default:
      return p.list()[i];
  }
}

// reduceAndOr(absorbing, unit, expand(done)) for a short list, without
// allocating: the same steps on a small array, the stable sort by insertion.
constexpr size_t kSmall = 16;
std::optional<Predicate> reduceSmall(PredKind kind, Predicate absorbing, Predicate unit,
                                     std::span<const Predicate> done) {
  size_t total = 0;
  for (Predicate c : done) total += c.kind() == kind ? c.list_size() : 1;
  if (total > kSmall) return std::nullopt;
  Predicate l[kSmall];
  size_t n = 0;
  for (size_t i = done.size(); i-- > 0;) {  // at most kSmall in all, counted above
    if (done[i].kind() == kind) {
      for (Predicate q : done[i].list()) l[n++] = q;
    } else {
      l[n++] = done[i];
    }
  }
  for (size_t i = 1; i < n; i++) {
    Predicate x = l[i];
    size_t j = i;
    for (; j > 0 && listed_before(x, l[j - 1]); j--) l[j] = l[j - 1];
    l[j] = x;
  }
  size_t m = 0;
  for (size_t i = 0; i < n; i++)
    if (!(l[i] == unit)) l[m++] = l[i];
  n = m;
  for (size_t i = 1; i < n; i++) {
    Predicate a = l[i - 1], b = l[i];
    bool complementary = (b.kind() == PredKind::Not && b.operand() == a) ||
                         (a.kind() == PredKind::Not && a.operand() == b);
    if (complementary) return absorbing;
  }
  for (size_t i = 0; i < n; i++)
    if (l[i] == absorbing) return absorbing;
  m = 0;
  for (size_t i = 0; i < n; i++)
    if (m == 0 || !(l[m - 1] == l[i])) l[m++] = l[i];
  n = m;
  if (n == 0) return unit;
  if (n == 1) return l[0];
  std::span<const Predicate> r(l, n);
  return absorbing == VornDag::pFalse() ? VornDag::pAnd(r) : VornDag::pOr(r);
}

// A list in this walk that grows: the elements of its newest level.
struct Growth {
  VornIntern::FlatMap<int32_t, Predicate, IdHash> keys;  // key -> the element with that key
  std::vector<Predicate> pending;     // the elements before the log is made, in order of addition
  VornDag::ListLog* log = nullptr;    // the log, once a level was made from it
  Predicate top;                      // the newest level; null once the table no longer matches it
  uint32_t index = 0;                 // its place in `Growing::all`
};

// The growing lists of one walk.
struct Growing {
  std::vector<std::unique_ptr<Growth>> all;               // every growth of the walk
  std::unique_ptr<VornIntern::FlatMap<int32_t, uint32_t, IdHash>> by_top;  // id of a newest level -> its growth
  std::vector<Predicate> scratch;                         // elements of a list being opened
  std::vector<Predicate> fresh;                           // new elements of the level being made

  // The growth whose newest level p is, if any.
  Growth* of(Predicate p) {
    if (!by_top) return nullptr;
    const uint32_t* i = by_top->find(p.id());
    if (!i || !(all[*i]->top == p)) return nullptr;
    return all[*i].get();
  }
  // Keeps a new growth.
  Growth* keep(std::unique_ptr<Growth> g) {
    g->index = static_cast<uint32_t>(all.size());
    all.push_back(std::move(g));
    return all.back().get();
  }
  void make_top(Growth* g, Predicate p) {
    if (!by_top) by_top = std::make_unique<VornIntern::FlatMap<int32_t, uint32_t, IdHash>>();
    g->top = p;
    if (uint32_t* at = by_top->find(p.id()))
      *at = g->index;
    else
      by_top->insert(p.id(), g->index);
  }
  // A growth whose table no longer matches a list.
  static void close(Growth* g) {
    g->top = Predicate{};
    g->keys.clear();
    g->pending = std::vector<Predicate>();
  }
};

// A list at least this long is grown in place when a parent extends it.
constexpr size_t kGrow = kSmall;

// reduceAndOr(absorbing, unit, expand(done)) by growing the longest list of
// `kind` among `done`; nullopt when that does not apply and the caller must
// reduce the whole list: no list long enough, or one that is not reduced, or
// a doubly negated element, whose complement (its operand, which has another
// key) the sort may or may not place next to it.  Simplified lists hold no
// double negation, so the last is a guard for lists made elsewhere.
std::optional<Predicate> reduceGrowing(Growing& G, PredKind kind, Predicate absorbing, Predicate unit,
                                       std::span<const Predicate> done) {
  const size_t none = done.size();
  size_t bi = none;
  Growth* g = nullptr;
  for (size_t i = 0; i < done.size(); i++) {
    if (done[i].kind() != kind) continue;
    Growth* h = G.of(done[i]);
    if (h && (!g || done[i].list_size() > done[bi].list_size())) {
      g = h;
      bi = i;
    }
  }
  if (!g)
    for (size_t i = 0; i < done.size(); i++)
      if (done[i].kind() == kind && done[i].list_size() >= kGrow &&
          (bi == none || done[i].list_size() > done[bi].list_size()))
        bi = i;
  if (bi == none) return std::nullopt;
  Predicate base = done[bi];
  std::unique_ptr<Growth> made;
  if (!g) {
    made = std::make_unique<Growth>();
    VornDag::copy_list(base, G.scratch);
    for (Predicate x : G.scratch) {
      bool odd = x == unit || x == absorbing || (x.kind() == PredKind::Not && x.operand().kind() == PredKind::Not);
      if (odd || made->keys.find(key(x))) return std::nullopt;
      made->keys.insert(key(x), x);
      made->pending.push_back(x);
    }
    g = made.get();
  }
  // Adds x to the table: false when it absorbs the list.
  bool doubled = false;
  G.fresh.clear();
  auto add = [&](Predicate x) {
    if (x == unit) return true;
    if (x == absorbing) return false;
    if (x.kind() == PredKind::Not && x.operand().kind() == PredKind::Not) doubled = true;
    int32_t k = key(x);
    if (const Predicate* there = g->keys.find(k)) return *there == x;  // a duplicate, or x's complement
    g->keys.insert(k, x);
    G.fresh.push_back(x);
    return true;
  };
  bool absorbed = false;
  for (size_t i = 0; i < done.size() && !absorbed; i++) {
    if (i == bi) continue;
    Predicate c = done[i];
    if (c.kind() != kind) {
      absorbed = !add(c);
      continue;
    }
    VornDag::copy_list(c, G.scratch);
    for (Predicate x : G.scratch)
      if (!add(x)) {
        absorbed = true;
        break;
      }
  }
  if (absorbed || doubled) {
    Growing::close(g);
    if (absorbed) return absorbing;
    return std::nullopt;
  }
  if (made) g = G.keep(std::move(made));
  if (G.fresh.empty()) {
    G.make_top(g, base);
    return base;
  }
  if (!g->log) {
    g->log = &VornDag::new_list_log(listed_before);
    for (Predicate x : g->pending) VornDag::log_add(*g->log, x);
    g->pending = std::vector<Predicate>();
  }
  for (Predicate x : G.fresh) VornDag::log_add(*g->log, x);
  Predicate r = VornDag::pOfLog(kind, *g->log);
  G.make_top(g, r);
  return r;
}

Predicate pred_combine(Growing& G, Predicate p, std::span<const Predicate> done) {
  switch (p.kind()) {
    case PredKind::And: {
      if (auto r = reduceSmall(PredKind::And, VornDag::pFalse(), VornDag::pTrue(), done)) return *r;
      if (auto r = reduceGrowing(G, PredKind::And, VornDag::pFalse(), VornDag::pTrue(), done)) return *r;
      std::vector<Predicate> l = expandAnd(done);
      return reduceAndOr(VornDag::pFalse(), VornDag::pTrue(), std::move(l));
    }
    case PredKind::Or: {
      if (auto r = reduceSmall(PredKind::Or, VornDag::pTrue(), VornDag::pFalse(), done)) return *r;
      if (auto r = reduceGrowing(G, PredKind::Or, VornDag::pTrue(), VornDag::pFalse(), done)) return *r;
      std::vector<Predicate> l = expandOr(done);
      return reduceAndOr(VornDag::pTrue(), VornDag::pFalse(), std::move(l));
    }
    case PredKind::Not: {
      Predicate r = done[0];
      if (r.kind() == PredKind::True) return VornDag::pFalse();
      if (r.kind() == PredKind::False) return VornDag::pTrue();
      if (r.kind() == PredKind::Not) return r.operand();
      return VornDag::pNot(r);
    }
    default:  // Implies: conclusion first, then premise
      return VornDag::pImplies(done[1], done[0]);
  }
}

}  // namespace

Predicate simplify(Predicate root) {
  Memo memo;
  return simplify(root, memo);
}

Predicate simplify(Predicate root, Memo& memo, Memo* earlier) {
  if (!has_children(root)) return leaf(root);
  auto find = [&](Predicate q) -> const Predicate* {
    if (const Predicate* known = memo.find(q.id())) return known;
    if (!earlier) return nullptr;
    const Predicate* before = earlier->find(q.id());
    if (before) return &memo.insert(q.id(), *before);
    return nullptr;
  };
  if (const Predicate* known = find(root)) return *known;
  // The simplified children of all open frames sit on one stack, each
  // frame's after those of the frames below it.
  struct Frame {
    Predicate p;   // the predicate being rebuilt
    size_t next;   // its next child in visiting order
    size_t base;   // where its simplified children start in `done`
  };
  std::vector<Frame> st;
  std::vector<Predicate> done;
  Growing growing;
  st.push_back(Frame{root, 0, 0});
  for (;;) {
    Frame& top = st.back();
    if (top.next < pred_children(top.p)) {
      Predicate c = pred_child(top.p, top.next++);
      if (const Predicate* known = find(c)) {
        done.push_back(*known);
      } else if (!has_children(c)) {
        Predicate r = leaf(c);
        memo.insert(c.id(), r);
        done.push_back(r);
      } else {
        st.push_back(Frame{c, 0, done.size()});
      }
      continue;
    }
    size_t base = top.base;
    Predicate r = pred_combine(growing, top.p, std::span<const Predicate>(done.data() + base, done.size() - base));
    memo.insert(top.p.id(), r);
    st.pop_back();
    done.resize(base);
    if (st.empty()) return r;
    done.push_back(r);
  }
}

}  // namespace VornSimplify
