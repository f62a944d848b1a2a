// Verdicts and models of the solver against minisat: random 3-CNF around the
// satisfiability threshold, pigeonhole instances, incremental use (solve,
// add, solve again) and push/pop.  Every model must satisfy every clause in
// force; every verdict must match minisat's.
#include <gtest/gtest.h>

#include <random>

#include "sat_fixtures.h"
#include "satsolvercore.h"

using namespace satfix;

namespace {

std::vector<int> model(sat_instance* s, int n) {
  std::vector<int> v(n + 1, 0);
  for (int i = 1; i <= n; ++i) v[i] = sat_instance_value(s, i);
  return v;
}

void expect_agrees(sat_instance* s, const Cnf& cnf, int n, const std::string& what) {
  bool ours = sat_instance_solve(s);
  ASSERT_EQ(ours, minisat_sat(cnf, n)) << what;
  if (ours) {
    std::vector<int> m = model(s, n);
    for (int i = 1; i <= n; ++i) ASSERT_NE(m[i], -1) << what << ": variable " << i << " unassigned";
    ASSERT_TRUE(satisfies(cnf, m)) << what;
  }
}

}  // namespace

TEST(Differential, Random3CnfNearThreshold) {
  for (int keep : {0, 1})
    for (unsigned seed = 1; seed <= 20; ++seed) {
      int n = 40 + static_cast<int>(seed % 4) * 20;
      Cnf cnf = random_kcnf(n, static_cast<int>(n * 4.26), 3, seed);
      sat_instance* s = sat_instance_new(n, keep);
      add_all(s, cnf);
      expect_agrees(s, cnf, n, "seed " + std::to_string(seed));
      sat_instance_destroy(s);
    }
}

TEST(Differential, Pigeonhole) {
  for (int holes = 1; holes <= 6; ++holes) {
    Cnf cnf = pigeonhole(holes);
    int n = (holes + 1) * holes;
    sat_instance* s = sat_instance_new(n, 1);
    add_all(s, cnf);
    EXPECT_FALSE(sat_instance_solve(s)) << holes;
    sat_instance_destroy(s);
    // Without one pigeon the rest fit.
    Cnf fits(cnf.begin() + 1, cnf.end());
    s = sat_instance_new(n, 1);
    add_all(s, fits);
    expect_agrees(s, fits, n, "fits " + std::to_string(holes));
    sat_instance_destroy(s);
  }
}

// Clauses arrive in batches, each followed by a search; instances created
// with fewer variables than they use grow on the way.
TEST(Differential, IncrementalSolveAddSolve) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    int n = 50;
    Cnf all = random_kcnf(n, static_cast<int>(n * 4.6), 3, 1000 + seed);
    sat_instance* s = sat_instance_new(seed % 2 ? 0 : 10, 1);
    Cnf sofar;
    size_t step = all.size() / 6 + 1;
    for (size_t i = 0; i < all.size(); i += step) {
      Cnf batch(all.begin() + i, all.begin() + std::min(all.size(), i + step));
      add_all(s, batch);
      sofar.insert(sofar.end(), batch.begin(), batch.end());
      expect_agrees(s, sofar, n, "seed " + std::to_string(seed) + " after " + std::to_string(sofar.size()));
    }
    sat_instance_destroy(s);
  }
}

// push, add unit clauses, solve, pop: the units stop being enforced while
// the longer clauses added meanwhile stay in force.
TEST(Differential, PushPop) {
  std::mt19937 rng(7);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    int n = 40;
    Cnf base = random_kcnf(n, static_cast<int>(n * 3.8), 3, 2000 + seed);
    sat_instance* s = sat_instance_new(n, 1);
    add_all(s, base);
    Cnf in_force = base;
    for (int round = 0; round < 4; ++round) {
      sat_instance_push(s);
      Cnf units;
      for (int k = 0; k < 3 + round; ++k) {
        int v = static_cast<int>(rng() % n) + 1;
        units.push_back({rng() % 2 ? v : -v});
      }
      Cnf longer = random_kcnf(n, 3, 3, 3000 + seed * 10 + round);
      add_all(s, units);
      add_all(s, longer);
      Cnf with_units = in_force;
      with_units.insert(with_units.end(), longer.begin(), longer.end());
      in_force = with_units;
      with_units.insert(with_units.end(), units.begin(), units.end());
      expect_agrees(s, with_units, n, "pushed, seed " + std::to_string(seed));
      sat_instance_pop(s);
      expect_agrees(s, in_force, n, "popped, seed " + std::to_string(seed));
    }
    sat_instance_destroy(s);
  }
}
