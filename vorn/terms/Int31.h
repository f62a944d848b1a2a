// The prover's machine integers: signed 31-bit, -1073741824 .. 1073741823.
//
// Values are held in int32_t.  Every operation comes in the forms a caller
// needs and says which one it is: `*_wrap` computes modulo 2^31 into the
// signed range (two's complement), `*_checked` returns nullopt when the exact
// result leaves the range, and `*_or_fail` raises a Failure naming the place.
// The exact result is always formed in 64 bits first, so no form relies on
// C++ overflow behaviour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VornFail.h"

struct Int31 {
  static constexpr int32_t min = -1073741824;
  static constexpr int32_t max = 1073741823;

  static constexpr bool fits(int64_t v) { return v >= min && v <= max; }

  // Reduce any 64-bit value modulo 2^31 into the signed 31-bit range.
  static constexpr int32_t wrap(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v) & 0x7fffffffULL;
    return u > static_cast<uint64_t>(max) ? static_cast<int32_t>(static_cast<int64_t>(u) - (int64_t{1} << 31))
                                          : static_cast<int32_t>(u);
  }

  static constexpr int32_t add_wrap(int32_t a, int32_t b) { return wrap(int64_t{a} + b); }
  static constexpr int32_t sub_wrap(int32_t a, int32_t b) { return wrap(int64_t{a} - b); }
  static constexpr int32_t mul_wrap(int32_t a, int32_t b) { return wrap(int64_t{a} * b); }
  static constexpr int32_t neg_wrap(int32_t a) { return wrap(-int64_t{a}); }

  static constexpr std::optional<int32_t> checked(int64_t v) {
    return fits(v) ? std::optional<int32_t>(static_cast<int32_t>(v)) : std::nullopt;
  }
  static constexpr std::optional<int32_t> add_checked(int32_t a, int32_t b) { return checked(int64_t{a} + b); }
  static constexpr std::optional<int32_t> sub_checked(int32_t a, int32_t b) { return checked(int64_t{a} - b); }
  static constexpr std::optional<int32_t> mul_checked(int32_t a, int32_t b) { return checked(int64_t{a} * b); }
  static constexpr std::optional<int32_t> neg_checked(int32_t a) { return checked(-int64_t{a}); }

  // Exact or a Failure "<where>: integer overflow".
  static int32_t or_fail(int64_t v, const char* where) {
    if (!fits(v)) throw VornFail::failure(std::string(where) + ": integer overflow");
    return static_cast<int32_t>(v);
  }
  static int32_t add_or_fail(int32_t a, int32_t b, const char* where) { return or_fail(int64_t{a} + b, where); }
  static int32_t sub_or_fail(int32_t a, int32_t b, const char* where) { return or_fail(int64_t{a} - b, where); }
  static int32_t mul_or_fail(int32_t a, int32_t b, const char* where) { return or_fail(int64_t{a} * b, where); }
  static int32_t neg_or_fail(int32_t a, const char* where) { return or_fail(-int64_t{a}, where); }

  // Truncating division and remainder as the machine does them (rounding
  // towards zero); min / -1 wraps back to min.
  static int32_t div_wrap(int32_t a, int32_t b) {
    if (b == 0) throw VornFail::division_by_zero();
    return wrap(int64_t{a} / b);
  }
  static int32_t rem(int32_t a, int32_t b) {
    if (b == 0) throw VornFail::division_by_zero();
    return static_cast<int32_t>(int64_t{a} % b);
  }
};
