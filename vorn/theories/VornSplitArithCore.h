// The constraint machinery shared by the two split arithmetic modules.
//
// `Core<P>` runs on the records of VornSplitArithData.h; the module policy P
// says which module it is (`P::second`), how a proof looks and how a
// contradiction leaves.  The second module justifies constraints with split
// proofs placed at the lower end of a constraint's range, drops sums that
// overflow or grow beyond 4 variables with unit coefficients, and traces
// under the debug flag; the older one emits lemma clauses at the higher end
// and keeps every sum.  Everything else is one code path.
//
// The order of work is fixed: `grind` takes constraints first in, first out;
// a constraint's partners are looked up before it is filed, so it is never
// summed with itself; equality discovery solves registered terms depth first.
// Every walk whose depth the input controls (conversion of nested sums,
// registration of nested applications, chains of solved terms, derivations
// behind a proof) runs on an explicit stack.
//
// The operations both modules have are exported under their own names from
// both module headers (namespace Shared, taken in by each module's
// namespace): plain helpers on ranges and combinations, and thin templates
// over `Core<P>` on the module's own instance.
//
// Work: `grind` ends on every input.  The second module keeps a sum only
// when every coefficient in it is 1 or -1, so it misses every refutation
// whose sums all have a larger coefficient: u + n + 2y >= 1, 2u + n <= 0 and
// 2y <= u are inconsistent (their sum is 0 >= 1), but each sum of two of them
// has a coefficient 2.  Beside such a refutation, sums with unit
// coefficients can go round a cycle whose every round makes the same linear
// parts one stronger; such a cycle would only stop when the constants
// overflow, about 2^30 rounds later.  So strengthenings are bounded: a
// linear part is stored stronger than before (in an overlapping range) at
// most `strengthen_limit` times, and an instance keeps at most
// `strengthen_budget` strengthenings of all its parts together; a further
// one is dropped like a subsumed constraint.  Everything a cycle stores
// meets every new constraint, so a long cycle crowds out the other
// derivations: the limit per part ends a cycle through a few parts early,
// and leaves the strengthenings of other parts that a refutation after the
// cycle may need; the budget ends a cycle through many parts, each of which
// it strengthens only a few times.  Once the strengthenings stop, the other
// derivations go on, and some of them may still refute.
// A stored constraint that is not stronger than any entry of its part covers
// a partition no entry covered before, so each part holds at most
// strengthen_limit + n entries.  In the second module the linear parts are
// finitely many for given variables (sums keep at most four variables with
// unit coefficients; weakening and disequalities keep the part), and so are
// the constraints; but they can be many, and every new one meets all its
// partners, so the sums formed and the constraints taken from the queue are
// bounded as well (`sum_limit`, `step_limit`): past either the instance
// gives up, raising OutOfWork, which the provers report as no refutation
// found.  These also end the older module, whose sums keep any number of
// variables and coefficients.  The sum, step and fact limits lie far above
// what the refutations of the random and end-to-end queries use; the
// strengthening limits cut only cycles, after which those queries are
// refuted as before.
//
// Overflow: sums of constraints are checked; a sum that leaves the 31-bit
// range is dropped by the second module.  A negation that only serves to look
// a term up in a table (the opposite of a difference) is skipped when it is
// not representable: no key can equal it.  Every other overflow propagates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornComb.h"
#include "VornDag.h"
#include "VornDebug.h"
#include "VornFail.h"
#include "VornFormat.h"
#include "VornLinear.h"
#include "VornSplitArithData.h"
#include "VornSplitProof.h"

namespace VornSplitArithCore {

using namespace VornSplitArithData;
using VornDag::ExprKind;
using VornDag::PredKind;
using VornSplitProof::SplitProof;

// Number of variables a derived sum may have in the second module.
constexpr int max_sum_vars = 4;

// The integer conversion of a term-layer number; both combination kinds use it.
inline int32_t machine_num(const VornDag::Num& n, const char* where) { return VornLinear::machine(n, where); }

// e as a combination of C: constants are numbers, sums add their elements
// from zero in list order, products scale their body, and every other
// expression is the variable leaf(e).  Nested sums and products are walked on
// an explicit stack, in the same order a recursive walk would take.
template <class C, class Leaf>
typename C::term convert(Expression root, Leaf leaf, const char* where) {
  struct Frame {
    Expression e;            // a Sum or Coeff being converted
    size_t next;             // Sum: index of the next element
    typename C::term acc;    // Sum: the elements added so far
  };
  std::vector<Frame> st;
  typename C::term ret;
  auto start = [&](Expression e) -> bool {
    switch (e.kind()) {
      case ExprKind::Constant:
        ret = C::term_of_num(machine_num(e.num(), where));
        return true;
      case ExprKind::Sum:
      case ExprKind::Coeff:
        st.push_back(Frame{e, 0, C::zero()});
        return false;
      default:
        ret = C::term_of_var(leaf(e));
        return true;
    }
  };
  bool have = start(root);
  for (;;) {
    if (have) {
      if (st.empty()) return ret;
      Frame& f = st.back();
      if (f.e.kind() == ExprKind::Coeff) {
        ret = C::mult_term(machine_num(f.e.num(), where), ret);
        st.pop_back();
        continue;
      }
      f.acc = C::add_term(f.acc, ret);
      f.next++;
      have = false;
    }
    Frame& f = st.back();
    if (f.e.kind() == ExprKind::Coeff) {
      Expression body = f.e.operand();
      have = start(body);
    } else if (f.next < f.e.args().size()) {
      Expression el = f.e.args()[f.next];
      have = start(el);
    } else {
      ret = f.acc;
      st.pop_back();
      have = true;
    }
  }
}

// The set of |j| for s - k <= j <= s + k, s in S; with min_abs 2 the
// constants 0 and 1 of single-variable literals are not mined.
template <class C, class Ineq, class Conv>
LegalConsts mine(const std::vector<Predicate>& preds, int32_t k, int64_t min_abs, Ineq ineq, Conv conv) {
  std::set<int64_t> s{0};
  for (Predicate p : preds) {
    Predicate q = p;
    if (q.kind() == PredKind::Not) q = q.operand();
    std::optional<typename C::term> w;
    if (q.kind() == PredKind::Leq) {
      w = ineq(q);
    } else if (q.kind() == PredKind::Equality) {
      typename C::term a = conv(q.left());
      typename C::term b = conv(q.right());
      w = C::sub_term(a, b);
    }
    if (!w || C::cardinal_term(*w) != 1) continue;
    int64_t a = w->k;
    if (a < 0) a = -a;
    if (a >= min_abs) s.insert(a);
  }
  LegalConsts r;
  for (int64_t c : s) {
    int64_t lo = c - k, hi = c + k;
    if (lo > hi) continue;
    if (lo >= 0) r.add_span(lo, hi);
    else if (hi <= 0) r.add_span(-hi, -lo);
    else r.add_span(0, std::max(-lo, hi));
  }
  return r;
}

// ---- The plain operations of both modules: each module's namespace takes
// them in, with the instance operations further down (namespace Shared).
namespace Shared {

inline int64_t int_abs(int32_t x) { return x < 0 ? -int64_t{x} : int64_t{x}; }
inline int32_t int_min(int32_t a, int32_t b) { return std::min(a, b); }
inline int32_t int_max(int32_t a, int32_t b) { return std::max(a, b); }

// Whether two partition ranges share a partition.
inline bool range_compat(Range a, Range b) { return b.first <= a.second && a.first <= b.second; }

// t with constant 0: the key of its subsumption entries.
inline Term non_const_of(const Term& t) { return Term{0, t.m}; }

// Direction i's order of two elimination keys (slot i of the variables'
// `elim`): direction 1 ascending, direction 0 descending partition; only the
// partition is compared.  Negative when a comes first, 0 on a tie.
inline int elim_order(int i, std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
  int c = a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
  return i == 1 ? c : -c;
}

// u with x replaced by s; nothing when x's coefficient is not 1 or -1 (such
// a term is not solved for x).
inline std::optional<Term> substitute_term(const Term& u, int32_t x, const Term& s) {
  int32_t c = Comb::coeff_of(u, x);
  Term vx = Comb::term_of_var(x);
  if (c == -1) {
    Term a = Comb::add_term(u, vx);
    return Comb::sub_term(a, s);
  }
  if (c == 1) {
    Term a = Comb::sub_term(u, vx);
    return Comb::add_term(a, s);
  }
  return std::nullopt;
}

}  // namespace Shared

template <class P>
struct Core {
  using I = Instance<P>;
  using Proof = typename P::Proof;
  static constexpr bool second = P::second;

  // ---------------------------------------------------------------- basics

  // An internal error at a line of the module's source (the policy's places).
  [[noreturn]] static void internal_error(int line, const char* what) {
    throw VornFail::failure(std::string(P::source) + ", line " + std::to_string(line) + ": " + what);
  }

  static ArithVar& var(I& inst, int32_t x) {
    VornVector::check_index(inst.vars, x);
    return inst.vars.data[static_cast<size_t>(x)];
  }
  static const ArithVar& var(const I& inst, int32_t x) {
    VornVector::check_index(inst.vars, x);
    return inst.vars.data[static_cast<size_t>(x)];
  }

  // The readers of a variable's fields.
  static ArithVar get_var(const I& inst, int32_t x) { return var(inst, x); }
  static std::array<std::pair<int32_t, int32_t>, 2> var_elim(const I& inst, int32_t x) { return var(inst, x).elim; }
  static std::array<std::array<std::vector<TermRange>, 2>, 2> var_cnsts(const I& inst, int32_t x) {
    return var(inst, x).cnsts;
  }
  static Expression var_def(const I& inst, int32_t x) { return var(inst, x).def; }
  static std::array<std::vector<std::pair<Term, CnstOrigin>>, 2> var_solns(const I& inst, int32_t x) {
    return var(inst, x).solns;
  }

  static int32_t var_add(I& inst, const ArithVar& v) {
    int32_t x = VornVector::length(inst.vars);
    VornVector::push(inst.vars, v);
    return x;
  }

  static bool contains(Range r, int32_t p) { return r.first <= p && p <= r.second; }
  static int slot(int32_t c) { return c < 0 ? 0 : 1; }  // index slot by coefficient sign

  static CnstOrigin origin(OriginKind k, Predicate lit, Term t1, Term t2, int32_t part) {
    return CnstOrigin{k, lit, std::move(t1), std::move(t2), part};
  }

  // -t, or nothing when it is no machine combination (a lookup key only).
  static std::optional<Term> opposite(const Term& t) {
    try {
      return Comb::minus_term(t);
    } catch (const VornComb::Overflow&) {
      return std::nullopt;
    }
  }

  static int64_t abs_const(const Term& t) { return Shared::int_abs(t.k); }

  // ---------------------------------------------------------------- terms of the driver

  // Combinations over term-layer expressions with unchecked machine integers.
  using ExprComb = VornComb::Comb<Expression, int32_t, VornComb::WrapNum>;

  static typename ExprComb::term exprcomb_of_expr(Expression e) {
    return convert<ExprComb>(e, [](Expression x) { return x; }, P::source);
  }

  // b - a for the inequality a <= b.
  static typename ExprComb::term exprcomb_of_ineq(Predicate p) {
    if (p.kind() != PredKind::Leq) internal_error(P::exprcomb_of_ineq_line, "exprcomb_of_ineq: not an inequality");
    typename ExprComb::term b = exprcomb_of_expr(p.right());
    typename ExprComb::term a = exprcomb_of_expr(p.left());
    return ExprComb::sub_term(b, a);
  }

  // The older module does not mine the constants 0 and 1.
  static LegalConsts mine_constants(const std::vector<Predicate>& preds, int32_t k) {
    return mine<ExprComb>(preds, k, second ? 0 : 2, exprcomb_of_ineq, exprcomb_of_expr);
  }

  // body(dir, t) for the difference t of the equality's sides (dir 0) and
  // for its opposite (dir 1), unless that is no machine combination.
  template <class F>
  static void for_each_difference(I& inst, Predicate eq, F body) {
    Term t1 = term_of_expr(inst, eq.left());
    Term t2 = term_of_expr(inst, eq.right());
    Term d = VornComb::IntComb::sub_term(t1, t2);
    for (int dir = 0; dir < 2; dir++) {
      std::optional<Term> t = dir == 0 ? std::optional<Term>(d) : opposite(d);
      if (t) body(dir, *t);
    }
  }

  static bool is_legal(const I& inst, const Term& t) {
    int64_t a = abs_const(t);
    return Comb::cardinal_term(t) == 1 ? inst.legal_consts.mem(a) : a <= inst.bound;
  }

  static bool is_legal_solution(const I& inst, const Term& s) {
    int64_t a = abs_const(s);
    return Comb::cardinal_term(s) == 0 ? inst.legal_consts.mem(a) : a <= inst.bound;
  }

  // The legality test of solutions and solved terms of this module.
  static bool solution_ok(const I& inst, const Term& s) {
    return second ? is_legal_solution(inst, s) : is_legal(inst, s);
  }

  // ------------------------------------------------------ term conversion

  static int32_t make_var(I& inst, Expression e) {
    Range r = inst.range_of(e);
    int32_t n = static_cast<int32_t>(inst.elim_counters.size());
    if (r.first < 0 || r.first >= n || r.second < 0 || r.second >= n)
      throw VornFail::failure(std::string(P::source) + ": the range (" + std::to_string(r.first) + "," +
                              std::to_string(r.second) + ") of " + VornDag::string_of_expression(e) +
                              " lies outside partitions 0.." + std::to_string(n - 1));
    ArithVar v;
    v.def = e;
    v.elim[0] = {r.first, inst.elim_counters[static_cast<size_t>(r.first)]++};
    v.elim[1] = {r.second, inst.elim_counters[static_cast<size_t>(r.second)]++};
    int32_t x = var_add(inst, v);
    inst.ui_vars.add(e, x);
    return x;
  }

  static int32_t find_ui(I& inst, Expression e) {
    if (const int32_t* x = inst.ui_vars.find_opt(e)) return *x;
    return make_var(inst, e);
  }

  static Term term_of_expr(I& inst, Expression e) {
    return convert<Comb>(e, [&](Expression x) { return find_ui(inst, x); }, P::source);
  }

  static Expression expr_of_term(I& inst, const Term& t) {
    std::vector<Expression> pieces;
    Comb::iter_term(
        [&](int32_t x, int32_t c) {
          Expression d = var(inst, x).def;
          if (c == 1) {
            pieces.push_back(d);
          } else {
            Expression p = VornDag::eCoeff(VornDag::Num(c), d);
            pieces.push_back(p);
          }
        },
        t);
    std::reverse(pieces.begin(), pieces.end());
    if (t.k != 0 || pieces.empty()) {
      Expression k = VornDag::eConstant(VornDag::Num(t.k));
      pieces.insert(pieces.begin(), k);
    }
    if (pieces.size() == 1) return pieces[0];
    return VornDag::eSum(pieces);
  }

  static Predicate predicate_of_constraint(I& inst, const Term& t) {
    Expression e = expr_of_term(inst, t);
    return VornDag::pLeq(VornDag::eZero(), e);
  }

  // e2 - e1 for e1 <= e2.
  static Term cnst_of_ineq(I& inst, Predicate p) {
    if (p.kind() != PredKind::Leq) internal_error(P::cnst_of_ineq_line, "cnst_of_ineq: not an inequality");
    Term b = term_of_expr(inst, p.right());
    Term a = term_of_expr(inst, p.left());
    return Comb::sub_term(b, a);
  }

  static Term canonize_expr(I& inst, Expression e) {
    Term t = term_of_expr(inst, e);
    Expression e2 = expr_of_term(inst, t);
    if (!(e2 == e)) {
      // An expression without symbols (1 + 2) holds in every partition: its
      // full range starts below the table, so the fact goes to partition 0.
      int32_t lo = std::max<int32_t>(inst.range_of(e).first, 0);
      Predicate lit = VornDag::pEquality(e, e2);
      if constexpr (second) {
        inst.new_fact(lo, lit, [lo](Predicate l) { return VornSplitProof::make_deduc({}, l, lo); });
      } else {
        std::weak_ptr<I> self = inst.weak_from_this();
        inst.new_fact(lo, lit, [self, lo](Predicate l) { alive(self)->throw_axiom(lo, {l}); });
      }
    }
    return t;
  }

  // The instance behind a proof function; a function called after its
  // instance is gone is a caller error.
  static std::shared_ptr<I> alive(const std::weak_ptr<I>& w) {
    std::shared_ptr<I> p = w.lock();
    if (!p) throw VornFail::failure(std::string(P::source) + ": proof asked of a finished instance");
    return p;
  }

  // ---------------------------------------------------------- registration

  // register_term (reg) or register_arith (not reg) of root.
  static void register_walk(I& inst, Expression root, bool reg_root) {
    // (expression, registered itself?) ; false = walk for applications only.
    std::vector<std::pair<Expression, bool>> st{{root, reg_root}};
    while (!st.empty()) {
      auto [e, reg] = st.back();
      st.pop_back();
      std::vector<std::pair<Expression, bool>> kids;
      if (reg) {
        Term t = canonize_expr(inst, e);
        add_term_to_solve(inst, t);
        if (e.kind() == ExprKind::Application) {
          for (Expression a : e.args()) kids.push_back({a, true});
        } else {
          kids.push_back({e, false});
        }
      } else {
        switch (e.kind()) {
          case ExprKind::Sum:
            for (Expression a : e.args()) kids.push_back({a, false});
            break;
          case ExprKind::Coeff: kids.push_back({e.operand(), false}); break;
          case ExprKind::Application:
            for (Expression a : e.args()) kids.push_back({a, true});
            break;
          default: break;
        }
      }
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) st.push_back(*it);
    }
  }

  // Canonizes e, registers it for equality discovery, then its arguments
  // (an application) or the applications inside it (register_arith).
  static void register_term(I& inst, Expression e) { register_walk(inst, e, true); }
  // Walks sums and products down to the applications, whose arguments it
  // registers.
  static void register_arith(I& inst, Expression e) { register_walk(inst, e, false); }

  // ------------------------------------------------------ equality discovery

  static Range compute_range_of_term(I& inst, const Term& t) {
    if (const Range* r = inst.range_memo.find_opt(t)) return *r;
    Expression e = expr_of_term(inst, t);
    Range r = inst.range_of(e);
    inst.range_memo.add(t, r);
    return r;
  }

  // Direction i's order of variables x and y (by their elimination keys).
  static int var_elim_order(I& inst, int i, int32_t x, int32_t y) {
    return Shared::elim_order(i, var(inst, x).elim[static_cast<size_t>(i)], var(inst, y).elim[static_cast<size_t>(i)]);
  }

  static void index_term_to_solve(I& inst, const Term& u) {
    Comb::iter_term([&](int32_t x, int32_t) { var(inst, x).terms.push_back(u); }, u);
  }

  static void report_soln(I& inst, int32_t part, Expression e, const Term& u2, const CnstOrigin& o) {
    if (o.kind != OriginKind::SumCnst) internal_error(P::report_soln_line, "report_soln: not a sum");
    Expression e2 = expr_of_term(inst, u2);
    Predicate eq = VornDag::pEquality(e, e2);
    std::weak_ptr<I> self = inst.weak_from_this();
    Term t1 = o.t1, t2 = o.t2;
    if constexpr (second) {
      int32_t q = o.part;
      inst.new_fact(part, eq, [self, t1, t2, q, eq, part](Predicate) {
        std::shared_ptr<I> in = alive(self);
        SplitProof p1 = prove_constraint(*in, t1, q);
        SplitProof p2 = prove_constraint(*in, t2, q);
        return VornSplitProof::make_deduc({p1, p2}, eq, part);
      });
    } else {
      inst.new_fact(part, eq, [self, t1, t2, eq, part](Predicate) {
        std::shared_ptr<I> in = alive(self);
        Predicate p1 = prove_constraint(*in, t1, part);
        Predicate p2 = prove_constraint(*in, t2, part);
        Predicate n1 = VornDag::pNot(p1);
        Predicate n2 = VornDag::pNot(p2);
        in->throw_axiom(part, {n1, n2, eq});
      });
    }
  }

  // Solves u for x with the solution (s, o): reports u = u' and returns u'
  // for registration, or nothing when u' is not a legal solution.
  static std::optional<Term> solve_term_legally(I& inst, const Term& u, int32_t x, const Term& s,
                                                const CnstOrigin& o, Range ru, int i) {
    std::optional<Term> u2 = Shared::substitute_term(u, x, s);
    if (!u2 || !solution_ok(inst, *u2)) return std::nullopt;
    // The equality u = u' names the symbols of both sides, so it goes where
    // both are in range: the lowest partition of the overlap of their ranges
    // (the older module, direction 1: the highest).  Every symbol of u' is
    // one of u or of s, and s overlaps u, so the overlap is not empty.
    Range ru2 = compute_range_of_term(inst, *u2);
    Range both{std::max(ru.first, ru2.first), std::min(ru.second, ru2.second)};
    int32_t part = second || i == 0 ? both.first : both.second;
    Expression e = expr_of_term(inst, u);
    report_soln(inst, part, e, *u2, o);
    inst.solved[static_cast<size_t>(i)].add(u, true);
    return u2;
  }

  // The oldest solution (s, o) of x in direction i whose range meets ru.
  static std::optional<std::pair<Term, CnstOrigin>> find_solution_in_range(I& inst, int32_t x, Range ru, int i) {
    const size_t n = var(inst, x).solns[static_cast<size_t>(i)].size();
    for (size_t j = 0; j < n; j++) {
      std::pair<Term, CnstOrigin> cand = var(inst, x).solns[static_cast<size_t>(i)][j];
      if (Shared::range_compat(compute_range_of_term(inst, cand.first), ru)) return cand;
    }
    return std::nullopt;
  }

  // Tries the variables of u in ascending number with their oldest solution
  // in range; the solved term of the first success, or nothing.
  static std::optional<Term> can_solve_term_now(I& inst, const Term& u, Range ru, int i) {
    for (const auto& [x, c] : Comb::entries(u)) {
      (void)c;
      std::optional<std::pair<Term, CnstOrigin>> sol = find_solution_in_range(inst, x, ru, i);
      if (!sol) continue;
      if (auto u2 = solve_term_legally(inst, u, x, sol->first, sol->second, ru, i)) return u2;
    }
    return std::nullopt;
  }

  // One pending step of equality discovery.
  struct SolveFrame {
    bool apply;              // true: apply a new solution; false: solve a new term
    Term u;                  // solve: the term
    Range ru;                // solve: its range
    int next;                // solve: next direction; apply: next index into `list`
    int32_t x;               // apply: the solved variable
    Term s;                  // apply: its solution
    CnstOrigin o;            // apply: the solution's origin
    Range rs;                // apply: the solution's range
    int dir;                 // apply: the direction
    std::vector<Term> list;  // apply: x's terms, newest first, as they stood
  };

  // Registers u for solving (if new) and pushes its work.
  static void begin_term(I& inst, std::vector<SolveFrame>& st, const Term& u) {
    if (inst.solve_terms.mem(u)) return;
    Range ru = compute_range_of_term(inst, u);
    index_term_to_solve(inst, u);
    inst.solve_terms.add(u, true);
    st.push_back(SolveFrame{false, u, ru, 0, 0, Term{}, CnstOrigin{}, Range{}, 0, {}});
  }

  // Runs the pending steps depth first: a newly solved term is taken up
  // completely before its parent goes on.
  static void run_solve(I& inst, std::vector<SolveFrame>& st) {
    while (!st.empty()) {
      SolveFrame& f = st.back();
      std::optional<Term> u2;
      if (!f.apply) {
        if (f.next >= 2) {
          st.pop_back();
          continue;
        }
        int i = f.next++;
        Term u = f.u;
        Range ru = f.ru;
        u2 = can_solve_term_now(inst, u, ru, i);
      } else {
        if (f.next >= static_cast<int>(f.list.size())) {
          st.pop_back();
          continue;
        }
        Term u = f.list[static_cast<size_t>(f.next++)];
        int dir = f.dir;
        if (inst.solved[static_cast<size_t>(dir)].mem(u)) continue;
        Range ru = compute_range_of_term(inst, u);
        if (!Shared::range_compat(ru, f.rs)) continue;
        int32_t x = f.x;
        Term s = f.s;
        CnstOrigin o = f.o;
        u2 = solve_term_legally(inst, u, x, s, o, ru, dir);
      }
      if (u2) begin_term(inst, st, *u2);
    }
  }

  static void add_term_to_solve(I& inst, const Term& u) {
    std::vector<SolveFrame> st;
    begin_term(inst, st, u);
    run_solve(inst, st);
  }

  // t1 + t2 = 0: t1 = 0 solves the first variable of t1 in direction i.
  static void found_soln(I& inst, int32_t lo, int i, const Term& t1, const Term& t2) {
    int32_t x = first_eliminated(inst, t1, i);
    int32_t c = Comb::coeff_of(t1, x);
    // Only unit coefficients give a solution free of x.
    if (c != 1 && c != -1) return;
    const Term& base = c == -1 ? t1 : t2;
    Term vx = Comb::term_of_var(x);
    Term s = Comb::add_term(base, vx);
    if (!solution_ok(inst, s)) return;
    CnstOrigin o = origin(OriginKind::SumCnst, Predicate{}, t1, t2, lo);
    var(inst, x).solns[static_cast<size_t>(i)].push_back({s, o});
    apply_new_soln(inst, x, s, o, i);
  }

  // Solves, with the solution (s, o) of x in direction i, every term of x
  // (newest first) not yet solved in that direction whose range meets s's.
  static void apply_new_soln(I& inst, int32_t x, const Term& s, const CnstOrigin& o, int i) {
    Range rs = compute_range_of_term(inst, s);
    const std::vector<Term>& terms = var(inst, x).terms;
    std::vector<Term> list(terms.rbegin(), terms.rend());
    std::vector<SolveFrame> st;
    st.push_back(SolveFrame{true, Term{}, Range{}, 0, x, s, o, rs, i, std::move(list)});
    run_solve(inst, st);
  }

  // ------------------------------------------------------------ constraints

  static void push_constraint(I& inst, const ArithConstraint& c) { inst.queue.push_back(c); }
  static void push_illegal(I& inst, const ArithConstraint& c) { inst.illegal_queue.push_back(c); }

  static void queue(I& inst, Term t, Range r, CnstOrigin o) {
    inst.queue.push_back(ArithConstraint{std::move(t), r, std::move(o)});
  }

  // Whether [lo, hi] = r is covered by the entries of a linear part that
  // hold a constant of at most k (at least as strong as l + k >= 0): the
  // newest such entry overlapping r, then the parts of r left of and right
  // of its range by the entries older than it, and so on.
  static bool covered(const std::vector<std::pair<int32_t, Range>>& ents, int32_t k, Range r) {
    // Entries newest first are ents[n-1], ..., ents[0]; a work item asks
    // whether [lo, hi] is covered by the entries from position j on.
    const size_t n = ents.size();
    std::vector<std::pair<size_t, Range>> work{{0, r}};
    while (!work.empty()) {
      auto [j, w] = work.back();
      work.pop_back();
      size_t hit = n;
      for (size_t p = j; p < n; p++) {
        const auto& e = ents[n - 1 - p];
        if (e.first <= k && Shared::range_compat(e.second, w)) {
          hit = p;
          break;
        }
      }
      if (hit == n) return false;
      Range h = ents[n - 1 - hit].second;
      if (h.first > w.first) work.push_back({hit + 1, {w.first, h.first - 1}});
      if (h.second < w.second) work.push_back({hit + 1, {h.second + 1, w.second}});
    }
    return true;
  }

  // Whether the constraint t over r is dropped: true when stored entries of
  // its linear part at least as strong cover r (it is subsumed), and also
  // when it would store the part stronger than before past the strengthening
  // limits (see the top); such a strengthening is counted.  Otherwise (k, r)
  // is stored under t's linear part and the answer is false.
  static bool subsumed(I& inst, const Term& t, Range r) {
    Term l = Shared::non_const_of(t);
    const int32_t k = t.k;
    if (const auto* ents = inst.subsumption.find_opt(l)) {
      if (covered(*ents, k, r)) return true;
      if (stronger_than_stored(*ents, k, r) && !count_strengthening(inst, l)) return true;
    }
    if (auto* ents = inst.subsumption.find_opt(l)) ents->push_back({k, r});
    else inst.subsumption.add(l, {{k, r}});
    return false;
  }

  // Whether t = l + k, not covered over r, is stronger than a stored entry
  // of l whose range overlaps r.  A constraint that is not stronger than any
  // such entry holds in a partition no entry of l held in before, which can
  // happen only once per partition.
  static bool stronger_than_stored(const std::vector<std::pair<int32_t, Range>>& ents, int32_t k, Range r) {
    for (const auto& [k2, r2] : ents)
      if (k2 > k && Shared::range_compat(r2, r)) return true;
    return false;
  }

  // Counts one strengthening of the linear part l; false, and the
  // constraint is dropped, when the instance has kept `strengthen_budget`
  // strengthenings in all, or l `strengthen_limit` of its own (see the top).
  static bool count_strengthening(I& inst, const Term& l) {
    if (inst.strengthened >= inst.strengthen_budget) return false;
    if (int32_t* c = inst.strengthenings.find_opt(l)) {
      if (*c >= inst.strengthen_limit) return false;
      ++*c;
    } else {
      inst.strengthenings.add(l, 1);
    }
    ++inst.strengthened;
    return true;
  }

  // Whether the second module drops the sum t1 + t2 (its addition
  // overflows, or it keeps a variable but has more than max_sum_vars of them
  // or a coefficient other than 1 and -1), found from the two terms' entries
  // without building the sum.  Most sums are dropped, and building one
  // allocates a new tree.  Terms with many entries are left to the full
  // addition (the answer is then false).
  static bool sum_dropped(const Term& t1, const Term& t2) {
    std::array<std::pair<int32_t, int32_t>, 16> sum;
    int n;
    try {
      n = Comb::small_sum(t1, t2, sum);
      if (n < 0) return false;
      VornComb::add_num(t1.k, t2.k);
    } catch (const VornComb::Overflow&) {
      return true;
    }
    bool unit = true;
    for (size_t i = 0; i < static_cast<size_t>(n); i++) unit = unit && (sum[i].second == 1 || sum[i].second == -1);
    return n > 0 && (n > max_sum_vars || !unit);
  }

  static void sum_constraints(I& inst, const Term& t1, Range r1, const Term& t2, Range r2) {
    if (r1.first > r2.second || r1.second < r2.first) return;
    Range r{std::max(r1.first, r2.first), std::min(r1.second, r2.second)};
    if (++inst.sums > inst.sum_limit) throw OutOfWork();
    Term s;
    if constexpr (second) {
      if (sum_dropped(t1, t2)) return;
      try {
        s = Comb::add_term(t1, t2);
      } catch (const VornComb::Overflow&) {
        return;
      }
    } else {
      s = Comb::add_term(t1, t2);
    }
    if (s.k == 0 && Comb::cardinal_term(s) == 0) {
      found_soln(inst, r.first, 0, t1, t2);
      found_soln(inst, second ? r.first : r.second, 1, t1, t2);
      return;
    }
    if constexpr (second) {
      if (Comb::cardinal_term(s) > max_sum_vars) return;
      if (!Comb::for_all_term([](int32_t, int32_t c) { return c == 1 || c == -1; }, s)) return;
    }
    queue(inst, s, r, origin(OriginKind::SumCnst, Predicate{}, t1, t2, second ? r.first : r.second));
  }

  static void weaken_constraint(I& inst, const Term& t, Range r) {
    const int64_t nb = -int64_t{inst.bound};
    if (int64_t{t.k} >= nb) return;
    Range rt = compute_range_of_term(inst, t);
    if (rt.first >= r.first && rt.second <= r.second) return;
    // The same linear part with constant exactly -bound (k < -bound, so it fits).
    Term w{static_cast<int32_t>(nb), t.m};
    queue(inst, w, r, origin(OriginKind::WeakCnst, Predicate{}, t, Term{}, second ? r.first : r.second));
  }

  // Sums t (range r) with the constraints filed under its variables in the
  // index `of` (legal or illegal) with the opposite sign: the partners of
  // the highest-numbered variable first, each variable's newest first.
  template <class Index>
  static void match_index(I& inst, const Term& t, Range r, Index of) {
    const auto ents = Comb::entries(t);
    std::vector<TermRange> partners;
    for (auto it = ents.rbegin(); it != ents.rend(); ++it) {
      const auto& l = of(var(inst, it->first))[static_cast<size_t>(1 - slot(it->second))];
      partners.insert(partners.end(), l.rbegin(), l.rend());
    }
    for (const TermRange& p : partners) sum_constraints(inst, t, r, p.term, p.range);
  }
  static void match_legal(I& inst, const Term& t, Range r) {
    match_index(inst, t, r, [](const ArithVar& v) -> const auto& { return v.legal; });
  }
  static void match_illegal(I& inst, const Term& t, Range r) {
    match_index(inst, t, r, [](const ArithVar& v) -> const auto& { return v.illegal; });
  }
  // A single-variable t meets the single-variable constraints of the other
  // sign, whatever their variable: those of mono_a, then of mono_b.
  static void match_mono(I& inst, const Term& t, Range r) {
    const auto ents = Comb::entries(t);
    if (ents.size() != 1) return;
    const size_t opp = static_cast<size_t>(1 - slot(ents[0].second));
    std::vector<TermRange> mono(inst.mono_a[opp].rbegin(), inst.mono_a[opp].rend());
    mono.insert(mono.end(), inst.mono_b[opp].rbegin(), inst.mono_b[opp].rend());
    for (const TermRange& p : mono) sum_constraints(inst, t, r, p.term, p.range);
  }

  // Files t under each of its variables by the sign of its coefficient.
  static void index_illegal(I& inst, const Term& t, Range r) {
    for (const auto& [x, c] : Comb::entries(t)) var(inst, x).illegal[static_cast<size_t>(slot(c))].push_back({t, r});
  }
  // Files a single-variable t in mono_b by the sign of its coefficient.
  static void index_mono(I& inst, const Term& t, Range r) {
    const auto ents = Comb::entries(t);
    if (ents.size() == 1) inst.mono_b[static_cast<size_t>(slot(ents[0].second))].push_back({t, r});
  }

  static void add_constraint(I& inst, const Term& t, Range r) {
    if (second && VornDebug::flag) {
      Expression e = expr_of_term(inst, t);
      std::ostream& os = VornFormat::std_formatter();
      os << "added: ";
      VornDag::ExpressionOps::print(os, e);
      os << " (" << r.first << "," << r.second << ")\n";
    }
    // Partners are met before t is filed, so t never meets itself.
    match_legal(inst, t, r);
    match_illegal(inst, t, r);
    match_mono(inst, t, r);
    weaken_constraint(inst, t, r);
    index_illegal(inst, t, r);
    index_mono(inst, t, r);
  }

  // Helpers that the solver itself does not call: the `legal` index and the
  // per-direction buckets `cnsts` of the first variable eliminated.

  static void index_legal(I& inst, const Term& t, Range r) {
    for (const auto& [x, c] : Comb::entries(t)) var(inst, x).legal[static_cast<size_t>(slot(c))].push_back({t, r});
  }

  // The first variable of t in direction i's order.
  static int32_t first_eliminated(I& inst, const Term& t, int i) {
    return Comb::least_term([&](int32_t a, int32_t b) { return var_elim_order(inst, i, a, b); }, t);
  }

  static int32_t elim_partition(I& inst, int32_t x, int i) { return var(inst, x).elim[static_cast<size_t>(i)].first; }

  static std::vector<TermRange> get_constraints_coeff(I& inst, int32_t x, int i, int sign_slot) {
    const auto& l = var(inst, x).cnsts[static_cast<size_t>(i)][static_cast<size_t>(sign_slot)];
    return std::vector<TermRange>(l.rbegin(), l.rend());
  }

  static void combine_with_list(I& inst, const Term& t, Range r, const std::vector<TermRange>& l) {
    for (const TermRange& p : l) sum_constraints(inst, t, r, p.term, p.range);
  }

  // Files t in the bucket of its first variable in direction i, by the sign
  // of that variable's coefficient.
  static void index_elim(I& inst, const Term& t, Range r, int i) {
    int32_t x = first_eliminated(inst, t, i);
    int s = slot(Comb::coeff_of(t, x));
    var(inst, x).cnsts[static_cast<size_t>(i)][static_cast<size_t>(s)].push_back({t, r});
  }

  // Sums t with the opposite-sign bucket of its first variable in direction
  // i, then files it in its own bucket.
  static void elim_constraint(I& inst, const Term& t, Range r, int i) {
    int32_t x = first_eliminated(inst, t, i);
    int s = slot(Comb::coeff_of(t, x));
    combine_with_list(inst, t, r, get_constraints_coeff(inst, x, i, 1 - s));
    index_elim(inst, t, r, i);
  }

  // A new constraint t >= 0 meets the disequalities registered on t or -t.
  static void leqdiseq_constraint(I& inst, const Term& t, Range r) {
    std::vector<std::pair<Predicate, int32_t>> ds;
    if (const auto* v = inst.diseqs.find_opt(t)) ds.insert(ds.end(), v->rbegin(), v->rend());
    if (auto nt = opposite(t))
      if (const auto* v = inst.diseqs.find_opt(*nt)) ds.insert(ds.end(), v->rbegin(), v->rend());
    for (const auto& [lit, p] : ds) {
      if (!contains(r, p)) continue;
      Term one = Comb::term_of_num(1);
      Term t1 = Comb::sub_term(t, one);
      if constexpr (second) queue(inst, t1, r, origin(OriginKind::DiseqCnst, lit, t, Term{}, r.first));
      else queue(inst, t1, {p, p}, origin(OriginKind::DiseqCnst, lit, t, Term{}, p));
    }
  }

  static void record(I& inst, const ArithConstraint& c) {
    Recorded rec{c.origin, c.range};
    if (auto* v = inst.recorded.find_opt(c.term)) v->push_back(std::move(rec));
    else inst.recorded.add(c.term, {std::move(rec)});
  }

  static void grind(I& inst) {
    while (!inst.queue.empty()) {
      if (++inst.steps > inst.step_limit) throw OutOfWork();
      ArithConstraint c = std::move(inst.queue.front());
      inst.queue.pop_front();
      record(inst, c);
      if (Comb::cardinal_term(c.term) == 0) {
        if (c.term.k < 0) infeasible_constraint(inst, c.term, c.range);
        continue;
      }
      Range wr = is_legal(inst, c.term) ? compute_range_of_term(inst, c.term) : c.range;
      if (subsumed(inst, c.term, wr)) continue;
      add_constraint(inst, c.term, wr);
      leqdiseq_constraint(inst, c.term, wr);
    }
  }

  // The contradiction of a constant constraint t < 0 queued with range r: a
  // deduction of false at the lower end of r (second module), or the
  // refuting clauses at its higher end (older one); it leaves the instance.
  [[noreturn]] static void infeasible_constraint(I& inst, const Term& t, Range r) {
    if constexpr (second) {
      SplitProof p = prove_constraint(inst, t, r.first);
      Predicate f = VornDag::pFalse();
      SplitProof d = VornSplitProof::make_deduc({p}, f, r.first);
      P::inconsistent(d);
    } else {
      prove_infeasible(inst, t, r.second);
      P::inconsistent();
    }
  }

  // ----------------------------------------------------------------- proofs

  // The origin behind t for a proof asked in part, and the partition of the
  // proof: the oldest recorded entry (any when t is legal, else one whose
  // range holds part); its range's lower end (second) or higher end (older).
  static std::pair<CnstOrigin, int32_t> get_proof_cnst(I& inst, const Term& t, int32_t part) {
    if (const auto* v = inst.recorded.find_opt(t)) {
      const bool legal = is_legal(inst, t);
      for (const Recorded& r : *v)
        if (legal || contains(r.range, part)) return {r.origin, second ? r.range.first : r.range.second};
    }
    throw VornFail::failure("vornSplitArith: proof not found");
  }

  static Proof prove_constraint(I& inst, const Term& root, int32_t root_part) {
    struct Frame {
      Term t;                   // the constraint being proved
      CnstOrigin o;             // its origin
      int32_t q;                // partition of its proof
      Predicate g;              // 0 <= t
      std::vector<Proof> prem;  // premises proved so far
      int step;                 // premises started so far
    };
    std::vector<Frame> st;
    Proof ret{};
    // Proves t in part at once (memo or hypothesis) or pushes its frame.
    auto start = [&](const Term& t, int32_t part) -> bool {
      if (const Proof* m = inst.proof_memo.find_opt({t, part})) {
        ret = *m;
        return true;
      }
      auto [o, q] = get_proof_cnst(inst, t, part);
      Predicate g = predicate_of_constraint(inst, t);
      if (o.kind == OriginKind::HypCnst) {
        if constexpr (second) {
          ret = inst.hyp_proof(o.lit);
        } else {
          inst.hyp_proof(o.lit);
          ret = o.lit;
        }
        return true;
      }
      st.push_back(Frame{t, std::move(o), q, g, {}, 0});
      return false;
    };
    bool have = start(root, root_part);
    for (;;) {
      if (have) {
        if (st.empty()) return ret;
        st.back().prem.push_back(ret);
        have = false;
      }
      Frame& f = st.back();
      const OriginKind k = f.o.kind;
      const int needed = k == OriginKind::SumCnst ? 2 : (k == OriginKind::EqCnst ? 0 : 1);
      if (f.step < needed) {
        int s = f.step++;
        if (k == OriginKind::DiseqCnst) {
          // The disequality's own proof comes before the constraint's.
          if constexpr (second) f.prem.push_back(inst.hyp_proof(f.o.lit));
          else inst.hyp_proof(f.o.lit);
        }
        Frame& g = st.back();
        Term c = s == 1 ? g.o.t2 : g.o.t1;
        int32_t q = g.q;
        have = start(c, q);
        continue;
      }
      ret = finish(inst, f);
      inst.proof_memo.add({f.t, f.q}, ret);
      st.pop_back();
      have = true;
    }
  }

  template <class F>
  static Proof finish(I& inst, F& f) {
    if constexpr (second) {
      if (f.o.kind == OriginKind::EqCnst) {
        SplitProof h = inst.hyp_proof(f.o.lit);
        return VornSplitProof::make_deduc({h}, f.g, f.q);
      }
      return VornSplitProof::make_deduc(f.prem, f.g, f.q);
    } else {
      std::vector<Predicate> clause;
      if (f.o.kind == OriginKind::EqCnst) inst.hyp_proof(f.o.lit);
      if (f.o.kind == OriginKind::EqCnst || f.o.kind == OriginKind::DiseqCnst) {
        Predicate n = VornDag::pNot(f.o.lit);
        clause.push_back(n);
      }
      for (Predicate p : f.prem) {
        Predicate n = VornDag::pNot(p);
        clause.push_back(n);
      }
      clause.push_back(f.g);
      inst.throw_axiom(f.q, clause);
      return f.g;
    }
  }

  // Older module: emits [not (proof of t >= 0)] in part.
  static void prove_infeasible(I& inst, const Term& t, int32_t part) {
    Predicate p = prove_constraint(inst, t, part);
    Predicate n = VornDag::pNot(p);
    inst.throw_axiom(part, {n});
  }

  // --------------------------------------------------------------- literals

  static void register_diseq(I& inst, Expression e1, Expression e2, int32_t part, Predicate lit) {
    Term b = term_of_expr(inst, e2);
    Term a = term_of_expr(inst, e1);
    Term d = Comb::sub_term(b, a);
    if (auto* v = inst.diseqs.find_opt(d)) v->push_back({lit, part});
    else inst.diseqs.add(d, {{lit, part}});
    for (int dir = 0; dir < 2; dir++) {
      std::optional<Term> x = dir == 0 ? std::optional<Term>(d) : opposite(d);
      if (!x) continue;
      const auto* v = inst.recorded.find_opt(*x);
      if (!v || v->empty()) continue;
      const bool legal = is_legal(inst, *x);
      std::optional<Range> hit;
      for (auto it = v->rbegin(); it != v->rend() && !hit; ++it)
        if (legal || contains(it->range, part)) hit = it->range;
      if (!hit) continue;
      Term one = Comb::term_of_num(1);
      Term x1 = Comb::sub_term(*x, one);
      if constexpr (second) queue(inst, x1, *hit, origin(OriginKind::DiseqCnst, lit, *x, Term{}, hit->first));
      else queue(inst, x1, {part, part}, origin(OriginKind::DiseqCnst, lit, *x, Term{}, part));
    }
    grind(inst);
  }

  // One direction ta - tb >= 0 of an equality.
  static void leq_from_eq(I& inst, const Term& ta, const Term& tb, Predicate lit, int32_t part) {
    Term d;
    if constexpr (second) {
      try {
        try {
          d = Comb::sub_term(ta, tb);
        } catch (const VornComb::Overflow&) {
          // Two constants whose difference is out of range: the false
          // direction is the constant -1, the true one is dropped.
          if (Comb::cardinal_term(ta) == 0 && Comb::cardinal_term(tb) == 0 && tb.k > ta.k)
            d = Comb::term_of_num(-1);
          else
            P::leq_from_eq_failed();
        }
      } catch (const typename P::LeqFromEqFailed&) {
        return;
      }
    } else {
      d = Comb::sub_term(ta, tb);
    }
    queue(inst, d, {part, part}, origin(OriginKind::EqCnst, lit, Term{}, Term{}, part));
    grind(inst);
  }

  static void add(I& inst, int32_t part, Predicate lit) {
    switch (lit.kind()) {
      case PredKind::Leq: {
        Term t = cnst_of_ineq(inst, lit);
        queue(inst, t, {part, part}, origin(OriginKind::HypCnst, lit, Term{}, Term{}, part));
        grind(inst);
        return;
      }
      case PredKind::Not: {
        Predicate q = lit.operand();
        if (q.kind() == PredKind::Leq) {
          Term d = cnst_of_ineq(inst, q);
          Term m1 = Comb::term_of_num(-1);
          Term t = Comb::sub_term(m1, d);
          queue(inst, t, {part, part}, origin(OriginKind::HypCnst, lit, Term{}, Term{}, part));
          grind(inst);
        } else if (q.kind() == PredKind::Equality) {
          register_term(inst, q.left());
          register_term(inst, q.right());
          register_diseq(inst, q.left(), q.right(), part, lit);
        }
        return;
      }
      case PredKind::Equality: {
        register_term(inst, lit.left());
        register_term(inst, lit.right());
        Term t1 = term_of_expr(inst, lit.left());
        Term t2 = term_of_expr(inst, lit.right());
        leq_from_eq(inst, t1, t2, lit, part);
        leq_from_eq(inst, t2, t1, lit, part);
        return;
      }
      default: return;
    }
  }

  static void add_hyp(I& inst, int32_t part, Predicate lit) {
    Predicate q = lit.kind() == PredKind::Not ? lit.operand() : lit;
    if (q.kind() == PredKind::Equality) {
      register_term(inst, q.left());
      register_term(inst, q.right());
      return;
    }
    add(inst, part, lit);
  }
};

// ---- The operations of both modules on their own instance.  Each module's
// namespace takes them in with a using-directive, so VornSplitArith::grind
// and VornSplitArith2::grind are these, on the module's own instance.
namespace Shared {

// Term conversion.
template <class P>
Term term_of_expr(Instance<P>& inst, Expression e) {
  return Core<P>::term_of_expr(inst, e);
}
template <class P>
Expression expr_of_term(Instance<P>& inst, const Term& t) {
  return Core<P>::expr_of_term(inst, t);
}
// e2 - e1 for the inequality e1 <= e2.
template <class P>
Term cnst_of_ineq(Instance<P>& inst, Predicate p) {
  return Core<P>::cnst_of_ineq(inst, p);
}
// The combination of e; an e not in canonical form is reported equal to it.
template <class P>
Term canonize_expr(Instance<P>& inst, Expression e) {
  return Core<P>::canonize_expr(inst, e);
}
// The variable of an uninterpreted term, made on first use.
template <class P>
int32_t find_ui(Instance<P>& inst, Expression e) {
  return Core<P>::find_ui(inst, e);
}
template <class P>
int32_t make_var(Instance<P>& inst, Expression e) {
  return Core<P>::make_var(inst, e);
}
template <class P>
int32_t var_add(Instance<P>& inst, const ArithVar& v) {
  return Core<P>::var_add(inst, v);
}
// 0 <= t as a predicate.
template <class P>
Predicate predicate_of_constraint(Instance<P>& inst, const Term& t) {
  return Core<P>::predicate_of_constraint(inst, t);
}

// The fields of variable x (copies).
template <class P>
ArithVar get_var(const Instance<P>& inst, int32_t x) {
  return Core<P>::get_var(inst, x);
}
template <class P>
std::array<std::pair<int32_t, int32_t>, 2> var_elim(const Instance<P>& inst, int32_t x) {
  return Core<P>::var_elim(inst, x);
}
template <class P>
std::array<std::array<std::vector<TermRange>, 2>, 2> var_cnsts(const Instance<P>& inst, int32_t x) {
  return Core<P>::var_cnsts(inst, x);
}
template <class P>
Expression var_def(const Instance<P>& inst, int32_t x) {
  return Core<P>::var_def(inst, x);
}
template <class P>
std::array<std::vector<std::pair<Term, CnstOrigin>>, 2> var_solns(const Instance<P>& inst, int32_t x) {
  return Core<P>::var_solns(inst, x);
}

// Registration.
template <class P>
void register_term(Instance<P>& inst, Expression e) {
  Core<P>::register_term(inst, e);
}
template <class P>
void register_arith(Instance<P>& inst, Expression e) {
  Core<P>::register_arith(inst, e);
}
template <class P>
void register_diseq(Instance<P>& inst, Expression e1, Expression e2, int32_t part, Predicate lit) {
  Core<P>::register_diseq(inst, e1, e2, part, lit);
}

// The constraint machinery, for callers that drive it step by step.
template <class P>
void grind(Instance<P>& inst) {
  Core<P>::grind(inst);
}
template <class P>
void push_constraint(Instance<P>& inst, const ArithConstraint& c) {
  Core<P>::push_constraint(inst, c);
}
template <class P>
void push_illegal(Instance<P>& inst, const ArithConstraint& c) {
  Core<P>::push_illegal(inst, c);
}
template <class P>
void add_constraint(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::add_constraint(inst, t, r);
}
template <class P>
void sum_constraints(Instance<P>& inst, const Term& t1, Range r1, const Term& t2, Range r2) {
  Core<P>::sum_constraints(inst, t1, r1, t2, r2);
}
template <class P>
void weaken_constraint(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::weaken_constraint(inst, t, r);
}
// Whether recorded constraints at least as strong cover r (else r is noted).
template <class P>
bool subsumed(Instance<P>& inst, const Term& t, Range r) {
  return Core<P>::subsumed(inst, t, r);
}
template <class P>
[[noreturn]] void infeasible_constraint(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::infeasible_constraint(inst, t, r);
}
template <class P>
void leqdiseq_constraint(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::leqdiseq_constraint(inst, t, r);
}
template <class P>
bool is_legal(const Instance<P>& inst, const Term& t) {
  return Core<P>::is_legal(inst, t);
}
template <class P>
Range compute_range_of_term(Instance<P>& inst, const Term& t) {
  return Core<P>::compute_range_of_term(inst, t);
}

// Equality discovery.  The solving operations also take up the term they
// solve to (add_term_to_solve), as the solver does.
template <class P>
void found_soln(Instance<P>& inst, int32_t lo, int i, const Term& t1, const Term& t2) {
  Core<P>::found_soln(inst, lo, i, t1, t2);
}
template <class P>
void apply_new_soln(Instance<P>& inst, int32_t x, const Term& s, const CnstOrigin& o, int i) {
  Core<P>::apply_new_soln(inst, x, s, o, i);
}
template <class P>
void add_term_to_solve(Instance<P>& inst, const Term& u) {
  Core<P>::add_term_to_solve(inst, u);
}
template <class P>
bool can_solve_term_now(Instance<P>& inst, const Term& u, Range ru, int i) {
  std::optional<Term> u2 = Core<P>::can_solve_term_now(inst, u, ru, i);
  if (u2) Core<P>::add_term_to_solve(inst, *u2);
  return u2.has_value();
}
template <class P>
bool solve_term_legally(Instance<P>& inst, const Term& u, int32_t x, const Term& s, const CnstOrigin& o, Range ru,
                        int i) {
  std::optional<Term> u2 = Core<P>::solve_term_legally(inst, u, x, s, o, ru, i);
  if (u2) Core<P>::add_term_to_solve(inst, *u2);
  return u2.has_value();
}
template <class P>
std::optional<std::pair<Term, CnstOrigin>> find_solution_in_range(Instance<P>& inst, int32_t x, Range ru, int i) {
  return Core<P>::find_solution_in_range(inst, x, ru, i);
}
template <class P>
void report_soln(Instance<P>& inst, int32_t part, Expression e, const Term& u2, const CnstOrigin& o) {
  Core<P>::report_soln(inst, part, e, u2, o);
}
template <class P>
void index_term_to_solve(Instance<P>& inst, const Term& u) {
  Core<P>::index_term_to_solve(inst, u);
}

// Proofs.
template <class P>
std::pair<CnstOrigin, int32_t> get_proof_cnst(Instance<P>& inst, const Term& t, int32_t part) {
  return Core<P>::get_proof_cnst(inst, t, part);
}
template <class P>
typename P::Proof prove_constraint(Instance<P>& inst, const Term& t, int32_t part) {
  return Core<P>::prove_constraint(inst, t, part);
}

// Elimination orders and the indexes.
template <class P>
int var_elim_order(Instance<P>& inst, int i, int32_t x, int32_t y) {
  return Core<P>::var_elim_order(inst, i, x, y);
}
template <class P>
void match_legal(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::match_legal(inst, t, r);
}
template <class P>
void match_illegal(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::match_illegal(inst, t, r);
}
template <class P>
void match_mono(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::match_mono(inst, t, r);
}
template <class P>
void index_illegal(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::index_illegal(inst, t, r);
}
template <class P>
void index_mono(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::index_mono(inst, t, r);
}

// Helpers the solver does not call itself: the `legal` index, and
// elimination through the per-direction buckets `cnsts` of a term's first
// variable (sum with the opposite-sign bucket, then file; the sums are
// queued).
template <class P>
void index_legal(Instance<P>& inst, const Term& t, Range r) {
  Core<P>::index_legal(inst, t, r);
}
template <class P>
void index_elim(Instance<P>& inst, const Term& t, Range r, int i) {
  Core<P>::index_elim(inst, t, r, i);
}
template <class P>
void elim_constraint(Instance<P>& inst, const Term& t, Range r, int i) {
  Core<P>::elim_constraint(inst, t, r, i);
}
template <class P>
std::vector<TermRange> get_constraints_coeff(Instance<P>& inst, int32_t x, int i, int sign_slot) {
  return Core<P>::get_constraints_coeff(inst, x, i, sign_slot);
}
template <class P>
void combine_with_list(Instance<P>& inst, const Term& t, Range r, const std::vector<TermRange>& l) {
  Core<P>::combine_with_list(inst, t, r, l);
}
template <class P>
int32_t first_eliminated(Instance<P>& inst, const Term& t, int i) {
  return Core<P>::first_eliminated(inst, t, i);
}
template <class P>
int32_t elim_partition(Instance<P>& inst, int32_t x, int i) {
  return Core<P>::elim_partition(inst, x, i);
}

}  // namespace Shared

}  // namespace VornSplitArithCore
