// One split equality instance (of either module) with recording callbacks in
// place of the prover: symbol ranges taken from the test's cube, and every
// new_fact and throw_axiom call recorded in order.  What a received literal's
// proof is, and how a run ends, is the test's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornSplitEqualityCore.h"
#include "dag_terms.h"
#include "split_check.h"

namespace spliteqrecorder {

using VornDag::Expression;
using VornDag::Predicate;

template <class Inst, class ProofFn>
struct Recorder {
  struct Fact {
    int32_t partition;
    Predicate pred;
    ProofFn proof;
  };
  splitcheck::SymbolRanges ranges;                                  // symbol ranges of the cube
  std::vector<Fact> facts;                                          // new_fact calls, in order
  std::vector<std::pair<int32_t, std::vector<Predicate>>> clauses;  // throw_axiom calls, in order
  std::unique_ptr<Inst> inst;

  explicit Recorder(const std::vector<std::vector<Predicate>>& cube) : ranges(splitcheck::ranges_of(cube)) {}
  Recorder(const Recorder&) = delete;  // the callbacks hold this recorder
  Recorder& operator=(const Recorder&) = delete;

  // Creates the instance with the module's new_instance and the test's
  // hyp_proof callback.
  template <class NewInstance, class HypProof>
  void start(NewInstance new_instance, HypProof hyp_proof) {
    inst = new_instance([this](Expression e) { return splitcheck::range_in(ranges, e); },
                        [this](int32_t p, Predicate l, ProofFn f) { facts.push_back({p, l, f}); },
                        std::move(hyp_proof),
                        [this](int32_t p, const std::vector<Predicate>& c) { clauses.emplace_back(p, c); }, 0);
  }
  int node(Expression e) { return VornSplitEqualityCore::Shared::find_var(*inst, e); }
};

// A range function given term by term (term id -> range); any other term
// gets the full range.  r must outlive the function.
inline auto range_by_term(const std::map<int32_t, VornSplitEqualityCore::Range>& r) {
  return [&r](Expression e) {
    auto it = r.find(e.id());
    return it == r.end() ? VornSplitEqualityCore::Range{Int31::min, Int31::max} : it->second;
  };
}

// The cube of a long chain: c0 = c1 in partition 0, ..., c(n-1) = cn in
// partition n - 1; xs receives c0 ... cn.
inline std::vector<std::vector<Predicate>> chain_cube(int n, std::vector<Expression>& xs) {
  for (int i = 0; i <= n; i++) xs.push_back(dagterms::var("c" + std::to_string(i)));
  std::vector<std::vector<Predicate>> cube(n);
  for (int i = 0; i < n; i++) cube[i].push_back(dagterms::eq(xs[i], xs[i + 1]));
  return cube;
}

}  // namespace spliteqrecorder
