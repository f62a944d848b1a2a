// Tests of the older split prover: refutations whose emitted clauses are
// judged by z3 (each valid and local to its partition, and the clauses with
// the cube unsatisfiable), consistent cubes, the banner printed on every
// call, ranges without distinct constants, legality, and the axioms emitted
// with and without a fresh map.
#include "VornSplitProver.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "VornFormat.h"
#include "dag_terms.h"
#include "eq_cubes.h"
#include "failure_text.h"
#include "split_check.h"
#include "z3_batch.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
namespace SP = VornSplitProver;

using Cube = std::vector<std::vector<Predicate>>;
using Clause = std::pair<int32_t, std::vector<Predicate>>;


// One call of refute: its answer, the clauses and what it printed.
struct Call {
  bool refuted = false;
  std::vector<Clause> clauses;
  std::string out;
};

Call refute(const Cube& cube, int32_t N, VornFreshMap::FreshMap* fm = nullptr) {
  Call c;
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  try {
    c.refuted = SP::refute(
        cube, N, [&](int32_t p, const std::vector<Predicate>& cl) { c.clauses.emplace_back(p, cl); }, fm,
        SP::Arith::LegalConsts::of_list({0, 1, 2}));
  } catch (...) {
    VornFormat::set_std_formatter(nullptr);
    throw;
  }
  VornFormat::set_std_formatter(nullptr);
  c.out = os.str();
  return c;
}

// "" when every clause is valid and local to its partition and, for a
// refutation, the clauses and the cube are unsatisfiable together.
std::string judge(const Cube& cube, const Call& c) {
  splitcheck::SymbolRanges ranges = splitcheck::ranges_of(cube);
  std::vector<std::string> qs;
  std::vector<Predicate> all;
  for (auto& part : cube) all.insert(all.end(), part.begin(), part.end());
  for (auto& [p, cl] : c.clauses) {
    std::string l = splitcheck::local_to(ranges, p, cl);
    if (!l.empty()) return l;
    qs.push_back(splitcheck::clause_question(cl));
    all.push_back(VornDag::pOr(cl));
  }
  if (c.refuted) qs.push_back(splitcheck::question(all, VornDag::pFalse()));
  std::vector<std::string> v = z3batch::check_all("", qs);
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] != "unsat") return i < c.clauses.size() ? "clause " + std::to_string(i) + " is not valid" : "not refuted";
  return "";
}

TEST(OlderSplitProver, RefutationsAreEmittedAsValidLocalClauses) {
  Expression x = var("x"), y = var("y"), z = var("z"), a = var("a"), b = var("b"), fa = app("f", {a}),
             fb = app("f", {b});
  Expression x1 = sum({x, num(1)});
  struct Case {
    const char* name;
    Cube cube;
    int32_t N;
  } cases[] = {
      {"equality chain", {{eq(x, y)}, {eq(y, z), ne(x, z)}}, 5},
      {"congruence", {{eq(a, b)}, {ne(fa, fb)}}, 5},
      {"difference cycle", {{leq(x, y)}, {leq(y, z)}, {leq(z, sum({x, num(-1)}))}}, 5},
      {"bounds against a disequality", {{leq(x, y), leq(y, x)}, {ne(x, y)}}, 5},
      {"equality from arithmetic to equality", {{leq(x, y), leq(y, x)}, {ne(app("f", {x}), app("f", {y}))}}, 5},
      {"strict order against an equality", {{leq(x1, y)}, {eq(x, y)}}, 5},
      {"arithmetic with a constant beyond the bound", {{leq(x, num(1))}, {leq(num(2), x)}}, 0},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Call c = refute(k.cube, k.N);
    EXPECT_TRUE(c.refuted);
    EXPECT_EQ(c.out, "starting refutation\n");
    EXPECT_EQ(judge(k.cube, c), "");
  }
}

TEST(OlderSplitProver, ConsistentCubesAreNotRefuted) {
  Expression x = var("x"), y = var("y"), a = var("a"), b = var("b");
  for (const Cube& cube : {Cube{{}, {}}, Cube{{eq(a, b)}, {leq(x, y)}}, Cube{{ne(a, b), leq(x, num(1))}}}) {
    Call c = refute(cube, 3);
    EXPECT_FALSE(c.refuted);
    EXPECT_EQ(c.out, "starting refutation\n");
    EXPECT_EQ(judge(cube, c), "");
  }
}

TEST(OlderSplitProver, BannerComesBeforeTheFirstLiteral) {
  // The first literal fails (its difference leaves the machine range); the
  // banner is already out.
  Expression big = num(1073741823), small = num(-1073741824);
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  std::string f = failure_of([&] {
    SP::refute({{eq(big, small)}}, 1, [](int32_t, const std::vector<Predicate>&) {}, nullptr,
               SP::Arith::LegalConsts::of_list({0}));
  });
  VornFormat::set_std_formatter(nullptr);
  EXPECT_EQ(f, "VornComb.Overflow");
  EXPECT_EQ(os.str(), "starting refutation\n");
}

TEST(OlderSplitProver, AmpersandNamesGetTheHullOfTheirPartitions) {
  Expression d = var("&d"), x = var("x"), y = var("y");
  SP::RangeTable t = SP::build_range({{eq(x, d)}, {}, {eq(d, y)}, {leq(y, num(1))}});
  EXPECT_EQ(SP::range_hash_find(t, "&d").lo, 0);
  EXPECT_EQ(SP::range_hash_find(t, "&d").hi, 2);
  EXPECT_EQ(SP::range_hash_find(t, "y").lo, 2);
  EXPECT_EQ(SP::range_hash_find(t, "y").hi, 3);
  // Two "&" names are not distinct for the older prover.
  Expression e = var("&e");
  EXPECT_FALSE(refute({{eq(d, e)}}, 1).refuted);
}

TEST(OlderSplitProver, LegalityOfLiterals) {
  Expression x = var("x"), y = var("y");
  const std::string bad = "Match_failure(\"vornSplitProver\", 61, 39)";
  struct Case {
    Predicate lit;
    std::string answer;  // "1", "0" or the failure
  } cases[] = {
      {leq(x, num(3)), "1"},
      {VornDag::pNot(eq(x, num(-3))), "1"},
      {leq(x, num(4)), "0"},
      {eq(VornDag::eCoeff(VornDag::Num(100), x), y), "1"},
      {VornDag::pTrue(), bad},
      {VornDag::pFalse(), bad},
      {VornDag::pAtom("p"), bad},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(VornDag::string_of_predicate(k.lit));
    std::string got;
    std::string f = failure_of([&] { got = SP::is_legal_literal(3, k.lit) ? "1" : "0"; });
    EXPECT_EQ(f.empty() ? got : f, k.answer);
  }
}

TEST(OlderSplitProver, FreshMapBringsReadAxiomsButNoCaseSplitsOrArithmeticAxioms) {
  // Reads of one array at two indices whose ranges meet in partition 1.
  Expression m = var("m"), x = var("x"), y = var("y"), r = var("r"), s = var("s");
  Cube cube{{eq(select(m, x), r), leq(x, num(2))}, {ne(x, y)}, {eq(select(m, y), s), leq(y, num(2))}};
  auto has_leq = [](const Call& c) {
    for (auto& [p, cl] : c.clauses)
      for (Predicate l : cl)
        if (l.kind() == VornDag::PredKind::Leq ||
            (l.kind() == VornDag::PredKind::Not && l.operand().kind() == VornDag::PredKind::Leq))
          return true;
    return false;
  };
  Call plain = refute(cube, 5);
  EXPECT_FALSE(plain.refuted);
  EXPECT_TRUE(has_leq(plain));  // the case split of x = y, as arithmetic axioms
  EXPECT_EQ(judge(cube, plain), "");

  VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
  Call fresh = refute(cube, 5, &fm);
  EXPECT_FALSE(fresh.refuted);
  EXPECT_FALSE(has_leq(fresh));
  EXPECT_EQ(judge(cube, fresh), "");
}

// Random partitioned cubes of equalities, disequalities, difference bounds
// and array reads and writes.  The older prover may give up, but whatever it
// emits is valid, a legal clause is local to its partition, and a "true"
// answer comes with clauses that refute the cube.
TEST(OlderSplitProver, RandomCubesGetSoundClauses) {
  std::mt19937 rng(2027);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<Expression> ints{var("x"), var("y"), var("z"), var("u")};
  std::vector<Expression> arrays{var("a"), var("b")};
  auto index = [&]() { return pick(5) == 0 ? num(pick(3)) : ints[static_cast<size_t>(pick(4))]; };
  auto array = [&]() {
    Expression a = arrays[static_cast<size_t>(pick(2))];
    if (pick(2) != 0) return a;
    Expression i = index();
    Expression v = ints[static_cast<size_t>(pick(4))];
    return app("store", {a, i, v});
  };
  auto term = [&]() {
    switch (pick(4)) {
      case 0: {
        Expression a = array();
        Expression i = index();
        return select(a, i);
      }
      case 1: return eqcubes::random_term(rng, ints, 1);
      default: return ints[static_cast<size_t>(pick(4))];
    }
  };
  auto literal = [&]() {
    switch (pick(6)) {
      case 0: {
        Expression s = term(), t = term();
        return ne(s, t);
      }
      case 1:
      case 2: {
        Expression s = ints[static_cast<size_t>(pick(4))], t = ints[static_cast<size_t>(pick(4))];
        Expression k = num(pick(5) - 2);
        Expression rhs = sum({t, k});
        Predicate b = leq(s, rhs);
        return pick(3) == 0 ? VornDag::pNot(b) : b;
      }
      default: {
        Expression s = term(), t = term();
        return eq(s, t);
      }
    }
  };
  int refuted = 0, gave_up = 0;
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    int n = 2 + pick(2);
    Cube cube(static_cast<size_t>(n));
    for (int k = 0; k < 6; k++) cube[static_cast<size_t>(pick(n))].push_back(literal());
    Call c;
    std::string f = failure_of([&] { c = refute(cube, 3); });
    if (!f.empty()) {
      gave_up++;
      continue;
    }
    if (c.refuted) refuted++;
    splitcheck::SymbolRanges ranges = splitcheck::ranges_of(cube);
    std::vector<std::string> qs;
    std::vector<Predicate> all;
    for (auto& part : cube) all.insert(all.end(), part.begin(), part.end());
    for (auto& [p, cl] : c.clauses) {
      bool legal = true;
      for (Predicate l : cl) legal = legal && SP::is_legal_literal(3, l);
      if (legal) {
        EXPECT_EQ(splitcheck::local_to(ranges, p, cl), "");
      }
      qs.push_back(splitcheck::clause_question(cl));
      all.push_back(VornDag::pOr(cl));
    }
    if (c.refuted) qs.push_back(splitcheck::question(all, VornDag::pFalse()));
    std::vector<std::string> v = z3batch::check_all(splitcheck::prelude, qs);
    for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], "unsat") << "question " << i;
  }
  EXPECT_GT(refuted, 0);
  EXPECT_LT(gave_up, 40);
}

}  // namespace
