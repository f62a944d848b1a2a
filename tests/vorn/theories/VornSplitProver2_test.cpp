// Tests of the partition-splitting prover: ranges and legality, the edge
// cases of the refutation core, clause moving under `refute`, the fresh map,
// a missing range record, and random partitioned cubes (equalities,
// functions, arrays, difference bounds) judged by z3: every emitted clause is
// valid and local to its partition, every proof sound and local, a
// refutation only where z3 says unsat, and its interpolants correct.
#include "VornSplitProver2.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "Int31.h"
#include "VornBstats.h"
#include "VornFormat.h"
#include "dag_terms.h"
#include "eq_cubes.h"
#include "failure_text.h"
#include "split_check.h"
#include "z3_itp.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;
namespace SP = VornSplitProver2;
using Cube = SP::Cube;
using Clauses = std::vector<std::pair<int32_t, std::vector<Predicate>>>;

Predicate nleq(Expression a, Expression b) {
  const Predicate l = VornDag::pLeq(a, b);
  return VornDag::pNot(l);
}

SP::LegalConsts no_consts() { return SP::LegalConsts::of_list({0}); }

// Runs `refutation`; the proof, or null on Failed.  Clauses go to `out`.
SplitProof run_refutation(const Cube& cube, int32_t N, Clauses& out, const SP::LegalConsts& consts,
                          VornFreshMap::FreshMap* fm = nullptr) {
  try {
    return SP::refutation(
        cube, N, [&](int32_t p, const std::vector<Predicate>& c) { out.emplace_back(p, c); }, fm, consts,
        SP::RangeTable());
  } catch (const SP::Failed&) {
    return SplitProof{};
  }
}

std::function<bool(Predicate, int)> inputs_of(const Cube& cube) {
  return [cube](Predicate l, int p) {
    if (p < 0 || p >= static_cast<int>(cube.size())) return false;
    for (Predicate q : cube[p])
      if (q == l) return true;
    return false;
  };
}

// Every clause local to its partition (when asked) and valid.
void expect_sound_clauses(const Clauses& cls, const splitcheck::SymbolRanges& ranges, bool local,
                          const std::string& where) {
  std::vector<std::string> qs;
  for (auto& [p, c] : cls) {
    if (local) {
      EXPECT_EQ(splitcheck::local_to(ranges, p, c), "") << where;
    }
    qs.push_back(splitcheck::clause_question(c));
  }
  auto v = z3batch::check_all(splitcheck::prelude, qs);
  for (size_t i = 0; i < v.size(); i++) {
    std::string text;
    for (Predicate l : cls[i].second) text += VornDag::PredicateOps::toString(l) + " ";
    EXPECT_EQ(v[i], "unsat") << where << ": clause " << text;
  }
}

TEST(SplitProverRanges, LatticeAndTable) {
  SP::PartitionRange b = SP::range_bottom(), t = SP::range_top();
  EXPECT_EQ(b.hi, -1073741824);
  EXPECT_EQ(b.lo, 1073741823);
  EXPECT_EQ(t.hi, 1073741823);
  EXPECT_EQ(t.lo, -1073741824);
  SP::PartitionRange r = SP::range_bottom();
  SP::range_join(r, SP::PartitionRange{3, 1});
  SP::range_join(r, SP::PartitionRange{5, 4});
  EXPECT_EQ(r.lo, 1);
  EXPECT_EQ(r.hi, 5);
  SP::range_meet(r, SP::PartitionRange{4, 2});
  EXPECT_EQ(r.lo, 2);
  EXPECT_EQ(r.hi, 4);

  Expression x = var("x"), y = var("y"), d = var("&d");
  Cube cube{{eq(y, y)}, {eq(x, y)}, {eq(y, d)}, {leq(x, num(0))}};
  SP::RangeTable tab;
  SP::build_range(tab, cube);
  EXPECT_EQ(SP::get_range(tab, x), (SP::Range{1, 3}));
  EXPECT_EQ(SP::get_range(tab, d), (SP::Range{0, 3}));
  EXPECT_EQ(SP::get_range(tab, app("f", {x, y})), (SP::Range{1, 2}));   // f has no record
  EXPECT_EQ(SP::get_range(tab, num(4)), (SP::Range{Int31::min, Int31::max}));
  EXPECT_EQ(SP::get_range_pred(tab, eq(x, d)), (SP::Range{1, 3}));
  EXPECT_EQ(SP::get_hi_range_of_list(tab, 4, {eq(x, y), leq(y, num(1))}), 2);
  EXPECT_EQ(SP::get_hi_range_of_list(tab, 4, {leq(num(1), num(2))}), 3);
  SP::PartitionRange& fresh = SP::range_hash_find(tab, "new");
  EXPECT_EQ(fresh.hi, Int31::min);
  EXPECT_EQ(fresh.lo, Int31::max);
}

TEST(SplitProverLegality, ConstantsAreBoundedOutsideFactors) {
  Expression x = var("x");
  struct Case {
    Predicate lit;
    int32_t N;
    bool legal;
  } cases[] = {
      {leq(x, num(1)), 0, false},
      {leq(x, num(1)), 1, true},
      {leq(num(-2), x), 1, false},
      {eq(x, mul(7, x)), 0, true},
      {eq(app("f", {num(3)}), x), 2, false},
      {nleq(x, sum({x, num(2)})), 2, true},
      {VornDag::pNot(eq(x, num(5))), 4, false},
      {VornDag::pFalse(), 0, true},
  };
  for (auto& k : cases) EXPECT_EQ(SP::is_legal_literal(k.N, k.lit), k.legal) << VornDag::PredicateOps::toString(k.lit);
}

// The literal printed is the rejected one: under negations, the literal
// inside them.
TEST(SplitProverLegality, OtherShapesPrintBadLiteralAndFail) {
  const Predicate at = VornDag::pAtom("q");
  const Predicate no = VornDag::pFalse();
  const Predicate both = VornDag::pAnd({at, no});
  const Predicate notAt = VornDag::pNot(at);
  const Predicate notNotAt = VornDag::pNot(notAt);
  const Predicate truth = VornDag::pTrue();
  const Predicate notTrue = VornDag::pNot(truth);
  struct Case {
    Predicate literal;   // given to the legality test
    std::string printed;  // what follows "bad literal: "
  } cases[] = {
      {truth, "true"}, {at, "q"}, {both, "& [q false ]"}, {notAt, "q"}, {notNotAt, "q"}, {notTrue, "true"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    VornFormat::set_std_formatter(&out);
    std::string f = failure_of([&] { SP::is_legal_literal(3, c.literal); });
    VornFormat::set_std_formatter(nullptr);
    EXPECT_EQ(f, "Failure(\"wha???\")");
    EXPECT_EQ(out.str(), "bad literal: " + c.printed + "\n");
  }
}

TEST(SplitProverLegality, CanMoveNeedsLegalityAndTheContextInRange) {
  Expression x = var("x"), y = var("y");
  Cube cube{{eq(x, y)}, {eq(x, x)}, {eq(y, y)}};
  SP::RangeTable tab;
  SP::build_range(tab, cube);
  EXPECT_TRUE(SP::can_move(tab, 1, {eq(x, y)}, 2, 1));
  EXPECT_FALSE(SP::can_move(tab, 1, {eq(x, y), leq(x, num(1))}, 0, 2));
  EXPECT_FALSE(SP::can_move(tab, 0, {leq(x, num(1))}, 0, 1));
  EXPECT_TRUE(SP::can_move(tab, 1, {leq(x, num(1))}, 0, 1));
}

TEST(SplitProver, EmptyCubeGivesUp) {
  Clauses cls;
  EXPECT_TRUE(run_refutation(Cube(3), 5, cls, no_consts()).is_null());
  EXPECT_TRUE(cls.empty());
  EXPECT_FALSE(SP::refute(Cube(2), 5, [](int32_t, const std::vector<Predicate>&) {}, nullptr, no_consts()));
}

// Stub theories for the fact queue: each counts the facts it is given.
struct Counts {
  int eq = 0, hyp = 0, add = 0;
};
void count_eq(Counts& c, int32_t, Predicate) { c.eq++; }
void count_hyp(Counts& c, int32_t, Predicate) { c.hyp++; }
void count_add(Counts& c, int32_t, Predicate) { c.add++; }

// Facts go to the theories that did not derive them; a fact of the equality
// solver is passed again each time it comes, and past its limit the queue
// gives up with OutOfWork.
TEST(SplitProver, FactQueueRoutesFactsAndStopsAtItsLimit) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Predicate a = eq(x, y), b = eq(y, z), c = leq(x, z);
  SP::FactQueue<int> q;
  Counts eq_side, ar_side;
  q.new_fact(0, 0, a, 0);
  q.new_fact(1, 0, b, 0);
  q.new_fact(1, 0, b, 0);
  q.new_fact(2, 1, c, 0);
  q.new_fact(2, 1, c, 0);
  q.grind<count_eq, count_hyp, count_add>(eq_side, ar_side);
  EXPECT_EQ(eq_side.eq, 2);   // a, then c once
  EXPECT_EQ(ar_side.hyp, 1);  // a
  EXPECT_EQ(ar_side.add, 2);  // b twice
  q.pass_limit = 5;
  q.new_fact(1, 0, b, 0);
  q.new_fact(1, 0, b, 0);
  try {
    q.grind<count_eq, count_hyp, count_add>(eq_side, ar_side);
    ADD_FAILURE() << "no OutOfWork";
  } catch (const VornSplitArithData::OutOfWork& e) {
    EXPECT_TRUE(e.undecided);
  }
  EXPECT_EQ(ar_side.add, 3);
}

TEST(SplitProver, DisequalityInALaterPartitionEndsTheProof) {
  Expression x = var("x"), y = var("y");
  Cube cube{{eq(x, y)}, {ne(x, y)}};
  Clauses cls;
  SplitProof p = run_refutation(cube, 5, cls, no_consts());
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(p.conseq(), VornDag::pFalse());
  EXPECT_EQ(p.partition(), 1);
  ASSERT_EQ(p.premises().size(), 2u);
  EXPECT_EQ(VornSplitProof::conseq_of_proof(p.premises()[0]), eq(x, y));
  EXPECT_TRUE(p.premises()[1].is_hyp());
  EXPECT_EQ(p.premises()[1].lit(), ne(x, y));
  EXPECT_EQ(splitcheck::check_refutation(p, splitcheck::ranges_of(cube), inputs_of(cube)), "");
}

TEST(SplitProver, RunsOnACopyOfTheRangeTableUnderItsTimers) {
  Expression x = var("x"), y = var("y");
  Cube cube{{eq(x, y)}, {ne(x, y)}};
  SP::RangeTable table;
  table["x"] = SP::PartitionRange{1, 1};
  VornBstats::reset();
  SplitProof p;
  EXPECT_EQ(failure_of([&] {
              p = SP::refutation(cube, 5, [](int32_t, const std::vector<Predicate>&) {}, nullptr, no_consts(), table);
            }),
            "");
  ASSERT_FALSE(p.is_null());
  // x's record was widened in the copy only.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table["x"].lo, 1);
  EXPECT_EQ(table["x"].hi, 1);
  std::set<std::string> timers;
  for (const VornBstats::TimerNode* t : VornBstats::root().children) timers.insert(t->name);
  EXPECT_EQ(timers, (std::set<std::string>{"Eq.add", "LinEq.add"}));
}

TEST(SplitProver, SumEqualityReachesTheTheoriesAsTwoInequalities) {
  Expression x = var("x"), y = var("y");
  Expression s = sum({x, y});
  Cube cube{{eq(s, num(3))}, {leq(s, num(2))}};
  Clauses cls;
  SplitProof p = run_refutation(cube, 5, cls, no_consts());
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(splitcheck::check_refutation(p, splitcheck::ranges_of(cube), inputs_of(cube)), "");
  bool found = false;
  splitcheck::walk(
      p,
      [&](const SplitProof& d) {
        if (d.premises().size() == 1 && d.premises()[0].is_hyp() && d.premises()[0].lit() == eq(s, num(3))) {
          EXPECT_EQ(d.partition(), 0);
          EXPECT_TRUE(d.conseq() == leq(s, num(3)) || d.conseq() == leq(num(3), s));
          found = true;
        }
      },
      [](const SplitProof&) {});
  EXPECT_TRUE(found);
}

TEST(SplitProver, RefuteMovesClausesWithIllegalLiteralsToTheTopOfTheirSymbols) {
  // x <= 1 (partition 0) and not x <= 1 (partition 1) are bounds with legal
  // constants, so both hold over x's range 0..2 and meet in partition 0,
  // where the lemma clause is made.  With N = 0 its literals are illegal and
  // the clause moves to the top of x's range, 2; with N = 2 it stays.
  Expression x = var("x");
  Cube cube{{leq(x, num(1))}, {nleq(x, num(1))}, {leq(x, num(0))}};
  SP::LegalConsts consts = SP::LegalConsts::of_list({0, 1, 2});
  for (auto [N, want] : {std::pair{0, 2}, std::pair{2, 0}}) {
    Clauses cls;
    EXPECT_TRUE(SP::refute(cube, N, [&](int32_t p, const std::vector<Predicate>& c) { cls.emplace_back(p, c); },
                           nullptr, consts));
    ASSERT_EQ(cls.size(), 1u) << "N = " << N;
    EXPECT_EQ(cls[0].first, want) << "N = " << N;
    expect_sound_clauses(cls, splitcheck::ranges_of(cube), true, "N = " + std::to_string(N));
  }
}

TEST(SplitProver, StoresWithoutReadsNeedNoRangeForSelect) {
  // No literal mentions select, yet the axioms read the stores.
  Expression a = var("a"), b = var("b"), i = var("i"), j = var("j"), v = var("v"), w = var("w");
  Expression inner = app("store", {a, i, v});
  Expression outer = app("store", {inner, j, w});
  Cube cube{{eq(b, outer)}, {ne(b, a)}};
  Clauses cls;
  std::string f = failure_of([&] {
    SplitProof p = run_refutation(cube, 5, cls, no_consts());
    EXPECT_TRUE(p.is_null());
  });
  EXPECT_EQ(f, "");
  EXPECT_FALSE(cls.empty());
  expect_sound_clauses(cls, splitcheck::ranges_of(cube), true, "stores");
}

TEST(SplitProver, FreshVariablesNameIndicesOutsideAStoresRange) {
  // The read at k (partition 1) must pass a store of partition 0, where k is
  // unknown: k is named by %0, defined in partition 1 and known from 0.
  Expression a = var("a"), c = var("c"), j = var("j"), w = var("w"), k = var("k"), r = var("r");
  Expression st = app("store", {a, j, w});
  Expression rd = app("select", {c, k});
  Cube cube{{eq(c, st)}, {eq(rd, r), leq(k, num(3))}};
  VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
  Clauses cls;
  EXPECT_TRUE(run_refutation(cube, 5, cls, no_consts(), &fm).is_null());
  ASSERT_EQ(fm.counter, 1);
  Expression v = VornFreshMap::find(fm, k);
  splitcheck::SymbolRanges ranges = splitcheck::ranges_of(cube);
  ranges[v.name()] = {0, 1};
  Clauses defs, rest;
  for (auto& c : cls) (c.second == std::vector<Predicate>{eq(v, k)} ? defs : rest).push_back(c);
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].first, 1);
  bool row = false;
  for (auto& [p, c] : rest) row = row || (p == 0 && c.size() == 2 && c[0] == eq(j, v));
  EXPECT_TRUE(row);
  expect_sound_clauses(rest, ranges, true, "fresh");
  // The hook outlives the run harmlessly.
  Expression other = VornFreshMap::find(fm, var("zz"));
  EXPECT_EQ(other.name(), "%1");
}

TEST(SplitProver, FreshVariablesDoNotReachPastTheirFormula) {
  // The read at i (partition 0) would pass a store of partition 1; i's fresh
  // variable is known in partition 0 only, so no read-over-write instance can
  // name it there: the clauses stay local and the prover gives up.
  Expression a = var("fa"), b = var("fb"), i = var("fi"), j = var("fj"), w = var("fw");
  Expression st = app("store", {b, j, w});
  Predicate differ = ne(app("select", {a, i}), app("select", {b, i}));
  Cube cube{{differ, leq(i, num(0))}, {eq(a, st), leq(num(1), j)}};
  VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
  Clauses cls;
  EXPECT_TRUE(run_refutation(cube, 5, cls, no_consts(), &fm).is_null());
  Expression v = VornFreshMap::find(fm, i);
  splitcheck::SymbolRanges ranges = splitcheck::ranges_of(cube);
  ranges[v.name()] = {0, 0};
  Clauses rest;  // all but the definition of v
  for (auto& c : cls)
    if (c.second != std::vector<Predicate>{eq(v, i)}) rest.push_back(c);
  EXPECT_EQ(rest.size() + 1, cls.size());
  expect_sound_clauses(rest, ranges, true, "fresh before the store");
}

// ---- Random cubes.

struct Gen {
  std::mt19937 rng;
  std::vector<Expression> ints{var("x"), var("y"), var("z"), var("u")};
  std::vector<Expression> arrays{var("a"), var("b")};
  bool with_arrays = true;  // reads, writes and array equalities

  int pick(int n) { return static_cast<int>(rng() % n); }
  Expression index() { return pick(5) == 0 ? num(pick(3)) : ints[pick(ints.size())]; }
  Expression array(int depth) {
    if (depth == 0 || pick(3) != 0) return arrays[pick(arrays.size())];
    Expression a = array(depth - 1);
    Expression i = index();
    Expression v = ints[pick(ints.size())];
    return app("store", {a, i, v});
  }
  Expression term() {
    switch (with_arrays ? pick(4) : 1 + pick(3)) {
      case 0: {
        Expression a = array(2);
        Expression i = index();
        return app("select", {a, i});
      }
      case 1: return eqcubes::random_term(rng, ints, 1);
      default: return ints[pick(ints.size())];
    }
  }
  Predicate literal() {
    switch (pick(7)) {
      case 0: {
        Expression s = term(), t = term();
        return ne(s, t);
      }
      case 1:
      case 2: {  // a difference bound s - t <= k
        Expression s = ints[pick(ints.size())], t = ints[pick(ints.size())];
        Expression k = num(pick(5) - 2);
        Expression rhs = sum({t, k});
        return pick(3) == 0 ? nleq(s, rhs) : leq(s, rhs);
      }
      case 3: {
        if (!with_arrays) return literal();
        Expression s = array(2), t = array(1);
        return eq(s, t);
      }
      default: {
        Expression s = term(), t = term();
        return eq(s, t);
      }
    }
  }
};

TEST(SplitProverRandom, ClausesAndProofsAreValidAndLocal) {
  Gen g{std::mt19937(2026)};
  int refuted = 0, rounds = 50;
  for (int round = 0; round < rounds; round++) {
    int n = 2 + g.pick(2);
    g.with_arrays = round % 2 == 0;
    Cube cube(n);
    for (int k = 0; k < 7; k++) cube[g.pick(n)].push_back(g.literal());
    std::vector<Predicate> all;
    for (auto& part : cube)
      for (Predicate l : part) all.push_back(l);
    std::string where = "round " + std::to_string(round);
    splitcheck::SymbolRanges ranges = splitcheck::ranges_of(cube);
    Clauses cls;
    SplitProof p = run_refutation(cube, 3, cls, SP::LegalConsts::of_list({0, 1, 2, 3}));
    if (!p.is_null()) {
      refuted++;
      std::string q = splitcheck::prelude + splitcheck::question(all, VornDag::pFalse()) + "(check-sat)\n";
      EXPECT_EQ(z3test::check(q), "unsat") << where;
      EXPECT_EQ(splitcheck::check_refutation(p, ranges, inputs_of(cube)), "") << where;
      if (!g.with_arrays) {
        // The driver's use of the proof: sequence interpolants of the partitions.
        std::vector<Predicate> fs;
        for (auto& part : cube) fs.push_back(VornDag::pAnd(part));
        EXPECT_EQ(z3itp::checkSequence(fs, VornSplitProof::interpolate(n, p)), "") << where;
      }
    }
    expect_sound_clauses(cls, ranges, true, where);
    // refute: the same clauses and the lemma clauses of the proof, all valid.
    Clauses lemmas;
    bool r = SP::refute(cube, 3, [&](int32_t q, const std::vector<Predicate>& c) { lemmas.emplace_back(q, c); },
                        nullptr, SP::LegalConsts::of_list({0, 1, 2, 3}));
    EXPECT_EQ(r, !p.is_null()) << where;
    expect_sound_clauses(lemmas, ranges, false, where);
  }
  EXPECT_GT(refuted, 0);
}

}  // namespace
