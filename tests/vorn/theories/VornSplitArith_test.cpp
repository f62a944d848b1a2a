// Older split arithmetic behind a stub prover: lemma clauses at the higher
// end of ranges, unfiltered and unchecked sums, disequalities in their own
// partition, case-split axioms, failures; the operations both modules export
// by name, called step by step; and the constant mining of split mode, also
// for neighbourhoods too large to enumerate.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Int31.h"
#include "VornSplitArith.h"
#include "VornSplitArith2.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "split_arith_harness.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
using VornSplitArith::LegalConsts;
using VornSplitArith::Range;
using VornSplitArith::Term;
using splitharness::Prover1;
using splitharness::Prover2;
using C = VornComb::IntComb;

Predicate no(Predicate p) { return VornDag::pNot(p); }
using splitharness::le;
using splitharness::nle;
using splitharness::zero_le;

using Clauses = std::vector<std::pair<int32_t, std::vector<Predicate>>>;

// x <= 3 and not (x <= 3): the refuting clauses go out at the higher end of
// the range of the contradiction (widened by legal constants), then
// Inconsistent is raised.
TEST(VornSplitArith, ContradictionEmitsClausesThenRaises) {
  Expression x = var("x"), three = num(3), m1 = num(-1);
  Predicate a = le(x, three), b = nle(x, three), f = zero_le(m1);
  struct Case {
    int32_t part_a, part_b;  // partitions of x <= 3 and not (x <= 3)
    LegalConsts legal;
    int32_t emitted_in;      // the higher end of the contradiction's range
  };
  for (const Case& c : {Case{0, 0, LegalConsts{}, 0}, Case{0, 2, LegalConsts::of_list({3}), 2},
                        Case{1, 1, LegalConsts::of_list({3, 4}), 2}}) {
    SCOPED_TRACE(c.emitted_in);
    Prover1 pr(3, {{"x", {0, 2}}}, 1, c.legal);
    VornSplitArith::add(*pr.inst, c.part_a, a);
    EXPECT_THROW(VornSplitArith::add(*pr.inst, c.part_b, b), VornSplitArith::Inconsistent);
    Clauses want = {{c.emitted_in, {no(b), no(a), f}}, {c.emitted_in, {no(f)}}};
    EXPECT_EQ(pr.axioms, want);
    EXPECT_EQ(pr.hyp_uses, (std::vector<Predicate>{b, a}));
  }
}

// Sums: the older module keeps sums of any size and lets an overflowing sum
// escape; the second one drops both.
TEST(VornSplitArith, SumsAreNeitherFilteredNorChecked) {
  Expression x = var("x"), y = var("y"), mx = num(Int31::max);
  Expression ymx = sum({y, mx}), xmx = sum({x, mx});
  Predicate p1 = le(x, ymx), p2 = le(y, xmx);  // y + max - x, x + max - y: the sum overflows
  Prover1 old(1, {{"x", {0, 0}}, {"y", {0, 0}}}, 5);
  VornSplitArith::add(*old.inst, 0, p1);
  EXPECT_EQ(failure_of([&] { VornSplitArith::add(*old.inst, 0, p2); }), "VornComb.Overflow");
  Prover2 now(1, {{"x", {0, 0}}, {"y", {0, 0}}}, 5);
  VornSplitArith2::add(*now.inst, 0, p1);
  EXPECT_EQ(failure_of([&] { VornSplitArith2::add(*now.inst, 0, p2); }), "");

  // a + b + e <= c and c <= d + f: a sum of five variables is queued.
  std::map<std::string, Range> r;
  for (const char* v : {"a", "b", "c", "d", "e", "f"}) r[v] = {0, 0};
  Prover1 five(1, r, 100);
  Expression abe = sum({var("a"), var("b"), var("e")}), df = sum({var("d"), var("f")});
  Expression c = var("c");
  VornSplitArith::add(*five.inst, 0, le(abe, c));
  VornSplitArith::add(*five.inst, 0, le(c, df));
  size_t sums = 0;
  five.inst->recorded.iter([&](const Term& t, const std::vector<VornSplitArithData::Recorded>& v) {
    for (auto& e : v) sums += e.origin.kind == VornSplitArithData::OriginKind::SumCnst && C::cardinal_term(t) == 5;
  });
  EXPECT_EQ(sums, 1u);
}

// x <= y is legal (range 0..1 after widening, queued in partition 0); a
// disequality in partition 1 sharpens it.  The older module derives the
// sharper constraint in the disequality's partition; the second one in the
// range of the recorded constraint (any entry, the term being legal).
TEST(VornSplitArith, DisequalityPartitionDiffersBetweenModules) {
  Expression x = var("x"), y = var("y");
  Predicate ineq = le(x, y), dis = ne(x, y);
  Prover1 old(2, {{"x", {0, 1}}, {"y", {0, 1}}}, 5);
  VornSplitArith::add(*old.inst, 0, ineq);
  VornSplitArith::add(*old.inst, 1, dis);
  Prover2 now(2, {{"x", {0, 1}}, {"y", {0, 1}}}, 5);
  VornSplitArith2::add(*now.inst, 0, ineq);
  VornSplitArith2::add(*now.inst, 1, dis);
  Term t_old = VornSplitArith::cnst_of_ineq(*old.inst, ineq);
  Term t_now = VornSplitArith2::cnst_of_ineq(*now.inst, ineq);
  Term one = C::term_of_num(1);
  const auto* r_old = old.inst->recorded.find_opt(C::sub_term(t_old, one));
  const auto* r_now = now.inst->recorded.find_opt(C::sub_term(t_now, one));
  ASSERT_NE(r_old, nullptr);
  ASSERT_NE(r_now, nullptr);
  EXPECT_EQ((*r_old)[0].range, (Range{1, 1}));
  EXPECT_EQ((*r_old)[0].origin.part, 1);
  EXPECT_EQ((*r_now)[0].range, (Range{0, 0}));
  EXPECT_EQ((*r_now)[0].origin.part, 0);
}

// x in 0..1, y in 1..2: x <= y and y <= x in partition 1 solve y = x in
// direction 0 (reported at the lower end of y's range) and x = y in direction
// 1 (at the higher end of x's range); a fact's proof function emits its clause.
TEST(VornSplitArith, SolutionsAndTheirClauses) {
  Expression x = var("x"), y = var("y");
  Expression fx = app("f", {x}), fy = app("f", {y});
  Prover1 pr(3, {{"x", {0, 1}}, {"y", {1, 2}}, {"f", {0, 2}}}, 5, LegalConsts::of_list({0}));
  VornSplitArith::add_hyp(*pr.inst, 0, eq(fx, fy));
  Predicate a = le(x, y), b = le(y, x);
  VornSplitArith::add(*pr.inst, 1, a);
  VornSplitArith::add(*pr.inst, 1, b);
  ASSERT_EQ(pr.facts.size(), 2u);
  EXPECT_EQ(pr.facts[0], (std::pair<int32_t, Predicate>{1, eq(y, x)}));
  EXPECT_EQ(pr.facts[1], (std::pair<int32_t, Predicate>{1, eq(x, y)}));
  EXPECT_TRUE(pr.axioms.empty());
  pr.fact_proofs[1](pr.facts[1].second);
  Clauses want = {{1, {no(b), no(a), eq(x, y)}}};
  EXPECT_EQ(pr.axioms, want);
}

TEST(VornSplitArith, CaseSplitAxioms) {
  Expression i = var("i"), j = var("j");
  Predicate e = eq(i, j);
  struct Case {
    int32_t bound;
    int32_t part;
    size_t clauses;  // j - i is recorded in partition 0; i - j only by legality
  };
  for (const Case& c : {Case{-1, 0, 1}, Case{-1, 1, 0}, Case{0, 1, 2}}) {
    SCOPED_TRACE(std::to_string(c.bound) + " " + std::to_string(c.part));
    Prover1 pr(2, {{"i", {0, 1}}, {"j", {0, 1}}}, c.bound);
    VornSplitArith::add(*pr.inst, 0, le(i, j));
    pr.axioms.clear();
    VornSplitArith::instantiate_axioms(*pr.inst, {{c.part, e}});
    ASSERT_EQ(pr.axioms.size(), c.clauses);
    if (c.clauses == 1) {
      Term d = VornSplitArith::cnst_of_ineq(*pr.inst, le(i, j));  // j - i
      Expression X = VornSplitArith::expr_of_term(*pr.inst, d);
      Expression one = num(1);
      Clauses want = {{c.part, {e, no(zero_le(X)), le(one, X)}}};
      EXPECT_EQ(pr.axioms, want);
    }
  }
}

TEST(VornSplitArith, FailuresNameThePlace) {
  Expression x = var("x");
  Prover1 pr(1, {{"x", {0, 0}}}, 5);
  auto& in = *pr.inst;
  Predicate l = le(x, x), e = eq(x, x);
  Expression mx = num(Int31::max), mn = num(Int31::min);
  struct Case {
    const char* what;
    std::function<void()> f;
    std::string text;
  };
  std::vector<Case> cases = {
      {"cnst_of_ineq", [&] { VornSplitArith::cnst_of_ineq(in, e); },
       "Failure(\"vornSplitArith, line 579: cnst_of_ineq: not an inequality\")"},
      {"exprcomb_of_ineq", [&] { VornSplitArith::exprcomb_of_ineq(e); },
       "Failure(\"vornSplitArith, line 699: exprcomb_of_ineq: not an inequality\")"},
      {"instantiate_axioms", [&] { VornSplitArith::instantiate_axioms(in, {{0, l}}); },
       "Failure(\"vornSplitArith, line 662: instantiate_axioms: not an equality\")"},
      {"proof not found", [&] { VornSplitArith::prove_constraint(in, C::term_of_num(-1), 0); },
       "Failure(\"vornSplitArith: proof not found\")"},
      // No direction of an overflowing equality is caught here.
      {"equality overflow", [&] { VornSplitArith::add(in, 0, eq(mx, mn)); }, "VornComb.Overflow"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.f), c.text);
  }
}

// ------------------------------------------------------------------------
// The operations both modules export by name

// The plain operations, reached through either module.
TEST(VornSplitArithOperations, PlainHelpers) {
  struct Compat {
    Range a, b;
    bool want;
  };
  for (const Compat& c : {Compat{{0, 1}, {1, 2}, true}, Compat{{0, 0}, {1, 1}, false}, Compat{{2, 3}, {0, 2}, true},
                          Compat{{0, 3}, {1, 2}, true}}) {
    EXPECT_EQ(VornSplitArith::range_compat(c.a, c.b), c.want);
    EXPECT_EQ(VornSplitArith2::range_compat(c.b, c.a), c.want);
  }
  // Direction 1 ascending, direction 0 descending partitions; counts ignored.
  EXPECT_LT(VornSplitArith::elim_order(1, {0, 7}, {1, 0}), 0);
  EXPECT_GT(VornSplitArith2::elim_order(0, {0, 7}, {1, 0}), 0);
  EXPECT_EQ(VornSplitArith::elim_order(0, {2, 0}, {2, 5}), 0);
  Term t = C::add_term(C::term_of_num(7), C::term_of_var(3));
  EXPECT_TRUE(C::equal_term(VornSplitArith2::non_const_of(t), C::term_of_var(3)));
  EXPECT_EQ(VornSplitArith::int_abs(Int31::min), -int64_t{Int31::min});
  EXPECT_EQ(VornSplitArith2::int_min(3, -4), -4);
  EXPECT_EQ(VornSplitArith::int_max(3, -4), 3);
  // u = x0 - x1 + 2 with x1 := x2 + 1 (coefficient -1), x0 := x2 (1); none for 2 * x0.
  Term u = C::add_term(C::sub_term(C::term_of_var(0), C::term_of_var(1)), C::term_of_num(2));
  Term s1 = C::add_term(C::term_of_var(2), C::term_of_num(1));
  auto a = VornSplitArith::substitute_term(u, 1, s1);
  ASSERT_TRUE(a);
  EXPECT_TRUE(C::equal_term(*a, C::add_term(C::sub_term(C::term_of_var(0), C::term_of_var(2)), C::term_of_num(1))));
  auto b = VornSplitArith2::substitute_term(u, 0, C::term_of_var(2));
  ASSERT_TRUE(b);
  EXPECT_TRUE(C::equal_term(*b, C::add_term(C::sub_term(C::term_of_var(2), C::term_of_var(1)), C::term_of_num(2))));
  EXPECT_FALSE(VornSplitArith::substitute_term(C::mult_term(2, C::term_of_var(0)), 0, C::term_of_var(2)));
}

// The steps of the machinery, called one by one: variables and their
// readers, registration, the indexes and their partners, elimination
// buckets, and equality discovery with the solution of x = y.
TEST(VornSplitArithOperations, StepByStep) {
  Expression x = var("x"), y = var("y"), z = var("z");
  std::map<std::string, Range> ranges{{"x", {0, 1}}, {"y", {1, 2}}, {"z", {1, 1}}, {"f", {0, 2}}};
  Prover1 old(3, ranges, 5, LegalConsts::of_list({0, 1, 2}));
  auto& in = *old.inst;
  int32_t vx = VornSplitArith::find_ui(in, x), vy = VornSplitArith::find_ui(in, y);
  EXPECT_EQ(VornSplitArith::var_def(in, vx), x);
  EXPECT_EQ(VornSplitArith::var_elim(in, vx)[0].first, 0);
  EXPECT_EQ(VornSplitArith::var_elim(in, vx)[1].first, 1);
  EXPECT_EQ(VornSplitArith::get_var(in, vy).def, y);
  EXPECT_LT(VornSplitArith::var_elim_order(in, 1, vx, vy), 0);
  EXPECT_GT(VornSplitArith::var_elim_order(in, 0, vx, vy), 0);
  EXPECT_EQ(VornSplitArith::first_eliminated(in, VornSplitArith::term_of_expr(in, sum({x, y})), 0), vy);

  // register_arith registers the arguments of the applications in a sum,
  // not the sum: y of f(y).
  Expression fy = app("f", {y});
  VornSplitArith::register_arith(in, sum({x, fy}));
  EXPECT_TRUE(in.solve_terms.mem(C::term_of_var(vy)));
  EXPECT_FALSE(in.solve_terms.mem(VornSplitArith::term_of_expr(in, sum({x, fy}))));

  // x - y >= 0 filed under x and y; y - x - 1 >= 0 meets it once under
  // each: the constant -1 is queued twice.
  Term xy = C::sub_term(C::term_of_var(vx), C::term_of_var(vy));
  Term yx1 = C::sub_term(C::sub_term(C::term_of_var(vy), C::term_of_var(vx)), C::term_of_num(1));
  VornSplitArith::index_illegal(in, xy, {1, 1});
  VornSplitArith::match_legal(in, yx1, {1, 1});
  EXPECT_TRUE(in.queue.empty());
  VornSplitArith::match_illegal(in, yx1, {1, 1});
  ASSERT_EQ(in.queue.size(), 2u);
  for (const auto& c : in.queue) EXPECT_TRUE(C::equal_term(c.term, C::term_of_num(-1)));
  // x - 2 >= 0 in mono_b; 1 - x >= 0 meets it.
  Term x2 = C::sub_term(C::term_of_var(vx), C::term_of_num(2));
  Term one_x = C::sub_term(C::term_of_num(1), C::term_of_var(vx));
  VornSplitArith::index_mono(in, x2, {0, 1});
  VornSplitArith::match_mono(in, one_x, {0, 0});
  ASSERT_EQ(in.queue.size(), 3u);
  EXPECT_EQ(in.queue.back().range, (Range{0, 0}));
  in.queue.clear();
  // An elimination bucket: filed under y (first in direction 0), then read.
  VornSplitArith::index_elim(in, xy, {1, 1}, 0);
  EXPECT_EQ(VornSplitArith::var_cnsts(in, vy)[0][1].size(), 0u);
  EXPECT_EQ(VornSplitArith::get_constraints_coeff(in, vy, 0, 0).size(), 1u);

  // Equality discovery in the second module: x <= y and y <= x in partition
  // 1 solve x = y in direction 1; x + z is then solved to y + z, and the
  // equality goes where both sides are in range.
  Prover2 now(3, ranges, 5, LegalConsts::of_list({0, 1, 2}));
  auto& in2 = *now.inst;
  VornSplitArith2::add_hyp(in2, 0, eq(app("f", {x}), fy));
  VornSplitArith2::add(in2, 1, le(x, y));
  VornSplitArith2::add(in2, 1, le(y, x));
  int32_t wx = VornSplitArith2::find_ui(in2, x), wy = VornSplitArith2::find_ui(in2, y);
  auto sol = VornSplitArith2::find_solution_in_range(in2, wx, {0, 1}, 1);
  ASSERT_TRUE(sol);
  EXPECT_TRUE(C::equal_term(sol->first, C::term_of_var(wy)));
  EXPECT_FALSE(VornSplitArith2::find_solution_in_range(in2, wx, {0, 0}, 1));
  EXPECT_FALSE(VornSplitArith2::var_solns(in2, wx)[1].empty());
  Term xz = VornSplitArith2::term_of_expr(in2, sum({x, z}));
  Term yz = VornSplitArith2::term_of_expr(in2, sum({y, z}));
  size_t facts = now.facts.size();
  EXPECT_TRUE(VornSplitArith2::solve_term_legally(in2, xz, wx, sol->first, sol->second,
                                                  VornSplitArith2::compute_range_of_term(in2, xz), 1));
  ASSERT_GT(now.facts.size(), facts);
  Expression exz = VornSplitArith2::expr_of_term(in2, xz), eyz = VornSplitArith2::expr_of_term(in2, yz);
  EXPECT_EQ(now.facts[facts].lit, eq(exz, eyz));
  EXPECT_EQ(now.facts[facts].part, 1);
  EXPECT_TRUE(in2.solved[1].mem(xz));
  EXPECT_TRUE(in2.solve_terms.mem(yz));  // the solved term is taken up in turn
  // A term nobody solved yet: can_solve_term_now finds the solution itself.
  Term xz1 = C::add_term(xz, C::term_of_num(1));
  EXPECT_TRUE(VornSplitArith2::can_solve_term_now(in2, xz1, VornSplitArith2::compute_range_of_term(in2, xz1), 1));
  EXPECT_TRUE(in2.solved[1].mem(xz1));
  // The proof behind the solution's first constraint: a sum in partition 1.
  auto [o, q] = VornSplitArith2::get_proof_cnst(in2, sol->second.t1, 1);
  EXPECT_EQ(q, 1);
  (void)o;
}

// infeasible_constraint leaves each module its own way.
TEST(VornSplitArithOperations, InfeasibleConstraint) {
  Expression x = var("x"), three = num(3);
  Prover1 old(1, {{"x", {0, 0}}}, 5);
  VornSplitArith::add(*old.inst, 0, le(x, three));
  EXPECT_THROW(VornSplitArith::add(*old.inst, 0, nle(x, three)), VornSplitArith::Inconsistent);
  old.axioms.clear();
  EXPECT_THROW(VornSplitArith::infeasible_constraint(*old.inst, C::term_of_num(-1), {0, 0}),
               VornSplitArith::Inconsistent);
  EXPECT_EQ(old.axioms.size(), 1u);  // [not (0 <= -1)] again; its proof is memoised
  Prover2 now(1, {{"x", {0, 0}}}, 5);
  now.hyp(0, le(x, three));
  EXPECT_THROW(now.hyp(0, nle(x, three)), VornSplitArith2::Inconsistent);
  bool raised = false;
  try {
    VornSplitArith2::infeasible_constraint(*now.inst, C::term_of_num(-1), {0, 0});
  } catch (const VornSplitArith2::Inconsistent& e) {
    raised = true;
    EXPECT_EQ(e.proof.conseq(), VornDag::pFalse());
    EXPECT_EQ(e.proof.partition(), 0);
  }
  EXPECT_TRUE(raised);
}

// ------------------------------------------------------------------------
// Constant mining

TEST(VornSplitArith, MineConstants) {
  Expression x = var("x"), y = var("y");
  Expression five = num(5), one = num(1), three = num(3), nine = num(9), seven = num(7);
  Expression xy = sum({x, y});
  Expression x2 = mul(2, x);
  Predicate c1 = le(x, five), c2 = ne(y, one), c3 = le(xy, three);
  Predicate both = VornDag::pAnd({c1, le(y, seven)});
  Expression mx = num(Int31::max), mn = num(Int31::min);
  struct Case {
    std::vector<Predicate> preds;
    int32_t k;
    std::vector<int32_t> want;
  };
  std::vector<Case> cases = {
      {{c1, c2, c3}, 1, {0, 1, 4, 5, 6}},  // 1 is below 2, x + y <= 3 has two variables
      {{both}, 0, {0}},                    // members of a conjunction are not looked at
      {{le(x2, nine)}, 2, {0, 1, 2, 7, 8, 9, 10, 11}},
      {{eq(x, num(-4)), nle(num(6), y), le(x, y)}, 0, {0, 4, 6}},
      {{c1}, -1, {}},
      // Neighbourhoods end at the largest machine integer; |min| is none.
      {{le(x, mx)}, 2, {0, 1, 2, Int31::max - 2, Int31::max - 1, Int31::max}},
      {{le(x, mn)}, 1, {0, 1, Int31::max}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VornSplitArith::mine_constants(cases[i].preds, cases[i].k).elements(), cases[i].want);
  }
}

// A neighbourhood of a hundred million costs one interval per constant.
TEST(VornSplitArith, MineConstantsWithLargeNeighbourhood) {
  Expression x = var("x"), five = num(5), big = num(400000000);
  const int32_t k = 100000000;
  LegalConsts s = VornSplitArith::mine_constants({le(x, five), le(x, big)}, k);
  EXPECT_EQ(s.spans, (std::vector<std::pair<int32_t, int32_t>>{{0, k + 5}, {400000000 - k, 400000000 + k}}));
  EXPECT_EQ(s.cardinal(), int64_t{k} + 6 + 2 * int64_t{k} + 1);
  for (int64_t v : {int64_t{0}, int64_t{k} + 5, int64_t{300000000}, int64_t{500000000}}) EXPECT_TRUE(s.mem(v)) << v;
  for (int64_t v : {int64_t{-1}, int64_t{k} + 6, int64_t{299999999}, int64_t{500000001}}) EXPECT_FALSE(s.mem(v)) << v;
  // The whole machine range at once.
  LegalConsts all = VornSplitArith::mine_constants({}, Int31::max);
  EXPECT_EQ(all.spans, (std::vector<std::pair<int32_t, int32_t>>{{0, Int31::max}}));
}

TEST(VornSplitArith, LegalConstsSetOperations) {
  LegalConsts s = LegalConsts::of_list({5, 3, 4, 9, 11, 10, -2});
  EXPECT_EQ(s.spans, (std::vector<std::pair<int32_t, int32_t>>{{-2, -2}, {3, 5}, {9, 11}}));
  s.add_span(6, 8);  // touching on both sides: one interval
  EXPECT_EQ(s.spans, (std::vector<std::pair<int32_t, int32_t>>{{-2, -2}, {3, 11}}));
  s.add_span(-5, 20);
  EXPECT_EQ(s.spans, (std::vector<std::pair<int32_t, int32_t>>{{-5, 20}}));
  s.add_span(30, 25);  // empty
  s.add_span(int64_t{Int31::max} + 1, int64_t{Int31::max} + 9);  // no machine integer
  EXPECT_EQ(s.spans.size(), 1u);
  EXPECT_FALSE(s.mem(int64_t{1} << 40));
}

}  // namespace
