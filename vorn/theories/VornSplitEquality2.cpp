// Split equality: the module's policy, its instances, its proofs and its
// entry points over the shared machinery of VornSplitEqualityCore.h.
//
// Proofs are split-proof objects: proving a = b walks the chain with a rule
// set that records one deduction per step in a proof table, placed in the
// lowest partition its terms share, and returns the table's entry for a = b.
// A violated disequality or two merged distinct constants leave with a
// deduction of False.
#include "VornSplitEquality2.h"

#include "VornSplitEqualityCore.h"
#include "ml_alloc.h"

namespace VornSplitEquality2 {

using VornDag::PredKind;

namespace {

const char* const kCallbackName = "VornSplitEquality.mergeCallback";

SplitEqInstance* g_current = nullptr;  // the instance created last, while it lives
int g_live = 0;                        // instances not yet destroyed

void merge_callback_registration() {
  register_named_callback(kCallbackName, [](int new_root, int absorbed_root) {
    if (g_current) g_current->pending_merges.emplace_back(new_root, absorbed_root);
    return 0;
  });
}

// The merge callback is registered once, when the module starts.
const bool g_registered = (merge_callback_registration(), true);

using C = VornSplitEqualityCore::Core<Policy>;

// The proving set, bound to one proof table.
ChainRules proving_rules(SplitEqInstance& inst, VornSplitProof::Table<SplitProof>& table) {
  SplitEqInstance* s = &inst;
  auto* t = &table;
  ChainRules r;
  r.trans = [s, t](int a, int b, int d) {
    SplitProof p1 = t->find(equality_of(*s, a, b));
    SplitProof p2 = t->find(equality_of(*s, b, d));
    int32_t part = common_part(*s, {a, b, d});
    Predicate c = equality_of(*s, a, d);
    t->add(c, VornSplitProof::make_deduc({p1, p2}, c, part));
  };
  r.symm = [s, t](int a, int b) {
    SplitProof p1 = t->find(equality_of(*s, a, b));
    int32_t part = common_part(*s, {a, b});
    Predicate c = equality_of(*s, b, a);
    t->add(c, VornSplitProof::make_deduc({p1}, c, part));
  };
  r.refl = [s, t](int a) {
    int32_t part = common_part(*s, {a});
    Predicate c = equality_of(*s, a, a);
    t->add(c, VornSplitProof::make_deduc({}, c, part));
  };
  r.cong = [s, t](int a, const std::vector<int>& xa, int b, const std::vector<int>& xb) {
    std::vector<SplitProof> prem;
    for (size_t i = 0; i < xa.size() && i < xb.size(); i++)
      if (xa[i] != xb[i]) prem.push_back(t->find(equality_of(*s, xa[i], xb[i])));
    int32_t part = common_part(*s, {a, b});
    Predicate c = equality_of(*s, a, b);
    t->add(c, VornSplitProof::make_deduc(std::move(prem), c, part));
  };
  r.hyp = [s, t](int a, int b) {
    Predicate c = equality_of(*s, a, b);
    if (!t->mem(c)) t->add(c, s->hyp_proof(c));
  };
  return r;
}

}  // namespace

// ---- The policy's hooks.

ProofFn Policy::prover_of(Inst& inst) {
  Inst* self = &inst;
  return [self](Predicate p) { return prove_eq(*self, p); };
}

void Policy::violated(Inst& inst, std::pair<Predicate, int32_t> watch) {
  SplitProof pe = prove_eq(inst, watch.first.operand());
  SplitProof ph = inst.hyp_proof(watch.first);
  throw Inconsistent{VornSplitProof::make_deduc({pe, ph}, VornDag::pFalse(), watch.second)};
}

void Policy::distinct_merged(Inst& inst, int ca, int cb) {
  SplitProof pr = prove_eq(inst, equality_of(inst, ca, cb));
  throw Inconsistent{VornSplitProof::make_deduc({pr}, VornDag::pFalse(), VornSplitProof::partition(pr))};
}

void Policy::malformed_congruence() { throw VornFail::match_failure(source, 310, 6); }
void Policy::stuck_congruence() { throw VornFail::failure("foo!"); }

void Policy::case_split(Inst& inst, std::vector<CaseSplit>& out, int32_t q, Predicate eq, Expression u,
                        Expression w) {
  Expression fu = get_foreign(inst, u);
  Expression fw = get_foreign(inst, w);
  if (fu.is_null() || fw.is_null()) return;
  const Predicate feq = VornDag::pEquality(fu, fw);
  out.push_back(CaseSplit{q, eq, feq});
}

// ---- Instances.

SplitEqInstance::~SplitEqInstance() {
  if (g_current == this) g_current = nullptr;
  --g_live;
  ml_cong_destroy(cong);
}

std::unique_ptr<SplitEqInstance> new_instance(RangeFn range_of, NewFactFn new_fact, ProofFn hyp_proof,
                                              AxiomFn throw_axiom, int32_t context) {
  if (!lookup_named_callback(kCallbackName)) merge_callback_registration();
  auto inst = std::make_unique<SplitEqInstance>();
  C::init(*inst, std::move(range_of), std::move(new_fact), std::move(hyp_proof), std::move(throw_axiom), context);
  g_current = inst.get();
  ++g_live;
  ml_cong_set_merge_callback(inst->cong, kCallbackName);
  return inst;
}

int live_instances() { return g_live; }
SplitEqInstance* current_instance() { return g_current; }

// ---- Proofs.

SplitProof prove_eq(SplitEqInstance& inst, Predicate equality) {
  if (equality.kind() != PredKind::Equality) throw VornFail::match_failure(Policy::source, 392, 2);
  VornSplitProof::Table<SplitProof> table(7);
  int n2 = find_var(inst, equality.right());
  int n1 = find_var(inst, equality.left());
  ChainRules rules = proving_rules(inst, table);
  equality_chain_with(inst, n1, n2, rules);
  return table.find(equality);
}

// ---- The operations the prover uses, on the shared machinery.

void add(SplitEqInstance& inst, int32_t partition, Predicate literal) { C::add(inst, partition, literal); }
void instantiate_axioms(SplitEqInstance& inst) { C::instantiate_axioms(inst); }
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) { C::instantiate_axioms2(inst, fm); }
std::vector<CaseSplit> equality_case_splits(SplitEqInstance& inst) { return C::equality_case_splits(inst, nullptr); }

}  // namespace VornSplitEquality2
