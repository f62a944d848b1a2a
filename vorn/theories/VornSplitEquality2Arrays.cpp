// Array axioms and index case splits of the split equality solver.
//
// Arrays are plain terms to the congruence closure: store(a, i, v) and
// select(a, i) are uninterpreted.  These operations add their meaning over
// the classes as they stand once every literal is in.  Each read-over-write
// instance "j = e or select(x, e) = select(b, e)" is stated at an index term e
// taken from the chain of terms equal to the read's index, the first one that
// shares a partition with the store, so the clause mentions no symbol outside
// one partition.  Index case splits propose equalities between the indices of
// reads of one array class to the arithmetic solver, placed the same way.
//
// Every operation first groups the registered terms by class (class root ->
// terms); the order of those groups is the iteration order of the term table.
// The store fan-out walk keeps an explicit stack: store towers are as deep as
// the input makes them.
#include <deque>
#include <unordered_set>

#include "VornFail.h"
#include "VornSplitEquality2.h"
#include "ml_cong_intf.h"

namespace VornSplitEquality2 {

using VornDag::ExprKind;

namespace {

const char* const kSource = "vornSplitEquality2";

using ClassTable = NodeTable<Expression>;

int root(SplitEqInstance& inst, Expression e) { return ml_cong_rep(inst.cong, find_var(inst, e)); }

ClassTable class_table(SplitEqInstance& inst) {
  ClassTable cls(251);
  std::vector<std::pair<Expression, int>> terms;
  inst.var_table.iter([&](Expression e, int n) { terms.emplace_back(e, n); });
  for (auto& [e, n] : terms) cls.add(ml_cong_rep(inst.cong, n), e);
  return cls;
}

std::vector<Expression> class_of(SplitEqInstance& inst, const ClassTable& cls, Expression e) {
  std::vector<Expression> l = cls.find_all(root(inst, e));
  if (l.empty()) l.push_back(e);  // a term registered after the table was built
  return l;
}

bool is_select(Expression e) {
  return e.kind() == ExprKind::Application && e.name() == "select" && e.args().size() == 2;
}

// The store's three arguments, or the match failure of the given place.
std::span<const Expression> store_args(Expression t, int line, int col) {
  if (t.kind() != ExprKind::Application || t.args().size() != 3) throw VornFail::match_failure(kSource, line, col);
  return t.args();
}

// The first chain member, from the head, whose range meets node n's; -1 when none.
int first_meeting(const SplitEqInstance& inst, const std::vector<int>& chain, int n) {
  for (int y : chain)
    if (vars_overlap(inst, y, n)) return y;
  return -1;
}

Expression select_of(Expression a, Expression i) { return VornDag::eApplication("select", {a, i}); }

// select(t, i) = v for every store term, in the top partition of its range.
void emit_store_reads(SplitEqInstance& inst, int line, int col) {
  std::vector<Expression> stores = inst.stores;
  for (size_t k = stores.size(); k-- > 0;) {
    Expression t = stores[k];
    auto a = store_args(t, line, col);
    int32_t hi = get_var(inst, find_var(inst, t)).range.second;
    const Expression read = select_of(t, a[1]);
    const Predicate c = VornDag::pEquality(read, a[2]);
    inst.throw_axiom(hi, {c});
  }
}

// The stores built on t, directly or through other stores, in reverse order
// of discovery (a depth-first walk).
std::vector<Expression> get_store_fanout(SplitEqInstance& inst, const ClassTable& cls,
                                         const VornDag::ExpressionOps::Table<Expression>& built_on, Expression t) {
  VornDag::ExpressionOps::Table<bool> visited(7);
  std::vector<Expression> found;
  struct Frame {
    std::vector<Expression> next;  // candidate stores of the visited term, in order
    size_t at;                     // the next candidate
  };
  auto frame_of = [&](Expression s) {
    Frame f{{}, 0};
    for (Expression e : class_of(inst, cls, s))
      for (Expression st : built_on.find_all(e)) f.next.push_back(st);
    return f;
  };
  std::vector<Frame> stack{frame_of(t)};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.at == f.next.size()) {
      stack.pop_back();
      continue;
    }
    Expression s = f.next[f.at++];
    if (visited.mem(s)) continue;
    visited.add(s, true);
    found.push_back(s);
    stack.push_back(frame_of(s));
  }
  return std::vector<Expression>(found.rbegin(), found.rend());
}

// The read-over-write instance at index e, between store x and its base.
void emit_row(SplitEqInstance& inst, int32_t q, Expression x, Expression base, Expression j, Expression e) {
  const Expression sx = select_of(x, e);
  find_var(inst, sx);
  const Expression sb = select_of(base, e);
  find_var(inst, sb);
  const Predicate c1 = VornDag::pEquality(j, e);
  const Predicate c2 = VornDag::pEquality(sx, sb);
  inst.throw_axiom(q, {c1, c2});
}

}  // namespace

void instantiate_axioms(SplitEqInstance& inst) {
  ClassTable cls = class_table(inst);
  VornDag::ExpressionOps::Table<Expression> built_on(251);
  std::vector<Expression> stores = inst.stores;
  for (size_t k = stores.size(); k-- > 0;) {
    auto a = store_args(stores[k], 473, 30);
    built_on.add(a[0], stores[k]);
  }
  for (size_t k = stores.size(); k-- > 0;) {
    Expression t = stores[k];
    auto ta = store_args(t, 493, 6);
    Expression i = ta[1];
    auto [hl, l] = get_latest_in_list(inst, class_of(inst, cls, i));
    (void)hl;
    std::vector<int> chain = equality_chain_noprove(inst, find_var(inst, i), find_var(inst, l));
    for (Expression x : get_store_fanout(inst, cls, built_on, t)) {
      auto xa = store_args(x, 507, 6);
      int nx = find_var(inst, x);
      int y = first_meeting(inst, chain, nx);
      if (y < 0) continue;
      int32_t q = common_part(inst, {nx, y});
      emit_row(inst, q, x, xa[0], xa[1], get_var(inst, y).expr);
    }
    int32_t hi = get_var(inst, find_var(inst, t)).range.second;
    const Expression read = select_of(t, i);
    const Predicate c = VornDag::pEquality(read, ta[2]);
    inst.throw_axiom(hi, {c});
  }
}

void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) {
  ClassTable cls = class_table(inst);
  NodeTable<Expression> store_class(251);
  std::vector<Expression> stores = inst.stores;
  for (size_t k = stores.size(); k-- > 0;) store_class.add(root(inst, stores[k]), stores[k]);
  std::deque<Expression> queue;
  VornDag::ExpressionOps::Table<bool> seen(251);
  inst.var_table.iter([&](Expression e, int) {
    if (!is_select(e)) return;
    queue.push_back(e);
    seen.add(e, true);
  });
  while (!queue.empty()) {
    Expression s = queue.front();
    queue.pop_front();
    Expression a = s.args()[0], i = s.args()[1];
    int ni = find_var(inst, i);
    auto [lo0, e0] = get_earliest_in_list(inst, class_of(inst, cls, i));
    (void)lo0;
    std::vector<int> chain = equality_chain_noprove(inst, find_var(inst, e0), ni);
    for (Expression x : store_class.find_all(root(inst, a))) {
      auto xa = store_args(x, 637, 1);
      Expression b = xa[0], j = xa[1];
      if (same_rep(inst, j, i)) continue;
      int nx = find_var(inst, x);
      int z = first_meeting(inst, chain, nx);
      int32_t q;
      if (z >= 0) {
        q = common_part(inst, {nx, z});
      } else {
        if (!fm) continue;
        Expression v = VornFreshMap::find(*fm, i);
        z = find_var(inst, v);
        q = get_var(inst, nx).range.second;
      }
      Expression e = get_var(inst, z).expr;
      const Expression sx = select_of(x, e);
      find_var(inst, sx);
      const Expression sb = select_of(b, e);
      find_var(inst, sb);
      const Expression next = select_of(b, i);
      if (!seen.mem(next)) {
        queue.push_back(next);
        seen.add(next, true);
      }
      const Predicate c1 = VornDag::pEquality(j, e);
      const Predicate c2 = VornDag::pEquality(sx, sb);
      inst.throw_axiom(q, {c1, c2});
    }
  }
  emit_store_reads(inst, 665, 14);
}

std::vector<CaseSplit> equality_case_splits(SplitEqInstance& inst) {
  ClassTable cls = class_table(inst);
  std::vector<Expression> selects;
  inst.var_table.iter([&](Expression e, int) {
    if (is_select(e)) selects.push_back(e);
  });
  std::vector<int> read_classes;  // oldest first
  std::unordered_set<int> met;
  NodeTable<Expression> reads(251);
  for (Expression s : selects) {
    int r = root(inst, s.args()[0]);
    if (met.insert(r).second) read_classes.push_back(r);
    reads.add(r, s);
  }
  VornDag::PredicateOps::Table<bool> pairs(7);
  std::vector<CaseSplit> result;  // oldest first

  auto add_pair = [&](int32_t q, Expression u, Expression w) {
    Expression u1 = u.id() <= w.id() ? u : w;
    Expression w1 = u.id() <= w.id() ? w : u;
    const Predicate eq = VornDag::pEquality(u1, w1);
    if (pairs.mem(eq)) return;
    pairs.add(eq, true);
    Expression fu = get_foreign(inst, u1);
    Expression fw = get_foreign(inst, w1);
    if (fu.is_null() || fw.is_null()) return;
    const Predicate feq = VornDag::pEquality(fu, fw);
    result.push_back(CaseSplit{q, eq, feq});
  };
  // The member of the chain from `from` to `to` that first meets `other`'s
  // range proposes the pair with `other`.
  auto propose = [&](Expression other, Expression from, Expression to) {
    int no = find_var(inst, other);
    std::vector<int> chain = equality_chain_noprove(inst, find_var(inst, from), find_var(inst, to));
    int z = first_meeting(inst, chain, no);
    if (z < 0) throw VornFail::not_found();
    int32_t q = common_part(inst, {no, z});
    add_pair(q, other, get_var(inst, z).expr);
  };
  auto test_pair = [&](Expression x, Expression y) {
    if (x == y || root(inst, x) == root(inst, y)) return;
    std::vector<Expression> cx = class_of(inst, cls, x), cy = class_of(inst, cls, y);
    auto [hx, lx] = get_latest_in_list(inst, cx);
    auto [lox, ex] = get_earliest_in_list(inst, cx);
    auto [hy, ly] = get_latest_in_list(inst, cy);
    auto [loy, ey] = get_earliest_in_list(inst, cy);
    if (loy <= lox && lox <= hy) propose(ex, ey, ly);
    else if (lox <= loy && loy <= hx) propose(ey, ex, lx);
  };

  for (size_t k = read_classes.size(); k-- > 0;) {
    std::vector<Expression> idx;
    for (Expression s : reads.find_all(read_classes[k])) idx.push_back(s.args()[1]);
    for (Expression x : idx) {
      if (x.kind() == ExprKind::Constant) continue;
      for (Expression y : idx) test_pair(x, y);
    }
  }
  return std::vector<CaseSplit>(result.rbegin(), result.rend());
}

}  // namespace VornSplitEquality2
