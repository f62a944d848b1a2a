// Split integer arithmetic: the arithmetic theory of the partition-splitting
// prover.
//
// The prover hands literals tagged with a partition (the formula they come
// from).  Every inequality becomes a constraint t >= 0 over integer variables
// (uninterpreted terms are the variables) valid in a range of partitions.  New
// constraints are sums of two constraints whose ranges overlap, so every fact
// is valid inside one range; disequalities sharpen t >= 0 to t - 1 >= 0; a
// violated constant constraint ends in `Inconsistent` with a split proof of
// false.  Opposite constraints t1 + t2 = 0 solve a variable, and registered
// terms that the solutions make equal go back to the prover as equalities.
//
// Derivation is kept finite and the interpolants small by legality: a
// constraint is legal when its constant is small (at most `bound`, or for a
// single-variable bound one of the legal constants).  A legal constraint holds
// wherever all of its symbols occur; an illegal one keeps the narrow range of
// its derivation.  Sums survive only with at most 4 variables, all with
// coefficient 1 or -1, and a constraint no stronger than recorded ones over
// its whole range is dropped.  Work limits end every derivation: the times
// a linear part is stored stronger are bounded, per part and in all, and
// past the limits on sums and constraints `add` leaves with
// VornSplitArithData::OutOfWork.
//
// Proofs are built lazily: the solver records how each constraint was
// obtained, and a proof is assembled only when the prover asks for a fact's
// proof or a contradiction is found; each deduction is placed at the lower
// end of the range of the constraint it proves.
//
// All arithmetic is checked 31-bit: sums that leave the range are dropped,
// and an overflow in converting an input literal leaves `add` as
// `VornComb::Overflow`.  Walks over terms and derivations use explicit stacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "VornComb.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornLinear.h"
#include "VornSplitArithCore.h"
#include "VornSplitArithData.h"
#include "VornSplitProof.h"

namespace VornSplitArith2 {

// The operations both split arithmetic modules have (term conversion,
// registration, the constraint machinery, equality discovery, proofs, the
// indexes and elimination orders, the variable readers), on this module's
// instance: VornSplitArith2::grind and the like (VornSplitArithCore.h).
using namespace VornSplitArithCore::Shared;

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;
using VornSplitArithData::ArithConstraint;
using VornSplitArithData::ArithVar;
using VornSplitArithData::CnstOrigin;
using VornSplitArithData::LegalConsts;
using VornSplitArithData::OriginKind;
using VornSplitArithData::Range;
using VornSplitArithData::Term;

// The proof function handed along with a derived equality: given the
// literal, its split proof.
using ProofFn = std::function<SplitProof(Predicate)>;

// A contradiction: a deduction of false.
struct Inconsistent : VornFail::Fatal {
  SplitProof proof;  // the deduction of false
  explicit Inconsistent(SplitProof p) : VornFail::Fatal("VornSplitArith2.Inconsistent", "(_)"), proof(std::move(p)) {}
};

// Raised and caught inside one direction of an equality that cannot be formed.
struct Leq_from_eq_failed : VornFail::Fatal {
  Leq_from_eq_failed() : VornFail::Fatal("VornSplitArith2.Leq_from_eq_failed") {}
};

// The module's choices for the shared machinery.
struct Policy {
  static constexpr bool second = true;                  // this module (not the older one)
  static constexpr const char* source = "vornSplitArith2";
  static constexpr int cnst_of_ineq_line = 596, report_soln_line = 246, exprcomb_of_ineq_line = 732,
                       instantiate_axioms_line = 690;  // places of the internal errors
  using Proof = SplitProof;                             // a proved constraint
  using HypProof = std::function<SplitProof(Predicate)>;
  using FactProof = ProofFn;
  static void created();                                // live_arith + 1
  static void reclaimed();                              // live_arith - 1
  [[noreturn]] static void inconsistent(const SplitProof& p);  // raises Inconsistent
  using LeqFromEqFailed = Leq_from_eq_failed;
  [[noreturn]] static void leq_from_eq_failed();        // raises it
};

using SplitArithInstance = VornSplitArithData::Instance<Policy>;
using Instance = std::shared_ptr<SplitArithInstance>;

// Callbacks given at creation.
using RangeOf = SplitArithInstance::RangeOf;        // expression -> (lo, hi)
using NewFact = SplitArithInstance::NewFact;        // (partition, equality, proof function)
using HypProof = Policy::HypProof;                  // literal received -> its proof
using ThrowAxiom = SplitArithInstance::ThrowAxiom;  // (partition, clause)

// Instances created and not yet reclaimed.
extern int live_arith;

// Combinations over term-layer expressions with unchecked machine integers,
// for constant mining.
using ExprComb = VornComb::Comb<Expression, int32_t, VornComb::WrapNum>;

// A new instance for n partitions.  The instance lives as long as the
// returned handle or a proof function it handed out.
Instance new_instance(int32_t n, RangeOf range_of, NewFact new_fact, HypProof hyp_proof,
                      ThrowAxiom throw_axiom, int32_t bound, LegalConsts legal_consts);

// An input literal of partition part: equalities and disequalities register
// their terms only; anything else goes to `add`.
void add_hyp(SplitArithInstance& inst, int32_t part, Predicate lit);
// A literal of partition part (an input inequality or a fact of the equality
// solver): inequalities, negated inequalities, equalities and disequalities
// are taken in; other shapes are ignored.  Raises Inconsistent, or OutOfWork
// past the work limits.
void add(SplitArithInstance& inst, int32_t part, Predicate lit);

// One index case split: partition, E = (e1 = e2) between index terms, F =
// (f1 = f2) between the arithmetic terms of their classes.
using CaseSplit = std::tuple<int32_t, Predicate, Predicate>;
// Emits the case-split axioms of the splits whose difference is recorded.
void instantiate_axioms(SplitArithInstance& inst, const std::vector<CaseSplit>& splits, bool flag);

// Prints "unfinalized arith: %d" and a line break on standard output.
void print_stats();

// The legal constants mined from the predicates with neighbourhood k.
LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k);
ExprComb::term exprcomb_of_expr(Expression e);
// e2 - e1 for p = (e1 <= e2).
ExprComb::term exprcomb_of_ineq(Predicate p);

// Legality of a solution or a solved term: with no variable, |constant| must
// be a legal constant; otherwise at most the bound.
bool is_legal_solution(const SplitArithInstance& inst, const Term& t);

}  // namespace VornSplitArith2
