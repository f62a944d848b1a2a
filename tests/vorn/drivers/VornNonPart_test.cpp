// The non-partitioned driver: its interpolants judged by z3, its statistics
// lines, its own outcome, state and "$" counter, and the disjoint path that
// it shares unchanged with the default driver.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornDag.h"
#include "dag_terms.h"
#include "stdout_capture.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "VornNonPart.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::num;
using dagterms::var;
Expression plus1(Expression e) { return eSum({e, num(1)}); }
using dagterms::leq;
using stdoutcapture::captured;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The number of the next "$" atom of the default driver.
int nextFresh() {
  Predicate v = Vorn::freshVar();
  return std::stoi(v.name().substr(1)) + 1;
}

struct Problem {
  const char* name;
  Preds formulas;
  bool integer;
};

std::vector<Problem> problems() {
  Expression x = var("nx"), y = var("ny"), z = var("nz"), a = var("na"), b = var("nb"), c = var("nc"),
             d = var("nd");
  Predicate p = pAtom("np");
  return {
      {"congruence", {pAnd({eq(x, y), eq(app("nf", {x}), a)}), pNot(eq(app("nf", {y}), a))}, true},
      {"difference cycle", {leq(x, y), leq(y, z), leq(plus1(z), x)}, true},
      {"atom across a cut", {pAnd({p, leq(x, y)}), pOr({pNot(p), leq(y, z)}), leq(plus1(z), x)}, true},
      {"four formulas of equalities",
       {eq(a, b), eq(app("ng", {b}), c), eq(app("ng", {a}), d), pNot(eq(c, d))},
       true},
      {"several models", {pOr({leq(x, num(0)), leq(num(5), x)}), pAnd({leq(num(1), x), leq(x, num(4))})}, true},
      {"equality from bounds", {pAnd({leq(x, y), leq(y, x)}), pNot(eq(x, y))}, true},
      {"rational cycle", {leq(x, y), leq(plus1(y), x)}, false},
  };
}

TEST(NonPart, InterpolantsPassZ3AndStatisticsArePrinted) {
  for (const Problem& pr : problems()) {
    Preds itps;
    std::string out =
        captured([&] { itps = VornNonPart::interpolateN_in_theory(pr.formulas, false, pr.integer); });
    EXPECT_EQ(z3itp::checkSequence(pr.formulas, itps), "") << pr.name;
    // Printed on every run, debug flag or not.
    EXPECT_TRUE(has(out, "UNSAT! Prover calls: ")) << pr.name << ": " << out;
    EXPECT_TRUE(has(out, "case splits: ")) << pr.name << ": " << out;
  }
}

TEST(NonPart, OneFormula) {
  Expression x = var("ox");
  Predicate f = pAnd({leq(x, num(0)), leq(num(1), x)});
  EXPECT_TRUE(VornNonPart::interpolateN_in_theory({f}, false, true).empty());
  Preds symm = VornNonPart::interpolateN_in_theory({f}, true, true);
  EXPECT_EQ(z3itp::checkSymmetric({f}, symm), "");
}

TEST(NonPart, SatisfiableInputRaisesItsOwnOutcome) {
  Expression x = var("sx"), y = var("sy"), z = var("sz");
  Preds fs{leq(x, y), leq(y, z)};
  std::string out;
  bool own = false;
  testing::internal::CaptureStdout();
  try {
    VornNonPart::interpolateN_in_theory(fs, false, true);
  } catch (const VornNonPart::SAT&) {
    own = true;
  } catch (const Vorn::SAT&) {
  }
  out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(own);
  EXPECT_TRUE(has(out, "SAT! Prover calls: ")) << out;
  // The command line's mode: the outcome ends the run as a failure naming it.
  try {
    captured([&] { VornNonPart::mode(fs, false, true); });
    ADD_FAILURE() << "no failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "VornNonPart.SAT(_, _)");
  }
}

TEST(NonPart, OwnStateAndCounter) {
  Expression x = var("dx"), y = var("dy"), u = var("du");
  // A default run over formulas that share a symbol records no theory clause.
  Preds shared{leq(x, u), leq(plus1(u), x)};
  captured([&] { Vorn::interpolateN(shared); });
  // Formulas that share nothing: the disjoint path records theory clauses.
  Preds disjoint{pAnd({leq(x, num(0)), leq(num(1), x)}), leq(y, num(3))};
  int before = nextFresh();
  Preds np;
  captured([&] { np = VornNonPart::interpolateN(disjoint); });
  // The default driver's counter and record are untouched: its next atom is
  // the first name from its counter on that names nothing yet, since fresh
  // atoms step over names in use (here those the other driver made).
  int expected = before;
  while (VornDag::name_used("$" + std::to_string(expected))) expected++;
  EXPECT_EQ(nextFresh(), expected + 1);
  auto def = Vorn::theoryClauses();
  ASSERT_EQ(def.size(), 2u);
  EXPECT_TRUE(def[0].empty() && def[1].empty());
  auto own = VornNonPart::theoryClauses();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_FALSE(own[0].empty());

  // The disjoint path is the default driver's: the same interpolants.
  Preds dp = Vorn::interpolateN(disjoint);
  EXPECT_EQ(np, dp);
  EXPECT_EQ(z3itp::checkSequence(disjoint, np), "");
  Preds nsym, dsym;
  captured([&] { nsym = VornNonPart::interpolateN_symm(disjoint); });
  dsym = Vorn::interpolateN_symm(disjoint);
  EXPECT_EQ(nsym, dsym);
  EXPECT_EQ(z3itp::checkSymmetric(disjoint, nsym), "");
}

TEST(NonPart, SymmetricNeedsDisjointFormulas) {
  Expression x = var("yx");
  Preds fs{leq(x, num(0)), leq(num(1), x)};
  try {
    captured([&] { VornNonPart::interpolateN_in_theory(fs, true, true); });
    ADD_FAILURE() << "no failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), VornFail::failure("symmetric interpolation allowed only for disjoint formulas").render());
  }
}

// Constants near the largest numeral, 1073741823.  Formula 0 holds z = c,
// z = big (or x >= -1073741823), 5 <= 3 and z = x (or x - 3 <= x).  The
// first pass of a whole cube is limited to 0: it clamps the bounds that put x
// at big and at c, and refutes the cube through them before 5 <= 3 counts.
// The interpolants of that refutation take sums beyond the machine integers
// (big + big, or the cycle c - big itself), so the cube is refuted again
// without a limit, through 5 <= 3.
struct LargeConstants {
  const char* name;
  long c;    // z = c
  long big;  // z = big
};

Preds large_constants_query(const LargeConstants& row) {
  Expression x = var("lx");
  Expression y = var("ly");
  Expression z = var("lz");
  Expression c = num(row.c);
  Predicate zc = eq(c, z);
  Expression big = num(row.big);
  Predicate zbig = eq(z, big);
  Expression lowest = num(-1073741823);
  Predicate low = leq(lowest, x);
  Predicate either = pOr({zbig, low});
  Expression five = num(5);
  Expression three = num(3);
  Predicate no = leq(five, three);
  Predicate zx = eq(z, x);
  Expression m3 = num(-3);
  Expression xm3 = dagterms::sum({x, m3});
  Predicate below = leq(xm3, x);
  Predicate other = pOr({zx, below});
  Predicate a = pAnd({zc, either, no, other});
  Predicate xy = leq(x, y);
  Predicate b = pAnd({xy});
  Predicate rest = pAnd({});
  return {a, b, rest};
}

TEST(NonPart, LargeConstantsAnswerWithInterpolantsZ3Accepts) {
  const LargeConstants rows[] = {
      {"big + big", -2, 1000000000},
      {"cycle of -2000000000", -1000000000, 1000000000},
      {"cycle of -2147483646", -1073741823, 1073741823},
  };
  for (const LargeConstants& row : rows) {
    Preds fs = large_constants_query(row);
    Preds itps;
    ASSERT_NO_THROW(captured([&] { itps = VornNonPart::interpolateN_in_theory(fs, false, true); })) << row.name;
    EXPECT_EQ(z3itp::checkSequence(fs, itps), "") << row.name;
  }
  // Bounds of the largest numeral that the limited search refutes as it is:
  // 1073741823 <= x <= y <= w + 1073741822 against w <= 0, and
  // u = x = -1073741823 with x + 1 <= y <= v against v <= x.
  Expression x = var("mx");
  Expression y = var("my");
  Expression w = var("mw");
  Expression u = var("mu");
  Expression v = var("mv");
  Expression max = num(1073741823);
  Predicate xmax = leq(max, x);
  Predicate xy = leq(x, y);
  Predicate f0 = pAnd({xmax, xy});
  Expression below = num(1073741822);
  Expression wb = dagterms::sum({w, below});
  Predicate f1 = leq(y, wb);
  Expression zero = num(0);
  Predicate f2 = leq(w, zero);
  Expression min = num(-1073741823);
  Predicate umin = eq(u, min);
  Predicate ux = eq(u, x);
  Expression one = num(1);
  Expression x1 = dagterms::sum({x, one});
  Predicate x1y = leq(x1, y);
  Predicate yv = leq(y, v);
  Predicate g0 = pAnd({umin, ux, x1y, yv});
  Predicate g1 = leq(v, x);
  const Preds queries[] = {{f0, f1, f2}, {g0, g1}};
  for (const Preds& fs : queries) {
    Preds itps;
    ASSERT_NO_THROW(captured([&] { itps = VornNonPart::interpolateN_in_theory(fs, false, true); }));
    EXPECT_EQ(z3itp::checkSequence(fs, itps), "");
  }
}

}  // namespace
