#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VornFail.h"
#include "VornIDB2.h"
#include "arith_proof_check.h"
#include "arith_questions.h"
#include "arith_terms.h"
#include "z3_batch.h"

using namespace arithterms;
using VornDag::Num;
using VornProof::Proof;

namespace {

const int32_t kNoLimit = VornIDB2::max_int;


// The proof of an Inconsistent: only added literals, concluding 0 <= -k.
void expect_refutation(Proof pf, const std::vector<Predicate>& added) {
  EXPECT_EQ(arithcheck::refutation(pf, added), "");
}

// The proof of p: only added literals, concluding p.
void expect_proves(Proof pf, Predicate p, const std::vector<Predicate>& added) {
  EXPECT_EQ(arithcheck::proves(pf, p, added), "");
}

// Both bounds of a reported equality are proved with nothing to spare: the
// premise of each rewrite concludes exactly that bound, which is how the
// interpolation of an equality reads the two proofs.
void expect_exact_equality(VornIDB2::DiffBoundState& s, Predicate eq, const std::vector<Predicate>& added) {
  if (eq.left() == eq.right()) return;
  for (Predicate p : {Le(eq.left(), eq.right()), Le(eq.right(), eq.left())}) {
    const Proof pf = VornIDB2::prove(s, p);
    ASSERT_EQ(pf.rule(), VornProof::Rule::LeqRewrite);
    EXPECT_EQ(arithcheck::proves(pf.premises()[0], p, added), "") << "not exactly " << smt(p);
  }
}

// A cube run the way the cube refuter runs it with limited constants: the
// first state with limit 0, each Continue starting a fresh state with the
// limit it names.  Every equality found on the way is exact.
struct Passes {
  int count = 0;                    // states made
  std::optional<Proof> refutation;  // the last state's Inconsistent
  std::optional<std::vector<Num>> model;  // or its values of `terms`
};

Passes from_limit_0(const std::vector<Predicate>& cube, const std::vector<Expression>& terms) {
  Passes r;
  int32_t limit = 0;
  while (r.count < 50) {
    r.count++;
    auto s = VornIDB2::make(cube, terms, limit);
    try {
      for (Predicate p : cube) {
        VornIDB2::add(s, p);
        for (Predicate eq : VornIDB2::extract_equalities(s)) expect_exact_equality(s, eq, cube);
      }
    } catch (const VornIDB2::Inconsistent& e) {
      expect_refutation(e.proof, cube);
      r.refutation = e.proof;
      return r;
    }
    try {
      r.model = VornIDB2::diversify(s, terms, {});
      return r;
    } catch (const VornIDB2::Continue& c) {
      EXPECT_GT(c.limit, limit);
      limit = c.limit;
    } catch (const VornIDB2::Split&) {
      return r;
    }
  }
  ADD_FAILURE() << "no answer after 50 passes";
  return r;
}

}  // namespace

TEST(VornIDB2, NegativeCycleIsRefuted) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(PlusK(x, 1), y), b = Le(y, x);
  auto s = VornIDB2::make({a, b}, {}, kNoLimit);
  VornIDB2::add(s, a);
  try {
    VornIDB2::add(s, b);
    FAIL() << "no Inconsistent";
  } catch (const VornIDB2::Inconsistent& e) {
    ASSERT_EQ(e.proof.rule(), VornProof::Rule::LeqRewrite);
    EXPECT_EQ(VornDag::PredicateOps::toString(e.proof.literal()), VornDag::PredicateOps::toString(Le(K(0), K(-1))));
    expect_refutation(e.proof, {a, b});
  }
}

TEST(VornIDB2, TightPairGivesEqualityWithProofs) {
  const Expression x = V("x"), y = V("y");
  const Expression y2 = PlusK(y, 2);
  const Predicate a = Le(x, y2);
  const Expression x2 = PlusK(x, -2);
  const Predicate b = Le(y, x2);
  auto s = VornIDB2::make({a, b}, {y2}, kNoLimit);
  EXPECT_TRUE(VornIDB2::extract_equalities(s).empty());
  VornIDB2::add(s, a);
  VornIDB2::add(s, b);
  auto eqs = VornIDB2::extract_equalities(s);
  ASSERT_EQ(eqs.size(), 1u);
  const Predicate eq = eqs[0];
  const std::vector<Expression> sides{eq.left(), eq.right()};
  EXPECT_TRUE((sides == std::vector<Expression>{x, y2}) || (sides == std::vector<Expression>{y2, x}));
  for (Predicate p : {Le(x, y2), Le(y2, x)}) expect_proves(VornIDB2::prove(s, p), p, {a, b});
  EXPECT_TRUE(VornIDB2::extract_equalities(s).empty());
  // An atom also given as a term is equal to itself from the start.
  auto t = VornIDB2::make({a}, {x}, kNoLimit);
  auto self = VornIDB2::extract_equalities(t);
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0], Eq(x, x));
}

TEST(VornIDB2, NonDifferenceConstraintIsIgnored) {
  const Expression x = V("x"), y = V("y");
  const Predicate p = Le(Times(2, x), y);
  auto s = VornIDB2::make({p}, {}, kNoLimit);
  const auto before = s.dist;
  VornIDB2::add(s, p);
  EXPECT_EQ(s.dist, before);
  EXPECT_TRUE(s.edges.empty());
}

TEST(VornIDB2, LimitDropsBoundAndAsksToContinue) {
  const Expression x = V("x"), y = V("y");
  const Predicate p = Le(x, PlusK(y, 5));
  auto s = VornIDB2::make({p}, {}, 0);
  VornIDB2::add(s, p);
  EXPECT_EQ(s.next_limit, 5);
  try {
    VornIDB2::diversify(s, {x, y}, {});
    FAIL() << "no Continue";
  } catch (const VornIDB2::Continue& c) {
    EXPECT_EQ(c.limit, 5);
  }
}

TEST(VornIDB2, DiversifyGivesLeastDistinctValues) {
  const Expression x = V("x"), y = V("y");
  const Predicate p = Le(x, y);
  auto s = VornIDB2::make({p}, {}, kNoLimit);
  VornIDB2::add(s, p);
  EXPECT_EQ(VornIDB2::diversify(s, {x, y}, {}), (std::vector<Num>{1, 2}));
}

TEST(VornIDB2, TightComponentKeepsDifferences) {
  // y = x + 3, z = y - 1: one tight component; the terms keep their gaps.
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Predicate a = Le(y, PlusK(x, 3)), b = Le(PlusK(x, 3), y);
  const Predicate c = Le(z, PlusK(y, -1)), d = Le(PlusK(y, -1), z);
  auto s = VornIDB2::make({a, b, c, d}, {}, kNoLimit);
  for (Predicate p : {a, b, c, d}) VornIDB2::add(s, p);
  auto v = VornIDB2::diversify(s, {x, y, z}, {});
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1] - v[0], 3);
  EXPECT_EQ(v[2] - v[1], -1);
}

// In 31-bit arithmetic the path z -> x -> y sums to 2000000000, wraps to a
// negative number and closes a false negative cycle.
TEST(VornIDB2, LargeDistancesDoNotWrap) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Predicate a = Le(x, PlusK(y, 1000000000)), b = Le(y, PlusK(z, 1000000000)), c = Le(z, x);
  auto s = VornIDB2::make({a, b, c}, {}, kNoLimit);
  for (Predicate p : {a, b, c}) EXPECT_NO_THROW(VornIDB2::add(s, p));
  auto v = VornIDB2::diversify(s, {x, y, z}, {});
  EXPECT_EQ(z3test::check(declare({"x", "y", "z"}, "Int") + assert_all({a, b, c}) + "(assert (= v_x " +
                          smt_num(v[0]) + "))(assert (= v_y " + smt_num(v[1]) + "))(assert (= v_z " +
                          smt_num(v[2]) + "))(check-sat)"),
            "sat");
}

// Bounds and models of any width: a bound of exactly the largest prover
// integer is a bound like any other (it once stood for "no bound", and the
// case splits on it never ended), and values 2^30 or more apart are found
// (they once went past a 31-bit cap, and no case split could help).
TEST(VornIDB2, BoundsAndModelsWiderThan31Bits) {
  const long max = VornIDB2::max_int;
  const Expression x = V("x"), y = V("y"), a = V("a"), d = V("d"), t = V("t");
  const Expression a_max = PlusK(a, max), a_1 = PlusK(a, -1);
  const std::vector<std::vector<Predicate>> cubes = {
      {Le(K(536870912), x), Le(y, K(-536870912))},
      {Le(K(max), x), Le(y, K(0))},
      {Le(t, d), Le(t, a_1), Le(a_1, t), Le(d, a_max)},
      {Le(t, d), Le(t, a_1), Le(a_1, t), Le(d, a_max), Le(a_max, d)},
  };
  Questions qs;
  for (const std::vector<Predicate>& cube : cubes) {
    std::vector<Expression> terms;
    for (Expression v : {x, y, a, d, t}) terms.push_back(v);
    auto s = VornIDB2::make(cube, terms, kNoLimit);
    for (Predicate p : cube) VornIDB2::add(s, p);
    std::vector<Num> vals;
    ASSERT_NO_THROW(vals = VornIDB2::diversify(s, terms, {})) << smt(cube[0]);
    qs.model(declare({"x", "y", "a", "d", "t"}, "Int") + assert_all(cube), terms, vals);
  }
  qs.check();
  // d - a = max exactly: the equality with the watched a + max is found and
  // proved.
  const std::vector<Predicate>& tight = cubes[3];
  auto s = VornIDB2::make(tight, {a_max}, kNoLimit);
  std::vector<Predicate> eqs;
  for (Predicate p : tight) {
    VornIDB2::add(s, p);
    for (Predicate e : VornIDB2::extract_equalities(s)) eqs.push_back(e);
  }
  ASSERT_EQ(eqs.size(), 1u);
  EXPECT_EQ(eqs[0], Eq(d, a_max));
  expect_exact_equality(s, eqs[0], tight);
}

// x = y + max and y = z + max: x - z = 2 * max is tight but no prover
// integer, and substituting along the chain would put 2 * max into the key
// of x.  Such a key stays as it is; the links themselves give equalities,
// and the model keeps the chain.
TEST(VornIDB2, TightChainsBeyond31BitsKeepTheirKeys) {
  const long max = VornIDB2::max_int;
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Expression y_max = PlusK(y, max), z_max = PlusK(z, max);
  const std::vector<Predicate> cube = {Le(x, y_max), Le(y_max, x), Le(y, z_max), Le(z_max, y)};
  auto s = VornIDB2::make(cube, {y_max, z_max}, kNoLimit);
  std::vector<Predicate> eqs;
  for (Predicate p : cube) {
    ASSERT_NO_THROW(VornIDB2::add(s, p));
    for (Predicate e : VornIDB2::extract_equalities(s)) eqs.push_back(e);
  }
  for (Predicate e : {Eq(x, y_max), Eq(y, z_max)})
    EXPECT_NE(std::find(eqs.begin(), eqs.end(), e), eqs.end()) << smt(e);
  for (Predicate e : eqs) expect_exact_equality(s, e, cube);
  std::vector<Num> vals;
  ASSERT_NO_THROW(vals = VornIDB2::diversify(s, {x, y, z}, {}));
  Questions qs;
  qs.model(declare({"x", "y", "z"}, "Int") + assert_all(cube), {x, y, z}, vals);
  qs.check();
}

// With limited constants a bound below -limit is clamped, and its proof
// proves more than the entry says.  Below, limit 0 once gave equalities of
// d2 with d4 and d5 through clamped bounds, their proofs proving stronger
// bounds than the equalities' (the cube is inconsistent).  No equality may
// rest on a clamped bound, and the cube is refuted.
TEST(VornIDB2, ClampedBoundsGiveNoEquality) {
  const Expression d1 = V("d1"), d2 = V("d2"), d3 = V("d3"), d4 = V("d4"), d5 = V("d5"), d6 = V("d6");
  const Expression d4m1 = PlusK(d4, -1);
  const std::vector<Predicate> cube = {Le(PlusK(d1, 1), d2), Le(d2, d3),           Le(d3, d4m1),
                                       Le(d4m1, d3),          Le(d4, d5),           Le(PlusK(d5, 1), d6),
                                       Le(PlusK(d6, -2), d1)};
  EXPECT_TRUE(from_limit_0(cube, {d4m1, d5}).refutation.has_value());
}

// The limit grows to the magnitude of a path, not one step past the clamped
// bound at a time (which took a pass per unit up to 2^30): a + max <= d,
// that is a - d <= -max, is clamped to a - d <= -limit, and t = a - 1 sums
// that to t - d <= -limit - 1.
TEST(VornIDB2, LimitGrowsToPathMagnitudes) {
  const long max = VornIDB2::max_int;
  const Expression a = V("a"), d = V("d"), t = V("t");
  const Expression a_max = PlusK(a, max), a_1 = PlusK(a, -1);
  const std::vector<Predicate> cube = {Le(t, d), Le(t, a_1), Le(a_1, t), Le(d, a_max), Le(a_max, d)};
  const Passes p = from_limit_0(cube, {a, d, t});
  ASSERT_TRUE(p.model.has_value());
  EXPECT_LE(p.count, 3);
  EXPECT_EQ((*p.model)[1] - (*p.model)[0], max);
}

// 0 <= x, y <= 1: x, y and the zero variable cannot all differ, so the model
// fails and a case split is asked for: on the disequality when there is
// one, else on a bound that is not tight.
TEST(VornIDB2, FailedModelAsksForSplit) {
  const Expression x = V("x"), y = V("y");
  const Expression one = K(1);
  const Predicate a = Le(K(0), x), b = Le(x, one), c = Le(K(0), y), d = Le(y, one);
  const Predicate ne = Ne(x, y);
  struct Case {
    std::vector<Predicate> diseqs;
    Predicate atom, reason;
  } cases[] = {{{ne}, Le(y, x), ne}, {{}, Le(one, y), d}};
  for (const Case& k : cases) {
    auto s = VornIDB2::make({a, b, c, d}, {}, kNoLimit);
    for (Predicate p : {a, b, c, d}) VornIDB2::add(s, p);
    try {
      VornIDB2::diversify(s, {x, y}, k.diseqs);
      ADD_FAILURE() << "no split";
    } catch (const VornIDB2::Split& sp) {
      EXPECT_EQ(sp.atom, k.atom);
      EXPECT_EQ(sp.reason, k.reason);
    }
  }
}

TEST(VornIDB2, TarjanOrderAndRoots) {
  // 0 -> 1 -> 2 -> 1, 3 alone: components complete as {1,2}, {0}, {3}.
  auto c = VornIDB2::tarjan(4, {{0, 1}, {1, 2}, {2, 1}});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], (std::vector<int>{1, 2}));
  EXPECT_EQ(c[1], (std::vector<int>{0}));
  EXPECT_EQ(c[2], (std::vector<int>{3}));
  // A long chain does not need a deep C stack.
  std::vector<std::pair<int, int>> chain;
  for (int i = 0; i + 1 < 200000; i++) chain.push_back({i, i + 1});
  chain.push_back({199999, 0});
  EXPECT_EQ(VornIDB2::tarjan(200000, chain).size(), 1u);
}

// Random difference-logic cubes against z3.  Every Inconsistent is unsat on
// the proof's own hypotheses and its proof checks; every reported equality
// is implied and both its inequalities are proved; every model keeps the
// cube, and two terms share a value only when the cube forces them equal.
// Run from limit 0, each cube gets the same verdict, and every equality on
// the way is proved exactly.
TEST(VornIDB2, RandomCubesAgreeWithZ3) {
  std::mt19937 rng(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Questions qs;
  int refuted = 0, modelled = 0, equalities = 0;
  for (int round = 0; round < 300; round++) {
    const int nv = pick(2, 6);
    std::vector<std::string> names;
    std::vector<Expression> xs;
    for (int i = 0; i < nv; i++) {
      names.push_back("x" + std::to_string(i));
      xs.push_back(V(names.back()));
    }
    std::vector<Predicate> cube;
    const int nl = pick(1, 10);
    for (int i = 0; i < nl; i++) {
      const Expression a = xs[pick(0, nv - 1)], b = xs[pick(0, nv - 1)];
      const long c = pick(-3, 5);
      switch (pick(0, 3)) {
        case 0: cube.push_back(Le(a, PlusK(b, c))); break;
        case 1: cube.push_back(Le(PlusK(a, c), b)); break;
        case 2: cube.push_back(Le(a, K(c))); break;
        default: cube.push_back(Le(K(c), a)); break;
      }
      if (pick(0, 3) == 0) {  // the converse: an equation, so that tight pairs arise
        const Predicate l = cube.back();
        cube.push_back(Le(l.right(), l.left()));
      }
    }
    std::vector<Expression> terms{PlusK(xs[0], 1), PlusK(xs[nv - 1], -2)};
    // The same cube from limit 0 (exact equalities, checked on the way)
    // reaches the same verdict.
    const bool refuted_limited = from_limit_0(cube, terms).refutation.has_value();
    auto s = VornIDB2::make(cube, terms, kNoLimit);
    std::vector<Predicate> added;
    const std::string decl = declare(names, "Int");
    try {
      for (Predicate p : cube) {
        added.push_back(p);
        VornIDB2::add(s, p);
      }
    } catch (const VornIDB2::Inconsistent& e) {
      refuted++;
      EXPECT_TRUE(refuted_limited) << "round " << round;
      ASSERT_EQ(arithcheck::refutation(e.proof, added), "");
      qs.ask(decl + assert_all(VornProof::list_of_hyps(e.proof)), "unsat", "refutation");
      continue;
    }
    EXPECT_FALSE(refuted_limited) << "round " << round;
    for (Predicate eq : VornIDB2::extract_equalities(s)) {
      equalities++;
      qs.ask(decl + assert_all(cube) + "(assert (not " + smt(eq) + "))", "unsat", "equality " + smt(eq));
      for (Predicate p : {Le(eq.left(), eq.right()), Le(eq.right(), eq.left())}) {
        if (eq.left() == eq.right()) continue;
        ASSERT_EQ(arithcheck::proves(VornIDB2::prove(s, p), p, cube), "");
      }
    }
    const std::vector<Expression> model_terms = VornIDB2::vars(s);
    std::vector<Num> vals;
    try {
      vals = VornIDB2::diversify(s, model_terms, {});
    } catch (const VornIDB2::Split& sp) {
      EXPECT_EQ(sp.atom.kind(), PredKind::Leq);
      continue;
    }
    modelled++;
    qs.model(decl + assert_all(cube), model_terms, vals);
  }
  EXPECT_GT(refuted, 10);
  EXPECT_GT(modelled, 10);
  EXPECT_GT(equalities, 10);
  qs.check();
}
