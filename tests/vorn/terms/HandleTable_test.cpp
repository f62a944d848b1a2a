// Handle-keyed tables: shadowing bindings, the pinned bucket layout that
// decides iteration order, and growth.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "HandleTable.h"
#include "VornDag.h"

namespace {
// A key whose id the test chooses.
struct Key {
  // The id the table keys on. In these tests a key's bucket is its id modulo the bucket count:
  // with 7 buckets, 3 and 10 share bucket 3, and 0, 7 and 14 share bucket 0.
  int32_t n;
  int32_t id() const { return n; }
};
using Table = HandleTable<Key, int>;

// Collects (id, value) pairs in the order iter visits them, so the tests can compare iteration
// order directly.
std::vector<std::pair<int, int>> bindings(const Table& t) {
  std::vector<std::pair<int, int>> r;
  t.iter([&](const Key& k, int v) { r.push_back({k.n, v}); });
  return r;
}
using Pairs = std::vector<std::pair<int, int>>;
}  // namespace

TEST(HandleTable, BindingsShadowAndUnshadow) {
  Table t(7);
  // A lookup of an absent key throws VornFail::Fatal instead of returning a default.
  EXPECT_THROW(t.find(Key{3}), VornFail::Fatal);
  t.add(Key{3}, 1);
  t.add(Key{3}, 2);
  t.add(Key{10}, 9);  // same bucket as 3
  EXPECT_EQ(t.find(Key{3}), 2);
  // Both bindings of 3 are kept, newest first; the older one is shadowed, not overwritten.
  EXPECT_EQ(t.find_all(Key{3}), (std::vector<int>{2, 1}));
  // Counts bindings, not distinct keys: two for 3 plus one for 10 gives 3.
  EXPECT_EQ(t.length(), 3u);
  // Only the newest binding of 3 changes; the shadowed 1 is untouched.
  t.replace(Key{3}, 5);
  EXPECT_EQ(t.find_all(Key{3}), (std::vector<int>{5, 1}));
  // Drops only the newest binding, so the older value 1 is visible again.
  t.remove(Key{3});
  EXPECT_EQ(t.find(Key{3}), 1);
  t.remove(Key{3});
  EXPECT_FALSE(t.mem(Key{3}));
  t.remove(Key{3});  // absent: nothing happens
  EXPECT_EQ(t.length(), 1u);
  t.replace(Key{4}, 7);  // absent: added
  EXPECT_EQ(t.find(Key{4}), 7);

  // The copy does not share bindings with t: adding to it leaves t's binding of 4 at 7.
  Table copy = t;
  copy.add(Key{4}, 8);
  EXPECT_EQ(t.find(Key{4}), 7);
  EXPECT_EQ(copy.find(Key{4}), 8);
  t.clear();
  EXPECT_EQ(t.length(), 0u);
  EXPECT_FALSE(t.mem(Key{10}));
  // Clearing drops bindings but keeps the bucket count.
  EXPECT_EQ(t.bucket_count(), 7u);
}

TEST(HandleTable, IteratesBucketsInIndexOrderLatestFirst) {
  Table t(7);
  for (int id : {9, 7, 0, 14, 2}) t.add(Key{id}, id * 10);
  // Buckets 0: 14, 0, 7 (latest first); 2: 2, 9.
  EXPECT_EQ(bindings(t), (Pairs{{14, 140}, {0, 0}, {7, 70}, {2, 20}, {9, 90}}));
  // fold walks in the same order as iter: 0 → 14 → 1400 → 140007 → 14000702 → 1400070209.
  EXPECT_EQ(t.fold([](const Key& k, int, int acc) { return acc * 100 + k.n; }, 0), 1400070209);
}

TEST(HandleTable, GrowsTo2bPlus1AndKeepsLatestFirst) {
  Table t(7);
  // 16 and 1 lie in different buckets of 7 but share bucket 1 of 15;
  // 1 was added after 16, so it stays in front after the growth.
  t.add(Key{16}, 0);
  t.add(Key{1}, 0);
  for (int id = 2; id <= 14; ++id) {
    EXPECT_EQ(t.bucket_count(), 7u);
    t.add(Key{id}, 0);
  }
  // The table grows once the length passes twice the bucket count, to 2b+1: the 15th binding takes
  // 7 buckets to 15.
  EXPECT_EQ(t.length(), 15u);
  EXPECT_EQ(t.bucket_count(), 15u);
  // With 15 buckets, 16 falls into bucket 1 behind 1, and 2..14 each have their own bucket.
  Pairs expected{{1, 0}, {16, 0}};
  for (int id = 2; id <= 14; ++id) expected.push_back({id, 0});
  EXPECT_EQ(bindings(t), expected);
  // Next growth after 31 bindings.
  for (int id = 100; id < 116; ++id) t.add(Key{id}, 0);
  EXPECT_EQ(t.length(), 31u);
  EXPECT_EQ(t.bucket_count(), 31u);
  t.remove(Key{100});
  // Re-adding brings the length back to 31, which is below 62, so no growth.
  t.add(Key{100}, 0);
  EXPECT_EQ(t.bucket_count(), 31u);
  for (int id = 200; id < 231; ++id) t.add(Key{id}, 0);
  EXPECT_EQ(t.length(), 62u);
  EXPECT_EQ(t.bucket_count(), 31u);
  t.add(Key{231}, 0);
  EXPECT_EQ(t.bucket_count(), 63u);
}

TEST(HandleTable, ManyRemovalsKeepTheTableSound) {
  Table t(3);
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 100; ++i) t.add(Key{i}, round);
    for (int i = 0; i < 100; ++i) t.remove(Key{i});
  }
  EXPECT_EQ(t.length(), 0u);
  // After 5000 adds and 5000 removals, entries stays at 200 or fewer, so removed bindings do not
  // pile up.
  EXPECT_LE(t.entries.size(), 200u);
  for (int i = 0; i < 10; ++i) t.add(Key{i}, i);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t.find(Key{i}), i);
}

TEST(HandleTable, TermHandlesAreKeyedById) {
  using namespace VornDag;
  ExpressionOps::Table<int> te(251);
  PredicateOps::Table<int> tp(251);
  Expression x = eVariable("ht_x");
  Predicate p = pAtom("ht_x");
  te.add(x, 1);
  tp.add(p, 2);
  // A newly built equal term has the same id, so it finds the binding made through the first
  // handle.
  EXPECT_EQ(te.find(eVariable("ht_x")), 1);
  EXPECT_EQ(tp.find(pAtom("ht_x")), 2);
  EXPECT_FALSE(te.mem(eVariable("ht_y")));
}
