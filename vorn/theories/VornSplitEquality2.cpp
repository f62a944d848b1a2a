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

// The module's choices for the shared machinery.
struct Policy {
  using Inst = SplitEqInstance;
  using RangeFn = VornSplitEquality2::RangeFn;
  using NewFactFn = VornSplitEquality2::NewFactFn;
  using ProofFn = VornSplitEquality2::ProofFn;
  using AxiomFn = VornSplitEquality2::AxiomFn;
  using CaseSplit = VornSplitEquality2::CaseSplit;
  static constexpr const char* source = "vornSplitEquality2";
  static constexpr int ite_line = 124;
  static constexpr bool distinct_constants = true;
  static constexpr bool late_foreign = true;
  static constexpr bool hand_over_roots = false;
  static constexpr bool wider_first = true;
  static constexpr bool trace = true;
  static constexpr bool pair_latest = false;
  static constexpr VornSplitEqualityCore::StorePlace axioms_base{473, 30}, axioms_store{493, 6},
      axioms_fanout{507, 6}, axioms2_store{637, 1}, axioms2_read{665, 14};

  static ProofFn prover_of(Inst& inst) {
    Inst* self = &inst;
    return [self](Predicate p) { return prove_eq(*self, p); };
  }
  // A disequality watch remembers the literal and its partition.
  static std::pair<Predicate, int32_t> diseq_watch(Predicate literal, int32_t p) { return {literal, p}; }
  [[noreturn]] static void violated(Inst& inst, std::pair<Predicate, int32_t> watch) {
    SplitProof pe = prove_eq(inst, watch.first.operand());
    SplitProof ph = inst.hyp_proof(watch.first);
    throw Inconsistent{VornSplitProof::make_deduc({pe, ph}, VornDag::pFalse(), watch.second)};
  }
  [[noreturn]] static void distinct_merged(Inst& inst, int ca, int cb) {
    SplitProof pr = prove_eq(inst, equality_of(inst, ca, cb));
    throw Inconsistent{VornSplitProof::make_deduc({pr}, VornDag::pFalse(), VornSplitProof::partition(pr))};
  }
  [[noreturn]] static void malformed_congruence() { throw VornFail::match_failure(source, 310, 6); }
  [[noreturn]] static void stuck_congruence() { throw VornFail::failure("foo!"); }
  // A pair is proposed only when both classes hold foreign terms.
  static void case_split(Inst& inst, std::vector<CaseSplit>& out, int32_t q, Predicate eq, Expression u,
                         Expression w) {
    Expression fu = get_foreign(inst, u);
    Expression fw = get_foreign(inst, w);
    if (fu.is_null() || fw.is_null()) return;
    const Predicate feq = VornDag::pEquality(fu, fw);
    out.push_back(CaseSplit{q, eq, feq});
  }
};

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

// ---- Entry points of the shared machinery.

void add(SplitEqInstance& inst, int32_t partition, Predicate literal) { C::add(inst, partition, literal); }
void instantiate_axioms(SplitEqInstance& inst) { C::instantiate_axioms(inst); }
void instantiate_axioms2(SplitEqInstance& inst, VornFreshMap::FreshMap* fm) { C::instantiate_axioms2(inst, fm); }
std::vector<CaseSplit> equality_case_splits(SplitEqInstance& inst) { return C::equality_case_splits(inst, nullptr); }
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

}  // namespace VornSplitEquality2
