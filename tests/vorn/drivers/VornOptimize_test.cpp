// Split-mode interpolant optimisation: tautological conjuncts dropped, a
// tautology as a whole made true, nothing else touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornOptimize.h"
#include "dag_terms.h"

namespace {

using namespace VornDag;
using dagterms::app;
using dagterms::eq;
using dagterms::num;
using dagterms::var;

TEST(Optimize, Simplify) {
  Expression x = var("ox"), y = var("oy"), a = var("oa"), b = var("ob"), c = var("oc"), d = var("od");
  Predicate xx = pLeq(x, x), yy = eq(y, y), ab = eq(a, b), cd = eq(c, d);
  Predicate notab = pNot(ab);
  Predicate both = pAnd({ab, cd});
  Expression it = eIte(pLeq(x, num(0)), num(0), x);
  Predicate iteValid = pLeq(num(0), it);       // max(0, x) >= 0: valid, needs the if-then-else removed
  Predicate iteNot = pLeq(it, num(0));         // not valid
  struct Case {
    const char* name;
    Predicate in, out;
  };
  std::vector<Case> cases = {
      {"one conjunct left", pAnd({xx, ab}), ab},
      {"every conjunct valid", pAnd({xx, yy}), pTrue()},
      {"empty conjunction", pAnd({}), pTrue()},
      {"nothing dropped", pAnd({ab, cd}), both},
      {"order kept", pAnd({cd, xx, ab}), pAnd({cd, ab})},
      {"valid disjunction", pOr({ab, notab}), pTrue()},
      {"other disjunction", pOr({ab, cd}), pOr({ab, cd})},
      {"false", pFalse(), pFalse()},
      {"true", pTrue(), pTrue()},
      {"atom", pAtom("op"), pAtom("op")},
      {"valid through congruence", pOr({pNot(eq(a, b)), eq(app("of", {a}), app("of", {b}))}), pTrue()},
      {"if-then-else", pAnd({iteValid, iteNot}), iteNot},
      // Only the top level is looked at.
      {"nested conjunction", pOr({pAnd({xx, ab}), cd}), pOr({pAnd({xx, ab}), cd})},
  };
  for (const Case& k : cases) EXPECT_EQ(VornOptimize::simplify(k.in), k.out) << k.name << ": " << string_of_predicate(VornOptimize::simplify(k.in));
  EXPECT_TRUE(VornOptimize::is_tautology(xx));
  EXPECT_FALSE(VornOptimize::is_tautology(ab));
}

// A validity test that the default driver cannot decide keeps the element;
// any other failure of the driver passes through.
TEST(Optimize, UndecidedElementsAreKept) {
  Expression x = var("ux"), y = var("uy"), z = var("uz");
  // 7x - 4y - 6z = 3 and 3x + 5z = 3 hold at x = y = 1, z = 0, but the
  // integer solver finds no integer model of them and gives up.
  Expression a = dagterms::mul(7, x), b = dagterms::mul(-4, y), c = dagterms::mul(-6, z);
  Expression d = dagterms::mul(3, x), e = dagterms::mul(5, z);
  Expression l1 = eSum({a, b, c}), l2 = eSum({d, e});
  Expression three = num(3);
  Predicate e1 = eq(l1, three), e2 = eq(l2, three);
  Predicate both = pAnd({e1, e2});
  Predicate hard = pNot(both);
  Predicate xx = pLeq(x, x);
  EXPECT_FALSE(VornOptimize::is_tautology(hard));
  EXPECT_EQ(VornOptimize::simplify(pAnd({xx, hard})), hard);
  EXPECT_EQ(VornOptimize::simplify(hard), hard);
  // x + 1000000000 <= y and y + 1000000000 <= x overflow in the default driver.
  Expression big = num(1000000000);
  Expression xb = eSum({x, big}), yb = eSum({y, big});
  Predicate le1 = pLeq(xb, y), le2 = pLeq(yb, x);
  Predicate cycle = pAnd({le1, le2});
  Predicate over = pNot(cycle);
  try {
    VornOptimize::is_tautology(over);
    ADD_FAILURE() << "no failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_FALSE(f.undecided) << f.render();
  }
}

TEST(Optimize, UnivSymbol) {
  EXPECT_TRUE(VornOptimize::is_univ_symbol(var("%0"), var("u")));
  EXPECT_TRUE(VornOptimize::is_univ_symbol(var("%"), num(0)));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(var("x%"), var("u")));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(app("%f", {var("u")}), var("u")));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(num(0), var("u")));
}

}  // namespace
