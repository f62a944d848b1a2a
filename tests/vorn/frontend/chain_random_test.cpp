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
// The seeds are a fixed range, and the first line of each file names its
// seed and mode, so a failure names the run that reproduces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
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

}  // namespace
