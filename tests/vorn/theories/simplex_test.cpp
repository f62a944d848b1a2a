#include <gtest/gtest.h>
#include <gmpxx.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VornFail.h"
#include "lp_rat.h"
#include "ml_simplex_intf.h"
#include "simplex.h"
#include "z3_batch.h"

namespace {

lp_rat Q(long n, long d = 1) { return lp_rat(mpz_class(n), mpz_class(d)); }

std::vector<lp_rat> row(std::initializer_list<lp_rat> xs) { return std::vector<lp_rat>(xs); }

std::string str(const lp_rat& q) { return q.to_string(); }

}  // namespace

TEST(LpRat, ArithmeticAndMarkers) {
  EXPECT_EQ(str(Q(1, 2) + Q(1, 3)), "5/6");
  EXPECT_EQ(str(Q(2, 4)), "1/2");
  EXPECT_EQ(str(Q(-3, -6)), "1/2");
  EXPECT_EQ(str(Q(3, -6)), "-1/2");
  EXPECT_EQ(str(Q(1, 2) / Q(0)), "1/0");
  EXPECT_EQ(str(Q(-1, 2) / Q(0)), "-1/0");
  EXPECT_EQ(str(Q(0) / Q(0)), "0/0");
  EXPECT_EQ(str(Q(1, 2) - Q(1, 2)), "0/1");
  EXPECT_EQ(str(Q(2, 3) * Q(9, 4)), "3/2");
  EXPECT_EQ(str(Q(2, 3) / Q(-4, 9)), "-3/2");
  EXPECT_EQ(str(Q(-1, 6) + Q(1, 10)), "-1/15");
  // Infinite markers: they absorb finite values, compare above them.
  EXPECT_EQ(str(Q(1, 0) + Q(5)), "1/0");
  EXPECT_GT(Q(1, 0), Q(2147483647));
  EXPECT_EQ(lp_rat::euclid(0, 0), -1);
  EXPECT_EQ(lp_rat::euclid(-12, 0), 12);
  EXPECT_EQ(lp_rat::euclid(-12, 18), 6);
}

// A comparison is the sign of the difference, finite values and markers
// alike, in both orders.
TEST(LpRat, ComparisonIsTheSignOfTheDifference) {
  const lp_rat values[] = {Q(0),     Q(1),      Q(-1),     Q(1, 2),          Q(-1, 2), Q(2, 4),
                           Q(1, 3),  Q(-7, 3),  Q(5, 1),   Q(2147483647, 2), Q(1, 0),  Q(-1, 0),
                           Q(0) / Q(0)};
  lp_rat big = Q(2147483647) * Q(2147483647);
  std::vector<lp_rat> all(std::begin(values), std::end(values));
  all.push_back(big);
  all.push_back(big / Q(3));
  for (const lp_rat& a : all)
    for (const lp_rat& b : all) EXPECT_EQ(lp_cmp(a, b), (a - b).sign()) << str(a) << " vs " << str(b);
}

TEST(LpRat, StaysExactWhereMachineWordsOverflow) {
  // (2^31 - 1)/2 + (2^31 - 1)/3 has a numerator beyond 32 bits.
  lp_rat a = Q(2147483647, 2) + Q(2147483647, 3);
  EXPECT_EQ(a.numer(), mpz_class("10737418235"));
  EXPECT_EQ(a.denom(), 6);
  lp_rat b = Q(2147483647) * Q(2147483647);
  EXPECT_EQ(b.numer(), mpz_class("4611686014132420609"));
}

// Values around the edge of the in-place form (2^31 - 1), with small and
// large numerators and denominators, against exact rationals: every sum,
// difference, product and quotient of finite values is the reduced exact
// result, held in place exactly when both parts fit, and equal results
// compare equal and hash alike whichever form their operands had.
TEST(LpRat, InPlaceAndHeapFormsAgreeWithExactArithmetic) {
  const long m = 2147483647;
  std::vector<lp_rat> pool;
  for (long n : {0L, 1L, -1L, 7L, -12L, m, -m, m - 1, 46341L, -46340L})
    for (long d : {1L, 2L, 3L, 6L, m, m - 1, 65536L}) pool.push_back(Q(n, d));
  pool.push_back(Q(m) + Q(1));                  // 2^31: on the heap
  pool.push_back(-(Q(m) + Q(1)));               // -2^31
  pool.push_back(Q(m) * Q(m) / Q(3));           // large numerator
  pool.push_back(Q(1) / (Q(m) * Q(2)));         // large denominator
  pool.push_back(Q(m) * Q(4) / (Q(m) * Q(2)));  // back in place: 2/1
  auto exact = [](const lp_rat& v) { return mpq_class(v.numer(), v.denom()); };
  auto in_place = [](const mpz_class& z) { return z.fits_sint_p() && abs(z) <= 2147483647; };
  std::map<std::string, uint64_t> hashes;
  for (const lp_rat& a : pool)
    for (const lp_rat& b : pool)
      for (int op = 0; op < 4; op++) {
        if (op == 3 && b.is_zero()) continue;
        const lp_rat r = op == 0 ? a + b : op == 1 ? a - b : op == 2 ? a * b : a / b;
        mpq_class x = exact(a);
        if (op == 0) x += exact(b);
        if (op == 1) x -= exact(b);
        if (op == 2) x *= exact(b);
        if (op == 3) x /= exact(b);
        const std::string what = str(a) + " op" + std::to_string(op) + " " + str(b);
        ASSERT_EQ(r.numer(), x.get_num()) << what;
        ASSERT_EQ(r.denom(), x.get_den()) << what;
        ASSERT_EQ(r.big == nullptr, in_place(r.numer()) && in_place(r.denom())) << what;
        const auto it = hashes.emplace(str(r), r.hash()).first;
        ASSERT_EQ(it->second, r.hash()) << what;
        ASSERT_EQ(lp_cmp(r, lp_rat(x.get_num(), x.get_den())), 0) << what;
        ASSERT_TRUE(r == lp_rat(x.get_num(), x.get_den())) << what;
      }
  EXPECT_GT(hashes.size(), 1000u);
}

TEST(Simplex, FreshInstanceUnboundedAndRestrictedColumns) {
  lp_instance s(2);
  EXPECT_EQ(str(s.maximize(row({Q(3), Q(1), Q(0)}))), "1/0");

  lp_instance t(2);
  t.restrict(1);
  EXPECT_EQ(str(t.maximize(row({Q(7), Q(5), Q(-1)}))), "7/1");
  EXPECT_FALSE(t.pivoted);
}

TEST(Simplex, TiesPickLowestColumnThenLowestRow) {
  // x1 <= 4, x2 <= 4 (written 4 - x >= 0), twice for x1.
  lp_instance s(2);
  const int a = s.add(row({Q(4), Q(-1), Q(0)}));
  const int b = s.add(row({Q(4), Q(-1), Q(0)}));
  const int c = s.add(row({Q(4), Q(0), Q(-1)}));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 5);
  ASSERT_FALSE(s.pivoted);  // rows with non-negative constants need no pivot
  s.rows[0] = row({Q(0), Q(2), Q(2)});
  EXPECT_EQ(s.choose_col(), 1);  // equal coefficients: lower column
  EXPECT_EQ(s.choose_row(1), 1);  // equal ratios 4 and 4: lower row
  EXPECT_EQ(str(s.maximize(row({Q(0), Q(2), Q(2)}))), "16/1");
  // Column 1 entered first and replaced the slack of row 1 (id 3).
  EXPECT_EQ(s.row_id(1), 1);
  EXPECT_EQ(s.row_id(3), 2);
}

TEST(Simplex, AddRepairsOrRefusesTheRow) {
  lp_instance s(2);
  // x1 + x2 <= 3.
  ASSERT_EQ(s.add(row({Q(3), Q(-1), Q(-1)})), 3);
  // x1 >= 2 starts at -2 but can reach 0: accepted, value now >= 0.
  const int id = s.add(row({Q(-2), Q(1), Q(0)}));
  EXPECT_EQ(id, 4);
  EXPECT_GE(s.value(id).sign(), 0);
  EXPECT_EQ(str(s.value(1)), "2/1");
  // x2 >= 2 as well: the maximum of -2 + x2 is -1, so it is refused.
  EXPECT_EQ(s.add(row({Q(-2), Q(0), Q(1)})), 0);
  EXPECT_EQ(s.n_rows(), 2);
  // The freed id 5 is reused and reports no restriction, also after being
  // pinned while free.
  s.restrict(5);
  EXPECT_EQ(s.add(row({Q(-9), Q(1), Q(1)})), 0);
  EXPECT_FALSE(s.is_restricted(5));
  EXPECT_EQ(str(s.value(5)), "0/1");
  EXPECT_EQ(s.add(row({Q(1), Q(0), Q(0)})), 5);
}

TEST(Simplex, FreedIdsAreReusedHighestFirst) {
  lp_instance s(1);
  ASSERT_EQ(s.add(row({Q(1), Q(0)})), 2);
  ASSERT_EQ(s.add(row({Q(1), Q(0)})), 3);
  ASSERT_EQ(s.add(row({Q(1), Q(0)})), 4);
  // Free ids 2 and 4 by hand (only a basic id is ever removed).
  s.remove(4);
  s.remove(2);
  EXPECT_EQ(s.n_rows(), 1);
  EXPECT_EQ(s.add(row({Q(1), Q(0)})), 4);
  EXPECT_EQ(s.add(row({Q(1), Q(0)})), 2);
  EXPECT_EQ(s.add(row({Q(1), Q(0)})), 5);
}

// Beale's dictionary: the largest-coefficient rule with lowest-row ties
// cycles through six degenerate tableaux.  The loop must leave the cycle and
// reach the optimum 5/4 (x4 = 1, x6 = 1).
TEST(Simplex, DegenerateCycleTerminates) {
  lp_instance s(4);  // columns x4, x5, x6, x7
  ASSERT_NE(s.add(row({Q(0), Q(-1, 4), Q(8), Q(1), Q(-9)})), 0);
  ASSERT_NE(s.add(row({Q(0), Q(-1, 2), Q(12), Q(1, 2), Q(-3)})), 0);
  ASSERT_NE(s.add(row({Q(1), Q(0), Q(0), Q(-1), Q(0)})), 0);
  EXPECT_EQ(str(s.maximize(row({Q(0), Q(3, 4), Q(-20), Q(1, 2), Q(-6)}))), "5/4");
  for (int r = 1; r <= s.n_rows(); r++) EXPECT_GE(s.elem(r, 0).sign(), 0);
}

// Satisfiable rows whose tableau entries leave 32 bits on the way.
TEST(Simplex, LargeCoefficientsStaySatisfiable) {
  // Columns: z (offset), x, y; a variable v is y_v - z.
  // 938x + 708y <= 452, -265 <= 761x + 635y, 454 + 977y <= 876x.
  lp_instance* s = ml_simplex_instance_new(3);
  EXPECT_NE(ml_simplex_add(s, {452, 938 + 708, -938, -708}), 0);
  EXPECT_NE(ml_simplex_add(s, {265, -(761 + 635), 761, 635}), 0);
  EXPECT_NE(ml_simplex_add(s, {-454, 977 - 876, 876, -977}), 0);
  EXPECT_EQ(ml_simplex_n_rows(s), 3);
  EXPECT_EQ(z3test::check("(declare-const x Real)(declare-const y Real)"
                          "(assert (<= (+ (* 938 x) (* 708 y)) 452))"
                          "(assert (<= (- 265) (+ (* 761 x) (* 635 y))))"
                          "(assert (<= (+ 454 (* 977 y)) (* 876 x)))(check-sat)"),
            "sat");
}

TEST(SimplexStubs, ChecksIndicesAndRange) {
  lp_instance* s = ml_simplex_instance_new(1);
  EXPECT_THROW(ml_simplex_add(s, {1}), VornFail::Fatal);
  EXPECT_THROW(ml_simplex_col_id(s, 2), VornFail::Fatal);
  EXPECT_THROW(ml_simplex_value(s, -1), VornFail::Fatal);
  EXPECT_EQ(ml_simplex_maximize(s, {0, 1}), std::make_pair(1, 0));
  lp_instance* t = ml_simplex_instance_new(1);
  // x <= 2^30 - 1 three times over: the optimum of 3x is beyond 31 bits.
  ASSERT_NE(ml_simplex_add(t, {1073741823, -1}), 0);
  try {
    ml_simplex_maximize(t, {0, 3});
    FAIL();
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Failure(\"ml_simplex_maximize: integer overflow\")");
  }
  EXPECT_EQ(ml_simplex_value(t, 1), std::make_pair(1073741823, 1));
}

// Random small systems over non-negative variables against z3: every add's
// verdict, the maximum of an objective (or its unboundedness), and the basic
// solution satisfying the accepted rows.
TEST(Simplex, RandomSystemsAgreeWithZ3) {
  std::mt19937 rng(12345);
  const int kInstances = 60;
  std::vector<std::string> questions;
  std::vector<std::string> expected;
  auto coef = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int inst = 0; inst < kInstances; inst++) {
    const int n = coef(1, 4);
    const int m = coef(1, 6);
    std::string decl;
    for (int v = 1; v <= n; v++)
      decl += "(declare-const x" + std::to_string(v) + " Real)(assert (>= x" + std::to_string(v) + " 0))";
    auto lit = [](long x) { return x < 0 ? "(- " + std::to_string(-x) + ")" : std::to_string(x); };
    auto expr = [&](const std::vector<long>& r, const std::string& pre) {
      std::string e = "(+ " + lit(r[0]);
      for (int v = 1; v <= n; v++) e += " (* " + lit(r[v]) + " " + pre + std::to_string(v) + ")";
      return e + ")";
    };
    lp_instance s(n);
    std::vector<std::vector<long>> accepted;
    std::string kept;
    for (int i = 0; i < m; i++) {
      std::vector<long> r(n + 1);
      r[0] = coef(-6, 6);
      for (int v = 1; v <= n; v++) r[v] = coef(-3, 3);
      std::vector<lp_rat> lr;
      for (long x : r) lr.emplace_back(x);
      const int id = s.add(lr);
      questions.push_back(decl + kept + "(assert (>= " + expr(r, "x") + " 0))");
      expected.push_back(id != 0 ? "sat" : "unsat");
      if (id != 0) {
        accepted.push_back(r);
        kept += "(assert (>= " + expr(r, "x") + " 0))";
      }
      // The basic solution satisfies every accepted row.
      std::vector<mpq_class> val(n + 1);
      for (int v = 1; v <= n; v++) {
        lp_rat q = s.value(v);
        ASSERT_TRUE(q.finite());
        val[v] = mpq_class(q.numer(), q.denom());
        ASSERT_GE(sgn(val[v]), 0);
      }
      for (auto& a : accepted) {
        mpq_class sum = a[0];
        for (int v = 1; v <= n; v++) sum += a[v] * val[v];
        ASSERT_GE(sgn(sum), 0) << "instance " << inst;
      }
    }
    if (accepted.empty()) continue;
    std::vector<long> obj(n + 1);
    for (int v = 0; v <= n; v++) obj[v] = coef(-3, 3);
    std::vector<lp_rat> lo;
    for (long x : obj) lo.emplace_back(x);
    lp_rat mx = s.maximize(lo);
    if (!mx.finite()) {
      // Unbounded: a direction d >= 0 keeps every row's slope >= 0 and raises the objective.
      std::string q;
      for (int v = 1; v <= n; v++)
        q += "(declare-const d" + std::to_string(v) + " Real)(assert (>= d" + std::to_string(v) + " 0))";
      for (auto a : accepted) {
        a[0] = 0;
        q += "(assert (>= " + expr(a, "d") + " 0))";
      }
      auto o = obj;
      o[0] = 0;
      questions.push_back(q + "(assert (> " + expr(o, "d") + " 0))");
      expected.push_back("sat");
    } else {
      const std::string m_ = z3batch::real(mx.numer().get_str(), mx.denom().get_str());
      questions.push_back(decl + kept + "(assert (= " + expr(obj, "x") + " " + m_ + "))");
      expected.push_back("sat");
      questions.push_back(decl + kept + "(assert (> " + expr(obj, "x") + " " + m_ + "))");
      expected.push_back("unsat");
    }
  }
  std::vector<std::string> got = z3batch::check_all("", questions);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], expected[i]) << questions[i];
}

// Row stamps: along random adds (feasible, repaired and refused, which
// swaps rows and takes them back), maximisations and negated variables, a
// stamp seen again always comes with the same entries, and the rows of one
// tableau never share a stamp; rows that a step leaves alone keep theirs.
TEST(Simplex, EqualStampsMeanEqualRows) {
  std::mt19937 rng(99);
  auto coef = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int kept = 0, changed = 0;
  for (int inst = 0; inst < 40; inst++) {
    const int n = coef(2, 6);
    lp_instance s(n);
    std::map<uint64_t, std::string> seen;  // stamp -> entries
    std::set<uint64_t> before;             // stamps before the step
    auto check = [&](int step) {
      std::set<uint64_t> now;
      for (int r = 1; r <= s.n_rows(); r++) {
        std::string e;
        for (const lp_rat& q : s.rows[r]) e += q.to_string() + " ";
        const uint64_t st = s.stamp(r);
        ASSERT_TRUE(now.insert(st).second) << "two rows with stamp " << st;
        const auto it = seen.emplace(st, e).first;
        ASSERT_EQ(it->second, e) << "instance " << inst << " step " << step;
        (before.count(st) ? kept : changed)++;
      }
      before = now;
    };
    for (int step = 0; step < 25; step++) {
      std::vector<lp_rat> lr;
      for (int v = 0; v <= n; v++) lr.emplace_back(coef(v == 0 ? -6 : -3, v == 0 ? 6 : 3));
      if (coef(0, 3) == 0)
        s.maximize(lr);
      else
        s.add(lr);
      check(step);
      // Negating a variable twice, basic or not, gives back the tableau.
      const int id = coef(1, static_cast<int>(s.position.size()) - 1);
      if (s.position[id] == 0) continue;
      for (int k = 0; k < 2; k++) {
        s.negate(id);
        check(step);
      }
    }
  }
  EXPECT_GT(kept, 1000);
  EXPECT_GT(changed, 200);
}
