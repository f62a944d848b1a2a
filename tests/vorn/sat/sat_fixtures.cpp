/*
 * Builds the test inputs and the external oracle for the solver tests: seeded random k-CNF,
 * pigeonhole formulas, a clause-by-clause check of an assignment, and minisat verdicts.
 * minisat_sat writes the formula to a temporary DIMACS file and reads the verdict from minisat's
 * exit status. add_all loads a clause list into a solver instance and returns the clause ids in
 * input order, so callers can set partitions per clause.
 */
#include "sat_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "satsolvercore.h"

extern char** environ;

namespace satfix {

// Each clause draws k distinct variables from 1..n and negates each with probability 1/2; the same
// seed gives the same formula. k must not exceed n, or the loop never ends.
Cnf random_kcnf(int n, int m, int k, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> var(1, n), coin(0, 1);
  Cnf cnf;
  for (int i = 0; i < m; ++i) {
    Clause c;
    while (static_cast<int>(c.size()) < k) {
      int v = var(rng);
      bool dup = false;
      for (int x : c) dup |= std::abs(x) == v;
      if (!dup) c.push_back(coin(rng) ? v : -v);
    }
    cnf.push_back(c);
  }
  return cnf;
}

Cnf pigeonhole(int n) {
  Cnf cnf;
  // Pigeon p in hole h is variable p*n+h+1; with n=2, pigeon 1 in hole 0 is 3.
  auto x = [n](int p, int h) { return p * n + h + 1; };
  // The n+1 "somewhere" clauses come first, so dropping the first clause removes one pigeon.
  for (int p = 0; p <= n; ++p) {
    Clause c;
    for (int h = 0; h < n; ++h) c.push_back(x(p, h));
    cnf.push_back(c);
  }
  for (int h = 0; h < n; ++h)
    for (int p = 0; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) cnf.push_back({-x(p, h), -x(q, h)});
  return cnf;
}

bool minisat_sat(const Cnf& cnf, int nvars) {
  char path[] = "/tmp/satfixXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  {
    std::ofstream out(path);
    out << "p cnf " << nvars << " " << cnf.size() << "\n";
    for (const Clause& c : cnf) {
      for (int x : c) out << x << " ";
      out << "0\n";
    }
  }
  // posix_spawn rather than system(): no copy of this (possibly
  // sanitizer-sized) address space per call.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string verb = "-verb=0";
  char* argv[] = {const_cast<char*>("minisat"), verb.data(), path, nullptr};
  pid_t pid;
  int st = -1;
  if (posix_spawnp(&pid, "minisat", &fa, nullptr, argv, environ) == 0) waitpid(pid, &st, 0);
  posix_spawn_file_actions_destroy(&fa);
  std::remove(path);
  // Exit 10 means satisfiable and 20 unsatisfiable; a failed spawn leaves st at -1 and ends in the
  // throw.
  int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (code == 10) return true;
  if (code == 20) return false;
  throw std::runtime_error("minisat gave no verdict");
}

bool satisfies(const Cnf& cnf, const std::vector<int>& value) {
  for (const Clause& c : cnf) {
    bool sat = false;
    // A literal holds only when its variable is exactly 1 (positive) or 0 (negative); -1 satisfies
    // neither.
    for (int x : c) sat |= value[std::abs(x)] == (x > 0 ? 1 : 0);
    if (!sat) return false;
  }
  return true;
}

std::vector<int> add_all(void* instance, const Cnf& cnf) {
  std::vector<int> ids;
  for (const Clause& c : cnf) {
    Clause z = c;
    // The solver's C API reads a 0-terminated literal array.
    z.push_back(0);
    ids.push_back(sat_instance_add_clause(static_cast<sat_instance*>(instance), z.data()));
  }
  return ids;
}

}  // namespace satfix
