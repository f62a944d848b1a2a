// The structural order of expressions and predicates.
//
// Terms can be nested as deep as the input makes them, so the comparison
// walks with an explicit stack instead of recursing.  Scalar fields (names,
// numbers, name lists) always come before the sub-term fields in the term
// layer's field order, so they are compared on the spot; sub-term pairs are
// pushed so that the first field ends up on top, and a list pushes its
// length verdict underneath its element pairs, so that a proper prefix only
// decides once every common element compared equal.  The first non-zero
// verdict popped is the answer.  A pair of identical handles is equal
// without a look inside, which is what keeps shared sub-terms cheap.
#include <vector>

#include "VornLinear.h"

namespace VornLinear {

namespace {

using VornDag::ExprKind;
using VornDag::PredKind;

// One pending comparison.
struct Work {
  enum Tag : uint8_t { Exprs, Preds, Verdict } tag;  // what to compare
  Expression a, b;                                    // Exprs: the pair
  Predicate p, q;                                     // Preds: the pair
  int verdict;                                        // Verdict: the result to report if non-zero
};

int sign(int64_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int by_length(size_t a, size_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

struct Walk {
  std::vector<Work> st;  // pending comparisons, the next one on top

  void push(Expression a, Expression b) { st.push_back(Work{Work::Exprs, a, b, {}, {}, 0}); }
  void push(Predicate p, Predicate q) { st.push_back(Work{Work::Preds, {}, {}, p, q, 0}); }
  void verdict(int v) { st.push_back(Work{Work::Verdict, {}, {}, {}, {}, v}); }

  template <class H>
  void list(std::span<const H> x, std::span<const H> y) {
    verdict(by_length(x.size(), y.size()));
    size_t n = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = n; i-- > 0;) push(x[i], y[i]);
  }

  // Compares what can be compared at once; pushes the sub-term fields.
  int step(Expression a, Expression b) {
    if (a == b) return 0;
    if (a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
    switch (a.kind()) {
      case ExprKind::Constant:
        return sign(cmp(a.num(), b.num()));
      case ExprKind::Variable:
        return sign(a.name().compare(b.name()));
      case ExprKind::Application:
        if (int c = sign(a.name().compare(b.name()))) return c;
        list(a.args(), b.args());
        return 0;
      case ExprKind::Sum:
        list(a.args(), b.args());
        return 0;
      case ExprKind::Coeff:
        if (int c = sign(cmp(a.num(), b.num()))) return c;
        push(a.operand(), b.operand());
        return 0;
      case ExprKind::Ite:
        push(a.else_e(), b.else_e());
        push(a.then_e(), b.then_e());
        push(a.cond(), b.cond());
        return 0;
    }
    return 0;
  }

  int step(Predicate p, Predicate q) {
    if (p == q) return 0;
    if (p.kind() != q.kind()) return p.kind() < q.kind() ? -1 : 1;
    switch (p.kind()) {
      case PredKind::True:
      case PredKind::False:
        return 0;
      case PredKind::And:
      case PredKind::Or:
        list(p.list(), q.list());
        return 0;
      case PredKind::Not:
        push(p.operand(), q.operand());
        return 0;
      case PredKind::Implies:
        push(p.conclusion(), q.conclusion());
        push(p.premise(), q.premise());
        return 0;
      case PredKind::Equality:
      case PredKind::Leq:
        push(p.right(), q.right());
        push(p.left(), q.left());
        return 0;
      case PredKind::Atom:
        return sign(p.name().compare(q.name()));
      case PredKind::Forall: {
        auto x = p.bound(), y = q.bound();
        size_t n = x.size() < y.size() ? x.size() : y.size();
        for (size_t i = 0; i < n; i++)
          if (int c = sign(x[i]->compare(*y[i]))) return c;
        if (int c = by_length(x.size(), y.size())) return c;
        push(p.body(), q.body());
        return 0;
      }
    }
    return 0;
  }

  int run() {
    while (!st.empty()) {
      Work w = st.back();
      st.pop_back();
      int c = 0;
      switch (w.tag) {
        case Work::Verdict: c = w.verdict; break;
        case Work::Exprs: c = step(w.a, w.b); break;
        case Work::Preds: c = step(w.p, w.q); break;
      }
      if (c != 0) return c;
    }
    return 0;
  }
};

}  // namespace

int compare(Expression a, Expression b) {
  if (a == b) return 0;
  // Sorting a sum's products mostly compares two variables: no stack for that.
  if (a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
  if (a.kind() == ExprKind::Variable) return sign(a.name().compare(b.name()));
  Walk w;
  w.push(a, b);
  return w.run();
}

int compare(Predicate a, Predicate b) {
  if (a == b) return 0;
  Walk w;
  w.push(a, b);
  return w.run();
}

}  // namespace VornLinear
