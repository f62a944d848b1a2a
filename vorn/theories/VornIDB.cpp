// The older difference-bound solver: potentials by relaxation, tight edges,
// the lazily built all-pairs matrix, models and case splits.  See VornIDB.h.
#include "VornIDB.h"

#include <algorithm>
#include <deque>
#include <map>

#include "ArithAtoms.h"
#include "DiffShapes.h"
#include "VornFail.h"
#include "VornIDB2.h"
#include "VornLinear.h"

namespace VornIDB {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

// Tag passed to every match_failure raised here and to DiffShapes::number_atoms, so that failures
// name this solver.
const char* kSource = "vornIDB";

// Only atoms numbered by make have an entry; any other atom raises not_found, which makes edge_of
// reject an inequality over an unknown atom.
int32_t number_of(const State& s, Expression atom) {
  const int32_t* v = s.var_of.find_opt(atom);
  if (!v) throw VornFail::not_found();
  return *v;
}

// The edge of e1 <= e2; anything but a difference constraint fails.
Edge edge_of(const State& s, Predicate p) {
  if (p.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 92, 4);
  // The normal form of right minus left, which must be a sum that starts with its constant;
  // DiffShapes::edge then reads it as (from, weight, to) or gives nothing.
  const Expression d = VornLinear::comb(-1, p.left(), 1, p.right());
  auto l = d.args();
  if (d.kind() != ExprKind::Sum || l.empty() || l[0].kind() != ExprKind::Constant)
    throw VornFail::match_failure(kSource, 95, 5);
  auto e = DiffShapes::edge(d, "VornIDB.add", [&s](Expression a) { return number_of(s, a); });
  if (!e) throw VornFail::failure("inequality is not a difference bound");
  return Edge{(*e)[0], (*e)[1], (*e)[2], p};
}

// (variable, offset) of a separation term; nullopt when its atom has no
// number; "bad expression" for any other shape.
std::optional<std::pair<int, int32_t>> idoffofterm(const State& s, Expression t) {
  const Expression k = VornIDB2::canon_term(t);
  auto sep = DiffShapes::separation(k, "VornIDB.idoffofterm");
  if (!sep) throw VornFail::failure("bad expression");
  // A term with no atom is a plain constant and sits on variable 0, so its offset is the whole
  // value.
  if (sep->first.is_null()) return std::make_pair(0, sep->second);
  const int32_t* v = s.var_of.find_opt(sep->first);
  if (!v) return std::nullopt;
  return std::make_pair(static_cast<int>(*v), sep->second);
}

// Folds a chain of hypotheses, first to last, into
// LeqLinear(1, h1, 1, LeqLinear(1, h2, ... LeqRefl(zero))).
Proof chain_proof(const std::vector<Predicate>& hyps) {
  // Built from the last hypothesis back, so the first one ends up outermost; an empty chain is
  // just LeqRefl(zero).
  Proof acc = VornProof::prLeqRefl(VornDag::eZero());
  for (auto it = hyps.rbegin(); it != hyps.rend(); ++it) {
    const Proof h = VornProof::prHypothesis(*it);
    acc = VornProof::prLeqLinear(1, h, 1, acc);
  }
  return acc;
}

// The variable on a cycle of pred links, if there is one: a depth-first walk
// from every variable in increasing order (each has at most one link).
std::optional<int> pred_cycle(const State& s) {
  // Each variable has at most one pred link, so a walk from a start is a single path: meeting a
  // mark of the current path closes a cycle, and meeting a finished variable means the path runs
  // into an area already found free of cycles.
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> mark(s.n, kNew);
  std::vector<int> path;
  for (int start = 0; start < s.n; start++) {
    if (mark[start] != kNew) continue;
    path.clear();
    int v = start;
    while (true) {
      if (mark[v] == kOnPath) return v;
      if (mark[v] == kDone) break;
      mark[v] = kOnPath;
      path.push_back(v);
      if (!s.pred[v]) break;
      v = s.pred[v]->from;
    }
    for (int w : path) mark[w] = kDone;
  }
  return std::nullopt;
}

[[noreturn]] void refute_cycle(const State& s, int x) {
  std::vector<Predicate> hyps;
  int v = x;
  // Following pred links from a variable on the cycle always comes back to it; the sum of these
  // hypotheses is the cycle's total weight, which is negative.
  do {
    if (!s.pred[v]) throw VornFail::match_failure(kSource, 41, 4);
    hyps.push_back(s.pred[v]->hyp);
    v = s.pred[v]->from;
  } while (v != x);
  throw Inconsistent{chain_proof(hyps)};
}

// Relaxes the edges in passes until the potentials solve them.  A cycle of
// pred links is a negative cycle; one appears once a negative cycle keeps
// the passes going, and the pass count is bounded all the same.
void check_consistency(State& s) {
  // Potentials start at 0 for every variable, which acts like a source joined to all of them; the
  // pass bound turns a cycle that is never caught into a failure instead of an endless loop. For n
  // = 3 the limit is 8 passes.
  const int64_t max_passes = 2 * static_cast<int64_t>(s.n) + 2;
  for (int64_t pass = 0;; pass++) {
    bool changed = false;
    // Edges are relaxed latest first, which fixes which link wins when two edges give the same
    // lower potential.
    for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) {
      const int64_t nw = s.potential[it->from] + it->weight;
      if (nw < s.potential[it->to]) {
        s.potential[it->to] = nw;
        s.pred[it->to] = Link{it->from, it->hyp};
        changed = true;
      }
    }
    if (!changed) return;
    // The pred graph is checked after every pass that changes something, so a negative cycle is
    // refuted as soon as its links close.
    if (auto x = pred_cycle(s)) refute_cycle(s, *x);
    if (pass >= max_passes) throw VornFail::failure("VornIDB.make: negative cycle");
  }
}

// After check_consistency, potential[to] - potential[from] <= weight holds for each edge that make
// added; tight means it holds with equality.
bool tight(const State& s, const Edge& e) { return s.potential[e.to] - s.potential[e.from] == e.weight; }

std::vector<std::pair<int, int>> tight_pairs(const State& s) {
  std::vector<std::pair<int, int>> out;
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it)
    if (tight(s, *it)) out.push_back({it->from, it->to});
  return out;
}

// Each variable maps to the first member of its component. tarjan visits every vertex, so every
// entry gets a value.
std::vector<int> reps(int n, const std::vector<std::vector<int>>& comps) {
  std::vector<int> rep(n);
  for (const auto& c : comps)
    for (int v : c) rep[v] = c.front();
  return rep;
}

void try_split_diseqs(State& s, const std::vector<Predicate>& diseqs) {
  for (Predicate d : diseqs) {
    if (d.kind() != PredKind::Not || d.operand().kind() != PredKind::Equality)
      throw VornFail::match_failure(kSource, 368, 4);
    const Expression e1 = d.operand().left(), e2 = d.operand().right();
    // A side whose atom has no number cannot be bounded, so that disequality is skipped.
    auto pf = idoffofterm(s, e1);
    if (!pf) continue;
    auto qg = idoffofterm(s, e2);
    if (!qg) continue;
    const auto [p, f] = *pf;
    const auto [q, g] = *qg;
    matrix(s);
    if (s.m(p, q) == max_int || s.m(q, p) == max_int) continue;
    // s1 bounds e2 - e1 = (x_q + g) - (x_p + f) from above, and s2 bounds e1 - e2. A negative
    // bound means the terms can never be equal. If both are 0 they are forced equal and no split
    // is raised. Example: m(p, q) = 3 and f = g gives s1 = 3, so the split is e2 <= e1.
    const int64_t s1 = s.m(p, q) + g - f, s2 = s.m(q, p) + f - g;
    if (s1 < 0 || s2 < 0) continue;
    if (s1 > 0) throw Split{VornDag::pLeq(e2, e1), d};
    if (s2 > 0) throw Split{VornDag::pLeq(e1, e2), d};
  }
}

}  // namespace

// The limit is ignored. Variable 0 stands for the constant zero, which is why n counts the atoms
// plus one.
State make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t /*limit*/) {
  State s;
  DiffShapes::number_atoms(s, ineqs, terms, kSource, 159);
  s.n = static_cast<int32_t>(s.expr_of.size());
  s.potential.assign(s.n, 0);
  s.pred.assign(s.n, std::nullopt);
  s.terms_of.resize(s.n);
  for (Expression t : terms) {
    auto vo = idoffofterm(s, t);
    // make's terms are recorded on their variable so that extract_equalities can compare them with
    // the atoms.
    s.terms_of[vo->first].push_back(t);
    s.vars.push_back(t);
  }
  for (Predicate p : ineqs) s.edges.push_back(edge_of(s, p));
  check_consistency(s);
  return s;
}

// Only records the edge: the potentials are not relaxed again and a matrix already built is not
// refreshed.
void add(State& s, Predicate p) { s.edges.push_back(edge_of(s, p)); }

Num eval_expr(const State& s, Expression e) {
  Num acc = 0;
  std::vector<std::pair<Expression, Num>> stack{{e, Num(1)}};
  while (!stack.empty()) {
    auto [x, k] = stack.back();
    stack.pop_back();
    switch (x.kind()) {
      case ExprKind::Constant: acc += k * x.num(); break;
      case ExprKind::Sum:
        for (Expression y : x.args()) stack.push_back({y, k});
        break;
      case ExprKind::Coeff: stack.push_back({x.operand(), k * x.num()}); break;
      default: {
        const int32_t* v = s.var_of.find_opt(x);
        if (!v) throw VornFail::failure("VornIDT.eval_expr: unknown term");
        // Each atom reads as its potential relative to variable 0. Example: 2*x + 3 with
        // potential[x] = 5 and potential[0] = 1 gives 2*4 + 3 = 11.
        acc += k * Num(static_cast<long>(s.potential[*v] - s.potential[0]));
      }
    }
  }
  return acc;
}

std::vector<Predicate> extract_equalities(State& s) {
  // Equalities are looked for only inside components of tight edges. Nothing is consumed, so each
  // call returns the full list again.
  const auto comps = VornIDB2::tarjan(s.n, tight_pairs(s));
  std::vector<Predicate> out;
  for (const std::vector<int>& comp : comps) {
    std::vector<Expression> l;
    for (int v : comp)
      if (v != 0) l.push_back(s.expr_of[v]);
    for (int v : comp) l.insert(l.end(), s.terms_of[v].begin(), s.terms_of[v].end());
    std::map<Num, Expression> first;  // model value -> first expression with it
    for (Expression e : l) {
      const Num val = eval_expr(s, e);
      auto it = first.find(val);
      if (it == first.end()) {
        first.emplace(val, e);
      } else {
        // Every later expression whose model value matches is equated with the first one that had
        // it, so a class of k expressions gives k - 1 equalities.
        const Predicate eq = VornDag::pEquality(e, it->second);
        out.push_back(eq);
      }
    }
  }
  return out;
}

Proof prove(State& s, Predicate p) {
  const Edge e = edge_of(s, p);
  std::vector<std::vector<const Edge*>> adj(s.n);
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it)
    if (tight(s, *it)) adj[it->from].insert(adj[it->from].begin(), &*it);
  std::vector<const Edge*> reached_by(s.n, nullptr);
  std::vector<char> seen(s.n, 0);
  std::deque<int> queue{e.from};
  seen[e.from] = 1;
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop_front();
    for (const Edge* x : adj[v])
      if (!seen[x->to]) {
        seen[x->to] = 1;
        reached_by[x->to] = x;
        queue.push_back(x->to);
      }
  }
  if (!seen[e.to]) throw VornFail::failure("VornIDB.prove: search failed");
  std::vector<Predicate> hyps;
  // The path is walked back from e.to, so the hypotheses come last edge first; when e.from == e.to
  // the chain is empty.
  for (int v = e.to; v != e.from; v = reached_by[v]->from) hyps.push_back(reached_by[v]->hyp);
  const Proof chain = chain_proof(hyps);
  return VornProof::prLeqRewrite(p, chain);
}

const std::vector<int64_t>& matrix(State& s) {
  if (s.matrix) return *s.matrix;
  const int n = s.n;
  std::vector<int64_t> m(static_cast<size_t>(n) * n, max_int);
  // Row i holds the bounds on x_j - x_i found so far; only the diagonal starts out known.
  for (int i = 0; i < n; i++) m[static_cast<size_t>(i) * n + i] = 0;
  // Bellman-Ford from every row: without a negative cycle nothing changes
  // after n - 1 passes, so a change in pass n is one.
  for (int pass = 1;; pass++) {
    bool changed = false;
    for (int i = 0; i < n; i++) {
      int64_t* row = &m[static_cast<size_t>(i) * n];
      for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) {
        if (row[it->from] == max_int) continue;
        const int64_t nw = row[it->from] + it->weight;
        if (nw < row[it->to]) {
          row[it->to] = nw;
          changed = true;
        }
      }
    }
    if (!changed) break;
    if (pass >= n) throw VornFail::failure("VornIDB.matrix: negative cycle");
  }
  s.matrix = std::move(m);
  return *s.matrix;
}

std::vector<Num> diversify(State& s, const std::vector<Expression>& terms, const std::vector<Predicate>& diseqs) {
  const auto tcomps = VornIDB2::tarjan(s.n, tight_pairs(s));
  std::vector<std::pair<int, int32_t>> tv;  // (variable, offset) of each term
  for (Expression t : terms) {
    auto vo = idoffofterm(s, t);
    if (!vo) throw VornFail::not_found();
    tv.push_back(*vo);
  }
  std::vector<int> comp_of(s.n);
  for (size_t c = 0; c < tcomps.size(); c++)
    for (int v : tcomps[c]) comp_of[v] = static_cast<int>(c);
  // Model value of a term: potential[v] - potential[0] + offset.
  auto model = [&s](const std::pair<int, int32_t>& t) {
    return s.potential[t.first] - s.potential[0] + t.second;
  };
  std::vector<int64_t> value(s.n);
  std::vector<int64_t> result(terms.size());
  int64_t next = 0;
  for (size_t c = 0; c < tcomps.size(); c++) {
    int64_t offset = 0;
    for (const auto& t : tv)
      if (comp_of[t.first] == static_cast<int>(c)) offset = std::max(offset, next - model(t));
    int64_t largest = 0;
    bool any = false;
    for (size_t i = 0; i < tv.size(); i++)
      if (comp_of[tv[i].first] == static_cast<int>(c)) {
        result[i] = model(tv[i]) + offset;
        largest = any ? std::max(largest, result[i]) : result[i];
        any = true;
      }
    if (any) next = largest + 1;
    for (int v : tcomps[c]) value[v] = s.potential[v] + offset;
  }
  bool ok = true;
  for (const Edge& e : s.edges)
    if (value[e.to] - value[e.from] > e.weight) ok = false;
  if (ok) {
    std::vector<Num> out;
    for (int64_t r : result) out.push_back(Num(static_cast<long>(r)));
    return out;
  }
  try_split_diseqs(s, diseqs);
  std::vector<std::pair<int, int>> all;
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) all.push_back({it->from, it->to});
  const std::vector<int> rep_all = reps(s.n, VornIDB2::tarjan(s.n, all)), rep_tight = reps(s.n, tcomps);
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) {
    const Edge& e = *it;
    // The split edge lies on a cycle of the full graph but joins two different tight components.
    if (rep_all[e.from] != rep_all[e.to] || rep_tight[e.from] == rep_tight[e.to]) continue;
    // Given potential[to] <= potential[from] + weight, this skips the edges that are tight and
    // keeps those with slack.
    if (s.potential[e.from] + e.weight <= s.potential[e.to]) continue;
    if (e.hyp.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 405, 20);
    // The split asks for the reverse of the edge's inequality, with the edge's own hypothesis as
    // the reason.
    const Predicate q = VornDag::pLeq(e.hyp.right(), e.hyp.left());
    throw Split{q, e.hyp};
  }
  throw VornFail::failure("internal error: failed to find case split");
}

std::vector<Expression> vars(const State& s) { return s.vars; }

// A state over the literals of a refutation query.  The equalities are read
// once: they are recomputed on every call, so reading until none are left
// would not end.
Proof query(Predicate q) {
  return ArithAtoms::refute_query<Inconsistent, Failed>(q, kSource, [](const std::vector<Predicate>& lits) {
    // Only the consistency check in make can raise Inconsistent here; the limit argument is not
    // read.
    State s = make(lits, {}, 1073741823);
    extract_equalities(s);
  });
}

// No model is produced.
void counterexample() {}

// The upper bound on x_j - x_i, or max_int when there is no path from i to j.
int64_t max_sep_vars(State& s, int i, int j) {
  matrix(s);
  return s.m(i, j);
}

int64_t max_sep_terms(State& s, Expression t1, Expression t2) {
  auto a = idoffofterm(s, t1);
  auto b = idoffofterm(s, t2);
  if (!a || !b) throw VornFail::failure("bad expression");
  matrix(s);
  // For t1 = x_a + f and t2 = x_b + g this bounds t2 - t1. Example: m = 4, f = 1 and g = 3 give 6.
  return s.m(a->first, b->first) + b->second - a->second;
}

}  // namespace VornIDB
