// Constraint store on problems of the size the interpolation code builds:
// Farkas systems (multipliers times a constraint matrix equal a coefficient
// vector), trial postings for entailment, value search and projection.
#include "Store.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using Store::Rel;

// Multipliers 0..m-1 (>= 0), coefficients m..m+n-1, bound m+n:
// sum_i l_i * A[i][j] = c_j for every column j, and sum_i l_i * b_i = k.
std::vector<Store::Constraint> farkas(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coef(-3, 3);
  std::vector<std::vector<int>> a(m, std::vector<int>(n));
  std::vector<int> b(m);
  for (auto& row : a)
    for (auto& x : row) x = coef(rng);
  for (auto& x : b) x = coef(rng);
  std::vector<Store::Constraint> cs;
  for (int j = 0; j < n; ++j) {
    Lin::Expr e = Lin::var(m + j, -1);
    for (int i = 0; i < m; ++i) Lin::add_to(e, Lin::var(i, a[i][j]));
    cs.push_back({e, Rel::Eq});
  }
  Lin::Expr k = Lin::var(m + n, -1);
  for (int i = 0; i < m; ++i) Lin::add_to(k, Lin::var(i, b[i]));
  cs.push_back({k, Rel::Eq});
  for (int i = 0; i < m; ++i) cs.push_back({Lin::var(i), Rel::Ge});
  return cs;
}

void BM_FarkasPostAndFindValues(benchmark::State& st) {
  int m = static_cast<int>(st.range(0)), n = m / 2;
  auto cs = farkas(m, n, 1);
  for (auto _ : st) {
    Store::Solver s;
    Trail::Mark mark = Trail::mark();
    Store::post_all(s, cs);
    Store::post(s, {Lin::add(Lin::var(m + n), Lin::constant(1)), Rel::Le});
    // The value search: try v = 0 for every coefficient.
    for (int j = m; j <= m + n; ++j) Store::post(s, {Lin::var(j), Rel::Eq});
    Trail::undo_to(mark);
  }
}
BENCHMARK(BM_FarkasPostAndFindValues)->Arg(10)->Arg(20)->Arg(40);

void BM_EntailmentTests(benchmark::State& st) {
  int m = static_cast<int>(st.range(0)), n = m / 2;
  auto cs = farkas(m, n, 2);
  Store::Solver s;
  Trail::Mark mark = Trail::mark();
  Store::post_all(s, cs);
  for (auto _ : st)
    for (int j = m; j < m + n; ++j) benchmark::DoNotOptimize(Store::entailed(s, {Lin::sub(Lin::var(j), Lin::var(j + 1)), Rel::Eq}));
  Trail::undo_to(mark);
}
BENCHMARK(BM_EntailmentTests)->Arg(10)->Arg(20)->Arg(40);

// The value search's sign patterns: minimise a sum of +-coefficients.
void BM_InfimumOfCoefficientSums(benchmark::State& st) {
  int m = static_cast<int>(st.range(0)), n = m / 2;
  auto cs = farkas(m, n, 4);
  Store::Solver s;
  Trail::Mark mark = Trail::mark();
  Store::post_all(s, cs);
  Store::post(s, {Lin::add(Lin::var(m + n), Lin::constant(1)), Rel::Le});
  std::vector<Lin::Var> vs;
  for (int j = m; j <= m + n; ++j) vs.push_back(j);
  mpq_class value;
  std::vector<mpq_class> point;
  int pattern = 0;
  for (auto _ : st) {
    Lin::Expr e;
    for (size_t i = 0; i < vs.size(); ++i) Lin::add_to(e, Lin::var(vs[i], (pattern >> (i % 8)) & 1 ? 1 : -1));
    ++pattern;
    benchmark::DoNotOptimize(Store::inf(s, e, vs, value, point));
  }
  Trail::undo_to(mark);
}
BENCHMARK(BM_InfimumOfCoefficientSums)->Arg(10)->Arg(20)->Arg(40);

void BM_ProjectOntoCoefficients(benchmark::State& st) {
  int m = static_cast<int>(st.range(0)), n = 3;
  auto cs = farkas(m, n, 3);
  Store::Solver s;
  Trail::Mark mark = Trail::mark();
  Store::post_all(s, cs);
  for (auto _ : st) benchmark::DoNotOptimize(Store::project(s, {m, m + 1, m + 2, m + 3}));
  Trail::undo_to(mark);
}
BENCHMARK(BM_ProjectOntoCoefficients)->Arg(4)->Arg(6)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
