// Older split integer arithmetic, and the constant mining of split mode.
//
// The same solver as VornSplitArith2 (the same state, queue, legality,
// subsumption, partners, weakening, disequality sharpening and equality
// discovery, run by the shared machinery) with the older choices: a proved
// constraint is a predicate justified by lemma clauses emitted through the
// axiom callback at the higher end of a range, a contradiction leaves without
// a payload after its refuting clauses are out, every sum of two constraints
// is kept, and no overflow is caught.
//
// `mine_constants` is the one operation of this module on the road of the
// split mode: the drivers take their legal constants from it.  The set is
// returned as intervals, so a large neighbourhood costs no memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "VornComb.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornLinear.h"
#include "VornSplitArithCore.h"
#include "VornSplitArithData.h"

namespace VornSplitArith {

// The operations both split arithmetic modules have (term conversion,
// registration, the constraint machinery, equality discovery, proofs, the
// indexes and elimination orders, the variable readers), on this module's
// instance: VornSplitArith::grind and the like (VornSplitArithCore.h).  A
// proved constraint is the predicate standing for it, its clauses emitted.
using namespace VornSplitArithCore::Shared;

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitArithData::ArithConstraint;
using VornSplitArithData::ArithVar;
using VornSplitArithData::CnstOrigin;
using VornSplitArithData::LegalConsts;
using VornSplitArithData::OriginKind;
using VornSplitArithData::Range;
using VornSplitArithData::Term;

// A contradiction; its clauses have been emitted.
struct Inconsistent : VornFail::Fatal {
  Inconsistent() : VornFail::Fatal("VornSplitArith.Inconsistent") {}
};

// The module's choices for the shared machinery.
struct Policy {
  static constexpr bool second = false;                  // the older module
  static constexpr const char* source = "vornSplitArith";
  static constexpr int cnst_of_ineq_line = 579, report_soln_line = 240, exprcomb_of_ineq_line = 699,
                       instantiate_axioms_line = 662;  // places of the internal errors
  using Proof = Predicate;                               // the predicate standing for a constraint
  using HypProof = std::function<void(Predicate)>;       // called when a received literal is a premise
  using FactProof = std::function<void(Predicate)>;      // emits the clauses behind a derived equality
  static void created() {}
  static void reclaimed() {}
  [[noreturn]] static void inconsistent();               // raises Inconsistent
};

using SplitArithInstance = VornSplitArithData::Instance<Policy>;
using Instance = std::shared_ptr<SplitArithInstance>;

using RangeOf = SplitArithInstance::RangeOf;
using NewFact = SplitArithInstance::NewFact;
using HypProof = Policy::HypProof;
using ThrowAxiom = SplitArithInstance::ThrowAxiom;

// Combinations over term-layer expressions with unchecked machine integers.
using ExprComb = VornComb::Comb<Expression, int32_t, VornComb::WrapNum>;

Instance new_instance(int32_t n, RangeOf range_of, NewFact new_fact, HypProof hyp_proof,
                      ThrowAxiom throw_axiom, int32_t bound, LegalConsts legal_consts);
// As in VornSplitArith2; past the work limits they leave with
// VornSplitArithData::OutOfWork.
void add_hyp(SplitArithInstance& inst, int32_t part, Predicate lit);
void add(SplitArithInstance& inst, int32_t part, Predicate lit);
// pairs: (partition, equality e1 = e2).
void instantiate_axioms(SplitArithInstance& inst, const std::vector<std::pair<int32_t, Predicate>>& pairs);
// Emits in part the clause refuting t >= 0.
void prove_infeasible(SplitArithInstance& inst, const Term& t, int32_t part);

// The legal constants: {0} and the |constant| (at least 2) of every
// single-variable literal at the top of preds, each widened to the
// absolute values of its neighbourhood [s - k, s + k].
LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k);
ExprComb::term exprcomb_of_expr(Expression e);
ExprComb::term exprcomb_of_ineq(Predicate p);

}  // namespace VornSplitArith
