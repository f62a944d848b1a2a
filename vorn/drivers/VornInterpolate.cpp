// Conjunctive partial interpolants of theory proofs, with A-local symbols
// solved away.  See VornInterpolate.h.
//
// The walk keeps an explicit stack, since equality chains nest as deep as
// they are long, and memoises each step's pair for one call; a step met
// again prints "hit!" and reuses it.  Premise interpolants are copied before
// a rule solves terms in them, so the memo keeps what each step produced.
#include "VornInterpolate.h"

#include <cstdio>
#include <optional>

#include "VornFail.h"
#include "VornLinear.h"
#include "VornMisc.h"

namespace VornInterpolate {

using VornDag::ExprKind;
using VornDag::PredKind;
using VornProof::Rule;

namespace {

// Names this module in every match failure that reject raises.
const char* kSource = "vornInterpolate";

// A shape that the rule reading it does not accept.
[[noreturn]] void reject(int line, int col) { throw VornFail::match_failure(kSource, line, col); }

bool is_true(Predicate p) { return p.kind() == PredKind::True; }

// True stands for the empty conjunction and yields no conjuncts. Any other shape than And is
// rejected, so a partial interpolant must be either true or And(list) wherever it is split.
std::vector<Predicate> conjuncts(Predicate I) {
  if (is_true(I)) return {};
  if (I.kind() != PredKind::And) reject(__LINE__, 4);
  return {I.list().begin(), I.list().end()};
}

// Zero wrapped as a one-summand sum. LeqRefl and the leq rules put it on the zero side of their
// heads.
Expression sum0() {
  const Expression z = VornDag::eZero();
  return VornDag::eSum({z});
}

// a - b and a + b go through the linear combinator, so results come back in comb's form.
// leq_rewrite and contra_leq depend on this when they read a difference as a lone constant sum.
Expression sub(Expression a, Expression b) { return VornLinear::comb(1, a, -1, b); }
Expression add(Expression a, Expression b) { return VornLinear::comb(1, a, 1, b); }

// Or[c; conditions...].
Predicate guarded(Predicate c, const std::vector<Predicate>& conds) {
  // c goes first because leading() and solving() look only at the first member of a disjunction.
  // The conditions follow as further disjuncts.
  std::vector<Predicate> l{c};
  l.insert(l.end(), conds.begin(), conds.end());
  return VornDag::pOr(l);
}

// The leading inequality of a partial interpolant's first conjunct, bare or
// first in a disjunction, with the disjunction's other members.
struct Leading {
  Predicate leq;                  // Leq(x, y)
  std::vector<Predicate> conds;   // conditions after it
};

// Any other shape yields nothing, and every caller then rejects. An empty Or is caught before it
// is indexed.
std::optional<Leading> leading(Predicate c) {
  if (c.kind() == PredKind::Leq) return Leading{c, {}};
  if (c.kind() == PredKind::Or && !c.list().empty() && c.list()[0].kind() == PredKind::Leq)
    return Leading{c.list()[0], {c.list().begin() + 1, c.list().end()}};
  return std::nullopt;
}

// Symbols inside or outside the window.
struct Window {
  const Interpolator& it;  // positions of hypotheses and symbols
  int lo, hi;              // the A side

  // A symbol is B when its recorded range reaches outside lo..hi at either end. For example, with
  // window 2..4 a range (3,5) is B and (2,4) is local. A symbol missing from sym_range throws
  // not_found instead of being put on either side.
  bool in_B(const std::string& s) const {
    auto r = it.sym_range.find(s);
    if (r == it.sym_range.end()) throw VornFail::not_found();
    return r->second.first < lo || r->second.second > hi;
  }

  // Whether e holds a symbol that is local (want_local) or non-local.
  bool has(Expression root, bool want_local) const {
    // Depth-first with an explicit stack, stopping at the first symbol on the wanted side.
    // Variables and application heads are checked by name. Constants hold no symbol, and sums and
    // coefficients only pass their parts on.
    std::vector<Expression> stack{root};
    while (!stack.empty()) {
      const Expression e = stack.back();
      stack.pop_back();
      switch (e.kind()) {
        case ExprKind::Constant: break;
        case ExprKind::Variable:
          // With want_local true, a name that is not B counts as a hit; with false, only a B name
          // does.
          if (in_B(e.name()) != want_local) return true;
          break;
        case ExprKind::Application:
          if (in_B(e.name()) != want_local) return true;
          for (Expression a : e.args()) stack.push_back(a);
          break;
        case ExprKind::Sum:
          for (Expression a : e.args()) stack.push_back(a);
          break;
        case ExprKind::Coeff: stack.push_back(e.operand()); break;
        case ExprKind::Ite: reject(__LINE__, 8);
      }
    }
    return false;
  }
  bool hasLocal(Expression e) const { return has(e, true); }
  bool hasNonLocal(Expression e) const { return has(e, false); }

  // A hypothesis belongs to A when its position in hyp_index lies in lo..hi, both ends included.
  bool in_A(Predicate l) const {
    const int pos = it.hyp_index.find(l);
    return lo <= pos && pos <= hi;
  }
};

struct Step {
  Predicate itp;    // partial interpolant: true or And(list)
  Predicate concl;  // what the step proves, in normal form
};

// Sides of an equality or inequality conclusion.
void sides(Predicate c, PredKind want, Expression& a, Expression& b) {
  // Each rule checks its premises' conclusion kind here before it reads their sides.
  if (c.kind() != want) reject(__LINE__, 4);
  a = c.left();
  b = c.right();
}

// Solves t when it has local symbols; otherwise ([], t).
Solution solve_if_local(const Window& w, Predicate& cell, Expression t) {
  // A term without local symbols leaves cell unchanged. Otherwise the first solving conjunct is
  // taken out of cell, or t comes back unchanged when no conjunct solves it.
  if (!w.hasLocal(t)) return {{}, t};
  return findSolutionSafe(cell, t);
}

// Starting from true makes an empty list give true. Each element goes through conj, so the result
// is true or an And.
Predicate conj_all(const std::vector<Predicate>& l) {
  Predicate acc = VornDag::pTrue();
  for (Predicate p : l) acc = conj(acc, p);
  return acc;
}

// From s = t and t = u it proves s = u. If the middle term t has no local symbols, the two
// interpolants are joined. Otherwise t is solved in each premise. In each interpolant t is then
// replaced by the other premise's solution under that premise's conditions. Finally a.term =
// b.term, guarded by all conditions, is appended, so t is no longer needed.
Step eq_trans(const Window& w, const Step& s1, const Step& s2) {
  Expression s, t, t2, u;
  sides(s1.concl, PredKind::Equality, s, t);
  sides(s2.concl, PredKind::Equality, t2, u);
  // The chain must meet in the same middle term.
  if (t != t2) reject(__LINE__, 6);
  const Predicate concl = VornDag::pEquality(s, u);
  if (!w.hasLocal(t)) return {conj(s1.itp, s2.itp), concl};
  // findSolutionSafe removes the solving conjunct from the cell it is given, so the conjunct used
  // for t does not reach the result.
  Predicate I1 = s1.itp, I2 = s2.itp;
  const Solution a = findSolutionSafe(I1, t);
  const Solution b = findSolutionSafe(I2, t);
  const Predicate I1s = condSubst(I1, b.conditions, t, b.term);
  const Predicate I2s = condSubst(I2, a.conditions, t, a.term);
  Predicate E = VornDag::pEquality(a.term, b.term);
  if (!a.conditions.empty() || !b.conditions.empty()) {
    std::vector<Predicate> conds = a.conditions;
    conds.insert(conds.end(), b.conditions.begin(), b.conditions.end());
    E = guarded(E, conds);
  }
  const Predicate both = conj(I1s, I2s);
  // E is wrapped as a one-conjunct And because conj rejects any bare predicate other than true.
  const Predicate last = VornDag::pAnd({E});
  return {conj(both, last), concl};
}

Step eq_cong(const Window& w, const std::string& f, const std::vector<Step>& ps) {
  std::vector<Expression> ss, ts;
  for (const Step& p : ps) {
    Expression a, b;
    sides(p.concl, PredKind::Equality, a, b);
    ss.push_back(a);
    ts.push_back(b);
  }
  const Expression fs = VornDag::eApplication(f, ss);
  const Expression ft = VornDag::eApplication(f, ts);
  const Predicate concl = VornDag::pEquality(fs, ft);
  std::vector<Predicate> cells;
  for (const Step& p : ps) cells.push_back(p.itp);
  if (w.hasLocal(fs) && w.hasLocal(ft)) {
    std::vector<Predicate> collected;
    for (size_t i = 0; i < ps.size(); i++) {
      const Solution a = solve_if_local(w, cells[i], ss[i]);
      // This uses the same cell as the si solve just before it, so a conjunct already used for si
      // cannot also solve ti.
      const Solution b = solve_if_local(w, cells[i], ts[i]);
      collected.insert(collected.end(), a.conditions.begin(), a.conditions.end());
      collected.insert(collected.end(), b.conditions.begin(), b.conditions.end());
      if (a.term != b.term) {
        const Predicate e = VornDag::pEquality(a.term, b.term);
        collected.push_back(VornDag::pNot(e));
      }
    }
    const Predicate head = guarded(concl, collected);
    const Predicate first = VornDag::pAnd({head});
    return {conj(first, conj_all(cells)), concl};
  }
  // Rewrites one application's local arguments by their solutions.
  auto rewrite = [&](Expression term, const std::vector<Expression>& args) {
    if (!w.hasLocal(term)) return VornDag::pTrue();
    std::vector<Expression> out;
    std::vector<Predicate> conds;
    for (size_t i = 0; i < args.size(); i++) {
      const Solution s = solve_if_local(w, cells[i], args[i]);
      out.push_back(s.term);
      conds.insert(conds.end(), s.conditions.begin(), s.conditions.end());
    }
    const Expression rewritten = VornDag::eApplication(f, out);
    const Predicate e = VornDag::pEquality(term, rewritten);
    const Predicate g = guarded(e, conds);
    return VornDag::pAnd({g});
  };
  const Predicate rs = rewrite(fs, ss);
  const Predicate rt = rewrite(ft, ts);
  const Predicate both = conj(rs, rt);
  const Predicate premises = conj_all(cells);
  // The premises are appended as their cells stand after the solves have removed conjuncts.
  return {conj(both, premises), concl};
}

// Refutes from s = t and a second premise. If the second premise's interpolant is true, the first
// interpolant is the result. Otherwise the second premise must be a hypothesis. The result then
// puts Or[s' != t'; conditions] in front of the first interpolant, where s' and t' are the solved
// sides.
Step contra(const Window& w, const Step& s1, const Step& s2, Proof p2) {
  const Predicate F = VornDag::pFalse();
  if (is_true(s2.itp)) return {s1.itp, F};
  if (p2.rule() != Rule::Hypothesis) reject(__LINE__, 4);
  Expression s, t;
  sides(s1.concl, PredKind::Equality, s, t);
  Predicate I1 = s1.itp;
  // The safe solve: a side left without a solution stays as it is.  Solving
  // one side can use up the conjunct that the other side would need (x = y
  // and x != y both in A), and a refutation like that still has its
  // interpolant; a plain solve would fail with "not found" there.
  const Solution a = solve_if_local(w, I1, s);
  const Solution b = solve_if_local(w, I1, t);
  std::vector<Predicate> l;
  // Equal solutions leave no disequality to state, and the disjunction then holds only the
  // conditions.
  if (a.term != b.term) {
    const Predicate e = VornDag::pEquality(a.term, b.term);
    l.push_back(VornDag::pNot(e));
  }
  l.insert(l.end(), a.conditions.begin(), a.conditions.end());
  l.insert(l.end(), b.conditions.begin(), b.conditions.end());
  const Predicate o = VornDag::pOr(l);
  const Predicate first = VornDag::pAnd({o});
  return {conj(first, I1), F};
}

// Combines c1·(a1 <= b1) and c2·(a2 <= b2) into one simplified inequality. Each premise's leading
// x <= y gives d = y - x, and the head reads 0 <= c1·d1 + c2·d2. It is guarded by both premises'
// conditions, and the other conjuncts follow it. For example, c1 = 2, d1 = 3, c2 = 1, d2 = -1
// gives 0 <= 5. A true interpolant contributes the empty sum.
Step leq_linear(int32_t c1, const Step& s1, int32_t c2, const Step& s2) {
  Expression a1, b1, a2, b2;
  sides(s1.concl, PredKind::Leq, a1, b1);
  sides(s2.concl, PredKind::Leq, a2, b2);
  const Expression lhs = VornLinear::comb(c1, a1, c2, a2);
  const Expression rhs = VornLinear::comb(c1, b1, c2, b2);
  const Expression l_s = simp(lhs);
  const Expression r_s = simp(rhs);
  const Predicate concl = VornDag::pLeq(l_s, r_s);
  // Each premise's leading inequality y - x, and the rest of its conjuncts.
  auto lead = [](Predicate I, Expression& d, std::vector<Predicate>& conds, std::vector<Predicate>& rest) {
    d = VornDag::eSum({});
    if (is_true(I)) return;
    std::vector<Predicate> l = conjuncts(I);
    if (l.empty()) reject(__LINE__, 6);
    auto ld = leading(l[0]);
    if (!ld) reject(__LINE__, 8);
    d = sub(ld->leq.right(), ld->leq.left());
    conds = ld->conds;
    rest.assign(l.begin() + 1, l.end());
  };
  Expression d1, d2;
  std::vector<Predicate> cd1, cd2, r1, r2;
  lead(s1.itp, d1, cd1, r1);
  lead(s2.itp, d2, cd2, r2);
  const Expression L0 = VornLinear::comb(c1, d1, c2, d2);
  const Expression L = VornLinear::comb(1, sum0(), 1, L0);
  const Expression z = sum0();
  Predicate head = VornDag::pLeq(z, L);
  if (!cd1.empty() || !cd2.empty()) {
    std::vector<Predicate> conds = cd2;
    conds.insert(conds.end(), cd1.begin(), cd1.end());
    head = guarded(head, conds);
  }
  std::vector<Predicate> out{head};
  out.insert(out.end(), r1.begin(), r1.end());
  out.insert(out.end(), r2.begin(), r2.end());
  return {VornDag::pAnd(out), concl};
}

// The constant of a normal form that is nothing but a constant.
std::optional<Expression> only_constant(Expression nf) {
  // Only Sum[c] matches; a bare Constant, or a sum with any other summand, yields nothing.
  if (nf.kind() == ExprKind::Sum && nf.args().size() == 1 && nf.args()[0].kind() == ExprKind::Constant)
    return nf.args()[0];
  return std::nullopt;
}

// Restates the premise a1 <= b1 as target. The two must differ by a constant k = (target.right -
// target.left) - (b1 - a1). With k = 0 or a true interpolant, the interpolant passes unchanged.
// Otherwise the leading x <= y has its right side shifted by m, where n is the constant summand of
// y - x.
Step leq_rewrite(Predicate target, const Step& s1) {
  if (target.kind() != PredKind::Leq) reject(__LINE__, 4);
  Expression a1, b1;
  sides(s1.concl, PredKind::Leq, a1, b1);
  const Predicate concl = normalize_predicate(target);
  const Expression now = sub(target.right(), target.left());
  const Expression before = sub(b1, a1);
  const Expression diff = sub(now, before);
  auto kc = only_constant(diff);
  if (!kc) reject(__LINE__, 6);
  const int32_t k = VornLinear::machine(kc->num(), "VornInterpolate.LeqRewrite");
  if (k == 0 || is_true(s1.itp)) return {s1.itp, concl};
  std::vector<Predicate> l = conjuncts(s1.itp);
  if (l.empty()) reject(__LINE__, 8);
  auto ld = leading(l[0]);
  if (!ld) reject(__LINE__, 10);
  const Expression x = ld->leq.left(), y = ld->leq.right();
  const Expression yx = sub(y, x);
  // y - x must lead with its constant summand, the only place n is read from.
  if (yx.kind() != ExprKind::Sum || yx.args().empty() || yx.args()[0].kind() != ExprKind::Constant)
    reject(__LINE__, 12);
  const int32_t n = VornLinear::machine(yx.args()[0].num(), "VornInterpolate.LeqRewrite");
  // k + n is formed in 64 bits so two int32 values cannot overflow. The new constant summand n + m
  // equals min(n + k, 0). For example, k = -3, n = 5 gives m = -5 and constant 0, while k = -3, n
  // = 1 gives m = -3 and constant -2.
  const int64_t m = int64_t{k} + n <= 0 ? k : -int64_t{n};
  const Expression mc = VornDag::eConstant(VornDag::Num(static_cast<long>(m)));
  const Expression y2 = add(y, mc);
  const Predicate moved = VornDag::pLeq(x, y2);
  l[0] = ld->conds.empty() ? moved : guarded(moved, ld->conds);
  return {VornDag::pAnd(l), concl};
}

// Derives b1 = a1 (simplified) from two inequalities. Each needs a non-true interpolant with a
// leading inequality, with di its y - x. The head depends on which of a1 and b1 hold local
// symbols. If both do, it is Or[b1 = a1; not 0 <= (b1-a1)-d1; not 0 <= (b2-a2)-d2; conditions]. If
// one does, it is a1 = a1 + d1 (or the a2 form) escaped by not 0 <= -(d1+d2). Then come 0 <= d1
// and 0 <= d2 when neither is local, or 0 <= d1 + d2 when exactly one is. The remaining conjuncts
// follow.
Step eq_leq(const Window& w, const Step& s1, const Step& s2) {
  Expression a1, b1, a2, b2;
  sides(s1.concl, PredKind::Leq, a1, b1);
  sides(s2.concl, PredKind::Leq, a2, b2);
  const Expression sb1 = simp(b1);
  const Expression sa1 = simp(a1);
  const Predicate concl = VornDag::pEquality(sb1, sa1);
  auto lead = [](Predicate I, Expression& d, std::vector<Predicate>& conds, std::vector<Predicate>& rest) {
    if (is_true(I)) reject(__LINE__, 6);
    std::vector<Predicate> l = conjuncts(I);
    if (l.empty()) reject(__LINE__, 8);
    auto ld = leading(l[0]);
    if (!ld) reject(__LINE__, 10);
    d = sub(ld->leq.right(), ld->leq.left());
    conds = ld->conds;
    rest.assign(l.begin() + 1, l.end());
  };
  Expression d1, d2;
  std::vector<Predicate> C1, C2, r1, r2;
  lead(s1.itp, d1, C1, r1);
  lead(s2.itp, d2, C2, r2);
  const bool la = w.hasLocal(a1), lb = w.hasLocal(b1);
  std::vector<Predicate> out;
  auto zero_le = [](Expression d) {
    const Expression z = sum0();
    return VornDag::pLeq(z, d);
  };
  auto not_zero_le = [&](Expression d) {
    const Predicate p = zero_le(d);
    return VornDag::pNot(p);
  };
  std::vector<Predicate> conds = C1;
  conds.insert(conds.end(), C2.begin(), C2.end());
  const Expression d12 = add(d1, d2);
  const Expression md12 = VornLinear::comb(-1, d1, -1, d2);
  if (la && lb) {
    const Predicate e = VornDag::pEquality(sb1, sa1);
    const Expression ba1 = sub(b1, a1);
    const Expression r1d = sub(ba1, d1);
    const Predicate n1 = not_zero_le(r1d);
    const Expression ba2 = sub(b2, a2);
    const Expression r2d = sub(ba2, d2);
    const Predicate n2 = not_zero_le(r2d);
    std::vector<Predicate> l{e, n1, n2};
    l.insert(l.end(), conds.begin(), conds.end());
    out.push_back(VornDag::pOr(l));
  } else if (la || lb) {
    const Expression base = la ? a1 : a2;
    const Expression shifted = add(base, la ? d1 : d2);
    const Predicate e = VornDag::pEquality(base, shifted);
    const Predicate n = not_zero_le(md12);
    std::vector<Predicate> l{e, n};
    l.insert(l.end(), conds.begin(), conds.end());
    out.push_back(VornDag::pOr(l));
  }
  if (!la && !lb) {
    out.push_back(zero_le(d1));
    out.push_back(zero_le(d2));
  } else if (la != lb) {
    out.push_back(zero_le(d12));
  }
  out.insert(out.end(), r1.begin(), r1.end());
  out.insert(out.end(), r2.begin(), r2.end());
  return {VornDag::pAnd(out), concl};
}

// The premise's b - a must be a lone negative constant: -2 passes, while 0 or a non-constant
// difference does not. A failure here is a proof error, not a match failure, and the interpolant
// passes through unchanged.
Step contra_leq(const Step& s1) {
  Expression a, b;
  sides(s1.concl, PredKind::Leq, a, b);
  const Expression d = sub(b, a);
  auto c = only_constant(d);
  if (!c || c->num() >= 0) throw VornFail::failure("proof error in ContraLeq");
  return {s1.itp, VornDag::pFalse()};
}

// Weakens s = t to s <= t. Each local side is solved in the copied interpolant and turned into
// side minus solution, and a non-local side gives the empty sum. The head 0 <= (t - t') - (s - s')
// is guarded by the conditions of both solves. s is solved first, so t cannot reuse the conjunct s
// used.
Step leq_eq(const Window& w, const Step& s1) {
  Expression s, t;
  sides(s1.concl, PredKind::Equality, s, t);
  Predicate I1 = s1.itp;
  std::vector<Predicate> conds;
  auto diff = [&](Expression side) {
    if (!w.hasLocal(side)) return VornDag::eSum({});
    const Solution sol = findSolutionSafe(I1, side);
    conds.insert(conds.end(), sol.conditions.begin(), sol.conditions.end());
    return sub(side, sol.term);
  };
  const Expression ds = diff(s);
  const Expression dt = diff(t);
  const Expression dd = sub(dt, ds);
  const Expression z = VornDag::eZero();
  const Predicate c = VornDag::pLeq(z, dd);
  return {itpAdd(I1, conds, c), VornDag::pLeq(s, t)};
}

// Each rule reads ps by position, so ps must hold the results of p's premises in the order p lists
// them.
Step apply(const Window& w, Proof p, const std::vector<Step>& ps) {
  switch (p.rule()) {
    case Rule::Hypothesis: {
      const Predicate n = normalize_predicate(p.literal());
      // An A hypothesis is its own interpolant as a one-conjunct And; a B hypothesis gives true.
      // The window test looks up the literal as given, not its normal form.
      if (w.in_A(p.literal())) return {VornDag::pAnd({n}), n};
      return {VornDag::pTrue(), n};
    }
    case Rule::EqRefl: {
      const Predicate e = VornDag::pEquality(p.expr(), p.expr());
      return {VornDag::pTrue(), normalize_predicate(e)};
    }
    case Rule::EqSymm: {
      Expression s, t;
      sides(ps[0].concl, PredKind::Equality, s, t);
      return {ps[0].itp, VornDag::pEquality(t, s)};
    }
    case Rule::EqTrans: return eq_trans(w, ps[0], ps[1]);
    case Rule::EqCong: return eq_cong(w, p.symbol(), ps);
    case Rule::Contra: return contra(w, ps[0], ps[1], p.p2());
    case Rule::LeqRefl: {
      const Expression z1 = sum0();
      const Expression z2 = sum0();
      const Predicate zz = VornDag::pLeq(z1, z2);
      // The trivial leading inequality gives LeqLinear and EqLeq a leading conjunct to read from
      // this step.
      const Predicate I = VornDag::pAnd({zz});
      const Predicate e = VornDag::pLeq(p.expr(), p.expr());
      return {I, normalize_predicate(e)};
    }
    case Rule::LeqLinear: return leq_linear(p.c1(), ps[0], p.c2(), ps[1]);
    case Rule::LeqRewrite: return leq_rewrite(p.literal(), ps[0]);
    case Rule::EqLeq: return eq_leq(w, ps[0], ps[1]);
    case Rule::ContraLeq: return contra_leq(ps[0]);
    case Rule::LeqEq: return leq_eq(w, ps[0]);
    // Falls out of the switch to the rejection below.
    case Rule::NegLeqInt: break;
  }
  reject(__LINE__, 4);
}

}  // namespace

Interpolator create(const std::vector<Predicate>& hypotheses, Proof proof) {
  return VornInterpolate2::create(hypotheses, proof);
}

// Post-order over the proof without recursion. A frame visits its premises one at a time, then
// apply() combines their Steps. The result is memoised and handed to the parent frame. last always
// holds the latest result, so afterwards it is the root's Step, whether computed or found in the
// memo on entry.
Predicate interpolate(const Interpolator& it, std::pair<int, int> window) {
  const Window w{it, window.first, window.second};
  VornProof::ProofTable<Step> memo(251);
  struct Frame {
    Proof p;                 // the step
    size_t next;             // premises visited so far
    std::vector<Step> done;  // their results
  };
  std::vector<Frame> stack;
  Step last{};
  // Enters a step: prints it, and either answers from the memo or pushes it.
  auto enter = [&](Proof p) {
    std::printf("step %d\n", p.id());
    if (const Step* s = memo.find_opt(p)) {
      std::printf("hit!\n");
      last = *s;
      return false;
    }
    stack.push_back(Frame{p, 0, {}});
    return true;
  };
  if (enter(it.proof)) {
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto prem = f.p.premises();
      if (f.next < prem.size()) {
        const Proof q = prem[f.next++];
        // The pushed frame of a miss delivers its own result when it pops. stack.back() is read
        // here because enter's push may move the frames f refers to.
        if (!enter(q)) stack.back().done.push_back(last);
        continue;
      }
      last = apply(w, f.p, f.done);
      memo.replace(f.p, last);
      stack.pop_back();
      if (!stack.empty()) stack.back().done.push_back(last);
    }
  }
  // Flushes the step trace so it is written out before the interpolant is returned.
  std::fflush(stdout);
  return last.itp;
}

// True is the unit. Two conjunctions keep p's conjuncts in order and add q's one by one through
// VornMisc::add. Any other shape, such as a bare equality, is rejected, which is why rules wrap
// single predicates in pAnd before joining.
Predicate conj(Predicate p, Predicate q) {
  if (is_true(p)) return q;
  if (is_true(q)) return p;
  if (p.kind() != PredKind::And || q.kind() != PredKind::And) reject(__LINE__, 4);
  std::vector<Predicate> l(p.list().begin(), p.list().end());
  for (Predicate c : q.list()) l = VornMisc::add(l, c);
  return VornDag::pAnd(l);
}

namespace {

// The equality of a conjunct that solves t, and the conjunct's conditions.
std::optional<std::pair<Predicate, std::vector<Predicate>>> solving(Predicate c, Expression t) {
  // An equality solves t when one side is t and its two sides differ. With t = x, both x = y+1 and
  // y+1 = x solve it, but x = x does not. In a disjunction only the first member is tried, and the
  // rest become conditions.
  auto solves = [t](Predicate e) {
    return e.kind() == PredKind::Equality && (e.left() == t || e.right() == t) && e.left() != e.right();
  };
  if (solves(c)) return std::make_pair(c, std::vector<Predicate>{});
  if (c.kind() == PredKind::Or && !c.list().empty() && solves(c.list()[0]))
    return std::make_pair(c.list()[0], std::vector<Predicate>(c.list().begin() + 1, c.list().end()));
  return std::nullopt;
}

}  // namespace

// Scans the conjuncts in order, takes the first that solves t and writes cell back without it. The
// solution is the equality's other side. A true cell has nothing to solve and throws not_found;
// any other shape than And is rejected.
Solution findSolution(Predicate& cell, Expression t) {
  if (is_true(cell)) throw VornFail::not_found();
  if (cell.kind() != PredKind::And) reject(__LINE__, 4);
  std::vector<Predicate> l(cell.list().begin(), cell.list().end());
  for (size_t i = 0; i < l.size(); i++) {
    auto s = solving(l[i], t);
    if (!s) continue;
    l.erase(l.begin() + static_cast<long>(i));
    cell = VornDag::pAnd(l);
    const Expression u = s->first.left() == t ? s->first.right() : s->first.left();
    return {s->second, u};
  }
  throw VornFail::not_found();
}

// Only a Not_found failure becomes ([], t), with cell left as it was; any other Fatal is rethrown.
Solution findSolutionSafe(Predicate& cell, Expression t) {
  try {
    return findSolution(cell, t);
  } catch (const VornFail::Fatal& e) {
    if (!e.is("Not_found")) throw;
    return {{}, t};
  }
}

// Non-equalities pass unchanged. Both sides are tested separately, so t = t becomes u = u.
Predicate eq_subst(Predicate eq, Expression t, Expression u) {
  if (eq.kind() != PredKind::Equality) return eq;
  const Expression l = eq.left() == t ? u : eq.left();
  const Expression r = eq.right() == t ? u : eq.right();
  return VornDag::pEquality(l, r);
}

Predicate condSubst(Predicate I, const std::vector<Predicate>& conditions, Expression t, Expression u) {
  if (is_true(I)) return I;
  std::vector<Predicate> l = conjuncts(I);
  for (Predicate& c : l) {
    if (c.kind() != PredKind::Equality) continue;
    const Predicate changed = eq_subst(c, t, u);
    if (changed == c) continue;
    c = conditions.empty() ? changed : guarded(changed, conditions);
  }
  return VornDag::pAnd(l);
}

Predicate itpAdd(Predicate I, const std::vector<Predicate>& conditions, Predicate c) {
  std::vector<Predicate> l{conditions.empty() ? c : guarded(c, conditions)};
  for (Predicate x : conjuncts(I)) l.push_back(x);
  return VornDag::pAnd(l);
}

std::pair<Expression, Predicate> elim(Expression t, Predicate I) {
  if (is_true(I)) return {t, I};
  std::vector<Predicate> l = conjuncts(I);
  for (size_t i = 0; i < l.size(); i++) {
    auto s = solving(l[i], t);
    if (!s) continue;
    const Expression u = s->first.left() == t ? s->first.right() : s->first.left();
    const std::vector<Predicate>& conds = s->second;
    std::vector<Predicate> out;
    for (size_t j = 0; j < l.size(); j++) {
      if (j == i) continue;
      const Predicate c = VornDag::PredicateOps::subst(l[j], t, u);
      if (c == l[j] || conds.empty()) {
        out.push_back(c);
        continue;
      }
      std::vector<Predicate> d;
      if (c.kind() == PredKind::Or)
        d.assign(c.list().begin(), c.list().end());
      else
        d.push_back(c);
      d.insert(d.end(), conds.begin(), conds.end());
      out.push_back(VornDag::pOr(d));
    }
    return {u, VornDag::pAnd(out)};
  }
  return {t, I};
}

// Searches t for e by equality of nodes. Variables, constants and Ite stop the descent, and an
// application's head name is not compared.
bool occursExpr(Expression e, Expression t) {
  std::vector<Expression> stack{t};
  while (!stack.empty()) {
    const Expression x = stack.back();
    stack.pop_back();
    if (x == e) return true;
    switch (x.kind()) {
      case ExprKind::Application:
      case ExprKind::Sum:
        for (Expression a : x.args()) stack.push_back(a);
        break;
      case ExprKind::Coeff: stack.push_back(x.operand()); break;
      default: break;
    }
  }
  return false;
}

// Rebuilds e bottom-up. Each rebuilt sub-term with no B symbol that eq does not contain is
// eliminated from I, inner terms first. eq must be False, which protects nothing, or an equality;
// other kinds are rejected.
Predicate elimLocal(const Interpolator& it, std::pair<int, int> window, Expression e, Predicate I, Predicate eq) {
  const Window w{it, window.first, window.second};
  auto mentioned = [&](Expression x) {
    if (eq.kind() == PredKind::False) return false;
    if (eq.kind() != PredKind::Equality) reject(__LINE__, 6);
    return occursExpr(x, eq.left()) || occursExpr(x, eq.right());
  };
  // Post-order over e: every sub-term, rebuilt, is offered to elim.
  struct Frame {
    Expression e;
    bool expanded;
  };
  // Each node is seen twice. Its children are pushed in reverse so they are rebuilt left to right
  // onto built, which works as a value stack.
  std::vector<Frame> stack{{e, false}};
  std::vector<Expression> built;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const Expression x = f.e;
    if (x.kind() == ExprKind::Ite) reject(__LINE__, 8);
    if (!f.expanded) {
      stack.push_back({x, true});
      if (x.kind() == ExprKind::Application || x.kind() == ExprKind::Sum)
        for (size_t i = x.args().size(); i-- > 0;) stack.push_back({x.args()[i], false});
      else if (x.kind() == ExprKind::Coeff)
        stack.push_back({x.operand(), false});
      continue;
    }
    Expression r = x;
    if (x.kind() == ExprKind::Application || x.kind() == ExprKind::Sum) {
      const size_t k = x.args().size();
      // The last k entries of built are this node's rebuilt children, in order.
      std::vector<Expression> kids(built.end() - static_cast<long>(k), built.end());
      built.resize(built.size() - k);
      r = x.kind() == ExprKind::Application ? VornDag::eApplication(x.name(), kids) : VornDag::eSum(kids);
    } else if (x.kind() == ExprKind::Coeff) {
      const Expression k = built.back();
      built.pop_back();
      r = VornDag::eCoeff(x.num(), k);
    }
    // Only the reduced interpolant is kept; elim's solution term is dropped.
    if (!w.hasNonLocal(r) && !mentioned(r)) I = elim(r, I).second;
    built.push_back(r);
  }
  return I;
}

// Only Sum[x] and Sum[0; x] unwrap. For example, Sum[0; Coeff(1, y)] gives y, Sum[0; Coeff(2, y)]
// gives Coeff(2, y), and Sum[1; y] stays as it is.
Expression simp(Expression e) {
  if (e.kind() != ExprKind::Sum) return e;
  auto l = e.args();
  Expression x;
  if (l.size() == 1)
    x = l[0];
  else if (l.size() == 2 && l[0].kind() == ExprKind::Constant && l[0].num() == 0)
    x = l[1];
  else
    return e;
  if (x.kind() == ExprKind::Coeff && x.num() == 1) return x.operand();
  return x;
}

Expression normalize_expr(Expression root) {
  // Post-order: applications rebuilt over normalized arguments, sums to
  // their normal form; everything else, and everything inside those, kept.
  struct Frame {
    Expression e;
    bool expanded;
  };
  std::vector<Frame> stack{{root, false}};
  std::vector<Expression> built;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const Expression x = f.e;
    // A non-application is finished on its single visit: a sum is normalized whole through comb
    // with the empty sum, so applications inside it are not descended.
    if (x.kind() != ExprKind::Application) {
      if (x.kind() == ExprKind::Sum) {
        const Expression nf = VornLinear::comb(1, VornDag::eSum({}), 1, x);
        built.push_back(simp(nf));
      } else {
        built.push_back(x);
      }
      continue;
    }
    if (!f.expanded) {
      stack.push_back({x, true});
      for (size_t i = x.args().size(); i-- > 0;) stack.push_back({x.args()[i], false});
      continue;
    }
    // The top k entries of built are this application's normalized arguments.
    const size_t k = x.args().size();
    std::vector<Expression> kids(built.end() - static_cast<long>(k), built.end());
    built.resize(built.size() - k);
    built.push_back(VornDag::eApplication(x.name(), kids));
  }
  return built.back();
}

Predicate normalize_predicate(Predicate p) {
  // Negations are peeled without recursion, the literal inside rebuilt.
  size_t nots = 0;
  while (p.kind() == PredKind::Not) {
    p = p.operand();
    nots++;
  }
  if (p.kind() != PredKind::Equality && p.kind() != PredKind::Leq) reject(__LINE__, 4);
  const Expression a = normalize_expr(p.left());
  const Expression b = normalize_expr(p.right());
  Predicate r = p.kind() == PredKind::Leq ? VornDag::pLeq(a, b) : VornDag::pEquality(a, b);
  // The same number of Nots is wrapped back, so a double negation is kept rather than cancelled.
  for (size_t i = 0; i < nots; i++) r = VornDag::pNot(r);
  return r;
}

}  // namespace VornInterpolate
