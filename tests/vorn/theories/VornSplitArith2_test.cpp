// Split integer arithmetic behind a stub prover: contradictions and where
// their deductions sit, ranges and legality, the sum filter, subsumption,
// weakening, disequality sharpening, equality discovery in both elimination
// orders, the grind and partner order (seen through the debug trace), case
// split axioms, constant mining, the failures, and every deduction checked by
// z3 against the premises it names.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Int31.h"
#include "VornDebug.h"
#include "VornFormat.h"
#include "VornSplitArith2.h"
#include "dag_smt.h"
#include "comb_terms.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "split_arith_harness.h"
#include "seeded_rng.h"
#include "split_check.h"
#include "z3_batch.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
using VornDag::PredKind;
using VornSplitArith2::LegalConsts;
using VornSplitArith2::Range;
using VornSplitArith2::Term;
using VornSplitProof::Kind;
using VornSplitProof::SplitProof;
using splitharness::Prover2;
using C = VornComb::IntComb;

using splitharness::le;
using splitharness::nle;
using splitharness::zero_le;
using combterms::comb;

// The proof carried by the contradiction the call raises (null when none).
SplitProof contradiction(const std::function<void()>& f) {
  try {
    f();
  } catch (const VornSplitArith2::Inconsistent& e) {
    return e.proof;
  }
  return SplitProof{};
}

// ------------------------------------------------------------------------
// Contradictions

TEST(VornSplitArith2, ContradictionInOnePartition) {
  Expression x = var("x");
  Expression three = num(3);
  Prover2 pr(1, {{"x", {0, 0}}}, 5);
  Predicate a = le(x, three), b = nle(x, three);
  pr.hyp(0, a);
  SplitProof p = contradiction([&] { pr.hyp(0, b); });
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(p.kind(), Kind::Deduc);
  EXPECT_EQ(p.conseq(), VornDag::pFalse());
  EXPECT_EQ(p.partition(), 0);
  ASSERT_EQ(p.premises().size(), 1u);
  const SplitProof& d = p.premises()[0];
  Expression m1 = num(-1);
  EXPECT_EQ(d.conseq(), zero_le(m1));
  EXPECT_EQ(d.partition(), 0);
  ASSERT_EQ(d.premises().size(), 2u);
  // The sum is formed when not (x <= 3) arrives: its constraint comes first.
  EXPECT_EQ(d.premises()[0].lit(), b);
  EXPECT_EQ(d.premises()[1].lit(), a);
}

// x <= 3 and not (x <= 3), x in formulas 0..2: only legal constants widen
// the constraints so that they meet; the deductions then sit at the lower end
// of the range the contradiction holds in, wherever the literals came from.
TEST(VornSplitArith2, LegalConstantsWidenAcrossPartitions) {
  Expression x = var("x");
  Expression three = num(3);
  Predicate a = le(x, three), b = nle(x, three);
  struct Case {
    LegalConsts legal;
    int32_t part_a, part_b;
    int32_t refuted_in;  // -1: no contradiction
  };
  for (const Case& c : {Case{LegalConsts{}, 0, 2, -1}, Case{LegalConsts::of_list({5, 7}), 0, 2, -1},
                        Case{LegalConsts::of_list({3}), 0, 2, 2}, Case{LegalConsts::of_list({3, 4}), 2, 2, 0}}) {
    SCOPED_TRACE(c.refuted_in);
    Prover2 pr(3, {{"x", {0, 2}}}, 1, c.legal);
    pr.hyp(c.part_a, a);
    SplitProof p = contradiction([&] { pr.hyp(c.part_b, b); });
    ASSERT_EQ(!p.is_null(), c.refuted_in >= 0);
    if (c.refuted_in >= 0) {
      EXPECT_EQ(p.partition(), c.refuted_in);
      EXPECT_EQ(p.premises()[0].partition(), c.refuted_in);
    }
  }
}

// An equality between two constants whose difference leaves the machine
// range: the false direction is -1 and refutes; the true one is dropped.  With
// a variable on a side both directions are dropped.
TEST(VornSplitArith2, EqualityOverflowKeepsOnlyTheFalseDirection) {
  Expression mx = num(Int31::max), mn = num(Int31::min), x = var("x");
  Expression xs = sum({x, mx});
  struct Case {
    Predicate e;
    bool refuted;
  };
  for (const Case& c : {Case{eq(mx, mn), true}, Case{eq(mn, mx), true}, Case{eq(xs, mn), false}}) {
    Prover2 pr(1, {{"x", {0, 0}}}, 5);
    pr.hyps.add(c.e, VornSplitProof::make_hyp(c.e, 0));
    SplitProof p = contradiction([&] { VornSplitArith2::add(*pr.inst, 0, c.e); });
    ASSERT_EQ(!p.is_null(), c.refuted);
    if (!c.refuted) continue;
    // false <- (0 <= -1) <- the equality: one direction only.
    const SplitProof& d = p.premises()[0];
    Expression m1 = num(-1);
    EXPECT_EQ(d.conseq(), zero_le(m1));
    ASSERT_EQ(d.premises().size(), 1u);
    EXPECT_EQ(d.premises()[0].lit(), c.e);
  }
}

// A product that leaves the 31-bit range no longer wraps into a constant that
// refutes a satisfiable input: 0 <= 2 * 536870912 fails with the overflow.
TEST(VornSplitArith2, OverflowingProductIsNotAContradiction) {
  Expression big = num(536870912);
  Expression prod = mul(2, big);
  Expression zero = num(0);
  Predicate p = le(zero, prod);
  Prover2 pr(2, {{"x", {1, 1}}}, 5);
  EXPECT_THROW(pr.hyp(0, p), VornComb::Overflow);
  EXPECT_EQ(failure_of([&] { pr.hyp(0, p); }), "VornComb.Overflow");
  // In range the product is exact: 0 <= -2 * 536870912 is refuted.
  Expression negprod = mul(-2, big);
  Predicate q = le(zero, negprod);
  Prover2 pr2(1, {}, 5);
  EXPECT_FALSE(contradiction([&] { pr2.hyp(0, q); }).is_null());
}

// ------------------------------------------------------------------------
// Sums, subsumption, weakening

TEST(VornSplitArith2, SumFilterKeepsAtMostFourUnitVariables) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    Names l1, r1, l2, r2;  // l1 <= r1 in partition 0, then l2 <= r2
    bool kept;             // whether their one sum is queued
  };
  std::vector<Case> cases = {
      {"four variables", {"a", "b"}, {"c"}, {"c"}, {"d", "f"}, true},       // d + f - a - b
      {"five variables", {"a", "b", "e"}, {"c"}, {"c"}, {"d", "f"}, false},  // d + f - a - b - e
      {"coefficient 2", {"a"}, {"c"}, {"c", "a"}, {"d"}, false},             // d - 2a
  };
  auto side = [](const Names& n) {
    std::vector<Expression> l;
    for (auto& s : n) l.push_back(var(s));
    return VornDag::eSum(l);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Range> ranges;
    for (const char* v : {"a", "b", "c", "d", "e", "f"}) ranges[v] = {0, 0};
    Prover2 pr(1, ranges, 100);
    Expression l1 = side(c.l1), r1 = side(c.r1), l2 = side(c.l2), r2 = side(c.r2);
    pr.hyp(0, le(l1, r1));
    pr.hyp(0, le(l2, r2));
    // Every queued constraint is recorded; a dropped sum never is.
    size_t sums = 0;
    pr.inst->recorded.iter([&](const Term&, const std::vector<VornSplitArithData::Recorded>& v) {
      for (auto& r : v) sums += r.origin.kind == VornSplitArithData::OriginKind::SumCnst;
    });
    EXPECT_EQ(sums, c.kept ? 1u : 0u);
  }
}

// The sum of two constraints is dropped early, before it is built, exactly
// when adding them overflows or gives a term with a variable and more than
// four variables or a coefficient other than 1 and -1; terms with more
// entries than the early check reads are left to the full addition.
TEST(VornSplitArith2, EarlyDropAgreesWithTheFullSum) {
  using Core = VornSplitArithCore::Core<VornSplitArith2::Policy>;
  SeededRng r(1, 3);
  auto num = [&]() -> int32_t {
    if (r.chance(5)) return r.chance(50) ? Int31::max - r.below(2) : Int31::min + r.below(2);
    return r.below(7) - 3;
  };
  auto term = [&]() {
    std::vector<std::pair<int32_t, int32_t>> xs;
    const int most = r.chance(10) ? 12 : 6;
    for (int32_t x = 0; x < 12; x++)
      if (r.below(12) < most) xs.push_back({x, num()});
    Term t = comb(num(), xs);
    return r.chance(5) ? C::mult_term(0, t) : t;  // zero coefficients kept
  };
  int dropped = 0, kept = 0, large = 0;
  for (int i = 0; i < 20000; i++) {
    Term a = term(), b = term();
    bool full;
    try {
      Term s = C::add_term(a, b);
      const int vars = C::cardinal_term(s);
      full = vars > 0 && (vars > 4 || !C::for_all_term([](int32_t, int32_t c) { return c == 1 || c == -1; }, s));
    } catch (const VornComb::Overflow&) {
      full = true;
    }
    if (C::cardinal_term(a) > 8 || C::cardinal_term(b) > 8) {
      EXPECT_FALSE(Core::sum_dropped(a, b));
      large++;
    } else {
      EXPECT_EQ(Core::sum_dropped(a, b), full) << i;
    }
    (full ? dropped : kept)++;
  }
  EXPECT_GT(dropped, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(large, 0);
}

TEST(VornSplitArith2, SubsumptionByRanges) {
  Prover2 pr(5, {}, 10);
  auto& in = *pr.inst;
  EXPECT_FALSE(VornSplitArith2::subsumed(in, comb(-2, {{0, 1}}), {0, 1}));
  EXPECT_FALSE(VornSplitArith2::subsumed(in, comb(-5, {{0, 1}}), {2, 3}));
  struct Case {
    Term t;
    Range r;
    bool subsumed;
  };
  std::vector<Case> cases = {
      {comb(-1, {{0, 1}}), {0, 3}, true},   // split over both entries
      {comb(-1, {{0, 1}}), {0, 4}, false},  // partition 4 uncovered (and now recorded)
      {comb(-1, {{0, 1}}), {0, 4}, true},   // ... so the same is subsumed now
      {comb(-3, {{0, 1}}), {0, 1}, false},  // stronger than every entry over 0..1
      {comb(-3, {{0, 1}}), {3, 3}, true},
      {comb(-1, {{0, -1}}), {0, 0}, false},  // another linear part
  };
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VornSplitArith2::subsumed(in, cases[i].t, cases[i].r), cases[i].subsumed);
  }
}

// y - x - 10 >= 0 in partition 0 (illegal with bound 5; x, y reach partition
// 2) leaves a weakened copy y - x - 5 that grind widens to x and y's range.
TEST(VornSplitArith2, WeakenedCopyIsWidened) {
  Expression x = var("x"), y = var("y");
  Expression x10 = sum({x, num(10)});
  Prover2 pr(3, {{"x", {0, 2}}, {"y", {0, 2}}}, 5);
  pr.hyp(0, le(x10, y));
  auto& in = *pr.inst;
  Term t = VornSplitArith2::cnst_of_ineq(in, le(x10, y));
  Term w{-5, t.m};
  const auto* rec = in.recorded.find_opt(w);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->size(), 1u);
  EXPECT_EQ((*rec)[0].origin.kind, VornSplitArithData::OriginKind::WeakCnst);
  EXPECT_EQ((*rec)[0].range, (Range{0, 0}));
  // Filed with the working range of a legal constraint: x and y's range.
  int32_t vx = VornSplitArith2::find_ui(in, x);
  bool widened = false;
  for (auto& tr : in.vars.data[static_cast<size_t>(vx)].illegal[0])
    widened |= C::equal_term(tr.term, w) && tr.range == Range{0, 2};
  EXPECT_TRUE(widened);
  // Within its own range a strong constraint is not weakened.
  Prover2 pr2(3, {{"x", {0, 0}}, {"y", {0, 0}}}, 5);
  pr2.hyp(0, le(x10, y));
  EXPECT_EQ(pr2.inst->recorded.find_opt(w), nullptr);
}

// ------------------------------------------------------------------------
// Disequalities

// x + 10 <= y (illegal with bound 5, range (0, 0)) and not (x + 10 = y):
// y - x - 11 >= 0 is derived when the disequality's partition is in the
// inequality's range, in either order of arrival.
TEST(VornSplitArith2, DisequalitySharpensInequality) {
  Expression x = var("x"), y = var("y");
  Expression x10 = sum({x, num(10)});
  Predicate ineq = le(x10, y), dis = ne(x10, y);
  struct Case {
    bool ineq_first;
    int32_t dis_part;
    bool derived;
  };
  for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, true}, Case{false, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.ineq_first) + " " + std::to_string(c.dis_part));
    Prover2 pr(2, {{"x", {0, 1}}, {"y", {0, 1}}}, 5);
    if (c.ineq_first) {
      pr.hyp(0, ineq);
      VornSplitArith2::add(*pr.inst, c.dis_part, dis);
    } else {
      VornSplitArith2::add(*pr.inst, c.dis_part, dis);
      pr.hyp(0, ineq);
    }
    Term t = VornSplitArith2::cnst_of_ineq(*pr.inst, ineq);
    Term t1 = C::sub_term(t, C::term_of_num(1));
    const auto* rec = pr.inst->recorded.find_opt(t1);
    ASSERT_EQ(rec != nullptr, c.derived);
    if (c.derived) {
      EXPECT_EQ((*rec)[0].origin.kind, VornSplitArithData::OriginKind::DiseqCnst);
      EXPECT_EQ((*rec)[0].origin.lit, dis);
      EXPECT_EQ((*rec)[0].range, (Range{0, 0}));
    }
  }
}

// ------------------------------------------------------------------------
// Equality discovery

// x in formulas 0..1, y in 1..2, f(x) and f(y) registered: x <= y and y <= x
// solve x = y in direction 1 (ascending hi: x first) and y = x in direction 0
// (descending lo: y first); each fact sits at the lowest partition where
// both of its sides are in range (x = y names y, which partition 0 lacks)
// and its proof at the lower end of the constraints' range.
TEST(VornSplitArith2, EqualityDiscoveryInBothOrders) {
  Expression x = var("x"), y = var("y");
  Expression fx = app("f", {x}), fy = app("f", {y});
  Prover2 pr(3, {{"x", {0, 1}}, {"y", {1, 2}}, {"f", {0, 2}}}, 5);
  pr.hyp(0, eq(fx, fy));  // registers f(x), f(y), x, y
  EXPECT_TRUE(pr.facts.empty());
  pr.hyp(1, le(x, y));
  pr.hyp(1, le(y, x));
  ASSERT_EQ(pr.facts.size(), 2u);
  EXPECT_EQ(pr.facts[0].part, 1);
  EXPECT_EQ(pr.facts[0].lit, eq(y, x));
  EXPECT_EQ(pr.facts[1].part, 1);
  EXPECT_EQ(pr.facts[1].lit, eq(x, y));
  for (auto& f : pr.facts) {
    SplitProof p = f.proof(f.lit);
    EXPECT_EQ(p.conseq(), f.lit);
    EXPECT_EQ(p.partition(), f.part);
    ASSERT_EQ(p.premises().size(), 2u);
    for (auto& q : p.premises()) EXPECT_EQ(q.kind(), Kind::Hyp);
  }
}

// A registered expression that is not in canonical form is reported equal to
// its canonical form, proved by a deduction without premises.
TEST(VornSplitArith2, CanonicalFormsAreReported) {
  Expression x = var("x");
  Expression xx = sum({x, num(0)});
  Expression g = app("g", {xx});
  Prover2 pr(2, {{"x", {1, 1}}, {"g", {1, 1}}}, 5);
  pr.hyp(1, eq(g, x));
  ASSERT_EQ(pr.facts.size(), 1u);
  EXPECT_EQ(pr.facts[0].part, 1);
  EXPECT_EQ(pr.facts[0].lit, eq(xx, x));
  SplitProof p = pr.facts[0].proof(pr.facts[0].lit);
  EXPECT_TRUE(p.premises().empty());
  EXPECT_EQ(p.partition(), 1);
  // Without symbols the range is the full one; the fact goes to partition 0.
  Expression k12 = sum({num(1), num(2)});
  Expression h = app("h", {k12});
  pr.ranges.of["h"] = {1, 1};
  pr.hyp(1, eq(h, x));
  ASSERT_EQ(pr.facts.size(), 2u);
  EXPECT_EQ(pr.facts[1].part, 0);
  EXPECT_EQ(pr.facts[1].lit, eq(k12, num(3)));
  EXPECT_EQ(pr.facts[1].proof(pr.facts[1].lit).partition(), 0);
  // Canonical form: the constant first (left out when 0 and there is a
  // variable), then the variables by descending number, coefficient 1 bare.
  auto& in = *pr.inst;
  Expression y = var("y");
  pr.ranges.of["y"] = {1, 1};
  int32_t vy = VornSplitArith2::find_ui(in, y);
  int32_t vx = VornSplitArith2::find_ui(in, x);
  ASSERT_LT(vx, vy);
  Expression m2y = mul(-2, y), three = num(3);
  EXPECT_EQ(VornSplitArith2::expr_of_term(in, comb(3, {{vx, 1}, {vy, -2}})), sum({three, m2y, x}));
  EXPECT_EQ(VornSplitArith2::expr_of_term(in, comb(0, {{vx, 1}})), x);
  EXPECT_EQ(VornSplitArith2::expr_of_term(in, comb(0, {})), num(0));
}

// ------------------------------------------------------------------------
// Order of work, traced

TEST(VornSplitArith2, TraceShowsGrindAndPartnerOrder) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Prover2 pr(1, {{"x", {0, 0}}, {"y", {0, 0}}, {"z", {0, 0}}}, 10);
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  VornDebug::flag = true;
  pr.hyp(0, le(x, y));                 // y - x
  pr.hyp(0, le(y, z));                 // z - y, then z - x
  Expression xy = sum({x, y});
  pr.hyp(0, le(z, xy));                // x + y - z; partners z - x, z - y, z - x, y - x, z - y
  VornDebug::flag = false;
  VornFormat::set_std_formatter(nullptr);
  auto& in = *pr.inst;
  auto line = [&](Term t) {
    Expression e = VornSplitArith2::expr_of_term(in, t);
    return "added: " + VornDag::ExpressionOps::toString(e) + " (0,0)\n";
  };
  // Variables: y 0, x 1, z 2 (the right side converts first).
  std::string want = line(comb(0, {{0, 1}, {1, -1}})) + line(comb(0, {{2, 1}, {0, -1}})) +
                     line(comb(0, {{2, 1}, {1, -1}})) + line(comb(0, {{1, 1}, {0, 1}, {2, -1}})) +
                     line(comb(0, {{0, 1}})) + line(comb(0, {{1, 1}}));
  // What follows derives further from x and y; the order up to there is fixed.
  EXPECT_EQ(os.str().substr(0, want.size()), want);
}

// Elimination orders and the bucket helpers: direction 1 takes the variable
// whose range ends first, direction 0 the one whose range starts last; a
// constraint meets the opposite-sign bucket of its first variable.
TEST(VornSplitArith2, EliminationOrderAndBuckets) {
  Expression x = var("x"), y = var("y");
  Prover2 pr(3, {{"x", {0, 1}}, {"y", {1, 2}}}, 5);
  auto& in = *pr.inst;
  int32_t vx = VornSplitArith2::find_ui(in, x), vy = VornSplitArith2::find_ui(in, y);
  EXPECT_EQ(VornSplitArith2::elim_partition(in, vx, 1), 1);
  EXPECT_EQ(VornSplitArith2::elim_partition(in, vy, 0), 1);
  Term t1 = comb(1, {{vx, 1}, {vy, -1}}), t2 = comb(0, {{vx, -1}, {vy, 1}});
  EXPECT_EQ(VornSplitArith2::first_eliminated(in, t1, 1), vx);
  EXPECT_EQ(VornSplitArith2::first_eliminated(in, t1, 0), vy);
  // Equal partitions tie; the smaller variable wins.
  Prover2 tie(1, {{"x", {0, 0}}, {"y", {0, 0}}}, 5);
  int32_t tx = VornSplitArith2::find_ui(*tie.inst, x), ty = VornSplitArith2::find_ui(*tie.inst, y);
  EXPECT_EQ(VornSplitArith2::first_eliminated(*tie.inst, comb(0, {{ty, 1}, {tx, 1}}), 0), std::min(tx, ty));
  VornSplitArith2::elim_constraint(in, t1, {1, 1}, 1);
  EXPECT_TRUE(in.queue.empty());
  VornSplitArith2::elim_constraint(in, t2, {1, 1}, 1);
  ASSERT_EQ(in.queue.size(), 1u);
  EXPECT_TRUE(C::equal_term(in.queue.front().term, C::term_of_num(1)));
}

// ------------------------------------------------------------------------
// Legality, case splits, statistics, failures

TEST(VornSplitArith2, LegalityOfConstants) {
  LegalConsts all;
  all.add_span(0, Int31::max);
  Prover2 three(1, {}, Int31::max, LegalConsts::of_list({3})), every(1, {}, Int31::max, all);
  struct Case {
    Term t;
    bool with_three, with_every;  // is_legal under legal constants {3} and 0..max
  };
  std::vector<Case> cases = {
      {comb(-3, {{0, 1}}), true, true},
      {comb(4, {{0, 1}}), false, true},
      {comb(Int31::min, {{0, 1}}), false, false},          // |min| is no machine integer
      {comb(Int31::min, {{0, 1}, {1, 1}}), false, false},  // and larger than every bound
      {comb(Int31::max, {{0, 1}, {1, 1}}), true, true},
      {comb(-3, {}), true, true},
      {comb(Int31::min, {}), false, false},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VornSplitArith2::is_legal(*three.inst, cases[i].t), cases[i].with_three);
    EXPECT_EQ(VornSplitArith2::is_legal(*every.inst, cases[i].t), cases[i].with_every);
  }
  // A solution with a variable (x = y + 4) is judged by the bound, a
  // constant one by the legal constants.
  Prover2 small(1, {}, 3, LegalConsts::of_list({7}));
  EXPECT_FALSE(VornSplitArith2::is_legal_solution(*small.inst, comb(4, {{0, 1}})));
  EXPECT_TRUE(VornSplitArith2::is_legal_solution(*small.inst, comb(3, {{0, 1}})));
  EXPECT_TRUE(VornSplitArith2::is_legal_solution(*small.inst, comb(-7, {})));
  EXPECT_FALSE(VornSplitArith2::is_legal_solution(*small.inst, comb(3, {})));
}

TEST(VornSplitArith2, CaseSplitAxioms) {
  Expression i = var("i"), j = var("j"), a = var("a"), b = var("b");
  Prover2 pr(2, {{"i", {0, 1}}, {"j", {0, 1}}, {"a", {0, 1}}, {"b", {0, 1}}}, 5);
  pr.hyp(0, le(b, a));  // a - b >= 0 recorded; b - a is not
  Predicate E = eq(i, j), F = eq(a, b);
  VornSplitArith2::instantiate_axioms(*pr.inst, {{1, E, F}}, false);
  ASSERT_EQ(pr.axioms.size(), 1u);
  EXPECT_EQ(pr.axioms[0].first, 1);
  EXPECT_EQ(pr.axioms[0].second, (std::vector<Predicate>{le(i, j), nle(i, j)}));
  VornSplitArith2::instantiate_axioms(*pr.inst, {{1, E, F}}, true);
  ASSERT_EQ(pr.axioms.size(), 2u);
  Expression j1 = sum({j, num(1)});
  EXPECT_EQ(pr.axioms[1].second, (std::vector<Predicate>{eq(i, j), nle(j, i), le(j1, i)}));
  // The other direction is used when b - a is the recorded difference.
  Predicate F2 = eq(b, a);
  VornSplitArith2::instantiate_axioms(*pr.inst, {{0, E, F2}}, false);
  ASSERT_EQ(pr.axioms.size(), 3u);
  EXPECT_EQ(pr.axioms[2].second, (std::vector<Predicate>{le(j, i), nle(j, i)}));
}

TEST(VornSplitArith2, PrintStatsCountsLiveInstances) {
  auto stats = [] {
    testing::internal::CaptureStdout();
    VornSplitArith2::print_stats();
    return testing::internal::GetCapturedStdout();
  };
  int before = VornSplitArith2::live_arith;
  {
    Prover2 a(1, {}, 0), b(1, {}, 0);
    EXPECT_EQ(stats(), "unfinalized arith: " + std::to_string(before + 2) + "\n");
  }
  EXPECT_EQ(stats(), "unfinalized arith: " + std::to_string(before) + "\n");
}

TEST(VornSplitArith2, FailuresNameThePlace) {
  Expression x = var("x"), q = var("q");
  Prover2 pr(2, {{"x", {0, 1}}}, 5);
  auto& in = *pr.inst;
  Predicate e = eq(x, x);
  struct Case {
    const char* what;
    std::function<void()> f;
    std::string text;
  };
  std::vector<Case> cases = {
      {"cnst_of_ineq", [&] { VornSplitArith2::cnst_of_ineq(in, e); },
       "Failure(\"vornSplitArith2, line 596: cnst_of_ineq: not an inequality\")"},
      {"exprcomb_of_ineq", [&] { VornSplitArith2::exprcomb_of_ineq(e); },
       "Failure(\"vornSplitArith2, line 732: exprcomb_of_ineq: not an inequality\")"},
      {"instantiate_axioms", [&] { VornSplitArith2::instantiate_axioms(in, {{0, le(x, x), e}}, false); },
       "Failure(\"vornSplitArith2, line 690: instantiate_axioms: not an equality\")"},
      {"proof not found", [&] { VornSplitArith2::prove_constraint(in, comb(-9, {{0, 1}}), 0); },
       "Failure(\"vornSplitArith: proof not found\")"},
      // A variable whose symbols have no range has none in the partition table.
      {"unranged symbol", [&] { VornSplitArith2::find_ui(in, q); },
       "Failure(\"vornSplitArith2: the range (1073741823,-1073741824) of q lies outside partitions 0..1\")"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.f), c.text);
  }
  // Ranges beyond either end of the table, and the full range of a term
  // without symbols.
  for (Range r : {Range{0, 2}, Range{-1, 0}, Range{Int31::min, Int31::max}}) {
    Prover2 p2(2, {{"z", r}}, 5);
    Expression z = var("z");
    std::string f = failure_of([&] { VornSplitArith2::find_ui(*p2.inst, z); });
    EXPECT_NE(f.find("vornSplitArith2: the range"), std::string::npos) << f;
  }
}

// Nested sums and nested applications as deep as the input makes them are
// converted and registered without running off the stack.
TEST(VornSplitArith2, DeepTermsAreWalkedWithoutRecursion) {
  const int depth = 100000;
  Expression x = var("x");
  Expression s = x, f = x;
  for (int i = 0; i < depth; i++) {
    s = sum({x, s});
    f = app("f", {f});
  }
  auto whole = [](Expression) { return Range{0, 0}; };
  auto inst = VornSplitArith2::new_instance(
      1, whole, [](int32_t, Predicate, VornSplitArith2::ProofFn) {}, [](Predicate) { return SplitProof{}; },
      [](int32_t, const std::vector<Predicate>&) {}, 5, LegalConsts{});
  Term t = VornSplitArith2::term_of_expr(*inst, s);
  EXPECT_EQ(C::coeff_of(t, VornSplitArith2::find_ui(*inst, x)), depth + 1);
  VornSplitArith2::add_hyp(*inst, 0, eq(f, x));
  EXPECT_EQ(inst->solve_terms.length(), static_cast<size_t>(depth + 1));
}

// ------------------------------------------------------------------------
// Constant mining

TEST(VornSplitArith2, MineConstants) {
  Expression x = var("x"), y = var("y");
  Expression five = num(5), one = num(1), three = num(3), nine = num(9);
  Expression xy = sum({x, y});
  Expression x2 = mul(2, x);
  Predicate c1 = le(x, five), c2 = ne(y, one), c3 = le(xy, three);
  struct Case {
    std::vector<Predicate> preds;
    int32_t k;
    std::vector<int32_t> want;
  };
  std::vector<Case> cases = {
      {{c1, c2, c3}, 1, {0, 1, 2, 4, 5, 6}},  // 1 counts here, x + y <= 3 does not
      {{VornDag::pAnd({c1, le(y, num(7))})}, 0, {0}},
      {{le(x2, nine)}, 2, {0, 1, 2, 7, 8, 9, 10, 11}},
      {{eq(x, num(-4)), nle(num(6), y)}, 0, {0, 4, 6}},
      {{c1}, -1, {}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VornSplitArith2::mine_constants(cases[i].preds, cases[i].k).elements(), cases[i].want);
  }
}

// ------------------------------------------------------------------------
// Every deduction checked by z3

// Random literals over four variables, spread over three partitions; every
// deduction of every contradiction, of every fact handed across and of every
// recorded constraint must follow from its premises' consequences, and every
// deduction and every fact handed across names only symbols whose ranges hold
// its partition.
TEST(VornSplitArith2, DeductionsAreImpliedByTheirPremises) {
  std::mt19937 rng(16);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::vector<std::vector<Predicate>> premises;
  std::vector<Predicate> conseqs;
  std::set<int32_t> seen;
  int refuted = 0, facts = 0;
  std::map<std::string, Range> ranges;  // the symbol ranges of the current round
  auto collect = [&](const SplitProof& root) {
    std::vector<SplitProof> st{root};
    while (!st.empty()) {
      SplitProof p = st.back();
      st.pop_back();
      if (p.kind() != Kind::Deduc || !seen.insert(p.id()).second) continue;
      std::vector<Predicate> ps;
      for (const SplitProof& q : p.premises()) {
        ps.push_back(VornSplitProof::conseq_of_proof(q));
        st.push_back(q);
      }
      std::vector<Predicate> named = ps;
      named.push_back(p.conseq());
      EXPECT_EQ(splitcheck::local_to(ranges, p.partition(), named), "");
      premises.push_back(ps);
      conseqs.push_back(p.conseq());
    }
  };
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    ranges.clear();
    std::vector<std::pair<int32_t, Predicate>> lits;
    for (int i = 0; i < 7; i++) {
      int32_t part = pick(3);
      auto term = [&] {
        std::vector<Expression> s;
        int n = 1 + pick(2);
        for (int j = 0; j < n; j++) {
          const std::string& v = names[static_cast<size_t>(pick(4))];
          auto it = ranges.find(v);
          if (it == ranges.end()) ranges[v] = {part, part};
          else it->second = {std::min(it->second.first, part), std::max(it->second.second, part)};
          Expression e = var(v);
          s.push_back(pick(3) == 0 ? mul(-1, e) : e);
        }
        Expression k = num(pick(7) - 3);
        s.push_back(k);
        return VornDag::eSum(s);
      };
      Expression l = term(), r = term();
      int shape = pick(4);
      Predicate p = shape == 0 ? le(l, r) : shape == 1 ? nle(l, r) : shape == 2 ? eq(l, r) : ne(l, r);
      lits.push_back({part, p});
    }
    Prover2 pr(3, ranges, 2, LegalConsts::of_list({0, 1, 2, 3}));
    SplitProof p = contradiction([&] {
      for (auto& [part, lit] : lits) {
        // Equalities and disequalities come back from the equality solver.
        pr.hyp(part, lit);
        Predicate q = lit.kind() == PredKind::Not ? lit.operand() : lit;
        if (q.kind() == PredKind::Equality) VornSplitArith2::add(*pr.inst, part, lit);
      }
    });
    if (!p.is_null()) {
      refuted++;
      collect(p);
    }
    for (auto& f : pr.facts) {
      facts++;
      EXPECT_EQ(splitcheck::local_to(ranges, f.part, {f.lit}), "");
      collect(f.proof(f.lit));
    }
    // And the proof of every constraint the solver recorded.
    std::vector<std::pair<Term, int32_t>> asked;
    pr.inst->recorded.iter([&](const Term& t, const std::vector<VornSplitArithData::Recorded>& v) {
      for (auto& r : v) asked.push_back({t, r.range.first});
    });
    for (auto& [t, part] : asked) collect(VornSplitArith2::prove_constraint(*pr.inst, t, part));
  }
  EXPECT_GT(refuted, 5);
  EXPECT_GT(facts, 5);
  dagsmt::Symbols syms;
  for (size_t i = 0; i < conseqs.size(); i++) {
    syms.add(conseqs[i]);
    for (Predicate q : premises[i]) syms.add(q);
  }
  std::vector<std::string> qs;
  for (size_t i = 0; i < conseqs.size(); i++) {
    std::vector<std::pair<Predicate, bool>> f;
    for (Predicate q : premises[i]) f.push_back({q, false});
    f.push_back({conseqs[i], true});
    qs.push_back(dagsmt::assert_all(f));
  }
  std::vector<std::string> verdicts = z3batch::check_all(syms.declarations(), qs);
  for (size_t i = 0; i < verdicts.size(); i++)
    EXPECT_EQ(verdicts[i], "unsat") << VornDag::string_of_predicate(conseqs[i]);
}

}  // namespace

// ------------------------------------------------------------------------
// Work limits

// Raises whatever f raises as the OutOfWork of the limits; false when f
// returns normally.
bool out_of_work(const std::function<void()>& f) {
  try {
    f();
  } catch (const VornSplitArithData::OutOfWork& e) {
    EXPECT_TRUE(e.undecided);
    return true;
  }
  return false;
}

// not (u + n + 2y <= 0), z <= y, 2u + n <= 0 in partition 0 and 2y - u <= 0
// in partition 1 are inconsistent (the three sums add up to 0 <= -1), but
// every sum of two of them has a coefficient 2, which the solver does not
// keep: sums with unit coefficients go round the cycle through z <= y
// instead, each round one stronger.  The strengthenings stop at the limit of
// one part or at the budget of the instance, whichever comes first, and the
// instance comes to rest without a contradiction; lower limits on the sums
// formed or the constraints taken end it with OutOfWork instead.
TEST(VornSplitArith2, UnitSumCycleStopsAtTheLimits) {
  Expression u = var("u"), n = var("n"), y = var("y"), z = var("z");
  Expression y2 = mul(2, y), u2 = mul(2, u), mu = mul(-1, u);
  Expression s1 = sum({u, n, y2}), s2 = sum({u2, n}), s3 = sum({y2, mu});
  Expression zero = num(0);
  const Predicate lits[] = {nle(s1, zero), le(z, y), le(s2, zero), le(s3, zero)};
  const std::map<std::string, Range> ranges{{"u", {0, 1}}, {"n", {0, 0}}, {"y", {0, 1}}, {"z", {0, 0}}};
  auto feed = [&](Prover2& pr) {
    for (size_t i = 0; i < 4; i++) pr.hyp(i < 3 ? 0 : 1, lits[i]);
  };
  struct Strengthening {
    const char* what;
    int32_t limit, budget;  // per part, in all
    int32_t most, total;    // expected: most of one part (0: any), in all (0: any)
  };
  for (const Strengthening& c : {Strengthening{"part", 30, 1 << 30, 30, 0}, Strengthening{"budget", 500, 40, 0, 40}}) {
    SCOPED_TRACE(c.what);
    Prover2 pr(2, ranges, 2);
    auto& in = *pr.inst;
    in.strengthen_limit = c.limit;
    in.strengthen_budget = c.budget;
    EXPECT_TRUE(contradiction([&] { feed(pr); }).is_null());
    int32_t most = 0;
    size_t entries = 0;
    in.strengthenings.iter([&](const Term&, int32_t k) { most = std::max(most, k); });
    in.subsumption.iter([&](const Term&, const auto& e) { entries = std::max(entries, e.size()); });
    if (c.most) {
      EXPECT_EQ(most, c.most);
    }
    if (c.total) {
      EXPECT_EQ(in.strengthened, c.total);
    }
    EXPECT_LE(most, c.limit);
    EXPECT_LE(in.strengthened, c.budget);
    EXPECT_LE(entries, static_cast<size_t>(most) + 2u);
    EXPECT_LT(in.steps, in.step_limit);
  }
  struct Case {
    const char* what;
    int64_t sum_limit, step_limit;
  };
  for (const Case& c : {Case{"sums", 200, 5000000}, Case{"steps", 20000000, 200}}) {
    SCOPED_TRACE(c.what);
    Prover2 pr(2, ranges, 2);
    pr.inst->sum_limit = c.sum_limit;
    pr.inst->step_limit = c.step_limit;
    EXPECT_TRUE(out_of_work([&] { feed(pr); }));
  }
  // The older module, which keeps every sum, stops at the same limits.
  splitharness::Prover1 old(2, ranges, 2);
  old.inst->step_limit = 1000;
  EXPECT_TRUE(out_of_work([&] {
    for (size_t i = 0; i < 4; i++) VornSplitArith::add(*old.inst, i < 3 ? 0 : 1, lits[i]);
  }));
}
