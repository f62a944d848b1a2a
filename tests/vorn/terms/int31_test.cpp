/*
 * Checks 31-bit integer arithmetic and the text of fatal failures: the wrapping forms reduce any
 * 64-bit value modulo 2^31 into the range from Int31::min to Int31::max, the checked forms return
 * an empty result on overflow, and mul_or_fail throws VornFail::Fatal with the caller's name as a
 * prefix.
 */
#include <gtest/gtest.h>

#include "Int31.h"
#include "VornFail.h"

// Worked rows: max + 1 comes back as min, min - 1 as max, and 3 * 2^31 + 5 as 5, because every
// multiple of 2^31 reduces to 0.
TEST(Int31, WrapsModulo2To31) {
  struct { int64_t in; int32_t out; } cases[] = {
      {0, 0}, {Int31::max, Int31::max}, {Int31::min, Int31::min},
      {int64_t{Int31::max} + 1, Int31::min}, {int64_t{Int31::min} - 1, Int31::max},
      {int64_t{1} << 31, 0}, {-(int64_t{1} << 31), 0}, {3 * (int64_t{1} << 31) + 5, 5},
  };
  for (auto c : cases) EXPECT_EQ(Int31::wrap(c.in), c.out) << c.in;
  EXPECT_EQ(Int31::add_wrap(Int31::max, 1), Int31::min);
  EXPECT_EQ(Int31::neg_wrap(Int31::min), Int31::min);
  // 32768 * 32768 is 2^30, one more than max, so the product wraps to min.
  EXPECT_EQ(Int31::mul_wrap(32768, 32768), Int31::min);
}

TEST(Int31, CheckedFormsRefuseOverflow) {
  EXPECT_EQ(Int31::add_checked(Int31::max, 0), Int31::max);
  EXPECT_FALSE(Int31::add_checked(Int31::max, 1));
  EXPECT_FALSE(Int31::sub_checked(Int31::min, 1));
  EXPECT_FALSE(Int31::neg_checked(Int31::min));
  // 40000 * 40000 is 1.6e9, well beyond 2^30, so no value comes back.
  EXPECT_FALSE(Int31::mul_checked(40000, 40000));
  // -32768 * 32768 is -2^30, which is exactly min and so still fits.
  EXPECT_EQ(Int31::mul_checked(-32768, 32768), -1073741824);
  try {
    Int31::mul_or_fail(1 << 20, 1 << 20, "VornLinear.mul");
    FAIL();
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Failure(\"VornLinear.mul: integer overflow\")");
  }
}

TEST(VornFail, RendersLikeTheTopLevelPrintsIt) {
  EXPECT_EQ(VornFail::failure("no input file specified").render(), "Failure(\"no input file specified\")");
  EXPECT_EQ(VornFail::not_found().render(), "Not_found");
  EXPECT_EQ(VornFail::sys_error("q.txt: No such file or directory").render(),
            "Sys_error(\"q.txt: No such file or directory\")");
  EXPECT_EQ(VornFail::match_failure("vornSplitEquality2", 124, 2).render(),
            "Match_failure(\"vornSplitEquality2\", 124, 2)");
  // Quotes, backslashes and newlines get a backslash, and a control byte becomes a three-digit
  // decimal escape.
  EXPECT_EQ(VornFail::failure("a\"b\\c\nd\x01").render(), "Failure(\"a\\\"b\\\\c\\nd\\001\")");
}
