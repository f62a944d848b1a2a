// Equality chains spread over many formulas, through the real program in the
// default, "-n" and "-r" modes, every answer judged by z3 (see itp_check.h).
//
// Each seed makes one query file: 4 to 10 variables joined into one chain,
// each link an equality or a pair of bounds (<= a b) (<= b a) whose two
// halves may land in different formulas; the literals are spread at random
// over 2 to 8 formulas.  One literal contradicts the chain: a disequality or
// a strict bound between applications of f, of g or of f twice at two points
// of it.  Around them, in random formulas, one to four redundant facts
// (= f[a] f[b]) or (<= f[a] f[b]) and up to two definitions (= f[a] b),
// (<= f[a] b) or (<= a +[b 1]).  Every such file is unsatisfiable, and its
// refutations run congruences and transitivity chains across several
// formulas, whose middle terms often belong to one side of a cut only.
//
// A second generator makes longer chains: 8 to 20 variables over 3 to 10
// formulas, each link an equality or a pair of bounds between b and a + d,
// where the offset d is 0 half of the time and else -3 .. 3, so that two
// points of the chain name equal numbers only through offsets summed over
// bounds that lie in several formulas.  The contradiction sits between
// points at least two links apart: applications of f, of g, of f over f or
// g, or of the two-argument h, whose arguments are offset terms such as
// g[+[x4 -1]] that the chain makes equal, made unequal by a disequality, a
// strict bound or A + 1 <= B.  Around them come redundant facts (between
// applications, bounds and disequalities the chain's values satisfy) and
// definitions of applications by chain points; sometimes one literal, the
// contradiction half of the time, is guarded (-> p lit), with the atom p
// asserted in another formula or not at all.  Most files are
// unsatisfiable; the others must get a model that z3 confirms, and the
// non-partitioned mode, which has no model to print, must end in its
// satisfiable failure on exactly those.
//
// The seeds are fixed ranges, and the first line of each file names its
// seed and mode, so a failure names the run that reproduces it.  The range
// of the longer chains holds eight files on which the non-partitioned mode
// has written sequences that were no interpolants (about 1.5% of the files
// of this shape are such), and is kept to 300 files, some 40 seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "chain_queries.h"
#include "itp_check.h"
#include "seeded_rng.h"

namespace {

// The three modes judged, by their options.
const std::vector<std::vector<std::string>> modes = {{}, {"-n"}, {"-r"}};

std::string mode_name(const std::vector<std::string>& opts) { return opts.empty() ? "default" : opts[0]; }

// Runs a query in every mode, judges each answer through z3's questions
// added to `qs`, and returns the outcomes in the order of `modes`: "unsat"
// (interpolants), "sat" (a model) or "fail".  The one failure accepted is
// the way the non-partitioned driver says that its input is satisfiable,
// and only when z3 finds the input satisfiable; any other failure is
// reported here.  `head` is prepended as a comment naming the run.
// Starting a program costs more than solving these files, so the three runs
// go side by side; their answers are read back one after the other.
std::vector<std::string> run_modes(const std::string& head, const std::string& query,
                                   std::vector<itpcheck::Question>& qs) {
  std::vector<std::future<itpcheck::Run>> runs;
  for (const std::vector<std::string>& opts : modes) {
    std::string text = "// " + head + " " + mode_name(opts) + "\n" + query;
    runs.push_back(std::async(std::launch::async, itpcheck::run_vorn, text, opts));
  }
  std::vector<std::string> outcomes;
  for (std::future<itpcheck::Run>& f : runs) {
    itpcheck::Run run = f.get();
    std::vector<VornDag::Predicate> fs = Main::read_formulas(run.dir + "/q.txt");
    std::string why;
    std::string outcome = itpcheck::check_outcome(run, fs, qs, &why);
    if (outcome == "fail") {
      bool nonpart = !run.args.empty() && run.args[0] == "-n";
      if (nonpart && why == "Fatal error: exception VornNonPart.SAT(_, _)\n") {
        itpcheck::Smt smt;
        std::string input = itpcheck::conj(smt, fs, 0, fs.size(), nullptr);
        qs.push_back({smt.prelude() + itpcheck::assert_(input), "sat",
                      "-n found a model, z3 finds the input unsatisfiable:\n" + run.query});
      } else {
        ADD_FAILURE() << why << run.query;
      }
    }
    outcomes.push_back(outcome);
    itpcheck::cleanup(run);
  }
  return outcomes;
}

// Runs a query known to be unsatisfiable: every mode must give interpolants.
void run_unsat(const std::string& head, const std::string& query, std::vector<itpcheck::Question>& qs) {
  std::vector<std::string> outcomes = run_modes(head, query, qs);
  for (size_t k = 0; k < modes.size(); k++)
    EXPECT_EQ(outcomes[k], "unsat") << head << " " << mode_name(modes[k]) << "\n" << query;
}

// What both generators share: a chain of variables and literals spread at
// random over formulas.
struct ChainFile {
  SeededRng r;                                      // the corpus's numbers
  std::vector<std::string> chain;                   // the variables in chain order
  std::vector<std::vector<std::string>> formulas;   // the literals of each formula

  ChainFile(uint64_t seed, uint64_t salt) : r(seed, salt) {}

  // Starts `nforms` empty formulas and a chain that is a random arrangement
  // of x0 .. x(nvars-1).
  void start(int nvars, int nforms) {
    formulas.assign(static_cast<size_t>(nforms), {});
    for (int k = 0; k < nvars; k++) {
      std::string v = "x" + std::to_string(k);
      long at = r.below(k + 1);
      chain.insert(chain.begin() + at, v);
    }
  }
  // A point of the chain.
  std::string point() { return chain[static_cast<size_t>(r.below(static_cast<int>(chain.size())))]; }
  // Puts a literal at a random place of a random formula other than `avoid`
  // and returns the formula.
  size_t place(const std::string& lit, size_t avoid = SIZE_MAX) {
    size_t f;
    do f = static_cast<size_t>(r.below(static_cast<int>(formulas.size())));
    while (f == avoid);
    std::vector<std::string>& l = formulas[f];
    long at = r.below(static_cast<int>(l.size()) + 1);
    l.insert(l.begin() + at, lit);
    return f;
  }
  // The query file.
  std::string text() const {
    std::string q;
    for (size_t i = 0; i < formulas.size(); i++) {
      if (i) q += ";\n";
      q += "& [";
      for (const std::string& l : formulas[i]) q += l + " ";
      q += "]";
    }
    return q + "\n";
  }
};

// The first shape (see the top), salted 11.
struct Gen : ChainFile {
  explicit Gen(uint64_t seed) : ChainFile(seed, 11) {}

  // An application of f, of g or of f twice at a.
  static std::string apply(int kind, const std::string& a) {
    if (kind == 0) return "f[" + a + "]";
    if (kind == 1) return "g[" + a + "]";
    return "f[f[" + a + "]]";
  }

  std::string query() {
    int nvars = 4 + r.below(7);
    int nforms = 2 + r.below(7);
    start(nvars, nforms);
    for (size_t k = 0; k + 1 < chain.size(); k++) {
      const std::string& a = chain[k];
      const std::string& b = chain[k + 1];
      bool flip = r.chance(50);
      if (r.chance(50)) {
        place(flip ? "(= " + b + " " + a + ")" : "(= " + a + " " + b + ")");
      } else {
        place("(<= " + a + " " + b + ")");
        place("(<= " + b + " " + a + ")");
      }
    }
    // The contradiction, between two different points.
    int kind = r.below(3);
    std::string a = point();
    std::string b = point();
    while (b == a) b = point();
    std::string fa = apply(kind, a);
    std::string fb = apply(kind, b);
    place(r.chance(50) ? "~ (= " + fa + " " + fb + ")" : "~ (<= " + fb + " " + fa + ")");
    int facts = 1 + r.below(4);
    for (int k = 0; k < facts; k++) {
      std::string rel = r.chance(50) ? "=" : "<=";
      std::string c = point();
      std::string d = point();
      place("(" + rel + " f[" + c + "] f[" + d + "])");
    }
    int defs = r.below(3);
    for (int k = 0; k < defs; k++) {
      int shape = r.below(3);
      std::string c = point();
      std::string d = point();
      if (shape == 0) place("(= f[" + c + "] " + d + ")");
      else if (shape == 1) place("(<= f[" + c + "] " + d + ")");
      else place("(<= " + c + " +[" + d + " 1])");
    }
    return text();
  }
};

// The longer chains (see the top), salted 12: every variable has a value
// relative to the chain's first one, so two points of the chain, each with
// an offset, name the same number exactly when their values with the
// offsets agree.
struct LongGen : ChainFile {
  std::map<std::string, int> value;  // each variable's value, the first one's being 0

  explicit LongGen(uint64_t seed) : ChainFile(seed, 12) {}

  // An offset: 0 half of the time, else -3 .. 3 but 0.
  int offset() {
    if (r.chance(50)) return 0;
    int k = 1 + r.below(3);
    return r.chance(50) ? k : -k;
  }
  // The term a + k.
  static std::string plus(const std::string& a, int k) {
    return k == 0 ? a : "+[" + a + " " + std::to_string(k) + "]";
  }
  // a + k as a term at b: b + (k + value(a) - value(b)) names the same number.
  std::string moved(const std::string& a, int k, const std::string& b) { return plus(b, k + value[a] - value[b]); }
  // A pair of applications that the chain makes equal: one argument a + k
  // against b + k', of f, g, f over f or g, or h with a second argument
  // equal on both sides.
  std::pair<std::string, std::string> equal_applications(const std::string& a, const std::string& b) {
    int k = offset();
    std::string ta = plus(a, k), tb = moved(a, k, b);
    switch (r.below(4)) {
      case 0: return {"f[" + ta + "]", "f[" + tb + "]"};
      case 1: return {"g[" + ta + "]", "g[" + tb + "]"};
      case 2: {
        std::string in = r.chance(50) ? "f" : "g";
        return {"f[" + in + "[" + ta + "]]", "f[" + in + "[" + tb + "]]"};
      }
      default: {
        std::string c = point(), d = r.chance(50) ? c : point();
        int j = offset();
        std::string sc = plus(c, j), sd = moved(c, j, d);
        return {"h[" + ta + " " + sc + "]", "h[" + tb + " " + sd + "]"};
      }
    }
  }

  std::string query() {
    int nvars = 8 + r.below(13);
    int nforms = 3 + r.below(8);
    start(nvars, nforms);
    std::vector<std::string> lits;
    value[chain[0]] = 0;
    for (size_t k = 0; k + 1 < chain.size(); k++) {
      const std::string& a = chain[k];
      const std::string& b = chain[k + 1];
      int d = offset();  // b = a + d
      value[b] = value[a] + d;
      if (r.chance(40)) {
        lits.push_back(r.chance(50) ? "(= " + b + " " + plus(a, d) + ")" : "(= " + a + " " + plus(b, -d) + ")");
      } else {
        // b <= a + d and a <= b - d, each written either way round.
        lits.push_back(r.chance(50) ? "(<= " + b + " " + plus(a, d) + ")" : "(<= " + plus(b, -d) + " " + a + ")");
        lits.push_back(r.chance(50) ? "(<= " + a + " " + plus(b, -d) + ")" : "(<= " + plus(a, d) + " " + b + ")");
      }
    }
    // The contradiction, between two points at least two links apart.
    size_t i = static_cast<size_t>(r.below(nvars));
    size_t j = static_cast<size_t>(r.below(nvars));
    while (j + 2 > i && i + 2 > j) j = static_cast<size_t>(r.below(nvars));
    auto [fa, fb] = equal_applications(chain[i], chain[j]);
    std::string contra;
    switch (r.below(4)) {
      case 0: contra = "~ (= " + fa + " " + fb + ")"; break;
      case 1: contra = "~ (<= " + fa + " " + fb + ")"; break;
      case 2: contra = "~ (<= " + fb + " " + fa + ")"; break;
      default: contra = "(<= +[" + fa + " 1] " + fb + ")"; break;
    }
    size_t contra_at = lits.size();
    lits.push_back(contra);
    // Redundant facts, all consistent with the chain's values.
    int facts = 1 + r.below(4);
    for (int k = 0; k < facts; k++) {
      std::string c = point(), d = point();
      int e = value[c] - value[d];  // c = d + e
      switch (r.below(4)) {
        case 0: lits.push_back("(= f[" + c + "] f[" + d + "])"); break;
        case 1: lits.push_back("(<= g[" + plus(c, offset()) + "] g[" + d + "])"); break;
        case 2: lits.push_back("(<= " + c + " " + plus(d, e + r.below(3)) + ")"); break;
        default: lits.push_back("~ (= " + c + " " + plus(d, e + (r.chance(50) ? 1 : -1)) + ")"); break;
      }
    }
    // Definitions of applications by chain points.
    int defs = r.below(3);
    for (int k = 0; k < defs; k++) {
      std::string c = point(), d = point();
      switch (r.below(3)) {
        case 0: lits.push_back("(= f[" + c + "] " + d + ")"); break;
        case 1: lits.push_back("(<= f[" + plus(c, offset()) + "] " + d + ")"); break;
        default: lits.push_back("(= g[" + c + "] " + plus(d, offset()) + ")"); break;
      }
    }
    // Sometimes a guard p on one literal, the contradiction half of the
    // time, with p asserted in another formula or not at all.
    size_t guarded = SIZE_MAX;
    if (r.chance(45)) guarded = r.chance(50) ? contra_at : static_cast<size_t>(r.below(static_cast<int>(lits.size())));
    for (size_t k = 0; k < lits.size(); k++) {
      if (k != guarded) {
        place(lits[k]);
        continue;
      }
      size_t at = place("(-> p " + lits[k] + ")");
      if (r.chance(65)) place("p", at);
    }
    return text();
  }
};

// The reduced chain files (see chain_queries.h), every one unsatisfiable.
TEST(ChainQueries, ReducedCases) {
  std::vector<itpcheck::Question> qs;
  int k = 0;
  for (const std::string& q : chainqueries::reduced) run_unsat("case " + std::to_string(++k), q, qs);
  itpcheck::settle(qs);
}

TEST(ChainQueries, SeededChains) {
  std::vector<itpcheck::Question> qs;
  for (uint64_t seed = 201; seed <= 350; seed++) {
    Gen g(seed);
    std::string q = g.query();
    run_unsat("seed " + std::to_string(seed), q, qs);
    if (qs.size() > 300) itpcheck::settle(qs);
    if (testing::Test::HasFailure()) break;  // the first failing seed is the one to look at
  }
  itpcheck::settle(qs);
}

// The reduced file of a longer chain: x0 = x4 - 1 only through bounds and
// offsets of the first, third and fourth formulas, against g[x4 - 1] < g[x0]
// in the second.
TEST(ChainQueries, LongChainReducedCase) {
  std::vector<itpcheck::Question> qs;
  run_unsat("long chain case",
            "& [(<= x5 x4) (<= x2 x4)];\n"
            "& [(= x0 x6) ~ (<= g[x0] g[+[x4 -1]])];\n"
            "& [~ (= x2 x8) (<= x4 x5) (<= x9 +[x0 3])];\n"
            "& [(= x9 +[x5 2]) (<= x4 x2) (<= x6 x8) (<= x0 +[x9 -3]) (<= x8 x6)]\n",
            qs);
  itpcheck::settle(qs);
}

TEST(ChainQueries, SeededLongChains) {
  std::vector<itpcheck::Question> qs;
  int unsat = 0, sat = 0;  // files, by the default mode's answer
  for (uint64_t seed = 461; seed <= 760; seed++) {
    LongGen g(seed);
    std::string q = g.query();
    std::vector<std::string> outcomes = run_modes("seed " + std::to_string(seed), q, qs);
    unsat += outcomes[0] == "unsat";
    sat += outcomes[0] == "sat";
    if (qs.size() > 300) itpcheck::settle(qs);
    if (testing::Test::HasFailure()) break;  // the first failing seed is the one to look at
  }
  itpcheck::settle(qs);
  // Most files are unsatisfiable, so that interpolants get judged; guards
  // whose atom no formula asserts leave some satisfiable.
  if (!testing::Test::HasFailure()) {
    EXPECT_GT(unsat, 200);
    EXPECT_GT(sat, 10);
  }
}

}  // namespace
