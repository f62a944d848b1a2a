// Split integer arithmetic: the module's policy and its entry points over
// the shared machinery of VornSplitArithCore.h.
#include "VornSplitArith2.h"

#include <cstdio>

#include "VornSplitArithCore.h"

namespace VornSplitArith2 {

int live_arith = 0;

void Policy::created() { live_arith++; }
void Policy::reclaimed() { live_arith--; }
void Policy::inconsistent(const SplitProof& p) { throw Inconsistent(p); }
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
    C::for_each_difference(inst, f, [&](int dir, const Term& r) {
      const auto* v = inst.recorded.find_opt(r);
      if (!v || v->empty()) return;
      Expression x = dir == 0 ? e.left() : e.right();
      Expression y = dir == 0 ? e.right() : e.left();
      if (!flag) {
        Predicate p = VornDag::pLeq(x, y);
        Predicate np = VornDag::pNot(p);
        inst.throw_axiom(a, {p, np});
      } else {
        Predicate eq = VornDag::pEquality(x, y);
        Predicate yx = VornDag::pLeq(y, x);
        Predicate nyx = VornDag::pNot(yx);
        Expression one = VornDag::eConstant(VornDag::Num(1));
        Expression y1 = VornDag::eSum({y, one});
        Predicate lt = VornDag::pLeq(y1, x);
        inst.throw_axiom(a, {eq, nyx, lt});
      }
    });
  }
}

void print_stats() { std::printf("unfinalized arith: %d\n", live_arith); }

ExprComb::term exprcomb_of_expr(Expression e) { return C::exprcomb_of_expr(e); }
ExprComb::term exprcomb_of_ineq(Predicate p) { return C::exprcomb_of_ineq(p); }
LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k) { return C::mine_constants(preds, k); }

Term term_of_expr(SplitArithInstance& inst, Expression e) { return C::term_of_expr(inst, e); }
Expression expr_of_term(SplitArithInstance& inst, const Term& t) { return C::expr_of_term(inst, t); }
Term cnst_of_ineq(SplitArithInstance& inst, Predicate p) { return C::cnst_of_ineq(inst, p); }
Term canonize_expr(SplitArithInstance& inst, Expression e) { return C::canonize_expr(inst, e); }
int32_t find_ui(SplitArithInstance& inst, Expression e) { return C::find_ui(inst, e); }
Predicate predicate_of_constraint(SplitArithInstance& inst, const Term& t) {
  return C::predicate_of_constraint(inst, t);
}
void register_term(SplitArithInstance& inst, Expression e) { C::register_term(inst, e); }
void register_diseq(SplitArithInstance& inst, Expression e1, Expression e2, int32_t part, Predicate lit) {
  C::register_diseq(inst, e1, e2, part, lit);
}
void grind(SplitArithInstance& inst) { C::grind(inst); }
void push_constraint(SplitArithInstance& inst, const ArithConstraint& c) { C::push_constraint(inst, c); }
bool subsumed(SplitArithInstance& inst, const Term& t, Range r) { return C::subsumed(inst, t, r); }
bool is_legal(const SplitArithInstance& inst, const Term& t) { return C::is_legal(inst, t); }
bool is_legal_solution(const SplitArithInstance& inst, const Term& t) { return C::is_legal_solution(inst, t); }
Range compute_range_of_term(SplitArithInstance& inst, const Term& t) { return C::compute_range_of_term(inst, t); }
SplitProof prove_constraint(SplitArithInstance& inst, const Term& t, int32_t part) {
  return C::prove_constraint(inst, t, part);
}

void index_legal(SplitArithInstance& inst, const Term& t, Range r) { C::index_legal(inst, t, r); }
int32_t first_eliminated(SplitArithInstance& inst, const Term& t, int dir) {
  return C::first_eliminated(inst, t, dir);
}
int32_t elim_partition(SplitArithInstance& inst, int32_t x, int dir) { return C::elim_partition(inst, x, dir); }
void elim_constraint(SplitArithInstance& inst, const Term& t, Range r, int dir) {
  C::elim_constraint(inst, t, r, dir);
}
void push_illegal(SplitArithInstance& inst, const ArithConstraint& c) { C::push_illegal(inst, c); }

}  // namespace VornSplitArith2
