// The split-mode driver: its interpolants judged by z3 (with the meaning of
// the distinct constants and fresh variables), giving up, case-split
// clauses, its own "$" atoms and state, and symmetric interpolants.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornDag.h"
#include "VornDebug.h"
#include "VornFreshMap.h"
#include "VornSplit3.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::leq;
using dagterms::ne;
using dagterms::num;
using dagterms::sum;
using dagterms::var;
Expression plus1(Expression e) { return eSum({e, num(1)}); }

std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    std::cout.flush();
    testing::internal::GetCapturedStdout();
    throw;
  }
  std::cout.flush();
  return testing::internal::GetCapturedStdout();
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct Problem {
  const char* name;
  Preds formulas;
};

std::vector<Problem> problems() {
  Expression x = var("px"), y = var("py"), z = var("pz"), a = var("pa"), b = var("pb"), c = var("pc"),
             d = var("pd"), i = var("pi"), j = var("pj"), v = var("pv");
  Expression arr = var("parr"), brr = var("pbrr");
  Predicate p = pAtom("pp");
  Expression fx = app("pf", {x}), fy = app("pf", {y}), fz = app("pf", {z});
  Expression st = app("store", {arr, i, v});
  Expression selBi = app("select", {brr, i}), selBj = app("select", {brr, j});
  Expression amp1 = var("&one"), amp2 = var("&two");
  return {
      {"congruence", {pAnd({eq(x, y), eq(fx, a)}), pNot(eq(fy, a))}},
      {"difference cycle", {leq(x, y), leq(y, z), leq(plus1(z), x)}},
      {"atom across a cut", {pAnd({p, leq(x, y)}), pOr({pNot(p), leq(y, z)}), leq(plus1(z), x)}},
      {"four formulas of equalities", {eq(a, b), eq(app("pg", {b}), c), eq(app("pg", {a}), d), ne(c, d)}},
      {"read over write, same index", {eq(brr, st), ne(selBi, v)}},
      {"read over write, index equal in the other formula", {eq(brr, st), pAnd({eq(i, j), ne(selBj, v)})}},
      {"two writes", {pAnd({eq(brr, st), eq(c, app("store", {brr, i, d}))}), ne(app("select", {c, i}), d)}},
      {"equality from bounds, then congruence", {pAnd({eq(x, fy), leq(y, z)}), pAnd({leq(z, y), leq(plus1(fz), x)})}},
      {"disjunction of bounds", {pOr({leq(x, num(0)), leq(num(5), x)}), pAnd({leq(num(1), x), leq(x, num(4))})}},
      {"distinct constants", {eq(x, amp1), eq(x, amp2)}},
      {"constant without symbols", {eq(y, app("pf", {num(3)})), ne(y, app("pf", {sum({num(1), num(2)})}))}},
  };
}

z3itp::SplitMeaning meaning() { return {VornSplit3::definitions()}; }

// Every problem, at several bounds, with and without a fresh map: valid
// interpolants; none of these needs the prover to give up.
TEST(Split3, InterpolantsPassZ3) {
  for (const Problem& pr : problems()) {
    for (const auto& run : {std::pair{0, false}, {2, false}, {2, true}, {10, false}}) {
      // Named copies, not structured bindings: the lambda below captures them.
      const int N = run.first;
      const bool fresh = run.second;
      {
        SCOPED_TRACE(std::string(pr.name) + " N=" + std::to_string(N) + (fresh ? " fresh map" : ""));
        VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
        Preds itps;
        std::string out = captured([&] { itps = VornSplit3::interpolateN_int(pr.formulas, N, false, fresh ? &fm : nullptr); });
        EXPECT_EQ(z3itp::checkSequenceSplit(pr.formulas, itps, meaning()), "");
        // No statistics and no shared-symbol notice in this mode.
        EXPECT_EQ(out, "");
        if (!fresh) {
          EXPECT_TRUE(VornSplit3::definitions().empty());
        }
      }
    }
  }
}

// An equality the arithmetic discovers names the symbols of both of its
// sides; placed in a partition of only one side's range, it carried a
// symbol of one formula into the interpolants.  Each run's interpolants, as
// the driver returns them (before any optimisation), name shared symbols only.
TEST(Split3, DiscoveredEqualitiesStayWhereBothSidesAre) {
  Expression a = var("qa"), b = var("qb"), k = var("qk"), v = var("qv"), j = var("qj"), x = var("qx"), y = var("qy");
  Expression j1 = plus1(j), y1 = plus1(y);
  struct Case {
    const char* name;
    Preds formulas;
    bool fresh;  // with a fresh map (the read at j + 1 needs one)
  };
  const std::vector<Case> cases{
      {"solution of a wider term",
       {eq(a, app("qf", {x})), pAnd({leq(x, y1), leq(y1, x)}), ne(a, app("qf", {y1}))},
       false},
      {"read at an index of the later formula",
       {pAnd({eq(b, app("store", {a, k, v})), leq(k, num(3))}),
        pAnd({leq(num(5), j1), ne(app("select", {b, j1}), app("select", {a, j1}))})},
       true},
  };
  for (const Case& c : cases)
    for (int N : {2, 10}) {
      SCOPED_TRACE(std::string(c.name) + " N=" + std::to_string(N));
      VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
      Preds itps;
      captured([&] { itps = VornSplit3::interpolateN_int(c.formulas, N, false, c.fresh ? &fm : nullptr); });
      EXPECT_EQ(z3itp::checkSequenceSplit(c.formulas, itps, meaning()), "");
    }
}

TEST(Split3, EntryPointsAndTheoryClauses) {
  Expression x = var("ex"), y = var("ey"), z = var("ez");
  Preds fs{leq(x, y), leq(y, z), leq(plus1(z), x)};
  Preds itps = VornSplit3::interpolateN(fs, 3);
  EXPECT_EQ(itps.size(), 2u);
  EXPECT_EQ(z3itp::checkSequence(fs, itps), "");
  auto tc = VornSplit3::theoryClauses();
  ASSERT_EQ(tc.size(), 3u);
  for (const auto& l : tc) EXPECT_TRUE(l.empty());
  // One formula: no cut.
  Predicate alone = pAnd({leq(x, num(0)), leq(num(1), x)});
  EXPECT_TRUE(VornSplit3::interpolateN({alone}, 3).empty());
}

TEST(Split3, GivesUpOnSatisfiableFormulas) {
  Expression x = var("gx"), y = var("gy"), a = var("ga");
  Expression arr = var("garr");
  const std::vector<Preds> cases{
      {leq(x, y), leq(y, num(3))},
      {eq(app("gf", {x}), a), ne(x, y)},
      // The prover asks for clauses first (array axioms), then still fails.
      {eq(app("select", {app("store", {arr, x, a}), y}), a), ne(x, y)},
  };
  for (const Preds& fs : cases) {
    bool failed = false;
    std::string out = captured([&] {
      try {
        VornSplit3::interpolateN_int(fs, 4, false, nullptr);
      } catch (const VornSplit3::Failed&) {
        failed = true;
      }
    });
    EXPECT_TRUE(failed) << string_of_predicate(fs[0]);
    EXPECT_EQ(out, "");
    EXPECT_EQ(failure_of([] { throw VornSplit3::Failed(); }), "VornSplit3.Failed");
    // The state is cleared and the next run starts afresh.
    EXPECT_EQ(VornSplit3::theoryClauses().size(), fs.size());
  }
  Preds ok{leq(x, y), leq(plus1(y), x)};
  EXPECT_EQ(z3itp::checkSequence(ok, VornSplit3::interpolateN(ok, 2)), "");
}

// A run that fails other than by giving up leaves nothing behind, whether it
// fails before its loop (an if-then-else term in a formula) or inside it (a
// sum that leaves the machine range): its fresh map can go at once, and the
// next run, with another map, answers as a run from a clean state does.
// Under the sanitizers a table or map pointer kept from the failed run would
// show.
TEST(Split3, FailedRunLeavesACleanState) {
  Expression x = var("fx"), y = var("fy"), a = var("fa"), i = var("fi"), v = var("fv");
  Expression arr = var("farr"), brr = var("fbrr");
  Preds good{eq(brr, app("store", {arr, i, v})), ne(app("select", {brr, i}), v)};
  auto goodRun = [&] {
    VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
    Preds itps = VornSplit3::interpolateN_int(good, 2, false, &fm);
    EXPECT_EQ(z3itp::checkSequenceSplit(good, itps, meaning()), "");
    std::string defs;
    for (const auto& [d, p] : VornSplit3::definitions()) defs += string_of_predicate(d) + " @" + std::to_string(p) + "\n";
    std::string text;
    for (Predicate p : itps) text += string_of_predicate(p) + "\n";
    return text + defs;
  };
  const std::string clean = goodRun();
  Expression ite = eIte(pAtom("fc"), x, y);
  Expression big = num(1073741823);
  struct Bad {
    Preds formulas;
    std::string failure;
  } cases[] = {
      {{pAnd({eq(a, ite), leq(x, num(0))}), leq(num(1), a)}, "Failure(\"ite not supported\")"},
      {{leq(sum({x, big, big}), y), leq(plus1(y), x)}, "VornComb.Overflow"},
  };
  for (const Bad& c : cases) {
    {
      auto fm = std::make_unique<VornFreshMap::FreshMap>(VornFreshMap::new_instance());
      captured([&] {
        EXPECT_EQ(failure_of([&] { VornSplit3::interpolateN_int(c.formulas, 2, false, fm.get()); }), c.failure);
      });
    }
    EXPECT_EQ(goodRun(), clean) << c.failure;
  }
}

// With the debug flag each new case-split clause prints one line; a clause
// asked for again prints nothing.
TEST(Split3, CaseSplitLinesUnderDebug) {
  Expression arr = var("carr"), brr = var("cbrr"), i = var("ci"), j = var("cj"), v = var("cv");
  Expression st = app("store", {arr, i, v});
  Preds fs{eq(brr, st), pAnd({eq(i, j), ne(app("select", {brr, j}), v)})};
  VornDebug::flag = true;
  Preds itps;
  std::string out = captured([&] { itps = VornSplit3::interpolateN(fs, 2); });
  VornDebug::flag = false;
  EXPECT_EQ(z3itp::checkSequenceSplit(fs, itps, {}), "");
  std::vector<std::string> lines;
  for (size_t k = 0; (k = out.find("case split ", k)) != std::string::npos; k++) {
    size_t e = out.find('\n', k);
    lines.push_back(out.substr(k, e - k));
  }
  ASSERT_FALSE(lines.empty()) << out;
  for (size_t a = 0; a < lines.size(); a++) {
    EXPECT_TRUE(lines[a].rfind("case split 0: ", 0) == 0 || lines[a].rfind("case split 1: ", 0) == 0) << lines[a];
    for (size_t b = a + 1; b < lines.size(); b++) EXPECT_NE(lines[a], lines[b]);
  }
  EXPECT_FALSE(has(out, "UNSAT! Prover calls")) << out;
  EXPECT_FALSE(has(out, "case splits: ")) << out;
}

// The definitional atoms restart at "$0" in each run, and never take a name
// the formulas use: an input atom named "$0" stays its own atom.
TEST(Split3, DefinitionalAtomsAvoidInputNames) {
  Expression x = var("dx");
  Predicate d0 = pAtom("$0"), d1 = pAtom("$1"), d2 = pAtom("$2");
  Preds fs{pAnd({pOr({d0, leq(x, num(0))}), pOr({pNot(d0), d1}), pNot(d1)}),
           pAnd({pOr({d2, leq(num(1), x)}), pNot(d2)})};
  for (int run = 0; run < 2; run++) {
    Preds itps = VornSplit3::interpolateN(fs, 2);
    EXPECT_EQ(z3itp::checkSequence(fs, itps), "") << run;
  }
}

// Each run numbers its definitional atoms from "$0" again: a second run of
// the same formulas names no "$" atom that the first did not.  The formulas
// are wide, so the runs need more such atoms than the other tests make.
TEST(Split3, DefinitionalAtomsRestartAtZeroInEachRun) {
  auto dollar_names = [] {
    std::vector<int> used;
    for (int k = 0; k < 4000; k++)
      if (name_used("$" + std::to_string(k))) used.push_back(k);
    return used;
  };
  Expression x = var("rx");
  Preds wide, none;
  for (int k = 0; k < 300; k++) {
    Predicate q = pAtom("rq" + std::to_string(k));
    Predicate n = pNot(q);
    Predicate o = pOr({q, leq(x, num(0))});
    wide.push_back(o);
    none.push_back(n);
  }
  Predicate f0 = pAnd({pAnd(wide), pAnd(none)});
  Predicate f1 = leq(num(1), x);
  Preds fs{f0, f1};
  Preds first = VornSplit3::interpolateN(fs, 2);
  std::vector<int> after_first = dollar_names();
  EXPECT_GE(after_first.size(), 300u);
  Preds second = VornSplit3::interpolateN(fs, 2);
  EXPECT_EQ(dollar_names(), after_first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(z3itp::checkSequence(fs, second), "");
}

TEST(Split3, SymmetricInterpolants) {
  Expression x = var("sx"), y = var("sy"), z = var("sz");
  const std::vector<Preds> cases{
      // The first formula is unsatisfiable alone, the second is not.
      {pAnd({leq(y, num(0)), leq(num(1), y)}), leq(x, num(0))},
      {leq(x, num(0)), pAnd({leq(y, num(0)), leq(num(1), y)})},
      {leq(x, num(0)), leq(z, num(3)), pAnd({leq(y, num(0)), leq(num(1), y)})},
  };
  for (const Preds& fs : cases) {
    Preds itps;
    std::string out = captured([&] { itps = VornSplit3::interpolateN_symm(fs, 2); });
    EXPECT_EQ(z3itp::checkSymmetric(fs, itps), "") << string_of_predicate(fs[0]);
  }
  // Formulas sharing a symbol: refused without the shared-symbol notice.
  Preds shared{leq(x, y), leq(plus1(y), x)};
  std::string out = captured([&] {
    EXPECT_EQ(failure_of([&] { VornSplit3::interpolateN_symm(shared, 2); }),
              "Failure(\"symmetric interpolation allowed only for disjoint formulas\")");
  });
  EXPECT_EQ(out, "");
}

}  // namespace
