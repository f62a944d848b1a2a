// Older split equality: the module's policy, its instances, its clause-emitting
// proofs and its entry points over the shared machinery of
// VornSplitEqualityCore.h.
//
// Proving a = b walks the chain from a with a rule set that emits one lemma
// clause per transitivity, symmetry, congruence or reflexivity step, in the
// lowest partition its terms share; nothing is returned.  A violated
// disequality leaves without a payload, after the clauses that prove its
// equality are out.  A congruence step that cannot move at all ends as a
// stack overflow, which the older prover lets pass.
#include "VornSplitEquality.h"

#include "VornSplitEqualityCore.h"

namespace VornSplitEquality {

using VornDag::PredKind;

namespace {

// The merge callback of one instance: the instance travels as the user pointer.
void on_merge(void* user, int new_root, int absorbed_root) {
  static_cast<SplitEqInstance*>(user)->pending_merges.emplace_back(new_root, absorbed_root);
}

// The module's choices for the shared machinery.
struct Policy {
  using Inst = SplitEqInstance;
  using RangeFn = VornSplitEquality::RangeFn;
  using NewFactFn = VornSplitEquality::NewFactFn;
  using ProofFn = VornSplitEquality::ProofFn;
  using AxiomFn = VornSplitEquality::AxiomFn;
  using CaseSplit = std::pair<int32_t, Predicate>;
  static constexpr const char* source = "vornSplitEquality";
  static constexpr int ite_line = 116;
  static constexpr bool distinct_constants = false;
  static constexpr bool late_foreign = false;
  static constexpr bool hand_over_roots = true;
  static constexpr bool wider_first = false;
  static constexpr bool trace = false;
  static constexpr bool pair_latest = true;
  static constexpr VornSplitEqualityCore::StorePlace axioms_base{390, 30}, axioms_store{410, 6},
      axioms_fanout{424, 6}, axioms2_store{545, 1}, axioms2_read{573, 14};

  static ProofFn prover_of(Inst& inst) {
    Inst* self = &inst;
    return [self](Predicate p) { prove_eq(*self, p); };
  }
  // A disequality watch remembers the equality under the negation.
  static Predicate diseq_watch(Predicate literal, int32_t) { return literal.operand(); }
  [[noreturn]] static void violated(Inst& inst, Predicate eq) {
    prove_eq(inst, eq);
    throw Inconsistent();
  }
  [[noreturn]] static void malformed_congruence() { throw VornFail::failure("error in vornSplitEquality"); }
  [[noreturn]] static void stuck_congruence() { throw VornFail::stack_overflow(); }
  // Every new pair is proposed, foreign terms or not.
  static void case_split(Inst&, std::vector<CaseSplit>& out, int32_t q, Predicate eq, Expression, Expression) {
    out.emplace_back(q, eq);
  }
};

using C = VornSplitEqualityCore::Core<Policy>;

// The proving set: each step emits its lemma clause in the lowest partition
// its terms share; a received equality is handed to hyp_proof.
ChainRules proving_rules(SplitEqInstance& inst) {
  SplitEqInstance* s = &inst;
  ChainRules r;
  r.trans = [s](int a, int b, int d) {
    int32_t part = common_part(*s, {a, b, d});
    Predicate ab = equality_of(*s, a, b);
    Predicate nab = VornDag::pNot(ab);
    Predicate bd = equality_of(*s, b, d);
    Predicate nbd = VornDag::pNot(bd);
    Predicate ad = equality_of(*s, a, d);
    s->throw_axiom(part, {nab, nbd, ad});
  };
  r.symm = [s](int a, int b) {
    int32_t part = common_part(*s, {a, b});
    Predicate ab = equality_of(*s, a, b);
    Predicate nab = VornDag::pNot(ab);
    Predicate ba = equality_of(*s, b, a);
    s->throw_axiom(part, {nab, ba});
  };
  r.refl = [s](int a) {
    int32_t part = common_part(*s, {a});
    Predicate aa = equality_of(*s, a, a);
    s->throw_axiom(part, {aa});
  };
  r.cong = [s](int a, const std::vector<int>& xa, int b, const std::vector<int>& xb) {
    int32_t part = common_part(*s, {a, b});
    std::vector<Predicate> clause;
    Predicate ab = equality_of(*s, a, b);
    clause.push_back(ab);
    // Every argument position, identical arguments included.
    for (size_t i = 0; i < xa.size() && i < xb.size(); i++) {
      Predicate e = equality_of(*s, xa[i], xb[i]);
      Predicate ne = VornDag::pNot(e);
      clause.push_back(ne);
    }
    s->throw_axiom(part, clause);
  };
  r.hyp = [s](int a, int b) {
    Predicate ab = equality_of(*s, a, b);
    s->hyp_proof(ab);
  };
  return r;
}

}  // namespace

// ---- Instances.

SplitEqInstance::~SplitEqInstance() { ml_cong_destroy(cong); }

std::unique_ptr<SplitEqInstance> new_instance(RangeFn range_of, NewFactFn new_fact, ProofFn hyp_proof,
                                              AxiomFn throw_axiom, int32_t context) {
  auto inst = std::make_unique<SplitEqInstance>();
  C::init(*inst, std::move(range_of), std::move(new_fact), std::move(hyp_proof), std::move(throw_axiom), context);
  inst->cong->setMergeCallback(on_merge, inst.get());
  return inst;
}

// ---- Proofs.

void prove_eq(SplitEqInstance& inst, Predicate equality) {
  if (equality.kind() != PredKind::Equality) throw VornFail::match_failure(Policy::source, 273, 2);
  int n2 = find_var(inst, equality.right());
  int n1 = find_var(inst, equality.left());
  ChainRules rules = proving_rules(inst);
  equality_chain_with(inst, n1, n2, rules);
}

// ---- Entry points of the shared machinery.

void add(SplitEqInstance& inst, int32_t partition, Predicate literal) { C::add(inst, partition, literal); }
void instantiate_axioms(SplitEqInstance& inst) { C::instantiate_axioms(inst); }
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) { C::instantiate_axioms2(inst, fm); }
std::vector<std::pair<int32_t, Predicate>> equality_case_splits(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) {
  return C::equality_case_splits(inst, fm);
}
int find_var(SplitEqInstance& inst, Expression e) { return C::find_var(inst, e); }
void find_var_subexps(SplitEqInstance& inst, Expression e) { C::find_var_subexps(inst, e); }
void register_foreign(SplitEqInstance& inst, int node) { C::register_foreign(inst, node); }
TermVar get_var(const SplitEqInstance& inst, int node) { return C::get_var(inst, node); }
void check_consistency(SplitEqInstance& inst) { C::check_consistency(inst); }
std::vector<int> equality_chain_with(SplitEqInstance& inst, int a, int b, const ChainRules& rules) {
  return C::chain_with(inst, a, b, rules);
}
std::vector<int> equality_chain_noprove(SplitEqInstance& inst, int a, int b) { return C::chain_noprove(inst, a, b); }
Predicate equality_of(const SplitEqInstance& inst, int a, int b) { return C::equality_of(inst, a, b); }
int32_t common_part(const SplitEqInstance& inst, const std::vector<int>& nodes) { return C::common_part(inst, nodes); }
bool vars_overlap(const SplitEqInstance& inst, int a, int b) { return C::vars_overlap(inst, a, b); }
bool same_rep(SplitEqInstance& inst, Expression e1, Expression e2) { return C::same_rep(inst, e1, e2); }
Expression get_foreign(SplitEqInstance& inst, Expression e) { return C::get_foreign(inst, e); }
int32_t hirange_expr(SplitEqInstance& inst, Expression e) { return C::hirange_expr(inst, e); }
int32_t lorange_expr(SplitEqInstance& inst, Expression e) { return C::lorange_expr(inst, e); }
std::pair<int32_t, Expression> get_latest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l) {
  return C::get_latest_in_list(inst, l);
}
std::pair<int32_t, Expression> get_earliest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l) {
  return C::get_earliest_in_list(inst, l);
}

}  // namespace VornSplitEquality
