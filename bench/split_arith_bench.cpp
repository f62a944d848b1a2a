// Constant mining and the split arithmetic solver at growing sizes.
//
//   BM_MineConstants/k    the legal constants of 64 single-variable bounds
//                         with neighbourhood k (k up to 100000000, the "-p"
//                         of a large constant bound), then 1000 membership
//                         tests; memory stays flat in k.
//   BM_SplitArithChain/n  x0 <= x1 <= ... <= x(n-1) spread over 4
//                         partitions, then x(n-1) + 1 <= x0: grinding sums
//                         along the chain until the contradiction, with its
//                         split proof.
//
// Peak memory per size: bash bench/split_arith_mem.sh <build dir>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornSplitArith.h"
#include "VornSplitArith2.h"

namespace {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;

void BM_MineConstants(benchmark::State& state) {
  std::vector<Predicate> preds;
  for (int i = 0; i < 64; i++) {
    const Expression x = VornDag::eVariable("m" + std::to_string(i));
    const Expression c = VornDag::eConstant(Num(i * 1000003 % 900000000));
    preds.push_back(VornDag::pLeq(x, c));
  }
  const int32_t k = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    VornSplitArithData::LegalConsts s = VornSplitArith::mine_constants(preds, k);
    int hits = 0;
    for (int64_t v = 0; v < 1000; v++) hits += s.mem(v * 1000003);
    benchmark::DoNotOptimize(hits);
    state.counters["spans"] = static_cast<double>(s.spans.size());
  }
}
BENCHMARK(BM_MineConstants)->Arg(1000)->Arg(1000000)->Arg(100000000);

void BM_SplitArithChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int parts = 4;
  std::vector<Expression> xs;
  for (int i = 0; i < n; i++) xs.push_back(VornDag::eVariable("c" + std::to_string(i)));
  std::vector<std::pair<int32_t, Predicate>> lits;
  for (int i = 0; i + 1 < n; i++) {
    const Predicate p = VornDag::pLeq(xs[i], xs[i + 1]);
    lits.push_back({static_cast<int32_t>(i * parts / n), p});
  }
  const Expression one = VornDag::eConstant(Num(1));
  const Expression last1 = VornDag::eSum({xs[n - 1], one});
  const Predicate close = VornDag::pLeq(last1, xs[0]);
  lits.push_back({parts - 1, close});
  // Every variable occurs in every formula: ranges never block a sum.
  auto range_of = [](Expression e) -> VornSplitArithData::Range {
    return VornDag::ExpressionOps::support(e).empty() ? VornSplitArithData::Range{Int31::min, Int31::max}
                                                      : VornSplitArithData::Range{0, parts - 1};
  };
  for (auto _ : state) {
    VornSplitProof::Table<VornSplitProof::SplitProof> hyps(251);
    auto inst = VornSplitArith2::new_instance(
        parts, range_of, [](int32_t, Predicate, VornSplitArith2::ProofFn) {},
        [&](Predicate l) { return hyps.find(l); }, [](int32_t, const std::vector<Predicate>&) {}, 2,
        VornSplitArithData::LegalConsts::of_list({0, 1}));
    bool refuted = false;
    try {
      for (auto& [part, lit] : lits) {
        hyps.add(lit, VornSplitProof::make_hyp(lit, part));
        VornSplitArith2::add(*inst, part, lit);
      }
    } catch (const VornSplitArith2::Inconsistent& e) {
      refuted = true;
      benchmark::DoNotOptimize(e.proof.id());
    }
    if (!refuted) state.SkipWithError("chain not refuted");
  }
}
BENCHMARK(BM_SplitArithChain)->Arg(16)->Arg(32)->Arg(64)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
