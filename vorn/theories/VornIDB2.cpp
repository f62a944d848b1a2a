// Difference-bound solver: edges, relaxation, tight pairs and substitution,
// models and case splits.  See VornIDB2.h for the approach.
#include "VornIDB2.h"

#include <algorithm>
#include <unordered_map>

#include "ArithAtoms.h"
#include "DiffShapes.h"
#include "VornFail.h"
#include "VornLinear.h"

namespace VornIDB2 {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

const char* kSource = "vornIDB2";

bool finite(int64_t v) { return v != none; }

Expression empty_sum() { return VornDag::eSum({}); }

int32_t number_of(const DiffBoundState& s, Expression atom) {
  const int32_t* v = s.var_of.find_opt(atom);
  if (!v) throw VornFail::not_found();
  return *v;
}

// Edge of e1 <= e2 read off the normal form of e2 - e1, or nothing when it is
// no difference constraint.
std::optional<DiffEdge> edge_of(const DiffBoundState& s, Predicate p) {
  const Expression d = VornLinear::comb(-1, p.left(), 1, p.right());
  auto l = d.args();
  if (d.kind() != ExprKind::Sum || l.empty() || l[0].kind() != ExprKind::Constant)
    throw VornFail::match_failure(kSource, 160, 5);
  auto e = DiffShapes::edge(d, "VornIDB2.add", [&s](Expression a) { return number_of(s, a); });
  if (!e) return std::nullopt;
  return DiffEdge{(*e)[0], (*e)[1], (*e)[2], p};
}

Proof pf_trans(const DiffBoundState& s, Proof p, Proof q) {
  if (p == s.trivial) return q;
  if (q == s.trivial) return p;
  return VornProof::prLeqLinear(1, p, 1, q);
}

Proof pf_comb(const DiffBoundState& s, int32_t c1, Proof p1, int32_t c2, Proof p2) {
  if (p1 == s.trivial && c2 == 1) return p2;
  if (p2 == s.trivial && c1 == 1) return p1;
  return VornProof::prLeqLinear(c1, p1, c2, p2);
}

void record_canon(DiffBoundState& s, Expression t, Expression key, Proof p_le, Proof p_ge) {
  if (const CanonEntry* e = s.canon.find_opt(key)) {
    const CanonEntry old = *e;
    const Predicate le = VornDag::pLeq(t, old.term);
    const Proof le_pf = pf_trans(s, p_le, old.ge);
    s.leq_proofs.replace(le, le_pf);
    const Predicate ge = VornDag::pLeq(old.term, t);
    const Proof ge_pf = pf_trans(s, p_ge, old.le);
    s.leq_proofs.replace(ge, ge_pf);
    const Predicate eq = VornDag::pEquality(t, old.term);
    s.eqs.push_back(eq);
    return;
  }
  s.canon.replace(key, CanonEntry{t, p_le, p_ge});
  auto l = key.args();
  if (key.kind() != ExprKind::Sum || l.empty() || l[0].kind() != ExprKind::Constant)
    throw VornFail::match_failure(kSource, 83, 3);
  for (size_t i = 1; i < l.size(); i++) {
    if (l[i].kind() != ExprKind::Coeff) throw VornFail::match_failure(kSource, 80, 11);
    const int32_t* v = s.var_of.find_opt(l[i].operand());
    if (!v) throw VornFail::failure("NF2");
    s.watch[*v].push_back(key);
  }
}

// The coefficient of atom in key, a normal form.
int32_t coeff_in(Expression key, Expression atom) {
  if (key.kind() != ExprKind::Sum) throw VornFail::match_failure(kSource, 93, 3);
  auto l = key.args();
  if (l.empty() || l[0].kind() != ExprKind::Constant) throw VornFail::match_failure(kSource, 92, 23);
  for (size_t i = 1; i < l.size(); i++) {
    if (l[i].kind() != ExprKind::Coeff) throw VornFail::match_failure(kSource, 92, 58);
    if (l[i].operand() == atom) return VornLinear::machine(l[i].num(), "VornIDB2.substitute");
  }
  throw VornFail::failure("NF5");
}

Expression expr_of_var(const DiffBoundState& s, int v, const char* missing) {
  if (v == 0) return VornDag::eZero();
  if (v < 0 || v >= static_cast<int>(s.expr_of.size()) || s.expr_of[v].is_null())
    throw VornFail::failure(missing);
  return s.expr_of[v];
}

// Whether key + k * (x_y - x_x - c) stays a normal form of prover integers:
// every product and sum that forming it takes (k * -c, -k, the new constant
// and, for y != 0, the new coefficient of x_y) must be one.  Chains of tight
// pairs with large differences would leave that range.
bool rewrite_fits(Expression key, Expression ty, bool y_is_zero, int32_t k, int32_t c) {
  auto l = key.args();
  const int64_t kc = -int64_t{k} * c;
  if (!Int31::fits(-int64_t{c}) || !Int31::fits(-int64_t{k}) || !Int31::fits(kc)) return false;
  if (!Int31::fits(VornLinear::machine(l[0].num(), "VornIDB2.substitute") + kc)) return false;
  if (y_is_zero) return true;
  int64_t ky = 0;
  for (size_t i = 1; i < l.size(); i++)
    if (l[i].operand() == ty) ky = VornLinear::machine(l[i].num(), "VornIDB2.substitute");
  return Int31::fits(ky + k);
}

// x takes the value x_y - c everywhere it is watched: every key mentioning x
// gets k * (x_y - x_x - c), which is 0, added to it.  A key whose rewrite
// would leave the prover's integers stays as it is: its term then only
// misses the equalities the rewrite would have shown.
void substitute(DiffBoundState& s, int x, int y, int32_t c) {
  if (y != 0 && s.watch[y].empty()) return;
  const Expression tx = expr_of_var(s, x, "NF3");
  const Expression ty = expr_of_var(s, y, "NF4");
  const Expression k0 = VornDag::eConstant(Num(-int64_t{c}));
  const Expression m_tx = VornDag::eCoeff(Num(-1), tx);
  const Expression p_ty = VornDag::eCoeff(Num(1), ty);
  const Expression e = VornDag::eSum({k0, m_tx, p_ty});
  const std::vector<Expression> keys(s.watch[x].rbegin(), s.watch[x].rend());  // latest first
  for (Expression key : keys) {
    const int32_t k = coeff_in(key, tx);
    if (!rewrite_fits(key, ty, y == 0, k, c)) continue;
    const Expression key2 = VornLinear::comb(1, key, k, e);
    const CanonEntry* ce = s.canon.find_opt(key);
    if (!ce) continue;
    const CanonEntry old = *ce;
    Proof le, ge;
    if (k > 0) {
      le = pf_comb(s, 1, old.le, k, s.pf(y, x));
      ge = pf_comb(s, 1, old.ge, k, s.pf(x, y));
    } else {
      const int32_t mk = Int31::neg_or_fail(k, "VornIDB2.substitute");
      le = pf_comb(s, 1, old.le, mk, s.pf(x, y));
      ge = pf_comb(s, 1, old.ge, mk, s.pf(y, x));
    }
    s.canon.remove(key);
    record_canon(s, old.term, key2, le, ge);
  }
  s.watch[x].clear();
}

[[noreturn]] void refuted(Proof cycle) {
  const Expression m1 = VornDag::eConstant(Num(-1));
  const Predicate contra = VornDag::pLeq(VornDag::eZero(), m1);
  throw Inconsistent{VornProof::prLeqRewrite(contra, cycle)};
}

[[noreturn]] void negative_cycle(DiffBoundState& s, int i) { refuted(s.pf(i, i)); }

// dist[i][j] + dist[j][i] = 0, i != j: x_j - x_i = c exactly, c = dist[i][j].
// When either entry is inexact its proof proves a lower bound than the entry,
// so the two proofs add up to 0 <= a negative constant: the cycle through i
// and j is negative.  Otherwise one variable is substituted by the other.  A
// difference that is no prover integer cannot stand in a normal form, and
// the pair is left as it is.
void tight_pair(DiffBoundState& s, int i, int j, int64_t c) {
  if (s.loose(i, j) || s.loose(j, i)) {
    const Proof cycle = VornProof::prLeqLinear(1, s.pf(i, j), 1, s.pf(j, i));
    refuted(cycle);
  }
  const int64_t k = i == 0 ? -c : c;
  if (!Int31::fits(k)) return;
  if (i == 0)
    substitute(s, j, 0, static_cast<int32_t>(k));
  else
    substitute(s, i, j, static_cast<int32_t>(k));
}

// Without a limit every bound v is kept as it is.  With one, v is dropped
// (false) when it is above the limit and clamped to -limit when it is below
// -limit (`clamped` set).  An exact v whose magnitude goes beyond the limit
// is noted for the next limit.  A v summed from an inexact entry (`loose`)
// is not: it is the clamped bound plus some weights, a magnitude just past
// the limit that no path has, and noting it would raise the limit one step
// at a time.  The first clamp of a pass is always of an exact v, so a pass
// that clamps or drops anything still asks to continue.
bool within_limit(DiffBoundState& s, int64_t& v, bool loose, bool& clamped) {
  clamped = false;
  if (s.limit == max_int) return true;
  if (!loose)
    for (int64_t m : {v, -v})
      if (m > s.limit && m < s.next_limit) s.next_limit = m;
  if (v > s.limit) return false;
  if (v < -int64_t{s.limit}) {
    v = -int64_t{s.limit};
    clamped = true;
  }
  return true;
}

// Row b never changes here: a write to it would need i = b, and a new bound
// below dist[b][b] = 0 is a negative cycle, raised at once.  So its finite
// entries are listed once, when the first source improves, and each source
// walks that list (in column order, as a scan of the row would) instead of
// the whole row.  dist[i][b] stays put during the walk for the same reason.
// An entry is inexact when it was clamped or derived from an inexact one.
void update_edge(DiffBoundState& s, int a, int32_t c, int b, Predicate hyp) {
  const int n = s.n;
  const size_t un = static_cast<size_t>(n);
  bool listed = false;
  for (int i = 0; i < n; i++) {
    if (!finite(s.d(i, a))) continue;
    int64_t nw = s.d(i, a) + c;
    if (nw >= s.d(i, b)) continue;
    bool clamped;
    if (!within_limit(s, nw, s.loose(i, a), clamped) || nw >= s.d(i, b)) continue;
    s.d(i, b) = nw;
    if (!s.inexact.empty()) s.inexact[i * un + b] = clamped || s.loose(i, a);
    const Proof h = VornProof::prHypothesis(hyp);
    s.pf(i, b) = VornProof::prLeqLinear(1, h, 1, s.pf(i, a));
    if (i == b && nw < 0) negative_cycle(s, i);
    if (finite(s.d(b, i)) && s.d(b, i) + nw == 0) tight_pair(s, i, b, nw);
    if (!listed) {
      s.row.clear();
      for (int j = 0; j < n; j++)
        if (finite(s.d(b, j))) s.row.emplace_back(j, s.d(b, j));
      listed = true;
    }
    const int64_t dib = s.d(i, b);
    for (const auto& [j, dbj] : s.row) {
      int64_t nw2 = dib + dbj;
      if (nw2 >= s.d(i, j)) continue;
      const bool loose = s.loose(i, b) || s.loose(b, j);
      if (!within_limit(s, nw2, loose, clamped) || nw2 >= s.d(i, j)) continue;
      s.d(i, j) = nw2;
      if (!s.inexact.empty()) s.inexact[i * un + j] = clamped || loose;
      s.pf(i, j) = VornProof::prLeqLinear(1, s.pf(i, b), 1, s.pf(b, j));
      if (i == j && nw2 < 0) negative_cycle(s, i);
      if (i != j && finite(s.d(j, i)) && s.d(j, i) + nw2 == 0) tight_pair(s, i, j, nw2);
    }
  }
}

// (variable, offset) of a separation term; nullopt when its atom has no
// number; "bad expression" for any other shape.
std::optional<std::pair<int, int32_t>> idoffofterm(const DiffBoundState& s, Expression t) {
  const Expression k = canon_term(t);
  auto sep = DiffShapes::separation(k, "VornIDB2.idoffofterm");
  if (!sep) throw VornFail::failure("bad expression");
  if (sep->first.is_null()) return std::make_pair(0, sep->second);
  const int32_t* v = s.var_of.find_opt(sep->first);
  if (!v) return std::nullopt;
  return std::make_pair(static_cast<int>(*v), sep->second);
}

bool is_separation_term(Expression t) {
  const Expression k = canon_term(t);
  return DiffShapes::separation(k, "VornIDB2.idoffofterm").has_value();
}

void throw_split(DiffBoundState& s, Predicate q, Predicate d) {
  if (s.limit == max_int) throw Split{q, d};
  std::optional<DiffEdge> e = edge_of(s, q);
  if (e && std::abs(int64_t{e->weight}) < s.limit) throw Split{q, d};
}

void try_split_diseqs(DiffBoundState& s, const std::vector<Predicate>& diseqs, bool desperate) {
  for (Predicate d : diseqs) {
    if (d.kind() != PredKind::Not || d.operand().kind() != PredKind::Equality)
      throw VornFail::match_failure(kSource, desperate ? 449 : 435, 4);
    const Expression e1 = d.operand().left(), e2 = d.operand().right();
    auto pf = idoffofterm(s, e1);
    if (!pf) continue;
    auto qg = idoffofterm(s, e2);
    if (!qg) continue;
    const auto [p, f] = *pf;
    const auto [q, g] = *qg;
    const bool m1 = !finite(s.d(p, q)), m2 = !finite(s.d(q, p));
    if (desperate ? (m1 && m2) : (m1 || m2)) continue;
    const int64_t s1 = m1 ? none : s.d(p, q) + g - f;
    const int64_t s2 = m2 ? none : s.d(q, p) + f - g;
    if (s1 < 0 || s2 < 0) continue;
    if (s1 > 0) {
      const Predicate q21 = VornDag::pLeq(e2, e1);
      throw_split(s, q21, d);
    } else if (s2 > 0) {
      const Predicate q12 = VornDag::pLeq(e1, e2);
      throw_split(s, q12, d);
    }
  }
}

// Stable merge sort with a three-way comparator that need not be a strict
// weak order: an element of the right run goes first only when the
// comparator puts it strictly before the left one.
template <class T, class Cmp>
void stable_merge_sort(std::vector<T>& v, Cmp cmp) {
  std::vector<T> tmp(v.size());
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = cmp(v[j], v[i]) < 0 ? v[j++] : v[i++];
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    v.swap(tmp);
  }
}

std::vector<Num> assign_tight_sccs(DiffBoundState& s, const std::vector<std::vector<int>>& sccs,
                                   const std::vector<Expression>& terms) {
  const int n = s.n;
  using Pair = std::pair<int, int64_t>;
  std::vector<std::vector<Pair>> on(n);
  std::vector<Pair> term_pairs;
  for (Expression t : terms) {
    auto vo = idoffofterm(s, t);
    if (!vo) throw VornFail::not_found();
    term_pairs.push_back(*vo);
    on[vo->first].push_back(*vo);
  }
  for (int v = 0; v < n; v++)
    if (on[v].empty()) on[v].push_back({v, 0});

  std::vector<Pair> sorted;
  for (const std::vector<int>& comp : sccs) {
    std::vector<Pair> ps;
    for (int v : comp) ps.insert(ps.end(), on[v].begin(), on[v].end());
    const int h = ps.front().first;
    stable_merge_sort(ps, [&](const Pair& x, const Pair& y) {
      const auto [p, f] = x;
      const auto [q, g] = y;
      const bool y_below = finite(s.d(p, q)) && s.d(p, q) + g - f <= 0;
      const bool x_below = finite(s.d(q, p)) && s.d(q, p) + f - g <= 0;
      if (y_below && !x_below) return 1;
      if (x_below && !y_below) return -1;
      const int64_t vx = finite(s.d(h, p)) ? s.d(h, p) + f : none;
      const int64_t vy = finite(s.d(h, q)) ? s.d(h, q) + g : none;
      return vx < vy ? -1 : vx > vy ? 1 : 0;
    });
    sorted.insert(sorted.end(), ps.begin(), ps.end());
  }

  std::vector<std::optional<int64_t>> x(n);
  std::unordered_map<int64_t, int> holder;  // value -> variable that took it
  auto tied = [&](int v, int w) {
    return finite(s.d(v, w)) && finite(s.d(w, v)) && s.d(v, w) == -s.d(w, v);
  };
  auto val_ok = [&](int v, int64_t value) {
    auto it = holder.find(value);
    if (it == holder.end()) {
      holder.emplace(value, v);
      return true;
    }
    return tied(v, it->second);
  };
  int64_t nextval = 0;
  for (const auto& [v, o] : sorted) {
    if (x[v]) {
      const int64_t value = *x[v] + o;
      if (!val_ok(v, value)) throw Failed{};
      nextval = std::max(nextval, value);
      continue;
    }
    int64_t lo = nextval, hi = none;  // no upper bound but the distances: values are 64-bit
    for (int u = 0; u < n; u++) {
      if (!x[u]) continue;
      if (finite(s.d(v, u))) lo = std::max(lo, *x[u] - s.d(v, u) + o);
      if (finite(s.d(u, v))) hi = std::min(hi, *x[u] + s.d(u, v) + o);
    }
    std::optional<int64_t> value;
    for (int64_t c = lo; c <= hi; c++)
      if (val_ok(v, c)) {
        value = c;
        break;
      }
    if (!value) throw Failed{};
    x[v] = *value - o;
    nextval = std::max(nextval, *value);
  }
  std::vector<Num> out;
  for (const auto& [v, o] : term_pairs) out.push_back(Num(static_cast<long>(*x[v] + o - *x[0])));
  return out;
}

}  // namespace

Expression canon_term(Expression t) {
  const Expression empty = empty_sum();
  return VornLinear::comb(1, empty, 1, t);
}

DiffBoundState make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t limit) {
  DiffBoundState s;
  DiffShapes::number_atoms(s, ineqs, terms, kSource, 218);
  const int n = static_cast<int>(s.expr_of.size());
  s.n = n;
  s.limit = limit;
  s.next_limit = none;
  s.trivial = VornProof::prLeqRefl(VornDag::eZero());
  s.placeholder = VornProof::prHypothesis(VornDag::pTrue());
  s.dist.assign(static_cast<size_t>(n) * n, none);
  s.proofs.assign(static_cast<size_t>(n) * n, s.placeholder);
  if (limit != max_int) s.inexact.assign(static_cast<size_t>(n) * n, 0);
  for (int i = 0; i < n; i++) {
    s.d(i, i) = 0;
    s.pf(i, i) = s.trivial;
  }
  s.watch.resize(n);
  std::vector<Expression> all = s.vars;
  all.insert(all.end(), terms.begin(), terms.end());
  for (Expression t : all) {
    const Expression key = canon_term(t);
    record_canon(s, t, key, s.trivial, s.trivial);
  }
  for (Expression t : terms)
    if (is_separation_term(t)) s.vars.push_back(t);
  return s;
}

void add(DiffBoundState& s, Predicate p) {
  if (p.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 157, 4);
  std::optional<DiffEdge> e = edge_of(s, p);
  if (!e) return;
  update_edge(s, e->from, e->weight, e->to, p);
  s.edges.push_back(*e);
}

std::vector<Predicate> extract_equalities(DiffBoundState& s) {
  std::vector<Predicate> out;
  out.swap(s.eqs);
  return out;
}

Proof prove(DiffBoundState& s, Predicate p) {
  const Proof* pf = s.leq_proofs.find_opt(p);
  if (!pf) throw VornFail::not_found();
  if (*pf == s.placeholder) throw VornFail::failure("???");
  return VornProof::prLeqRewrite(p, *pf);
}

std::vector<std::vector<int>> tarjan(int n, const std::vector<std::pair<int, int>>& pairs) {
  std::vector<std::vector<int>> adj(n);
  for (auto [a, b] : pairs) adj[a].push_back(b);
  for (auto& l : adj) std::reverse(l.begin(), l.end());  // each b went in front of a's list
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<int> stack;
  std::vector<std::pair<int, size_t>> frames;  // (vertex, next neighbour)
  std::vector<std::vector<int>> comps;
  int counter = 0;
  for (int root = 0; root < n; root++) {
    if (index[root] >= 0) continue;
    frames.push_back({root, 0});
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = 1;
    while (!frames.empty()) {
      auto& [v, next] = frames.back();
      if (next < adj[v].size()) {
        const int w = adj[v][next++];
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = 1;
          frames.push_back({w, 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const int done = v;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
      if (low[done] != index[done]) continue;
      std::vector<int> comp;
      for (;;) {
        const int w = stack.back();
        stack.pop_back();
        on_stack[w] = 0;
        comp.push_back(w);
        if (w == done) break;
      }
      std::reverse(comp.begin(), comp.end());  // each popped vertex went in front: root first
      comps.push_back(std::move(comp));
    }
  }
  return comps;
}

std::vector<Num> diversify(DiffBoundState& s, const std::vector<Expression>& terms,
                           const std::vector<Predicate>& diseqs) {
  if (s.next_limit != none) {
    try_split_diseqs(s, diseqs, false);
    try_split_diseqs(s, diseqs, true);
    // A magnitude of the largest prover integer or more: no limit next time.
    throw Continue{static_cast<int32_t>(std::min<int64_t>(s.next_limit, max_int))};
  }
  std::vector<std::pair<int, int>> all;
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) all.push_back({it->from, it->to});
  const std::vector<std::vector<int>> sccs = tarjan(s.n, all);
  try {
    return assign_tight_sccs(s, sccs, terms);
  } catch (const Failed&) {
  }
  try_split_diseqs(s, diseqs, false);
  std::vector<std::pair<int, int>> tight;
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it)
    if (finite(s.d(it->to, it->from)) && s.d(it->to, it->from) <= -int64_t{it->weight})
      tight.push_back({it->from, it->to});
  const std::vector<std::vector<int>> tsccs = tarjan(s.n, tight);
  auto assign_reps = [&](const std::vector<std::vector<int>>& comps) {
    std::vector<int> rep(s.n);
    for (const auto& c : comps)
      for (int v : c) rep[v] = c.front();
    return rep;
  };
  const std::vector<int> rep_all = assign_reps(sccs), rep_tight = assign_reps(tsccs);
  for (auto it = s.edges.rbegin(); it != s.edges.rend(); ++it) {
    const DiffEdge& e = *it;
    if (rep_all[e.from] != rep_all[e.to] || rep_tight[e.from] == rep_tight[e.to]) continue;
    if (s.d(e.from, e.to) != e.weight) continue;
    if (e.hyp.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 495, 21);
    const Predicate q = VornDag::pLeq(e.hyp.right(), e.hyp.left());
    throw Split{q, e.hyp};
  }
  throw VornFail::failure("internal error: failed to find case split");
}

std::vector<Expression> vars(const DiffBoundState& s) { return s.vars; }

Num eval_expr(const DiffBoundState& s, Expression e, int src) {
  Num acc = 0;
  std::vector<std::pair<Expression, Num>> stack{{e, Num(1)}};
  while (!stack.empty()) {
    auto [x, m] = stack.back();
    stack.pop_back();
    switch (x.kind()) {
      case ExprKind::Constant:
        acc += m * x.num();
        break;
      case ExprKind::Sum:
        for (Expression y : x.args()) stack.push_back({y, m});
        break;
      case ExprKind::Coeff:
        stack.push_back({x.operand(), m * x.num()});
        break;
      default: {
        const int32_t* v = s.var_of.find_opt(x);
        if (!v) throw VornFail::failure("VornIDT.eval_expr: unknown term");
        acc += m * Num(s.d(src, *v));
      }
    }
  }
  return acc;
}

// A state over the literals of a refutation query; it adds no edge, so the
// answer is always Failed.
Proof query(Predicate q) {
  return ArithAtoms::refute_query<Inconsistent, Failed>(q, kSource, [](const std::vector<Predicate>& lits) {
    DiffBoundState s = make(lits, {}, 1073741823);
    while (!extract_equalities(s).empty()) {
    }
  });
}

void counterexample() {}

int64_t max_sep_vars(const DiffBoundState& s, int i, int j) { return s.d(i, j); }

int64_t max_sep_terms(const DiffBoundState& s, Expression t1, Expression t2) {
  auto a = idoffofterm(s, t1);
  auto b = idoffofterm(s, t2);
  if (!a || !b) throw VornFail::failure("bad expression");
  const int64_t d = s.d(a->first, b->first);
  return finite(d) ? d + b->second - a->second : none;
}

}  // namespace VornIDB2
