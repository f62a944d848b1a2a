// Symbol scopes: the versioned-name helpers, the range lattice and the scope
// of each version over a formula list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornScopes.h"
#include "dag_terms.h"
#include "failure_text.h"

namespace {

using namespace VornDag;
using dagterms::num;
using dagterms::var;
using VornScopes::PartitionRange;

// A formula mentioning each of the names.
Predicate mentions(std::initializer_list<std::string> names) {
  // Each name becomes its own conjunct n <= 0, so a name counts as mentioned by the formula; with
  // no names the result is an empty conjunction.
  std::vector<Predicate> l;
  for (const std::string& n : names) {
    Predicate p = pLeq(var(n), num(0));
    l.push_back(p);
  }
  return pAnd(l);
}

TEST(Scopes, Names) {
  // The split is at the last '#': "a#b#12" keeps "a#b" as the base and parses 12, and a signed
  // version such as -3 is accepted.
  EXPECT_EQ(VornScopes::split_ssa_id("a#b#12"), (std::pair<std::string, int32_t>{"a#b", 12}));
  EXPECT_EQ(VornScopes::split_ssa_id("x#-3"), (std::pair<std::string, int32_t>{"x", -3}));
  EXPECT_EQ(VornScopes::make_ssa_id("a", 7), "a#7");
  // Only the presence of a '#' is checked, so a bare "#" qualifies.
  EXPECT_TRUE(VornScopes::is_ssa_id("#"));
  EXPECT_TRUE(VornScopes::is_ssa_id("a#b"));
  EXPECT_FALSE(VornScopes::is_ssa_id("ab"));
  EXPECT_EQ(failure_of([] { VornScopes::split_ssa_id("ab"); }), "Not_found");
  // An empty, non-numeric, sign-only or too-large suffix fails in the integer parse rather than in
  // the split.
  for (const char* bad : {"x#", "x#1a", "x#-", "x#99999999999"})
    EXPECT_EQ(failure_of([&] { VornScopes::split_ssa_id(bad); }), "Failure(\"int_of_string\")") << bad;
}

TEST(Scopes, RangeLattice) {
  // Bottom is the empty range (lo above hi), so joining it changes nothing and joining into it
  // copies the other range.
  PartitionRange bottom = VornScopes::range_bottom(), top = VornScopes::range_top();
  EXPECT_EQ(bottom.hi, Int31::min);
  EXPECT_EQ(bottom.lo, Int31::max);
  EXPECT_EQ(top.hi, Int31::max);
  EXPECT_EQ(top.lo, Int31::min);
  // The braces fill hi first, then lo: {4, 2} is the range 2..4.
  PartitionRange r{4, 2};
  VornScopes::range_join(r, VornScopes::range_bottom());
  EXPECT_EQ(r.lo, 2);
  EXPECT_EQ(r.hi, 4);
  PartitionRange e = VornScopes::range_bottom();
  VornScopes::range_join(e, r);
  EXPECT_EQ(e.lo, 2);
  EXPECT_EQ(e.hi, 4);
  // A join widens the first range only.
  PartitionRange s{7, 6};
  // Joining 6..7 into 2..4 gives lo = min(2, 6) = 2 and hi = max(4, 7) = 7.
  VornScopes::range_join(r, s);
  EXPECT_EQ(r.lo, 2);
  EXPECT_EQ(r.hi, 7);
  EXPECT_EQ(s.lo, 6);
  // The table hands out one record per key, empty at first, shared after.
  VornScopes::RangeTable t;
  // A first lookup inserts a bottom record and returns a reference to it.
  PartitionRange& fresh = VornScopes::range_hash_find(t, "k");
  EXPECT_EQ(fresh.lo, Int31::max);
  // Joining 1..3 then 5..5 under "k" gives 1..5 in that single record.
  VornScopes::range_hash_join(t, PartitionRange{3, 1}, "k");
  VornScopes::range_hash_join(t, PartitionRange{5, 5}, "k");
  EXPECT_EQ(VornScopes::range_hash_find(t, "k").lo, 1);
  EXPECT_EQ(VornScopes::range_hash_find(t, "k").hi, 5);
  EXPECT_EQ(t.size(), 1u);
}

TEST(Scopes, ScopesOfVersions) {
  struct Expect {
    std::string name;
    int32_t lo, hi;
  };
  struct Case {
    const char* name;
    std::vector<Predicate> formulas;
    std::vector<Expect> scopes;  // every entry of the table
  };
  Predicate none = pLeq(var("plain"), num(1));
  // A scope starts at version 0's formula 0 or at the first mention, and ends where the next
  // version of the base first appears, or at the last formula index.
  std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"next version stops the scope", {mentions({"x#0"}), none, mentions({"x#1"}), none}, {{"x#0", 0, 2}, {"x#1", 2, 3}}},
      {"last version runs to the end", {none, mentions({"y#3"}), mentions({"y#3"}), none, none}, {{"y#3", 1, 4}}},
      {"version 0 starts at formula 0", {none, none, mentions({"z#0", "q"})}, {{"z#0", 0, 2}}},
      {"versions of two bases", {mentions({"a#1", "b#5"}), mentions({"a#2"}), mentions({"b#6", "a#1"})},
       {{"a#1", 0, 1}, {"a#2", 1, 2}, {"b#5", 0, 2}, {"b#6", 2, 2}}},
  };
  for (const Case& c : cases) {
    VornScopes::RangeTable t = VornScopes::ssa_scopes(c.formulas);
    // Names without '#', such as "plain" and "q", get no entry, which this size check enforces.
    EXPECT_EQ(t.size(), c.scopes.size()) << c.name;
    for (const Expect& e : c.scopes) {
      auto it = t.find(e.name);
      ASSERT_NE(it, t.end()) << c.name << ": " << e.name;
      EXPECT_EQ(it->second.lo, e.lo) << c.name << ": " << e.name;
      EXPECT_EQ(it->second.hi, e.hi) << c.name << ": " << e.name;
    }
  }
  // build_range alone: the hull of the mentioning formulas.
  VornScopes::RangeTable h = VornScopes::build_range({none, mentions({"w#2"}), none, mentions({"w#2"})});
  // Without the version rule the range is just the hull of indices 1 and 3.
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h["w#2"].lo, 1);
  EXPECT_EQ(h["w#2"].hi, 3);
  EXPECT_EQ(failure_of([&] { VornScopes::ssa_scopes({mentions({"v#x"})}); }), "Failure(\"int_of_string\")");
}

}  // namespace
