// The default mode end to end: hand-made query files through the real
// program, every answer judged by z3 (interpolants cut by cut, models
// against the input).  Each case names the edge it covers.  Interpolant text
// is pinned only where it is a single literal or a constant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "itp_check.h"

namespace {

struct Case {
  const char* name;           // what the case covers
  std::vector<std::string> opts;  // options
  std::string query;          // the query file
  const char* outcome;        // "unsat", "sat" or "fail"
  const char* exact = nullptr;  // the interpolant file, when pinned; the failure line for "fail"
};

std::string chain(int n) {
  // x0 <= x1, x1 <= x2, ..., x(n-1) + 1 <= x0: one cut per formula.
  std::string q;
  for (int i = 0; i + 1 < n; i++) q += "<= x" + std::to_string(i) + " x" + std::to_string(i + 1) + ";\n";
  return q + "<= +[x" + std::to_string(n - 1) + " 1] x0";
}

std::string deep(int n) {
  // p & (q & (p & ...)) nested n levels, then a formula against it.
  std::string q;
  for (int i = 0; i < n; i++) q += i % 2 ? "& [q " : "| [~ (<= x 0) ";
  q += "p";
  for (int i = 0; i < n; i++) q += "]";
  return q + ";\n& [~ p (<= x 0)]";
}

// Over the rationals the third cut needs m = 2/3 w - 4/3 from 9w - 6m <= 12
// and 3w - 2m >= 4, which the solver proves as 3 times the bound it wants.
const char* const scaledIte =
    "& [(<= ? g1 +[* 3 w * -1 m] e2 3)];\n"
    "& [~ (<= +[* -3 z * 3 w] 1)];\n"
    "& [(<= ? (= c3 c4) +[* -3 z * -2 m] e5 1) ~ (<= +[* -2 m * 3 w] 4)];\n"
    "& [g1 (= c3 c4)]";

// 0 = x + y + z contradicts a disequality over -2u + 2u, another sum that
// is 0 by arithmetic alone.  The rational solver pairs every sum whose value
// is fixed at 0, 3w - 3w among them, so the refutation's equality chain may
// pass through 3w - 3w although the literal holding it takes no part.
const char* const zeroSums =
    "& [~ (= +[* -2 u * 2 u] +[x y z]) ~ (= +[* 3 w * -3 w] +[x y s])];\n"
    "& [(= x 0) (= y 0) (= z 0)]";
const char* const zeroSumsInB =
    "& [(<= x 0) (<= 0 x) ~ (= +[* 3 w * -3 w] +[x y s])];\n"
    "& [~ (= +[* -2 u * 2 u] +[x y z]) (= y 0) (= z 0)]";

// The same chain where the zero sum the refutation passes through is held by
// a literal it uses, on the other side from the disequality: the theory
// interpolant names w (or u), which the cut does not share, unless that sum
// is read as its normal form 0.
const char* const zeroSumUsedInB =
    "& [~ (= +[* -2 u * 2 u] +[x y z])];\n"
    "& [(= +[* 3 w * -3 w] +[x y z])]";
const char* const zeroSumUsedInA =
    "& [(= +[* 3 w * -3 w] +[x y z])];\n"
    "& [~ (= +[* -2 u * 2 u] +[x y z])]";

// Scaled literals under if-then-else whose refutations cross facts between
// the two solvers in both directions: proved only when the proofs are asked
// for, a crossed equality would rest on an inequality that crossed after it
// and rests on it.  The first is unsatisfiable, the other two satisfiable.
const char* const crossedUnsat =
    "& [| [(<= ? s +[* 3 x * -1 u] +[* 1 z * 1 x] -1)]];\n"
    "& [~ (<= +[* 3 w * 1 z] -2) & [~ (<= +[* -2 w * 3 z] -1) ~ (<= +[* 1 u * 1 w] -1)\n"
    "      (<= ? (= z y) +[* 2 z * 3 y] w -1)]];\n"
    "& [& [(= y u)] & [(= w x) (= w y)]]";
const char* const crossedSat1 =
    "& [& [~ (<= +[* 2 z * -3 w] -2) (<= ? s +[* -2 u * 3 w] +[* -3 u * -2 z] 2)]\n"
    "   | [(<= ? (= x z) +[* 2 w * 1 x] +[* -3 z * 3 w] 2) ~ (<= +[* 3 z * 1 y] -2)]];\n"
    "& [| [(= x x) (<= ? (= w z) +[* -1 z * 1 x] u -1)] <-> ~ s (<= ? (= w u) +[* -2 w * 3 x] z 2)]";
const char* const crossedSat2 =
    "& [& [(<= +[* 2 u * -1 z] -1) (<= ? p +[* -3 y * -1 x] +[* -1 u * 1 z] 0)\n"
    "      (<= ? (= u z) +[* -3 w * -2 z] u -1) ~ (<= +[* 1 u * -3 w] -2)]\n"
    "   -> (<= ? s +[* 3 w * 3 u] +[* 1 u * 3 x] -2) (= u w)];\n"
    "& [~ p];\n"
    "& [(<= ? s +[* -3 u * 1 w] +[* 2 x * -3 z] 2)]";

// Scaled literals whose refutation needs variables the rational solver has
// pinned to 0, where the first pinned rows of two such variables each rest
// on the other's proof.
const char* const pinnedInCircle =
    "& [~ <-> (<= ? q +[* -3 y * 3 x] +[* -3 w * -3 z] 1) (<= ? q +[* -3 x * 1 y] +[* 2 w * -2 y]\n"
    "  1)];\n"
    "& [& [& [(<= ? q +[* 3 u * -1 z] +[* -3 x * -3 u] 1) (<= ? p +[* -1 y * 2 z] +[* -1 w * -2 y]\n"
    "  -2) (<= ? s +[* -1 u * 3 x] z -1) (<= ? (= z x) +[* 1 x * 1 w] +[* -1 w * 1 u] -2)]]];\n"
    "& [& [<-> (<= ? q +[* -3 y * 3 x] +[* -3 w * -3 z] 1) (<= ? q +[* -3 x * 1 y] +[* 2 w * -2 y] 1)\n"
    "  & [(<= ? p +[* 2 y * -3 x] u -1)] & [(<= ? (= y w) +[* -2 u * -2 y] y -1)]]];\n"
    "& [& [& [(<= +[* 2 u * -1 w] 0)] & [(<= ? s +[* 1 w * 1 y] w -1)]] & [& [(<= ? s +[* 2 x * -2 w]\n"
    "  u 1) ~ (<= +[* -1 y * 3 x] 2)] & [(<= ? p +[* -1 y * 2 z] +[* -1 w * -2 y] -2) (<= ? s +[* -1 u\n"
    "  * 3 x] z -1) (<= ? (= z x) +[* 1 x * 1 w] +[* -1 w * 1 u] -2)]]]";

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"example: shared function and two cuts", {},
       "& [(<= x y) (= y f(z))];\n& [(= z u) (<= f(u) 1)];\n<= 3 x", "unsat"},
      {"same, rational", {"-r"}, "& [(<= x y) (= y f(z))];\n& [(= z u) (<= f(u) 1)];\n<= 3 x", "unsat"},
      {"implication is a disjunction, not an atom", {}, "-> p (<= x 0);\n& [p (<= 1 x)]", "unsat"},
      {"implication inside a formula, rational", {"-r"}, "& [(-> (<= x 0) (= y 1)) (<= x 0)];\n~ (= y 1)", "unsat"},
      {"disjoint rational contradiction from a rewritten inequality", {"-r"},
       "& [ (= x y) ~ (<= x y) ];\n<= a b", "unsat", "false\n"},
      {"the same in symmetric mode", {"-r", "-s"}, "& [ (= x y) ~ (<= x y) ];\n<= a b", "unsat", "false\ntrue\n"},
      {"equality classes and arithmetic meet (integer)", {}, "& [(= x f(y)) (= x y)];\n<= +[f(x) 1] x", "unsat"},
      {"equality classes and arithmetic meet (rational)", {"-r"}, "& [(= x f(y)) (= x y)];\n<= +[f(x) 1] x", "unsat"},
      {"integer constraint beyond difference bounds", {}, "<= +[x y] 0;\n& [(<= 1 x) (<= 1 y)]", "unsat"},
      {"rational constraint beyond difference bounds", {"-r"}, "<= +[x y] 0;\n& [(<= 1 x) (<= 1 y)]", "unsat"},
      {"no integer solution, no false answer", {}, "= * 2 x 1;\ntrue", "fail",
       "beyond what the integer solver decides"},
      {"the same over the rationals is satisfiable", {"-r"}, "= * 2 x 1;\ntrue", "sat"},
      {"satisfiable with propositional literals", {}, "& [p (<= x y)];\n~ (= x y)", "sat"},
      {"satisfiable with functions", {}, "& [(= f(x) y) ~ (= x z)];\n~ (= f(z) y)", "sat"},
      {"satisfiable, disjoint formulas", {}, "& [(<= x 3) q];\n& [(<= a b) ~ (= a b)]", "sat"},
      {"case split on integers", {}, "& [(<= x y) (<= y +[x 1])];\n& [~ (= x y) ~ (= y +[x 1])]", "unsat"},
      {"rational strict inequalities", {"-r"}, "& [(<= x y) ~ (<= y x)];\n<= y x", "unsat"},
      {"negated inequality over the integers", {}, "~ (<= x 3);\n<= x 3", "unsat"},
      {"many cuts", {}, chain(8), "unsat"},
      {"many cuts, rational", {"-r"}, chain(8), "unsat"},
      {"if-then-else terms", {}, "= z ? p x y;\n& [p (<= x 0) (<= 1 z)]", "unsat"},
      {"definitions shared across formulas", {}, "#1 & [(<= x 0) q];\n& [@1 ~ q]", "unsat"},
      {"a literal that contradicts itself, formulas sharing nothing", {}, "<= z +[z -2];\n<= a b", "unsat",
       "false\n"},
      {"the same inside one formula", {}, "& [(<= +[* 2 y * 1 w] 1) (<= z +[z -2])]", "unsat", ""},
      {"single unsatisfiable formula has no cut", {}, "& [(<= x 0) (<= 1 x)]", "unsat", ""},
      {"true before false", {}, "true;\nfalse", "unsat", "true\n"},
      {"false first", {}, "false;\np", "unsat", "false\n"},
      {"propositional cut", {}, "p;\n~ p", "unsat", "p\n"},
      {"uninterpreted functions only", {}, "& [(= a b) (= f(a) c)];\n~ (= f(b) c)", "unsat"},
      {"symmetric, disjoint formulas", {"-s"}, "<= x 0;\n& [(<= a 1) (<= 2 a)];\np", "unsat", "true\nfalse\ntrue\n"},
      {"symmetric, shared symbol", {"-s"}, "<= x 0;\n<= 1 x", "fail",
       "Fatal error: exception Failure(\"symmetric interpolation allowed only for disjoint formulas\")\n"},
      {"deep formula", {}, deep(3000), "unsat"},
      {"rational equality proved from a multiple of a bound, under if-then-else", {"-r"}, scaledIte, "unsat"},
      {"the same, non-partitioned", {"-r", "-n"}, scaledIte, "unsat"},
      {"a chain through a zero sum no used literal holds", {"-r"}, zeroSums, "unsat"},
      {"the same, non-partitioned", {"-r", "-n"}, zeroSums, "unsat"},
      {"a chain through a zero sum, the disequality in B", {"-r"}, zeroSumsInB, "unsat"},
      {"the same, non-partitioned", {"-r", "-n"}, zeroSumsInB, "unsat"},
      {"a used zero sum in B, the disequality in A (integer)", {}, zeroSumUsedInB, "unsat"},
      {"the same, rational", {"-r"}, zeroSumUsedInB, "unsat"},
      {"a used zero sum in A, the disequality in B (integer)", {}, zeroSumUsedInA, "unsat"},
      {"the same, rational", {"-r"}, zeroSumUsedInA, "unsat"},
      {"facts crossing both ways, refuted", {"-r"}, crossedUnsat, "unsat"},
      {"the same, non-partitioned", {"-r", "-n"}, crossedUnsat, "unsat"},
      {"facts crossing both ways, satisfiable", {"-r"}, crossedSat1, "sat"},
      {"facts crossing both ways, satisfiable, three formulas", {"-r"}, crossedSat2, "sat"},
      {"pinned variables whose first rows need each other", {"-r"}, pinnedInCircle, "unsat"},
      {"an input atom named like the first fresh atom", {}, "~ $0;\n= x x", "sat"},
      {"an input atom named like a later fresh atom", {}, "~ $1;\n= x x", "sat"},
      {"atoms named like fresh atoms, symmetric mode", {"-s"}, "& [~ $0 ~ $2];\n= x x", "sat"},
      {"atoms named like fresh atoms, non-partitioned", {"-n"}, "& [~ $0 ~ $1];\n= x x", "fail", "VornNonPart.SAT"},
  };
  return c;
}

TEST(DefaultMode, HandMadeCases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    itpcheck::Run run = itpcheck::run_vorn(c.query, c.opts);
    std::string why;
    std::string got = itpcheck::check_run(run, &why);
    EXPECT_EQ(got, c.outcome) << run.out << run.err;
    if (c.exact && got == "unsat") {
      EXPECT_EQ(run.itps, c.exact);
    }
    if (c.exact && got == "fail") {
      EXPECT_NE(why.find(c.exact), std::string::npos) << why;
    }
    if (got == "sat") {
      EXPECT_EQ(run.itps, "") << "no interpolant for satisfiable input";
    }
    itpcheck::cleanup(run);
  }
}

}  // namespace
