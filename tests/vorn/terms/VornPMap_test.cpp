// The persistent map against std::map: random bindings and removals off
// random older versions, every version re-checked at the end.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "VornFail.h"
#include "VornPMap.h"
#include "tree_check.h"

namespace {

using M = VornPMap::Poly<int>;
using Map = M::t<std::string>;

void expect_same(const Map& m, const std::map<int, std::string>& want) {
  // The tree shape is checked first. Then iter must list the bindings in ascending key order like
  // std::map, and fold must visit them in that same order, which the order-dependent string
  // concatenation shows.
  ASSERT_TRUE((tree_check::well_formed<VornCompare::Poly<int>, int, std::string>(m)));
  std::vector<std::pair<int, std::string>> got;
  M::iter([&](int k, const std::string& v) { got.emplace_back(k, v); }, m);
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>(want.begin(), want.end())));
  EXPECT_EQ(M::fold([](int k, const std::string& v, std::string acc) { return acc + std::to_string(k) + v; }, m,
                    std::string()),
            [&] {
              std::string s;
              for (auto& [k, v] : want) s += std::to_string(k) + v;
              return s;
            }());
}

// Each step updates a randomly chosen earlier version, so the versions share subtrees. The fixed
// seed makes the run repeatable, and about a quarter of the steps are removals.
TEST(VornPMap, AgreesWithStdMapAndKeepsOldVersions) {
  std::mt19937 rng(99);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<Map> maps{M::empty<std::string>()};
  std::vector<std::map<int, std::string>> models{{}};
  for (int step = 0; step < 2000; step++) {
    int a = pick(static_cast<int>(maps.size()));
    int k = pick(60);
    std::map<int, std::string> m = models[a];
    Map next;
    if (pick(4) == 0) {
      next = M::remove(k, maps[a]);
      m.erase(k);
    } else {
      std::string v = "v" + std::to_string(step);
      next = M::add(k, v, maps[a]);
      m[k] = v;
    }
    expect_same(next, m);
    maps.push_back(next);
    models.push_back(m);
    // Stopping at the first failure keeps one fault from repeating over thousands of steps.
    if (HasFailure()) return;
  }
  for (size_t i = 0; i < maps.size(); i++) {
    expect_same(maps[i], models[i]);
    // Only keys 0, 7, ..., 56 are probed in each version.
    for (int k = 0; k < 60; k += 7) {
      auto it = models[i].find(k);
      EXPECT_EQ(M::mem(k, maps[i]), it != models[i].end());
      if (it != models[i].end()) {
        EXPECT_EQ(M::find(k, maps[i]), it->second);
      }
    }
    if (HasFailure()) return;
  }
}

TEST(VornPMap, AddReplacesAndFindOfAnAbsentKeyIsNotFound) {
  Map m = M::add(1, std::string("one"), M::empty<std::string>());
  // Adding to a key that is already bound replaces its value in the new version only; m still
  // gives "one".
  Map m2 = M::add(1, std::string("uno"), m);
  EXPECT_EQ(M::find(1, m2), "uno");
  EXPECT_EQ(M::find(1, m), "one");
  try {
    // A missing key throws a Fatal whose text is Not_found, not a default value.
    M::find(2, m2);
    FAIL() << "expected Not_found";
  } catch (const VornFail::Fatal& e) {
    EXPECT_EQ(e.render(), "Not_found");
  }
}

TEST(VornPMap, MapAndMapiKeepKeysAndMayChangeTheValueType) {
  Map m = M::empty<std::string>();
  // Key k is bound to k copies of 'x', so each length equals its key and mapi gives 9 + 9 = 18 for
  // key 9.
  for (int k : {5, 1, 9, 3}) m = M::add(k, std::string(static_cast<size_t>(k), 'x'), m);
  M::t<size_t> lens = M::map([](const std::string& v) { return v.size(); }, m);
  M::t<int> sums = M::mapi([](int k, const std::string& v) { return k + static_cast<int>(v.size()); }, m);
  std::vector<std::pair<int, size_t>> got;
  M::iter([&](int k, size_t v) { got.emplace_back(k, v); }, lens);
  EXPECT_EQ(got, (std::vector<std::pair<int, size_t>>{{1, 1}, {3, 3}, {5, 5}, {9, 9}}));
  EXPECT_EQ(M::find(9, sums), 18);
  EXPECT_TRUE((tree_check::well_formed<VornCompare::Poly<int>, int, int>(sums)));
}

}  // namespace
