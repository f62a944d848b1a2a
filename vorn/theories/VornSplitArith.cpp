// Older split integer arithmetic: the module's policy and entry points over
// the shared machinery of VornSplitArithCore.h.
#include "VornSplitArith.h"

#include "VornSplitArithCore.h"

namespace VornSplitArith {

// Raises the payloadless Inconsistent. The shared infeasible_constraint calls this only after
// prove_infeasible has emitted the refuting clause at the higher end of the range.
void Policy::inconsistent() { throw Inconsistent(); }

namespace {
using C = VornSplitArithCore::Core<Policy>;
}

// The instance is created through make_shared because the proof functions it hands to new_fact
// hold a weak_ptr from weak_from_this. Such a function fails once the last handle is gone.
Instance new_instance(int32_t n, RangeOf range_of, NewFact new_fact, HypProof hyp_proof, ThrowAxiom throw_axiom,
                      int32_t bound, LegalConsts legal_consts) {
  return std::make_shared<SplitArithInstance>(n, std::move(range_of), std::move(new_fact), std::move(hyp_proof),
                                              std::move(throw_axiom), bound, std::move(legal_consts));
}

void add_hyp(SplitArithInstance& inst, int32_t part, Predicate lit) { C::add_hyp(inst, part, lit); }
void add(SplitArithInstance& inst, int32_t part, Predicate lit) { C::add(inst, part, lit); }

void instantiate_axioms(SplitArithInstance& inst, const std::vector<std::pair<int32_t, Predicate>>& pairs) {
  for (const auto& pair : pairs) {
    // Named copies, not structured bindings: the lambda below captures them.
    const int32_t a = pair.first;
    const Predicate p = pair.second;
    if (p.kind() != VornDag::PredKind::Equality)
      C::internal_error(Policy::instantiate_axioms_line, "instantiate_axioms: not an equality");
    C::for_each_difference(inst, p, [&](int, const Term& x) {
      // The axiom is emitted when x is legal, or when any recorded constraint over x holds in
      // partition a. Once ok is true, it stays true.
      bool ok = C::is_legal(inst, x);
      if (const auto* v = inst.recorded.find_opt(x))
        for (const auto& r : *v) ok = ok || C::contains(r.range, a);
      if (!ok) return;
      Expression e = C::expr_of_term(inst, x);
      Predicate z = VornDag::pLeq(VornDag::eZero(), e);
      Predicate nz = VornDag::pNot(z);
      Expression one = VornDag::eConstant(VornDag::Num(1));
      Predicate o = VornDag::pLeq(one, e);
      // With x = e1 - e2, the clause p or not (0 <= x) or 1 <= x says that an integer x with 0 <=
      // x < 1 is 0, so e1 = e2.
      inst.throw_axiom(a, {p, nz, o});
    });
  }
}

void prove_infeasible(SplitArithInstance& inst, const Term& t, int32_t part) { C::prove_infeasible(inst, t, part); }

ExprComb::term exprcomb_of_expr(Expression e) { return C::exprcomb_of_expr(e); }
ExprComb::term exprcomb_of_ineq(Predicate p) { return C::exprcomb_of_ineq(p); }
LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k) { return C::mine_constants(preds, k); }

}  // namespace VornSplitArith
