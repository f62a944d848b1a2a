// Split-mode interpolant optimisation: tautological conjuncts dropped, a
// tautology as a whole made true, nothing else touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"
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

TEST(Optimize, UnivSymbol) {
  EXPECT_TRUE(VornOptimize::is_univ_symbol(var("%0"), var("u")));
  EXPECT_TRUE(VornOptimize::is_univ_symbol(var("%"), num(0)));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(var("x%"), var("u")));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(app("%f", {var("u")}), var("u")));
  EXPECT_FALSE(VornOptimize::is_univ_symbol(num(0), var("u")));
}

}  // namespace
