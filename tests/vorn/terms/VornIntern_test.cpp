// The content set that places keys next to their newest child: keys sharing
// one anchor beyond a window's room, hash tags that collide, anchors far
// past the table's end, and the term layer's many parents of one node.  The
// flat map's single-probe binding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornIntern.h"

namespace {

// A cell is a key (anchor, value); cells are numbered in insertion order.
struct Cell {
  int64_t anchor;
  int64_t value;
};
struct CellAt {
  std::vector<Cell>* cells;
  const Cell& operator()(uint32_t i) const { return (*cells)[i]; }
};
using Set = VornIntern::AnchorSet<Cell, CellAt>;

// Adds the key unless present; the index of its cell.
uint32_t intern(Set& set, std::vector<Cell>& cells, Cell k, uint64_t h) {
  Set::Pos pos;
  auto eq = [&](const Cell& c) { return c.anchor == k.anchor && c.value == k.value; };
  if (const Cell* c = set.find(h, k.anchor, eq, &pos)) return static_cast<uint32_t>(c - cells.data());
  cells.push_back(k);
  set.insert(pos, static_cast<uint32_t>(cells.size() - 1), h);
  return static_cast<uint32_t>(cells.size() - 1);
}

TEST(AnchorSet, EveryKeyIsFoundAgainAndDistinctKeysStayApart) {
  struct Case {
    const char* what;
    int64_t anchors;    // anchors 0 .. anchors-1 (-1: keys without anchor)
    int64_t perAnchor;  // keys per anchor
    bool sameHash;      // every key hashes alike (tags always agree)
  };
  const Case cases[] = {
      {"one key per anchor", 5000, 1, false},
      {"full windows spill", 3, 100, false},
      {"colliding tags", 40, 30, true},
      {"no anchor", -1, 300, false},
      {"anchors far past the table", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Cell> cells;
    cells.reserve(100000);
    Set set{CellAt{&cells}};
    std::vector<Cell> keys;
    if (c.anchors < 0)
      for (int64_t v = 0; v < c.perAnchor; ++v) keys.push_back({-1, v});
    else if (c.perAnchor == 1 && c.anchors == 1)
      for (int64_t a : {int64_t{70000}, int64_t{3}, int64_t{1} << 20}) keys.push_back({a, a});
    else
      for (int64_t v = 0; v < c.perAnchor; ++v)
        for (int64_t a = 0; a < c.anchors; ++a) keys.push_back({a, v});
    auto hash = [&](const Cell& k) {
      return c.sameHash ? uint64_t{0x1234} << 32 : VornIntern::mix(static_cast<uint64_t>(k.anchor), static_cast<uint64_t>(k.value));
    };
    std::vector<uint32_t> first;
    for (const Cell& k : keys) first.push_back(intern(set, cells, k, hash(k)));
    ASSERT_EQ(cells.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(first[i], i);
      EXPECT_EQ(intern(set, cells, keys[i], hash(keys[i])), i);
    }
    EXPECT_EQ(cells.size(), keys.size());
  }
}

TEST(AnchorSet, ManyParentsOfOneNodeAreSharedAndNumberedInOrder) {
  using namespace VornDag;
  Predicate hub = pAtom("anchor_hub");
  std::vector<Predicate> parents;
  for (int i = 0; i < 200; ++i) {
    Predicate leaf = pAtom("anchor_leaf" + std::to_string(i));
    Predicate newest = pNot(hub);
    Predicate p = pOr({leaf, newest});
    if (!parents.empty()) {
      EXPECT_EQ(p.id(), parents.back().id() + 2);  // the leaf, then p
    }
    parents.push_back(p);
  }
  for (int i = 0; i < 200; ++i) {
    Predicate leaf = pAtom("anchor_leaf" + std::to_string(i));
    Predicate again = pOr({leaf, pNot(hub)});
    EXPECT_EQ(again, parents[static_cast<size_t>(i)]);
  }
}

struct IntHash {
  uint64_t operator()(uint64_t k) const { return k & 7; }  // few homes: long probe runs
};

TEST(FlatMap, FindOrInsertBindsOnceAndKeepsBindingsAsItGrows) {
  VornIntern::FlatMap<uint64_t, int, IntHash> m;
  int made = 0;
  for (uint64_t k = 0; k < 500; ++k) EXPECT_EQ(m.find_or_insert(k, [&] { return made++; }), static_cast<int>(k));
  for (uint64_t k = 0; k < 500; ++k) EXPECT_EQ(m.find_or_insert(k, [&] { return made++; }), static_cast<int>(k));
  EXPECT_EQ(made, 500);  // no second binding
  ASSERT_NE(m.find(499), nullptr);
  EXPECT_EQ(*m.find(499), 499);
  EXPECT_EQ(m.find(500), nullptr);
  m.reset();
  EXPECT_EQ(m.find(3), nullptr);
  EXPECT_EQ(m.find_or_insert(3, [] { return 42; }), 42);
}

}  // namespace
