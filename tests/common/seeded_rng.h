// A small deterministic generator for seeded random corpora: the same numbers
// on every platform and standard library, so a failing seed names the same
// query everywhere.  `salt` keeps corpora that share seed numbers apart.
#pragma once

#include <cstdint>

struct SeededRng {
  uint64_t s;
  SeededRng(uint64_t seed, uint64_t salt) : s(seed * 0x9E3779B97F4A7C15ULL + salt) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
};
