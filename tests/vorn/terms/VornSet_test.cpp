// Both persistent set modules against std::set: random updates branching off
// random older versions, with every version re-checked at the end so that an
// update that disturbed a shared subtree shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VornFail.h"
#include "VornPSet.h"
#include "VornSet.h"
#include "tree_check.h"

namespace {

template <class S>
class SetModel : public ::testing::Test {};

using Flavours = ::testing::Types<VornSet::Poly<int>, VornPSet::Poly<int>>;
TYPED_TEST_SUITE(SetModel, Flavours);

template <class S>
std::vector<int> listed(const typename S::t& s) {
  return S::elements(s);
}

template <class S>
void expect_same(const typename S::t& s, const std::set<int>& m) {
  // The accumulator acc * 3 + x depends on order: {1, 2} gives 5 when visited ascending but 7 when
  // visited descending. So fold must visit the elements in ascending order.
  ASSERT_TRUE((tree_check::well_formed<VornCompare::Poly<int>, int, VornTree::Unit>(s)));
  EXPECT_EQ(S::elements(s), std::vector<int>(m.begin(), m.end()));
  EXPECT_EQ(S::cardinal(s), static_cast<int>(m.size()));
  EXPECT_EQ(S::is_empty(s), m.empty());
  std::vector<int> seen;
  S::iter([&](int x) { seen.push_back(x); }, s);
  EXPECT_EQ(seen, std::vector<int>(m.begin(), m.end()));
  EXPECT_EQ(S::fold([](int x, long acc) { return acc * 3 + x; }, s, 0L),
            std::accumulate(m.begin(), m.end(), 0L, [](long acc, int x) { return acc * 3 + x; }));
}

TYPED_TEST(SetModel, AgreesWithStdSetAndKeepsOldVersions) {
  using S = TypeParam;
  std::mt19937 rng(4242);
  // With a fixed seed, eight-way choice: three eighths add, and one eighth each for remove, union,
  // intersection, difference and split.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<typename S::t> sets{S::empty()};
  std::vector<std::set<int>> models{{}};
  for (int step = 0; step < 1500; step++) {
    int a = pick(static_cast<int>(sets.size()));
    int b = pick(static_cast<int>(sets.size()));
    int x = pick(80);
    typename S::t s;
    std::set<int> m;
    const std::set<int>& ma = models[a];
    const std::set<int>& mb = models[b];
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        s = S::add(x, sets[a]);
        m = ma;
        m.insert(x);
        break;
      case 3:
        s = S::remove(x, sets[a]);
        m = ma;
        m.erase(x);
        break;
      case 4:
        s = S::union_(sets[a], sets[b]);
        m = ma;
        m.insert(mb.begin(), mb.end());
        break;
      case 5:
        s = S::inter(sets[a], sets[b]);
        std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(m, m.end()));
        break;
      case 6:
        s = S::diff(sets[a], sets[b]);
        std::set_difference(ma.begin(), ma.end(), mb.begin(), mb.end(), std::inserter(m, m.end()));
        break;
      default: {
        // split gives the elements below x, whether x was present and the elements above x.
        // Joining the halves must give the original set without x.
        auto [lo, present, hi] = S::split(x, sets[a]);
        EXPECT_EQ(present, ma.count(x) == 1);
        expect_same<S>(lo, std::set<int>(ma.begin(), ma.lower_bound(x)));
        expect_same<S>(hi, std::set<int>(ma.upper_bound(x), ma.end()));
        s = S::union_(hi, lo);
        m = ma;
        m.erase(x);
      }
    }
    expect_same<S>(s, m);
    sets.push_back(s);
    models.push_back(m);
    if (this->HasFailure()) return;
  }
  for (size_t i = 0; i < sets.size(); i++) {
    expect_same<S>(sets[i], models[i]);
    if (this->HasFailure()) return;
  }
  // queries between random versions
  for (int q = 0; q < 400; q++) {
    int a = pick(static_cast<int>(sets.size())), b = pick(static_cast<int>(sets.size()));
    int x = pick(80);
    const std::set<int>& ma = models[a];
    const std::set<int>& mb = models[b];
    EXPECT_EQ(S::mem(x, sets[a]), ma.count(x) == 1);
    // compare follows the lexicographic order of the ascending element sequences and gives -1, 0
    // or 1.
    int want = std::lexicographical_compare(ma.begin(), ma.end(), mb.begin(), mb.end())   ? -1
               : std::lexicographical_compare(mb.begin(), mb.end(), ma.begin(), ma.end()) ? 1
                                                                                          : 0;
    EXPECT_EQ(S::compare(sets[a], sets[b]), want);
    EXPECT_EQ(S::equal(sets[a], sets[b]), ma == mb);
    EXPECT_EQ(S::subset(sets[a], sets[b]), std::includes(mb.begin(), mb.end(), ma.begin(), ma.end()));
    auto even = [](int v) { return v % 2 == 0; };
    std::set<int> evens, odds;
    for (int v : ma) (even(v) ? evens : odds).insert(v);
    expect_same<S>(S::filter(even, sets[a]), evens);
    auto [yes, no] = S::partition(even, sets[a]);
    expect_same<S>(yes, evens);
    expect_same<S>(no, odds);
    EXPECT_EQ(S::for_all(even, sets[a]), odds.empty());
    EXPECT_EQ(S::exists(even, sets[a]), !evens.empty());
    if (!ma.empty()) {
      EXPECT_EQ(S::min_elt(sets[a]), *ma.begin());
      EXPECT_EQ(S::max_elt(sets[a]), *ma.rbegin());
    }
  }
}

TYPED_TEST(SetModel, LargeAscendingInsertionStaysShallow) {
  using S = TypeParam;
  typename S::t s = S::empty();
  // Ascending insertion would turn an unbalanced tree into a list, so the height bound below
  // checks that rebalancing works.
  for (int i = 0; i < 20000; i++) s = S::add(i, s);
  EXPECT_TRUE((tree_check::well_formed<VornCompare::Poly<int>, int, VornTree::Unit>(s)));
  // With children heights differing by at most 2, a tree of height h holds at
  // least N(h) = 1 + N(h-1) + N(h-3) nodes (N(1..3) = 1, 2, 3), and N(26) > 20000.
  EXPECT_LE(s->h, 25);
  // Removing the 10000 even numbers must leave 10000 elements and a well-formed tree.
  for (int i = 0; i < 20000; i += 2) s = S::remove(i, s);
  EXPECT_EQ(S::cardinal(s), 10000);
  EXPECT_TRUE((tree_check::well_formed<VornCompare::Poly<int>, int, VornTree::Unit>(s)));
}

TYPED_TEST(SetModel, AddingAPresentElementReturnsTheSameSet) {
  using S = TypeParam;
  typename S::t s = S::add(2, S::add(1, S::singleton(3)));
  // Adding a present element or removing an absent one returns the very same handle, not a new
  // copy.
  EXPECT_EQ(S::add(2, s), s);
  EXPECT_EQ(S::remove(7, s), s);
}

TYPED_TEST(SetModel, EmptySetHasNoExtremes) {
  using S = TypeParam;
  // On the empty set both min_elt and max_elt throw a Fatal whose text is Not_found.
  for (auto f : {&S::min_elt, &S::max_elt}) {
    try {
      f(S::empty());
      ADD_FAILURE() << "expected Not_found";
    } catch (const VornFail::Fatal& e) {
      EXPECT_EQ(e.render(), "Not_found");
    }
  }
}

// Turns a result into its decimal text, or a failure into its rendered text, so each case compares
// one string.
std::string not_found_or(std::function<int()> f) {
  try {
    return std::to_string(f());
  } catch (const VornFail::Fatal& e) {
    return e.render();
  }
}

TEST(VornSet, BoundSearchesStopAtTheFirstFittingElementOnThePath) {
  using S = VornSet::Poly<int>;
  // glb(7) is 5: the path leaves 10 to the left and stops at 5, above 7.
  // Inserted in this order the root is 10, with {5, 7} on the left and {20} on the right.
  S::t s = S::empty();
  for (int x : {10, 20, 5, 7}) s = S::add(x, s);
  ASSERT_EQ(s->k, 10);
  ASSERT_EQ(S::elements(s->l), (std::vector<int>{5, 7}));
  // lub takes the first element on the path that is >= x and glb the first that is <= x. So lub(1)
  // and lub(6) stop at the root 10, and glb(30) and glb(20) do the same. lub(25) passes 10 and 20
  // and runs off the right side. glb(4) passes 10 and 5 and runs off the left side.
  struct {
    const char* op;
    int x;
    std::string want;
  } cases[] = {
      {"lub", 6, "10"},  {"lub", 10, "10"}, {"lub", 15, "20"}, {"lub", 25, "Not_found"}, {"lub", 1, "10"},
      {"glb", 30, "10"}, {"glb", 7, "5"},   {"glb", 4, "Not_found"}, {"glb", 20, "10"},
  };
  for (auto& c : cases) {
    std::string got = not_found_or([&] { return std::string(c.op) == "lub" ? S::lub(c.x, s) : S::glb(c.x, s); });
    EXPECT_EQ(got, c.want) << c.op << "(" << c.x << ")";
  }
  EXPECT_EQ(not_found_or([&] { return S::lub(0, S::empty()); }), "Not_found");
}

TEST(VornPSet, OfListAddsFirstToLast) {
  using S = VornPSet::Poly<int>;
  // The repeated 3 collapses into one, and the elements come out sorted.
  S::t s = S::of_list(std::vector<int>{3, 1, 3, 2});
  EXPECT_EQ(S::elements(s), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(S::is_empty(S::of_list(std::vector<int>{})));
}

TEST(VornSet, PolyOrdersStringsBytewiseAndTuplesFieldByField) {
  using S = VornSet::Poly<std::string>;
  S::t s = S::empty();
  for (const char* w : {"b", "ab", "a", "\xff", "B", ""}) s = S::add(w, s);
  // Bytes compare unsigned: "" < "B" < "a" < "ab" < "b" < "\xff".
  EXPECT_EQ(S::elements(s), (std::vector<std::string>{"", "B", "a", "ab", "b", "\xff"}));
  using P = VornPSet::Poly<std::pair<int, std::vector<int>>>;
  P::t p = P::of_list(std::vector<std::pair<int, std::vector<int>>>{{1, {2}}, {0, {5}}, {1, {}}, {1, {2, 0}}});
  // Pairs compare by their first field, then by the vectors element by element, with a shorter
  // prefix first: {} < {2} < {2, 0}.
  EXPECT_EQ(P::elements(p), (std::vector<std::pair<int, std::vector<int>>>{{0, {5}}, {1, {}}, {1, {2}}, {1, {2, 0}}}));
}

}  // namespace
