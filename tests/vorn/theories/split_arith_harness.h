// Stub prover around one split arithmetic instance: symbol ranges given by
// the test, input literals proved by hypotheses, and every fact, axiom clause
// and hypothesis use recorded in order, so tests can look at what the solver
// hands across without a driver.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornSplitArith.h"
#include "VornSplitArith2.h"
#include "VornSplitProof.h"

namespace splitharness {

using VornDag::Expression;
using VornDag::Predicate;

// Literal builders of the arithmetic tests.
inline Predicate le(Expression a, Expression b) { return VornDag::pLeq(a, b); }
inline Predicate nle(Expression a, Expression b) {
  Predicate p = VornDag::pLeq(a, b);
  return VornDag::pNot(p);
}
inline Predicate zero_le(Expression e) {
  Expression z = VornDag::eZero();
  return VornDag::pLeq(z, e);
}
using VornSplitArithData::LegalConsts;
using VornSplitArithData::Range;
using VornSplitProof::SplitProof;

// Symbol -> range; an expression's range is the meet over its symbols, the
// full range when it has none and the empty range when a symbol is unknown,
// as the prover computes it.
struct Ranges {
  std::map<std::string, Range> of;  // symbol ranges

  Range operator()(Expression e) const {
    int32_t lo = Int31::min, hi = Int31::max;
    for (const std::string& s : VornDag::ExpressionOps::support(e)) {
      auto it = of.find(s);
      Range r = it == of.end() ? Range{Int31::max, Int31::min} : it->second;
      lo = std::max(lo, r.first);
      hi = std::min(hi, r.second);
    }
    return {lo, hi};
  }
};

// The second module behind a stub prover.
struct Prover2 {
  struct Fact {
    int32_t part;                      // partition given with the fact
    Predicate lit;                     // the equality
    VornSplitArith2::ProofFn proof;    // its proof function
  };
  Ranges ranges;
  std::vector<Fact> facts;                                        // facts in order of arrival
  std::vector<std::pair<int32_t, std::vector<Predicate>>> axioms;  // clauses thrown
  VornSplitProof::Table<SplitProof> hyps{251};                    // literal -> its hypothesis
  VornSplitArith2::Instance inst;

  Prover2(int32_t n, std::map<std::string, Range> r, int32_t bound, LegalConsts lc = {}) : ranges{std::move(r)} {
    inst = VornSplitArith2::new_instance(
        n, [this](Expression e) { return ranges(e); },
        [this](int32_t p, Predicate l, VornSplitArith2::ProofFn f) { facts.push_back({p, l, std::move(f)}); },
        [this](Predicate l) { return hyps.find(l); },
        [this](int32_t p, const std::vector<Predicate>& c) { axioms.push_back({p, c}); }, bound, std::move(lc));
  }
  Prover2(const Prover2&) = delete;

  // An input literal of partition part, through add_hyp as the prover does.
  void hyp(int32_t part, Predicate lit) {
    SplitProof h = VornSplitProof::make_hyp(lit, part);
    hyps.add(lit, h);
    VornSplitArith2::add_hyp(*inst, part, lit);
  }
};

// The older module behind a stub prover: every emitted clause and every
// hypothesis use in order.
struct Prover1 {
  Ranges ranges;
  std::vector<std::pair<int32_t, Predicate>> facts;               // (partition, equality)
  std::vector<VornSplitArith::HypProof> fact_proofs;              // proof functions of the facts
  std::vector<std::pair<int32_t, std::vector<Predicate>>> axioms;  // clauses thrown
  std::vector<Predicate> hyp_uses;                                // literals used as premises
  VornSplitArith::Instance inst;

  Prover1(int32_t n, std::map<std::string, Range> r, int32_t bound, LegalConsts lc = {}) : ranges{std::move(r)} {
    inst = VornSplitArith::new_instance(
        n, [this](Expression e) { return ranges(e); },
        [this](int32_t p, Predicate l, VornSplitArith::HypProof f) {
          facts.push_back({p, l});
          fact_proofs.push_back(std::move(f));
        },
        [this](Predicate l) { hyp_uses.push_back(l); },
        [this](int32_t p, const std::vector<Predicate>& c) { axioms.push_back({p, c}); }, bound, std::move(lc));
  }
  Prover1(const Prover1&) = delete;
};

}  // namespace splitharness
