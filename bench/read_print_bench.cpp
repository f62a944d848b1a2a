// Reading and printing a generated 10 MB query file.
//
// Each iteration writes a fresh file whose names carry the iteration number,
// so every node is new to the term graph (interning is strong: a second read
// of the same text would only look nodes up).  The timed part is what vorn
// does with a query file up to the mode step plus printing: open, lex, parse
// and intern, then print every formula with its sharing labels.  Each formula
// shares a sub-formula twice, so the printer's labels are exercised too.
//
// Peak memory: /usr/bin/time -v build/bench/read_print_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Main.h"
#include "VornDag.h"

namespace {

const size_t kBytes = 10u << 20;

// About kBytes of formulas over names prefixed with `tag`.
std::string make_query(const std::string& tag) {
  std::string s;
  s.reserve(kBytes + 256);
  for (unsigned i = 0; s.size() < kBytes; i++) {
    std::string x = tag + "x" + std::to_string(i % 1000);
    std::string y = tag + "y" + std::to_string(i % 777);
    std::string z = tag + "z" + std::to_string(i % 50);
    std::string p = tag + "p" + std::to_string(i % 300);
    if (i) s += ";\n";
    s += "& [(<= +[" + x + " * 3 " + y + " -2] f(" + x + " " + z + ")) #1 | [" + p + " ~ (= g[" + x + "] " +
         std::to_string(i) + ")] (-> q" + std::to_string(i % 100) + " @1) (= ? " + p + " " + y + " 0 * - 2 'w " +
         z + "') @1 ]";
  }
  return s;
}

void BM_ReadAndPrint10MB(benchmark::State& st) {
  char path[] = "/tmp/vorn_bench_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  int round = 0;
  size_t formulas = 0, printed = 0;
  size_t nodes0 = VornDag::ExprHashcons::count() + VornDag::PredHashcons::count();
  for (auto _ : st) {
    st.PauseTiming();
    std::string text = make_query("r" + std::to_string(round++) + "_");
    FILE* f = std::fopen(path, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    st.ResumeTiming();

    std::vector<VornDag::Predicate> ps = Main::read_formulas(path);
    printed = 0;
    for (VornDag::Predicate p : ps) printed += VornDag::string_of_predicate(p).size() + 1;
    formulas = ps.size();
    benchmark::DoNotOptimize(printed);
  }
  unlink(path);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kBytes));
  st.counters["formulas"] = static_cast<double>(formulas);
  st.counters["printed_bytes"] = static_cast<double>(printed);
  st.counters["nodes_per_round"] = static_cast<double>(
      (VornDag::ExprHashcons::count() + VornDag::PredHashcons::count() - nodes0) / st.iterations());
}
BENCHMARK(BM_ReadAndPrint10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Printing alone, over formulas read once beforehand: linear in the graph.
void BM_Print10MB(benchmark::State& st) {
  char path[] = "/tmp/vorn_bench_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  std::string text = make_query("print_");
  FILE* f = std::fopen(path, "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::vector<VornDag::Predicate> ps = Main::read_formulas(path);
  unlink(path);
  for (auto _ : st) {
    size_t printed = 0;
    for (VornDag::Predicate p : ps) printed += VornDag::string_of_predicate(p).size() + 1;
    benchmark::DoNotOptimize(printed);
  }
}
BENCHMARK(BM_Print10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
