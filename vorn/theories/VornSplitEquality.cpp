// Older split equality: term registration, literals, hand-over and the
// clause-emitting proof chains.
//
// Terms are registered with an explicit stack (arguments left to right, then
// the node), so node ids follow the order of a left-to-right descent and deep
// terms cannot overflow the C stack.
//
// A chain from a to b always grows from a.  Reaching a target t from the
// chain's head x asks the closure for the newest edge (p, q) between them,
// reaches p, takes the step p -> q and reaches t again; the three parts are
// actions on one explicit stack.  A congruence step builds a sub-chain per
// argument on the same stack and then walks the application along them.
// Every recorded equality reads older member = newer member.  Each
// explanation step counts against the instance's step limit, and a
// congruence step that cannot move at all would ask the same question for
// ever: both end as a stack overflow, which the older prover lets pass.
#include "VornSplitEquality.h"

#include <algorithm>
#include <optional>

#include "Int31.h"
#include "congclos.h"
#include "ml_cong_intf.h"

namespace VornSplitEquality {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

const char* const kSource = "vornSplitEquality";

[[noreturn]] void no_common_part() { throw VornFail::failure("error in vornSplitEquality"); }

// The merge callback of one instance: the instance travels as the user pointer.
void on_merge(void* user, int new_root, int absorbed_root) {
  static_cast<SplitEqInstance*>(user)->pending_merges.emplace_back(new_root, absorbed_root);
}

int rep(SplitEqInstance& inst, int n) { return ml_cong_rep(inst.cong, n); }

void set_var(SplitEqInstance& inst, const TermVar& v) {
  if (VornVector::length(inst.vars) < v.node + 1) VornVector::resize(inst.vars, v.node + 1);
  VornVector::set(inst.vars, v.node, v);
}

int uif_add(SplitEqInstance& inst, const UifEntry& u) {
  int id = VornVector::length(inst.uifs);
  VornVector::push(inst.uifs, u);
  return id;
}

int find_uif(SplitEqInstance& inst, const std::string& name) {
  auto it = inst.uif_table.find(name);
  if (it != inst.uif_table.end()) return it->second;
  const Expression bare = VornDag::eApplication(name, {});
  UifEntry u{inst.range_of(bare), name};
  int id = uif_add(inst, u);
  inst.uif_table.emplace(name, id);
  return id;
}

int fake_uif(SplitEqInstance& inst, int32_t p) { return uif_add(inst, UifEntry{{p, p}, ""}); }

// Registration.  Exp gives a term its node; Subexps marks the variables and
// applications of an arithmetic term foreign; the finishing tasks build a
// node once its parts are registered.
enum class Task : uint8_t { Exp, Subexps, Foreign, FinishAtom, FinishVar, FinishApp };

void register_terms(SplitEqInstance& inst, Task first, Expression root) {
  std::vector<std::pair<Task, Expression>> stack{{first, root}};
  while (!stack.empty()) {
    auto [task, e] = stack.back();
    stack.pop_back();
    switch (task) {
      case Task::Exp:
        if (inst.var_table.mem(e)) break;
        switch (e.kind()) {
          case ExprKind::Constant:
          case ExprKind::Sum:
          case ExprKind::Coeff:
            stack.emplace_back(Task::FinishAtom, e);
            stack.emplace_back(Task::Subexps, e);
            break;
          case ExprKind::Variable: stack.emplace_back(Task::FinishVar, e); break;
          case ExprKind::Application: {
            stack.emplace_back(Task::FinishApp, e);
            auto args = e.args();
            for (size_t i = args.size(); i-- > 0;) stack.emplace_back(Task::Exp, args[i]);
            break;
          }
          case ExprKind::Ite: throw VornFail::match_failure(kSource, 116, 2);
        }
        break;
      case Task::Subexps:
        switch (e.kind()) {
          case ExprKind::Constant: break;
          case ExprKind::Variable:
          case ExprKind::Application:
            stack.emplace_back(Task::Foreign, e);
            stack.emplace_back(Task::Exp, e);
            break;
          case ExprKind::Sum: {
            auto args = e.args();
            for (size_t i = args.size(); i-- > 0;) stack.emplace_back(Task::Subexps, args[i]);
            break;
          }
          case ExprKind::Coeff: stack.emplace_back(Task::Subexps, e.operand()); break;
          case ExprKind::Ite: throw VornFail::match_failure(kSource, 116, 2);
        }
        break;
      case Task::Foreign: register_foreign(inst, inst.var_table.find(e)); break;
      case Task::FinishAtom: {
        if (inst.var_table.mem(e)) break;
        Range r = inst.range_of(e);
        int node = ml_cong_new_atom(inst.cong);
        set_var(inst, TermVar{r, e, node});
        register_foreign(inst, node);
        inst.var_table.add(e, node);
        break;
      }
      case Task::FinishVar: {
        if (inst.var_table.mem(e)) break;
        Range r = inst.range_of(e);
        int node = ml_cong_new_atom(inst.cong);
        set_var(inst, TermVar{r, e, node});
        inst.var_table.add(e, node);
        break;
      }
      case Task::FinishApp: {
        if (inst.var_table.mem(e)) break;
        Range r = inst.range_of(e);
        if (e.name() == "store") inst.stores.push_back(e);
        std::vector<int> args;
        for (Expression a : e.args()) args.push_back(inst.var_table.find(a));
        int f = find_uif(inst, e.name());
        int node = ml_cong_new_application(inst.cong, f, args);
        set_var(inst, TermVar{r, e, node});
        inst.var_table.add(e, node);
        break;
      }
    }
  }
}

// ---- Hand-over to the prover.

ProofFn prover_of(SplitEqInstance& inst) {
  SplitEqInstance* self = &inst;
  return [self](Predicate p) { prove_eq(*self, p); };
}

// Hands over the chain between a and b, link by link from its head.
void new_facts_cong(SplitEqInstance& inst, int a, int b) {
  std::vector<int> chain = equality_chain_noprove(inst, a, b);
  for (size_t i = 0; i + 1 < chain.size(); i++) {
    int32_t part = common_part(inst, {chain[i], chain[i + 1]});
    Predicate eq = equality_of(inst, chain[i], chain[i + 1]);
    inst.new_fact(part, eq, prover_of(inst));
  }
}

void new_foreign_diseqs(SplitEqInstance& inst, int r, int f, const std::vector<PendingDiseq>& ds) {
  for (const PendingDiseq& d : ds) {
    const int* fo = inst.foreign.find_opt(rep(inst, d.other));
    if (!fo) continue;
    int other_foreign = *fo;
    new_facts_cong(inst, f, r);
    inst.new_fact(d.partition, d.literal, inst.hyp_proof);
    new_facts_cong(inst, d.other, other_foreign);
  }
}

void merge_class_diseqs(SplitEqInstance& inst, int a, int b, const int* fa, const int* fb) {
  if (!fb && fa) {
    new_foreign_diseqs(inst, b, *fa, inst.pending_diseqs.find_all(b));
  } else if (!fb && !fa) {
    for (const PendingDiseq& d : inst.pending_diseqs.find_all(b)) inst.pending_diseqs.add(a, d);
  } else if (fb && !fa) {
    new_foreign_diseqs(inst, a, *fb, inst.pending_diseqs.find_all(a));
  }
}

void register_diseq(SplitEqInstance& inst, int32_t p, Predicate literal, int na, int nb) {
  int r1 = rep(inst, na), r2 = rep(inst, nb);
  const int* f1p = inst.foreign.find_opt(r1);
  const int* f2p = inst.foreign.find_opt(r2);
  std::optional<int> f1 = f1p ? std::optional<int>(*f1p) : std::nullopt;
  std::optional<int> f2 = f2p ? std::optional<int>(*f2p) : std::nullopt;
  if (f1 && f2) {
    new_facts_cong(inst, *f1, r1);
    inst.new_fact(p, literal, inst.hyp_proof);
    new_facts_cong(inst, r2, *f2);
    return;
  }
  if (!f1) inst.pending_diseqs.add(r1, PendingDiseq{p, literal, r2});
  if (!f2) inst.pending_diseqs.add(r2, PendingDiseq{p, literal, r1});
}

void process_merge(SplitEqInstance& inst, int a, int b) {
  if (const Predicate* eq = inst.diseq_apps.find_opt(a)) {
    Predicate e = *eq;
    prove_eq(inst, e);
    throw Inconsistent();
  }
  const int* fap = inst.foreign.find_opt(a);
  const int* fbp = inst.foreign.find_opt(b);
  std::optional<int> fa = fap ? std::optional<int>(*fap) : std::nullopt;
  std::optional<int> fb = fbp ? std::optional<int>(*fbp) : std::nullopt;
  if (fa && fb) {
    // The older solver hands over the chain between the two roots themselves.
    new_facts_cong(inst, a, b);
    return;
  }
  if (fb) inst.foreign.add(a, *fb);
  merge_class_diseqs(inst, a, b, fa ? &*fa : nullptr, fb ? &*fb : nullptr);
}

// ---- Chains.

struct ChainRun {
  SplitEqInstance& inst;
  const ChainRules& rules;

  // A congruence step p -> q on chain `chain`.
  struct Cong {
    int chain;               // the chain being extended
    int p, q;                // the applications
    std::string f;           // the function name
    std::vector<int> args;   // p's argument nodes
    std::vector<int> qargs;  // q's argument nodes
    std::vector<int> subs;   // sub-chain per argument (chain ids)
  };
  enum class Op : uint8_t { Reach, Step, SubStart, CongApply };
  struct Action {
    Op op;
    int chain;   // chain id (Cong id for SubStart and CongApply)
    int target;  // Reach: target node; Step: q; SubStart: argument index
    int kind;    // Step: explanation kind
  };

  std::vector<std::vector<int>> chains;  // members oldest first, head last
  std::vector<Cong> congs;
  std::vector<Action> todo;
  int64_t steps = 0;

  ChainRun(SplitEqInstance& i, const ChainRules& r) : inst(i), rules(r) {}

  // Pushes x, bridging every member whose lower neighbour already shares a
  // partition with x.
  void push(int c, int x) {
    for (;;) {
      std::vector<int>& m = chains[c];
      if (m.size() < 2) break;
      int y = m[m.size() - 1], z = m[m.size() - 2];
      if (!vars_overlap(inst, z, x)) break;
      rules.trans(z, y, x);
      chains[c].pop_back();
    }
    chains[c].push_back(x);
  }

  // Starts the chain from a towards b.
  int start(int a, int b) {
    int c = static_cast<int>(chains.size());
    chains.push_back({a});
    if (a == b) rules.refl(a);
    else todo.push_back(Action{Op::Reach, c, b, 0});
    return c;
  }

  std::vector<int> app_args(Expression e) {
    std::vector<int> r;
    for (Expression a : e.args()) r.push_back(find_var(inst, a));
    return r;
  }

  void cong_start(int c, int q) {
    int p = chains[c].back();
    Expression ep = VornVector::get(inst.vars, p).expr, eq = VornVector::get(inst.vars, q).expr;
    if (ep.kind() != ExprKind::Application || eq.kind() != ExprKind::Application ||
        ep.args().size() != eq.args().size())
      throw VornFail::failure("error in vornSplitEquality");
    Cong g{c, p, q, ep.name(), app_args(ep), app_args(eq), {}};
    g.subs.assign(g.args.size(), -1);
    int id = static_cast<int>(congs.size());
    congs.push_back(std::move(g));
    todo.push_back(Action{Op::CongApply, id, 0, 0});
    for (size_t i = congs[id].args.size(); i-- > 0;) todo.push_back(Action{Op::SubStart, id, static_cast<int>(i), 0});
  }

  // Walks the application along its argument chains: while some argument
  // chain can drop its first member (the next one shares a partition with
  // the current application), build the application of the new first
  // members and link it by congruence.
  void cong_apply(int id) {
    Cong g = congs[id];
    std::vector<size_t> at(g.subs.size(), 0);  // first live member of each sub-chain
    int u = g.p;
    std::vector<int> args = g.args;
    bool moved = false;
    for (;;) {
      bool lost = false;
      for (size_t i = 0; i < g.subs.size(); i++) {
        const std::vector<int>& s = chains[g.subs[i]];
        while (at[i] + 1 < s.size() && vars_overlap(inst, s[at[i] + 1], u)) {
          at[i]++;
          lost = true;
        }
      }
      if (!lost) break;
      moved = true;
      std::vector<int> nargs;
      std::vector<Expression> nexprs;
      for (size_t i = 0; i < g.subs.size(); i++) {
        int n = chains[g.subs[i]][at[i]];
        nargs.push_back(n);
        nexprs.push_back(VornVector::get(inst.vars, n).expr);
      }
      const Expression app = VornDag::eApplication(g.f, nexprs);
      int r = find_var(inst, app);
      rules.cong(u, args, r, nargs);
      push(g.chain, r);
      u = r;
      args = std::move(nargs);
    }
    if (!moved) throw VornFail::stack_overflow();
  }

  std::vector<int> run(int a, int b) {
    int c = start(a, b);
    while (!todo.empty()) {
      Action act = todo.back();
      todo.pop_back();
      switch (act.op) {
        case Op::Reach: {
          int x = chains[act.chain].back();
          if (x == act.target) break;
          if (++steps > inst.chain_step_limit) throw VornFail::stack_overflow();
          auto ex = ml_cong_explain_equal(inst.cong, x, act.target);
          todo.push_back(act);
          todo.push_back(Action{Op::Step, act.chain, ex.second.second, ex.first});
          todo.push_back(Action{Op::Reach, act.chain, ex.second.first, 0});
          break;
        }
        case Op::Step: {
          int p = chains[act.chain].back(), q = act.target;
          switch (act.kind) {
            case 0:
              rules.hyp(p, q);
              push(act.chain, q);
              break;
            case 1:
              rules.hyp(q, p);
              rules.symm(q, p);
              push(act.chain, q);
              break;
            case 2: cong_start(act.chain, q); break;
            default: break;
          }
          break;
        }
        case Op::SubStart: {
          Cong& g = congs[act.chain];
          int x = g.args[act.target], y = g.qargs[act.target];
          int s = start(x, y);
          congs[act.chain].subs[act.target] = s;
          break;
        }
        case Op::CongApply: cong_apply(act.chain); break;
      }
    }
    return std::vector<int>(chains[c].rbegin(), chains[c].rend());
  }
};

ChainRules silent_rules() {
  return ChainRules{[](int, int, int) {}, [](int, int) {}, [](int) {},
                    [](int, const std::vector<int>&, int, const std::vector<int>&) {}, [](int, int) {}};
}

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
  inst->cong = ml_cong_instance_new();
  inst->vars = VornVector::make<TermVar>(0, TermVar{{0, 0}, VornDag::eZero(), 0});
  inst->uifs = VornVector::make<UifEntry>(0, UifEntry{{0, 0}, ""});
  inst->context = context;
  inst->new_fact = std::move(new_fact);
  inst->hyp_proof = std::move(hyp_proof);
  inst->throw_axiom = std::move(throw_axiom);
  inst->range_of = std::move(range_of);
  inst->cong->setMergeCallback(on_merge, inst.get());
  return inst;
}

// ---- Terms.

int find_var(SplitEqInstance& inst, Expression e) {
  if (const int* n = inst.var_table.find_opt(e)) return *n;
  register_terms(inst, Task::Exp, e);
  return inst.var_table.find(e);
}

void find_var_subexps(SplitEqInstance& inst, Expression e) { register_terms(inst, Task::Subexps, e); }

void register_foreign(SplitEqInstance& inst, int node) {
  int r = rep(inst, node);
  if (!inst.foreign.mem(r)) inst.foreign.add(r, node);
}

TermVar get_var(const SplitEqInstance& inst, int node) { return VornVector::get(inst.vars, node); }

Predicate equality_of(const SplitEqInstance& inst, int a, int b) {
  return VornDag::pEquality(VornVector::get(inst.vars, a).expr, VornVector::get(inst.vars, b).expr);
}

int32_t common_part(const SplitEqInstance& inst, const std::vector<int>& nodes) {
  int32_t lo = 0, hi = Int31::max;
  for (int n : nodes) {
    Range r = VornVector::get(inst.vars, n).range;
    lo = std::max(lo, r.first);
    hi = std::min(hi, r.second);
  }
  if (lo > hi) no_common_part();
  return lo;
}

bool vars_overlap(const SplitEqInstance& inst, int a, int b) {
  Range ra = VornVector::get(inst.vars, a).range;
  Range rb = VornVector::get(inst.vars, b).range;
  return ra.second >= rb.first && ra.first <= rb.second;
}

bool same_rep(SplitEqInstance& inst, Expression e1, Expression e2) {
  int a = find_var(inst, e1);
  int b = find_var(inst, e2);
  return rep(inst, a) == rep(inst, b);
}

Expression get_foreign(SplitEqInstance& inst, Expression e) {
  int n = find_var(inst, e);
  const int* f = inst.foreign.find_opt(rep(inst, n));
  return f ? VornVector::get(inst.vars, *f).expr : Expression{};
}

int32_t hirange_expr(SplitEqInstance& inst, Expression e) {
  return VornVector::get(inst.vars, find_var(inst, e)).range.second;
}
int32_t lorange_expr(SplitEqInstance& inst, Expression e) {
  return VornVector::get(inst.vars, find_var(inst, e)).range.first;
}

std::pair<int32_t, Expression> get_latest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l) {
  if (l.empty()) throw VornFail::not_found();
  std::pair<int32_t, Expression> best{hirange_expr(inst, l[0]), l[0]};
  for (size_t i = 1; i < l.size(); i++) {
    int32_t h = hirange_expr(inst, l[i]);
    if (h >= best.first) best = {h, l[i]};
  }
  return best;
}

std::pair<int32_t, Expression> get_earliest_in_list(SplitEqInstance& inst, const std::vector<Expression>& l) {
  if (l.empty()) throw VornFail::not_found();
  std::pair<int32_t, Expression> best{lorange_expr(inst, l[0]), l[0]};
  for (size_t i = 1; i < l.size(); i++) {
    int32_t lo = lorange_expr(inst, l[i]);
    if (lo <= best.first) best = {lo, l[i]};
  }
  return best;
}

// ---- Chains and proofs.

std::vector<int> equality_chain_with(SplitEqInstance& inst, int a, int b, const ChainRules& rules) {
  ChainRun run(inst, rules);
  return run.run(a, b);
}

std::vector<int> equality_chain_noprove(SplitEqInstance& inst, int a, int b) {
  static const ChainRules silent = silent_rules();
  return equality_chain_with(inst, a, b, silent);
}

void prove_eq(SplitEqInstance& inst, Predicate equality) {
  if (equality.kind() != PredKind::Equality) throw VornFail::match_failure(kSource, 273, 2);
  int n2 = find_var(inst, equality.right());
  int n1 = find_var(inst, equality.left());
  ChainRules rules = proving_rules(inst);
  equality_chain_with(inst, n1, n2, rules);
}

// ---- Literals.

void check_consistency(SplitEqInstance& inst) {
  // Merges are taken newest first, as the callback queued them; merges queued
  // while they are processed are dropped with the list.
  std::vector<std::pair<int, int>> merges = inst.pending_merges;
  for (size_t i = merges.size(); i-- > 0;) process_merge(inst, merges[i].first, merges[i].second);
  inst.pending_merges.clear();
}

void add(SplitEqInstance& inst, int32_t partition, Predicate literal) {
  switch (literal.kind()) {
    case PredKind::Equality: {
      int nb = find_var(inst, literal.right());
      int na = find_var(inst, literal.left());
      ml_cong_assert_equal(inst.cong, na, nb);
      check_consistency(inst);
      return;
    }
    case PredKind::Leq:
      find_var_subexps(inst, literal.left());
      find_var_subexps(inst, literal.right());
      check_consistency(inst);
      return;
    case PredKind::Not: {
      Predicate q = literal.operand();
      if (q.kind() == PredKind::Leq) {
        find_var_subexps(inst, q.left());
        find_var_subexps(inst, q.right());
        check_consistency(inst);
        return;
      }
      if (q.kind() != PredKind::Equality) return;
      int na = find_var(inst, q.left());
      int nb = find_var(inst, q.right());
      int f = fake_uif(inst, partition);
      int wa = ml_cong_new_application(inst.cong, f, {na});
      int wb = ml_cong_new_application(inst.cong, f, {nb});
      inst.diseq_apps.add(wa, q);
      inst.diseq_apps.add(wb, q);
      check_consistency(inst);
      register_diseq(inst, partition, literal, na, nb);
      return;
    }
    default: return;
  }
}

}  // namespace VornSplitEquality
