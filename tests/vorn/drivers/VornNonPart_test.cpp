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

}  // namespace
