// The machinery shared by the two split equality modules: the records both
// use and the inner operations each module exports on its own instance
// record (namespace Shared), and `Core<P>`.
//
// `Core<P>` runs on a module's instance record (`P::Inst`, which names P as
// its `Policy`); the module policy P says where the two solvers part.  Its
// members, all static:
//   - `Inst`: the module's instance record;
//   - `CaseSplit`: one entry of the index case splits' result;
//   - `source`: the source name of the module's match failures;
//   - `ite_line`: the line of the match failure for an if-then-else term;
//   - `distinct_constants`: "&" names are distinct constants, tracked per
//     class and checked on every merge;
//   - `late_foreign`: terms marked foreign are queued and handed over at the
//     end of a consistency check, not only when classes merge;
//   - `hand_over_roots`: a merge of two classes that both hold foreign terms
//     hands over the chain between the two roots, not between their foreign
//     terms;
//   - `wider_first`: a chain grows from the end with the wider partition
//     range (and then is reversed), with a direction flag that decides the
//     orientation of the recorded steps; otherwise it always grows from its
//     first term and every step reads older member = newer member.  The
//     argument sub-chains of a congruence step always grow from the first
//     application's argument, with the step's flag;
//   - `trace`: chains are printed under the debug flag (not the argument
//     sub-chains of a congruence step);
//   - `refl_same_args`: a congruence step applies the reflexivity rule to an
//     argument that is the same node on both sides (the older module's
//     congruence lemma negates x = x for it, and only the emitted clause
//     [x = x] then lets the lemmas refute the literals);
//   - `pair_latest`: the index case splits pair the latest members of two
//     classes (and fresh variables when no chain bridges them), not the
//     earliest;
//   - `axioms_base`, `axioms_store`, `axioms_fanout`, `axioms2_store`,
//     `axioms2_read`: the places of the match failure for a store term with
//     other than three arguments, one per spot of the array operations;
//   - `prover_of(inst)`: the proof function handed over with derived facts;
//   - `diseq_watch(literal, partition)`: what a disequality watch remembers;
//   - `violated(inst, watch)`: how a violated disequality leaves (it does not
//     return);
//   - `distinct_merged(inst, ca, cb)`: how a merge of two distinct constants
//     leaves (read only with `distinct_constants`);
//   - `malformed_congruence()`, `stuck_congruence()`: the failures of a
//     congruence step between terms that are no applications of one arity,
//     and of one that cannot move;
//   - `case_split(inst, out, q, eq, u, w)`: turns a new index pair into a
//     result entry, or drops it.
// How a proof looks (split-proof objects or emitted lemma clauses) is the
// module's own: it passes its rule set to `chain_with`.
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
// overflow would (the provers turn that into their give-up failure), and a
// congruence step that cannot move at all ends at once with the policy's
// failure instead of asking the same question again for ever.
//
// Every add ends: it registers the terms of its literal, asserts one
// equality or makes two watch applications, and works off the merges this
// caused, and each merge joins two classes, so there are fewer merges than
// terms.  A congruence step of a proof chain may register a new application
// (the function applied to members of the argument chains), but that term is
// congruent to the application the step starts from and joins its class at
// once; chain walks count against the step limit.  Facts for the other
// theory are only queued here: the prover's fact queue bounds the exchange.
//
// Arrays are plain terms to the congruence closure: store(a, i, v) and
// select(a, i) are uninterpreted.  The array operations add their meaning over
// the classes as they stand once every literal is in.  Each read-over-write
// instance "j = e or select(x, e) = select(b, e)" is stated at an index term e
// taken from the chain of terms equal to the read's index, the first one that
// shares a partition with the store, so the clause mentions no symbol outside
// one partition.  Every array operation first groups the registered terms by
// class (class root -> terms); the order of those groups is the iteration
// order of the term table.  The store fan-out walk keeps an explicit stack:
// store towers are as deep as the input makes them.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "HandleTable.h"
#include "Int31.h"
#include "VornDag.h"
#include "VornDebug.h"
#include "VornFail.h"
#include "VornFormat.h"
#include "VornFreshMap.h"
#include "VornVector.h"
#include "congclos.h"
#include "ml_cong_intf.h"

namespace VornSplitEqualityCore {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::PredKind;
using VornDag::Predicate;

// ---- The records both modules share; each module's namespace takes them in
// with the inner operations (namespace Shared).
namespace Shared {

// A partition range (lo, hi); empty when lo > hi.
using Range = std::pair<int32_t, int32_t>;
// The prover's range function.
using RangeFn = std::function<Range(Expression)>;
// throw_axiom(partition, clause): an axiom instance, a disjunction of literals.
using AxiomFn = std::function<void(int32_t partition, const std::vector<Predicate>& clause)>;

// Tables keyed by node ids.
template <class V>
using NodeTable = HandleTable<int, V, IntKey>;

// One registered term.
struct TermVar {
  Range range;      // the range function's answer for the term
  Expression expr;  // the term
  int node;         // its congruence-closure node
};

// One function symbol.
struct UifEntry {
  Range range;       // range of the symbol
  std::string name;  // its name; "" for the symbols that watch disequalities
};

// A disequality waiting for both of its classes to hold a foreign term.
struct PendingDiseq {
  int32_t partition;  // partition of the disequality literal
  Predicate literal;  // the literal Not(Equality(a, b))
  int other;          // a node of the other side's class
};

// Rules applied while a chain is built (all no-ops in the silent set).
struct ChainRules {
  std::function<void(int a, int b, int d)> trans;   // a = b, b = d |- a = d
  std::function<void(int a, int b)> symm;           // a = b |- b = a
  std::function<void(int a)> refl;                  // |- a = a
  std::function<void(int a, const std::vector<int>& args_a, int b, const std::vector<int>& args_b)>
      cong;                                         // args equal |- a = b
  std::function<void(int a, int b)> hyp;            // a = b as a received fact
};

}  // namespace Shared

using namespace Shared;

// Failure places of a store term with other than three arguments.
struct StorePlace {
  int line, col;
};

template <class P>
struct Core {
  using Inst = typename P::Inst;

  // ---- Instances and terms.

  // The fields every instance starts with; the merge callback is the module's.
  template <class NewFactFn, class ProofFn>
  static void init(Inst& inst, RangeFn range_of, NewFactFn new_fact, ProofFn hyp_proof, AxiomFn throw_axiom,
                   int32_t context) {
    inst.cong = ml_cong_instance_new();
    inst.vars = VornVector::make<TermVar>(0, TermVar{{0, 0}, VornDag::eZero(), 0});
    inst.uifs = VornVector::make<UifEntry>(0, UifEntry{{0, 0}, ""});
    inst.context = context;
    inst.new_fact = std::move(new_fact);
    inst.hyp_proof = std::move(hyp_proof);
    inst.throw_axiom = std::move(throw_axiom);
    inst.range_of = std::move(range_of);
  }

  [[noreturn]] static void no_common_part() { throw VornFail::failure("error in vornSplitEquality"); }

  static int rep(Inst& inst, int n) { return ml_cong_rep(inst.cong, n); }

  static void set_var(Inst& inst, const TermVar& v) {
    if (VornVector::length(inst.vars) < v.node + 1) VornVector::resize(inst.vars, v.node + 1);
    VornVector::set(inst.vars, v.node, v);
  }

  static int uif_add(Inst& inst, const UifEntry& u) {
    int id = VornVector::length(inst.uifs);
    VornVector::push(inst.uifs, u);
    return id;
  }

  static int find_uif(Inst& inst, const std::string& name) {
    auto it = inst.uif_table.find(name);
    if (it != inst.uif_table.end()) return it->second;
    const Expression bare = VornDag::eApplication(name, {});
    UifEntry u{inst.range_of(bare), name};
    int id = uif_add(inst, u);
    inst.uif_table.emplace(name, id);
    return id;
  }

  static int fake_uif(Inst& inst, int32_t p) { return uif_add(inst, UifEntry{{p, p}, ""}); }

  // Registration.  Exp gives a term its node; Subexps marks the variables and
  // applications of an arithmetic term foreign; the finishing tasks build a
  // node once its parts are registered.
  enum class Task : uint8_t { Exp, Subexps, Foreign, FinishAtom, FinishVar, FinishApp };

  static void register_terms(Inst& inst, Task first, Expression root) {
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
            case ExprKind::Ite: throw VornFail::match_failure(P::source, P::ite_line, 2);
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
            case ExprKind::Ite: throw VornFail::match_failure(P::source, P::ite_line, 2);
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
          if constexpr (P::distinct_constants)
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

  static int find_var(Inst& inst, Expression e) {
    if (const int* n = inst.var_table.find_opt(e)) return *n;
    register_terms(inst, Task::Exp, e);
    return inst.var_table.find(e);
  }

  static void find_var_subexps(Inst& inst, Expression e) { register_terms(inst, Task::Subexps, e); }

  static void register_foreign(Inst& inst, int node) {
    if constexpr (P::late_foreign) {
      if (inst.foreign_set.mem(node)) return;
      inst.foreign_set.add(node, true);
      inst.late_foreign.push_back(node);
    }
    int r = rep(inst, node);
    if (!inst.foreign.mem(r)) inst.foreign.add(r, node);
  }

  static TermVar get_var(const Inst& inst, int node) { return VornVector::get(inst.vars, node); }

  static Predicate equality_of(const Inst& inst, int a, int b) {
    return VornDag::pEquality(VornVector::get(inst.vars, a).expr, VornVector::get(inst.vars, b).expr);
  }

  static int32_t common_part(const Inst& inst, const std::vector<int>& nodes) {
    int32_t lo = 0, hi = Int31::max;
    for (int n : nodes) {
      Range r = VornVector::get(inst.vars, n).range;
      lo = std::max(lo, r.first);
      hi = std::min(hi, r.second);
    }
    if (lo > hi) no_common_part();
    return lo;
  }

  static bool vars_overlap(const Inst& inst, int a, int b) {
    Range ra = VornVector::get(inst.vars, a).range;
    Range rb = VornVector::get(inst.vars, b).range;
    return ra.second >= rb.first && ra.first <= rb.second;
  }

  static bool same_rep(Inst& inst, Expression e1, Expression e2) {
    int a = find_var(inst, e1);
    int b = find_var(inst, e2);
    return rep(inst, a) == rep(inst, b);
  }

  static Expression get_foreign(Inst& inst, Expression e) {
    int n = find_var(inst, e);
    const int* f = inst.foreign.find_opt(rep(inst, n));
    return f ? VornVector::get(inst.vars, *f).expr : Expression{};
  }

  static int32_t hirange_expr(Inst& inst, Expression e) {
    return VornVector::get(inst.vars, find_var(inst, e)).range.second;
  }
  static int32_t lorange_expr(Inst& inst, Expression e) {
    return VornVector::get(inst.vars, find_var(inst, e)).range.first;
  }

  static std::pair<int32_t, Expression> get_latest_in_list(Inst& inst, const std::vector<Expression>& l) {
    if (l.empty()) throw VornFail::not_found();
    std::pair<int32_t, Expression> best{hirange_expr(inst, l[0]), l[0]};
    for (size_t i = 1; i < l.size(); i++) {
      int32_t h = hirange_expr(inst, l[i]);
      if (h >= best.first) best = {h, l[i]};
    }
    return best;
  }

  static std::pair<int32_t, Expression> get_earliest_in_list(Inst& inst, const std::vector<Expression>& l) {
    if (l.empty()) throw VornFail::not_found();
    std::pair<int32_t, Expression> best{lorange_expr(inst, l[0]), l[0]};
    for (size_t i = 1; i < l.size(); i++) {
      int32_t lo = lorange_expr(inst, l[i]);
      if (lo <= best.first) best = {lo, l[i]};
    }
    return best;
  }

  // ---- Hand-over to the prover.

  // Hands over the chain between a and b, link by link from its head.
  static void new_facts_cong(Inst& inst, int a, int b) {
    std::vector<int> chain = chain_noprove(inst, a, b);
    for (size_t i = 0; i + 1 < chain.size(); i++) {
      int32_t part = common_part(inst, {chain[i], chain[i + 1]});
      Predicate eq = equality_of(inst, chain[i], chain[i + 1]);
      inst.new_fact(part, eq, P::prover_of(inst));
    }
  }

  static void new_foreign_diseqs(Inst& inst, int r, int f, const std::vector<PendingDiseq>& ds) {
    for (const PendingDiseq& d : ds) {
      const int* fo = inst.foreign.find_opt(rep(inst, d.other));
      if (!fo) continue;
      int other_foreign = *fo;
      new_facts_cong(inst, f, r);
      inst.new_fact(d.partition, d.literal, inst.hyp_proof);
      new_facts_cong(inst, d.other, other_foreign);
    }
  }

  static void merge_class_diseqs(Inst& inst, int a, int b, const int* fa, const int* fb) {
    if (!fb && fa) {
      new_foreign_diseqs(inst, b, *fa, inst.pending_diseqs.find_all(b));
    } else if (!fb && !fa) {
      for (const PendingDiseq& d : inst.pending_diseqs.find_all(b)) inst.pending_diseqs.add(a, d);
    } else if (fb && !fa) {
      new_foreign_diseqs(inst, a, *fb, inst.pending_diseqs.find_all(a));
    }
  }

  static void handle_late_foreign_terms(Inst& inst) {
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

  static void register_diseq(Inst& inst, int32_t p, Predicate literal, int na, int nb) {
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

  static void process_merge(Inst& inst, int a, int b) {
    if (const auto* d = inst.diseq_apps.find_opt(a)) {
      auto watch = *d;
      P::violated(inst, watch);
    }
    const int* fa_p = inst.foreign.find_opt(a);
    const int* fb_p = inst.foreign.find_opt(b);
    int fa = fa_p ? *fa_p : -1, fb = fb_p ? *fb_p : -1;
    if (fa_p && fb_p) {
      if constexpr (P::hand_over_roots) new_facts_cong(inst, a, b);
      else new_facts_cong(inst, fa, fb);
    } else {
      if (fb_p) inst.foreign.add(a, fb);
      merge_class_diseqs(inst, a, b, fa_p ? &fa : nullptr, fb_p ? &fb : nullptr);
    }
    if constexpr (P::distinct_constants) {
      const int* ca_p = inst.distinct.find_opt(a);
      const int* cb_p = inst.distinct.find_opt(b);
      if (ca_p && cb_p) {
        int ca = *ca_p, cb = *cb_p;
        if (ca == cb) return;  // one constant reached through two stale roots
        P::distinct_merged(inst, ca, cb);
      }
      if (cb_p) {
        int cb = *cb_p;
        inst.distinct.add(a, cb);
      }
    }
  }

  // ---- Literals.

  static void check_consistency(Inst& inst) {
    // Merges are taken newest first, as the callback queued them; merges queued
    // while they are processed are dropped with the list.
    std::vector<std::pair<int, int>> merges = inst.pending_merges;
    for (size_t i = merges.size(); i-- > 0;) process_merge(inst, merges[i].first, merges[i].second);
    inst.pending_merges.clear();
    if constexpr (P::late_foreign) handle_late_foreign_terms(inst);
  }

  static void add(Inst& inst, int32_t partition, Predicate literal) {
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
        inst.diseq_apps.add(wa, P::diseq_watch(literal, partition));
        inst.diseq_apps.add(wb, P::diseq_watch(literal, partition));
        check_consistency(inst);
        register_diseq(inst, partition, literal, na, nb);
        return;
      }
      default: return;
    }
  }

  // ---- Chains.

  static void print_expr(Expression e) { VornDag::ExpressionOps::print(VornFormat::std_formatter(), e); }

  struct ChainRun {
    Inst& inst;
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

    ChainRun(Inst& i, const ChainRules& r) : inst(i), rules(r) {}

    Range range(int n) const { return VornVector::get(inst.vars, n).range; }
    static int32_t width(const Range& r) { return Int31::sub_wrap(r.second, r.first); }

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
      if constexpr (P::trace) {
        if (VornDebug::flag) {
          std::ostream& os = VornFormat::std_formatter();
          os << "Proving ";
          print_expr(VornVector::get(inst.vars, a).expr);
          os << " = ";
          print_expr(VornVector::get(inst.vars, b).expr);
          os << "\n";
        }
      }
      int c = static_cast<int>(chains.size());
      if (a == b) {
        rules.refl(a);
        chains.push_back(Chain{{a}, false});
        end_chain(c);
        return c;
      }
      bool from_a = !P::wider_first || width(range(a)) >= width(range(b));
      chains.push_back(Chain{{from_a ? a : b}, !from_a});
      todo.push_back(Action{Op::ChainEnd, c, 0, 0, flag});
      todo.push_back(Action{Op::Reach, c, from_a ? b : a, 0, from_a ? flag : !flag});
      return c;
    }

    // The sub-chain of one argument of a congruence step: grown from x
    // towards y with the step's direction flag.  It is no chain of its own:
    // no width comparison and no trace; when x is y, a reflexive step only
    // under `P::refl_same_args`.
    int grow(int x, int y, bool flag) {
      int c = static_cast<int>(chains.size());
      chains.push_back(Chain{{x}, false});
      if (x == y) {
        if constexpr (P::refl_same_args) rules.refl(x);
        return c;
      }
      todo.push_back(Action{Op::Reach, c, y, 0, flag});
      return c;
    }

    void end_chain(int c) {
      Chain& ch = chains[c];
      if (ch.reverse) std::reverse(ch.members.begin(), ch.members.end());
      ch.reverse = false;
      if constexpr (P::trace) {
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
        P::malformed_congruence();
      Cong g{c, p, q, flag, ep.name(), app_args(ep), app_args(eq), {}};
      g.subs.assign(g.args.size(), -1);
      int id = static_cast<int>(congs.size());
      congs.push_back(std::move(g));
      todo.push_back(Action{Op::CongApply, id, 0, 0, flag});
      for (size_t i = congs[id].args.size(); i-- > 0;)
        todo.push_back(Action{Op::SubStart, id, static_cast<int>(i), 0, flag});
    }

    // apply_to_chain: while some argument chain can drop its first member
    // (the next one shares a partition with the current application), build
    // the application of the new first members and link it by congruence.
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
      if (!moved) P::stuck_congruence();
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
            int s = grow(x, y, act.flag);
            congs[act.chain].subs[act.target] = s;
            break;
          }
          case Op::ChainEnd: end_chain(act.chain); break;
          case Op::CongApply: cong_apply(act.chain); break;
        }
      }
      // The result is the list with b at the head.
      return std::vector<int>(chains[c].members.rbegin(), chains[c].members.rend());
    }
  };

  static std::vector<int> chain_with(Inst& inst, int a, int b, const ChainRules& rules) {
    ChainRun run(inst, rules);
    return run.run(a, b);
  }

  static std::vector<int> chain_noprove(Inst& inst, int a, int b) {
    static const ChainRules silent{[](int, int, int) {}, [](int, int) {}, [](int) {},
                                   [](int, const std::vector<int>&, int, const std::vector<int>&) {},
                                   [](int, int) {}};
    return chain_with(inst, a, b, silent);
  }

  // ---- Arrays.

  using ClassTable = NodeTable<Expression>;

  static int root(Inst& inst, Expression e) { return ml_cong_rep(inst.cong, find_var(inst, e)); }

  static ClassTable class_table(Inst& inst) {
    ClassTable cls(251);
    std::vector<std::pair<Expression, int>> terms;
    inst.var_table.iter([&](Expression e, int n) { terms.emplace_back(e, n); });
    for (auto& [e, n] : terms) cls.add(ml_cong_rep(inst.cong, n), e);
    return cls;
  }

  static std::vector<Expression> class_of(Inst& inst, const ClassTable& cls, Expression e) {
    std::vector<Expression> l = cls.find_all(root(inst, e));
    if (l.empty()) l.push_back(e);  // a term registered after the table was built
    return l;
  }

  static bool is_select(Expression e) {
    return e.kind() == ExprKind::Application && e.name() == "select" && e.args().size() == 2;
  }

  // The store's three arguments, or the match failure of the given place.
  static std::span<const Expression> store_args(Expression t, StorePlace at) {
    if (t.kind() != ExprKind::Application || t.args().size() != 3)
      throw VornFail::match_failure(P::source, at.line, at.col);
    return t.args();
  }

  // The first chain member, from the head, whose range meets node n's; -1 when none.
  static int first_meeting(const Inst& inst, const std::vector<int>& chain, int n) {
    for (int y : chain)
      if (vars_overlap(inst, y, n)) return y;
    return -1;
  }

  static Expression select_of(Expression a, Expression i) { return VornDag::eApplication("select", {a, i}); }

  // select(t, i) = v for store t, in the top partition of its range.
  static void emit_store_read(Inst& inst, Expression t, std::span<const Expression> a) {
    int32_t hi = get_var(inst, find_var(inst, t)).range.second;
    const Expression read = select_of(t, a[1]);
    const Predicate c = VornDag::pEquality(read, a[2]);
    inst.throw_axiom(hi, {c});
  }

  // The read-over-write instance at index e, between store x and its base.
  static void emit_row(Inst& inst, int32_t q, Expression x, Expression base, Expression j, Expression e) {
    const Expression sx = select_of(x, e);
    find_var(inst, sx);
    const Expression sb = select_of(base, e);
    find_var(inst, sb);
    const Predicate c1 = VornDag::pEquality(j, e);
    const Predicate c2 = VornDag::pEquality(sx, sb);
    inst.throw_axiom(q, {c1, c2});
  }

  // The stores built on t, directly or through other stores, in reverse order
  // of discovery (a depth-first walk).
  static std::vector<Expression> get_store_fanout(Inst& inst, const ClassTable& cls,
                                                  const VornDag::ExpressionOps::Table<Expression>& built_on,
                                                  Expression t) {
    VornDag::ExpressionOps::Table<bool> visited(7);
    std::vector<Expression> found;
    struct Frame {
      std::vector<Expression> next;  // candidate stores of the visited term, in order
      size_t at;                     // the next candidate
    };
    auto frame_of = [&](Expression s) {
      Frame f{{}, 0};
      for (Expression e : class_of(inst, cls, s))
        for (Expression st : built_on.find_all(e)) f.next.push_back(st);
      return f;
    };
    std::vector<Frame> stack{frame_of(t)};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.at == f.next.size()) {
        stack.pop_back();
        continue;
      }
      Expression s = f.next[f.at++];
      if (visited.mem(s)) continue;
      visited.add(s, true);
      found.push_back(s);
      stack.push_back(frame_of(s));
    }
    return std::vector<Expression>(found.rbegin(), found.rend());
  }

  static void instantiate_axioms(Inst& inst) {
    ClassTable cls = class_table(inst);
    VornDag::ExpressionOps::Table<Expression> built_on(251);
    std::vector<Expression> stores = inst.stores;
    for (size_t k = stores.size(); k-- > 0;) {
      auto a = store_args(stores[k], P::axioms_base);
      built_on.add(a[0], stores[k]);
    }
    for (size_t k = stores.size(); k-- > 0;) {
      Expression t = stores[k];
      auto ta = store_args(t, P::axioms_store);
      Expression i = ta[1];
      Expression l = get_latest_in_list(inst, class_of(inst, cls, i)).second;
      const int ni = find_var(inst, i);
      const int nl = find_var(inst, l);
      std::vector<int> chain = chain_noprove(inst, ni, nl);
      for (Expression x : get_store_fanout(inst, cls, built_on, t)) {
        auto xa = store_args(x, P::axioms_fanout);
        int nx = find_var(inst, x);
        int y = first_meeting(inst, chain, nx);
        if (y < 0) continue;
        int32_t q = common_part(inst, {nx, y});
        emit_row(inst, q, x, xa[0], xa[1], get_var(inst, y).expr);
      }
      emit_store_read(inst, t, ta);
    }
  }

  static void instantiate_axioms2(Inst& inst, VornFreshMap::FreshMap* fm) {
    ClassTable cls = class_table(inst);
    NodeTable<Expression> store_class(251);
    std::vector<Expression> stores = inst.stores;
    for (size_t k = stores.size(); k-- > 0;) store_class.add(root(inst, stores[k]), stores[k]);
    std::deque<Expression> queue;
    VornDag::ExpressionOps::Table<bool> seen(251);
    inst.var_table.iter([&](Expression e, int) {
      if (!is_select(e)) return;
      queue.push_back(e);
      seen.add(e, true);
    });
    while (!queue.empty()) {
      Expression s = queue.front();
      queue.pop_front();
      Expression a = s.args()[0], i = s.args()[1];
      int ni = find_var(inst, i);
      Expression e0 = get_earliest_in_list(inst, class_of(inst, cls, i)).second;
      std::vector<int> chain = chain_noprove(inst, find_var(inst, e0), ni);
      for (Expression x : store_class.find_all(root(inst, a))) {
        auto xa = store_args(x, P::axioms2_store);
        Expression b = xa[0], j = xa[1];
        if (same_rep(inst, j, i)) continue;
        int nx = find_var(inst, x);
        int z = first_meeting(inst, chain, nx);
        int32_t q;
        if (z >= 0) {
          q = common_part(inst, {nx, z});
        } else {
          if (!fm) continue;
          Expression v = VornFreshMap::find(*fm, i);
          z = find_var(inst, v);
          // The clause names the fresh variable as well as the store: like a
          // chain member, it goes to the lowest partition where both are in
          // range, and there is none when the variable (known up to the
          // formula of i) ends before the store begins.
          if (!vars_overlap(inst, nx, z)) continue;
          q = common_part(inst, {nx, z});
        }
        Expression e = get_var(inst, z).expr;
        const Expression sx = select_of(x, e);
        find_var(inst, sx);
        const Expression sb = select_of(b, e);
        find_var(inst, sb);
        const Expression next = select_of(b, i);
        if (!seen.mem(next)) {
          queue.push_back(next);
          seen.add(next, true);
        }
        const Predicate c1 = VornDag::pEquality(j, e);
        const Predicate c2 = VornDag::pEquality(sx, sb);
        inst.throw_axiom(q, {c1, c2});
      }
    }
    for (size_t k = stores.size(); k-- > 0;) emit_store_read(inst, stores[k], store_args(stores[k], P::axioms2_read));
  }

  // Index case splits.  The reads of one array class are paired index by
  // index; `P::pair_latest` picks the older pairing (latest members, fresh
  // variables when no chain bridges the two classes), and `P::case_split`
  // turns a new pair into a result entry (or drops it).
  static std::vector<typename P::CaseSplit> equality_case_splits(Inst& inst, VornFreshMap::FreshMap* fm) {
    ClassTable cls = class_table(inst);
    std::vector<Expression> selects;
    inst.var_table.iter([&](Expression e, int) {
      if (is_select(e)) selects.push_back(e);
    });
    std::vector<int> read_classes;  // oldest first
    std::unordered_set<int> met;
    NodeTable<Expression> reads(251);
    for (Expression s : selects) {
      int r = root(inst, s.args()[0]);
      if (met.insert(r).second) read_classes.push_back(r);
      reads.add(r, s);
    }
    VornDag::PredicateOps::Table<bool> pairs(7);
    std::vector<typename P::CaseSplit> result;  // oldest first

    auto add_pair = [&](int32_t q, Expression u, Expression w) {
      Expression u1 = u.id() <= w.id() ? u : w;
      Expression w1 = u.id() <= w.id() ? w : u;
      const Predicate eq = VornDag::pEquality(u1, w1);
      if (pairs.mem(eq)) return;
      pairs.add(eq, true);
      P::case_split(inst, result, q, eq, u1, w1);
    };
    // The member of the chain from `from` to `to` that first meets `other`'s
    // range proposes the pair with `other`.
    auto propose = [&](Expression other, Expression from, Expression to) {
      int no = find_var(inst, other);
      const int nfrom = find_var(inst, from);
      const int nto = find_var(inst, to);
      std::vector<int> chain = chain_noprove(inst, nfrom, nto);
      int z = first_meeting(inst, chain, no);
      if (z < 0) throw VornFail::not_found();
      int32_t q = common_part(inst, {no, z});
      add_pair(q, other, get_var(inst, z).expr);
    };
    auto test_pair = [&](Expression x, Expression y) {
      if (x == y || root(inst, x) == root(inst, y)) return;
      std::vector<Expression> cx = class_of(inst, cls, x), cy = class_of(inst, cls, y);
      auto [hx, lx] = get_latest_in_list(inst, cx);
      auto [lox, ex] = get_earliest_in_list(inst, cx);
      auto [hy, ly] = get_latest_in_list(inst, cy);
      auto [loy, ey] = get_earliest_in_list(inst, cy);
      if constexpr (P::pair_latest) {
        if (loy <= hx && hx <= hy) {
          propose(lx, ey, ly);
        } else if (lox <= hy && hy <= hx) {
          propose(ly, ex, lx);
        } else if (fm) {
          // No partition holds members of both classes: pair the latest member
          // of the earlier class with the fresh variable naming the other index.
          if (hx < loy) {
            Expression v = VornFreshMap::find(*fm, y);
            add_pair(hx, lx, v);
          } else if (hy < lox) {
            Expression v = VornFreshMap::find(*fm, x);
            add_pair(hy, ly, v);
          }
        }
      } else {
        if (loy <= lox && lox <= hy) propose(ex, ey, ly);
        else if (lox <= loy && loy <= hx) propose(ey, ex, lx);
      }
    };

    for (size_t k = read_classes.size(); k-- > 0;) {
      std::vector<Expression> idx;
      for (Expression s : reads.find_all(read_classes[k])) idx.push_back(s.args()[1]);
      for (Expression x : idx) {
        if (x.kind() == ExprKind::Constant) continue;
        for (Expression y : idx) test_pair(x, y);
      }
    }
    return std::vector<typename P::CaseSplit>(result.rbegin(), result.rend());
  }
};

// ---- The inner operations of both modules, for any instance record that
// names its policy.  Each module's namespace takes them in with a
// using-directive, so VornSplitEquality::find_var and
// VornSplitEquality2::find_var are these, on the module's own instance.
template <class I>
concept SplitEqInst = requires { typename I::Policy; };

namespace Shared {

template <SplitEqInst I>
using CoreOf = Core<typename I::Policy>;

// Node of e, registering e (and its sub-terms) on first use.
template <SplitEqInst I>
int find_var(I& inst, Expression e) {
  return CoreOf<I>::find_var(inst, e);
}
// Marks the variables and applications inside an arithmetic term foreign.
template <SplitEqInst I>
void find_var_subexps(I& inst, Expression e) {
  CoreOf<I>::find_var_subexps(inst, e);
}
template <SplitEqInst I>
void register_foreign(I& inst, int node) {
  CoreOf<I>::register_foreign(inst, node);
}
template <SplitEqInst I>
TermVar get_var(const I& inst, int node) {
  return CoreOf<I>::get_var(inst, node);
}
// Processes the pending merges, newest first (then, in the newer module, the
// terms marked foreign since the last check).
template <SplitEqInst I>
void check_consistency(I& inst) {
  CoreOf<I>::check_consistency(inst);
}
// The chain from a to b as a list: b first, a last.
template <SplitEqInst I>
std::vector<int> equality_chain_with(I& inst, int a, int b, const ChainRules& rules) {
  return CoreOf<I>::chain_with(inst, a, b, rules);
}
template <SplitEqInst I>
std::vector<int> equality_chain_noprove(I& inst, int a, int b) {
  return CoreOf<I>::chain_noprove(inst, a, b);
}
template <SplitEqInst I>
Predicate equality_of(const I& inst, int a, int b) {
  return CoreOf<I>::equality_of(inst, a, b);
}
// Lowest partition shared by the nodes (never below 0); "error in
// vornSplitEquality" when they share none.
template <SplitEqInst I>
int32_t common_part(const I& inst, const std::vector<int>& nodes) {
  return CoreOf<I>::common_part(inst, nodes);
}
template <SplitEqInst I>
bool vars_overlap(const I& inst, int a, int b) {
  return CoreOf<I>::vars_overlap(inst, a, b);
}
template <SplitEqInst I>
bool same_rep(I& inst, Expression e1, Expression e2) {
  return CoreOf<I>::same_rep(inst, e1, e2);
}
// Expression of the foreign node of e's class; null when it has none.
template <SplitEqInst I>
Expression get_foreign(I& inst, Expression e) {
  return CoreOf<I>::get_foreign(inst, e);
}
template <SplitEqInst I>
int32_t hirange_expr(I& inst, Expression e) {
  return CoreOf<I>::hirange_expr(inst, e);
}
template <SplitEqInst I>
int32_t lorange_expr(I& inst, Expression e) {
  return CoreOf<I>::lorange_expr(inst, e);
}
// (hi, e) with the largest hi / (lo, e) with the smallest lo; ties go to the
// later element.  The list must not be empty.
template <SplitEqInst I>
std::pair<int32_t, Expression> get_latest_in_list(I& inst, const std::vector<Expression>& l) {
  return CoreOf<I>::get_latest_in_list(inst, l);
}
template <SplitEqInst I>
std::pair<int32_t, Expression> get_earliest_in_list(I& inst, const std::vector<Expression>& l) {
  return CoreOf<I>::get_earliest_in_list(inst, l);
}

}  // namespace Shared

}  // namespace VornSplitEqualityCore
