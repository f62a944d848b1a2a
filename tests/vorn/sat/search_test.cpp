// The search core's fixed behaviour: watching, decision order and polarity,
// the restart schedule, deletion of long learned clauses, pool compaction,
// variable growth, push/pop, and clause sets the API must not get wrong
// (tautologies first, empty clauses given from outside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "sat_fixtures.h"
#include "sat_instance.h"
#include "satsolvercore.h"

using namespace satfix;
using namespace satsolvercore;

namespace {

int add(sat_instance* s, std::vector<int> lits) {
  lits.push_back(0);
  return sat_instance_add_clause(s, lits.data());
}

bool watched_anywhere(const sat_instance& me, int pos) {
  for (size_t v = 0; v < me.variables.size(); ++v)
    for (int b = 0; b < 2; ++b)
      for (int p : watches(me, static_cast<int>(v), b))
        if (p == pos) return true;
  return false;
}

std::vector<int> order(const sat_instance& me) {
  std::vector<int> r;
  for (auto& e : me.decision_order) r.push_back(e.variable);
  return r;
}

}  // namespace

TEST(Search, UnitClauseIsAssignedAndNeverWatched) {
  sat_instance* s = sat_instance_new(3, 1);
  int id = add(s, {-2});
  EXPECT_EQ(sat_instance_value(s, 2), 0);
  int pos = s->clauses[id].first_literal;
  EXPECT_FALSE(s->literals[pos].watched);
  EXPECT_FALSE(watched_anywhere(*s, pos));
  // A two-literal clause gets both literals watched, each in the list of the
  // value that falsifies it.
  int id2 = add(s, {1, -3});
  int p2 = s->clauses[id2].first_literal;
  EXPECT_TRUE(s->literals[p2].watched && s->literals[p2 + 1].watched);
  EXPECT_EQ(watches(*s, 1, 0), std::vector<int>{p2});
  EXPECT_EQ(watches(*s, 3, 1), std::vector<int>{p2 + 1});
  sat_instance_destroy(s);
}

// The first search rescores before its first decision; variables in no
// clause are ordered too and get a value.  Ties keep variable order.
TEST(Search, FirstSearchOrdersEveryVariable) {
  sat_instance* s = sat_instance_new(5, 1);
  add(s, {3, 4});
  add(s, {3, -4});
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(order(*s), (std::vector<int>{3, 4, 1, 2, 5}));
  for (int v = 1; v <= 5; ++v) EXPECT_NE(sat_instance_value(s, v), -1) << v;
  sat_instance_destroy(s);
}

// Rescoring updates each entry's score in place and sorts stably, so equal
// scores keep the order of the previous rescoring, not variable order.
TEST(Search, RescoringKeepsTiesInPreviousOrder) {
  sat_instance s(4, true);
  s.decision_order = {{4, 9}, {2, 9}, {3, 0}, {1, 9}};
  for (int v : {1, 2, 4}) s.variables[v].score[1] = 6;  // halves to 3
  s.variables[3].occurrences[0] = 5;
  rescore(s);
  EXPECT_EQ(order(s), (std::vector<int>{3, 4, 2, 1}));
  EXPECT_EQ(s.decision_order[0].score, 5);
  EXPECT_EQ(s.decision_order[1].score, 3);
  EXPECT_EQ(s.order_pos, 0);
}

// The rescoring sort against a reference stable sort, on orders of many ties
// and on orders that are nearly sorted already (as between rescorings).
TEST(Search, RescoringSortIsTheStableOrder) {
  std::mt19937 rng(5);
  for (int n : {1, 2, 3, 17, 1000})
    for (int spread : {1, 4, 1000})
      for (int nearly : {0, 1}) {
        sat_instance s(n, true);
        for (int v = 1; v <= n; ++v) {
          s.variables[v].occurrences[rng() % 2] = static_cast<int>(rng() % spread);
          if (nearly) s.variables[v].score[1] = 4 * (n - v);
        }
        std::shuffle(s.decision_order.begin(), s.decision_order.end(), rng);
        std::vector<decision_order_elem> expect = s.decision_order;
        for (decision_order_elem& e : expect) {
          const variable& x = s.variables[e.variable];
          e.score = std::max(x.score[0] / 2 + x.occurrences[0], x.score[1] / 2 + x.occurrences[1]);
        }
        std::stable_sort(expect.begin(), expect.end(),
                         [](const decision_order_elem& a, const decision_order_elem& b) { return a.score > b.score; });
        rescore(s);
        ASSERT_EQ(s.decision_order.size(), expect.size());
        for (size_t i = 0; i < expect.size(); ++i) {
          ASSERT_EQ(s.decision_order[i].variable, expect[i].variable) << n << "/" << spread << "/" << nearly << " at " << i;
          ASSERT_EQ(s.decision_order[i].score, expect[i].score);
        }
      }
}

// Polarity follows the larger score; equal scores give true.
TEST(Search, DecisionPolarity) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1, 2});
  add(s, {-1, -2});
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_value(s, 1), 1);  // decided first, tie -> true
  EXPECT_EQ(sat_instance_value(s, 2), 0);
  sat_instance_destroy(s);

  s = sat_instance_new(3, 1);
  add(s, {-3, 1});
  add(s, {-3, 2});
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(order(*s)[0], 3);
  EXPECT_EQ(sat_instance_value(s, 3), 0);  // negated occurrences dominate
  sat_instance_destroy(s);
}

TEST(Search, RestartSchedule) {
  sat_instance s(5, true);
  struct Case {
    int backtracks;   // count before the call
    int expect_level; // level after back_track(2) from level 4
    int next_limit;
  } cases[] = {{39999, 2, 40000}, {40000, 0, 80000}, {80000, 0, 120100}, {120100, 0, 160300},
               {160300, 0, 200600}, {160301, 2, 200600}};
  for (const Case& c : cases) {
    s.decision_level = 4;
    s.num_backtracks = c.backtracks;
    back_track(s, 2);
    EXPECT_EQ(s.decision_level, c.expect_level) << c.backtracks;
    EXPECT_EQ(s.restart_limit, c.next_limit) << c.backtracks;
    EXPECT_EQ(s.num_backtracks, c.backtracks + 1);
  }
}

// A learned clause of more than 99 literals is deleted at a back-track whose
// count is a multiple of 5000 once 21 of its literals are not false.
TEST(Search, DeletionOfLongLearnedClauses) {
  struct Case {
    int length, not_false, backtracks;
    bool learned, deleted;
  } cases[] = {{100, 21, 5000, true, true},  {100, 20, 5000, true, false}, {99, 99, 5000, true, false},
               {100, 21, 5001, true, false}, {100, 21, 0, true, true},     {100, 100, 5000, false, false}};
  for (const Case& c : cases) {
    sat_instance s(200, true);
    // Literals 1..length, positive; the first length - not_false are false.
    std::vector<int> lits;
    for (int v = 1; v <= c.length; ++v) lits.push_back(v);
    for (int v = 1; v <= c.length - c.not_false; ++v) {
      s.values[v] = 0;
      s.trail[0].push_back(v);
    }
    int id = add_clause(s, lits, false);
    s.clauses[id].learned = c.learned;
    int first = s.clauses[id].first_literal;
    s.num_backtracks = c.backtracks;
    back_track(s, 0);
    EXPECT_EQ(s.clauses[id].first_literal == -1, c.deleted) << c.length << "/" << c.not_false;
    if (c.deleted) {
      EXPECT_EQ(s.num_deleted_literals, c.length + 1);
      for (int p = first; p <= first + c.length; ++p) {
        EXPECT_EQ(s.literals[p].variable, freed_slot);
        EXPECT_FALSE(watched_anywhere(s, p));
      }
    }
  }
}

// Once freed slots exceed a quarter of the pool the next clause addition
// compacts it, reports the sizes on standard output, and every clause is
// still bounded by its markers: the search works on the compacted pool.
TEST(Search, CompactionKeepsClausesIntact) {
  int n = 150;
  Cnf given = random_kcnf(n, 400, 3, 77);
  sat_instance* s = sat_instance_new(n, 1);
  add_all(s, given);
  std::vector<int> long_ids;
  for (int k = 0; k < 6; ++k) {
    std::vector<int> lits;
    for (int v = 1; v <= 120; ++v) lits.push_back((v + k) % 3 ? v : -v);
    int id = add_clause(*s, lits, false);
    s->clauses[id].learned = 1;
    long_ids.push_back(id);
  }
  s->num_backtracks = 5000;
  back_track(*s, 0);
  for (int id : long_ids) ASSERT_EQ(s->clauses[id].first_literal, -1);
  int old_size = static_cast<int>(s->literals.size());
  ASSERT_GT(s->num_deleted_literals, old_size / 4);
  fflush(stdout);
  testing::internal::CaptureStdout();
  add(s, {1, 2, 3});
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  int new_size = old_size - 6 * 121;
  EXPECT_EQ(out, "Compacted literals: old = " + std::to_string(old_size) + ", new = " + std::to_string(new_size) + "\n");
  EXPECT_EQ(static_cast<int>(s->literals.size()), new_size + 4);  // then the new clause
  EXPECT_EQ(s->num_deleted_literals, 0);
  for (size_t c = 0; c < s->clauses.size(); ++c) {
    const clause& cl = s->clauses[c];
    if (cl.first_literal < 0) continue;
    EXPECT_LE(s->literals[cl.first_literal - 1].variable, 0);
    EXPECT_EQ(s->literals[cl.first_literal + cl.num_literals].variable, -static_cast<int>(c));
  }
  given.push_back({1, 2, 3});
  bool sat = sat_instance_solve(s);
  ASSERT_EQ(sat, minisat_sat(given, n));
  if (sat) {
    std::vector<int> m(n + 1);
    for (int v = 1; v <= n; ++v) m[v] = sat_instance_value(s, v);
    EXPECT_TRUE(satisfies(given, m));
  }
  sat_instance_destroy(s);
}

TEST(Search, VariableGrowth) {
  struct Case {
    int created, named, expect_highest;
  } cases[] = {{3, 10, 10}, {40, 42, 51}, {0, 1, 1}, {4, 5, 6}};
  for (const Case& c : cases) {
    sat_instance* s = sat_instance_new(c.created, 1);
    add(s, {-c.named});
    EXPECT_EQ(static_cast<int>(s->variables.size()), c.expect_highest + 1) << c.created << "/" << c.named;
    EXPECT_EQ(static_cast<int>(s->trail.size()), c.expect_highest + 1);
    std::vector<int> o = order(*s);
    ASSERT_EQ(static_cast<int>(o.size()), c.expect_highest);
    for (int v = 1; v <= c.expect_highest; ++v) EXPECT_EQ(o[v - 1], v);
    EXPECT_EQ(sat_instance_value(s, c.named), 0);
    sat_instance_destroy(s);
  }
}

// push, unit clause, search, pop: the unit's assignment is gone and a later
// search may contradict it; longer clauses added meanwhile stay in force.
TEST(Search, PopRetractsUnitsOnly) {
  sat_instance* s = sat_instance_new(3, 1);
  add(s, {1, 2});
  sat_instance_push(s);
  add(s, {-1});
  add(s, {-2, 3});
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_value(s, 1), 0);
  EXPECT_EQ(sat_instance_value(s, 2), 1);
  EXPECT_EQ(sat_instance_value(s, 3), 1);
  int backtracks = s->num_backtracks;
  sat_instance_pop(s);
  EXPECT_EQ(s->num_backtracks, backtracks + 1);  // pop back-tracks the ordinary way
  EXPECT_EQ(sat_instance_value(s, 1), -1);
  add(s, {1});
  add(s, {-3});
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_value(s, 1), 1);
  add(s, {2});  // with (-2 | 3) still in force this contradicts -3
  EXPECT_FALSE(sat_instance_solve(s));
  sat_instance_destroy(s);
}

// A contradiction after a push: pop clears it, and the clauses without the
// retracted units are satisfiable again.
TEST(Search, PopAfterUnsatisfiable) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1, 2});
  sat_instance_push(s);
  add(s, {-1});
  add(s, {-2});
  EXPECT_FALSE(sat_instance_solve(s));
  sat_instance_pop(s);
  EXPECT_TRUE(sat_instance_solve(s));
  sat_instance_destroy(s);
}

TEST(Search, ConflictAtLevelZeroDerivesTheEmptyClause) {
  sat_instance* s = sat_instance_new(3, 1);
  add(s, {1});
  add(s, {-1, 2});
  add(s, {-2, 3});
  add(s, {-3, -1});
  EXPECT_FALSE(sat_instance_solve(s));
  int null_id = sat_instance_get_proved_clause_id(s);
  EXPECT_EQ(s->clauses[null_id].num_literals, 0u);
  EXPECT_TRUE(s->empty_clause_added);
  sat_instance_destroy(s);
}

// A derived empty clause stays in force: every later search without a pop
// answers false again, whatever is added meanwhile, and its proof still ends
// in that clause.  A pop lifts it when it rested on units added after the push.
TEST(Search, DerivedEmptyClauseStaysUntilPop) {
  struct Case {
    const char* name;
    std::vector<int> added;  // clause added between the two searches, if any
    bool resume;             // second search through sat_instance_continue
  };
  const Case cases[] = {
      {"solve again", {}, false},
      {"unit clause, then solve", {1}, false},
      {"negated unit clause, then solve", {-2}, false},
      {"longer clause, then solve", {1, 2}, false},
      {"continue", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sat_instance* s = sat_instance_new(2, 1);
    add(s, {1, 2});
    add(s, {1, -2});
    add(s, {-1, 2});
    add(s, {-1, -2});
    for (int id = 0; id < 4; ++id) sat_instance_set_clause_partition(s, id, id < 2 ? 0 : 1);
    ASSERT_FALSE(sat_instance_solve(s));
    int null_id = sat_instance_get_proved_clause_id(s);
    if (!c.added.empty()) sat_instance_set_clause_partition(s, add(s, c.added), 1);
    EXPECT_FALSE(c.resume ? sat_instance_continue(s) : sat_instance_solve(s));
    EXPECT_EQ(sat_instance_get_proved_clause_id(s), null_id);
    EXPECT_EQ(sat_instance_get_clause(s, null_id)[0], 0);
    // The proof is intact: the cut's interpolant is equivalent to variable 1,
    // so it is no constant.
    int itp = sat_instance_pfpart(s, 0, 0);
    EXPECT_NE(itp, SAT_INSTANCE_ONE);
    EXPECT_NE(itp, SAT_INSTANCE_ZERO);
    EXPECT_FALSE(sat_instance_solve(s));
    sat_instance_destroy(s);
  }
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1, 2});
  sat_instance_push(s);
  add(s, {-1});
  add(s, {-2});
  ASSERT_FALSE(sat_instance_solve(s));
  EXPECT_FALSE(sat_instance_solve(s));
  sat_instance_pop(s);
  EXPECT_TRUE(sat_instance_solve(s));
  sat_instance_destroy(s);
}

// What the clauses in force before a push refute stays refuted after the
// pop: a conflict a unit clause met when added (unit clauses are never
// watched, so propagation would not meet it again), one reached through a
// longer clause, and an empty clause derived before the push.  Clauses
// 0..split-1 are partition 0, the others 1; each refutation's proof must
// give an interpolant that is no constant.  Operations: '+' push, '-' pop,
// 's' solve (each must answer false), 'u' add the unit {3} (partition 1).
TEST(Search, PopKeepsRefutationsFromBeforeThePush) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> clauses;
    int split;
    const char* ops;
  };
  const Case cases[] = {
      {"unit and its negation", {{1}, {-1}}, 1, "+-s"},
      {"through a longer clause", {{1}, {-1, 2}, {-2}}, 1, "+u-s"},
      {"derived before the push", {{1}, {-1}}, 1, "s+u-s"},
      {"refuted inside the scope, again after it", {{1}, {-1, 2}, {-2}}, 2, "+s-s"},
      {"nested", {{1}, {-1}}, 1, "++s-s-s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sat_instance* s = sat_instance_new(3, 1);
    for (size_t i = 0; i < c.clauses.size(); ++i)
      sat_instance_set_clause_partition(s, add(s, c.clauses[i]), static_cast<int>(i) < c.split ? 0 : 1);
    for (const char* op = c.ops; *op; ++op) {
      if (*op == '+') sat_instance_push(s);
      if (*op == '-') sat_instance_pop(s);
      if (*op == 'u') sat_instance_set_clause_partition(s, add(s, {3}), 1);
      if (*op != 's') continue;
      const bool sat = sat_instance_solve(s);
      EXPECT_FALSE(sat);
      if (sat) break;
      int itp = sat_instance_pfpart(s, 0, 0);
      EXPECT_NE(itp, SAT_INSTANCE_ONE);
      EXPECT_NE(itp, SAT_INSTANCE_ZERO);
    }
    sat_instance_destroy(s);
  }
}

// A tautology as the very first clause has no pool literals; the search's
// check on clause 0 accepts it.
TEST(Search, TautologyAsFirstClause) {
  sat_instance* s = sat_instance_new(3, 1);
  EXPECT_EQ(add(s, {2, -2}), 0);
  EXPECT_EQ(s->clauses[0].first_literal, -1);
  EXPECT_EQ(add(s, {1, 3}), 1);
  EXPECT_EQ(s->clauses[1].first_literal, 1);
  EXPECT_TRUE(sat_instance_solve(s));
  sat_instance_destroy(s);
}

// An empty clause given from outside makes the set unsatisfiable even when
// the search would meet no conflict; the interpolant follows its partition.
TEST(Search, GivenEmptyClauseIsUnsatisfiable) {
  for (int part : {0, 1}) {
    sat_instance* s = sat_instance_new(2, 1);
    add(s, {1, 2});
    int e = add(s, {});
    sat_instance_set_clause_partition(s, 0, 0);
    sat_instance_set_clause_partition(s, e, part);
    EXPECT_FALSE(sat_instance_solve(s));
    EXPECT_EQ(sat_instance_get_proved_clause_id(s), e);
    EXPECT_EQ(sat_instance_pfpart(s, 0, 0), part == 0 ? SAT_INSTANCE_ZERO : SAT_INSTANCE_ONE);
    EXPECT_FALSE(sat_instance_solve(s));
    sat_instance_destroy(s);
  }
}
