// The fresh-name counter of a new process: the first if-then-else variable
// is $$$0.  Kept alone in its executable so that nothing else has moved the
// counter first.
#include <gtest/gtest.h>

#include "VornDag.h"

using namespace VornDag;

TEST(VornDagFresh, FirstIteVariableOfARunIsNumberedZero) {
  Predicate q = pAtom("q");
  Expression a = eVariable("a"), b = eVariable("b"), c = eVariable("c");
  Predicate r = PredicateOps::elim_ite(pEquality(eIte(q, a, b), c));
  Expression v = eVariable("$$$0");
  Predicate v_a = pEquality(v, a);
  Predicate v_b = pEquality(v, b);
  EXPECT_EQ(r, pAnd({pEquality(v, c), pOr({q, v_b}), pOr({pNot(q), v_a})}));
  EXPECT_EQ(string_of_predicate(r), "& [(= '$$$0' c) | [#1 q (= '$$$0' b) ] | [~ (@1) (= '$$$0' a) ] ]");
  EXPECT_EQ(new_temp(), "$$$1");
}
