// Annotating a theory proof for one window of its hypotheses.
//
// Equality steps carry (a, b, c, d): roughly, a and b are B-terms standing
// for the two sides as far as B can name them, c collects what A must
// provide and d what the B-side reasoning relies on.  Inequality steps carry
// (x, gamma, rho): x is A's share of the inequality's sum.  The tables of
// rules are applied exactly, but for two mirrored cases: where a
// transitivity step links two applications of a function symbol that A does
// not have, the equalities of their arguments cross instead (see
// link_equality); and where it chains two congruences of a function symbol
// that B does not have through a middle term that applies it to a symbol A
// does not have, it is read as one congruence over the chained arguments
// (see halves and read_halves).  Two more keep the result an interpolant:
// an equality from two bounds puts into gamma only what B derives by itself
// (see given_R); and a proof through a straddling term, an application whose
// symbols no one partition of the hypotheses holds together, is read around
// the term where two congruences meet in it (see halves and regrouped), and
// else with the term's symbols ranged over the refuted cube (see
// create_cuts, note_if_straddling and widen).  Each annotation keeps, in its
// basis, the first straddling term it rests on, so that only a root resting
// on one widens the symbol ranges.  How the walk is organised is ours.
//
// The walk keeps an explicit stack and memoises each node's annotation for
// this call (one memo for equality steps, one for inequality steps): shared
// sub-proofs would otherwise be annotated once per path, which is
// exponential for congruences over shared terms, and deep transitivity
// chains would overflow the C stack.  Terms and formulas are hash-consed, so
// annotating a node again would only rebuild the same handles.  Whether a
// term is a B-term is memoised per call too, and checked without recursion.
// The partitions a term's symbols reach, which tell whether it straddles,
// are kept per term for the interpolator and made from its subterms' entries,
// so a term nested d deep costs d steps in all, not d per application; what
// the test of a chain's middle term (a_function_over_b) meets among a
// term's symbols is kept per term for the call the same way.  Chained
// congruences nest as deep as their terms and are read on an explicit stack
// too.
//
// The cuts of one refutation (`create_cuts`) are windows (0, t) read for
// t = 0, 1, 2, ...  Every test a rule makes on the window is a threshold in
// t: a hypothesis is in A from its partition on, a symbol is in B up to its
// highest partition, a term is a B-term up to the lowest such bound of its
// symbols.  So each step's annotation is kept with the span of t over which
// all tests made for it, and for its premises, give the same answers; a
// later cut inside that span takes it as it is, and only the steps whose
// span ended are annotated again.  An annotation taken over would only have
// looked up the nodes it made before, so the nodes made, and their order,
// are those of a walk over the whole proof.  Normal forms and conjunctions
// already built are kept in flat tables for the same reason: building them
// again would only find the same nodes.  The walk builds them through its
// members cached_comb, cached_sub_term, cached_add_term, cached_minus_term and
// cached_conj, which give what the free functions of the same names (less
// the prefix) give, and keep it.
#include "VornInterpolate2.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_set>

#include "VornFail.h"
#include "VornIntern.h"
#include "VornLinear.h"

namespace VornInterpolate2 {

using VornDag::ExprKind;
using VornDag::PredKind;
using VornProof::Rule;

Expression term_of_int(int32_t n) { return VornDag::eConstant(VornDag::Num(n)); }
Expression sub_term(Expression a, Expression b) { return VornLinear::comb(1, a, -1, b); }
Expression add_term(Expression a, Expression b) { return VornLinear::comb(1, a, 1, b); }
Expression minus_term(Expression a) { return sub_term(VornDag::eZero(), a); }
Predicate conj(Predicate a, Predicate b) { return VornDag::pAnd({a, b}); }
Predicate conj_list(const std::vector<Predicate>& l) { return VornDag::pAnd(l); }

Predicate implies(Predicate a, Predicate b) {
  Predicate na = VornDag::pNot(a);
  return VornDag::pOr({na, b});
}

Predicate eq(Expression a, Expression b) { return a == b ? VornDag::pTrue() : VornDag::pEquality(a, b); }

namespace {

struct EqAnn {
  Expression s, t;  // the conclusion s = t
  Expression a, b;  // the annotation's terms
  Predicate c, d;   // the annotation's formulas
};

struct LeqAnn {
  Expression t;      // the conclusion 0 <= t
  Expression x;      // the annotation's term
  Predicate g, r;    // gamma and rho
};

// An annotation met outside the span it holds for: the kept annotations
// cannot serve this cut, which is then read from scratch.  Never thrown as
// the walk stands (see interpolate).
struct Stale {};

// The root's annotation rests on a straddling term whose symbols are ranged
// over the hypotheses alone: they are ranged over the context too, and the
// windows are read again.
struct StraddlingRoot {
  Expression term;  // the straddling term
};

VornFail::Fatal unknown_eq() { return VornFail::failure("interpolate: unknown equality rule"); }
VornFail::Fatal unknown_leq() { return VornFail::failure("interpolate: unknown inequality rule"); }


// A span of cut positions t, both ends inclusive.
struct Span {
  int from = INT_MIN;  // first t
  int until = INT_MAX;  // last t
  bool holds(int t) const { return from <= t && t <= until; }
  void narrow(Span o) {
    from = std::max(from, o.from);
    until = std::min(until, o.until);
  }
};

// What an annotation depends on besides the annotations it is made from:
// the cuts over which every test made for it, and for its premises, gives
// the same answer, and the first straddling term it, or a premise, rests on.
struct Basis {
  Span span;             // the cuts it holds for
  Expression straddler;  // the first straddling term it rests on, or null
  // Notes that the annotation rests on the straddling term e (or on none,
  // when e is null); a term found earlier stays the one it rests on.
  void rest_on(Expression e) {
    if (straddler.is_null()) straddler = e;
  }
  // Notes that the annotation depends on what `used`, the basis of an
  // annotation it is made from, depends on.
  void take(const Basis& used) {
    span.narrow(used.span);
    rest_on(used.straddler);
  }
};

struct EqEntry {
  EqAnn ann;    // the annotation
  Basis basis;  // what it depends on
};
struct LeqEntry {
  LeqAnn ann;       // the annotation
  Basis basis;      // what it depends on
  LeqAnn from[2];   // a linear step: the annotations of its premises it was made from
};

// The partitions the symbols of a term reach: it straddles when the
// highest of their lowest partitions exceeds the lowest of their highest.
// Symbols of no literal are left out; a term without others reaches all.
struct Reach {
  int most_lo = INT_MIN;   // highest lowest partition of its symbols
  int least_hi = INT_MAX;  // lowest highest partition of its symbols
  // Takes in the symbols that o covers: the Reach of a term is that of its
  // function symbol with those of its subterms taken in.
  void include(Reach o) {
    most_lo = std::max(most_lo, o.most_lo);
    least_hi = std::min(least_hi, o.least_hi);
  }
};

// What a walk over the symbols of a term, in the order of its support, meets
// up to the first symbol that A does not have (symbols of no literal count as
// A's and have no bound).
struct Apart {
  int before = INT_MIN;  // highest lowest partition of the symbols before it
  int at = INT_MAX;      // its lowest partition
  bool found = false;    // whether there is such a symbol
};

struct IdHash {
  uint64_t operator()(int32_t k) const { return VornIntern::mix(0x51, static_cast<uint32_t>(k)); }
};
struct PairHash {
  uint64_t operator()(uint64_t k) const { return VornIntern::mix(0x52, k); }
};

// Linear combination a * e1 + b * e2, by the factors and the terms' ids.
struct CombKey {
  int32_t a, e1, b, e2;
  bool operator==(const CombKey&) const = default;
};
struct CombHash {
  uint64_t operator()(const CombKey& k) const {
    uint64_t h = VornIntern::mix(static_cast<uint32_t>(k.a), static_cast<uint32_t>(k.e1));
    return VornIntern::mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(k.b)) << 32) | static_cast<uint32_t>(k.e2));
  }
};

// A step of the proof with its entry in the memo (Memo::order lists the
// steps in the order a walk over the whole proof annotates them).
struct Step {
  Proof p;               // the step
  EqEntry* eq = nullptr;   // its entry, as an equality step
  LeqEntry* leq = nullptr;  // its entry, as an inequality step
};

// Annotations of one walk, or, for cuts, of every walk so far.
struct Memo {
  VornIntern::FlatMap<int32_t, EqEntry, IdHash> eqs;    // proof id -> annotation as an equality step
  VornIntern::FlatMap<int32_t, LeqEntry, IdHash> leqs;  // proof id -> annotation as an inequality step
  std::map<std::tuple<int32_t, bool, int32_t, bool>, EqEntry> chains;  // chained congruences (see halves)
  // For cuts, once a walk has annotated the whole proof: every step in the
  // order of that walk.  A later cut re-annotates the steps whose span
  // ended, and only those, in this order: every step above such a step
  // has a narrower span and is re-annotated too, so this is the order in
  // which the walk would reach them.  No entry is added after the first
  // walk, so the entries stay where they are.
  std::vector<Step> order;
};

}  // namespace

struct CutCache {
  VornIntern::FlatMap<CombKey, Expression, CombHash> combs;  // normal forms computed so far
  VornIntern::FlatMap<uint64_t, Predicate, PairHash> conjs;  // (id a, id b) -> And[a; b]
  VornIntern::FlatMap<int32_t, int32_t, IdHash> b_bounds;    // term id -> B-term bound (see Walk::bound)
  VornIntern::FlatMap<int32_t, int32_t, IdHash> supports;    // predicate id -> index in `support_sets`
  std::vector<std::vector<std::string>> support_sets;        // supports of interpolant pieces and context literals
  Memo memo;          // annotations of the cuts read so far
  int last = INT_MIN;  // the last cut read
  VornIntern::FlatMap<int32_t, Reach, IdHash> reaches;  // term id -> the partitions its symbols reach (see straddles)
  VornIntern::FlatMap<int32_t, int32_t, IdHash> trues;  // predicate id -> 1 when built of true and And alone, else 0
  bool widened = false;  // some symbols are ranged over the context too, in `wide_sym_range`
  int widenings = 0;     // how often the symbol ranges were widened
  // Once widened, the symbol ranges the walks read in place of the
  // interpolator's sym_range: the same ranges over the hypotheses, but for
  // the symbols of straddling terms, which are ranged over the context
  // literals as well.
  SymRange wide_sym_range;
  std::unordered_set<std::string> widened_syms;      // the symbols ranged over the context
  std::vector<std::pair<Predicate, int>> context;    // the context, once read
};

namespace {
std::shared_ptr<CutCache> new_cache() { return std::make_shared<CutCache>(); }
}  // namespace

// Widens the range of the symbol s to include pos.
void widen_range(SymRange& sym_range, const std::string& s, int pos) {
  auto [slot, fresh] = sym_range.emplace(s, std::make_pair(pos, pos));
  if (!fresh) {
    slot->second.first = std::min(slot->second.first, pos);
    slot->second.second = std::max(slot->second.second, pos);
  }
}

// Widens the range of each symbol of l to include pos.
void cover(SymRange& sym_range, Predicate l, int pos) {
  for (const std::string& s : VornDag::PredicateOps::support(l)) widen_range(sym_range, s, pos);
}

Interpolator create(const std::vector<Predicate>& hypotheses, Proof proof) {
  Interpolator it;
  it.proof = proof;
  it.cache = new_cache();
  for (size_t i = 0; i < hypotheses.size(); i++) {
    int pos = static_cast<int>(i);
    it.hyp_index.add(hypotheses[i], pos);
    cover(it.sym_range, hypotheses[i], pos);
  }
  return it;
}

// A literal listed in several partitions counts, as in the list that
// `create` would be given, by its last place there: its highest partition.
// A symbol's range is that of the partitions of the literals holding it.
Interpolator create_cuts(const std::vector<Predicate>& hypotheses, const std::vector<int>& parts, Proof proof,
                         Context context) {
  Interpolator it;
  it.proof = proof;
  it.by_part = true;
  it.cache = new_cache();
  it.context = std::move(context);
  for (size_t i = 0; i < hypotheses.size(); i++) {
    int part = parts[i];
    if (int* known = it.hyp_index.find_opt(hypotheses[i])) {
      *known = std::max(*known, part);
    } else {
      it.hyp_index.add(hypotheses[i], part);
    }
    cover(it.sym_range, hypotheses[i], part);
  }
  return it;
}

namespace {

struct Walk {
  const Interpolator& it;                        // the proof and its hypotheses
  const SymRange& sym_range;                     // it.sym_range, or once widened cache.wide_sym_range
  int lo, hi;                                    // the window
  CutCache& cache;                               // normal forms, conjunctions, B-term bounds
  Memo& memo;                                    // annotations: of this walk, or kept between cuts
  bool cuts;                                     // a window (0, hi) of create_cuts: spans are tracked
  Basis basis;                                   // of the annotation under way; empty between steps
  VornDag::ExpressionOps::Table<bool> b_terms;   // term -> whether it is a B-term (this window)
  std::optional<std::unordered_set<std::string>> a_syms;  // symbols of the window's hypotheses
  VornIntern::FlatMap<int32_t, Apart, IdHash> aparts;     // term id -> see a_function_over_b

  Walk(const Interpolator& i, int l, int h, CutCache& c, Memo& m, bool k)
      : it(i),
        sym_range(c.widened ? c.wide_sym_range : i.sym_range),
        lo(l),
        hi(h),
        cache(c),
        memo(m),
        cuts(k),
        b_terms(251) {}

  // Records that the answer v of a test holds for t >= bound exactly when v.
  void from_bound(bool v, int bound) {
    if (!cuts) return;
    if (v) basis.span.from = std::max(basis.span.from, bound);
    else basis.span.until = std::min(basis.span.until, bound - 1);
  }
  // Records that the answer v of a test holds for t < bound exactly when v.
  void below_bound(bool v, int bound) {
    if (!cuts) return;
    if (v) basis.span.until = std::min(basis.span.until, bound - 1);
    else basis.span.from = std::max(basis.span.from, bound);
  }

  // A symbol that no hypothesis contains counts as A's: the proof may pass
  // through a term that is 0 by arithmetic alone (3w - 3w), taken from a
  // cube literal the refutation does not use.  Neither side constrains such
  // a symbol, so giving it to A is as if A held a trivial fact about it; the
  // annotation then keeps it out of the interpolant.
  bool sym_in_B(const std::string& s) {
    auto r = sym_range.find(s);
    if (r == sym_range.end()) return false;
    if (r->second.first < lo) return true;
    bool v = r->second.second > hi;
    below_bound(v, r->second.second);
    return v;
  }

  // Whether s occurs in a hypothesis inside the window.  The symbols of the
  // window are gathered on first use: only link_equality asks.  By
  // partitions, windows start at 0: the lowest partition of s tells.
  bool sym_in_A(const std::string& s) {
    if (it.by_part) {
      auto r = sym_range.find(s);
      if (r == sym_range.end()) return true;
      bool v = r->second.first <= hi;
      from_bound(v, r->second.first);
      return v;
    }
    if (sym_range.find(s) == sym_range.end()) return true;
    return window_syms().count(s) > 0;
  }
  const std::unordered_set<std::string>& window_syms() {
    if (!a_syms) {
      a_syms.emplace();
      it.hyp_index.iter([&](const Predicate& l, int pos) {
        if (lo <= pos && pos <= hi)
          for (const std::string& x : VornDag::PredicateOps::support(l)) a_syms->insert(x);
      });
    }
    return *a_syms;
  }

  bool pred_in_A(Predicate l) {
    int pos = it.hyp_index.find(l);
    bool v = lo <= pos && pos <= hi;
    if (pos >= 0) from_bound(v, pos);
    return v;
  }

  // For cuts: the bound below which e is a B-term, the lowest over its
  // symbols (a symbol of no hypothesis never is one, a constant always), or
  // INT_MIN + 1 when e holds an if-then-else, which the plain test must meet.
  static constexpr int kIte = INT_MIN + 1;
  int bound(Expression root) {
    if (int32_t* known = cache.b_bounds.find(root.id())) return *known;
    int b = INT_MAX;
    std::vector<Expression> stack{root};
    while (!stack.empty() && b != kIte) {
      Expression e = stack.back();
      stack.pop_back();
      if (int32_t* known = cache.b_bounds.find(e.id())) {
        b = *known == kIte ? kIte : std::min(b, *known);
        continue;
      }
      auto sym = [&](const std::string& n) {
        auto r = sym_range.find(n);
        if (r == sym_range.end()) b = std::min(b, INT_MIN + 2);  // never a B-term
        else if (r->second.first >= 0) b = std::min(b, r->second.second);
      };
      switch (e.kind()) {
        case ExprKind::Constant: break;
        case ExprKind::Variable: sym(e.name()); break;
        case ExprKind::Ite: b = kIte; break;
        case ExprKind::Application: sym(e.name()); [[fallthrough]];
        case ExprKind::Sum:
          for (Expression a : e.args()) stack.push_back(a);
          break;
        case ExprKind::Coeff: stack.push_back(e.operand()); break;
      }
    }
    cache.b_bounds.insert(root.id(), b);
    return b;
  }

  // Notes that the annotation under way rests on e, a term of the proof,
  // when e straddles.
  void note_if_straddling(Expression e) {
    if (straddles(e)) basis.rest_on(e);
  }
  // Whether e is a straddling term: an application that lies on no one side
  // at every cut, since no partition holds every symbol of it (symbols of
  // no literal constrain nothing and are left out).  Asked only with a
  // context, over which the symbols of such a term can then be ranged (see
  // create_cuts).
  bool straddles(Expression e) {
    if (!it.context || e.kind() != ExprKind::Application) return false;
    Reach r = reach(e);
    return r.most_lo > r.least_hi;
  }

  // The Reach of e, kept per term for the interpolator until the symbol
  // ranges widen: walking the whole term for each new application would be
  // quadratic in its depth.
  Reach reach(Expression e) {
    auto leaf = [&](Expression x) {
      auto s = sym_range.find(x.name());
      return s == sym_range.end() ? Reach{} : Reach{s->second.first, s->second.second};
    };
    auto extend = [](Reach v, Reach w) {
      v.include(w);
      return v;
    };
    return term_entry(cache.reaches, e, leaf, extend);
  }

  // The entry of root in `entries`, made from the entries of its subterms:
  // leaf(e) gives that of the symbol of a variable or application, and
  // extend(v, w) returns v, which covers the term's symbol and its earlier
  // subterms, extended by the entry w of its next subterm.  Terms are read
  // in the order of their support, so the entry can also tell what a walk
  // over the support meets first.  The proof builds its applications over
  // subterms already met, so their entries are usually there; otherwise they
  // are made first, on an explicit stack, since terms may be as deep as the
  // input.  An if-then-else fails, as the support of the term does.
  template <class V, class Leaf, class Extend>
  V term_entry(VornIntern::FlatMap<int32_t, V, IdHash>& entries, Expression root, Leaf leaf, Extend extend) {
    if (V* known = entries.find(root.id())) return *known;
    std::vector<Expression> stack;  // terms whose entries are wanted, each below its subterms
    // Enters and returns the entry of e when its subterms have theirs; else
    // pushes the subterms that have none and returns none.
    auto settle = [&](Expression e) -> std::optional<V> {
      V v{};
      bool ready = true;
      auto subterm = [&](Expression x) {
        if (V* known = entries.find(x.id())) {
          v = extend(v, *known);
        } else {
          stack.push_back(x);
          ready = false;
        }
      };
      switch (e.kind()) {
        case ExprKind::Constant: break;
        case ExprKind::Ite: throw VornFail::failure("VornDag.ExpressionOps.support: Ite not supported");
        case ExprKind::Variable: v = leaf(e); break;
        case ExprKind::Application:
          v = leaf(e);
          for (Expression x : e.args()) subterm(x);
          break;
        case ExprKind::Sum:
          for (Expression x : e.args()) subterm(x);
          break;
        case ExprKind::Coeff: subterm(e.operand()); break;
      }
      if (!ready) return std::nullopt;
      entries.insert(e.id(), v);
      return v;
    };
    if (std::optional<V> v = settle(root)) return *v;
    stack.insert(stack.begin(), root);
    while (!stack.empty()) {
      Expression e = stack.back();
      if (entries.find(e.id()) || settle(e)) stack.pop_back();
    }
    return *entries.find(root.id());
  }

  bool term_in_B(Expression e) {
    if (!cuts) return plain_term_in_B(e);
    int b = bound(e);
    if (b == kIte) {
      bool v = plain_term_in_B(e);
      basis.span.narrow(Span{hi, hi});
      return v;
    }
    bool v = hi < b;
    below_bound(v, b);
    return v;
  }

  // Whether e is built from constants and B-symbols only.  Children are
  // examined left to right and the first that is not a B-term decides, as
  // a short-circuit conjunction would.
  bool plain_term_in_B(Expression root) {
    struct Frame {
      Expression e;  // the term
      size_t next;   // 0 before its own test, then 1 + index of the child to look at
    };
    std::vector<Frame> stack{{root, 0}};
    bool last = false;  // result of the frame decided last
    // Decides the top frame's term as v, keeps that and pops the frame.
    auto decide = [&](bool v) {
      b_terms.add(stack.back().e, v);
      last = v;
      stack.pop_back();
    };
    while (!stack.empty()) {
      Frame& f = stack.back();
      Expression e = f.e;
      if (f.next == 0) {
        if (const bool* known = b_terms.find_opt(e)) {
          last = *known;
          stack.pop_back();
          continue;
        }
        switch (e.kind()) {
          case ExprKind::Constant: decide(true); continue;
          case ExprKind::Variable: decide(sym_in_B(e.name())); continue;
          case ExprKind::Ite: throw VornFail::match_failure("vornInterpolate2", 121, 6);
          case ExprKind::Application:
            if (!sym_in_B(e.name())) {
              decide(false);
              continue;
            }
            break;
          default: break;
        }
        f.next = 1;
      } else if (!last) {
        decide(false);
        continue;
      }
      size_t n = e.kind() == ExprKind::Coeff ? 1 : e.args().size();
      size_t i = f.next - 1;
      if (i == n) {
        decide(true);
        continue;
      }
      f.next++;
      Expression child = e.kind() == ExprKind::Coeff ? e.operand() : e.args()[i];
      stack.push_back(Frame{child, 0});
    }
    return last;
  }

  // The equality that A supplies to link l and r, two B-terms standing for
  // the middle term of a transitivity step.  Where both are applications of
  // one function symbol that no hypothesis of A contains, A cannot state
  // their equality: f is free on the A side, so A has derived it from the
  // equality of the arguments (congruence applied to each A-equality before
  // chaining).  Those argument equalities, taken apart the same way, cross
  // instead; B gets the application equality back by congruence.
  Predicate link_equality(Expression l, Expression r) {
    // Whether the equality of x and y crosses as those of their arguments.
    auto by_arguments = [&](Expression x, Expression y) {
      return x.kind() == ExprKind::Application && y.kind() == ExprKind::Application && x.name() == y.name() &&
             x.args().size() == y.args().size() && !sym_in_A(x.name());
    };
    if (l == r || !by_arguments(l, r)) return eq(l, r);
    std::vector<Predicate> equalities;
    std::vector<std::pair<Expression, Expression>> stack{{l, r}};
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (x == y) continue;
      if (!by_arguments(x, y)) {
        equalities.push_back(VornDag::pEquality(x, y));
        continue;
      }
      for (size_t i = x.args().size(); i-- > 0;) stack.emplace_back(x.args()[i], y.args()[i]);
    }
    if (equalities.empty()) return VornDag::pTrue();
    if (equalities.size() == 1) return equalities[0];
    return conj_list(equalities);
  }

  // The normal form of a * e1 + b * e2 (VornLinear::comb), computed once per
  // interpolator.
  Expression cached_comb(int32_t a, Expression e1, int32_t b, Expression e2) {
    CombKey key{a, e1.id(), b, e2.id()};
    if (Expression* known = cache.combs.find(key)) return *known;
    Expression r = VornLinear::comb(a, e1, b, e2);
    cache.combs.insert(key, r);
    return r;
  }
  // And[a; b] (the free conj), built once per interpolator.
  Predicate cached_conj(Predicate a, Predicate b) {
    uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(a.id())) << 32) | static_cast<uint32_t>(b.id());
    if (Predicate* known = cache.conjs.find(key)) return *known;
    Predicate r = VornDag::pAnd({a, b});
    cache.conjs.insert(key, r);
    return r;
  }
  // The free sub_term, add_term and minus_term through cached_comb.
  Expression cached_sub_term(Expression a, Expression b) { return cached_comb(1, a, -1, b); }
  Expression cached_add_term(Expression a, Expression b) { return cached_comb(1, a, 1, b); }
  Expression cached_minus_term(Expression a) { return cached_sub_term(VornDag::eZero(), a); }

  // A step annotated in this window, or kept from an earlier cut it holds for.
  bool known(Proof p, bool equality) {
    if (equality) {
      EqEntry* e = memo.eqs.find(p.id());
      return e && (!cuts || e->basis.span.holds(hi));
    }
    LeqEntry* e = memo.leqs.find(p.id());
    return e && (!cuts || e->basis.span.holds(hi));
  }
  // The entry of the equality premise p, its annotation read backwards (as
  // a symmetry step over p would read it) when flip.  Its span bounds the
  // annotation under way; the straddling term it rests on is the caller's
  // to take in, once it uses the annotation.
  EqEntry eq_entry(Proof p, bool flip) {
    EqEntry* e = memo.eqs.find(p.id());
    if (!e) throw VornFail::not_found();
    if (cuts && !e->basis.span.holds(hi)) throw Stale{};
    basis.span.narrow(e->basis.span);
    EqEntry r = *e;
    if (flip) r.ann = {r.ann.t, r.ann.s, r.ann.b, r.ann.a, r.ann.c, r.ann.d};
    return r;
  }
  // The annotation of a premise (the equality p read backwards when flip);
  // the annotation under way depends on what it depends on.
  EqAnn eq_of(Proof p, bool flip = false) {
    EqEntry e = eq_entry(p, flip);
    basis.rest_on(e.basis.straddler);
    return e.ann;
  }
  LeqAnn leq_of(Proof p) {
    LeqEntry* e = memo.leqs.find(p.id());
    if (!e) throw VornFail::not_found();
    if (cuts && !e->basis.span.holds(hi)) throw Stale{};
    basis.take(e->basis);
    return e->ann;
  }

  // Checks that p is a step of the wanted kind and pushes the premises that
  // its rule annotates, first premise on top.
  void expand(Proof p, bool equality, std::vector<std::tuple<Proof, bool, bool>>& stack) {
    auto push = [&](Proof q, bool e) { stack.emplace_back(q, e, false); };
    Rule r = p.rule();
    if (equality) {
      switch (r) {
        case Rule::Hypothesis:
          if (p.literal().kind() != PredKind::Equality) throw unknown_eq();
          return;
        case Rule::EqRefl: return;
        case Rule::EqSymm:
        case Rule::EqTrans:
        case Rule::EqCong: {
          auto ps = p.premises();
          for (auto q = ps.rbegin(); q != ps.rend(); ++q) push(*q, true);
          return;
        }
        case Rule::EqLeq:
          if (p.p1().rule() != Rule::LeqRewrite || p.p2().rule() != Rule::LeqRewrite ||
              p.p1().literal().kind() != PredKind::Leq)
            throw unknown_eq();
          push(p.p2(), false);
          push(p.p1(), false);
          return;
        default: throw unknown_eq();
      }
    }
    switch (r) {
      case Rule::Hypothesis: {
        Predicate l = p.literal();
        if (l.kind() == PredKind::Leq) return;
        if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Leq) return;
        throw unknown_leq();
      }
      case Rule::LeqRefl: return;
      case Rule::LeqLinear:
        push(p.p2(), false);
        push(p.p1(), false);
        return;
      case Rule::LeqRewrite:
        if (p.literal().kind() != PredKind::Leq) throw unknown_leq();
        push(p.p1(), false);
        return;
      case Rule::LeqEq: push(p.p1(), true); return;
      case Rule::Contra: push(p.p1(), true); return;  // the disequality is rebuilt, not read
      default: throw unknown_leq();
    }
  }

  // The transitivity rule over the annotations of s = t and t = u.
  EqAnn trans_rule(const EqAnn& e1, const EqAnn& e2) {
    if (!(e1.a == e1.t) && !(e2.b == e1.t)) {
      Predicate c = cached_conj(e1.c, e2.c);
      Predicate dd = cached_conj(e1.d, e2.d);
      Predicate link = link_equality(e1.b, e2.a);
      Predicate d = cached_conj(dd, link);
      return {e1.s, e2.t, e1.a, e2.b, c, d};
    }
    Expression a = e1.a == e1.t ? e2.a : e1.a;
    Expression b = e2.b == e1.t ? e1.b : e2.b;
    Predicate c = cached_conj(e1.c, e2.c);
    Predicate d = cached_conj(e1.d, e2.d);
    return {e1.s, e2.t, a, b, c, d};
  }

  // The congruence rule for f over the annotations of its argument equalities.
  EqAnn cong_rule(const std::string& f, const std::vector<EqAnn>& es) {
    std::vector<Expression> ss, ts, as, bs;
    std::vector<Predicate> cs, ds;
    for (const EqAnn& e : es) {
      ss.push_back(e.s);
      ts.push_back(e.t);
      as.push_back(e.a);
      bs.push_back(e.b);
      cs.push_back(e.c);
      ds.push_back(e.d);
    }
    Expression fs = VornDag::eApplication(f, ss);
    Expression ft = VornDag::eApplication(f, ts);
    note_if_straddling(fs);
    note_if_straddling(ft);
    if (term_in_B(fs) || term_in_B(ft)) {
      Expression fa = VornDag::eApplication(f, as);
      Expression fb = VornDag::eApplication(f, bs);
      Predicate c = conj_list(cs);
      Predicate d = conj_list(ds);
      return {fs, ft, fa, fb, c, d};
    }
    Predicate call = conj_list(cs);
    std::vector<Predicate> links;
    for (const EqAnn& e : es) {
      if (term_in_B(e.a) && term_in_B(e.b)) {
        Predicate nd = VornDag::pNot(e.d);
        Predicate same = VornDag::pEquality(e.a, e.b);
        Predicate link = VornDag::pOr({nd, same});
        links.push_back(link);
      } else {
        links.push_back(VornDag::pTrue());
      }
    }
    Predicate lall = conj_list(links);
    Predicate c = cached_conj(call, lall);
    Predicate d = conj_list(ds);
    return {fs, ft, ft, fs, c, d};
  }

  // Whether m, the middle term of a transitivity step, is an application of
  // a function symbol that B does not have to a term that names a symbol A
  // does not have.  The symbols are asked in the order of m's support, up to
  // the first that A does not have, as sym_in_A asks them; what that walk
  // meets is kept per term for this walk (see Apart), so that the middle
  // terms of a nest of chained congruences cost their depth once.
  bool a_function_over_b(Expression m) {
    if (m.kind() != ExprKind::Application || sym_in_B(m.name())) return false;
    auto leaf = [&](Expression x) {
      Apart a;
      auto r = sym_range.find(x.name());
      if (r == sym_range.end()) return a;  // A's, and no bound
      bool in_a = it.by_part ? r->second.first <= hi : window_syms().count(x.name()) > 0;
      if (in_a) a.before = r->second.first;
      else a = Apart{INT_MIN, r->second.first, true};
      return a;
    };
    auto extend = [](Apart v, Apart w) {
      if (v.found) return v;
      w.before = std::max(v.before, w.before);
      return w;
    };
    Apart a = term_entry(aparts, m, leaf, extend);
    if (it.by_part) {
      from_bound(true, a.before);
      if (a.found) from_bound(false, a.at);
    }
    return a.found;
  }

  // The two halves s = t and t = u of a transitivity step, each read
  // backwards where flipped and stripped of its symmetry steps.
  struct Halves {
    Proof p1;                   // the step s = t
    bool f1;                    // read backwards
    Proof p2;                   // the step t = u
    bool f2;                    // read backwards
    EqAnn e1, e2;               // their annotations
    Expression rests1, rests2;  // the straddling terms these rest on, or null
    bool straddling_middle;     // t is a straddling term
    bool chained;               // read as one congruence over the chained arguments
  };

  // A chain of congruences under way: the halves, and the annotations of
  // the argument pairs chained so far.
  struct Chain {
    Proof p1;               // the first congruence
    bool f1;                // read backwards
    Proof p2;               // the second congruence
    bool f2;                // read backwards
    Basis outer;            // the basis of the annotation it is read for, set aside
    std::vector<EqAnn> es;  // annotations of the chained argument pairs
  };

  // An annotation kept with its own basis (that of a step of the walk, or
  // of a chain of congruences) is read between open_basis, which sets the
  // basis under way aside and starts an empty one, and close_basis, which
  // puts the one set aside back and returns the one just read.
  Basis open_basis() { return std::exchange(basis, Basis{}); }
  Basis close_basis(Basis outer) { return std::exchange(basis, outer); }

  // The halves p1 (backwards when f1) and p2 (backwards when f2) of a
  // transitivity step.  They are chained where both are congruences of one
  // function symbol whose middle term t either straddles, or applies a
  // function symbol that B does not have to a symbol that A does not have.
  // In the second case the argument equalities of t would name B's symbols
  // in the conditions; in the first, t is a term of the cube that no
  // hypothesis holds, met where the congruence closure took a detour
  // through it: f(u) = f(w) = f(v) from u = w and w = v.  Chained, the step
  // is read as the congruence over the chained argument equalities, so B
  // supplies the equalities of the outer arguments (u = w from u = y and
  // w = y), and the proof no longer passes through t.  Read by partitions
  // with a context, a middle term of the second kind straddles as well,
  // unless no hypothesis holds its function symbol: a function symbol of
  // the hypotheses that B does not have lies in partitions up to the cut,
  // and a symbol that A does not have in partitions after it.
  Halves halves(Proof p1, bool f1, Proof p2, bool f2) {
    EqEntry r1 = eq_entry(p1, f1);
    EqEntry r2 = eq_entry(p2, f2);
    strip(p1, f1);
    strip(p2, f2);
    Halves h{p1, f1, p2, f2, r1.ann, r2.ann, r1.basis.straddler, r2.basis.straddler, false, false};
    h.straddling_middle = straddles(h.e1.t);
    h.chained = congruences(p1, p2) && (h.straddling_middle || a_function_over_b(h.e1.t));
    return h;
  }

  // The rule EqTrans over p1 (backwards when f1) and p2 (backwards when
  // f2).  When its middle term straddles but the halves are not chained, a
  // congruence may still end the one half and start the other: the step is
  // then regrouped around them (see regrouped).  Only a proof that still
  // rests on a straddling term needs the symbols ranged over the cube.
  EqAnn trans(Proof p1, bool f1, Proof p2, bool f2) {
    Halves h = halves(p1, f1, p2, f2);
    if (!h.chained && h.straddling_middle)
      if (std::optional<EqAnn> r = regrouped(h)) return *r;
    return read_halves(h);
  }

  // The transitivity step over p1 and p2 as it stands, without regrouping:
  // regrouped reads the congruences it brings together with it.
  EqAnn plain_trans(Proof p1, bool f1, Proof p2, bool f2) { return read_halves(halves(p1, f1, p2, f2)); }

  // The annotation of the transitivity step of `top`: by the transitivity
  // rule over its halves, or, where they are chained, by the congruence rule
  // over the chained argument pairs, each of which is such a step in turn.
  // Such chains are annotated once per call.  They nest as deep as the terms
  // do, so the chains under way are kept on an explicit stack; each is
  // finished, as a recursion would finish it, once its argument pairs are.
  EqAnn read_halves(const Halves& top) {
    std::vector<Chain> chains;  // chains under way, innermost on top
    std::optional<EqAnn> done = start(top, chains);
    while (!chains.empty()) {
      Chain& c = chains.back();
      if (done) c.es.push_back(*done);
      auto qs1 = c.p1.premises(), qs2 = c.p2.premises();
      size_t i = c.es.size();
      if (i < qs1.size()) {
        Halves h = halves(qs1[i], c.f1, qs2[i], c.f2);
        done = start(h, chains);
        continue;
      }
      EqAnn e = cong_rule(c.p1.symbol(), c.es);
      Basis own = close_basis(c.outer);
      basis.take(own);
      memo.chains.insert_or_assign(std::make_tuple(c.p1.id(), c.f1, c.p2.id(), c.f2), EqEntry{e, own});
      chains.pop_back();
      done = e;
    }
    return *done;
  }

  // The annotation of the halves h when it is at hand: by the transitivity
  // rule, or, for chained halves, kept from an earlier reading.  Else none,
  // and the chain of their argument pairs is pushed onto `chains`; it does
  // not rest on the halves' own annotations.
  std::optional<EqAnn> start(const Halves& h, std::vector<Chain>& chains) {
    if (!h.chained) {
      basis.rest_on(h.rests1);
      basis.rest_on(h.rests2);
      return trans_rule(h.e1, h.e2);
    }
    auto known = memo.chains.find(std::make_tuple(h.p1.id(), h.f1, h.p2.id(), h.f2));
    if (known != memo.chains.end() && (!cuts || known->second.basis.span.holds(hi))) {
      basis.take(known->second.basis);
      return known->second.ann;
    }
    Basis outer = open_basis();
    chains.push_back(Chain{h.p1, h.f1, h.p2, h.f2, outer, {}});
    return std::nullopt;
  }

  // p read backwards when f, without its symmetry steps.
  static void strip(Proof& p, bool& f) {
    while (p.rule() == Rule::EqSymm) {
      p = p.p1();
      f = !f;
    }
  }
  static bool congruences(Proof p1, Proof p2) {
    return p1.rule() == Rule::EqCong && p2.rule() == Rule::EqCong && p1.symbol() == p2.symbol() &&
           p1.premises().size() == p2.premises().size();
  }

  // The transitivity step of h, whose middle term straddles, read as the
  // last step of its first half chained with the first step of its second,
  // one level down, when both are congruences of one symbol and either half
  // is itself a transitivity step; none otherwise.  The proof of
  // f(u) = f(v) through u = v does not pass through the middle term.
  std::optional<EqAnn> regrouped(const Halves& h) {
    std::optional<std::pair<Proof, bool>> rest1, rest2;  // what is left of either side
    Proof last1 = h.p1, first2 = h.p2;
    bool lf1 = h.f1, ff2 = h.f2;
    if (h.p1.rule() == Rule::EqTrans) {  // read backwards, p1.p2 comes first
      rest1 = h.f1 ? std::make_pair(h.p1.p2(), true) : std::make_pair(h.p1.p1(), false);
      last1 = h.f1 ? h.p1.p1() : h.p1.p2();
    }
    if (h.p2.rule() == Rule::EqTrans) {
      rest2 = h.f2 ? std::make_pair(h.p2.p1(), true) : std::make_pair(h.p2.p2(), false);
      first2 = h.f2 ? h.p2.p2() : h.p2.p1();
    }
    strip(last1, lf1);
    strip(first2, ff2);
    if (!(rest1 || rest2) || !congruences(last1, first2)) return std::nullopt;
    EqAnn e = plain_trans(last1, lf1, first2, ff2);
    if (rest1) {
      EqAnn r1 = eq_of(rest1->first, rest1->second);
      e = trans_rule(r1, e);
    }
    if (rest2) {
      EqAnn r2 = eq_of(rest2->first, rest2->second);
      e = trans_rule(e, r2);
    }
    return e;
  }

  EqAnn eq_rule(Proof p) {
    Predicate tt = VornDag::pTrue();
    switch (p.rule()) {
      case Rule::Hypothesis: {
        Predicate l = p.literal();
        Expression s = l.left(), t = l.right();
        if (!pred_in_A(l)) return {s, t, s, t, tt, tt};
        bool bs = term_in_B(s);
        bool bt = term_in_B(t);
        return {s, t, bs ? s : t, bt ? t : s, tt, bs && bt ? l : tt};
      }
      case Rule::EqRefl:
        note_if_straddling(p.expr());
        return {p.expr(), p.expr(), p.expr(), p.expr(), tt, tt};
      case Rule::EqSymm: return eq_of(p.p1(), true);
      case Rule::EqTrans: return trans(p.p1(), false, p.p2(), false);
      case Rule::EqCong: {
        std::vector<EqAnn> es;
        for (Proof q : p.premises()) es.push_back(eq_of(q));
        return cong_rule(p.symbol(), es);
      }
      case Rule::EqLeq: {
        Predicate l1 = p.p1().literal();
        Expression x = l1.left(), y = l1.right();
        note_if_straddling(x);
        note_if_straddling(y);
        LeqAnn q1 = leq_of(p.p1());
        LeqAnn q2 = leq_of(p.p2());
        Predicate C = cached_conj(q1.g, q2.g);
        Predicate R = cached_conj(q1.r, q2.r);
        Expression zero = VornDag::eZero();
        bool bx = term_in_B(x);
        bool by = term_in_B(y);
        if (bx && by) {
          Predicate z1 = VornDag::pLeq(zero, q1.x);
          Predicate z2 = VornDag::pLeq(zero, q2.x);
          Predicate zs = cached_conj(z1, z2);
          Predicate d = cached_conj(R, zs);
          return {y, x, y, x, C, d};
        }
        // In the cases below gamma gains bounds on B's shares t1 - x1 and
        // t2 - x2 (for exact premises, their sum).  B derives those bounds
        // only together with rho1 and rho2, the facts A supplies on the way
        // (an equality of two B-terms that A proves, say), while gamma must
        // follow from B alone: the interpolant is Not gamma or its body.  So
        // a bound enters gamma as the implication R -> bound, which B derives
        // and which A, holding R, turns back into the bound.  Where R is true
        // throughout, the bound enters as it is.
        //
        // The table's other cases read x1 and x2 as A's shares of exactly
        // y - x and x - y.  A premise may prove a positive multiple
        // k*(y - x) - c instead (the rational solver scales its Farkas
        // combinations to integers), and then y + x2 is no B-term.  Such a
        // step is annotated from B's shares t1 - x1 and t2 - x2, which do
        // not depend on the scale: given that B makes both non-negative, A
        // derives y = x itself, which is what a hypothesis y = x of A says.
        // The side that is a B-term stands for both, as it does there.
        Expression yx = cached_sub_term(y, x);
        Expression xy = cached_sub_term(x, y);
        if (!(q1.t == yx) || !(q2.t == xy)) {
          Expression b1 = cached_sub_term(q1.t, q1.x);
          Predicate l1c = VornDag::pLeq(zero, b1);
          Expression b2 = cached_sub_term(q2.t, q2.x);
          Predicate l2c = VornDag::pLeq(zero, b2);
          Predicate both = cached_conj(l2c, l1c);
          Predicate given = given_R(R, both);
          Predicate c = cached_conj(C, given);
          if (bx) return {y, x, x, x, c, R};
          if (by) return {y, x, y, y, c, R};
          return {y, x, x, y, c, R};
        }
        if (bx || by) {
          Expression a = bx ? cached_add_term(y, q2.x) : y;
          Expression b = bx ? x : cached_add_term(x, q1.x);
          Expression sum = cached_add_term(q1.x, q2.x);
          Expression neg = cached_minus_term(sum);
          Predicate lc = VornDag::pLeq(zero, neg);
          Predicate given = given_R(R, lc);
          Predicate c = cached_conj(C, given);
          Predicate ld = VornDag::pLeq(zero, sum);
          Predicate d = cached_conj(R, ld);
          return {y, x, a, b, c, d};
        }
        Expression yx2 = cached_add_term(y, q2.x);
        Expression d1 = cached_sub_term(x, yx2);
        Predicate l1c = VornDag::pLeq(zero, d1);
        Expression xx1 = cached_add_term(x, q1.x);
        Expression d2 = cached_sub_term(y, xx1);
        Predicate l2c = VornDag::pLeq(zero, d2);
        Predicate both = cached_conj(l1c, l2c);
        Predicate given = given_R(R, both);
        Predicate c = cached_conj(C, given);
        return {y, x, x, y, c, R};
      }
      default: throw unknown_eq();
    }
  }

  // The bound l as B derives it given r: l itself where r is built of true
  // alone, else Or[Not r; l].
  Predicate given_R(Predicate r, Predicate l) {
    if (all_true(r)) return l;
    Predicate nr = VornDag::pNot(r);
    return VornDag::pOr({nr, l});
  }

  // Whether r is built of true and And alone.  The rho formulas share their
  // conjunctions heavily (And[@1 @1]), so the answer is kept per node for the
  // whole interpolator: a walk over r as a tree could take exponential time.
  bool all_true(Predicate r) {
    std::vector<Predicate> stack{r};
    while (!stack.empty()) {
      Predicate q = stack.back();
      if (cache.trues.find(q.id())) {
        stack.pop_back();
        continue;
      }
      int32_t v = 1;
      if (q.kind() == PredKind::And) {
        for (Predicate k : q.list()) {
          int32_t* known = cache.trues.find(k.id());
          if (known && *known == 0) {
            v = 0;
            break;
          }
        }
        bool pending = false;
        if (v == 1)
          for (Predicate k : q.list())
            if (!cache.trues.find(k.id())) {
              stack.push_back(k);
              pending = true;
            }
        if (pending) continue;  // its conjuncts first; q stays below them
      } else {
        v = q.kind() == PredKind::True ? 1 : 0;
      }
      cache.trues.insert(q.id(), v);
      stack.pop_back();
    }
    return *cache.trues.find(r.id()) == 1;
  }

  // `old`: the step's earlier entry, if any; `from`, if given, receives the
  // premises' annotations of a linear step.
  LeqAnn leq_rule(Proof p, const LeqEntry* old = nullptr, LeqAnn* from = nullptr) {
    Predicate tt = VornDag::pTrue();
    Expression zero = VornDag::eZero();
    switch (p.rule()) {
      case Rule::Hypothesis: {
        Predicate l = p.literal();
        Expression t;
        if (l.kind() == PredKind::Leq) {
          t = cached_sub_term(l.right(), l.left());
        } else {
          Expression d = cached_sub_term(l.operand().left(), l.operand().right());
          Expression m1 = term_of_int(-1);
          t = cached_add_term(d, m1);
        }
        return {t, pred_in_A(l) ? t : zero, tt, tt};
      }
      case Rule::LeqRefl: return {zero, zero, tt, tt};
      case Rule::LeqLinear: {
        LeqAnn q1 = leq_of(p.p1());
        LeqAnn q2 = leq_of(p.p2());
        // A component (t, x, gamma or rho) whose two inputs are those of the
        // step's earlier annotation is that annotation's component:
        // combinations and conjunctions are functions of their inputs.
        const LeqAnn* f = old ? old->from : nullptr;
        Expression t = f && q1.t == f[0].t && q2.t == f[1].t ? old->ann.t : cached_comb(p.c1(), q1.t, p.c2(), q2.t);
        Expression x = f && q1.x == f[0].x && q2.x == f[1].x ? old->ann.x : cached_comb(p.c1(), q1.x, p.c2(), q2.x);
        Predicate g = f && q1.g == f[0].g && q2.g == f[1].g ? old->ann.g : cached_conj(q1.g, q2.g);
        Predicate r = f && q1.r == f[0].r && q2.r == f[1].r ? old->ann.r : cached_conj(q1.r, q2.r);
        if (from) {
          from[0] = q1;
          from[1] = q2;
        }
        return {t, x, g, r};
      }
      case Rule::LeqRewrite: return leq_of(p.p1());
      case Rule::LeqEq: {
        EqAnn e = eq_of(p.p1());
        Expression t = cached_sub_term(e.t, e.s);
        if (e.a == e.t) return {t, t, e.c, e.d};
        Expression ta = cached_add_term(e.t, e.a);
        Expression bs = cached_add_term(e.b, e.s);
        Expression x = cached_sub_term(ta, bs);
        return {t, x, e.c, e.d};
      }
      case Rule::Contra: {
        EqAnn e = eq_of(p.p1());
        Predicate same = VornDag::pEquality(e.s, e.t);
        Predicate lit = VornDag::pNot(same);
        bool in_a = pred_in_A(lit);
        Expression m1 = term_of_int(-1);
        if (!in_a) return {m1, zero, e.c, e.d};
        if (e.b == e.s && e.a == e.t) return {m1, zero, e.c, VornDag::pFalse()};
        Predicate ab = VornDag::pEquality(e.a, e.b);
        Predicate nab = VornDag::pNot(ab);
        Predicate r = cached_conj(e.d, nab);
        return {m1, zero, e.c, r};
      }
      default: throw unknown_leq();
    }
  }

  // The annotation of the equality step p and its basis.
  EqEntry annotate_eq(Proof p) {
    Basis outer = open_basis();
    EqAnn e = eq_rule(p);
    Basis own = close_basis(outer);
    return EqEntry{e, own};
  }
  // The annotation of the inequality step p and its basis; `old`: the
  // step's earlier entry to reuse components of, if any.
  LeqEntry annotate_leq(Proof p, const LeqEntry* old) {
    Basis outer = open_basis();
    LeqAnn from[2];
    LeqAnn l = leq_rule(p, old, from);
    Basis own = close_basis(outer);
    return LeqEntry{l, own, {from[0], from[1]}};
  }

  // The annotation of the root as an inequality step.
  LeqAnn run(Proof root) {
    if (cuts && !memo.order.empty()) {
      for (Step& s : memo.order) {
        if (s.eq) {
          if (!s.eq->basis.span.holds(hi)) *s.eq = annotate_eq(s.p);
        } else {
          if (!s.leq->basis.span.holds(hi)) *s.leq = annotate_leq(s.p, s.leq);
        }
      }
      return root_annotation(root);
    }
    bool first = cuts && memo.eqs.used == 0 && memo.leqs.used == 0;
    std::vector<std::pair<Proof, bool>> walked;  // the steps annotated, in order, when first
    // (proof, equality step?, premises done?)
    std::vector<std::tuple<Proof, bool, bool>> stack{{root, false, false}};
    while (!stack.empty()) {
      auto [p, equality, ready] = stack.back();
      stack.pop_back();
      if (known(p, equality)) continue;
      if (!ready) {
        stack.emplace_back(p, equality, true);
        expand(p, equality, stack);
        continue;
      }
      if (equality) {
        EqEntry e = annotate_eq(p);
        if (EqEntry* old = memo.eqs.find(p.id())) *old = e;
        else memo.eqs.insert(p.id(), e);
      } else {
        LeqEntry e = annotate_leq(p, nullptr);
        if (LeqEntry* old = memo.leqs.find(p.id())) *old = e;
        else memo.leqs.insert(p.id(), e);
      }
      if (first) walked.emplace_back(p, equality);
    }
    for (auto [p, equality] : walked) {
      Step s{p};
      if (equality) s.eq = memo.eqs.find(p.id());
      else s.leq = memo.leqs.find(p.id());
      memo.order.push_back(s);
    }
    return root_annotation(root);
  }

  // The annotation of the root.  One that rests on a straddling term is no
  // interpolant: the term's symbols are ranged over the context and the
  // window is read again (see widen), or, when they already are, the run
  // fails.
  LeqAnn root_annotation(Proof root) {
    Basis outer = open_basis();
    LeqAnn r = leq_of(root);
    Basis own = close_basis(outer);
    if (own.straddler.is_null()) return r;
    for (const std::string& x : VornDag::ExpressionOps::support(own.straddler))
      if (!cache.widened_syms.count(x)) throw StraddlingRoot{own.straddler};
    throw VornFail::failure("interpolate: term of no side");
  }
};

// The symbols of p, read once per interpolator.
const std::vector<std::string>& support_of(CutCache& c, Predicate p) {
  if (int32_t* known = c.supports.find(p.id())) return c.support_sets[static_cast<size_t>(*known)];
  std::vector<std::string> s = VornDag::PredicateOps::support(p);
  c.support_sets.push_back(std::move(s));
  c.supports.insert(p.id(), static_cast<int32_t>(c.support_sets.size() - 1));
  return c.support_sets.back();
}

// An interpolant may still name a symbol that only one side's hypotheses
// hold, when the proof runs through a term that is a constant by arithmetic
// alone: a sum such as 3w - 3w, taken as written from a literal of one side,
// reaches the other side's annotation as the term standing for 0.  Such a
// term has the value of its linear normal form, which no longer names the
// symbol, so every atom side that names a one-sided symbol is replaced by its
// normal form where that drops them all; the formula keeps its meaning.  An
// interpolant naming no one-sided symbol is returned as it is.
// `pieces` are predicates whose symbols together are those of itp, in the
// order a walk over itp meets them, or empty to read itp itself.
Predicate drop_one_sided(const Interpolator& it, int lo, int hi, Predicate itp, std::span<const Predicate> pieces) {
  // A symbol whose hypotheses lie all inside the window or all outside it.
  // Symbols of no hypothesis, and ranges spanning the window, are left alone.
  const SymRange& sym_range = it.cache->widened ? it.cache->wide_sym_range : it.sym_range;
  auto one_sided = [&](const std::string& s) {
    auto r = sym_range.find(s);
    if (r == sym_range.end()) return false;
    auto [first, last] = r->second;
    return (lo <= first && last <= hi) || last < lo || first > hi;
  };
  auto names_one_sided = [&](const std::vector<std::string>& syms) {
    return std::any_of(syms.begin(), syms.end(), one_sided);
  };
  if (pieces.empty()) {
    if (!names_one_sided(VornDag::PredicateOps::support(itp))) return itp;
  } else {
    bool any = false;
    for (Predicate q : pieces)
      if (names_one_sided(support_of(*it.cache, q))) any = true;
    if (!any) return itp;
  }
  auto normal = [&](Expression e) {
    if (e.kind() != ExprKind::Sum && e.kind() != ExprKind::Coeff) return e;  // its normal form names it too
    if (!names_one_sided(VornDag::ExpressionOps::support(e))) return e;
    Expression n;
    try {
      n = VornLinear::coeff(1, e);
    } catch (const VornFail::Fatal&) {
      return e;  // no machine-integer normal form: keep the term
    }
    return names_one_sided(VornDag::ExpressionOps::support(n)) ? e : n;
  };
  auto atom = [&](Predicate q) {
    if (q.kind() != PredKind::Equality && q.kind() != PredKind::Leq) return q;
    Expression l = normal(q.left());
    Expression r = normal(q.right());
    if (l == q.left() && r == q.right()) return q;
    return q.kind() == PredKind::Equality ? VornDag::pEquality(l, r) : VornDag::pLeq(l, r);
  };
  auto same = [](Expression e) { return e; };
  return VornDag::PredicateOps::map(atom, same, itp);
}

// Ranges the symbols of e, a straddling term that the annotation of the
// root rests on, over the context as well, and drops everything read with
// the narrower symbol ranges.  The term then lies in the partition of a context
// literal that holds it.  Only its symbols are widened: every other symbol
// keeps the range of the hypotheses, so the interpolant changes no more
// than the term needs.
void widen(const Interpolator& it, Expression e) {
  CutCache& c = *it.cache;
  if (!c.widened) {
    c.wide_sym_range = it.sym_range;
    c.context = it.context();
    c.widened = true;
  }
  std::unordered_set<std::string> fresh;  // symbols of e not yet widened
  for (const std::string& x : VornDag::ExpressionOps::support(e))
    if (c.widened_syms.insert(x).second) fresh.insert(x);
  for (const auto& [l, part] : c.context)
    for (const std::string& x : support_of(c, l))
      if (fresh.count(x)) widen_range(c.wide_sym_range, x, part);
  c.widenings++;
  c.memo = Memo{};
  c.b_bounds = {};
  c.reaches = {};
}

}  // namespace

Predicate interpolate(const Interpolator& it, std::pair<int, int> window) {
  int lo = window.first, hi = window.second;
  CutCache& cache = *it.cache;
  bool cuts = it.by_part && lo == 0;
  // A root resting on a straddling term ranges that term's symbols over the
  // context, and the window is read again.
  auto with_widening = [&](auto read) {
    for (;;) {
      try {
        return read();
      } catch (const StraddlingRoot& s) {
        widen(it, s.term);
      }
    }
  };
  LeqAnn root;
  if (!cuts) {
    root = with_widening([&] {
      Memo memo;
      Walk w(it, lo, hi, cache, memo, false);
      return w.run(it.proof);
    });
  } else {
    // Kept annotations serve cuts read in increasing order.
    if (hi < cache.last) cache.memo = Memo{};
    cache.last = hi;
    root = with_widening([&] {
      try {
        Walk w(it, lo, hi, cache, cache.memo, true);
        return w.run(it.proof);
      } catch (const Stale&) {
        // Not reached, and kept as a guard: a walk never meets a kept
        // annotation outside its span.  Every span holds the cut it was
        // made at and lies within the spans of the entries it was made from
        // (eq_entry, leq_of and start narrow it to them), and between two
        // resets of the memo the cuts only increase.  So an entry that holds
        // this cut was made from entries that hold it too: one of those
        // made again since, at a cut between the two, would have ended the
        // span of the first.  An entry whose span ended is annotated again
        // before any step that reads it: the walk annotates premises before
        // the steps above them, and Memo::order lists them in that order.
        cache.memo = Memo{};
        Walk w(it, lo, hi, cache, cache.memo, true);
        return w.run(it.proof);
      }
    });
  }
  Predicate ng = VornDag::pNot(root.g);
  Predicate z = VornDag::pLeq(VornDag::eZero(), root.x);
  Predicate body = conj(z, root.r);
  Predicate itp = VornDag::pOr({ng, body});
  if (!cuts) return drop_one_sided(it, lo, hi, itp, {});
  Predicate pieces[] = {root.g, z, root.r};
  return drop_one_sided(it, lo, hi, itp, pieces);
}

std::vector<Predicate> interpolate_cuts(const Interpolator& it, int count,
                                        const std::function<Predicate(Predicate)>& simplify) {
  for (;;) {
    // Read every cut, from the first, unless a cut after the first widens
    // the symbol ranges that the cuts before it were read with.
    std::vector<Predicate> itps;
    bool widened = false;
    for (int t = 0; t < count; t++) {
      int before = it.cache->widenings;
      Predicate raw = interpolate(it, {0, t});
      if (t > 0 && it.cache->widenings != before) {
        widened = true;
        break;
      }
      Predicate itp = simplify(raw);
      itps.push_back(itp);
    }
    // No cut after the first widens the symbol ranges, so the loop runs
    // once; the restart is kept as a guard.  Whether the root rests on a
    // straddling term does not depend on the cut.  A term straddles by the
    // symbol ranges alone, and an annotation rests on terms of the
    // conclusions of the steps it is read from, which are the same at every
    // cut but for one reading: where a_function_over_b accepts the middle
    // term of two congruences, they are chained, and their annotation no
    // longer rests on that middle term, nor on those of the argument pairs
    // chained in turn, which are its subterms.  A straddling middle term
    // chains the halves at every cut, and a term holding a straddling term
    // straddles too, so none of the terms left out straddle.  The first cut
    // has widened the ranges until its root rests on no straddling term, and
    // so no later cut's root does.
    if (!widened) return itps;
    // Read them all again, with the wider symbol ranges, from the first.
  }
}

}  // namespace VornInterpolate2
