// The equality solver and proof interpolation at growing sizes.
//
//   BM_EqChain/n/r      x0 = x1, ..., x(n-1) = xn and x0 != xn, asserted in
//                       order (r = 0: one shallow explanation tree) or in
//                       reverse (r = 1: a path-shaped tree of depth n); the
//                       refutation proof, then its interpolant for the first
//                       half of the links.
//   BM_EqTower/d        g(t, t) nested d deep over x and over y, x = y and the
//                       two tops unequal: a proof whose congruences share
//                       every level, and its interpolant.
//
// Terms are built once outside the timed loop (the term graph interns them
// for good); each iteration makes a fresh solver.  Proof nodes are interned
// for good as well, so iterations after the first rebuild existing nodes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VornDag.h"
#include "VornEq.h"
#include "VornInterpolate2.h"

namespace {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

Proof refute(const std::vector<Predicate>& cube) {
  VornEq::EqProcedure inst = VornEq::make(cube);
  Proof p;
  try {
    VornEq::add_list(inst, cube);
  } catch (const VornEq::Inconsistent& c) {
    p = c.proof;
  }
  VornEq::destroy(inst);
  return p;
}

void BM_EqChain(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const bool reversed = st.range(1) != 0;
  std::vector<Expression> v;
  for (int i = 0; i <= n; i++) v.push_back(VornDag::eVariable("bench.x" + std::to_string(i)));
  std::vector<Predicate> cube;
  for (int k = 0; k < n; k++) {
    int i = reversed ? n - 1 - k : k;
    cube.push_back(VornDag::pEquality(v[i], v[i + 1]));
  }
  Predicate ends = VornDag::pEquality(v[0], v[n]);
  cube.push_back(VornDag::pNot(ends));
  for (auto _ : st) {
    Proof p = refute(cube);
    VornInterpolate2::Interpolator it = VornInterpolate2::create(cube, p);
    benchmark::DoNotOptimize(VornInterpolate2::interpolate(it, {0, n / 2}));
  }
}
BENCHMARK(BM_EqChain)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_EqTower(benchmark::State& st) {
  const int d = static_cast<int>(st.range(0));
  Expression x = VornDag::eVariable("bench.x"), y = VornDag::eVariable("bench.y");
  Expression t = x, u = y;
  for (int i = 0; i < d; i++) {
    t = VornDag::eApplication("bench.g", {t, t});
    u = VornDag::eApplication("bench.g", {u, u});
  }
  Predicate e = VornDag::pEquality(x, y);
  Predicate tu = VornDag::pEquality(t, u);
  Predicate ne = VornDag::pNot(tu);
  std::vector<Predicate> cube{e, ne};
  for (auto _ : st) {
    Proof p = refute(cube);
    VornInterpolate2::Interpolator it = VornInterpolate2::create(cube, p);
    benchmark::DoNotOptimize(VornInterpolate2::interpolate(it, {0, 0}));
  }
}
BENCHMARK(BM_EqTower)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
