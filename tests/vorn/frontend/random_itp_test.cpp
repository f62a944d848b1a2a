// Random query files through the real program, every answer judged by z3.
//
// Each seed makes one query file of two to four formulas over a small pool
// of symbols: equalities and disequalities over uninterpreted functions,
// difference bounds, general linear constraints, propositional atoms,
// if-then-else terms, implications and numbered definitions.  About one
// file in five gives each formula its own symbols, which takes the driver's
// path for formulas that share nothing (and "-s" there).  Interpolants are
// checked cut by cut, satisfiable answers by their model.  A second kind of
// file, for the rational mode, holds smaller formulas of linear literals
// with coefficients up to 3, many of them under if-then-else.  The seeds are
// a fixed range, so a failure names the seed that reproduces it.
// A third kind, for the non-partitioned mode, holds difference logic only:
// a cycle of bounds laid around a ring of variables, each formula holding a
// stretch of it, so that neighbouring formulas share a variable and the
// others share none (see `difference_query`).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornFail.h"
#include "VornNonPart.h"
#include "itp_check.h"
#include "seeded_rng.h"

namespace {

using VornDag::Predicate;

// The corpus's generator: seeds as before, salted 1.
struct Rng : SeededRng {
  explicit Rng(uint64_t seed) : SeededRng(seed, 1) {}
};

struct Gen {
  Rng r;
  bool integer;
  bool scaled = false;  // linear literals with coefficients up to 3 under if-then-else
  std::string suffix;   // per-formula suffix when formulas share nothing
  int defs = 0;         // numbered definitions made so far in the file
  std::vector<int> pred_defs, term_defs;

  Gen(Rng rng, bool ints) : r(rng), integer(ints) {}

  std::string var() {
    static const char* vs[] = {"x", "y", "z", "u", "w"};
    return std::string(vs[r.below(5)]) + suffix;
  }
  std::string atom() {
    static const char* as[] = {"p", "q", "s"};
    return as[r.below(3)];
  }
  std::string constant() { return std::to_string(r.below(5) - 2); }
  // Every piece is generated in its own statement, in text order, so that
  // the file is the same with every compiler and "@k" always follows "#k".
  std::string term(int depth) {
    int k = r.below(depth > 0 ? 10 : 6);
    if (k < 4) return var();
    if (k == 4) return constant();
    if (k == 5 && !term_defs.empty() && r.chance(50))
      return "@" + std::to_string(term_defs[r.below(int(term_defs.size()))]);
    if (k == 5) return var();
    std::string t;
    if (k == 6) {
      t = "f" + suffix + "(";
      t += term(depth - 1);
      return t + ")";
    }
    if (k == 7) {
      t = "g" + suffix + "(";
      t += term(depth - 1);
      t += " ";
      t += term(depth - 1);
      return t + ")";
    }
    if (k == 8) {
      t = "+[";
      t += term(depth - 1);
      t += " ";
      t += constant();
      return t + "]";
    }
    if (r.chance(50)) {
      int d = ++defs;
      t = "#" + std::to_string(d) + " f" + suffix + "(";
      t += var();
      term_defs.push_back(d);
      return t + ")";
    }
    t = "? ";
    t += literal(0);
    t += " ";
    t += term(depth - 1);
    t += " ";
    t += term(depth - 1);
    return t;
  }
  // op followed by the pieces, each after a blank.
  template <class... F>
  std::string seq(std::string op, F... pieces) {
    ((op += " ", op += pieces()), ...);
    return op;
  }
  // A sum of two products of different variables with coefficients from -3
  // to 3 (not 0): over the rationals, facts about such sums are derived with
  // fractional multipliers, which the proofs carry as integer multiples.
  std::string scaled_sum() {
    static const int ks[] = {-3, -2, -1, 1, 2, 3};
    std::string t = "+[* ";
    t += std::to_string(ks[r.below(6)]);
    t += " ";
    std::string v = var();
    t += v;
    t += " * ";
    t += std::to_string(ks[r.below(6)]);
    t += " ";
    std::string v2 = var();
    while (v2 == v) v2 = var();
    t += v2;
    return t + "]";
  }
  // A condition of an if-then-else: an atom or an equality of two variables.
  std::string condition() {
    if (r.chance(50)) return atom();
    std::string c = "(= ";
    c += var();
    c += " ";
    c += var();
    return c + ")";
  }
  std::string scaled_literal() {
    auto S = [&] { return scaled_sum(); };
    auto C = [&] { return constant(); };
    switch (r.below(8)) {
      case 0:
      case 1:
      case 2: {
        std::string t = "? ";
        t += condition();
        t += " ";
        t += scaled_sum();
        t += " ";
        t += r.chance(50) ? var() : scaled_sum();
        std::string l = "(<= " + t;
        l += " ";
        l += constant();
        return l + ")";
      }
      case 3:
      case 4: return "~ (" + seq("<=", S, C) + ")";
      case 5: return seq("<=", S, C);
      case 6: return condition();
      default: return "~ " + condition();
    }
  }
  std::string literal(int depth) {
    if (scaled) return scaled_literal();
    auto T = [&] { return term(depth); };
    auto V = [&] { return var(); };
    auto C = [&] { return constant(); };
    switch (r.below(9)) {
      case 0: return seq("=", T, T);
      case 1: return "~ (" + seq("=", T, T) + ")";
      case 2: return seq("<=", V, [&] { return seq("+[", V, C) + "]"; });  // difference bound
      case 3: return seq("<=", [&] { return seq("+[", V, [] { return std::string("* -1"); }, V) + "]"; }, C);
      case 4: return "~ (" + seq("<=", T, T) + ")";
      case 5: return seq("<=", T, T);
      case 6:
        if (r.chance(40)) {
          std::string k = std::to_string(1 + r.below(3));
          return seq("<=", [&] { return seq("+[* 2", V, [&] { return "* " + k; }, V) + "]"; }, C);
        }
        return seq("<=", C, V);
      case 7: return r.chance(50) ? atom() : "~ " + atom();
      default: return seq("=", V, T);
    }
  }
  std::string formula(int depth) {
    if (depth == 0 || r.chance(30)) return literal(1);
    int k = r.below(10);
    if (k == 9 && !pred_defs.empty()) return "@" + std::to_string(pred_defs[r.below(int(pred_defs.size()))]);
    auto F = [&] { return formula(depth - 1); };
    auto L = [&] { return literal(1); };
    std::string body;
    if (k < 5) {
      int m = 2 + r.below(3);
      body = "& [";
      for (int i = 0; i < m; i++) body += F() + " ";
      body += "]";
    } else if (k < 7) {
      body = seq("| [", F, F) + "]";
    } else if (k == 7) {
      body = seq("->", F, F);
    } else {
      body = seq("<->", L, L);
    }
    if (r.chance(15)) {
      int d = ++defs;
      pred_defs.push_back(d);
      return "#" + std::to_string(d) + " " + body;
    }
    return body;
  }
  // A bound x - y <= c in one of the shapes the reader allows; some of them
  // hold more (an equality, or an if-then-else term whose condition the
  // formula also states).
  std::string difference_bound(const std::string& x, const std::string& y, int c, const std::string& other,
                               std::vector<std::string>& lits) {
    switch (r.below(5)) {
      case 0: return "(<= " + x + " +[" + y + " " + std::to_string(c) + "])";
      case 1: return "(<= +[" + x + " " + std::to_string(-c) + "] " + y + ")";
      case 2:
        if (c == -1) return "~ (<= " + y + " " + x + ")";
        return "~ (<= +[" + y + " " + std::to_string(c + 1) + "] " + x + ")";
      case 3: return "(= " + x + " +[" + y + " " + std::to_string(c) + "])";
      default: {
        std::string g = "g" + std::to_string(r.below(10));
        lits.push_back(g);
        return "(= ? " + g + " " + x + " " + other + " +[" + y + " " + std::to_string(c) + "])";
      }
    }
  }
  // Formulas 0 .. n-1 each hold a stretch of one or two links of a ring of
  // variables d0 d1 ... (link k bounds d(k) - d(k+1), and the last variable
  // is d0 again), with constants from -2 to 1, so the ring is a cycle whose
  // sum is often negative.  Around the links: a bound between two variables
  // of the stretch, sometimes as an alternative to a link, and negations.
  std::string difference_query() {
    int n = 2 + r.below(3);
    std::vector<int> len;
    int ring = 0;
    for (int i = 0; i < n; i++) {
      len.push_back(1 + r.below(2));
      ring += len.back();
    }
    auto v = [&](int k) { return "d" + std::to_string(k % ring); };
    std::string q;
    int at = 0;
    for (int i = 0; i < n; i++) {
      std::vector<std::string> lits;
      for (int k = at; k < at + len[i]; k++) {
        int c = r.below(4) - 2;
        std::string other = v(at + r.below(len[i] + 1));
        std::string link = difference_bound(v(k), v(k + 1), c, other, lits);
        if (r.chance(20)) {
          std::string alt = difference_bound(v(k + 1), v(k), r.below(7) - 3, other, lits);
          link = "| [" + link + " " + alt + "]";
        }
        lits.push_back(link);
      }
      if (r.chance(50)) {
        std::string x = v(at + r.below(len[i] + 1)), y = v(at + r.below(len[i] + 1));
        std::string extra = difference_bound(x, y, r.below(7) - 3, x, lits);
        lits.push_back(r.chance(30) ? "~ " + extra : extra);
      }
      at += len[i];
      if (i) q += ";\n";
      q += "& [";
      for (const std::string& l : lits) q += l + " ";
      q += "]";
    }
    return q;
  }
  std::string query(bool disjoint) {
    int n = 2 + r.below(3);
    std::string q;
    for (int i = 0; i < n; i++) {
      suffix = disjoint ? std::to_string(i) : "";
      if (disjoint) {
        term_defs.clear();
        pred_defs.clear();
      }
      if (i) q += ";\n";
      int depth = scaled ? 1 : 2;
      q += seq("& [", [&] { return formula(depth); }, [&] { return formula(depth); }) + "]";
    }
    return q;
  }
};

struct Tally {
  int unsat = 0, sat = 0, fail = 0;
};

// Runs the default mode in this process, as the program would, and records
// what the program would print.  Starting the program (and z3) once per file
// would cost more than solving it, so the files are solved here and z3 gets
// the questions of many files at once; the program itself is run end to end
// by the hand-made cases.
// The drivers judged here: the default one and the non-partitioned one.
struct DefaultDriver {
  using SAT = Vorn::SAT;
  static std::vector<Predicate> run(const std::vector<Predicate>& fs, bool symmetric, bool integer) {
    return Vorn::interpolateN_in_theory(fs, symmetric, integer);
  }
};
struct NonPartDriver {
  using SAT = VornNonPart::SAT;
  static std::vector<Predicate> run(const std::vector<Predicate>& fs, bool symmetric, bool integer) {
    return VornNonPart::interpolateN_in_theory(fs, symmetric, integer);
  }
};

template <class Driver>
itpcheck::Run solve_here(const std::string& path, const std::string& query, bool integer, bool symmetric,
                         std::vector<Predicate>& original) {
  itpcheck::Run r;
  r.query = query;
  r.integer = integer;
  r.symmetric = symmetric;
  itpcheck::spit(path, query);
  original = Main::read_formulas(path);
  std::vector<Predicate> fs;
  for (Predicate p : original) fs.push_back(VornDag::PredicateOps::elim_ite(p));
  testing::internal::CaptureStdout();
  try {
    for (Predicate i : Driver::run(fs, symmetric, integer))
      r.itps += VornDag::string_of_predicate(i) + "\n";
    r.status = 0;
  } catch (const typename Driver::SAT& sat) {
    r.status = 0;
    r.err = "Satisfiable:\n";
    for (Predicate l : sat.literals) r.err += VornDag::string_of_predicate(l) + "\n";
    for (const auto& [t, v] : sat.model)
      r.err += VornDag::ModelTermOps::toString(t) + " = " + VornDag::NumOps::toString(v) + "\n";
  } catch (const VornFail::Fatal& f) {
    r.status = 2;
    r.err = "Fatal error: exception " + f.render() + "\n";
  }
  testing::internal::GetCapturedStdout();
  return r;
}

// The kinds of file: general, scaled linear literals, difference logic.
enum class Shape { General, Scaled, Difference };

template <class Driver>
void run_seeds(bool integer, uint64_t first, int count, Tally& t, Shape shape = Shape::General) {
  const bool scaled = shape == Shape::Scaled;
  char path[] = "/tmp/vorn_rndXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  std::vector<itpcheck::Question> pending;
  for (uint64_t seed = first; seed < first + static_cast<uint64_t>(count); seed++) {
    Gen g(Rng(seed), integer);
    g.scaled = scaled;
    bool symmetric = false;
    std::string q;
    if (shape == Shape::Difference) {
      q = g.difference_query();
    } else {
      bool disjoint = g.r.chance(20);
      q = g.query(disjoint);
      symmetric = disjoint && g.r.chance(50);
    }
    std::string head = "// seed " + std::to_string(seed) + (integer ? "" : " -r") + (symmetric ? " -s" : "") +
                       (scaled ? " scaled" : "") + (shape == Shape::Difference ? " difference" : "") + "\n";
    std::vector<Predicate> original;
    itpcheck::Run run = solve_here<Driver>(path, head + q, integer, symmetric, original);
    std::string why;
    std::string outcome = itpcheck::check_outcome(run, original, pending, &why);
    if (outcome == "fail") {
      // Integer arithmetic beyond difference bounds may be undecided; that
      // must be said, never answered wrongly.  Anything else is a fault.
      bool undecided = integer && why.find("beyond what the integer solver decides") != std::string::npos;
      EXPECT_TRUE(undecided) << why << run.query;
    }
    if (outcome == "unsat") t.unsat++;
    else if (outcome == "sat") t.sat++;
    else t.fail++;
    if (pending.size() > 200) itpcheck::settle(pending);
    if (testing::Test::HasFailure()) break;  // the first failing seed is the one to look at
  }
  itpcheck::settle(pending);
  std::remove(path);
}
TEST(RandomQueries, IntegerMode) {
  Tally t;
  run_seeds<DefaultDriver>(true, 1000, 300, t);
  // The generator must exercise both answers.
  EXPECT_GT(t.unsat, 60);
  EXPECT_GT(t.sat, 30);
  RecordProperty("unsat", t.unsat);
  RecordProperty("sat", t.sat);
  RecordProperty("undecided", t.fail);
}

TEST(RandomQueries, RationalMode) {
  Tally t;
  run_seeds<DefaultDriver>(false, 5000, 300, t);
  EXPECT_GT(t.unsat, 60);
  EXPECT_GT(t.sat, 30);
}

// Linear literals with coefficients up to 3, many under if-then-else, over
// the rationals: equalities the solver derives there rest on fractional
// multipliers, which its proofs carry as integer multiples of the facts.
TEST(RandomQueries, RationalModeScaledIfThenElse) {
  Tally t;
  run_seeds<DefaultDriver>(false, 9000, 100, t, Shape::Scaled);
  EXPECT_GT(t.unsat, 25);
  EXPECT_GT(t.sat, 25);
}

// The non-partitioned driver on the same files.
TEST(RandomQueries, NonPartitionedIntegerMode) {
  Tally t;
  run_seeds<NonPartDriver>(true, 1000, 300, t);
  EXPECT_GT(t.unsat, 60);
  EXPECT_GT(t.sat, 30);
}

TEST(RandomQueries, NonPartitionedRationalMode) {
  Tally t;
  run_seeds<NonPartDriver>(false, 5000, 300, t);
  EXPECT_GT(t.unsat, 60);
  EXPECT_GT(t.sat, 30);
}

// Difference logic in the non-partitioned mode, whose first pass bounds the
// constants the difference-bound solver keeps: an equality it finds there
// must rest on proofs of exactly its two bounds, else the interpolants
// name symbols of one side, as they once did for the two files given first.
TEST(RandomQueries, NonPartitionedDifferenceLogic) {
  const char* given[] = {
      "& [(<= d5 +[d1 -3]) (<= +[d1 1] d2)];\n& [(<= +[d3 -3] d4) (= ? g9 d4 d1 +[d5 3]) g9 (<= +[d2 3] d3)]\n",
      "& [~ (<= d2 d1) (<= d2 d3) (= d3 +[d4 -1])];\n(<= d4 d5);\n~ (<= d6 d5);\n(<= +[d6 -2] d1)\n",
  };
  char path[] = "/tmp/vorn_rndXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  std::vector<itpcheck::Question> pending;
  for (const char* q : given) {
    std::vector<Predicate> original;
    itpcheck::Run run = solve_here<NonPartDriver>(path, q, true, false, original);
    EXPECT_EQ(itpcheck::check_outcome(run, original, pending), "unsat") << q;
  }
  itpcheck::settle(pending);
  std::remove(path);
  Tally t;
  run_seeds<NonPartDriver>(true, 20000, 400, t, Shape::Difference);
  EXPECT_GT(t.unsat, 100);
  EXPECT_GT(t.sat, 50);
  EXPECT_EQ(t.fail, 0);
}

}  // namespace
