// Counters and stopwatches: registration order, shared values of listed
// duplicates, charging, and the exit report.
// GCC 12 warns, at -O1 only, that std::function inside the std::regex
// automaton may be used uninitialised: a known false alarm in library code.
// (clang has no such warning and would warn about the unknown name.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "profiling.h"

#include "GlobalStore.h"
#include "Term.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tamsel;

namespace {

std::vector<std::string> report_lines(void (*print)(std::ostream&)) {
  std::ostringstream out;
  print(out);
  std::vector<std::string> ls;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) ls.push_back(l);
  return ls;
}

const ProfileEntry kLiuif[] = {
    {"tamuf_total", "liuif total time"},
    {"tamuf_split", "liuif split axiom instances"},
    {"tamuf_split_parsing", "liuif split axiom instances parsing"},
    {"tamuf_inst", "liuif find applied axiom instances"},
};

class Profiling : public ::testing::Test {
 protected:
  void SetUp() override { plat::store_clear(); }
  void TearDown() override { plat::store_clear(); }
};

}  // namespace

TEST_F(Profiling, ExitReportOfAFreshRun) {
  // Start-up as the program does it: the state before the entry, then the
  // entry's registrations, then the loop's.
  init_tam_profiling();
  init_stopwatch(kLiuif);
  init_stopwatch(kLiuif);
  const ProfileEntry queries[] = {{"tamuf_queries", "liuif queries"}};
  init_statcounter(queries);
  init_tam_profiling();

  EXPECT_EQ(report_lines(print_statcounter), std::vector<std::string>{"Number of liuif queries:\t0."});
  const char* tam[] = {"instantiating uf axioms", "tam constraint solving", "tam constraint preparation",
                       "tam matrix parsing", "tam preprocessing"};
  const char* liuif[] = {"liuif find applied axiom instances", "liuif split axiom instances parsing",
                         "liuif split axiom instances", "liuif total time"};
  std::vector<std::string> expected;
  for (const char* l : tam) expected.push_back(std::string("Time on ") + l + ":\t0 ms.");
  for (int k = 0; k < 2; ++k)
    for (const char* l : liuif) expected.push_back(std::string("Time on ") + l + ":\t0 ms.");
  for (const char* l : tam) expected.push_back(std::string("Time on ") + l + ":\t0 ms.");
  EXPECT_EQ(report_lines(print_stopwatch), expected);
}

TEST_F(Profiling, DuplicatedIdsShareOneValueAndReRegistrationResetsIt) {
  const ProfileEntry sw[] = {{"w", "watch"}};
  init_stopwatch(sw);
  stopwatch("w", startwatch() - 25);
  init_stopwatch(sw);  // listed twice now, value back to 0
  std::int64_t t = startwatch();
  std::int64_t after = stopwatch("w", t - 40);
  EXPECT_GE(after, t);
  std::vector<std::string> ls = report_lines(print_stopwatch);
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(ls[0], ls[1]);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(ls[0], m, std::regex("Time on watch:\t([0-9]+) ms\\.")));
  EXPECT_GE(std::stol(m[1]), 40);
  EXPECT_LT(std::stol(m[1]), 25 + 40);  // the first charge was reset away
}

TEST_F(Profiling, CountersCountInListOrder) {
  const ProfileEntry first[] = {{"a", "first"}, {"b", "second"}};
  init_statcounter(first);
  const ProfileEntry again[] = {{"a", "first again"}};
  add_statcounter(again);
  statcount("a");
  statcount("a");
  statcount("b", 5);
  statcount("unlisted");  // counted, never reported
  EXPECT_EQ(report_lines(print_statcounter),
            (std::vector<std::string>{"Number of first again:\t2.", "Number of second:\t5.",
                                      "Number of first:\t2."}));
}

TEST_F(Profiling, InitKeepsAnExistingListAndClearRemovesBoth) {
  const ProfileEntry a[] = {{"a", "A"}};
  const ProfileEntry b[] = {{"b", "B"}};
  init_stopwatch(a);
  init_stopwatch(b);
  EXPECT_EQ(report_lines(print_stopwatch), (std::vector<std::string>{"Time on B:\t0 ms.", "Time on A:\t0 ms."}));
  init_statcounter(a);
  clear_profiling();
  EXPECT_TRUE(report_lines(print_stopwatch).empty());
  EXPECT_TRUE(report_lines(print_statcounter).empty());
}

TEST_F(Profiling, OperationsLeaveTheHeapAsTheyFoundIt) {
  const ProfileEntry sw[] = {{"w", "watch"}};
  init_stopwatch(sw);
  plat::HeapMark before = plat::heap_mark();
  for (int i = 0; i < 100; ++i) {
    stopwatch("w", startwatch());
    statcount("w");
  }
  EXPECT_EQ(plat::heap_mark().cells, before.cells);
}
