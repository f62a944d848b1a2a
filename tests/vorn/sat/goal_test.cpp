// Goal literal and blocking clauses.
//
// The enumeration test drives the solver the way the interpolating drivers
// do: a goal p defined over input atoms, solve, read the blocking clause,
// add it, until unsatisfiable.  minisat judges that each cube forces p
// through the clauses that do not depend on the goal and that the cubes
// together cover every model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "sat_fixtures.h"
#include "sat_instance.h"
#include "satsolvercore.h"

using namespace satfix;

namespace {

int add(sat_instance* s, std::vector<int> lits) {
  lits.push_back(0);
  return sat_instance_add_clause(s, lits.data());
}

std::vector<int> blocking(sat_instance* s) {
  std::vector<int> r;
  for (int i = 0; i < sat_instance_blocking_clause_len(s); ++i) r.push_back(sat_instance_blocking_clause_lit(s, i));
  return r;
}

// The second assignment agrees with the search, and every alternative
// decision is an input variable.
void expect_second_assignment_sound(const sat_instance& me) {
  for (size_t v = 1; v < me.variables.size(); ++v)
    if (me.alt_values[v] != -1) {
      EXPECT_EQ(me.alt_values[v], me.values[v]) << v;
    }
  for (int l = 1; l <= me.alt_decision_level; ++l) {
    ASSERT_FALSE(me.alt_trail[l].empty());
    EXPECT_TRUE(me.variables[me.alt_trail[l][0]].flags & satsolvercore::flag_input);
  }
}

}  // namespace

TEST(Goal, NoGoalGivesEmptyBlockingClause) {
  sat_instance* s = sat_instance_new(3, 1);
  add(s, {1, 2});
  sat_instance_set_input(s, 1);
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_blocking_clause_len(s), 0);
  sat_instance_destroy(s);
}

// The non-goal clauses force the goal at level 0: nothing to block on.
TEST(Goal, GoalForcedAtLevelZero) {
  sat_instance* s = sat_instance_new(3, 1);
  add(s, {3});
  add(s, {1, 2});
  sat_instance_set_input(s, 1);
  sat_instance_set_input(s, 2);
  sat_instance_set_pliteral(s, -3);
  ASSERT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(blocking(s), std::vector<int>{});
  sat_instance_destroy(s);
}

// x (1) and q (2) are inputs decided true; together they force p (3).  With
// q flagged quant, the analysis skips it.
TEST(Goal, BlockingClauseOverInputs) {
  for (bool quant : {false, true}) {
    sat_instance* s = sat_instance_new(5, 1);
    add(s, {-1, -2, 3});
    add(s, {1, 4});
    add(s, {1, 5});
    add(s, {2, 4});
    add(s, {2, 5});
    sat_instance_set_input(s, 1);
    sat_instance_set_input(s, 2);
    if (quant) sat_instance_set_quant(s, 2);
    sat_instance_set_pliteral(s, -3);
    ASSERT_TRUE(sat_instance_solve(s));
    ASSERT_EQ(sat_instance_value(s, 1), 1);
    ASSERT_EQ(sat_instance_value(s, 2), 1);
    EXPECT_EQ(blocking(s), quant ? std::vector<int>{-1} : (std::vector<int>{-1, -2}));
    sat_instance_destroy(s);
  }
}

// A single input forcing the goal gives that input, negated.
TEST(Goal, SingleInputForcesGoal) {
  sat_instance* s = sat_instance_new(4, 1);
  add(s, {-1, 3});
  add(s, {1, 2});
  add(s, {1, 4});
  sat_instance_set_input(s, 1);
  sat_instance_set_input(s, 2);
  sat_instance_set_pliteral(s, -3);
  ASSERT_TRUE(sat_instance_solve(s));
  ASSERT_EQ(sat_instance_value(s, 1), 1);
  EXPECT_EQ(blocking(s), std::vector<int>{-1});
  sat_instance_destroy(s);
}

// A clause derived with the goal clause is goal-derived and kept out of the
// second assignment.
TEST(Goal, LearnedFromGoalClauseIsGoalDerived) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {-2, 1});
  add(s, {-1});
  int g = sat_instance_set_pliteral(s, -2);
  EXPECT_TRUE(s->clauses[g].goal_derived);
  ASSERT_FALSE(sat_instance_solve(s));
  EXPECT_TRUE(s->clauses[sat_instance_get_proved_clause_id(s)].goal_derived);
  sat_instance_destroy(s);
}

// Goal-derived clauses get no watches of the second assignment and never
// imply there; other clauses get both.
TEST(Goal, GoalDerivedClausesStayOutOfTheSecondAssignment) {
  sat_instance s(3, true);
  s.alt_values[1] = 0;  // as if the second assignment had 1 false
  int g = satsolvercore::add_clause(s, {1, 2}, true);
  int n = satsolvercore::add_clause(s, {1, 3}, false);
  int pg = s.clauses[g].first_literal, pn = s.clauses[n].first_literal;
  EXPECT_FALSE(s.literals[pg].alt_watched || s.literals[pg + 1].alt_watched);
  EXPECT_TRUE(s.literals[pn].alt_watched && s.literals[pn + 1].alt_watched);
  EXPECT_EQ(s.alt_values[2], -1);  // the goal-derived clause implies nothing
  EXPECT_EQ(s.alt_values[3], 1);   // the other one does
  EXPECT_EQ(s.variables[3].alt_antecedent, n);
}

// A goal set after a search keeps later clauses' proof records aligned.
TEST(Goal, GoalSetAfterASearchKeepsProofsAligned) {
  sat_instance* s = sat_instance_new(3, 1);
  int a = add(s, {1, 2});
  ASSERT_TRUE(sat_instance_solve(s));
  int g = sat_instance_set_pliteral(s, -3);
  int b = add(s, {-1, 3});
  int c = add(s, {-2, 3});
  int d = add(s, {-3});
  for (int id : {a, g, b, c}) sat_instance_set_clause_partition(s, id, 0);
  sat_instance_set_clause_partition(s, d, 1);
  ASSERT_FALSE(sat_instance_solve(s));
  // A says 3 holds; B says it does not: the interpolant is the variable 3.
  EXPECT_EQ(sat_instance_pfpart(s, 0, 0), 3);
  sat_instance_destroy(s);
}

// Does every input assignment that extends the cube and satisfies the
// clauses over inputs also satisfy f?  (The definitions make p equal to f.)
bool cube_forces(const Cnf& f, const Cnf& input_clauses, const std::vector<int>& blocking, int m) {
  std::vector<int> value(m + 1);
  for (int bits = 0; bits < (1 << m); ++bits) {
    for (int v = 1; v <= m; ++v) value[v] = (bits >> (v - 1)) & 1;
    bool in_cube = true;
    for (int x : blocking) in_cube &= value[std::abs(x)] == (x > 0 ? 0 : 1);
    if (in_cube && satisfies(input_clauses, value) && !satisfies(f, value)) return false;
  }
  return true;
}

// Enumeration of blocking cubes for a goal defined over input atoms.
TEST(Goal, EnumerationOfBlockingCubes) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    int m = 10, k = 14 + static_cast<int>(seed % 5);
    Cnf f = random_kcnf(m, k, 3, 4000 + seed);
    // Definitional clauses: c_j <-> clause j, p <-> all c_j.
    int p = m + k + 1;
    Cnf defs;
    for (int j = 0; j < k; ++j) {
      int c = m + 1 + j;
      Clause big{-c};
      for (int x : f[j]) {
        big.push_back(x);
        defs.push_back({c, -x});
      }
      defs.push_back(big);
      defs.push_back({-p, c});
    }
    Clause all{p};
    for (int j = 0; j < k; ++j) all.push_back(-(m + 1 + j));
    defs.push_back(all);

    sat_instance* s = sat_instance_new(p, 1);
    for (int id : add_all(s, defs)) sat_instance_set_clause_partition(s, id, 0);
    for (int v = 1; v <= m; ++v) sat_instance_set_input(s, v);
    sat_instance_set_clause_partition(s, sat_instance_set_pliteral(s, -p), 0);
    Cnf cubes_blocked;
    std::vector<int> blocking_ids;
    int rounds = 0;
    while (sat_instance_solve(s)) {
      ASSERT_LT(++rounds, 1024) << "enumeration does not end, seed " << seed;
      expect_second_assignment_sound(*s);
      std::vector<int> b = blocking(s);
      ASSERT_FALSE(b.empty()) << "seed " << seed;
      for (int x : b) {
        EXPECT_LE(std::abs(x), m) << "not an input";
        EXPECT_EQ(sat_instance_value(s, std::abs(x)), x > 0 ? 0 : 1) << "not false in the model";
      }
      ASSERT_TRUE(cube_forces(f, cubes_blocked, b, m)) << "cube does not force the goal, seed " << seed;
      int id = add(s, b);
      sat_instance_set_clause_blocking(s, id);
      blocking_ids.push_back(id);
      cubes_blocked.push_back(b);
    }
    // The cubes cover every model of f.
    Cnf cover = f;
    cover.insert(cover.end(), cubes_blocked.begin(), cubes_blocked.end());
    EXPECT_FALSE(minisat_sat(cover, m)) << "seed " << seed;
    if (!blocking_ids.empty()) {
      // The final proof's interpolant names blocking clauses by leaf gates.
      int root = sat_instance_pfpart(s, 0, 0);
      std::vector<int> stack{root};
      std::set<int> seen;
      bool leaf = false;
      int nvars = p + 1;
      while (!stack.empty()) {
        int g = std::abs(stack.back());
        stack.pop_back();
        if (g == SAT_INSTANCE_ONE || g < nvars || !seen.insert(g).second) continue;
        int l = sat_instance_left_arg(s, g), r = sat_instance_right_arg(s, g);
        if (l == 0) {
          EXPECT_TRUE(std::find(blocking_ids.begin(), blocking_ids.end(), r) != blocking_ids.end()) << r;
          leaf = true;
          continue;
        }
        stack.push_back(l);
        stack.push_back(r);
      }
      EXPECT_TRUE(leaf) << "seed " << seed;
    }
    sat_instance_destroy(s);
  }
}
