// Soundness of each step, with I' the interpolant of the remaining steps:
//  - a fact moved to A: A and the B-combinations beta_i =< b_i derive it,
//    so I = I' ; beta_1 > b_1 ; beta_2 > b_2 is implied by A and refuted by
//    B (which implies every beta_i =< b_i);
//  - a fact moved to B: B and A's combinations alpha_i =< a_i derive it, so
//    I = (I', alpha_1 =< a_1, alpha_2 =< a_2);
//  - across the sides: A implies T2 =< a =< T1 and B implies T1 =< b =< T2,
//    so either T1 > T2 (B is refuted) or T1 = T2 and both sides equate
//    their application with the shared f(T1): I = ((I', T1 = T2) ; T1 > T2).
// The combinations are projected before use, so they mention only
// variables whose coefficients did not cancel, which the Farkas equations
// confine to shared variables.
//
// The walk is a loop: each step records how it wraps the interpolant of
// the rest, and the wraps are applied from the last step back to the first.
#include "liuif_split.h"

#include "GlobalStore.h"
#include "Print.h"
#include "li.h"
#include "linear_template.h"

#include <algorithm>
#include <ostream>
#include <unordered_set>

namespace tamsel {

using namespace plat;

namespace {

std::unordered_set<std::uint64_t> number_set(const Vec& vs) {
  std::unordered_set<std::uint64_t> s;
  for (Term v : vs) {
    Term d = deref(v);
    if (is_var(d)) s.insert(var_number(d));
  }
  return s;
}

bool in(const std::unordered_set<std::uint64_t>& s, Term v) {
  Term d = deref(v);
  return is_var(d) && s.count(var_number(d));
}

// Zero or the dot product when there are no rows.
Term dot_or_zero(const Vec& u, const Vec& w) {
  auto d = dot_product(u, w);
  return d ? *d : mk_int(0L);
}

Term list_term(const Vec& xs) { return mk_list(std::span<const Term>(xs)); }

// The one constraint of a projection, or nothing.
std::optional<Term> single(const std::optional<Vec>& cs) {
  if (!cs || cs->size() != 1) return std::nullopt;
  return cs->front();
}

Term def_term(const Def& d) {
  return mk_compound("def", {mk_compound("fresh", {d.fresh}),
                             mk_compound("symbol", {mk_atom(d.name), mk_int(static_cast<long>(d.arity))}),
                             mk_compound("args", {list_term(d.args)})});
}

// The flag counts as set only when its value is exactly 1.
bool print_instances_set() {
  auto flag = store_get(Scope::user, intern("print_instances"));
  return flag && is_int(*flag) && int_value(*flag) == 1;
}

}  // namespace

VarSets var_sets(const Vec& a_vars, const Vec& b_vars) {
  auto na = number_set(a_vars), nb = number_set(b_vars);
  Vec all;
  std::unordered_set<std::uint64_t> seen;
  for (const Vec* vs : {&a_vars, &b_vars})
    for (Term v : *vs) {
      Term d = deref(v);
      if (is_var(d) && seen.insert(var_number(d)).second) all.push_back(d);
    }
  std::sort(all.begin(), all.end(), [](Term x, Term y) { return var_number(x) < var_number(y); });
  VarSets s;
  s.all = all;
  for (Term v : all) {
    bool a = na.count(var_number(v)) > 0, b = nb.count(var_number(v)) > 0;
    (a && b ? s.shared : a ? s.a_local : s.b_local).push_back(v);
  }
  return s;
}

std::optional<SideRows> side_rows(const Vec& all, const Vec& side) {
  auto p = partition_lt_le_eq(list_term(side));
  if (!p) return std::nullopt;
  Vec cs = p->lt;
  cs.insert(cs.end(), p->le.begin(), p->le.end());
  cs.insert(cs.end(), p->eq.begin(), p->eq.end());
  auto m = conj2matrix(all, cs);
  if (!m) return std::nullopt;
  SideRows r;
  r.rows = cs.size();
  r.eq_rows = p->eq.size();
  r.constants = m->constants;
  // A side without rows still has one (empty) column per variable.
  r.columns = cs.empty() ? Matrix(all.size()) : *transpose(m->rows);
  if (all.empty()) r.columns.clear();
  return r;
}

Implication mk_implication(const SideRows& side, const Vec& coeffs, Term free) {
  Implication im;
  im.multipliers = fresh_vars(side.rows);
  Vec nonneg(im.multipliers.begin(), im.multipliers.begin() + static_cast<std::ptrdiff_t>(side.rows - side.eq_rows));
  Term g = vector_geq_0(nonneg);
  Term e = vector_eq_vector(matrix_times_vector(side.columns, im.multipliers), coeffs);
  Term k = op2("=<", dot_or_zero(im.multipliers, side.constants), free);
  im.condition = mk_compound(atoms::comma, {g, mk_compound(atoms::comma, {e, k})});
  return im;
}

CommonExp mk_common_exp(const Vec& all, const Vec& shared) {
  auto sh = number_set(shared);
  Vec xs;
  for (Term v : all)
    if (in(sh, v)) xs.push_back(v);
  CommonExp c;
  c.coeffs = fresh_vars(xs.size() + 1);
  Term t = c.coeffs.back();
  for (std::size_t i = xs.size(); i-- > 0;) t = op2("+", op2("*", c.coeffs[i], xs[i]), t);
  c.t = t;
  return c;
}

Term mk_disj(const Vec& xs) {
  Term t = xs.back();
  for (std::size_t i = xs.size() - 1; i-- > 0;) t = mk_compound(atoms::semicolon, {xs[i], t});
  return t;
}

std::optional<GeneralSplit> mk_general_split(QueryState& q, Term a, Term b, const SplitContext& ctx) {
  CommonExp t1 = mk_common_exp(ctx.all, ctx.shared);
  CommonExp t2 = mk_common_exp(ctx.all, ctx.shared);
  // A implies a =< T1; B implies T1 =< b; A implies a >= T2; B implies T2 >= b.
  const std::pair<const SideRows*, Term> conds[] = {
      {&ctx.a, op2("=<", a, t1.t)},
      {&ctx.b, op2("=<", t1.t, b)},
      {&ctx.a, op2(">=", a, t2.t)},
      {&ctx.b, op2(">=", t2.t, b)},
  };
  for (auto& [side, con] : conds) {
    auto tmpl = parse_linear_template(ctx.all, con);
    if (!tmpl) return std::nullopt;
    if (!post_term(q, mk_implication(*side, tmpl->coeffs, tmpl->free).condition)) return std::nullopt;
  }
  bool coincide = post_term(q, vector_eq_vector(t1.coeffs, t2.coeffs));
  if (!cube_find_val(q, t1.coeffs) || !cube_find_val(q, t2.coeffs)) return std::nullopt;
  GeneralSplit g;
  g.new_arg = resolve(t1.t);
  if (!coincide) {
    Term t2v = resolve(t2.t);
    g.disjunct = op2(">", g.new_arg, t2v);
    g.equality = op2("=", g.new_arg, t2v);
  }
  return g;
}

std::optional<Vec> mk_intermediate_split(QueryState& q, Term a, Term b, const SplitContext& ctx, char side) {
  if (side != 'a' && side != 'b') {
    char s[2] = {side, 0};
    throw TermException{mk_compound("mk_intermediate_split", {mk_compound("unknown_side", {mk_atom(s)})})};
  }
  const std::size_t na = ctx.a.rows, nb = ctx.b.rows;
  // Combined rows: A's first, then B's.
  Matrix cols(ctx.all.size());
  for (std::size_t j = 0; j < ctx.all.size(); ++j) {
    cols[j] = ctx.a.columns[j];
    cols[j].insert(cols[j].end(), ctx.b.columns[j].begin(), ctx.b.columns[j].end());
  }
  Vec consts = ctx.a.constants;
  consts.insert(consts.end(), ctx.b.constants.begin(), ctx.b.constants.end());

  // A and B together imply con, with multipliers (lambda over A, mu over B).
  auto farkas = [&](Term con, Vec& lambda, Vec& mu) {
    auto row = pred2coeffs(ctx.all, con);
    if (!row) return false;
    lambda = fresh_vars(na);
    mu = fresh_vars(nb);
    Vec m = lambda;
    m.insert(m.end(), mu.begin(), mu.end());
    Vec nonneg(lambda.begin(), lambda.begin() + static_cast<std::ptrdiff_t>(na - ctx.a.eq_rows));
    nonneg.insert(nonneg.end(), mu.begin(), mu.begin() + static_cast<std::ptrdiff_t>(nb - ctx.b.eq_rows));
    Term c = mk_compound(atoms::comma, {vector_geq_0(nonneg),
                                        mk_compound(atoms::comma, {vector_eq_vector(matrix_times_vector(cols, m), row->coeffs),
                                                                   op2("=<", dot_or_zero(m, consts), row->constant)})});
    return post_term(q, c);
  };
  Vec l1, m1, l2, m2;
  if (!farkas(op2(">=", a, b), l1, m1) || !farkas(op2("=<", a, b), l2, m2)) return std::nullopt;

  const SideRows& other = side == 'a' ? ctx.b : ctx.a;
  const Vec& u1 = side == 'a' ? m1 : l1;
  const Vec& u2 = side == 'a' ? m2 : l2;
  // The other side's two combinations: coefficient vectors over all and bounds.
  Vec g1 = matrix_times_vector(other.columns, u1), g2 = matrix_times_vector(other.columns, u2);
  Term k1 = dot_or_zero(u1, other.constants), k2 = dot_or_zero(u2, other.constants);
  auto comb = [&](const Vec& g) { return ctx.all.empty() ? mk_int(0L) : resolve(dot_or_zero(g, ctx.all)); };

  Term opposite = mk_compound(atoms::comma, {op2("=", mk_compound(atoms::minus, {k1}), k2),
                                             vector_eq_vector(vector_uminus(g1), g2)});
  Vec cs;
  if (post_term(q, opposite)) {
    if (!cube_find_val(q, u1)) return std::nullopt;
    Term eq = op2("=", comb(g1), resolve(k1));
    auto s = simplify(q, {eq});
    if (side == 'a') {
      auto one = single(s);
      if (one && is_functor(*one, intern("="), 2)) cs.push_back(op2("=\\=", arg(*one, 0), arg(*one, 1)));
    } else {
      if (!s) return std::nullopt;
      cs = *s;
    }
    return cs;
  }
  if (!cube_find_val(q, u1) || !cube_find_val(q, u2)) return std::nullopt;
  const char* rel = side == 'a' ? ">" : "=<";
  auto c1 = single(simplify(q, {op2(rel, comb(g1), resolve(k1))}));
  auto c2 = single(simplify(q, {op2(rel, comb(g2), resolve(k2))}));
  if (!c1 || !c2) return std::nullopt;
  return Vec{*c1, *c2};
}

void store_defs(const Vec& all, const std::vector<const Def*>& defs) {
  Vec ds;
  for (const Def* d : defs) ds.push_back(def_term(*d));
  store_put(Scope::user, intern("defs"), op2("-", list_term(all), list_term(ds)));
}

void apply_defs_print(std::ostream& out, Term t, const Vec& all) {
  Trail::Mark m = Trail::mark();
  Term copied = t;
  auto stored = store_get(Scope::user, intern("defs"));
  if (stored && is_functor(*stored, atoms::minus, 2)) {
    std::vector<Term> both = copy_terms(std::vector<Term>{t, list_term(all)});
    copied = both[0];
    std::vector<Term> mine, theirs, defs;
    list_elements(both[1], mine);
    list_elements(arg(*stored, 0), theirs);
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) unify(mine[i], theirs[i]);
    list_elements(arg(*stored, 1), defs);
    for (Term d : defs) {
      Term v = arg(arg(d, 0), 0);
      Term name = arg(arg(d, 1), 0);
      std::vector<Term> args;
      list_elements(arg(arg(d, 2), 0), args);
      unify(v, args.empty() ? name : mk_compound(atom_of(name), args));
    }
  }
  print(out, resolve(copied));
  Trail::undo_to(m);
}

std::optional<Term> split_axiom_instances(QueryState& q, const std::vector<Instance>& insts, VarSets sets, Vec a_side,
                                          Vec b_side, DefList& new_defs, const std::vector<const Def*>& defs) {
  struct Wrap {
    char kind;        // 'm' across the sides, 'a' or 'b' moved to that side
    Vec disjuncts;    // across: T1 > T2 of each pair whose templates differ
    Vec conditions;   // across: T1 = T2 of those pairs; a/b: the side conditions
  };
  std::vector<Wrap> wraps;
  auto a_loc = number_set(sets.a_local), b_loc = number_set(sets.b_local);

  for (const Instance& inst : insts) {
    Term x = deref(inst.x), y = deref(inst.y);
    auto ctx_a = side_rows(sets.all, a_side);
    auto ctx_b = side_rows(sets.all, b_side);
    if (!ctx_a || !ctx_b) return std::nullopt;
    SplitContext ctx{*ctx_a, *ctx_b, sets.all, sets.shared};

    bool xa = in(a_loc, x), xb = in(b_loc, x), ya = in(a_loc, y), yb = in(b_loc, y);
    if (xb && ya) {
      // Instances across the sides always have the A application first.
      throw TermException{mk_compound("split_axiom_instances", {mk_atom("b_local_first")})};
    }
    if (xa && yb) {
      Wrap w{'m', {}, {}};
      Vec new_args, printed;
      for (auto& [l, r] : inst.eqs) {
        auto g = mk_general_split(q, l, r, ctx);
        if (!g) return std::nullopt;
        new_args.push_back(g->new_arg);
        printed.push_back(op2("=", l, g->new_arg));
        if (g->disjunct) {
          w.disjuncts.push_back(*g->disjunct);
          w.conditions.push_back(*g->equality);
        }
      }
      // The premise runs from the last argument to the first; the new
      // application takes its arguments in the symbol's own order.
      std::reverse(new_args.begin(), new_args.end());
      Term v = new_var();
      new_defs.items.push_back({v, inst.name, inst.arity, new_args});
      sets.shared.push_back(v);
      sets.all.push_back(v);
      std::vector<const Def*> listed = list_order(new_defs);
      listed.insert(listed.end(), defs.begin(), defs.end());
      store_defs(sets.all, listed);
      Vec na = w.conditions, nb = w.conditions;
      na.push_back(op2("=", x, v));
      nb.push_back(op2("=", y, v));
      a_side.insert(a_side.begin(), na.begin(), na.end());
      b_side.insert(b_side.begin(), nb.begin(), nb.end());
      if (print_instances_set()) {
        apply_defs_print(*q.out, op2("-", mk_compound("if", {list_term(printed)}), mk_compound("then", {op2("=", x, v)})),
                         sets.all);
        *q.out << "\n";
      }
      wraps.push_back(std::move(w));
      continue;
    }
    // Local to one side; an instance that involves a shared application
    // belongs to the side of its local one, and one between two shared
    // applications is moved to A.
    char side;
    if ((xa || ya) && !xb && !yb) side = 'a';
    else if ((xb || yb) && !xa && !ya) side = 'b';
    else if (!xa && !xb && !ya && !yb) side = 'a';
    else throw TermException{mk_compound("split_axiom_instances", {mk_atom("unreachable_case")})};

    if (side == 'a') {
      if (print_instances_set()) {
        apply_defs_print(*q.out, op2("-", mk_compound("if", {premise_term(inst)}), mk_compound("then", {op2("=", x, y)})),
                         sets.all);
        *q.out << "\n";
      }
      a_side.insert(a_side.begin(), op2("=", x, y));
    } else {
      b_side.insert(b_side.begin(), op2("=", x, y));
    }
    Wrap w{side, {}, {}};
    for (auto& [l, r] : inst.eqs) {
      auto cs = mk_intermediate_split(q, l, r, ctx, side);
      if (!cs) return std::nullopt;
      w.conditions.insert(w.conditions.end(), cs->begin(), cs->end());
    }
    wraps.push_back(std::move(w));
  }

  auto last = interpolate_li(q, list_term(a_side), list_term(b_side));
  if (!last) return std::nullopt;
  if (!apply_defs(list_order(new_defs))) return std::nullopt;
  Term i = *last;
  for (std::size_t k = wraps.size(); k-- > 0;) {
    Wrap& w = wraps[k];
    Vec parts{i};
    if (w.kind == 'a') {
      parts.insert(parts.end(), w.conditions.begin(), w.conditions.end());
      i = mk_disj(parts);
    } else if (w.kind == 'b') {
      parts.insert(parts.end(), w.conditions.begin(), w.conditions.end());
      i = list2tuple(parts);
    } else {
      parts.insert(parts.end(), w.conditions.begin(), w.conditions.end());
      Vec d{list2tuple(parts)};
      d.insert(d.end(), w.disjuncts.begin(), w.disjuncts.end());
      i = mk_disj(d);
    }
  }
  return i;
}

}  // namespace tamsel
