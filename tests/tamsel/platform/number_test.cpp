// Inline rationals against GMP: every operation on every pair (and triple)
// of a table of values on both sides of the machine-word boundary must give
// GMP's exact result, held in its one canonical form (inline exactly when
// numerator and denominator fit, numerator never INT64_MIN).  Copies, moves
// and assignments between inline and big values keep the value and own
// their memory (the sanitizer build sees leaks and double frees).
#include "Number.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Num::Q;

mpq_class val(const Q& a) {
  mpq_class q;
  Num::get(q, a);
  return q;
}

bool fits_inline(const mpq_class& q) {
  auto fits = [](const mpz_class& z) { return z.fits_slong_p() && z != mpz_class(LONG_MIN); };
  return fits(q.get_num()) && fits(q.get_den());
}

// The value and its form.
void expect_is(const Q& a, const mpq_class& want, const std::string& what) {
  EXPECT_EQ(val(a), want) << what;
  EXPECT_EQ(a.is_big(), !fits_inline(want)) << what << ": held " << (a.is_big() ? "big" : "inline");
  if (!a.is_big()) {
    EXPECT_GT(a.d, 0) << what;
  }
}

std::vector<mpq_class> table() {
  const mpz_class two63 = mpz_class(1) << 63, two62 = mpz_class(1) << 62, two31 = mpz_class(1) << 31;
  std::vector<mpq_class> v = {
      0, 1, -1, mpq_class(1, 2), mpq_class(-3, 7), mpq_class(5, 76), mpq_class(-1, 5700),
      mpq_class(two31 - 1), mpq_class(two31), mpq_class(two31 + 1), mpq_class(1, two31 + 1),
      mpq_class(two62), mpq_class(-two62 - 1), mpq_class(two62 + 1, 3),
      mpq_class(two63 - 1), mpq_class(-(two63 - 1)), mpq_class(-two63),  // -2^63 is held big
      mpq_class(two63), mpq_class(two63 + 1), mpq_class(1, two63 - 1), mpq_class(-1, two63),
      mpq_class(two63 - 1, two63 - 2), mpq_class(mpz_class(3) << 70, 7), mpq_class(5, mpz_class(1) << 70)};
  for (auto& q : v) q.canonicalize();
  return v;
}

std::string show(const mpq_class& q) { return q.get_str(); }

TEST(Number, ConversionKeepsTheValueInItsCanonicalForm) {
  for (const mpq_class& q : table()) expect_is(Q(q), q, show(q));
  expect_is(Q(std::int64_t{LLONG_MIN}), mpq_class(mpz_class(LONG_MIN)), "INT64_MIN");
  expect_is(Q(std::int64_t{-7}), -7, "-7");
}

TEST(Number, OperationsAgreeWithGmp) {
  const auto t = table();
  for (const mpq_class& x : t) {
    Q qx(x);
    EXPECT_EQ(Num::sgn(qx), sgn(x)) << show(x);
    EXPECT_EQ(Num::is_zero(qx), x == 0) << show(x);
    EXPECT_EQ(Num::is_one(qx), x == 1) << show(x);
    EXPECT_EQ(Num::is_minus_one(qx), x == -1) << show(x);
    Q n = qx;
    Num::neg(n);
    expect_is(n, -x, "-" + show(x));
    if (x != 0) {
      Q r;
      Num::inv(r, qx);
      expect_is(r, 1 / x, "1/" + show(x));
    }
    for (const mpq_class& y : t) {
      Q qy(y);
      const std::string w = show(x) + ", " + show(y);
      Q p;
      Num::mul(p, qx, qy);
      expect_is(p, x * y, "mul " + w);
      Q s = qx;
      Num::add(s, qy);
      expect_is(s, x + y, "add " + w);
      EXPECT_EQ(Num::cmp(qx, qy), cmp(x, y) < 0 ? -1 : cmp(x, y) > 0 ? 1 : 0) << "cmp " << w;
      EXPECT_EQ(qx == qy, x == y) << "== " << w;
      for (const mpq_class& z : t) {
        Q acc(z), tmp;
        Num::addmul(acc, qx, qy, tmp);
        expect_is(acc, z + x * y, "addmul " + show(z) + " + " + w);
      }
    }
  }
}

TEST(Number, CopiesMovesAndAssignmentsAcrossForms) {
  const mpq_class big = mpq_class(mpz_class(1) << 80, 3), small(2, 3);
  Q a(big), b(small);
  Q c = a;  // big copy
  expect_is(c, big, "copy of big");
  c = b;  // big target takes an inline value
  expect_is(c, small, "inline into big");
  c = a;  // inline target takes a big value
  expect_is(c, big, "big into inline");
  Q& same = c;  // through a second name, which compilers do not flag
  c = same;      // self-assignment keeps the value
  expect_is(c, big, "self");
  Q d(std::move(c));
  expect_is(d, big, "moved big");
  expect_is(c, 0, "moved-from");  // NOLINT: a moved-from number is 0
  d = std::move(b);
  expect_is(d, small, "move-assigned");
  std::vector<Q> v(3, a);  // vector growth moves big values around
  for (int i = 0; i < 50; ++i) v.push_back(i % 2 ? a : Q(i));
  for (size_t i = 0; i < v.size(); ++i) expect_is(v[i], i < 3 || i % 2 == 0 ? big : mpq_class(int(i) - 3), "vector");
  // An operation whose result fits again returns to the inline form.
  Q r;
  Num::mul(r, a, Q(mpq_class(3, mpz_class(1) << 80)));
  expect_is(r, 1, "big times its inverse");
}

}  // namespace
