// Interpolant checks: interpolants of the default driver pass, wrong ones
// fail with the message of the step, and z3 confirms independently, for
// every case, whether the obligation really holds.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornDag.h"
#include "dag_terms.h"
#include "VornFail.h"
#include "VornVerify.h"
#include "z3_itp.h"
#include "z3_run.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::num;
using dagterms::var;
using dagterms::leq;

using z3itp::verdict;

// z3: every Ak & I(k-1) implies Ik (true before the first, false after the last).
bool z3Implications(const Preds& fs, const Preds& itps) {
  for (size_t k = 0; k < fs.size(); k++) {
    std::vector<std::pair<Predicate, bool>> q{{fs[k], false}};
    if (k > 0) q.push_back({itps[k - 1], false});
    if (k < itps.size()) q.push_back({itps[k], true});
    if (verdict(q) != "unsat") return false;
  }
  return true;
}

// Runs f; its standard output and the rendered failure, if any.
struct Outcome {
  std::string out;                    // standard output
  std::optional<std::string> failure;  // rendered failure
};
Outcome capture(const std::function<void()>& f) {
  Outcome o;
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const VornFail::Fatal& e) {
    o.failure = e.render();
  }
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

std::string fails(const std::string& msg) { return VornFail::failure(msg).render(); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Sublist, Ranges) {
  Predicate a = pAtom("sa"), b = pAtom("sb"), c = pAtom("sc");
  Preds l{a, b, c};
  struct Case {
    int i, j;
    Preds want;
  };
  std::vector<Case> cases = {{1, 5, {b, c}}, {2, 1, {}}, {0, 0, {a}}, {0, 2, {a, b, c}}, {3, 4, {}}};
  for (const Case& k : cases) EXPECT_EQ(VornVerify::sublist(l, k.i, k.j), k.want) << k.i << " " << k.j;
}

TEST(Verify, InterpolantsOfTheDriverPass) {
  Expression x = var("vx"), y = var("vy"), z = var("vz"), a = var("va");
  std::vector<Preds> problems = {
      // congruence across the cut
      {pAnd({eq(x, y), eq(app("vf", {x}), a)}), pNot(eq(app("vf", {y}), a))},
      // a difference cycle over three formulas
      {leq(x, y), leq(y, z), leq(eSum({z, num(1)}), x)},
      // propositional structure around arithmetic
      {pOr({leq(x, num(0)), pAtom("vp")}), pAnd({pNot(pAtom("vp")), leq(num(1), x)})},
  };
  for (const Preds& fs : problems) {
    Preds itps = Vorn::interpolateN(fs);
    ASSERT_EQ(itps.size(), fs.size() - 1);
    ASSERT_EQ(z3itp::checkSequence(fs, itps), "");
    Outcome o = capture([&] { VornVerify::verify(fs, itps); });
    EXPECT_FALSE(o.failure) << *o.failure;
    EXPECT_TRUE(endsWith(o.out, "interpolant(s) verified!\n")) << o.out;
    // The last check run is the record that theoryClauses reports: a pair.
    EXPECT_EQ(Vorn::theoryClauses().size(), 2u);
  }
}

// Two formulas over x and y: A0 = x <= 0 & y = x, A1 = 1 <= y.
struct Failing {
  const char* name;
  Preds formulas;
  Preds itps;
  std::string out;      // what the check prints after the driver's own lines
  std::string failure;  // rendered failure
  bool implied;         // z3: do the implications hold?
};

TEST(Verify, FailuresNameTheStep) {
  Expression x = var("fx"), y = var("fy"), z = var("fz");
  Predicate xle0 = leq(x, num(0)), yle0 = leq(y, num(0)), yeqx = eq(y, x);
  Predicate a0 = pAnd({xle0, yeqx}), a1 = leq(num(1), y);
  Predicate zsplit = pOr({leq(z, num(0)), leq(num(1), z)});
  Predicate onlyA = pAnd({yle0, xle0});
  Predicate neither = pAnd({yle0, zsplit});
  Predicate unsat0 = pAnd({xle0, leq(num(1), x)});
  std::vector<Failing> cases = {
      {"not implied by A0", {a0, a1}, {leq(y, num(-1))}, "", fails("interpolant failed at step 0"), false},
      {"does not refute A1", {a0, a1}, {leq(y, num(5))}, "", fails("interpolant failed at step 1"), false},
      {"true after an unsatisfiable A0", {unsat0, a1}, {pTrue()}, "", fails("interpolant failed at step 1"), false},
      {"symbol only in A", {a0, a1}, {onlyA}, "symbol fx does not occur in B",
       fails("interpolant has bad support at step 0"), true},
      {"symbol in neither side", {a0, a1}, {neither}, "symbol fz does not occur in Asymbol fz does not occur in B",
       fails("interpolant has bad support at step 0"), true},
      // The implication pass comes first, whatever the support.
      {"implication before support", {a0, a1}, {pAnd({onlyA, leq(y, num(-1))})}, "",
       fails("interpolant failed at step 0"), false},
  };
  for (const Failing& c : cases) {
    EXPECT_EQ(z3Implications(c.formulas, c.itps), c.implied) << c.name;
    Outcome o = capture([&] { VornVerify::verify(c.formulas, c.itps); });
    EXPECT_EQ(o.failure.value_or("none"), c.failure) << c.name;
    EXPECT_TRUE(endsWith(o.out, c.out)) << c.name << ": " << o.out;
    EXPECT_EQ(o.out.find("verified"), std::string::npos) << c.name;
  }
}

TEST(Verify, WrongNumberOfInterpolants) {
  Expression x = var("nx");
  Predicate a = leq(x, num(0)), b = leq(num(1), x), c = pAtom("nq");
  // The pairs that exist are checked first: a wrong interpolant is reported.
  Outcome wrong = capture([&] { VornVerify::verify({a, b, c}, {pFalse()}); });
  EXPECT_EQ(wrong.failure.value_or("none"), fails("interpolant failed at step 0"));
  // Correct pairs, then the count mismatch.
  struct Case {
    Preds formulas, itps;
  };
  for (const Case& k : {Case{{a, b, c}, {a}}, Case{{a, b}, {a, pFalse(), pFalse()}}}) {
    Outcome o = capture([&] { VornVerify::verify(k.formulas, k.itps); });
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(o.failure->rfind("Invalid_argument", 0), 0u) << *o.failure;
  }
  Outcome symm = capture([&] { VornVerify::verify_symm({a, b}, {a}); });
  ASSERT_TRUE(symm.failure);
  EXPECT_EQ(symm.failure->rfind("Invalid_argument", 0), 0u) << *symm.failure;
}

// Interpolants with if-then-else terms, as the simplifier writes them.
TEST(Verify, IfThenElseInInterpolants) {
  Expression x = var("ix"), w = var("iw");
  Predicate a0 = pAnd({leq(x, num(0)), eq(w, num(0))}), a1 = leq(num(1), x);
  // ite(x <= 0, x, 5) <= 0 is x <= 0: valid.
  Predicate xle0 = leq(x, num(0)), wle0 = leq(w, num(0));
  Expression five = num(5);
  Expression t = eIte(xle0, x, five);
  Predicate good = leq(t, num(0));
  // ite(x <= 0, 5, x) <= 0 is false: A0 does not imply it.
  Expression t2 = eIte(xle0, five, x);
  Predicate bad = leq(t2, num(0));
  // ite(w <= 0, x, 5) <= 0: implied and refuting, but w is A's alone.
  Expression t3 = eIte(wle0, x, five);
  Predicate local = leq(t3, num(0));

  std::string decl = "(declare-const x Int)(declare-const w Int)";
  std::string ctx = "(assert (<= x 0))(assert (= w 0))";
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= x 0) x 5) 0)))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + "(assert (>= x 1))(assert (<= (ite (<= x 0) x 5) 0))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= x 0) 5 x) 0)))(check-sat)"), "sat");
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= w 0) x 5) 0)))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + "(assert (>= x 1))(assert (<= (ite (<= w 0) x 5) 0))(check-sat)"), "unsat");

  Outcome ok = capture([&] { VornVerify::verify({a0, a1}, {good}); });
  EXPECT_FALSE(ok.failure) << *ok.failure;
  EXPECT_TRUE(endsWith(ok.out, "interpolant(s) verified!\n")) << ok.out;

  Outcome no = capture([&] { VornVerify::verify({a0, a1}, {bad}); });
  EXPECT_EQ(no.failure.value_or("none"), fails("interpolant failed at step 0"));

  // Symbols inside the term count; the variable standing for it does not.
  Outcome sup = capture([&] { VornVerify::verify({a0, a1}, {local}); });
  EXPECT_EQ(sup.failure.value_or("none"), fails("interpolant has bad support at step 0"));
  EXPECT_TRUE(endsWith(sup.out, "symbol iw does not occur in B")) << sup.out;

  Outcome symm = capture([&] { VornVerify::verify_symm({a0, a1}, {good, a1}); });
  EXPECT_FALSE(symm.failure) << *symm.failure;
}

TEST(VerifySymm, PassesSilentlyOrNamesTheFailure) {
  Expression x = var("sx"), y = var("sy");
  Predicate a0 = pAnd({leq(x, num(0)), leq(num(1), x)}), a1 = leq(y, num(3));
  Preds fs{a0, a1};
  Preds itps = Vorn::interpolateN_symm(fs);
  ASSERT_EQ(itps.size(), 2u);
  ASSERT_EQ(z3itp::checkSymmetric(fs, itps), "");
  Outcome ok = capture([&] { VornVerify::verify_symm(fs, itps); });
  EXPECT_FALSE(ok.failure) << *ok.failure;
  EXPECT_EQ(ok.out.find("verified"), std::string::npos);

  struct Case {
    Preds itps;
    std::string failure;
  };
  std::vector<Case> cases = {
      {{pFalse(), leq(y, num(2))}, fails("interpolant 1 not implied by formula 1")},
      // Each implied, jointly satisfiable.
      {{pTrue(), pTrue()}, fails("interpolants not inconsistent")},
  };
  for (const Case& c : cases) {
    Outcome o = capture([&] { VornVerify::verify_symm(fs, c.itps); });
    EXPECT_EQ(o.failure.value_or("none"), c.failure);
  }
}

TEST(Check, ChoosesTheCheckOfTheMode) {
  Expression x = var("cx");
  Predicate a = leq(x, num(0)), b = leq(num(1), x);
  // One formula: nothing is checked, whatever the results.
  Outcome one = capture([&] { VornVerify::check({a}, {pTrue(), pTrue(), pTrue()}, false); });
  EXPECT_FALSE(one.failure);
  EXPECT_EQ(one.out, "");
  // Sequence interpolants: the message of verify.
  Outcome seq = capture([&] { VornVerify::check({a, b}, {a}, false); });
  EXPECT_FALSE(seq.failure) << *seq.failure;
  EXPECT_TRUE(endsWith(seq.out, "interpolant(s) verified!\n"));
  // Symmetric interpolants: n results, silent.
  Outcome sym = capture([&] { VornVerify::check({a, b}, {a, b}, true); });
  EXPECT_FALSE(sym.failure) << *sym.failure;
  EXPECT_EQ(sym.out.find("verified"), std::string::npos);
}

}  // namespace

namespace {

// The split mode's names: distinct constants are unequal and shared by every
// cut; a fresh variable is defined in formula h and occurs in formulas
// 0 ... h.  Each case is checked with that meaning and, for contrast,
// without it.
TEST(VerifySplit, DistinctConstantsAndFreshVariables) {
  Expression x = var("vx"), a = var("&va"), b = var("&vb"), c = var("&vc"), f0 = var("%0");
  Predicate xle0 = leq(x, num(0)), onele = leq(num(1), x);
  Predicate def = eq(f0, x);
  Predicate viaFresh = pOr({xle0, pNot(def)});
  Predicate never = pNot(eq(f0, f0));
  struct Case {
    const char* name;
    Preds formulas;
    Preds itps;
    std::vector<std::pair<Predicate, int>> defs;
    std::string split;  // the failure with the split meaning ("none": passes)
    std::string plain;  // the failure of the plain check
  };
  std::vector<Case> cases = {
      {"distinct constants", {eq(x, a), eq(x, b)}, {eq(x, a)}, {}, "none", fails("interpolant failed at step 1")},
      {"a distinct constant of neither formula", {eq(x, a), eq(x, b)}, {pAnd({eq(x, a), pNot(eq(a, c))})}, {},
       "none", fails("interpolant failed at step 0")},
      {"fresh variable defined after the cut", {xle0, onele}, {viaFresh}, {{def, 1}}, "none",
       fails("interpolant failed at step 1")},
      {"fresh variable defined before the cut", {xle0, onele}, {viaFresh}, {{def, 0}},
       fails("interpolant failed at step 1"), fails("interpolant failed at step 1")},
      {"fresh variable not shared", {xle0, onele}, {pOr({xle0, never})}, {{def, 0}},
       fails("interpolant has bad support at step 0"), fails("interpolant has bad support at step 0")},
  };
  for (const Case& k : cases) {
    Outcome s = capture([&] { VornVerify::verify_split(k.formulas, k.itps, k.defs); });
    EXPECT_EQ(s.failure.value_or("none"), k.split) << k.name << ": " << s.out;
    if (!s.failure) {
      EXPECT_TRUE(endsWith(s.out, "interpolant(s) verified!\n")) << k.name;
    }
    Outcome p = capture([&] { VornVerify::verify(k.formulas, k.itps); });
    EXPECT_EQ(p.failure.value_or("none"), k.plain) << k.name;
    // z3 agrees with the split meaning.
    z3itp::SplitMeaning m{k.defs};
    EXPECT_EQ(z3itp::checkSequenceSplit(k.formulas, k.itps, m).empty(), k.split == "none") << k.name;
  }
  // One formula: nothing is checked.
  Outcome one = capture([&] { VornVerify::check_split({xle0}, {}, {}); });
  EXPECT_FALSE(one.failure.has_value());
  EXPECT_EQ(one.out, "");
}

}  // namespace
