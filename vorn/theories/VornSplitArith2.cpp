// Split integer arithmetic: the module's policy and its entry points over
// the shared machinery of VornSplitArithCore.h.
#include "VornSplitArith2.h"

#include <cstdio>

#include "VornSplitArithCore.h"

namespace VornSplitArith2 {

// Counts instances created and not yet reclaimed: created raises it, reclaimed lowers it, and
// print_stats shows it.
int live_arith = 0;

void Policy::created() { live_arith++; }
void Policy::reclaimed() { live_arith--; }
void Policy::inconsistent(const SplitProof& p) { throw Inconsistent(p); }
// This is caught inside leq_from_eq of the shared machinery, so a direction whose difference
// overflows is dropped without leaving add.
void Policy::leq_from_eq_failed() { throw Leq_from_eq_failed(); }

namespace {
using C = VornSplitArithCore::Core<Policy>;
}

Instance new_instance(int32_t n, RangeOf range_of, NewFact new_fact, HypProof hyp_proof, ThrowAxiom throw_axiom,
                      int32_t bound, LegalConsts legal_consts) {
  return std::make_shared<SplitArithInstance>(n, std::move(range_of), std::move(new_fact), std::move(hyp_proof),
                                              std::move(throw_axiom), bound, std::move(legal_consts));
}

void add_hyp(SplitArithInstance& inst, int32_t part, Predicate lit) { C::add_hyp(inst, part, lit); }
void add(SplitArithInstance& inst, int32_t part, Predicate lit) { C::add(inst, part, lit); }

void instantiate_axioms(SplitArithInstance& inst, const std::vector<CaseSplit>& splits, bool flag) {
  for (const CaseSplit& split : splits) {
    // Named copies, not structured bindings: the lambda below captures them.
    const int32_t a = std::get<0>(split);
    const Predicate e = std::get<1>(split), f = std::get<2>(split);
    if (e.kind() != VornDag::PredKind::Equality || f.kind() != VornDag::PredKind::Equality)
      C::internal_error(Policy::instantiate_axioms_line, "instantiate_axioms: not an equality");
    // Direction 0 visits f1 - f2 and orients E as e1, e2; direction 1 visits f2 - f1 and swaps
    // them. A direction with no recorded constraint on its difference emits nothing.
    C::for_each_difference(inst, f, [&](int dir, const Term& r) {
      const auto* v = inst.recorded.find_opt(r);
      if (!v || v->empty()) return;
      Expression x = dir == 0 ? e.left() : e.right();
      Expression y = dir == 0 ? e.right() : e.left();
      if (!flag) {
        Predicate p = VornDag::pLeq(x, y);
        Predicate np = VornDag::pNot(p);
        // Without flag, the clause is the tautology x <= y or not (x <= y).
        inst.throw_axiom(a, {p, np});
      } else {
        Predicate eq = VornDag::pEquality(x, y);
        Predicate yx = VornDag::pLeq(y, x);
        Predicate nyx = VornDag::pNot(yx);
        Expression one = VornDag::eConstant(VornDag::Num(1));
        Expression y1 = VornDag::eSum({y, one});
        Predicate lt = VornDag::pLeq(y1, x);
        // With flag: when y <= x holds, either x = y or y + 1 <= x. For integers x = 5, y = 4, the
        // last literal holds.
        inst.throw_axiom(a, {eq, nyx, lt});
      }
    });
  }
}

void print_stats() { std::printf("unfinalized arith: %d\n", live_arith); }

ExprComb::term exprcomb_of_expr(Expression e) { return C::exprcomb_of_expr(e); }
ExprComb::term exprcomb_of_ineq(Predicate p) { return C::exprcomb_of_ineq(p); }
// The second module mines with min_abs 0, so an |constant| of 0 or 1 in a single-variable literal
// also enters the set.
LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k) { return C::mine_constants(preds, k); }

// With bound 5, the constant term 7 is legal only if 7 is a legal constant, and x + 7 is never
// legal since 7 exceeds the bound.
bool is_legal_solution(const SplitArithInstance& inst, const Term& t) { return C::is_legal_solution(inst, t); }

}  // namespace VornSplitArith2
