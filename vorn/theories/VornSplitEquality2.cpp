// Split equality: term registration, literals, hand-over and proof chains.
//
// Terms are registered with an explicit stack (arguments left to right, then
// the node), so node ids follow the order of a left-to-right descent and deep
// terms cannot overflow the C stack.
//
// Chains are built by one explicit-stack engine.  Reaching a target t from the
// chain's head x asks the closure for the newest edge (p, q) between them,
// reaches p, takes the step p -> q, and then reaches t again: the three parts
// are actions on a stack, the last one left in place as the tail of the walk.
// A congruence step builds one sub-chain per argument on the same stack and
// then walks the application along them.  Every explanation step counts
// against the instance's step limit; a walk that runs past it ends as a stack
// overflow would (the prover turns that into its give-up failure), and a
// congruence step that cannot move at all ends with "foo!" at once instead of
// asking the same question again for ever.
#include "VornSplitEquality2.h"

#include <algorithm>
#include <ostream>

#include "Int31.h"
#include "VornDebug.h"
#include "VornFail.h"
#include "VornFormat.h"
#include "congclos.h"
#include "ml_alloc.h"
#include "ml_cong_intf.h"

namespace VornSplitEquality2 {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

const char* const kCallbackName = "VornSplitEquality.mergeCallback";
const char* const kSource = "vornSplitEquality2";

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

[[noreturn]] void no_common_part() { throw VornFail::failure("error in vornSplitEquality"); }

int32_t width(const Range& r) { return Int31::sub_wrap(r.second, r.first); }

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
          case ExprKind::Ite: throw VornFail::match_failure(kSource, 124, 2);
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
          case ExprKind::Ite: throw VornFail::match_failure(kSource, 124, 2);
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
        if (!e.name().empty() && e.name()[0] == '&') inst.distinct.add(node, node);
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
  return [self](Predicate p) { return prove_eq(*self, p); };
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

void handle_late_foreign_terms(SplitEqInstance& inst) {
  std::vector<int> late;
  late.swap(inst.late_foreign);
  for (size_t i = late.size(); i-- > 0;) {
    int n = late[i];
    int r = rep(inst, n);
    // A class whose root changed hands while older merges were still queued
    // can lack its entry; its hand-over is then lost (the run gives up).
    const int* fp = inst.foreign.find_opt(r);
    if (!fp) continue;
    int f = *fp;
    if (f == n) new_foreign_diseqs(inst, r, n, inst.pending_diseqs.find_all(r));
    else new_facts_cong(inst, n, f);
  }
}

void register_diseq(SplitEqInstance& inst, int32_t p, Predicate literal, int na, int nb) {
  int r1 = rep(inst, na), r2 = rep(inst, nb);
  const int* f1p = inst.foreign.find_opt(r1);
  const int* f2p = inst.foreign.find_opt(r2);
  if (f1p && f2p) {
    int f1 = *f1p, f2 = *f2p;
    new_facts_cong(inst, f1, r1);
    inst.new_fact(p, literal, inst.hyp_proof);
    new_facts_cong(inst, r2, f2);
    return;
  }
  if (!f1p) inst.pending_diseqs.add(r1, PendingDiseq{p, literal, r2});
  if (!f2p) inst.pending_diseqs.add(r2, PendingDiseq{p, literal, r1});
}

void process_merge(SplitEqInstance& inst, int a, int b) {
  if (const auto* d = inst.diseq_apps.find_opt(a)) {
    Predicate lit = d->first;
    int32_t p = d->second;
    SplitProof pe = prove_eq(inst, lit.operand());
    SplitProof ph = inst.hyp_proof(lit);
    throw Inconsistent{VornSplitProof::make_deduc({pe, ph}, VornDag::pFalse(), p)};
  }
  const int* fa_p = inst.foreign.find_opt(a);
  const int* fb_p = inst.foreign.find_opt(b);
  int fa = fa_p ? *fa_p : -1, fb = fb_p ? *fb_p : -1;
  if (fa_p && fb_p) {
    new_facts_cong(inst, fa, fb);
  } else {
    if (fb_p) inst.foreign.add(a, fb);
    merge_class_diseqs(inst, a, b, fa_p ? &fa : nullptr, fb_p ? &fb : nullptr);
  }
  const int* ca_p = inst.distinct.find_opt(a);
  const int* cb_p = inst.distinct.find_opt(b);
  if (ca_p && cb_p) {
    int ca = *ca_p, cb = *cb_p;
    if (ca == cb) return;  // one constant reached through two stale roots
    SplitProof pr = prove_eq(inst, equality_of(inst, ca, cb));
    throw Inconsistent{VornSplitProof::make_deduc({pr}, VornDag::pFalse(), VornSplitProof::partition(pr))};
  }
  if (cb_p) {
    int cb = *cb_p;
    inst.distinct.add(a, cb);
  }
}

// ---- Chains.

void print_expr(Expression e) { VornDag::ExpressionOps::print(VornFormat::std_formatter(), e); }

struct ChainRun {
  SplitEqInstance& inst;
  const ChainRules& rules;

  // A chain under construction: members with the head at the back.
  struct Chain {
    std::vector<int> members;  // oldest first, head last
    bool reverse;              // grown from the far end: reverse when done
  };
  // A congruence step p -> q on chain `chain`.
  struct Cong {
    int chain;               // the chain being extended
    int p, q;                // the applications
    bool flag;               // direction flag of the chain
    std::string f;           // the function name
    std::vector<int> args;   // p's argument nodes
    std::vector<int> qargs;  // q's argument nodes
    std::vector<int> subs;   // sub-chain per argument (chain ids)
  };
  enum class Op : uint8_t { Reach, Step, SubStart, ChainEnd, CongApply };
  struct Action {
    Op op;
    int chain;   // chain id (Cong id for SubStart and CongApply)
    int target;  // Reach: target node; Step: q; SubStart: argument index
    int kind;    // Step: explanation kind
    bool flag;   // direction flag
  };

  std::vector<Chain> chains;
  std::vector<Cong> congs;
  std::vector<Action> todo;
  int64_t steps = 0;

  ChainRun(SplitEqInstance& i, const ChainRules& r) : inst(i), rules(r) {}

  Range range(int n) const { return VornVector::get(inst.vars, n).range; }

  // add_to_chain: push x, bridging every member whose lower neighbour
  // already shares a partition with x.
  void push(int c, int x, bool flag) {
    for (;;) {
      std::vector<int>& m = chains[c].members;
      if (m.size() < 2) break;
      int y = m[m.size() - 1], z = m[m.size() - 2];
      if (!vars_overlap(inst, z, x)) break;
      if (flag) rules.trans(x, y, z);
      else rules.trans(z, y, x);
      chains[c].members.pop_back();
    }
    chains[c].members.push_back(x);
  }

  // Starts the chain from a to b; its result has b at the head.
  int start(int a, int b, bool flag) {
    if (VornDebug::flag) {
      std::ostream& os = VornFormat::std_formatter();
      os << "Proving ";
      print_expr(VornVector::get(inst.vars, a).expr);
      os << " = ";
      print_expr(VornVector::get(inst.vars, b).expr);
      os << "\n";
    }
    int c = static_cast<int>(chains.size());
    if (a == b) {
      rules.refl(a);
      chains.push_back(Chain{{a}, false});
      end_chain(c);
      return c;
    }
    bool from_a = width(range(a)) >= width(range(b));
    chains.push_back(Chain{{from_a ? a : b}, !from_a});
    todo.push_back(Action{Op::ChainEnd, c, 0, 0, flag});
    todo.push_back(Action{Op::Reach, c, from_a ? b : a, 0, from_a ? flag : !flag});
    return c;
  }

  void end_chain(int c) {
    Chain& ch = chains[c];
    if (ch.reverse) std::reverse(ch.members.begin(), ch.members.end());
    ch.reverse = false;
    if (VornDebug::flag) {
      std::ostream& os = VornFormat::std_formatter();
      os << "Chain: ";
      for (size_t i = ch.members.size(); i-- > 0;) {
        print_expr(VornVector::get(inst.vars, ch.members[i]).expr);
        os << "  ";
      }
      os << "\n";
    }
  }

  std::vector<int> app_args(Expression e) {
    std::vector<int> r;
    for (Expression a : e.args()) r.push_back(find_var(inst, a));
    return r;
  }

  void cong_start(int c, int q, bool flag) {
    int p = chains[c].members.back();
    Expression ep = VornVector::get(inst.vars, p).expr, eq = VornVector::get(inst.vars, q).expr;
    if (ep.kind() != ExprKind::Application || eq.kind() != ExprKind::Application ||
        ep.args().size() != eq.args().size())
      throw VornFail::match_failure(kSource, 310, 6);
    Cong g{c, p, q, flag, ep.name(), app_args(ep), app_args(eq), {}};
    g.subs.assign(g.args.size(), -1);
    int id = static_cast<int>(congs.size());
    congs.push_back(std::move(g));
    todo.push_back(Action{Op::CongApply, id, 0, 0, flag});
    for (size_t i = congs[id].args.size(); i-- > 0;)
      todo.push_back(Action{Op::SubStart, id, static_cast<int>(i), 0, flag});
  }

  // apply_to_chain: walks the application along its argument chains.
  void cong_apply(int id) {
    Cong g = congs[id];
    std::vector<size_t> at(g.subs.size(), 0);  // first live member of each sub-chain
    int u = g.p;
    std::vector<int> args = g.args;
    bool moved = false;
    for (;;) {
      bool lost = false;
      for (size_t i = 0; i < g.subs.size(); i++) {
        const std::vector<int>& s = chains[g.subs[i]].members;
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
        int n = chains[g.subs[i]].members[at[i]];
        nargs.push_back(n);
        nexprs.push_back(VornVector::get(inst.vars, n).expr);
      }
      const Expression app = VornDag::eApplication(g.f, nexprs);
      int r = find_var(inst, app);
      if (g.flag) rules.cong(r, nargs, u, args);
      else rules.cong(u, args, r, nargs);
      push(g.chain, r, g.flag);
      u = r;
      args = std::move(nargs);
    }
    if (!moved) throw VornFail::failure("foo!");
  }

  std::vector<int> run(int a, int b) {
    int c = start(a, b, false);
    while (!todo.empty()) {
      Action act = todo.back();
      todo.pop_back();
      switch (act.op) {
        case Op::Reach: {
          int x = chains[act.chain].members.back();
          if (x == act.target) break;
          if (++steps > inst.chain_step_limit) throw VornFail::stack_overflow();
          auto ex = ml_cong_explain_equal(inst.cong, x, act.target);
          todo.push_back(act);
          todo.push_back(Action{Op::Step, act.chain, ex.second.second, ex.first, act.flag});
          todo.push_back(Action{Op::Reach, act.chain, ex.second.first, 0, act.flag});
          break;
        }
        case Op::Step: {
          int p = chains[act.chain].members.back(), q = act.target;
          switch (act.kind) {
            case 0:
              rules.hyp(p, q);
              if (act.flag) rules.symm(p, q);
              push(act.chain, q, act.flag);
              break;
            case 1:
              rules.hyp(q, p);
              if (!act.flag) rules.symm(q, p);
              push(act.chain, q, act.flag);
              break;
            case 2: cong_start(act.chain, q, act.flag); break;
            default: break;
          }
          break;
        }
        case Op::SubStart: {
          Cong& g = congs[act.chain];
          int x = g.args[act.target], y = g.qargs[act.target];
          int s = start(x, y, act.flag);
          congs[act.chain].subs[act.target] = s;
          break;
        }
        case Op::ChainEnd: end_chain(act.chain); break;
        case Op::CongApply: cong_apply(act.chain); break;
      }
    }
    // Sub-chains read from their first argument to the last; the result is
    // the list with b at the head.
    std::vector<int> r(chains[c].members.rbegin(), chains[c].members.rend());
    return r;
  }
};

ChainRules silent_rules() {
  return ChainRules{[](int, int, int) {}, [](int, int) {}, [](int) {},
                    [](int, const std::vector<int>&, int, const std::vector<int>&) {}, [](int, int) {}};
}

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
  inst->cong = ml_cong_instance_new();
  inst->vars = VornVector::make<TermVar>(0, TermVar{{0, 0}, VornDag::eZero(), 0});
  inst->uifs = VornVector::make<UifEntry>(0, UifEntry{{0, 0}, ""});
  inst->context = context;
  inst->new_fact = std::move(new_fact);
  inst->hyp_proof = std::move(hyp_proof);
  inst->throw_axiom = std::move(throw_axiom);
  inst->range_of = std::move(range_of);
  g_current = inst.get();
  ++g_live;
  ml_cong_set_merge_callback(inst->cong, kCallbackName);
  return inst;
}

int live_instances() { return g_live; }
SplitEqInstance* current_instance() { return g_current; }

// ---- Terms.

int find_var(SplitEqInstance& inst, Expression e) {
  if (const int* n = inst.var_table.find_opt(e)) return *n;
  register_terms(inst, Task::Exp, e);
  return inst.var_table.find(e);
}

void find_var_subexps(SplitEqInstance& inst, Expression e) { register_terms(inst, Task::Subexps, e); }

void register_foreign(SplitEqInstance& inst, int node) {
  if (inst.foreign_set.mem(node)) return;
  inst.foreign_set.add(node, true);
  inst.late_foreign.push_back(node);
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

SplitProof prove_eq(SplitEqInstance& inst, Predicate equality) {
  if (equality.kind() != PredKind::Equality) throw VornFail::match_failure(kSource, 392, 2);
  VornSplitProof::Table<SplitProof> table(7);
  int n2 = find_var(inst, equality.right());
  int n1 = find_var(inst, equality.left());
  ChainRules rules = proving_rules(inst, table);
  equality_chain_with(inst, n1, n2, rules);
  return table.find(equality);
}

// ---- Literals.

void check_consistency(SplitEqInstance& inst) {
  // Merges are taken newest first, as the callback queued them; merges queued
  // while they are processed are dropped with the list.
  std::vector<std::pair<int, int>> merges = inst.pending_merges;
  for (size_t i = merges.size(); i-- > 0;) process_merge(inst, merges[i].first, merges[i].second);
  inst.pending_merges.clear();
  handle_late_foreign_terms(inst);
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
      inst.diseq_apps.add(wa, {literal, partition});
      inst.diseq_apps.add(wb, {literal, partition});
      check_consistency(inst);
      register_diseq(inst, partition, literal, na, nb);
      return;
    }
    default: return;
  }
}

}  // namespace VornSplitEquality2
