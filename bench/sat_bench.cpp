// Solve time of the prover's SAT solver against minisat on standard-size
// generated instances: random 3-SAT at clause/variable ratio 4.26 and
// pigeonhole 8 and 9.  Both sides are timed on the search alone: ours around
// sat_instance_solve, minisat by the CPU time it reports for itself (its
// process start and parsing are left out).  Compare the two rows of one
// instance; the ratio is ours / minisat.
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

Instance make(int kind, int size) {
  return kind == 0 ? random3(size, 42 + size) : pigeonhole(size);
}

void run_ours(benchmark::State& st, int kind, int size, int keep_proof) {
  Instance I = make(kind, size);
  bool answer = false;
  for (auto _ : st) {
    st.PauseTiming();
    sat_instance* s = sat_instance_new(I.nvars, keep_proof);
    for (auto c : I.cnf) {
      c.push_back(0);
      sat_instance_add_clause(s, c.data());
    }
    st.ResumeTiming();
    answer = sat_instance_solve(s);
    st.PauseTiming();
    sat_instance_destroy(s);
    st.ResumeTiming();
  }
  st.SetLabel(answer ? "sat" : "unsat");
}

void run_minisat(benchmark::State& st, int kind, int size) {
  Instance I = make(kind, size);
  char path[] = "/tmp/satbenchXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  {
    std::ofstream out(path);
    out << "p cnf " << I.nvars << " " << I.cnf.size() << "\n";
    for (auto& c : I.cnf) {
      for (int x : c) out << x << " ";
      out << "0\n";
    }
  }
  std::string cmd = std::string("minisat ") + path + " 2>&1";
  std::string label;
  for (auto _ : st) {
    FILE* p = popen(cmd.c_str(), "r");
    double cpu = 0;
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
      std::string l = line;
      if (l.rfind("CPU time", 0) == 0) cpu = std::atof(l.substr(l.find(':') + 1).c_str());
      if (l.rfind("SATISFIABLE", 0) == 0) label = "sat";
      if (l.rfind("UNSATISFIABLE", 0) == 0) label = "unsat";
    }
    if (p) pclose(p);
    st.SetIterationTime(cpu);
  }
  std::remove(path);
  st.SetLabel(label);
}

}  // namespace

// kind 0: random 3-SAT with `size` variables; kind 1: pigeonhole `size`.
#define SAT_BENCH(name, kind, size)                                                                      \
  BENCHMARK_CAPTURE(run_ours, name##_vorn, kind, size, 1)->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK_CAPTURE(run_ours, name##_vorn_noproof, kind, size, 0)->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK_CAPTURE(run_minisat, name##_minisat, kind, size)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

SAT_BENCH(random3_200, 0, 200)
SAT_BENCH(random3_300, 0, 300)
SAT_BENCH(random3_400, 0, 400)
SAT_BENCH(pigeonhole_8, 1, 8)
SAT_BENCH(pigeonhole_9, 1, 9)

BENCHMARK_MAIN();
