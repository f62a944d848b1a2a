#include "sat_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "satsolvercore.h"

namespace satfix {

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
  auto x = [n](int p, int h) { return p * n + h + 1; };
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
  std::string cmd = std::string("minisat -verb=0 ") + path + " >/dev/null 2>&1";
  int st = std::system(cmd.c_str());
  std::remove(path);
  int code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (code == 10) return true;
  if (code == 20) return false;
  throw std::runtime_error("minisat gave no verdict");
}

bool satisfies(const Cnf& cnf, const std::vector<int>& value) {
  for (const Clause& c : cnf) {
    bool sat = false;
    for (int x : c) sat |= value[std::abs(x)] == (x > 0 ? 1 : 0);
    if (!sat) return false;
  }
  return true;
}

std::vector<int> add_all(void* instance, const Cnf& cnf) {
  std::vector<int> ids;
  for (const Clause& c : cnf) {
    Clause z = c;
    z.push_back(0);
    ids.push_back(sat_instance_add_clause(static_cast<sat_instance*>(instance), z.data()));
  }
  return ids;
}

}  // namespace satfix
