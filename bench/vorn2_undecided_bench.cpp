// The incremental driver on a disjoint instance with a part the integer
// solver gives up on.
//
//   BM_Vorn2UndecidedPart/k  partition 0 holds 2t = 2b + 1 (rational but no
//                            integer solution), partition 1 the chain
//                            x0 <= 0, x(i) <= x(i-1) - 1 or - 2 (i = 1..k),
//                            1 - k <= xk, which takes dozens of models to
//                            refute.  Every model's cube holds partition 0's
//                            part again; a solve is the whole search.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Vorn2.h"
#include "VornDag.h"

namespace {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;

Predicate undecidedPart() {
  const Expression t = VornDag::eVariable("bt");
  const Expression b = VornDag::eVariable("bb");
  const Expression t2 = VornDag::eCoeff(Num(2), t);
  const Expression b2 = VornDag::eCoeff(Num(2), b);
  const Expression one = VornDag::eConstant(Num(1));
  const Expression odd = VornDag::eSum({b2, one});
  return VornDag::pEquality(t2, odd);
}

Predicate chain(int k) {
  std::vector<Predicate> conjuncts;
  const Expression zero = VornDag::eConstant(Num(0));
  const Expression minusOne = VornDag::eConstant(Num(-1));
  const Expression minusTwo = VornDag::eConstant(Num(-2));
  Expression prev = VornDag::eVariable("bx0");
  const Predicate start = VornDag::pLeq(prev, zero);
  conjuncts.push_back(start);
  for (int i = 1; i <= k; i++) {
    const Expression x = VornDag::eVariable("bx" + std::to_string(i));
    const Expression d1 = VornDag::eSum({prev, minusOne});
    const Expression d2 = VornDag::eSum({prev, minusTwo});
    const Predicate step1 = VornDag::pLeq(x, d1);
    const Predicate step2 = VornDag::pLeq(x, d2);
    const Predicate step = VornDag::pOr({step1, step2});
    conjuncts.push_back(step);
    prev = x;
  }
  const Expression bound = VornDag::eConstant(Num(1 - k));
  const Predicate end = VornDag::pLeq(bound, prev);
  conjuncts.push_back(end);
  return VornDag::pAnd(conjuncts);
}

void BM_Vorn2UndecidedPart(benchmark::State& state) {
  const Predicate half = undecidedPart();
  const Predicate f1 = chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto inst = Vorn2::new_instance(2, false, true);
    Vorn2::add(*inst, 0, half);
    Vorn2::add(*inst, 1, f1);
    std::vector<Predicate> itps = Vorn2::solve(*inst);
    if (itps.size() != 1) state.SkipWithError("no interpolant");
    benchmark::DoNotOptimize(itps);
  }
}
BENCHMARK(BM_Vorn2UndecidedPart)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
