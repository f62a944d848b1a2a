// Linear normal forms and the structural order of terms.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornLinear.h"
#include "VornSet.h"
#include "dag_terms.h"
#include "failure_text.h"

namespace {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
namespace L = VornLinear;
namespace D = VornDag;

using namespace dagterms;

// Prints a term in the prefix text the expected strings below use: a sum as "+[c parts ]", a
// product as "(* k operand)", an application as "f[args ]" and an ite as "? cond then else".
std::string text(Expression e) { return D::string_of_expression(e); }

// Each case builds a term with coeff, comb, simplify or normalize and compares its printed form.
// The results are a sum with the constant first, then products sorted by operand, with
// coefficients merged and zero products dropped. For "3(x + 2(y + 1))" the factors multiply
// through: constant 3*2*1 = 6, x gets 3, y gets 3*2 = 6. normalize divides by a common divisor
// above one and keeps signs, so -3 + 6x becomes -1 + 2x. With a zero constant, as in 0 + 6x + 8y,
// nothing is divided.
TEST(VornLinear, NormalForms) {
  Expression x = var("x"), y = var("y");
  struct {
    const char* what;
    std::function<Expression()> f;
    const char* want;
  } cases[] = {
      {"2x", [&] { return L::coeff(2, x); }, "+[0 (* 2 x) ]"},
      {"-x + x", [&] { return L::comb(-1, x, 1, x); }, "+[0 ]"},
      {"(3 + 2y) + (x - 1)", [&] { return L::comb(1, sum({num(3), mul(2, y)}), 1, sum({x, num(-1)})); },
       "+[2 (* 1 x) (* 2 y) ]"},
      {"3(x + 2(y + 1))", [&] { return L::coeff(1, mul(3, sum({x, mul(2, sum({y, num(1)}))}))); },
       "+[6 (* 3 x) (* 6 y) ]"},
      {"0 * (x + 5)", [&] { return L::coeff(0, sum({x, num(5)})); }, "+[0 ]"},
      {"y + x + y", [&] { return L::simplify(sum({mul(1, y), mul(1, x), mul(1, y)})); }, "+[0 (* 1 x) (* 2 y) ]"},
      {"constants only", [&] { return L::simplify(sum({num(4), sum({num(-1)}), num(2)})); }, "+[5 ]"},
      {"-2(x - y) + 3 * 2", [&] { return L::comb(-2, sum({x, mul(-1, y)}), 3, num(2)); },
       "+[6 (* -2 x) (* 2 y) ]"},
      {"product over a product stays a product",
       [&] { return L::coeff(1, mul(2, mul(3, sum({x, num(1)})))); }, "+[0 (* 6 +[x 1 ]) ]"},
      {"f(x) and ite are atomic parts",
       [&] {
         // Applications and ites are not opened up but scaled as whole operands, and they sort
         // after variables, so x comes before f[x] and the ite.
         return L::coeff(-1, sum({D::eApplication("f", {x}), D::eIte(D::pTrue(), x, y), x}));
       },
       "+[0 (* -1 x) (* -1 f[x ]) (* -1 ? true x y) ]"},
      {"a product over a product over a constant folds",
       [&] { return L::coeff(1, sum({mul(2, mul(3, mul(-1, num(5)))), x})); }, "+[-30 (* 1 x) ]"},
      {"normalize 7", [&] { return L::normalize(sum({num(7)})); }, "+[1 ]"},
      {"normalize 4 + 6x + 8y", [&] { return L::normalize(sum({num(4), mul(6, x), mul(8, y)})); },
       "+[2 (* 3 x) (* 4 y) ]"},
      {"normalize 0 + 6x + 8y", [&] { return L::normalize(sum({num(0), mul(6, x), mul(8, y)})); },
       "+[0 (* 6 x) (* 8 y) ]"},
      {"normalize -3 + 6x", [&] { return L::normalize(sum({num(-3), mul(6, x)})); }, "+[-1 (* 2 x) ]"},
      {"normalize 6 - 9x", [&] { return L::normalize(sum({num(6), mul(-9, x)})); }, "+[2 (* -3 x) ]"},
      {"normalize -2^30 - 2^30 x",
       [&] { return L::normalize(sum({num(-1073741824), mul(-1073741824, x)})); }, "+[-1 (* -1 x) ]"},
  };
  // The label is streamed into the failure message so a failing case names itself.
  for (auto& c : cases) EXPECT_EQ(text(c.f()), c.want) << c.what;
}

// When normalize has nothing to divide, it returns a handle equal to its input. This happens when
// the divisor is 1 (3 + 2x, -1) or when the constant is zero (0 + 6x).
TEST(VornLinear, NormalizeKeepsTheHandleWhenNothingDivides) {
  Expression x = var("x");
  for (Expression e : {sum({num(0), mul(6, x)}), sum({num(3), mul(2, x)}), sum({num(-1)})})
    EXPECT_EQ(L::normalize(e), e) << text(e);
}

// Dividing 1000002 + 1000004p + 1000006q by 2 must build new nodes, and the unusual names and
// numbers keep them from existing already. Their ids therefore show creation order: the constant,
// then each product in turn, and the sum last, after all its parts.
TEST(VornLinear, NewNodesAreMadeConstantFirst) {
  Expression p = var("lin_order_p"), q = var("lin_order_q");
  Expression form = sum({num(1000002), mul(1000004, p), mul(1000006, q)});
  Expression n = L::normalize(form);
  auto a = n.args();
  ASSERT_EQ(text(n), "+[500001 (* 500002 lin_order_p) (* 500003 lin_order_q) ]");
  EXPECT_LT(a[0].id(), a[1].id());
  EXPECT_LT(a[1].id(), a[2].id());
  EXPECT_LT(a[2].id(), n.id());
}

// gcd gives a non-negative result from signed inputs, and gcd(0, 0) is 0. gcd_list is 0 for the
// empty list and for {4, 0, 6}, unlike gcd(0, 5), which is 5. gcd(-2^30, 0) fails because its
// result would be 2^30, one past the top of the range.
TEST(VornLinear, GreatestCommonDivisors) {
  EXPECT_EQ(L::gcd(-12, 18), 6);
  EXPECT_EQ(L::gcd(0, 5), 5);
  EXPECT_EQ(L::gcd(-7, 0), 7);
  EXPECT_EQ(L::gcd(0, 0), 0);
  EXPECT_EQ(L::gcd(-1073741824, 6), 2);
  EXPECT_EQ(L::gcd_list({4, 0, 6}), 0);
  EXPECT_EQ(L::gcd_list({}), 0);
  EXPECT_EQ(L::gcd_list({-4, 6, 10}), 2);
  EXPECT_EQ(L::gcd_list({-9}), 9);
  EXPECT_EQ(failure_of([] { L::gcd(-1073741824, 0); }), "Failure(\"VornLinear.gcd: integer overflow\")");
}

// Integers must stay between small = -2^30 and big = 2^30 - 1, and each overflow fails naming the
// operation where it arose. Distributing 3 over y + (big/2)x needs 3 * 536870911 = 1610612733,
// which is past big, so it fails in pushConst. Negating small needs 2^30, so it fails in coeff.
TEST(VornLinear, ArithmeticBeyondTheMachineRangeFailsNamingThePlace) {
  Expression x = var("x"), y = var("y");
  const long big = 1073741823, small = -1073741824;
  struct {
    const char* what;
    std::function<void()> f;
    const char* want;
  } cases[] = {
      {"scaling a product", [&] { L::coeff(2, sum({num(0), mul(big, x)})); },
       "Failure(\"VornLinear.coeff: integer overflow\")"},
      {"scaling a constant", [&] { L::coeff(-1, num(small)); }, "Failure(\"VornLinear.coeff: integer overflow\")"},
      {"summing constants", [&] { L::comb(1, num(big), 1, num(1)); },
       "Failure(\"VornLinear.simplify: integer overflow\")"},
      {"merging products", [&] { L::comb(1, mul(big, x), 1, x); },
       "Failure(\"VornLinear.simplify: integer overflow\")"},
      {"distributing over a sum", [&] { L::coeff(1, mul(3, sum({y, mul(big / 2, x)}))); },
       "Failure(\"VornLinear.pushConst: integer overflow\")"},
      {"a number beyond the range", [&] { L::simplify(sum({D::eConstant(Num(big) + 1)})); },
       "Failure(\"VornLinear.simplify: integer overflow\")"},
      {"a fraction", [&] { L::coeff(1, D::eConstant(Num(1, 2))); },
       "Failure(\"VornLinear.coeff: not an integer\")"},
  };
  for (auto& c : cases) EXPECT_EQ(failure_of(c.f), c.want) << c.what;
  // the edges of the range itself are fine
  EXPECT_EQ(text(L::comb(1, num(big), 1, num(small))), "+[-1 ]");
  // Negating -big gives exactly big, the largest value allowed.
  EXPECT_EQ(text(L::coeff(-1, mul(-big, x))), "+[0 (* 1073741823 x) ]");
}

// simplify takes only a sum whose summands are constants or products. normalize takes only a sum
// led by a constant and followed by products, so an empty sum, a sum without a constant, or a bare
// variable among the parts all fail.
TEST(VornLinear, ShapesOutsideTheContractFail) {
  Expression x = var("x");
  struct {
    const char* what;
    std::function<void()> f;
    const char* want;
  } cases[] = {
      {"simplify of a variable", [&] { L::simplify(x); }, "Failure(\"VornLinear.simplify: not a sum\")"},
      {"plain variable inside the sum", [&] { L::simplify(sum({num(1), x})); },
       "Failure(\"VornLinear.simplify: summand is neither a constant nor a product\")"},
      {"normalize of a variable", [&] { L::normalize(x); }, "Failure(\"VornLinear.normalize: not a normal form\")"},
      {"normalize without constant", [&] { L::normalize(sum({mul(2, x)})); },
       "Failure(\"VornLinear.normalize: not a normal form\")"},
      {"normalize of the empty sum", [&] { L::normalize(sum({})); },
       "Failure(\"VornLinear.normalize: not a normal form\")"},
      {"normalize with a bare variable", [&] { L::normalize(sum({num(2), x})); },
       "Failure(\"VornLinear.normalize: not a normal form\")"},
  };
  for (auto& c : cases) EXPECT_EQ(failure_of(c.f), c.want) << c.what;
}

TEST(VornLinear, StructuralOrder) {
  Expression x = var("x");
  Predicate a = D::pAtom("a");
  // each row: left < right
  struct {
    // From these rows, kinds rank as constant, variable, application, sum, product, ite. Names
    // compare byte by byte, with bytes unsigned and a proper prefix first, and a variable sorts
    // before an application of the same name. Terms of the same kind compare their fields left to
    // right: number before operand, condition before branches, bound names before body.
    const char* what;
    Expression l, r;
  } rows[] = {
      {"ab before b", var("ab"), var("b")},
      {"b before b()", var("b"), D::eApplication("b", std::span<const Expression>())},
      {"proper prefix first", var("a"), var("ab")},
      {"bytes unsigned", var("z"), var("\xc3\xa9")},
      {"upper case before lower", var("Z"), var("a")},
      {"constant before variable", num(100), var("a")},
      {"numbers by value", num(-5), num(3)},
      {"arguments element-wise", D::eApplication("f", {num(1), x}), D::eApplication("f", {num(2)})},
      {"argument list prefix first", D::eApplication("f", {x}), D::eApplication("f", {x, x})},
      {"function name before arguments", D::eApplication("f", {var("z")}), D::eApplication("g", {var("a")})},
      {"application before sum", D::eApplication("z", {}), sum({})},
      {"sum before product", sum({x, x, x}), mul(1, x)},
      {"product: number first", mul(1, var("z")), mul(2, var("a"))},
      {"product: then operand", mul(2, var("a")), mul(2, var("b"))},
      {"product before ite", mul(9, x), D::eIte(D::pTrue(), x, x)},
      {"ite: condition first", D::eIte(D::pTrue(), var("z"), x), D::eIte(D::pFalse(), var("a"), x)},
      {"ite: then before else", D::eIte(a, var("a"), var("z")), D::eIte(a, var("b"), var("a"))},
      {"conditions by case", D::eIte(D::pAnd({a}), x, x), D::eIte(D::pNot(a), x, x)},
      {"conditions by fields", D::eIte(D::pLeq(x, num(1)), x, x), D::eIte(D::pLeq(x, num(2)), x, x)},
      {"forall names first", D::eIte(D::pForall({"a", "b"}, D::pFalse()), x, x),
       D::eIte(D::pForall({"b"}, D::pTrue()), x, x)},
      {"forall then body", D::eIte(D::pForall({"a"}, D::pTrue()), x, x),
       D::eIte(D::pForall({"a"}, D::pFalse()), x, x)},
  };
  // Each row is checked both ways and against itself, so compare answers -1, 1 and 0 as exact
  // values.
  for (auto& r : rows) {
    EXPECT_EQ(L::compare(r.l, r.r), -1) << r.what;
    EXPECT_EQ(L::compare(r.r, r.l), 1) << r.what;
    EXPECT_EQ(L::compare(r.l, r.l), 0) << r.what;
  }
  // Predicates follow the same order: true sorts before false, and implications with equal
  // premises compare by the second atom, b after a.
  EXPECT_EQ(L::compare(D::pTrue(), D::pFalse()), -1);
  EXPECT_EQ(L::compare(D::pImplies(a, D::pAtom("b")), D::pImplies(a, D::pAtom("a"))), 1);
  // Less gives true here because a sorts before b.
  EXPECT_TRUE(L::Less()(var("a"), var("b")));
}

// A Poly set over expressions keeps its elements in the structural order whatever the insertion
// order: the constant 7 first, then names byte by byte, with a before ab before b.
TEST(VornLinear, PolyContainersOverHandlesUseTheStructuralOrder) {
  using S = VornSet::Poly<Expression>;
  S::t s = S::empty();
  for (const char* n : {"b", "ab", "a", "c"}) s = S::add(var(n), s);
  s = S::add(num(7), s);
  std::vector<std::string> got;
  for (Expression e : S::elements(s)) got.push_back(text(e));
  EXPECT_EQ(got, (std::vector<std::string>{"7", "a", "ab", "b", "c"}));
}

TEST(VornLinear, DeeplyNestedSumsNeedNoDeepStack) {
  // Terms 60000 levels deep must be flattened and compared without exhausting the stack.
  const int depth = 60000;
  Expression x = var("x");
  Expression e = sum({x, num(1)});
  for (int i = 0; i < depth; i++) e = sum({x, e});
  Expression n = L::coeff(2, e);
  // Each of the depth levels adds one x to the innermost x + 1, giving depth + 1 = 60001 copies.
  // Scaled by 2, the coefficient is 120002 and the constant is 2.
  EXPECT_EQ(text(n), "+[2 (* " + std::to_string(2 * (depth + 1)) + " x) ]");
  // the same depth through products over sums, and compared against a twin
  Expression f = sum({x, num(2)});
  // Each level wraps the previous term in a product by 1 and adds a zero constant, so the value
  // stays x + 2 at any depth.
  for (int i = 0; i < depth; i++) f = sum({mul(1, f), num(0)});
  EXPECT_EQ(text(L::coeff(1, f)), "+[2 (* 1 x) ]");
  Expression g = sum({x, num(3)});
  for (int i = 0; i < depth; i++) g = sum({mul(1, g), num(0)});
  // f and g differ only in the innermost constant, 2 against 3, so compare must walk to the bottom
  // before deciding that f is smaller.
  EXPECT_EQ(L::compare(f, g), -1);
}

// ---------------------------------------------------------------------------
// Property: a normal form has the normal shape and the value of its input.

// Exact value of a linear term; applications and ites take the value given
// for their handle.
Num value(Expression e, const std::map<int32_t, Num>& atoms) {
  // Computes the exact rational value of a term. Constants are themselves, sums add their parts,
  // and products multiply the coefficient into the operand.
  switch (e.kind()) {
    case ExprKind::Constant:
      return e.num();
    case ExprKind::Sum: {
      Num s = 0;
      for (Expression a : e.args()) s += value(a, atoms);
      return s;
    }
    case ExprKind::Coeff:
      return e.num() * value(e.operand(), atoms);
    default:
      // Any other kind is looked up by its id. at throws for an id missing from the map, so each
      // environment must assign every atom the generator can use.
      return atoms.at(e.id());
  }
}

::testing::AssertionResult normal_shape(Expression n) {
  // The constant must lead even when it is zero, as in +[0 ].
  if (n.kind() != ExprKind::Sum || n.args().empty() || n.args()[0].kind() != ExprKind::Constant)
    return ::testing::AssertionFailure() << "no leading constant: " << text(n);
  auto a = n.args();
  for (size_t i = 1; i < a.size(); i++) {
    // Each later part is a product with a nonzero coefficient whose operand is not a constant,
    // since constants fold into the leading one.
    if (a[i].kind() != ExprKind::Coeff || sgn(a[i].num()) == 0 || a[i].operand().kind() == ExprKind::Constant)
      return ::testing::AssertionFailure() << "bad product: " << text(n);
    // Operands must strictly increase under compare, so two products over the same operand fail
    // here.
    if (i > 1 && L::compare(a[i - 1].operand(), a[i].operand()) >= 0)
      return ::testing::AssertionFailure() << "unsorted: " << text(n);
  }
  return ::testing::AssertionSuccess();
}

// Combines 300 random pairs of terms from a fixed seed with small coefficients, then checks shape,
// value and the divisor normalize uses.
TEST(VornLinear, RandomTermsKeepTheirValue) {
  std::mt19937 rng(7);
  // Draws an integer from lo to hi with both ends included, so pick(-3, 3) has seven outcomes.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  std::vector<Expression> atoms;
  for (const char* n : {"x", "y", "z", "ab", "b"}) atoms.push_back(var(n));
  Expression fx = D::eApplication("f", {atoms[0]});
  atoms.push_back(fx);
  Expression ite = D::eIte(D::pAtom("c"), atoms[1], atoms[2]);
  atoms.push_back(ite);
  std::function<Expression(int)> gen = [&](int depth) -> Expression {
    // At depth 0 only leaves come out: r = 0 gives a constant from -9 to 9, r = 1 an atom. Deeper,
    // r = 2 or 3 gives a sum of zero to four parts, and r = 4 or 5 a product with a coefficient
    // from -4 to 4, zero included.
    int r = pick(0, depth > 0 ? 5 : 1);
    if (r == 0) return num(pick(-9, 9));
    if (r == 1) return atoms[static_cast<size_t>(pick(0, static_cast<int>(atoms.size()) - 1))];
    if (r <= 3) {
      std::vector<Expression> kids;
      for (int i = pick(0, 4); i > 0; i--) kids.push_back(gen(depth - 1));
      return D::eSum(kids);
    }
    Expression inner = gen(depth - 1);
    return mul(pick(-4, 4), inner);
  };
  for (int round = 0; round < 300; round++) {
    Expression t1 = gen(4), t2 = gen(4);
    int a = pick(-3, 3), b = pick(-3, 3);
    // n1 checks coeff alone, while g is normalize applied to the combined form n.
    Expression n1 = L::coeff(a, t1);
    Expression n = L::comb(a, t1, b, t2);
    Expression g = L::normalize(n);
    ASSERT_TRUE(normal_shape(n1));
    ASSERT_TRUE(normal_shape(n));
    ASSERT_TRUE(normal_shape(g));
    // A product over a product over a non-constant is kept whole (only the
    // outer factor is scaled), so only forms over plain atoms are fixed points.
    bool atomic = true;
    for (Expression p : n.args())
      if (p.kind() == ExprKind::Coeff) atomic &= p.operand().kind() != ExprKind::Sum && p.operand().kind() != ExprKind::Coeff;
    if (atomic) {
      ASSERT_EQ(L::coeff(1, n), n) << "not idempotent: " << text(n);
    }
    // Five random environments give each atom a value from -50 to 50. Equal exact values show that
    // the rewrites kept the meaning.
    for (int trial = 0; trial < 5; trial++) {
      std::map<int32_t, Num> env;
      for (Expression v : atoms) env[v.id()] = Num(pick(-50, 50));
      // The reference value is computed in Num, so it cannot overflow the machine range.
      Num want = Num(a) * value(t1, env) + Num(b) * value(t2, env);
      ASSERT_EQ(value(n, env), want) << text(t1) << " / " << text(t2) << " -> " << text(n);
      ASSERT_EQ(value(n1, env), Num(a) * value(t1, env));
    }
    // normalize divides by a positive common factor, or leaves a zero constant alone
    Num c0 = n.args()[0].num();
    if (c0 == 0) {
      ASSERT_EQ(g, n);
      continue;
    }
    // For example, n = +[4 (* 6 x)] normalizes to +[2 (* 3 x)], so d = 2 and 6 = 2 * 3. d must be
    // a positive integer that scales every coefficient, with operands unchanged and no part
    // dropped.
    Num d = c0 / g.args()[0].num();
    ASSERT_EQ(d.get_den(), 1);
    ASSERT_GT(sgn(d), 0);
    ASSERT_EQ(g.args().size(), n.args().size());
    for (size_t i = 1; i < n.args().size(); i++) {
      ASSERT_EQ(g.args()[i].operand(), n.args()[i].operand());
      ASSERT_EQ(n.args()[i].num(), d * g.args()[i].num());
    }
  }
}

}  // namespace
