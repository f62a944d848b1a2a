#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornFail.h"
#include "VornIDB.h"
#include "arith_proof_check.h"
#include "arith_terms.h"
#include "failure_text.h"

using namespace arithterms;
using VornDag::Num;
using VornProof::Proof;

namespace {

const int32_t kLimit = 1073741823;

// The value of a sum of constants and atoms, the atoms taking the values
// given to them.
Num value_of(const std::vector<Expression>& atoms, const std::vector<Num>& vals, Expression e) {
  switch (e.kind()) {
    case ExprKind::Constant: return e.num();
    case ExprKind::Sum: {
      Num acc = 0;
      for (Expression x : e.args()) acc += value_of(atoms, vals, x);
      return acc;
    }
    default:
      for (size_t i = 0; i < atoms.size(); i++)
        if (atoms[i] == e) return vals[i];
      ADD_FAILURE() << "no value for " << VornDag::ExpressionOps::toString(e);
      return 0;
  }
}

bool satisfies(const std::vector<Expression>& atoms, const std::vector<Num>& vals, Predicate p) {
  return value_of(atoms, vals, p.left()) <= value_of(atoms, vals, p.right());
}

}  // namespace

TEST(VornIDB, NegativeCycleAtCreationOnly) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(PlusK(x, 1), y), b = Le(y, x);
  try {
    VornIDB::make({a, b}, {}, kLimit);
    FAIL() << "no Inconsistent";
  } catch (const VornIDB::Inconsistent& e) {
    EXPECT_NE(e.proof.rule(), VornProof::Rule::LeqRewrite);  // not restated as 0 <= -1
    EXPECT_EQ(arithcheck::refutation(e.proof, {a, b}), "");
  }
  // A cycle through three variables, listed so that it needs several passes.
  const Expression z = V("z");
  const Predicate c1 = Le(x, y), c2 = Le(y, z), c3 = Le(z, PlusK(x, -1));
  try {
    VornIDB::make({c3, c2, c1}, {}, kLimit);
    FAIL() << "no Inconsistent";
  } catch (const VornIDB::Inconsistent& e) {
    EXPECT_EQ(arithcheck::refutation(e.proof, {c1, c2, c3}), "");
  }
  // Later adds are only recorded.
  auto s = VornIDB::make({a}, {}, kLimit);
  EXPECT_NO_THROW(VornIDB::add(s, b));
  EXPECT_EQ(s.edges.size(), 2u);
}

TEST(VornIDB, ShapeFailures) {
  const Expression x = V("x"), y = V("y");
  const Predicate nd = Le(Times(2, x), y);
  const std::string not_diff = "Failure(\"inequality is not a difference bound\")";
  EXPECT_EQ(failure_of([&] { VornIDB::make({nd}, {}, kLimit); }), not_diff);
  auto s = VornIDB::make({Le(x, y)}, {}, kLimit);
  EXPECT_EQ(failure_of([&] { VornIDB::add(s, nd); }), not_diff);
  EXPECT_EQ(failure_of([&] { VornIDB::add(s, Eq(x, y)); }), "Match_failure(\"vornIDB\", 92, 4)");
  EXPECT_EQ(failure_of([&] { VornIDB::make({Eq(x, y)}, {}, kLimit); }), "Match_failure(\"vornIDB\", 159, 4)");
  EXPECT_EQ(failure_of([&] { VornIDB::make({Le(x, y)}, {Times(2, x)}, kLimit); }), "Failure(\"bad expression\")");
  EXPECT_EQ(failure_of([&] { VornIDB::eval_expr(s, V("w")); }), "Failure(\"VornIDT.eval_expr: unknown term\")");
}

TEST(VornIDB, EqualitiesAreRecomputedAndProved) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Expression y2 = PlusK(y, 2);
  const Predicate a = Le(x, y2), b = Le(y2, x), c = Le(z, x);
  auto s = VornIDB::make({a, b, c}, {y2}, kLimit);
  for (int round = 0; round < 2; round++) {
    auto eqs = VornIDB::extract_equalities(s);
    ASSERT_EQ(eqs.size(), 1u) << "round " << round;
    const std::vector<Expression> sides{eqs[0].left(), eqs[0].right()};
    EXPECT_TRUE((sides == std::vector<Expression>{x, y2}) || (sides == std::vector<Expression>{y2, x}));
  }
  for (Predicate p : {Le(x, y2), Le(y2, x)}) EXPECT_EQ(arithcheck::proves(VornIDB::prove(s, p), p, {a, b}), "");
  // z <= x is tight under the potentials, x <= z is not.
  EXPECT_EQ(failure_of([&] { VornIDB::prove(s, Le(x, z)); }), "Failure(\"VornIDB.prove: search failed\")");
  EXPECT_EQ(arithcheck::proves(VornIDB::prove(s, c), c, {c}), "");
  // The model values come from the potentials.
  EXPECT_EQ(VornIDB::eval_expr(s, x), VornIDB::eval_expr(s, y2));
  EXPECT_EQ(VornIDB::vars(s), (std::vector<Expression>{x, y, z, y2}));
}

TEST(VornIDB, DiversifyGivesDistinctValuesThatSatisfy) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const std::vector<Predicate> cs{Le(x, y), Le(y, PlusK(z, 5)), Le(PlusK(z, 1), x)};
  const std::vector<Expression> terms{x, y, z};
  auto s = VornIDB::make(cs, terms, kLimit);
  auto vals = VornIDB::diversify(s, terms, {});
  ASSERT_EQ(vals.size(), 3u);
  EXPECT_NE(vals[0], vals[1]);
  EXPECT_NE(vals[1], vals[2]);
  EXPECT_NE(vals[0], vals[2]);
  for (Predicate p : cs) EXPECT_TRUE(satisfies(terms, vals, p)) << VornDag::PredicateOps::toString(p);
  // A tight component keeps its fixed differences.
  const Expression y3 = PlusK(y, 3);
  const std::vector<Predicate> ts{Le(x, y3), Le(y3, x)};
  const std::vector<Expression> t2{x, y};
  auto u = VornIDB::make(ts, t2, kLimit);
  auto v = VornIDB::diversify(u, t2, {});
  EXPECT_EQ(v[0] - v[1], 3);
}

TEST(VornIDB, FailedModelAsksForSplit) {
  const Expression x = V("x"), y = V("y");
  // The untied x and y are valued 0 and 1 in that order; the later edge
  // y + 1 <= x is violated by that, and a split is asked for.
  const Predicate wide = Le(x, PlusK(y, 5)), later = Le(PlusK(y, 1), x);
  auto s = VornIDB::make({wide}, {x, y}, kLimit);
  VornIDB::add(s, later);
  // A disequality with room on both sides (-3 <= x - y - 2 <= 1) comes first.
  const Expression y2 = PlusK(y, 2);
  const Predicate d = Ne(x, y2), holds = Ne(x, y);
  try {
    VornIDB::diversify(s, {x, y}, {holds, d});
    FAIL() << "no Split";
  } catch (const VornIDB::Split& sp) {
    EXPECT_EQ(sp.atom, Le(y2, x));
    EXPECT_EQ(sp.reason, d);
  }
  // Without one, the slack edge of the cycle is split on.
  try {
    VornIDB::diversify(s, {x, y}, {holds});
    FAIL() << "no Split";
  } catch (const VornIDB::Split& sp) {
    EXPECT_EQ(sp.atom, Le(PlusK(y, 5), x));
    EXPECT_EQ(sp.reason, wide);
  }
  EXPECT_EQ(failure_of([&] { VornIDB::diversify(s, {x, y}, {Eq(x, y)}); }), "Match_failure(\"vornIDB\", 368, 4)");
}

// A negative cycle made by a later add ends the bound search with a failure
// that names it, instead of relaxing for ever.
TEST(VornIDB, MatrixStopsOnNegativeCycle) {
  const Expression x = V("x"), y = V("y");
  auto s = VornIDB::make({Le(x, y)}, {x, y}, kLimit);
  VornIDB::add(s, Le(y, PlusK(x, -1)));
  EXPECT_EQ(failure_of([&] { VornIDB::diversify(s, {x, y}, {Ne(x, y)}); }),
            "Failure(\"VornIDB.matrix: negative cycle\")");
  // Without a cycle the matrix holds the least bounds, kept after later adds.
  auto t = VornIDB::make({Le(x, PlusK(y, 4)), Le(y, PlusK(x, 7))}, {x, y}, kLimit);
  const int vx = t.var_of.find(x), vy = t.var_of.find(y);
  EXPECT_EQ(VornIDB::max_sep_vars(t, vy, vx), 4);
  EXPECT_EQ(VornIDB::max_sep_terms(t, x, y), 7);
  VornIDB::add(t, Le(y, x));
  EXPECT_EQ(VornIDB::max_sep_terms(t, x, y), 7);
}

TEST(VornIDB, QueryReturnsRefutationOrFails) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(PlusK(x, 1), y), b = Le(y, x);
  const Predicate bad = VornDag::pAnd({a, b});
  const Predicate q = VornDag::pImplies(bad, VornDag::pFalse());
  EXPECT_EQ(arithcheck::refutation(VornIDB::query(q), {a, b}), "");
  // Consistent, with an equality to read: ends in Failed, and does end.
  const Predicate eq1 = Le(x, y), eq2 = Le(y, x);
  const Predicate ok = VornDag::pAnd({eq1, eq2});
  const Predicate q2 = VornDag::pImplies(ok, VornDag::pFalse());
  EXPECT_THROW(VornIDB::query(q2), VornIDB::Failed);
}
