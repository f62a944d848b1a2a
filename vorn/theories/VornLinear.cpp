// Normal forms of linear expressions: flattening, sorting, merging, scaling
// and division by the common factor.
//
// Node ids follow creation order and other modules sort by them, so every
// node here is made in its own statement, in a fixed order: summands first to
// last, children before the sum that holds them, merged products in the
// order of the merge, the constant of a result before its products.
//
// Sums can nest as deep as the input makes them; flattening and pushing a
// factor into a sum therefore walk with explicit stacks.
#include "VornLinear.h"

#include <algorithm>

#include "Int31.h"
#include "VornFail.h"

namespace VornLinear {

using VornDag::ExprKind;
using VornDag::Num;

int32_t machine(const Num& n, const char* where) {
  if (n.get_den() != 1) throw VornFail::failure(std::string(where) + ": not an integer");
  const mpz_class& z = n.get_num();
  if (!z.fits_slong_p()) throw VornFail::failure(std::string(where) + ": integer overflow");
  return Int31::or_fail(z.get_si(), where);
}

namespace {

Expression constant(int32_t c) {
  Num n(c);
  return VornDag::eConstant(n);
}

Expression product(int32_t k, Expression x) {
  Num n(k);
  return VornDag::eCoeff(n, x);
}

// One summand times k: a constant or a product has its number scaled, any
// other expression (a sum included) becomes the product Coeff(k, x).
Expression scale(int32_t k, Expression x, const char* where) {
  switch (x.kind()) {
    case ExprKind::Constant:
      return constant(Int31::mul_or_fail(k, machine(x.num(), where), where));
    case ExprKind::Coeff:
      return product(Int31::mul_or_fail(k, machine(x.num(), where), where), x.operand());
    default:
      return product(k, x);
  }
}

}  // namespace

Expression pushConst(int32_t k, Expression e) {
  if (e.kind() != ExprKind::Sum) return scale(k, e, "VornLinear.pushConst");
  // Rebuild the nested sums bottom-up; each frame collects the pushed
  // summands of one sum, first to last.
  struct Frame {
    Expression sum;                // the sum being rebuilt
    size_t next;                   // index of its next summand
    std::vector<Expression> done;  // its pushed summands so far
  };
  std::vector<Frame> st;
  st.push_back(Frame{e, 0, {}});
  for (;;) {
    Frame& top = st.back();
    auto args = top.sum.args();
    if (top.next < args.size()) {
      Expression s = args[top.next++];
      if (s.kind() == ExprKind::Sum) {
        st.push_back(Frame{s, 0, {}});
      } else {
        Expression pushed = scale(k, s, "VornLinear.pushConst");
        top.done.push_back(pushed);
      }
      continue;
    }
    Expression rebuilt = VornDag::eSum(top.done);
    st.pop_back();
    if (st.empty()) return rebuilt;
    st.back().done.push_back(rebuilt);
  }
}

std::vector<Expression> flatten(std::span<const Expression> l) {
  std::vector<Expression> out;
  // Lists still being walked; their storage lives in the term graph.
  struct Frame {
    std::span<const Expression> list;  // the summands
    size_t next;                       // index of the next one
  };
  std::vector<Frame> st;
  st.push_back(Frame{l, 0});
  while (!st.empty()) {
    Frame& top = st.back();
    if (top.next == top.list.size()) {
      st.pop_back();
      continue;
    }
    Expression e = top.list[top.next++];
    switch (e.kind()) {
      case ExprKind::Sum:
        st.push_back(Frame{e.args(), 0});
        break;
      case ExprKind::Coeff: {
        int32_t k = machine(e.num(), "VornLinear.flatten");
        Expression pushed = pushConst(k, e.operand());
        if (e.operand().kind() == ExprKind::Sum) {
          st.push_back(Frame{pushed.args(), 0});  // pushed is the distributed sum
          break;
        }
        // A chain of products that ends in a constant would leave a product
        // over a constant, which a normal form never holds: fold the chain.
        Expression inner = pushed;
        int32_t m = 1;
        while (inner.kind() == ExprKind::Coeff) {
          m = Int31::mul_or_fail(m, machine(inner.num(), "VornLinear.flatten"), "VornLinear.flatten");
          inner = inner.operand();
        }
        if (inner.kind() == ExprKind::Constant && inner != pushed) {
          Expression folded = scale(m, inner, "VornLinear.flatten");
          pushed = folded;
        }
        out.push_back(pushed);
        break;
      }
      default:
        out.push_back(e);
    }
  }
  return out;
}

Expression simplify(Expression e) {
  if (e.kind() != ExprKind::Sum) throw VornFail::failure("VornLinear.simplify: not a sum");
  std::vector<Expression> flat = flatten(e.args());
  int32_t c0 = 0;
  std::vector<Expression> products;
  for (Expression s : flat) {
    if (s.kind() == ExprKind::Constant)
      c0 = Int31::add_or_fail(c0, machine(s.num(), "VornLinear.simplify"), "VornLinear.simplify");
    else if (s.kind() == ExprKind::Coeff)
      products.push_back(s);
    else
      throw VornFail::failure("VornLinear.simplify: summand is neither a constant nor a product");
  }
  std::stable_sort(products.begin(), products.end(),
                   [](Expression a, Expression b) { return compare(a.operand(), b.operand()) < 0; });
  std::vector<Expression> merged;
  for (Expression p : products) {
    if (!merged.empty() && merged.back().operand() == p.operand()) {
      int32_t k = Int31::add_or_fail(machine(merged.back().num(), "VornLinear.simplify"),
                                     machine(p.num(), "VornLinear.simplify"), "VornLinear.simplify");
      Expression both = product(k, p.operand());
      merged.back() = both;
    } else {
      merged.push_back(p);
    }
  }
  std::vector<Expression> summands;
  Expression c = constant(c0);
  summands.push_back(c);
  for (Expression p : merged)
    if (sgn(p.num()) != 0) summands.push_back(p);
  return VornDag::eSum(summands);
}

Expression coeff(int32_t k, Expression e) {
  std::vector<Expression> scaled;
  if (e.kind() == ExprKind::Sum) {
    for (Expression s : e.args()) {
      Expression x = scale(k, s, "VornLinear.coeff");
      scaled.push_back(x);
    }
  } else {
    Expression x = scale(k, e, "VornLinear.coeff");
    scaled.push_back(x);
  }
  Expression sum = VornDag::eSum(scaled);
  return simplify(sum);
}

Expression comb(int32_t a, Expression e1, int32_t b, Expression e2) {
  Expression s1 = coeff(a, e1);
  Expression s2 = coeff(b, e2);
  std::vector<Expression> both(s1.args().begin(), s1.args().end());
  both.insert(both.end(), s2.args().begin(), s2.args().end());
  Expression sum = VornDag::eSum(both);
  return simplify(sum);
}

namespace {

// gcd of |a| and |b| in 64 bits, where |min| still fits; gcd(a, 0) = |a|.
int64_t gcd64(int64_t a, int64_t b) {
  int64_t x = a < 0 ? -a : a, y = b < 0 ? -b : b;
  while (y != 0) {
    int64_t r = x % y;
    x = y;
    y = r;
  }
  return x;
}

// 0 when some element is 0 (or there is none), otherwise the gcd of all.
int64_t gcd_list64(const std::vector<int32_t>& l) {
  int64_t d = 0;
  for (int32_t x : l) {
    if (x == 0) return 0;
    d = gcd64(d, x);
  }
  return d;
}

}  // namespace

int32_t gcd(int32_t a, int32_t b) { return Int31::or_fail(gcd64(a, b), "VornLinear.gcd"); }

int32_t gcd_list(const std::vector<int32_t>& l) { return Int31::or_fail(gcd_list64(l), "VornLinear.gcd_list"); }

Expression normalize(Expression e) {
  auto bad = [] { return VornFail::failure("VornLinear.normalize: not a normal form"); };
  if (e.kind() != ExprKind::Sum) throw bad();
  auto args = e.args();
  if (args.empty() || args[0].kind() != ExprKind::Constant) throw bad();
  std::vector<int32_t> numbers;
  numbers.push_back(machine(args[0].num(), "VornLinear.normalize"));
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i].kind() != ExprKind::Coeff) throw bad();
    numbers.push_back(machine(args[i].num(), "VornLinear.normalize"));
  }
  // The divisor is positive, so no sign changes; it may be 2^30, beyond the
  // machine range, when every number is the smallest machine integer.
  int64_t d = gcd_list64(numbers);
  if (d <= 1) return e;
  std::vector<Expression> summands;
  Expression c = constant(static_cast<int32_t>(numbers[0] / d));
  summands.push_back(c);
  for (size_t i = 1; i < args.size(); i++) {
    Expression p = product(static_cast<int32_t>(numbers[i] / d), args[i].operand());
    summands.push_back(p);
  }
  return VornDag::eSum(summands);
}

}  // namespace VornLinear
