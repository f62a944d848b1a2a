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

// ---- The policy's hooks.

ProofFn Policy::prover_of(Inst& inst) {
  Inst* self = &inst;
  return [self](Predicate p) { prove_eq(*self, p); };
}

void Policy::violated(Inst& inst, Predicate eq) {
  prove_eq(inst, eq);
  throw Inconsistent();
}

void Policy::malformed_congruence() { throw VornFail::failure("error in vornSplitEquality"); }
void Policy::stuck_congruence() { throw VornFail::stack_overflow(); }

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

// ---- The operations the older prover uses, on the shared machinery.

void add(SplitEqInstance& inst, int32_t partition, Predicate literal) { C::add(inst, partition, literal); }
void instantiate_axioms(SplitEqInstance& inst) { C::instantiate_axioms(inst); }
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) { C::instantiate_axioms2(inst, fm); }
std::vector<std::pair<int32_t, Predicate>> equality_case_splits(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) {
  return C::equality_case_splits(inst, fm);
}

}  // namespace VornSplitEquality
