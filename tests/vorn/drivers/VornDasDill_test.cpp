// Counterexample refinement: the greedy deletion on hand-made steps (exact
// results, each also judged by z3: the transition formula implies it and it
// refutes the step), the step loop with its "DD cube O.K.!" lines and its
// outcome, states that need care (disjunctions, if-then-else terms), and the
// second version of the procedure against the first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vorn2.h"
#include "VornDag.h"
#include "VornDasDill.h"
#include "VornDasDill2.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "dag_terms.h"
#include "stdout_capture.h"
#include "failure_text.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::num;
using dagterms::sum;
using dagterms::var;
using dagterms::leq;
using stdoutcapture::captured;

Predicate negAnd(Preds l) {
  Predicate a = pAnd(l);
  return pNot(a);
}

// z3: t implies r, and r refutes the cube.
void judge(const Preds& cube, Predicate t, Predicate r, const std::string& what) {
  EXPECT_EQ(z3itp::verdict({{t, false}, {r, true}}), "unsat") << what << ": not implied";
  std::vector<std::pair<Predicate, bool>> step{{r, false}};
  for (Predicate l : cube) step.push_back({l, false});
  EXPECT_EQ(z3itp::verdict(step), "unsat") << what << ": does not refute the step";
}

TEST(VornDasDill, FixCube) {
  Predicate p = pAtom("fp"), q = pAtom("fq");
  Predicate one = VornDasDill::fix_cube(p);
  EXPECT_EQ(one, pAnd({p}));
  Predicate both = VornDasDill::fix_cube(pAnd({p, q}));
  ASSERT_EQ(both.kind(), PredKind::And);
  EXPECT_EQ(both.list().size(), 2u);
}

struct Step {
  const char* name;
  Preds cube;
  Predicate t;
  Predicate want;  // the exact result
};

std::vector<Step> steps() {
  Expression x = var("gx"), y = var("gy"), z = var("gz");
  Predicate a = pAtom("ga"), c = pAtom("gc");
  Predicate b = leq(num(3), x);
  Predicate tx = leq(x, num(0));
  Predicate lx = leq(x, num(0)), ly = leq(num(5), y);
  Predicate ty = eq(y, sum({x, num(1)}));
  Predicate dup = leq(num(1), z);
  Predicate tz = leq(z, num(0));
  return {
      {"only b contradicts", {a, b, c}, tx, negAnd({b})},
      {"kept in reverse cube order", {lx, a, ly}, ty, negAnd({ly, lx})},
      {"consistent step", {a, lx}, ty, pTrue()},
      {"formula unsatisfiable alone", {a, c}, pAnd({tx, b}), negAnd({})},
      // Each check's pop must give back the contradiction of the formula's
      // own units, found before the check's push.
      {"formula contradicting its own units", {a, c}, pAnd({a, pNot(a)}), negAnd({})},
      {"a literal of both states: the second stands in for the first", {dup, a, dup}, tz, negAnd({dup})},
  };
}

TEST(VornDasDill, RefineCube) {
  for (const Step& s : steps()) {
    Predicate r = VornDasDill::refine_cube(s.cube, s.t);
    EXPECT_EQ(r, s.want) << s.name << ": " << string_of_predicate(r);
    if (!(r == pTrue())) judge(s.cube, s.t, r, s.name);
    // The second version runs every check afresh and gets the same.
    EXPECT_EQ(VornDasDill2::refine_cube(s.cube, s.t), s.want) << s.name;
  }
}

// The pop retracts what the check asserted, also a disjunction of a state.
TEST(VornDasDill, SatCubeLeavesTheInstanceAsItWas) {
  Expression x = var("hx");
  Predicate q = pAtom("hq");
  auto inst = Vorn2::new_instance(1, false, true);
  Vorn2::add(*inst, 0, leq(x, num(0)));
  Predicate either = pOr({leq(num(1), x), q});
  Predicate notq = pNot(q);
  EXPECT_FALSE(VornDasDill::sat_cube(*inst, {either, notq}));
  EXPECT_TRUE(VornDasDill::sat_cube(*inst, {notq}));
  EXPECT_TRUE(VornDasDill::sat_cube(*inst, {either}));
  // As a step: the disjunction is needed; the check by the default driver passes.
  Predicate r;
  std::string out = captured([&] { r = VornDasDill::refine_cube_verify({either, notq, pAtom("hr")}, leq(x, num(0))); });
  EXPECT_EQ(out, "DD cube O.K.!\n");
  EXPECT_EQ(r, negAnd({notq, either}));
}

TEST(VornDasDill, RefineSteps) {
  Expression x = var("sx"), y = var("sy");
  Predicate t0 = eq(y, sum({x, num(1)}));
  Predicate t1 = leq(y, x);
  Preds states{leq(x, num(0)), pAnd({leq(num(1), y), leq(y, num(1))}), leq(num(0), y)};
  // Step 0 (x <= 0, y = 1, y = x + 1) is consistent; step 1 (y = 1, 0 <= y)
  // is spurious under y <= x <= -3.
  Preds ts{t0, pAnd({t1, leq(x, num(-3))})};
  Preds r;
  std::string out = captured([&] { r = VornDasDill::refine(ts, states); });
  EXPECT_EQ(out, "DD cube O.K.!\nDD cube O.K.!\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], pTrue());
  EXPECT_NE(r[1], pTrue());
  EXPECT_EQ(VornDasDill2::refine(ts, states), r);

  // Every step consistent: the outcome comes after every step was checked.
  Preds real{t0, t1};
  out.clear();
  testing::internal::CaptureStdout();
  EXPECT_THROW(VornDasDill::refine(real, states), VornDasDill::SAT);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "DD cube O.K.!\nDD cube O.K.!\n");
  EXPECT_THROW(VornDasDill2::refine(real, states), VornDasDill2::SAT);

  EXPECT_EQ(failure_of([&] { VornDasDill::refine(real, {states[0]}); }).rfind("Invalid_argument(", 0), 0u);
}

// A literal with an if-then-else term, as written or made by the simplifier
// from a read of an array write, is checked through its rewriting and
// reported as the state has it.
TEST(VornDasDill, IfThenElseInStates) {
  Expression x = var("ix"), y = var("iy"), z = var("iz");
  Predicate p = pAtom("ip");
  Predicate zite = eq(z, eIte(p, x, y));
  Preds cube{zite, p, leq(x, num(0)), leq(num(4), y)};
  Predicate t = leq(num(1), z);
  Predicate r;
  std::string out = captured([&] { r = VornDasDill::refine_cube_verify(cube, t); });
  EXPECT_EQ(out, "DD cube O.K.!\n");
  EXPECT_EQ(r, negAnd({cube[2], p, zite}));
  EXPECT_EQ(VornDasDill2::refine_cube(cube, t), r);

  Expression m = var("im"), i = var("ii"), j = var("ij");
  Expression st = app("store", {m, i, num(5)});
  Expression rd = app("select", {st, j});
  Predicate read = VornDasDill::fix_cube(eq(rd, z));
  Predicate same = VornDasDill::fix_cube(eq(j, i));
  Preds rcube(read.list().begin(), read.list().end());
  rcube.insert(rcube.end(), same.list().begin(), same.list().end());
  ASSERT_EQ(rcube.size(), 2u);
  EXPECT_TRUE(Vorn::holdsIte(rcube[0])) << string_of_predicate(rcube[0]);
  out = captured([&] { r = VornDasDill::refine_cube_verify(rcube, leq(z, num(4))); });
  EXPECT_EQ(out, "DD cube O.K.!\n");
  EXPECT_EQ(r, negAnd({rcube[1], rcube[0]}));
}

}  // namespace
