// Sparse linear combinations: cancellation, zero coefficients kept by
// scaling, checked 31-bit arithmetic in every operation, content equality of
// differently built maps, and the printed form.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "Int31.h"
#include "VornComb.h"
#include "VornFormat.h"
#include "comb_terms.h"
#include "failure_text.h"
#include "seeded_rng.h"

namespace {

using C = VornComb::IntComb;
using T = C::term;

using combterms::comb;

std::string shown(const T& t) {
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  VornComb::show_comb(t);
  VornFormat::set_std_formatter(nullptr);
  return os.str();
}

TEST(VornComb, AdditionCancelsAndScalingKeepsZeros) {
  T x = C::term_of_var(4);
  T nx = C::minus_term(x);
  T z = C::add_term(x, nx);
  EXPECT_EQ(C::cardinal_term(z), 0);
  EXPECT_TRUE(C::equal_term(z, C::zero()));

  T t = comb(3, {{1, 2}, {5, -1}});
  T z0 = C::mult_term(0, t);
  EXPECT_EQ(C::const_of(z0), 0);
  EXPECT_EQ(C::cardinal_term(z0), 2);
  EXPECT_EQ(C::VarSet::elements(C::support_term(z0)), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(C::coeff_of(z0, 5), 0);

  // Adding a zero-coefficient variable to its opposite removes it as well.
  T sum = C::add_term(z0, comb(0, {{7, 1}}));
  EXPECT_EQ(C::cardinal_term(sum), 1);
  EXPECT_EQ(failure_of([&] { C::coeff_of(sum, 1); }), "Not_found");
  EXPECT_EQ(failure_of([&] { C::least_term([](int32_t, int32_t) { return 0; }, C::zero()); }),
            "Not_found");
}

TEST(VornComb, SubtractionFoldAndOrderQueries) {
  T a = comb(10, {{2, 1}, {3, 4}});
  T b = comb(4, {{3, 4}, {9, -2}});
  T d = C::sub_term(a, b);
  EXPECT_EQ(shown(d), "6+1*[2]+2*[9]");
  EXPECT_EQ(C::fold_term([](int32_t x, int32_t v, int acc) { return acc * 100 + x * 10 + v; }, 0, d), 2192);
  std::vector<int32_t> seen;
  EXPECT_FALSE(C::for_all_term([&](int32_t x, int32_t v) { seen.push_back(x); return v == 2; }, d));
  EXPECT_EQ(seen, (std::vector<int32_t>{2}));  // stops at the first false
  // least_term: a tie goes to the smaller variable.
  T w = comb(0, {{1, 1}, {4, 1}, {6, 1}});
  auto rank = [](int32_t x) { return x == 1 ? 2 : 1; };
  EXPECT_EQ(C::least_term([&](int32_t x, int32_t y) { return rank(x) - rank(y); }, w), 4);
}

TEST(VornComb, ContentEqualityIgnoresHowTheMapWasBuilt) {
  // The same bindings inserted in opposite orders give differently shaped
  // trees; small and large combinations are compared by different paths.
  for (int32_t size : {6, 8, 9, 20}) {
    SCOPED_TRACE(size);
    std::vector<std::pair<int32_t, int32_t>> xs;
    for (int32_t i = 1; i <= size; i++) xs.push_back({i, i % 3 == 0 ? -1 : 1});
    T up = comb(7, xs);
    std::vector<std::pair<int32_t, int32_t>> rev(xs.rbegin(), xs.rend());
    T down = comb(7, rev);
    EXPECT_TRUE(C::equal_term(up, down));
    EXPECT_EQ(C::hash_term(up), C::hash_term(down));
    EXPECT_FALSE(C::equal_term(up, comb(8, xs)));
    std::vector<std::pair<int32_t, int32_t>> longer = xs;
    longer.push_back({size + 1, 1});
    EXPECT_FALSE(C::equal_term(up, comb(7, longer)));
    EXPECT_FALSE(C::equal_term(comb(7, longer), up));
    xs.back().second = 2;
    EXPECT_FALSE(C::equal_term(up, comb(7, xs)));
    xs.back() = {size + 1, 1};
    EXPECT_FALSE(C::equal_term(up, comb(7, xs)));  // the same size, another variable
  }
}

// Every 31-bit overflow raises VornComb.Overflow; results in range are exact.
// Sums of random combinations, small ones (merged in one pass) and large
// ones (added entry by entry), against coefficients added up one by one:
// the same entries, zeros dropped, and Overflow where a coefficient or the
// constant leaves the range.  The results stay usable maps.
TEST(VornComb, AdditionAgreesWithEntryByEntrySums) {
  SeededRng r(2, 5);
  auto num = [&]() -> int32_t {
    if (r.chance(4)) return r.chance(50) ? Int31::max - r.below(2) : Int31::min + r.below(2);
    return r.below(7) - 3;
  };
  auto term = [&](std::map<int32_t, int64_t>& ref, int64_t& k) {
    std::vector<std::pair<int32_t, int32_t>> xs;
    const int most = r.chance(15) ? 14 : 6;
    for (int32_t x = 0; x < 14; x++)
      if (r.below(14) < most) xs.push_back({x, num()});
    const int32_t c = num();
    for (auto [x, v] : xs) ref[x] += v;
    k += c;
    return comb(c, xs);
  };
  int overflows = 0, large = 0;
  for (int i = 0; i < 5000; i++) {
    std::map<int32_t, int64_t> ref;
    int64_t k = 0;
    T a = term(ref, k), b = term(ref, k);
    large += C::cardinal_term(a) > 8 || C::cardinal_term(b) > 8;
    bool over = !Int31::fits(k);
    std::vector<std::pair<int32_t, int32_t>> want;
    for (auto [x, v] : ref) {
      over = over || !Int31::fits(v);
      if (v != 0) want.push_back({x, static_cast<int32_t>(v)});
    }
    if (over) {
      EXPECT_EQ(failure_of([&] { C::add_term(a, b); }), "VornComb.Overflow") << i;
      overflows++;
      continue;
    }
    T s = C::add_term(a, b);
    EXPECT_EQ(s.k, k) << i;
    EXPECT_EQ(C::entries(s), want) << i;
    T again = C::add_term(s, C::term_of_var(20));  // the map takes further entries
    EXPECT_EQ(C::cardinal_term(again), static_cast<int>(want.size()) + 1) << i;
  }
  EXPECT_GT(overflows, 0);
  EXPECT_GT(large, 0);
}

TEST(VornComb, CheckedArithmeticRaisesOverflow) {
  const int32_t mx = Int31::max, mn = Int31::min;
  struct Case {
    const char* what;
    std::function<T()> f;
    bool overflows;
  };
  std::vector<Case> cases = {
      {"max + 1", [&] { return C::add_term(C::term_of_num(mx), C::term_of_num(1)); }, true},
      {"min + min", [&] { return C::add_term(C::term_of_num(mn), C::term_of_num(mn)); }, true},
      {"max + -1", [&] { return C::add_term(C::term_of_num(mx), C::term_of_num(-1)); }, false},
      {"constants overflow, coefficients do not",
       [&] { return C::add_term(comb(mx, {{1, 1}}), comb(1, {{1, 1}})); }, true},
      {"coefficient sum", [&] { return C::add_term(comb(0, {{1, mx}}), comb(0, {{1, 1}})); }, true},
      {"max - min", [&] { return C::sub_term(C::term_of_num(0), C::term_of_num(mn)); }, true},
      {"negating min", [&] { return C::minus_term(C::term_of_num(mn)); }, true},
      {"negating a min coefficient", [&] { return C::minus_term(comb(0, {{2, mn}})); }, true},
      {"2 * 536870912", [&] { return C::mult_term(2, C::term_of_num(536870912)); }, true},
      {"2 * coefficient", [&] { return C::mult_term(2, comb(0, {{3, 536870912}})); }, true},
      {"-2 * 536870912", [&] { return C::mult_term(-2, C::term_of_num(536870912)); }, false},
      {"-1 * max", [&] { return C::minus_term(C::term_of_num(mx)); }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.overflows) {
      EXPECT_EQ(failure_of(c.f), "VornComb.Overflow");
      EXPECT_THROW(c.f(), VornComb::Overflow);
    } else {
      EXPECT_EQ(failure_of(c.f), "");
    }
  }
  EXPECT_EQ(C::const_of(C::mult_term(-2, C::term_of_num(536870912))), mn);
}

TEST(VornComb, ShowComb) {
  EXPECT_EQ(shown(C::zero()), "0");
  EXPECT_EQ(shown(comb(3, {{5, -1}, {1, 2}})), "3+2*[1]+-1*[5]");
  EXPECT_EQ(shown(comb(-4, {})), "-4");
}

}  // namespace
