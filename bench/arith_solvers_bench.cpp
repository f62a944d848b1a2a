// The arithmetic solvers at growing sizes.
//
//   BM_Simplex/n        n columns, 2n random rows (half of them start
//                       infeasible and need repair), then one maximisation.
//   BM_IDB2/n           n atoms, 3n satisfiable difference constraints, then
//                       equalities and a model.
//   BM_LinEq/n          n atoms, 2n satisfiable rational constraints over
//                       three atoms each, then equalities and a model.
//   BM_LinEqChain/n     x0 <= x1 <= ... <= x(n-1) <= x0: all pinned equal,
//                       then both directions of x0 = x(n-1) proved from the
//                       pinned rows (column proofs, memoised per proof).
//
// Terms are built once outside the timed loop (the term graph interns them
// for good); each iteration makes a fresh solver state.
// Peak memory per size: bash bench/arith_solvers_mem.sh <build dir>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornIDB2.h"
#include "VornLinEq.h"
#include "simplex.h"

namespace {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;

std::vector<Expression> atoms(const std::string& tag, int n) {
  std::vector<Expression> xs;
  for (int i = 0; i < n; i++) xs.push_back(VornDag::eVariable(tag + std::to_string(i)));
  return xs;
}

Expression plus_k(Expression a, long k) {
  const Expression c = VornDag::eConstant(Num(k));
  return VornDag::eSum({a, c});
}

void BM_Simplex(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  std::mt19937 rng(1);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::vector<lp_rat>> rows;
  for (int i = 0; i < n; i++) {  // x_i <= 10
    std::vector<lp_rat> r(n + 1);
    r[0] = 10;
    r[i + 1] = -1;
    rows.push_back(r);
  }
  for (int i = 0; i < n; i++) {  // sums of a few columns bounded below
    std::vector<lp_rat> r(n + 1);
    r[0] = -pick(1, 6);
    for (int k = 0; k < 3; k++) r[pick(1, n)] += pick(1, 3);
    rows.push_back(r);
  }
  std::vector<lp_rat> obj(n + 1);
  for (int i = 1; i <= n; i++) obj[i] = pick(-2, 3);
  for (auto _ : st) {
    lp_instance s(n);
    for (auto& r : rows) benchmark::DoNotOptimize(s.add(r));
    benchmark::DoNotOptimize(s.maximize(obj));
  }
  st.SetComplexityN(n);
}
BENCHMARK(BM_Simplex)->RangeMultiplier(2)->Range(8, 64)->Unit(benchmark::kMillisecond)->Complexity();

void BM_IDB2(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  std::mt19937 rng(2);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<Expression> xs = atoms("d" + std::to_string(n) + "_", n);
  std::vector<int> val(n);
  for (int& v : val) v = pick(0, 100);
  std::vector<Predicate> cube;
  for (int k = 0; k < 3 * n; k++) {
    const int i = pick(0, n - 1), j = pick(0, n - 1);
    const Expression r = plus_k(xs[j], val[i] - val[j] + pick(0, 3));
    cube.push_back(VornDag::pLeq(xs[i], r));
  }
  for (auto _ : st) {
    auto s = VornIDB2::make(cube, {}, VornIDB2::max_int);
    for (Predicate p : cube) VornIDB2::add(s, p);
    benchmark::DoNotOptimize(VornIDB2::extract_equalities(s));
    try {
      benchmark::DoNotOptimize(VornIDB2::diversify(s, VornIDB2::vars(s), {}));
    } catch (const VornIDB2::Split&) {
    }
  }
  st.SetComplexityN(n);
}
BENCHMARK(BM_IDB2)->RangeMultiplier(2)->Range(16, 512)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LinEq(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  std::mt19937 rng(3);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<Expression> xs = atoms("q" + std::to_string(n) + "_", n);
  std::vector<int> val(n);
  for (int& v : val) v = pick(-20, 20);
  std::vector<Predicate> cube;
  for (int k = 0; k < 2 * n; k++) {
    std::vector<Expression> parts;
    long at = 0;
    for (int t = 0; t < 3; t++) {
      const int i = pick(0, n - 1), c = pick(-3, 3);
      at += long{c} * val[i];
      const Expression m = VornDag::eCoeff(Num(c), xs[i]);
      parts.push_back(m);
    }
    const Expression lhs = VornDag::eSum(parts);
    const Expression rhs = VornDag::eConstant(Num(at + pick(0, 4)));
    cube.push_back(VornDag::pLeq(lhs, rhs));
  }
  for (auto _ : st) {
    auto s = VornLinEq::make(cube, {}, 0);
    for (Predicate p : cube) VornLinEq::add(s, p);
    benchmark::DoNotOptimize(VornLinEq::extract_equalities(s));
    benchmark::DoNotOptimize(VornLinEq::diversify(s, {xs[0], xs[n - 1]}, {}));
  }
  st.SetComplexityN(n);
}
BENCHMARK(BM_LinEq)->RangeMultiplier(2)->Range(4, 64)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LinEqChain(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::vector<Expression> xs = atoms("c" + std::to_string(n) + "_", n);
  std::vector<Predicate> cube;
  for (int i = 0; i < n; i++) cube.push_back(VornDag::pLeq(xs[i], xs[(i + 1) % n]));
  const Predicate fwd = VornDag::pLeq(xs[0], xs[n - 1]), bwd = VornDag::pLeq(xs[n - 1], xs[0]);
  for (auto _ : st) {
    auto s = VornLinEq::make(cube, {}, 0);
    for (Predicate p : cube) VornLinEq::add(s, p);
    benchmark::DoNotOptimize(VornLinEq::extract_equalities(s));
    benchmark::DoNotOptimize(VornLinEq::prove(s, fwd));
    benchmark::DoNotOptimize(VornLinEq::prove(s, bwd));
  }
  st.SetComplexityN(n);
}
BENCHMARK(BM_LinEqChain)->RangeMultiplier(2)->Range(4, 64)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
