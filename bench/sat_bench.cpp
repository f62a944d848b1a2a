// Solve time of the prover's SAT solver against minisat on standard-size
// generated instances: random 3-SAT at clause/variable ratio 4.26 and
// pigeonhole 8 and 9.  (At 250 variables and more some threshold instances
// take our solver minutes: its decision order is re-sorted only every 256
// decisions and short learned clauses are never deleted.)  Both sides are timed on the search alone: ours around
// sat_instance_solve, minisat by the CPU time it reports for itself (its
// process start and parsing are left out).  Compare the two rows of one
// instance set; the ratio is ours / minisat.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "satsolvercore.h"

namespace {

using Cnf = std::vector<std::vector<int>>;

struct Instance {
  int nvars;
  Cnf cnf;
};

Instance random3(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> var(1, n), coin(0, 1);
  Instance I{n, {}};
  int m = static_cast<int>(n * 4.26);
  for (int i = 0; i < m; ++i) {
    std::vector<int> c;
    while (c.size() < 3) {
      int v = var(rng);
      bool dup = false;
      for (int x : c) dup |= std::abs(x) == v;
      if (!dup) c.push_back(coin(rng) ? v : -v);
    }
    I.cnf.push_back(c);
  }
  return I;
}

Instance pigeonhole(int n) {
  Instance I{(n + 1) * n, {}};
  auto x = [n](int p, int h) { return p * n + h + 1; };
  for (int p = 0; p <= n; ++p) {
    std::vector<int> c;
    for (int h = 0; h < n; ++h) c.push_back(x(p, h));
    I.cnf.push_back(c);
  }
  for (int h = 0; h < n; ++h)
    for (int p = 0; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) I.cnf.push_back({-x(p, h), -x(q, h)});
  return I;
}

// Random instances vary widely in difficulty: each random size is a set of
// five instances (fixed seeds) solved one after the other.
std::vector<Instance> make(int kind, int size) {
  if (kind != 0) return {pigeonhole(size)};
  std::vector<Instance> r;
  for (unsigned seed = 1; seed <= 5; ++seed) r.push_back(random3(size, seed * 1000 + size));
  return r;
}

void run_ours(benchmark::State& st, int kind, int size, int keep_proof) {
  std::vector<Instance> set = make(kind, size);
  int sat = 0;
  for (auto _ : st) {
    sat = 0;
    for (const Instance& I : set) {
      st.PauseTiming();
      sat_instance* s = sat_instance_new(I.nvars, keep_proof);
      for (auto c : I.cnf) {
        c.push_back(0);
        sat_instance_add_clause(s, c.data());
      }
      st.ResumeTiming();
      sat += sat_instance_solve(s);
      st.PauseTiming();
      sat_instance_destroy(s);
      st.ResumeTiming();
    }
  }
  st.SetLabel(std::to_string(sat) + "/" + std::to_string(set.size()) + " sat");
}

void run_minisat(benchmark::State& st, int kind, int size) {
  std::vector<std::string> paths;
  for (const Instance& I : make(kind, size)) {
    char path[] = "/tmp/satbenchXXXXXX";
    int fd = mkstemp(path);
    close(fd);
    std::ofstream out(path);
    out << "p cnf " << I.nvars << " " << I.cnf.size() << "\n";
    for (auto& c : I.cnf) {
      for (int x : c) out << x << " ";
      out << "0\n";
    }
    paths.push_back(path);
  }
  int sat = 0;
  for (auto _ : st) {
    double cpu = 0;
    sat = 0;
    for (const std::string& path : paths) {
      FILE* p = popen(("minisat " + path + " 2>&1").c_str(), "r");
      char line[512];
      while (p && fgets(line, sizeof line, p)) {
        std::string l = line;
        if (l.rfind("CPU time", 0) == 0) cpu += std::atof(l.substr(l.find(':') + 1).c_str());
        if (l.rfind("SATISFIABLE", 0) == 0) sat++;
      }
      if (p) pclose(p);
    }
    st.SetIterationTime(cpu);
  }
  for (const std::string& path : paths) std::remove(path.c_str());
  st.SetLabel(std::to_string(sat) + "/" + std::to_string(paths.size()) + " sat");
}

}  // namespace

// kind 0: random 3-SAT with `size` variables; kind 1: pigeonhole `size`.
#define SAT_BENCH(name, kind, size)                                                                      \
  BENCHMARK_CAPTURE(run_ours, name##_vorn, kind, size, 1)->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK_CAPTURE(run_ours, name##_vorn_noproof, kind, size, 0)->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK_CAPTURE(run_minisat, name##_minisat, kind, size)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

SAT_BENCH(random3_150, 0, 150)
SAT_BENCH(random3_200, 0, 200)
SAT_BENCH(pigeonhole_8, 1, 8)
SAT_BENCH(pigeonhole_9, 1, 9)

BENCHMARK_MAIN();
