/*
 * Tests the rational linear solver: make numbers atoms and terms into columns of a simplex tableau
 * reached through s.simplex, add asserts rows and throws Inconsistent with a linear-combination
 * proof, prove derives implied inequalities or throws Failed, extract_equalities reports pairs the
 * tableau pins equal, and diversify returns values that keep the cube and separate terms. Random
 * cubes are checked against z3 through batched Questions, and several tests pin exact failure
 * texts. One test compares equalities read through kept row summaries with a copy whose summaries
 * are emptied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VornFail.h"
#include "VornLinEq.h"
#include "VornLinear.h"
#include "arith_proof_check.h"
#include "arith_questions.h"
#include "arith_terms.h"
#include "failure_text.h"
#include "simplex.h"
#include "z3_batch.h"

using namespace arithterms;
using VornDag::Num;
using VornProof::Proof;

TEST(VornLinEq, RefutationsCombineHypotheses) {
  const Expression x = V("x");
  struct Case {
    Predicate first, second;
    const char* shape;  // expected proof text
  };
  const Predicate one_le_x = Le(K(1), x), x_le_0 = Le(x, K(0));
  const Predicate one_le_2x = Le(K(1), Times(2, x));
  // The first case only checks the general shape; in the second, 2 * (x <= 0) gives 2x <= 0, which
  // added to 1 <= 2x leaves 1 <= 0, so the proof is a LeqLinear with multipliers 2 and 1.
  for (const Case& c : {Case{one_le_x, x_le_0, nullptr}, Case{one_le_2x, x_le_0, "(LeqLinear 2 "}}) {
    auto s = VornLinEq::make({c.first, c.second}, {}, 0);
    VornLinEq::add(s, c.first);
    try {
      VornLinEq::add(s, c.second);
      ADD_FAILURE() << "no Inconsistent";
    } catch (const VornLinEq::Inconsistent& e) {
      EXPECT_EQ(arithcheck::refutation(e.proof, {c.first, c.second}), "");
      // Either way the refutation's constant is -1, and both hypotheses appear in it.
      EXPECT_EQ(arithcheck::constant(e.proof), -1);
      EXPECT_EQ(VornProof::list_of_hyps(e.proof).size(), 2u);
      if (c.shape) {
        // 2 * (x <= 0) + 1 * (1 <= 2x)
        EXPECT_EQ(e.proof.rule(), VornProof::Rule::LeqLinear);
        EXPECT_EQ(e.proof.c1(), 2);
        EXPECT_EQ(e.proof.c2(), 1);
        EXPECT_EQ(e.proof.p1(), VornProof::prHypothesis(x_le_0));
        EXPECT_EQ(e.proof.p2(), VornProof::prHypothesis(one_le_2x));
      }
    }
  }
}

TEST(VornLinEq, ProvesImpliedInequalitiesOnly) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Predicate a = Le(x, z), b = Le(z, y);
  auto s = VornLinEq::make({a, b}, {}, 0);
  VornLinEq::add(s, a);
  VornLinEq::add(s, b);
  const Predicate goal = Le(x, y);
  EXPECT_EQ(arithcheck::proves(VornLinEq::prove(s, goal), goal, {a, b}), "");
  // x <= z <= y does not force y <= x (x = 0, y = 1 is a model), so prove throws Failed instead of
  // returning a proof.
  EXPECT_THROW(VornLinEq::prove(s, Le(y, x)), VornLinEq::Failed);
}

TEST(VornLinEq, ColumnLayoutAndRows) {
  const Expression x = V("x"), y = V("y");
  const Predicate p = Le(Plus(Times(3, y), K(2)), x);  // 3y + 2 <= x
  auto s = VornLinEq::make({p}, {}, 0);
  ASSERT_EQ(s.nvars, 2);
  EXPECT_EQ(s.vars, (std::vector<Expression>{y, x}));  // first occurrence: y, then x
  // x - 3y - 2 = -2 + 1*x - 3*y over columns [const, z, y, x].
  const Expression d = VornLinear::comb(-1, p.left(), 1, p.right());
  EXPECT_EQ(VornLinEq::ineq2array(s, d), (std::vector<int32_t>{-2, 2, -3, 1}));
}

TEST(VornLinEq, EqualRowsOfCommutedTerms) {
  const Expression x = V("x"), y = V("y");
  const Expression t1 = Plus(x, y), t2 = Plus(y, x);
  auto s = VornLinEq::make({}, {t1, t2}, 0);
  // The two terms are numbered before their atoms, t2 ahead of t1, even though they are commuted
  // forms of one sum.
  EXPECT_EQ(s.vars, (std::vector<Expression>{t2, t1, x, y}));
  auto eqs = VornLinEq::extract_equalities(s);
  ASSERT_EQ(eqs.size(), 1u);
  // Their rows are equal, so exactly one equality is reported, in either direction.
  EXPECT_TRUE(eqs[0] == Eq(t2, t1) || eqs[0] == Eq(t1, t2));
}

TEST(VornLinEq, EqualitiesFromPinnedHypotheses) {
  const Expression x = V("x"), y = V("y");
  const Expression x1 = PlusK(x, 1), y1 = PlusK(y, 1);
  const Predicate a = Le(x, y), b = Le(y, x);
  auto s = VornLinEq::make({a, b}, {x1, y1}, 0);
  VornLinEq::add(s, a);
  VornLinEq::add(s, b);
  auto eqs = VornLinEq::extract_equalities(s);
  // Once x <= y and y <= x are both added, x = y, and the watched x + 1 and y + 1 are then equal
  // too; the order of the two equalities is fixed.
  EXPECT_EQ(eqs, (std::vector<Predicate>{Eq(y, x), Eq(y1, x1)}));
  for (Predicate e : eqs)
    for (Predicate p : {Le(e.left(), e.right()), Le(e.right(), e.left())}) {
      EXPECT_EQ(arithcheck::proves(VornLinEq::prove(s, p), p, {a, b}), "");
    }
}

TEST(VornLinEq, DiversifySeparatesOrFails) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, y);
  auto s = VornLinEq::make({a}, {}, 0);
  VornLinEq::add(s, a);
  auto v = VornLinEq::diversify(s, {x, y}, {});
  ASSERT_EQ(v.size(), 2u);
  // With only x <= y, the two values come out strictly ordered, not equal.
  EXPECT_LT(v[0], v[1]);
  const Predicate b = Le(y, x);
  auto t = VornLinEq::make({a, b}, {}, 0);
  VornLinEq::add(t, a);
  VornLinEq::add(t, b);
  // When the cube forces x = y the two cannot be separated, and diversify fails with this text
  // instead of returning equal values.
  EXPECT_EQ(failure_of([&] { VornLinEq::diversify(t, {x, y}, {}); }),
            "Failure(\"vornLinEq bug -- variables cannot be differentiated\")");
}

TEST(VornLinEq, BadInputFailsClearly) {
  const Expression x = V("x");
  auto s = VornLinEq::make({}, {}, 0);
  // Equalities are not accepted by add, prove or make; each fails with a match failure naming its
  // site.
  EXPECT_EQ(failure_of([&] { VornLinEq::add(s, Eq(x, x)); }), "Match_failure(\"vornLinEq\", 158, 2)");
  EXPECT_EQ(failure_of([&] { VornLinEq::prove(s, Eq(x, x)); }), "Match_failure(\"vornLinEq\", 100, 2)");
  EXPECT_EQ(failure_of([&] { VornLinEq::make({Eq(x, x)}, {}, 0); }), "Match_failure(\"vornLinEq\", 204, 4)");
  // Diversifying an empty state over an unknown term raises Fatal.
  EXPECT_THROW(VornLinEq::diversify(s, {x}, {}), VornFail::Fatal);
}

// Random rational cubes against z3: refutations are unsat on their own
// hypotheses and their proofs check; proved inequalities are implied and
// refused ones are not; reported equalities are implied and proved both
// ways; the diversified model keeps the cube and separates every pair of
// terms that the cube does not force equal.
TEST(VornLinEq, RandomCubesAgreeWithZ3) {
  std::mt19937 rng(777);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Questions qs;
  int refuted = 0, modelled = 0, equalities = 0, proved = 0;
  for (int round = 0; round < 300; round++) {
    const int nv = pick(1, 4);
    std::vector<std::string> names;
    std::vector<Expression> xs;
    for (int i = 0; i < nv; i++) {
      names.push_back("x" + std::to_string(i));
      xs.push_back(V(names.back()));
    }
    // side builds a constant in [-4, 4] plus each variable with a coefficient in [-2, 2], dropping
    // zero coefficients.
    auto side = [&]() {
      std::vector<Expression> parts;
      const Expression c = K(pick(-4, 4));
      parts.push_back(c);
      for (int i = 0; i < nv; i++) {
        const int k = pick(-2, 2);
        if (k == 0) continue;
        const Expression m = Times(k, xs[i]);
        parts.push_back(m);
      }
      return VornDag::eSum(parts);
    };
    std::vector<Predicate> cube;
    const int nl = pick(1, 6);
    for (int i = 0; i < nl; i++) {
      const Expression l = side();
      const Expression r = side();
      cube.push_back(Le(l, r));
      if (pick(0, 2) == 0) cube.push_back(Le(r, l));  // an equation, so that equalities arise
    }
    const Expression t0 = Plus(xs[0], K(1));
    const Expression t1 = Plus(Times(2, xs[0]), xs[nv - 1]);
    const Expression all = VornDag::eSum(xs);  // numbers every atom, also those of no literal
    const std::vector<Expression> terms{t0, t1, all};
    auto s = VornLinEq::make(cube, terms, 0);
    const std::string decl = declare(names, "Real");
    std::vector<Predicate> added;
    try {
      for (Predicate p : cube) {
        added.push_back(p);
        VornLinEq::add(s, p);
      }
    } catch (const VornLinEq::Inconsistent& e) {
      refuted++;
      // The refutation may only use literals added so far, not the whole cube.
      ASSERT_EQ(arithcheck::refutation(e.proof, added), "");
      qs.ask(decl + assert_all(VornProof::list_of_hyps(e.proof)), "unsat", "refutation");
      continue;
    }
    // A random goal: proved (and implied) or refused (and not implied).
    const Expression gl = side();
    const Expression gr = side();
    const Predicate goal = Le(gl, gr);
    try {
      ASSERT_EQ(arithcheck::proves(VornLinEq::prove(s, goal), goal, cube), "");
      proved++;
      // A proved goal must be implied: the cube with the goal negated is unsat.
      qs.ask(decl + assert_all(cube) + "(assert (not " + smt(goal) + "))", "unsat", "proved goal");
    } catch (const VornLinEq::Failed&) {
      // A refused goal must not be implied, so the cube with its negation stays sat.
      qs.ask(decl + assert_all(cube) + "(assert (not " + smt(goal) + "))", "sat", "refused goal");
    }
    std::set<int32_t> merged;  // ids of terms reported equal to an earlier one
    for (Predicate eq : VornLinEq::extract_equalities(s)) {
      equalities++;
      qs.ask(decl + assert_all(cube) + "(assert (not " + smt(eq) + "))", "unsat", "equality " + smt(eq));
      // Each equality must be provable in both directions from the cube.
      for (Predicate p : {Le(eq.left(), eq.right()), Le(eq.right(), eq.left())}) {
        ASSERT_EQ(arithcheck::proves(VornLinEq::prove(s, p), p, cube), "") << smt(p);
      }
      // The left side is recorded so that the model leaves it out; diversify would otherwise be
      // asked to separate terms the cube forces equal.
      merged.insert(eq.left().id());
    }
    std::vector<Expression> model_terms;
    for (Expression t : VornLinEq::vars(s))
      if (!merged.count(t.id())) model_terms.push_back(t);
    // Every remaining term of vars(s) is given a value, and z3 checks them against the cube.
    std::vector<Num> vals = VornLinEq::diversify(s, model_terms, {});
    modelled++;
    qs.model(decl + assert_all(cube), model_terms, vals);
  }
  EXPECT_GT(refuted, 10);
  EXPECT_GT(modelled, 10);
  EXPECT_GT(equalities, 5);
  EXPECT_GT(proved, 0);
  qs.check();
}

// Satisfiable rows whose pivots leave 32 bits: no refutation, and the model
// (read exactly from the tableau) keeps all three rows.
TEST(VornLinEq, LargeCoefficientsStaySatisfiable) {
  const Expression x = V("x"), y = V("y");
  const Expression a1 = Plus(Times(938, x), Times(708, y));
  const Predicate r1 = Le(a1, K(452));
  const Expression a2 = Plus(Times(761, x), Times(635, y));
  const Predicate r2 = Le(K(-265), a2);
  const Expression a3 = Plus(K(454), Times(977, y));
  const Predicate r3 = Le(a3, Times(876, x));
  auto s = VornLinEq::make({r1, r2, r3}, {}, 0);
  for (Predicate p : {r1, r2, r3}) ASSERT_NO_THROW(VornLinEq::add(s, p));
  EXPECT_TRUE(VornLinEq::extract_equalities(s).empty());
  // The values are substituted into the three rows for z3, which must report sat.
  auto v = VornLinEq::diversify(s, {x, y}, {});
  EXPECT_EQ(z3test::check(declare({"x", "y"}, "Real") + assert_all({r1, r2, r3}) + "(assert (= v_x " +
                          smt_num(v[0]) + "))(assert (= v_y " + smt_num(v[1]) + "))(check-sat)"),
            "sat");
}

// x0 <= x1 <= ... <= x11 <= x0: every row is pinned, and proving x11 <= x0
// and x0 <= x11 goes through column proofs that rest on other pinned rows.
TEST(VornLinEq, ProofsThroughPinnedColumns) {
  std::vector<Expression> xs;
  for (int i = 0; i < 12; i++) xs.push_back(V("c" + std::to_string(i)));
  std::vector<Predicate> cube;
  // Each variable is bounded by the next, the last by the first, closing a cycle that forces all
  // twelve equal.
  for (size_t i = 0; i < xs.size(); i++) cube.push_back(Le(xs[i], xs[(i + 1) % xs.size()]));
  auto s = VornLinEq::make(cube, {}, 0);
  for (Predicate p : cube) VornLinEq::add(s, p);
  // Twelve variables forced equal give eleven equalities, one joining each further variable to
  // another.
  EXPECT_EQ(VornLinEq::extract_equalities(s).size(), xs.size() - 1);
  for (Predicate p : {Le(xs.back(), xs[0]), Le(xs[0], xs.back()), Le(xs[5], xs[2])})
    EXPECT_EQ(arithcheck::proves(VornLinEq::prove(s, p), p, cube), "") << smt(p);
}

// A cube (found by the random test) whose equalities are proved through a
// column proof that itself needs the proof of another pinned column.
TEST(VornLinEq, NestedColumnProofs) {
  std::vector<Expression> xs;
  for (int i = 0; i < 4; i++) xs.push_back(V("n" + std::to_string(i)));
  // lin builds c + sum of k[i] * n_i, dropping zero coefficients.
  auto lin = [&](long c, std::vector<long> k) {
    std::vector<Expression> parts{K(c)};
    for (int i = 0; i < 4; i++)
      if (k[i] != 0) {
        const Expression m = Times(k[i], xs[i]);
        parts.push_back(m);
      }
    return VornDag::eSum(parts);
  };
  const std::vector<std::pair<Expression, Expression>> sides{
      {lin(4, {1, -1, 2, -1}), lin(1, {1, -2, 1, 2})},     {lin(0, {1, 0, -2, -1}), lin(-3, {-2, 2, -2, 2})},
      {lin(-3, {-2, 2, -2, 2}), lin(0, {1, 0, -2, -1})},   {lin(-4, {2, -1, -2, 0}), lin(-4, {2, 1, -1, -2})},
      {lin(-2, {2, -2, -2, 2}), lin(4, {2, -2, -2, -2})},  {lin(4, {2, -2, -2, -2}), lin(-2, {2, -2, -2, 2})},
      {lin(0, {-2, 2, 0, 2}), lin(3, {-1, 2, 0, -1})},     {lin(3, {-1, 2, 0, -1}), lin(0, {-2, 2, 0, 2})},
      {lin(-4, {0, -1, 0, 0}), lin(4, {-2, 0, -2, 2})}};
  std::vector<Predicate> cube;
  for (auto& [l, r] : sides) cube.push_back(Le(l, r));
  const Expression t0 = Plus(xs[0], K(1)), t1 = Plus(Times(2, xs[0]), xs[3]), all = VornDag::eSum(xs);
  auto s = VornLinEq::make(cube, {t0, t1, all}, 0);
  for (Predicate p : cube) VornLinEq::add(s, p);
  std::vector<std::string> questions;
  const std::string decl = declare({"n0", "n1", "n2", "n3"}, "Real");
  for (Predicate eq : VornLinEq::extract_equalities(s)) {
    questions.push_back(decl + assert_all(cube) + "(assert (not " + smt(eq) + "))");
    for (Predicate p : {Le(eq.left(), eq.right()), Le(eq.right(), eq.left())})
      EXPECT_EQ(arithcheck::proves(VornLinEq::prove(s, p), p, cube), "") << smt(p);
  }
  // The cube must produce at least one equality, or the checks below would pass without testing
  // anything.
  ASSERT_FALSE(questions.empty());
  // Each equality negated beside the cube must be unsat in z3.
  for (const std::string& v : z3batch::check_all("", questions)) EXPECT_EQ(v, "unsat");
}

// Equalities are read through row summaries kept from the call before.  A
// state whose summaries are dropped before each call reads every row again;
// along random cubes (equations among them, so that hypotheses are pinned
// and columns restricted), with proofs and models between the calls, both
// must give the same equalities.
TEST(VornLinEq, KeptRowSummariesAgreeWithAFreshReading) {
  std::mt19937 rng(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int calls = 0, found = 0;
  for (int round = 0; round < 150; round++) {
    const int nv = pick(2, 6);
    std::vector<Expression> xs;
    for (int i = 0; i < nv; i++) xs.push_back(V("k" + std::to_string(i)));
    auto side = [&]() {
      std::vector<Expression> parts{K(pick(-3, 3))};
      for (int i = 0; i < nv; i++)
        if (pick(0, 2) == 0) {
          // Or-ing with 1 makes the coefficient odd and never zero: -2 and -1 give -1, 0 and 1
          // give 1, 2 gives 3.
          const Expression m = Times(pick(-2, 2) | 1, xs[i]);
          parts.push_back(m);
        }
      return VornDag::eSum(parts);
    };
    std::vector<Predicate> cube;
    for (int i = pick(2, 9); i > 0; i--) {
      const Expression l = side();
      const Expression r = side();
      cube.push_back(Le(l, r));
      if (pick(0, 1) == 0) cube.push_back(Le(r, l));
    }
    const Expression t0 = Plus(xs[0], xs[1]), t1 = Plus(xs[1], xs[0]), t2 = PlusK(xs[nv - 1], 2);
    const Expression all = VornDag::eSum(xs);  // numbers every atom
    auto s = VornLinEq::make(cube, {t0, t1, t2, all}, 0);
    try {
      for (Predicate p : cube) {
        VornLinEq::add(s, p);
        // Proofs are interleaved with the adds so that the kept summaries are also compared after
        // prove has run.
        if (pick(0, 3) == 0) {
          try {
            VornLinEq::prove(s, Le(side(), side()));
          } catch (const VornLinEq::Failed&) {
          }
        }
        // The tableau is copied and fresh points at the copy, so that fresh's extraction works on
        // its own tableau and not on the one s uses.
        lp_instance copy = *s.simplex;
        VornLinEq::LinEqState fresh = s;
        fresh.simplex = &copy;
        // Emptying scan drops the kept summaries, making fresh read every row again.
        fresh.scan = {};
        const std::vector<Predicate> kept = VornLinEq::extract_equalities(s);
        // The equalities from kept summaries must match a full reading after every add.
        ASSERT_EQ(kept, VornLinEq::extract_equalities(fresh)) << "round " << round;
        calls++;
        found += static_cast<int>(kept.size());
      }
    } catch (const VornLinEq::Inconsistent&) {
      continue;
    }
    // A model adds separation rows; the summaries follow them too.
    try {
      // Separating xs[0] from t2 adds rows to the tableau, which the kept summaries must also
      // follow.
      VornLinEq::diversify(s, {xs[0], t2}, {});
    } catch (const VornFail::Fatal&) {
      continue;  // the two terms are forced equal
    }
    lp_instance copy = *s.simplex;
    VornLinEq::LinEqState fresh = s;
    fresh.simplex = &copy;
    fresh.scan = {};
    ASSERT_EQ(VornLinEq::extract_equalities(s), VornLinEq::extract_equalities(fresh)) << "round " << round;
  }
  // The minimum counts make sure enough comparisons ran and enough equalities were found.
  EXPECT_GT(calls, 300);
  EXPECT_GT(found, 100);
}
