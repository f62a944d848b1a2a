// Random query files through the split mode of the real program ("-p" N at
// several bounds), every answer judged by z3 with the split mode's meaning
// of its names (see itp_check.h).
//
// Four families: equalities over uninterpreted functions, difference
// bounds, array reads and writes (with "-u", so that reads at indices of
// another formula are named by fresh variables), and equalities mixed with
// bounds.  Most files hold a contradiction planted across the formulas (a
// chain that a last literal closes) among random literals; the rest are
// random only.  Each run must give valid interpolants or "Undecided": never
// an invalid interpolant, a model, a failure or a crash; the array results
// must also pass "-v".  The seeds are a fixed range, so a failure names the
// seed that reproduces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "itp_check.h"
#include "seeded_rng.h"

namespace {

// The corpus's generator: seeds as before, salted 7.
struct Rng : SeededRng {
  explicit Rng(uint64_t seed) : SeededRng(seed, 7) {}
};

enum class Family { Euf, Bounds, Arrays, Mixed };

struct Gen {
  Rng r;
  Family fam;

  std::string var() {
    static const char* vs[] = {"x", "y", "z", "u"};
    return vs[r.below(4)];
  }
  std::string cnst() { return std::to_string(r.below(5) - 2); }
  std::string term(int depth) {
    int k = r.below(depth > 0 ? 6 : 4);
    if (k < 3) return var();
    if (k == 3) return cnst();
    std::string t = k == 4 ? "f(" : "g(";
    t += term(depth - 1);
    if (k == 5) {
      t += " ";
      t += term(depth - 1);
    }
    return t + ")";
  }
  std::string eq(const std::string& a, const std::string& b) { return "(= " + a + " " + b + ")"; }
  std::string bound(const std::string& a, const std::string& b, int c) {
    return "(<= " + a + " +[" + b + " " + std::to_string(c) + "])";
  }
  std::string index() {
    static const char* is[] = {"i", "j", "k"};
    return is[r.below(3)];
  }
  std::string array() {
    static const char* as[] = {"a", "b", "c"};
    return as[r.below(3)];
  }
  std::string value() {
    static const char* vs[] = {"v", "w", "0", "1"};
    return vs[r.below(4)];
  }
  // One random literal of the family.
  std::string literal() {
    Family f = fam == Family::Mixed ? (r.chance(50) ? Family::Euf : Family::Bounds) : fam;
    std::string l;
    switch (f) {
      case Family::Euf: {
        std::string a = term(2);
        std::string b = term(2);
        l = eq(a, b);
        break;
      }
      case Family::Bounds: {
        std::string a = var();
        std::string b = var();
        l = bound(a, b, r.below(5) - 2);
        break;
      }
      case Family::Arrays: {
        int k = r.below(3);
        std::string a = array();
        std::string i = index();
        if (k == 0) {
          std::string b = array();
          std::string v = value();
          l = eq(b, "store(" + a + " " + i + " " + v + ")");
        } else if (k == 1) {
          std::string v = value();
          l = eq("select(" + a + " " + i + ")", v);
        } else {
          std::string j = index();
          l = eq(i, j);
        }
        break;
      }
      case Family::Mixed: break;
    }
    return r.chance(25) ? "~ " + l : l;
  }
  // The planted contradiction, one piece per formula of n.
  std::vector<std::string> planted(int n) {
    std::vector<std::string> p(static_cast<size_t>(n));
    switch (fam) {
      case Family::Euf:
      case Family::Mixed: {
        // x0 = x1, ..., then f(x0) differs from f(x_last).
        std::vector<std::string> xs{"x", "y", "z", "u", "w"};
        for (int k = 0; k + 1 < n; k++) p[static_cast<size_t>(k)] = eq(xs[static_cast<size_t>(k)], xs[static_cast<size_t>(k + 1)]);
        if (fam == Family::Mixed && n > 2) {
          // One link as two bounds instead of an equality.
          p[1] = "& [" + bound(xs[1], xs[2], 0) + " " + bound(xs[2], xs[1], 0) + "]";
        }
        p.back() = "~ " + eq("f(x)", "f(" + xs[static_cast<size_t>(n - 1)] + ")");
        break;
      }
      case Family::Bounds: {
        // A cycle x <= y + c, ... back to x with a negative sum.
        std::vector<std::string> xs{"x", "y", "z", "u", "w"};
        int sum = 0;
        for (int k = 0; k < n; k++) {
          int c = k + 1 < n ? r.below(4) - 1 : -sum - 1 - r.below(2);
          sum += c;
          const std::string& next = k + 1 < n ? xs[static_cast<size_t>(k + 1)] : xs[0];
          p[static_cast<size_t>(k)] = bound(xs[static_cast<size_t>(k)], next, c);
        }
        break;
      }
      case Family::Arrays: {
        // A write, then reads that contradict it, at the same or another index.
        p[0] = eq("b", "store(a i v)");
        for (int k = 1; k + 1 < n; k++) p[static_cast<size_t>(k)] = r.chance(50) ? eq("c", "b") : eq("j", "i");
        if (r.chance(50)) {
          p.back() = "& [" + eq("i", "j") + " ~ " + eq("select(b j)", "v") + "]";
        } else {
          p.back() = "& [~ " + eq("j", "i") + " ~ " + eq("select(b j)", "select(a j)") + "]";
        }
        break;
      }
    }
    return p;
  }
  std::string file() {
    int n = 2 + r.below(3);
    bool plant = r.chance(80);
    std::vector<std::string> p = plant ? planted(n) : std::vector<std::string>(static_cast<size_t>(n));
    std::string text;
    for (int k = 0; k < n; k++) {
      std::string f = "& [";
      if (!p[static_cast<size_t>(k)].empty()) f += p[static_cast<size_t>(k)];
      int extra = r.below(plant ? 2 : 3) + (plant ? 0 : 1);
      for (int e = 0; e < extra; e++) {
        f += " ";
        if (r.chance(20)) {
          std::string a = literal();
          std::string b = literal();
          f += "| [" + a + " " + b + "]";
        } else {
          f += literal();
        }
      }
      f += "]";
      text += f;
      text += k + 1 < n ? ";\n" : "\n";
    }
    return text;
  }
};

TEST(SplitRandom, ValidInterpolantsOrUndecided) {
  const Family fams[] = {Family::Euf, Family::Bounds, Family::Arrays, Family::Mixed};
  const char* names[] = {"EUF", "bounds", "arrays", "mixed"};
  std::vector<itpcheck::Question> qs;
  int proved[4] = {0, 0, 0, 0}, undecided[4] = {0, 0, 0, 0}, maps[4] = {0, 0, 0, 0};
  for (int fi = 0; fi < 4; fi++) {
    for (uint64_t seed = 1; seed <= 12; seed++) {
      Gen g{Rng(seed * 4 + static_cast<uint64_t>(fi)), fams[fi]};
      std::string q = g.file();
      for (const char* N : {"0", "1", "4"}) {
        std::vector<std::string> opts{"-p", N};
        if (fams[fi] == Family::Arrays) opts.push_back("-u");
        SCOPED_TRACE(std::string(names[fi]) + " seed " + std::to_string(seed) + " -p " + N + "\n" + q);
        itpcheck::Run run = itpcheck::run_vorn(q, opts);
        std::vector<VornDag::Predicate> fs = Main::read_formulas(run.dir + "/q.txt");
        std::string why;
        std::string outcome = itpcheck::check_outcome(run, fs, qs, &why);
        EXPECT_NE(outcome, "fail") << why;
        EXPECT_TRUE(run.out.find("Symbol ") == std::string::npos) << run.out;
        if (outcome == "unsat") proved[fi]++;
        if (outcome == "undecided") undecided[fi]++;
        if (!run.map.empty()) maps[fi]++;
        if (outcome == "unsat" && fams[fi] == Family::Arrays) {
          // "-v" passes the same interpolants (z3 judges them above): the
          // check knows read-over-write.
          opts.push_back("-v");
          itpcheck::Run checked = itpcheck::run_vorn(q, opts);
          EXPECT_EQ(checked.status, 0) << checked.err;
          EXPECT_NE(checked.out.find("interpolant(s) verified!\n"), std::string::npos) << checked.out;
          EXPECT_EQ(checked.itps, run.itps);
          itpcheck::cleanup(checked);
        }
        itpcheck::cleanup(run);
      }
      itpcheck::settle(qs);
    }
    // The planted contradictions are within reach of the prover: a family
    // that is never proved is a fault of the driver, not bad luck.
    EXPECT_GT(proved[fi], 0) << names[fi];
    std::printf("%s: %d proved, %d undecided, %d fresh maps\n", names[fi], proved[fi], undecided[fi], maps[fi]);
  }
  // Reads at indices of another formula name fresh variables.
  EXPECT_GT(maps[2], 0);
}

// Conjunctions of integer inequalities over four variables, some negated,
// with coefficients of 1 and 2: the split prover's arithmetic keeps only
// sums with unit coefficients, so where every sum of two facts on the way to
// a refutation has a coefficient 2 it misses the refutation, and its other
// sums can go round a cycle that makes the same linear parts stronger at
// every round.  Such a run must still end, with valid interpolants or
// "Undecided".
struct LinearGen {
  Rng r;

  std::string var() {
    static const char* vs[] = {"u", "n", "y", "z"};
    return vs[r.below(4)];
  }
  // A sum of two or three distinct variables with coefficients +-1, +-2,
  // sometimes with a constant.
  std::string sum() {
    std::vector<std::string> vs{"u", "n", "y", "z"};
    int k = 2 + r.below(2);
    std::string t = "+[";
    for (int i = 0; i < k; i++) {
      size_t j = static_cast<size_t>(r.below(static_cast<int>(vs.size())));
      std::string v = vs[j];
      vs.erase(vs.begin() + static_cast<long>(j));
      static const int cs[] = {1, 1, -1, -1, 2, -2};
      int c = cs[r.below(6)];
      if (i > 0) t += " ";
      t += c == 1 ? v : "* " + std::to_string(c) + " " + v;
    }
    if (r.chance(40)) t += " " + std::to_string(r.below(5) - 2);
    return t + "]";
  }
  std::string literal() {
    std::string l;
    if (r.chance(25)) {
      std::string a = var();
      std::string b = var();
      l = "(<= " + a + " " + b + ")";
    } else {
      l = "(<= " + sum() + " 0)";
    }
    return r.chance(40) ? "~ " + l : l;
  }
  std::string file() {
    std::string text;
    for (int k = 0; k < 2; k++) {
      text += "& [";
      int n = 2 + r.below(3);
      for (int i = 0; i < n; i++) {
        if (i > 0) text += " ";
        text += literal();
      }
      text += k == 0 ? "];\n" : "]\n";
    }
    return text;
  }
};

// Reduced queries of faults, judged by z3: a cycle of unit sums beside a
// refutation whose sums of two facts have a coefficient 2 (unsatisfiable,
// and the same without its last atom, satisfiable) ends "Undecided"; two
// queries whose cycles once took the prover twenty seconds to give up are
// refuted once the cycle has used up the strengthenings; an interpolant
// whose simplification meets the integer solver's limit is written as found.
TEST(SplitRandom, CyclesAndAnUndecidedSimplification) {
  struct Case {
    const char* query;
    std::vector<std::string> opts;
    const char* outcome;
  };
  const Case cases[] = {
      {"& [<-> h2 ~ (<= +[u n * 2 y] 0) (<= z y) (<= +[* 2 u n] 0) h2];\n(<= +[* 2 y * -1 u] 0)\n", {"-p", "2"},
       "undecided"},
      {"& [<-> h2 ~ (<= +[u n * 2 y] 0) (<= z y) (<= +[* 2 u n] 0)];\n(<= +[* 2 y * -1 u] 0)\n",
       {"-p", "10", "-u"}, "undecided"},
      {"& [(<= +[* -2 u * 2 n 1] 0) ~ (<= +[* -1 u y] 0) (<= +[* -2 y n z] 0) (<= +[* 2 u y * -1 n -2] 0)];\n"
       "& [(<= +[* -2 u n y 2] 0) (<= +[* -1 z * -2 n * -1 y -2] 0) (<= * -1 u 0)]\n",
       {"-p", "2"}, "unsat"},
      {"& [~ (<= +[* -1 n * -2 y * 2 u 1] 0) (<= +[z * 2 n -2] 0) (<= +[* -2 u * -2 y * -1 n 2] 0) "
       "(<= +[* 2 y z * -1 n] 0)];\n"
       "& [~ (<= +[* -1 y * -1 u * -1 n] 0) ~ (<= +[* -2 u -2] 0) (<= +[* -1 z * 2 u * -1 n 1] 0)]\n",
       {"-p", "2"}, "unsat"},
      {"& [(<= u 0) (<= +[* 2 u * 2 n y -2] 0) (<= +[* -1 z -1] 0)];\n"
       "& [(<= +[* -1 n * 2 z * -2 y] 0) (<= +[* 2 z 1] 0) (<= +[* -1 n * -2 u * -1 z 2] 0)]\n",
       {"-p", "2"}, "unsat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    itpcheck::Run run = itpcheck::run_vorn(c.query, c.opts);
    std::string why;
    EXPECT_EQ(itpcheck::check_run(run, &why), c.outcome) << why;
    itpcheck::cleanup(run);
  }
}

// Seeds 105, 133, 181 and 241 go round such cycles and give up; after the
// cycle of seed 88 the prover still finds a refutation.
TEST(SplitRandom, UnitSumCyclesEnd) {
  const std::map<uint64_t, std::string> named{
      {88, "unsat"}, {105, "undecided"}, {133, "undecided"}, {181, "undecided"}, {241, "undecided"}};
  std::vector<itpcheck::Question> qs;
  int proved = 0;
  std::vector<uint64_t> seeds{88, 105, 133};
  for (uint64_t seed = 136; seed <= 255; seed++) seeds.push_back(seed);
  for (uint64_t seed : seeds) {
    LinearGen g{Rng(seed * 4 + 100)};
    std::string q = g.file();
    for (const char* N : {"0", "2"}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " -p " + N + "\n" + q);
      itpcheck::Run run = itpcheck::run_vorn(q, {"-p", N});
      std::vector<VornDag::Predicate> fs = Main::read_formulas(run.dir + "/q.txt");
      std::string why;
      std::string outcome = itpcheck::check_outcome(run, fs, qs, &why);
      EXPECT_NE(outcome, "fail") << why;
      if (auto it = named.find(seed); it != named.end()) {
        EXPECT_EQ(outcome, it->second);
      }
      if (outcome == "unsat") proved++;
      itpcheck::cleanup(run);
    }
    itpcheck::settle(qs);
  }
  EXPECT_GT(proved, 0);
}

}  // namespace
