// List, printing and text-splitting helpers.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HandleTable.h"
#include "VornFail.h"
#include "VornMisc.h"
#include "failure_text.h"

namespace {

using V = std::vector<int>;
using S = std::vector<std::string>;

TEST(VornMisc, ListsAsSets) {
  // add puts a new element at the front and returns the list unchanged when the element is already
  // there. union_ adds each element of the second list to the front in turn: 2 is already present,
  // then 3 and then 4 go in front, giving 4, 3, 1, 2.
  EXPECT_EQ(VornMisc::add(V{1, 2, 3}, 3), (V{1, 2, 3}));
  EXPECT_EQ(VornMisc::add(V{1, 2, 3}, 4), (V{4, 1, 2, 3}));
  EXPECT_EQ(VornMisc::union_(V{1, 2}, V{2, 3, 4}), (V{4, 3, 1, 2}));
  EXPECT_EQ(VornMisc::union_(V{}, V{5, 5, 6}), (V{6, 5}));
  // compact behaves like adding each element to an empty list, so the result is reversed and has
  // no repeats: 1, 2, (1), 3 gives 3, 2, 1. difference and intersection keep the first list's
  // repeats and its order.
  EXPECT_EQ(VornMisc::compact(V{1, 2, 1, 3}), (V{3, 2, 1}));
  EXPECT_EQ(VornMisc::difference(V{1, 2, 2, 3}, V{2, 9}), (V{1, 3}));
  EXPECT_EQ(VornMisc::intersection(V{1, 2, 2, 3}, V{2}), (V{2, 2}));
  EXPECT_TRUE(VornMisc::subsetOf(V{}, V{}));
  EXPECT_TRUE(VornMisc::subsetOf(V{3, 1, 3}, V{1, 2, 3}));
  EXPECT_FALSE(VornMisc::subsetOf(V{4}, V{1, 2, 3}));
}

TEST(VornMisc, PairsTriplesAndOptions) {
  // swap exchanges the two values and also their types.
  EXPECT_EQ(VornMisc::swap(std::pair<int, std::string>{1, "a"}), (std::pair<std::string, int>{"a", 1}));
  auto t = std::make_tuple(1, std::string("y"), 3.5);
  EXPECT_EQ(VornMisc::fst3(t), 1);
  EXPECT_EQ(VornMisc::snd3(t), "y");
  EXPECT_EQ(VornMisc::thd3(t), 3.5);
  std::vector<std::optional<int>> opts{std::nullopt, 4, std::nullopt, 7};
  // nullopt entries are dropped and the rest keep their order.
  EXPECT_EQ(VornMisc::list_gather_option(opts), (V{4, 7}));
  auto half = [](int x) -> std::optional<int> { return x % 2 == 0 ? std::optional<int>(x / 2) : std::nullopt; };
  // The first element with a result wins: 8 gives 4 before 10 is tried.
  EXPECT_EQ(VornMisc::search_list(half, V{1, 3, 8, 10}), 4);
  EXPECT_EQ(VornMisc::search_list(half, V{1, 3}), std::nullopt);
}

TEST(VornMisc, Cutting) {
  auto even = [](int x) { return x % 2 == 0; };
  // chop_list cuts just before the first element that satisfies the predicate. With no match, the
  // second part is empty.
  EXPECT_EQ(VornMisc::chop_list(even, V{1, 3, 4, 5}), (std::pair<V, V>{{1, 3}, {4, 5}}));
  EXPECT_EQ(VornMisc::chop_list(even, V{1, 3}), (std::pair<V, V>{{1, 3}, {}}));
  EXPECT_EQ(VornMisc::filter_cut(even, V{1, 2, 3, 4}), (std::pair<V, V>{{2, 4}, {1, 3}}));
  EXPECT_EQ(VornMisc::truncateList(V{1, 2, 3}, 2), (V{1, 2}));
  EXPECT_EQ(VornMisc::truncateList(V{1, 2, 3}, 0), (V{}));
  // A count that is too large and a negative count give the same failure text.
  for (int n : {3, -1})
    EXPECT_EQ(failure_of([&] { VornMisc::truncateList(V{1, 2}, n); }),
              "Failure(\"truncateList: list too short\")")
        << n;
  auto inverse = [](int x) {
    if (x == 0) throw VornFail::division_by_zero();
    return 12 / x;
  };
  // With first argument 0, the element whose function throws division_by_zero is left out and
  // mapping carries on: 12/1 and 12/3.
  EXPECT_EQ(VornMisc::map_exn(0, inverse, V{1, 0, 3}), (V{12, 4}));
}

TEST(VornMisc, NumbersAndText) {
  EXPECT_EQ(VornMisc::list_add({}), 0);
  EXPECT_EQ(VornMisc::list_add({5, -7, 100}), 98);
  // The sum 1073741823 + 1 already counts as overflow, even though it fits in a 32-bit int.
  EXPECT_EQ(failure_of([] { VornMisc::list_add({1073741823, 1}); }),
            "Failure(\"VornMisc.list_add: integer overflow\")");
  EXPECT_EQ(VornMisc::strList({}), "");
  // Pieces are joined with ", ", and an empty last piece still leaves the trailing separator.
  EXPECT_EQ(VornMisc::strList({"a", "b c", ""}), "a, b c, ");
  for (char c : std::string("0123456789")) EXPECT_TRUE(VornMisc::is_digit(c));
  // Only the ASCII digits pass. '/' and ':' are the bytes just before and after them, and a byte
  // at or above 0x80 is also rejected.
  for (char c : std::string("a/:\x80 ")) EXPECT_FALSE(VornMisc::is_digit(c));
}

TEST(VornMisc, PrintingThroughAPrinter) {
  auto p = [](std::ostream& os, int x) { os << "<" << x << ">"; };
  EXPECT_EQ(VornMisc::to_string_from_printer(p, 7), "<7>");
  auto lp = [&](std::ostream& os, const V& l) { VornMisc::list_printer_from_printer(p, os, l); };
  EXPECT_EQ(VornMisc::to_string_from_printer(lp, V{1, 2, 3}), "[<1>; <2>; <3>]");
  EXPECT_EQ(VornMisc::to_string_from_printer(lp, V{1}), "[<1>]");
  EXPECT_EQ(VornMisc::to_string_from_printer(lp, V{}), "[]");
}

TEST(VornMisc, SplittingText) {
  struct {
    std::string text, re;
    int bound;
    S want;
  } cases[] = {
      {"a,b,c", ",", 0, {"a", "b", "c"}},
      {",a,b", ",", 0, {"a", "b"}},            // a match at the very start is skipped
      {"a,,b", ",", 0, {"a", "", "b"}},        // neighbouring matches leave an empty piece
      {"a,b,", ",", 0, {"a", "b"}},            // nothing after a match at the end
      {"", ",", 0, {}},
      {",", ",", 0, {}},
      {"a  b \t c", "[ \t]+", 0, {"a", "b", "c"}},
      {"a,b,c,d", ",", 2, {"a", "b,c,d"}},
      {"a,b,c,d", ",", 1, {"a,b,c,d"}},
      {",a,b", ",", 1, {"a,b"}},
      {"abc", "x*", 0, {"a", "b", "c"}},       // empty matches never loop
      {"abc", "", 0, {"a", "b", "c"}},
      {"one two", "\\b", 0, {"one", " ", "two"}},
  };
  // Bound 0 means no limit. A bound of n gives at most n pieces, with the last piece holding the
  // rest of the text unsplit. Empty matches split between characters instead of looping.
  for (auto& c : cases) EXPECT_EQ(VornMisc::bounded_chop(c.text, c.re, c.bound), c.want) << c.text << " / " << c.re;
  EXPECT_EQ(VornMisc::chop("x;y", ";"), (S{"x", "y"}));
}

TEST(VornMisc, Prefixes) {
  EXPECT_TRUE(VornMisc::is_prefix("ab+", "abbc"));
  EXPECT_FALSE(VornMisc::is_prefix("b", "abbc"));
  // The pattern is matched at the start only, and the matched prefix "abb" is removed. With no
  // match the text comes back whole. When the match uses up the whole text, the call fails with
  // "hd".
  EXPECT_EQ(VornMisc::chop_after_prefix("ab+", "abbc"), "c");
  EXPECT_EQ(VornMisc::chop_after_prefix("z", "abbc"), "abbc");
  EXPECT_EQ(failure_of([] { VornMisc::chop_after_prefix("ab+", "abb"); }), "Failure(\"hd\")");
  EXPECT_EQ(failure_of([] { VornMisc::chop("abc", "(a"); }).rfind("Failure(\"malformed regular expression (a", 0), 0u);
}

TEST(VornMisc, AddTableCopiesEveryBinding) {
  struct Id {
    int v;
    int id() const { return v; }
  };
  HandleTable<Id, std::string> t1, t2;
  t1.add(Id{1}, "one");
  t2.add(Id{2}, "two");
  t2.add(Id{1}, "uno");
  // Both bindings for Id 1 are kept, so the length is 3, and find returns the copied "uno": the
  // added binding hides the older one.
  VornMisc::hashtbl_addtable(t1, t2);
  EXPECT_EQ(t1.length(), 3u);
  EXPECT_EQ(t1.find(Id{1}), "uno");
  EXPECT_EQ(t1.find(Id{2}), "two");
}

}  // namespace
