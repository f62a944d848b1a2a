// The stub layer: list conversions (reversed where lists are read back from
// the solver), tautologies and duplicates, the constants, the hook
// registry, and refusal of arguments that name nothing in the instance.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Int31.h"
#include "VornFail.h"
#include "ml_sat_intf.h"
#include "sat_instance.h"

using namespace ml_sat_intf;

TEST(Stubs, AddClauseDropsDuplicatesAndRecordsTautologies) {
  handle h = ml_sat_instance_new(5);
  int id = ml_sat_instance_add_clause(h, {3, -5, 3});
  EXPECT_EQ(ml_sat_instance_get_clause(h, id), (std::vector<int>{-5, 3}));  // reverse pool order
  int taut = ml_sat_instance_add_clause(h, {3, -3});
  EXPECT_EQ(taut, id + 1);
  EXPECT_EQ(h->clauses[taut].first_literal, -1);
  EXPECT_EQ(h->clauses[taut].num_literals, 0u);
  EXPECT_EQ(ml_sat_instance_get_clause_partition(h, taut), -1);
  EXPECT_EQ(ml_sat_instance_add_clause(h, {1, 2}), taut + 1);
  ml_sat_instance_destroy(h);
}

TEST(Stubs, BlockingClauseComesBackReversed) {
  handle h = ml_sat_instance_new(7);
  h->learned_clause = {4, -7};
  EXPECT_EQ(ml_sat_instance_blocking_clause(h), (std::vector<int>{-7, 4}));
  ml_sat_instance_destroy(h);
}

TEST(Stubs, ValuesConstantsAndPartitions) {
  handle h = ml_sat_instance_new(2);
  int id = ml_sat_instance_add_clause(h, {-1});
  ml_sat_instance_set_clause_partition(h, id, 3);
  EXPECT_EQ(ml_sat_instance_get_clause_partition(h, id), 3);
  ASSERT_TRUE(ml_sat_instance_solve(h));
  EXPECT_FALSE(ml_sat_instance_value(h, 1));
  EXPECT_FALSE(ml_sat_instance_value(h, 99));  // beyond the instance
  EXPECT_FALSE(ml_sat_instance_value(h, -1));
  EXPECT_EQ(ml_sat_instance_zero(h), -1073741823);
  EXPECT_EQ(ml_sat_instance_one(h), 1073741823);
  EXPECT_EQ(ml_sat_instance_one(h), Int31::max);
  ml_sat_instance_add_clause(h, {1});
  EXPECT_FALSE(ml_sat_instance_solve(h));
  int null_id = ml_sat_instance_get_proved_clause_id(h);
  EXPECT_EQ(ml_sat_instance_get_clause(h, null_id), std::vector<int>{});
  ml_sat_instance_destroy(h);
}

// A 0 inside a list would end the C array early and drop the literals after
// it: refused as a prover failure.
TEST(Stubs, ZeroLiteralIsRefused) {
  handle h = ml_sat_instance_new(3);
  try {
    ml_sat_instance_add_clause(h, {1, 0, 2});
    FAIL() << "accepted a literal 0";
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Invalid_argument(\"ml_sat_instance_add_clause: literal 0\")");
  }
  EXPECT_EQ(h->clauses.size(), 0u);
  ml_sat_instance_destroy(h);
}

// The hook is stored with the registered cell and never called by the
// solver; the trampoline converts both ways.
TEST(Stubs, BlockingClauseHook) {
  handle h = ml_sat_instance_new(3);
  ml_sat_instance_set_blocking_clause_hook(h, "nothing registered");
  EXPECT_EQ(h->hook_data, nullptr);
  std::vector<int> seen;
  register_blocking_clause_hook("hook", [&](const std::vector<int>& c) {
    seen = c;
    return std::vector<int>{7, 8};
  });
  ml_sat_instance_set_blocking_clause_hook(h, "hook");
  ASSERT_NE(h->hook_data, nullptr);
  // A later registration under the name replaces the function in the cell.
  register_blocking_clause_hook("hook", [&](const std::vector<int>& c) {
    seen = c;
    return std::vector<int>{9};
  });
  int clause[] = {1, -2, 3, 0};
  int* r = h->hook_fn(h->hook_data, clause);
  EXPECT_EQ(seen, (std::vector<int>{3, -2, 1}));
  EXPECT_EQ(r[0], 9);
  EXPECT_EQ(r[1], 0);
  std::free(r);
  ASSERT_TRUE(ml_sat_instance_solve(h));
  EXPECT_EQ(seen, (std::vector<int>{3, -2, 1}));  // not called by the search
  ml_sat_instance_destroy(h);
}

TEST(StubsDeathTest, ArgumentsThatNameNothing) {
  handle h = ml_sat_instance_new(3);
  ml_sat_instance_add_clause(h, {1, 2});
  EXPECT_DEATH(ml_sat_instance_set_clause_partition(h, 5, 0), "clause id of the instance");
  EXPECT_DEATH(ml_sat_instance_get_clause(h, -1), "clause id of the instance");
  EXPECT_DEATH(ml_sat_instance_set_input(h, 4), "variable of the instance");
  EXPECT_DEATH(ml_sat_instance_set_pliteral(h, -9), "variable of the instance");
  EXPECT_DEATH(ml_sat_instance_note_partition(h, 0, 1), "variable of the instance");
  EXPECT_DEATH(ml_sat_instance_pop(h), "without a matching push");
  EXPECT_DEATH(ml_sat_instance_add_clause(h, {67108864}), "27-bit");
  EXPECT_DEATH(ml_sat_instance_pfpart(h, 0, 0), "sat_instance_pfpart");
  ml_sat_instance_destroy(h);
}
