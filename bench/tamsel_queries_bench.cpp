// Whole interpolation queries of tamsel at growing sizes, each answered the
// way the query loop answers it: the query text is read, dispatched, its
// answer written (to a discarding stream), and its bindings, postings and
// heap cells are taken back.
//
//   BM_LinearChain/n    A: x0 < x1 < ... < xn, B: xn < y1 < ... < yn < x0;
//                       only x0 and xn are shared.
//   BM_NestedApps/n     A: a = s, f^n(a) = 0;  B: b = s, f^n(b) = 1;
//                       n congruence steps, each between an A-local and a
//                       B-local application.
//   BM_SharedVars/n     A: s1 + ... + sn >= n + 1;  B: s1 =< 1, ..., sn =< 1;
//                       every variable shared.
//
// Peak memory per size: bash bench/tamsel_queries_mem.sh <build dir>
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>

#include "Reader.h"
#include "Term.h"
#include "Trail.h"
#include "main.h"

namespace {

// A stream buffer that drops everything written to it.
struct NullBuf : std::streambuf {
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string chain_query(int n) {
  std::string a, b;
  for (int i = 0; i < n; ++i) a += (i ? ", x" : "x") + std::to_string(i) + " < x" + std::to_string(i + 1);
  b = "x" + std::to_string(n) + " < y1";
  for (int i = 1; i < n; ++i) b += ", y" + std::to_string(i) + " < y" + std::to_string(i + 1);
  b += ", y" + std::to_string(n) + " < x0";
  return "interpolate([" + a + "], [" + b + "]).";
}

std::string nested_query(int n) {
  auto nest = [n](const std::string& x) {
    std::string t = x;
    for (int i = 0; i < n; ++i) t = "f(" + t + ")";
    return t;
  };
  return "interpolate([a = s, " + nest("a") + " = 0], [b = s, " + nest("b") + " = 1]).";
}

std::string shared_query(int n) {
  std::string sum, bounds;
  for (int i = 1; i <= n; ++i) {
    sum += (i > 1 ? " + s" : "s") + std::to_string(i);
    bounds += (i > 1 ? ", s" : "s") + std::to_string(i) + " =< 1";
  }
  return "interpolate([" + sum + " >= " + std::to_string(n + 1) + "], [" + bounds + "]).";
}

// Answers the query text once per iteration, as the loop does.
void run(benchmark::State& st, const std::string& text) {
  NullBuf nb;
  std::ostream out(&nb);
  const tamsel::LoopConfig cfg{false, &out};
  for (auto _ : st) {
    const Trail::Mark trail = Trail::mark();
    const plat::HeapMark heap = plat::heap_mark();
    tamsel::dispatch_query(plat::read_term_from_string(text), cfg);
    Trail::undo_to(trail);
    plat::heap_release(heap);
  }
  st.SetLabel(std::to_string(text.size()) + " chars");
}

void BM_LinearChain(benchmark::State& st) { run(st, chain_query(static_cast<int>(st.range(0)))); }
void BM_NestedApps(benchmark::State& st) { run(st, nested_query(static_cast<int>(st.range(0)))); }
void BM_SharedVars(benchmark::State& st) { run(st, shared_query(static_cast<int>(st.range(0)))); }

BENCHMARK(BM_LinearChain)->Arg(4)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedApps)->Arg(4)->Arg(8)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedVars)->Arg(4)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
