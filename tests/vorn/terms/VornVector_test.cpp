// The growable array: capacity policy, reuse of cells after shrinking, and
// clear failures for indexes outside the storage.
#include <gtest/gtest.h>

#include <string>

#include "VornFail.h"
#include "VornVector.h"

namespace {

// Each row makes a vector of `made` cells filled with -1 and then resizes it. Worked rows: making
// 3 gives the minimum capacity of 16, and growing to 17 doubles it to 32; growing 3 to 100 jumps
// straight to 100, since doubling is too small; making 40 gives exactly 40, and growing to 41
// doubles to 80.
TEST(VornVector, CapacityPolicy) {
  struct {
    int made, grown_to, cap_after;
  } cases[] = {
      {3, 3, 16}, {40, 40, 40}, {3, 17, 32}, {3, 100, 100}, {0, 16, 16}, {40, 41, 80},
  };
  for (auto c : cases) {
    auto v = VornVector::make(c.made, -1);
    EXPECT_EQ(VornVector::length(v), c.made);
    VornVector::resize(v, c.grown_to);
    EXPECT_EQ(VornVector::capacity(v), c.cap_after) << c.made << " -> " << c.grown_to;
    EXPECT_EQ(VornVector::length(v), c.grown_to);
    for (int i = 0; i < c.grown_to; i++) ASSERT_EQ(VornVector::get(v, i), -1);
  }
}

// Fifty pushes from empty end at capacity 64 (16, 32, 64). Pop and resize shorten the length but
// keep the storage and its old values, so set can still write index 60.
TEST(VornVector, GrowingKeepsContentsAndShrinkingKeepsStorage) {
  auto v = VornVector::make(0, std::string("d"));
  for (int i = 0; i < 50; i++) VornVector::push(v, std::to_string(i));
  EXPECT_EQ(VornVector::length(v), 50);
  EXPECT_EQ(VornVector::capacity(v), 64);
  for (int i = 0; i < 50; i++) ASSERT_EQ(VornVector::get(v, i), std::to_string(i));
  EXPECT_EQ(VornVector::back(v), "49");
  VornVector::pop(v);
  EXPECT_EQ(VornVector::back(v), "48");
  EXPECT_EQ(VornVector::get(v, 49), "49");  // the popped cell keeps its value
  VornVector::push(v, "again");
  EXPECT_EQ(VornVector::get(v, 49), "again");
  VornVector::resize(v, 0);
  EXPECT_EQ(VornVector::length(v), 0);
  EXPECT_EQ(VornVector::capacity(v), 64);
  EXPECT_EQ(VornVector::get(v, 3), "3");  // stale, not reset
  VornVector::set(v, 60, "s");
  EXPECT_EQ(VornVector::get(v, 60), "s");
}

// make(2, 0) gets capacity 16, so index 16 is the first one past the storage.
TEST(VornVector, OutsideTheStorageFailsClearly) {
  auto v = VornVector::make(2, 0);
  // A call that returns normally is itself reported as a test failure.
  auto fails = [](auto f, const char* text) {
    try {
      f();
      ADD_FAILURE() << "expected " << text;
    } catch (const VornFail::Fatal& e) {
      EXPECT_EQ(e.render(), text);
    }
  };
  fails([&] { VornVector::get(v, 16); }, "Invalid_argument(\"index out of bounds\")");
  fails([&] { VornVector::set(v, -1, 0); }, "Invalid_argument(\"index out of bounds\")");
  fails([&] { VornVector::make(-1, 0); }, "Invalid_argument(\"VornVector.make\")");
  fails([&] { VornVector::resize(v, -3); }, "Invalid_argument(\"VornVector.resize\")");
  auto e = VornVector::make(0, 0);
  fails([&] { VornVector::pop(e); }, "Invalid_argument(\"VornVector.pop\")");
  // back on an empty vector reports the index message, whereas pop names itself.
  fails([&] { VornVector::back(e); }, "Invalid_argument(\"index out of bounds\")");
}

TEST(VornVector, PrintStatsReportsNoUnfinalizedVectors) {
  testing::internal::CaptureStdout();
  VornVector::print_stats();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unfinalized vectors: 0\n");
}

}  // namespace
