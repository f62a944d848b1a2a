// CPU-time timers: nesting, order of printing, charging on failure, and the
// line format.  Time figures are masked to 0.000: only the layout is compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "VornBstats.h"
#include "VornDebug.h"

namespace {
// The printed tree with every time figure replaced by 0.000.
std::string printed(const std::string& prefix) {
  // print writes to a FILE*, so a temporary file captures the output for reading back as a string.
  std::FILE* f = std::tmpfile();
  VornBstats::print(f, prefix);
  // Without rewinding, fread would start at the end of what was written and read nothing.
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  // Each line ends in a 6-wide figure, " s" and a newline.
  std::string masked;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = out.substr(start, nl - start);
    // Replaces the six characters before " s" with " 0.000", for example "  0.012 s" becomes "
    // 0.000 s". Lines of eight characters or fewer, or lines that do not end in " s", such as a
    // prefix line, are kept unchanged.
    if (line.size() >= 8 && line.compare(line.size() - 2, 2, " s") == 0) line.replace(line.size() - 8, 6, " 0.000");
    masked += line + "\n";
  }
  // Text after the last newline is kept unmasked.
  return masked + out.substr(start);
}

struct Bstats : ::testing::Test {
  // The timer tree is shared by all tests, so each test starts from an empty root.
  void SetUp() override { VornBstats::reset(); }
};
}  // namespace

TEST_F(Bstats, EmptyTreePrintsTheRootOnly) {
  std::FILE* f = std::tmpfile();
  VornBstats::print(f, "stats:\n");
  std::rewind(f);
  char buf[256] = {};
  EXPECT_GT(std::fread(buf, 1, sizeof buf - 1, f), 0u);
  std::fclose(f);
  // Read unmasked: a freshly reset root prints exactly 0.000.
  EXPECT_STREQ(buf, "stats:\nTOTAL                          0.000 s\n");
}

TEST_F(Bstats, LatestTimerPrintsFirstAndReturnsTheResult) {
  EXPECT_EQ(VornBstats::time("a", [] { return 1; }), 1);
  EXPECT_EQ(VornBstats::time("b", [](int x) { return x + 1; }, 41), 42);
  // A timer with an existing name at the same level adds to that node. It does not move ahead of
  // "b", which was created later.
  VornBstats::time("a", [] {});  // accumulates into the existing "a"
  EXPECT_EQ(printed(""),
            "TOTAL                          0.000 s\n"
            "  b                              0.000 s\n"
            "  a                              0.000 s\n");
  const auto& root = VornBstats::root();
  // The root is charged only through its top-level timers.
  EXPECT_EQ(root.time, root.children[0]->time + root.children[1]->time);
}

TEST_F(Bstats, NestedTimersAndLongNames) {
  VornBstats::time("a", [] {
    VornBstats::time("a", [] {});
    // A name wider than the column pushes its figure to the right. Each nesting level indents by
    // two more spaces.
    VornBstats::time("a_name_longer_than_twenty", [] {});
  });
  EXPECT_EQ(printed(">"),
            ">TOTAL                          0.000 s\n"
            "  a                              0.000 s\n"
            "    a_name_longer_than_twenty           0.000 s\n"
            "    a                              0.000 s\n");
}

TEST_F(Bstats, FailingFunctionIsChargedAndThePathRestored) {
  // The throwing function is still timed and its exception passes through. "after" then lands at
  // the top level, so the current path was restored.
  EXPECT_THROW(VornBstats::time("fails", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  VornBstats::time("after", [] {});
  EXPECT_EQ(printed(""),
            "TOTAL                          0.000 s\n"
            "  after                          0.000 s\n"
            "  fails                          0.000 s\n");
}

TEST_F(Bstats, ChargesUserTime) {
  volatile double sink = 0;
  VornBstats::time("busy", [&] {
    // Busy-waits until 0.02 s of user time has passed; the 0.019 bound allows for rounding.
    double t0 = VornBstats::user_time();
    while (VornBstats::user_time() - t0 < 0.02) sink = sink + 1;
  });
  EXPECT_GE(VornBstats::root().children[0]->time, 0.019);
}

TEST(VornDebug, FlagStartsOff) { EXPECT_FALSE(VornDebug::flag); }
