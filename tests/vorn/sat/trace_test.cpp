// The search's whole observable course, pinned.
//
// Decisions, propagation order, which watch moves where, learned clauses,
// rescoring, the second assignment, blocking clauses and the recorded proofs
// all reach interpolants, so a change in how the solver carries its work out
// must leave every one of them exactly as it was.  Each case drives an
// instance through a fixed scenario and folds its complete state after every
// search (pool words with their watch bits, clause records, watch lists in
// order, assignments, trails, scores, decision order, antecedent lists, proof
// chains, blocking clause) and every interpolant's gate graph into one
// digest, compared with the digest the reference behaviour gave.  (The
// scenarios draw from the standard library's distributions, so the pinned
// values belong to the project's toolchain.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>

#include "sat_fixtures.h"
#include "sat_instance.h"
#include "satsolvercore.h"

using namespace satfix;

namespace {

struct Digest {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a over 64-bit words
  void add(int64_t x) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<uint64_t>(x >> (8 * i)) & 0xff;
      h *= 1099511628211ULL;
    }
  }
  void add(const std::vector<int>& v) {
    add(static_cast<int64_t>(v.size()));
    for (int x : v) add(x);
  }
};

void fold_state(Digest& d, const sat_instance& me) {
  for (int64_t x : std::initializer_list<int64_t>{me.decision_level, me.alt_decision_level, me.num_decisions, me.num_backtracks,
                    me.restart_limit, me.restart_increment, me.num_deleted_literals, me.first_derived_clause,
                    me.null_clause_idx, me.order_pos, me.next_implication, me.alt_next_implication,
                    static_cast<int>(me.empty_clause_added), me.num_marked, me.num_marked_lower})
    d.add(x);
  d.add(static_cast<int64_t>(me.literals.size()));
  for (const satsolvercore::literal& l : me.literals)
    d.add(static_cast<int64_t>(l.variable) * 64 + l.sign * 16 + l.watched * 8 + l.watch_up * 4 + l.alt_watched * 2 +
          l.alt_watch_up);
  d.add(static_cast<int64_t>(me.clauses.size()));
  for (const satsolvercore::clause& c : me.clauses)
    for (int64_t x : std::initializer_list<int64_t>{c.first_literal, static_cast<int>(c.num_literals), static_cast<int>(c.goal_derived),
                      static_cast<int>(c.blocking), static_cast<int>(c.learned), c.partition})
      d.add(x);
  d.add(static_cast<int64_t>(me.variables.size()));
  for (size_t i = 0; i < me.variables.size(); ++i) {
    const satsolvercore::variable& v = me.variables[i];
    for (int64_t x : std::initializer_list<int64_t>{me.values[i], me.alt_values[i], v.mark, v.flags, v.level, v.antecedent, v.alt_level, v.alt_antecedent,
                      v.occurrences[0], v.occurrences[1], v.score[0], v.score[1]})
      d.add(x);
    for (int b = 0; b < 2; ++b) {
      d.add(satsolvercore::watches(me, static_cast<int>(i), b));
      d.add(satsolvercore::alt_watches(me, static_cast<int>(i), b));
    }
  }
  for (int l = 0; l <= me.decision_level; ++l) d.add(me.trail[l]);
  for (int l = 0; l <= me.alt_decision_level; ++l) d.add(me.alt_trail[l]);
  for (const satsolvercore::decision_order_elem& e : me.decision_order) {
    d.add(e.variable);
    d.add(e.score);
  }
  d.add(static_cast<int64_t>(me.clause_antecedents.size()));
  for (const std::vector<int>& a : me.clause_antecedents) d.add(a);
  d.add(me.proof_steps);
  d.add(me.learned_clause);
}

// Solves, folds the state, and after an unsatisfiable answer with a proof
// folds the interpolant graph of every range [a, b] of `parts` partitions.
bool solve_and_fold(Digest& d, sat_instance* s, int parts) {
  bool r = sat_instance_solve(s);
  d.add(r);
  fold_state(d, *s);
  if (!r && s->keep_proof)
    for (int a = 0; a < parts; ++a)
      for (int b = a; b < parts; ++b) {
        d.add(sat_instance_pfpart(s, a, b));
        for (const satsolvercore::gate& g : s->gates_array) {
          d.add(g.left);
          d.add(g.right);
        }
      }
  return r;
}

int add(sat_instance* s, std::vector<int> lits) {
  lits.push_back(0);
  return sat_instance_add_clause(s, lits.data());
}

// Random 3-CNF near the threshold, clauses spread over three partitions.
uint64_t random3(unsigned seed, int n, int keep) {
  Digest d;
  Cnf cnf = random_kcnf(n, static_cast<int>(n * 4.26), 3, seed);
  sat_instance* s = sat_instance_new(n, keep);
  std::vector<int> ids = add_all(s, cnf);
  for (size_t i = 0; i < ids.size(); ++i) sat_instance_set_clause_partition(s, ids[i], static_cast<int>(i * 3 / ids.size()));
  solve_and_fold(d, s, 3);
  sat_instance_destroy(s);
  return d.h;
}

// The drivers' loop: formulas of two partitions defined over input atoms with
// a goal literal, then solve, read the blocking clause, add it back (with
// some random lemma clauses over inputs and fresh variables, as theory
// lemmas bring), until unsatisfiable.
uint64_t lemma_loop(unsigned seed, int m, int k) {
  Digest d;
  std::mt19937 rng(seed);
  Cnf f = random_kcnf(m, k, 3, seed);
  int p = m + k + 1;
  sat_instance* s = sat_instance_new(p, 1);
  for (int j = 0; j < k; ++j) {
    int c = m + 1 + j, part = j < k / 2 ? 0 : 1;
    Clause big{-c};
    for (int x : f[j]) {
      big.push_back(x);
      sat_instance_set_clause_partition(s, add(s, {c, -x}), part);
    }
    sat_instance_set_clause_partition(s, add(s, big), part);
    sat_instance_set_clause_partition(s, add(s, {-p, c}), part);
  }
  Clause all{p};
  for (int j = 0; j < k; ++j) all.push_back(-(m + 1 + j));
  sat_instance_set_clause_partition(s, add(s, all), 1);
  for (int v = 1; v <= m; ++v) sat_instance_set_input(s, v);
  sat_instance_set_clause_partition(s, sat_instance_set_pliteral(s, -p), 1);
  int fresh = p;
  for (int round = 0; round < 2000 && solve_and_fold(d, s, 2); ++round) {
    std::vector<int> b;
    for (int i = 0; i < sat_instance_blocking_clause_len(s); ++i) b.push_back(sat_instance_blocking_clause_lit(s, i));
    int id = add(s, b);
    sat_instance_set_clause_blocking(s, id);
    sat_instance_set_clause_partition(s, id, static_cast<int>(rng() % 2));
    if (round % 3 == 0) {
      ++fresh;
      int x = static_cast<int>(rng() % m) + 1, y = static_cast<int>(rng() % m) + 1;
      sat_instance_set_clause_partition(s, add(s, {-fresh, rng() % 2 ? x : -x, rng() % 2 ? y : -y}), 0);
      sat_instance_set_clause_partition(s, add(s, {fresh, rng() % 2 ? y : -y}), 1);
    }
  }
  sat_instance_destroy(s);
  return d.h;
}

uint64_t pigeonhole6(unsigned, int n, int) {
  Digest d;
  sat_instance* s = sat_instance_new((n + 1) * n, 1);
  std::vector<int> ids = add_all(s, pigeonhole(n));
  for (size_t i = 0; i < ids.size(); ++i) sat_instance_set_clause_partition(s, ids[i], i <= static_cast<size_t>(n) ? 0 : 1);
  solve_and_fold(d, s, 2);
  sat_instance_destroy(s);
  return d.h;
}

// Batches of clauses between searches, units under push and pop.
uint64_t incremental(unsigned seed, int n, int) {
  Digest d;
  std::mt19937 rng(seed);
  Cnf all = random_kcnf(n, static_cast<int>(n * 4.4), 3, seed);
  sat_instance* s = sat_instance_new(n / 2, 1);
  size_t step = all.size() / 5 + 1;
  for (size_t i = 0; i < all.size(); i += step) {
    sat_instance_push(s);
    for (int k = 0; k < 3; ++k) {
      int v = static_cast<int>(rng() % n) + 1;
      add(s, {rng() % 2 ? v : -v});
    }
    for (size_t j = i; j < std::min(all.size(), i + step); ++j)
      sat_instance_set_clause_partition(s, add(s, all[j]), static_cast<int>(j * 2 / all.size()));
    solve_and_fold(d, s, 2);
    sat_instance_pop(s);
    solve_and_fold(d, s, 2);
  }
  sat_instance_destroy(s);
  return d.h;
}

}  // namespace

TEST(Trace, SearchesAndProofsAsPinned) {
  struct Case {
    const char* name;
    uint64_t (*run)(unsigned, int, int);  // scenario (seed, a, b)
    unsigned seed;
    int a, b;
    uint64_t digest;
  } cases[] = {
      {"random3 100 no proof", random3, 2, 100, 0, 0xad2d53a01698a0ffULL},
      {"random3 120", random3, 4, 120, 1, 0x4a0013bf329fad96ULL},
      {"random3 140", random3, 2, 140, 1, 0x64742096619e0f81ULL},
      {"random3 160", random3, 1, 160, 1, 0x71bb248e9c1741d1ULL},
      {"random3 160 past 5000 back-tracks", random3, 4, 160, 1, 0xf141b2edca120235ULL},
      {"pigeonhole 6", pigeonhole6, 0, 6, 0, 0x20a02018a950699bULL},
      {"lemma loop 24/60", lemma_loop, 7, 24, 60, 0x5099c6f9abb0c930ULL},
      {"lemma loop 28/60", lemma_loop, 7, 28, 60, 0xe8f83af95dd159a9ULL},
      {"lemma loop 32/64", lemma_loop, 8, 32, 64, 0x8059ef5ba8b9c3e5ULL},
      {"incremental 120", incremental, 5, 120, 0, 0x1452bdec07528560ULL},
      {"incremental 160", incremental, 5, 160, 0, 0x49da66dc7aa94ec7ULL},
  };
  for (const Case& c : cases) {
    uint64_t got = c.run(c.seed, c.a, c.b);
    EXPECT_EQ(got, c.digest) << c.name << ": 0x" << std::hex << got;
  }
}
