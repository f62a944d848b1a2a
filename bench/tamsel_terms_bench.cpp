// tamsel's term layer on large queries: reading, printing, joint copying and
// unification with the trail undone afterwards, plus a deep term.
//
// Each iteration releases the heap back to where it started, as the query
// loop does after every answer, so memory stays flat across iterations.
//
// Peak memory: /usr/bin/time -v build/bench/tamsel_terms_bench
#include <benchmark/benchmark.h>

#include <string>

#include "Print.h"
#include "Reader.h"
#include "Term.h"
#include "Trail.h"

namespace {

using namespace plat;

// interpolate(A, B) with n constraints a side over shared variables.
std::string make_query(int n) {
  std::string a, b;
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    if (i) {
      a += ", ";
      b += ", ";
    }
    a += "x" + k + " + 2*f(y" + k + ", X) - 0.5*z =< " + k;
    b += "(-(x" + k + ") >= rat(" + k + ", 3) ; Y = g(X, [1, 2 | T]))";
  }
  return "interpolate([" + a + "], [" + b + "]).";
}

void BM_ReadQuery(benchmark::State& st) {
  std::string q = make_query(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    HeapMark h = heap_mark();
    benchmark::DoNotOptimize(read_term_from_string(q));
    heap_release(h);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_ReadQuery)->Arg(1000)->Arg(10000);

void BM_PrintQuery(benchmark::State& st) {
  Term t = read_term_from_string(make_query(static_cast<int>(st.range(0))));
  for (auto _ : st) benchmark::DoNotOptimize(print_form(t));
}
BENCHMARK(BM_PrintQuery)->Arg(1000)->Arg(10000);

void BM_CopyAndUnify(benchmark::State& st) {
  Term t = read_term_from_string(make_query(static_cast<int>(st.range(0))));
  for (auto _ : st) {
    HeapMark h = heap_mark();
    Trail::Mark m = Trail::mark();
    Term c = copy_term(t);
    benchmark::DoNotOptimize(unify(c, t));
    Trail::undo_to(m);
    heap_release(h);
  }
}
BENCHMARK(BM_CopyAndUnify)->Arg(1000)->Arg(10000);

void BM_DeepTerm(benchmark::State& st) {
  for (auto _ : st) {
    HeapMark h = heap_mark();
    Term t = mk_atom("a");
    for (int i = 0; i < 100000; ++i) t = mk_compound(atoms::minus, {t, mk_int(static_cast<long>(i))});
    benchmark::DoNotOptimize(print_form(copy_term(t)));
    heap_release(h);
  }
}
BENCHMARK(BM_DeepTerm);

}  // namespace

BENCHMARK_MAIN();
