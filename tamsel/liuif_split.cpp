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
//
// What a step posts (its Farkas conditions over fresh multipliers and
// template coefficients, and the values found for them) is taken back
// before the next step: its terms come out as numbers over the data
// variables, and no later posting names one of its variables, so the
// store's answers to the later steps are the same without it, and the
// store stays the size of one step instead of growing with every step.
#include "liuif_split.h"

#include "GlobalStore.h"
#include "Print.h"
#include "li.h"
#include "linear_template.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>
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

std::optional<SideRows> side_rows(const std::unordered_map<Lin::Var, std::size_t>& index, const Vec& side) {
  auto p = partition_lt_le_eq(list_term(side));
  if (!p) return std::nullopt;
  SideRows r;
  for (const Vec* group : {&p->lt, &p->le, &p->eq})
    for (Term c : *group) {
      auto row = num_row(index, c);
      if (!row) return std::nullopt;
      r.rows.push_back(std::move(*row));
    }
  r.eq_rows = p->eq.size();
  return r;
}

std::vector<Store::Sparse> farkas_constraints(std::size_t n, std::initializer_list<FarkasPart> parts,
                                             const std::vector<std::pair<std::size_t, Lin::Expr>>& coeffs,
                                             const Lin::Expr& free) {
  // Column j: the multipliers times the entries of variable j, minus its
  // coefficient, = 0; columns with no entry and no coefficient hold
  // trivially and are left out.  Only the columns with an entry or a
  // coefficient are made: the rows are sparse and `all` is long.  All
  // terms go into one list, sorted by column (the last first) and then by
  // variable, and each column is summed from its run, in the store's
  // inline numbers; a coefficient's constant goes in as the variable
  // `constant_slot`, which sorts first.
  struct Entry {
    std::size_t j;  // the column
    Lin::Var v;     // the variable, or constant_slot
    Num::Q k;       // its coefficient
  };
  constexpr Lin::Var constant_slot = std::numeric_limits<Lin::Var>::min();
  std::vector<Entry> es;
  std::size_t nonneg = 0;  // inequality rows
  {
    std::size_t total = 0;
    for (const FarkasPart& part : parts)
      for (const NumRow& row : part.side->rows) total += row.coef.size();
    for (auto& [j, e] : coeffs) total += e.coef.size() + 1;
    es.reserve(total);
  }
  for (const FarkasPart& part : parts) {
    const std::vector<NumRow>& rows = part.side->rows;
    nonneg += rows.size() - part.side->eq_rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Lin::Var m = var_id((*part.multipliers)[i]);
      for (auto& [j, k] : rows[i].coef) es.push_back({j, m, Num::Q(k)});
    }
  }
  for (auto& [j, e] : coeffs) {
    for (auto& [v, k] : e.coef) Num::neg(es.emplace_back(Entry{j, v, Num::Q(k)}).k);
    if (sgn(e.constant) != 0) Num::neg(es.emplace_back(Entry{j, constant_slot, Num::Q(e.constant)}).k);
  }
  std::sort(es.begin(), es.end(), [](const Entry& x, const Entry& y) { return x.j != y.j ? x.j > y.j : x.v < y.v; });
  std::vector<Store::Sparse> cs;
  cs.reserve(nonneg + es.size() + 1);
  // Multipliers of inequality rows >= 0, the last first.
  for (auto part = std::rbegin(parts); part != std::rend(parts); ++part) {
    const Vec& m = *part->multipliers;
    for (std::size_t i = part->side->rows.size() - part->side->eq_rows; i-- > 0;)
      cs.push_back({{{var_id(m[i]), Num::Q(1)}}, Num::Q(), Store::Rel::Ge});
  }
  // The columns, from the last to the first.
  for (std::size_t at = 0; at < es.size();) {
    const std::size_t j = es[at].j;
    std::size_t end = at;
    while (end < es.size() && es[end].j == j) ++end;
    Store::Sparse c{{}, Num::Q(), Store::Rel::Eq};
    c.coef.reserve(end - at);
    for (; at < end; ++at) {
      Entry& e = es[at];
      if (e.v == constant_slot) Num::add(c.constant, e.k);
      else if (!c.coef.empty() && c.coef.back().first == e.v) Num::add(c.coef.back().second, e.k);
      else c.coef.emplace_back(e.v, std::move(e.k));
    }
    if (j >= n) continue;
    std::erase_if(c.coef, [](const std::pair<Lin::Var, Num::Q>& x) { return Num::is_zero(x.second); });
    if (c.coef.empty() && Num::is_zero(c.constant)) continue;
    cs.push_back(std::move(c));
  }
  // The multipliers times the constants =< free.
  Lin::Expr k;
  for (const FarkasPart& part : parts) Lin::add_to(k, constants_times(part.side->rows, *part.multipliers));
  Lin::add_to(k, free, -1);
  cs.push_back(Store::as_sparse({std::move(k), Store::Rel::Le}));
  return cs;
}

bool post_farkas(QueryState& q, std::size_t n, std::initializer_list<FarkasPart> parts,
                 const std::vector<std::pair<std::size_t, Lin::Expr>>& coeffs, const Lin::Expr& free) {
  return Store::post_all(q.store, farkas_constraints(n, parts, coeffs, free));
}

CommonExp common_exp_over(const Vec& xs) {
  CommonExp c;
  c.coeffs = fresh_vars(xs.size() + 1);
  Term t = c.coeffs.back();
  for (std::size_t i = xs.size(); i-- > 0;) {
    Term product = op2("*", c.coeffs[i], xs[i]);
    t = op2("+", product, t);
  }
  c.t = t;
  return c;
}

Lin::Poly template_poly(const CommonExp& t, const Vec& xs) {
  Lin::Poly p;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    Term x = deref(xs[i]);
    if (!is_var(x)) return term_poly(t.t, false);
    Lin::Var a = var_id(t.coeffs[i]), b = var_id(x);
    if (a == b) return term_poly(t.t, false);
    Lin::Powers product = a < b ? Lin::Powers{{a, 1}, {b, 1}} : Lin::Powers{{b, 1}, {a, 1}};
    if (!p.terms.emplace(std::move(product), 1).second) return term_poly(t.t, false);  // a variable twice
  }
  if (!p.terms.emplace(Lin::Powers{{var_id(t.coeffs.back()), 1}}, 1).second) return term_poly(t.t, false);
  return p;
}

CommonExp mk_common_exp(const Vec& all, const Vec& shared) {
  auto sh = number_set(shared);
  Vec xs;
  for (Term v : all)
    if (in(sh, v)) xs.push_back(v);
  return common_exp_over(xs);
}

Term mk_disj(const Vec& xs) {
  Term t = xs.back();
  for (std::size_t i = xs.size() - 1; i-- > 0;) t = mk_compound(atoms::semicolon, {xs[i], t});
  return t;
}

namespace {

// The template condition con is not linear: the store rejects the first
// coefficient term of the condition (columns from the last, then the free
// term) that is not linear, with the error it raises.
[[noreturn]] void reject_template(const Vec& all, Term con) {
  auto t = parse_linear_template(all, con);
  if (t) {
    for (std::size_t j = t->coeffs.size(); j-- > 0;) term_linear(t->coeffs[j]);
    term_linear(t->free);
  }
  throw std::logic_error("a template that is not linear was read as linear");
}

// -e.
Lin::Expr neg(const Lin::Expr& e) { return Lin::scale(e, -1); }

// The combination u.(other side's rows) as numbers: the coefficient of each
// variable of all (by position) and the bound; u holds the values the
// multipliers were given.
struct Combination {
  std::vector<mpq_class> g;  // one per variable of all
  mpq_class k;               // the bound
};
Combination combination(const SideRows& side, const std::vector<mpq_class>& u, std::size_t n) {
  Combination c{std::vector<mpq_class>(n), 0};
  mpq_class t;
  for (std::size_t i = 0; i < side.rows.size(); ++i) {
    if (sgn(u[i]) == 0) continue;
    for (auto& [j, k] : side.rows[i].coef) {
      t = k * u[i];
      c.g[j] += t;
    }
    t = side.rows[i].constant * u[i];
    c.k += t;
  }
  return c;
}

// The symbolic combination of the other side's rows with the multipliers u,
// as one expression per variable of all and the bound (before values are
// chosen).
struct SymbolicCombination {
  std::vector<Lin::Expr> g;  // one per variable of all
  Lin::Expr k;               // the bound
};
SymbolicCombination symbolic_combination(const SideRows& side, const Vec& u, std::size_t n) {
  SymbolicCombination c{std::vector<Lin::Expr>(n), {}};
  for (std::size_t i = 0; i < side.rows.size(); ++i) {
    Lin::Var m = var_id(u[i]);
    for (auto& [j, k] : side.rows[i].coef) c.g[j].coef.emplace_hint(c.g[j].coef.end(), m, k);
    if (side.rows[i].constant != 0) c.k.coef.emplace_hint(c.k.coef.end(), m, side.rows[i].constant);
  }
  return c;
}

// The values the multipliers were bound to.  False when one is still free.
bool values_of(const Vec& u, std::vector<mpq_class>& out) {
  out.assign(u.size(), 0);
  for (std::size_t i = 0; i < u.size(); ++i)
    if (!number_value(deref(u[i]), out[i])) return false;
  return true;
}

// g.x over all, nested to the left from the last variable as dot_product
// builds it (so its variables come last one first), or 0 without variables.
Term comb_term(const std::vector<mpq_class>& g, const Vec& all) {
  if (all.empty()) return mk_int(0L);
  Vec gs;
  gs.reserve(g.size());
  for (const mpq_class& x : g) gs.push_back(mk_rat(x));
  return *dot_product(gs, all);
}

}  // namespace

std::optional<GeneralSplit> mk_general_split(QueryState& q, Term a, Term b, const SplitContext& ctx) {
  // ctx.shared is the shared variables in the order of ctx.all (see
  // SplitContext), so the templates are mk_common_exp(ctx.all, ctx.shared).
  CommonExp t1 = common_exp_over(ctx.shared);
  CommonExp t2 = common_exp_over(ctx.shared);
  // A implies a =< T1; B implies T1 =< b; A implies a >= T2; B implies T2 >= b.
  // Each condition reads the difference of its two sides; the templates and
  // the arguments are read once (an argument that is not arithmetic raises
  // its error when its first condition is read, as reading the whole
  // constraint does).
  struct Cond {
    const SideRows* side;  // the side that implies it
    Term con;              // the constraint
    Term arg;              // its premise argument
    bool arg_first;        // whether the difference is arg - template
    const Lin::Poly* tmpl; // the template's polynomial
  };
  Lin::Poly p1 = template_poly(t1, ctx.shared), p2 = template_poly(t2, ctx.shared);
  const Cond conds[] = {
      {&ctx.a, op2("=<", a, t1.t), a, true, &p1},
      {&ctx.b, op2("=<", t1.t, b), b, false, &p1},
      {&ctx.a, op2(">=", a, t2.t), a, false, &p2},
      {&ctx.b, op2(">=", t2.t, b), b, true, &p2},
  };
  std::optional<Lin::Poly> pa, pb;
  for (const Cond& c : conds) {
    std::optional<Lin::Poly>& pv = c.arg == a ? pa : pb;
    if (!pv) pv = term_poly(c.arg, false);
    LinearTemplateForm tmpl =
        c.arg_first ? linear_template_form(ctx.index, *pv, *c.tmpl) : linear_template_form(ctx.index, *c.tmpl, *pv);
    Vec mult = fresh_vars(c.side->rows.size());
    if (!tmpl.linear) reject_template(ctx.all, c.con);
    if (!post_farkas(q, ctx.all.size(), {{c.side, &mult}}, tmpl.coeffs, tmpl.free)) return std::nullopt;
  }
  // P = Q coefficient-wise, the last pair first.
  std::vector<Store::Sparse> same;
  same.reserve(t1.coeffs.size());
  for (std::size_t i = t1.coeffs.size(); i-- > 0;) same.push_back(Store::equal(var_id(t1.coeffs[i]), var_id(t2.coeffs[i])));
  bool coincide = Store::post_all(q.store, std::move(same));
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
  const std::size_t n = ctx.all.size();
  // A and B together imply con, with multipliers (lambda over A's rows, mu
  // over B's).
  auto farkas = [&](Term con, Vec& lambda, Vec& mu) {
    auto row = num_row(ctx.index, con);
    if (!row) return false;
    lambda = fresh_vars(ctx.a.rows.size());
    mu = fresh_vars(ctx.b.rows.size());
    std::vector<std::pair<std::size_t, Lin::Expr>> coeffs;
    for (auto& [j, k] : row->coef) coeffs.emplace_back(j, Lin::constant(k));
    return post_farkas(q, n, {{&ctx.a, &lambda}, {&ctx.b, &mu}}, coeffs, Lin::constant(row->constant));
  };
  Vec l1, m1, l2, m2;
  if (!farkas(op2(">=", a, b), l1, m1) || !farkas(op2("=<", a, b), l2, m2)) return std::nullopt;

  const SideRows& other = side == 'a' ? ctx.b : ctx.a;
  const Vec& u1 = side == 'a' ? m1 : l1;
  const Vec& u2 = side == 'a' ? m2 : l2;

  // The other side's two parts are opposite: -k1 = k2, and -g1 = g2 for
  // each variable from the last to the first.
  std::vector<Store::Constraint> opposite;
  {
    SymbolicCombination s1 = symbolic_combination(other, u1, n), s2 = symbolic_combination(other, u2, n);
    opposite.push_back({Lin::sub(neg(s1.k), s2.k), Store::Rel::Eq});
    for (std::size_t j = n; j-- > 0;) {
      Lin::Expr e = Lin::sub(neg(s1.g[j]), s2.g[j]);
      if (Lin::is_constant(e) && e.constant == 0) continue;
      opposite.push_back({std::move(e), Store::Rel::Eq});
    }
  }
  // The combination with u's values, as the term g.x and the bound k.
  auto comb = [&](const Vec& u, Term& gx, Term& k) {
    std::vector<mpq_class> vals;
    if (!values_of(u, vals)) throw std::logic_error("a multiplier without a value");
    Combination c = combination(other, vals, n);
    gx = comb_term(c.g, ctx.all);
    k = mk_rat(c.k);
  };
  Vec cs;
  if (Store::post_all(q.store, opposite)) {
    if (!cube_find_val(q, u1)) return std::nullopt;
    Term g1, k1;
    comb(u1, g1, k1);
    auto s = simplify(q, {op2("=", g1, k1)});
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
  Term g1, k1, g2, k2;
  comb(u1, g1, k1);
  comb(u2, g2, k2);
  auto c1 = single(simplify(q, {op2(rel, g1, k1)}));
  auto c2 = single(simplify(q, {op2(rel, g2, k2)}));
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
  // user:defs is read only by apply_defs_print, so the extended pair is
  // written when a line is printed and when the walk ends, not at every new
  // definition: the stored value is the same at each point where it is
  // read.  Nothing the walk binds occurs in it.  Writing needs memory, so
  // it is done by the returns (`give_up` on the failing ones), never by a
  // destructor: a query abandoned by an exception is not read again.
  struct DefsDue {
    const Vec& all;            // the extended variable list
    const DefList& new_defs;   // the new definitions
    const std::vector<const Def*>& defs;  // the query's own definitions
    bool due = false;          // whether user:defs lags behind
    void write() {
      if (!due) return;
      std::vector<const Def*> listed = list_order(new_defs);
      listed.insert(listed.end(), defs.begin(), defs.end());
      store_defs(all, listed);
      due = false;
    }
    // Brings user:defs up to date for a walk that fails.
    std::optional<Term> give_up() {
      write();
      return std::nullopt;
    }
  };
  auto a_loc = number_set(sets.a_local), b_loc = number_set(sets.b_local);

  // The context of every instance is that of the current side lists.  The
  // rows are read from the lists once, at the first instance; after that
  // only the facts put at the front since are read, and their rows go to
  // the front of the equality rows, where reading the whole list would
  // put them.
  SplitContext ctx;
  ctx.all = std::move(sets.all);
  {
    // The shared variables in the order of all: what mk_common_exp picks.
    auto sh = number_set(sets.shared);
    for (Term v : ctx.all)
      if (in(sh, v)) ctx.shared.push_back(v);
  }
  ctx.index = position_index(ctx.all);
  DefsDue defs_due{ctx.all, new_defs, defs};
  bool have_rows = false;
  Vec new_a, new_b;  // facts put at the front of each side since its rows were read, in list order
  auto read_new = [&](SideRows& rows, Vec& facts) {
    std::vector<NumRow> fresh;
    for (Term c : facts) {
      auto r = num_row(ctx.index, c);
      if (!r) return false;
      fresh.push_back(std::move(*r));
    }
    auto at = rows.rows.end() - static_cast<std::ptrdiff_t>(rows.eq_rows);
    rows.rows.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    rows.eq_rows += fresh.size();
    facts.clear();
    return true;
  };
  // Puts the facts (in list order) at the front of a side.
  auto put_front = [](Vec& side, Vec& facts_since, const Vec& facts) {
    side.insert(side.begin(), facts.begin(), facts.end());
    facts_since.insert(facts_since.begin(), facts.begin(), facts.end());
  };

  for (const Instance& inst : insts) {
    // Everything this step posts and binds is taken back when it ends.
    // The undo is called, not left to a destructor: undoing the store may
    // allocate, and a step left by an exception or a failure is taken back
    // by the query's own guard instead.
    const Trail::Mark step = Trail::mark();
    Term x = deref(inst.x), y = deref(inst.y);
    if (!have_rows) {
      auto ra = side_rows(ctx.index, a_side);
      if (!ra) return defs_due.give_up();
      auto rb = side_rows(ctx.index, b_side);
      if (!rb) return defs_due.give_up();
      ctx.a = std::move(*ra);
      ctx.b = std::move(*rb);
      have_rows = true;
    } else if (!read_new(ctx.a, new_a) || !read_new(ctx.b, new_b)) {
      return defs_due.give_up();
    }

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
        if (!g) return defs_due.give_up();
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
      ctx.shared.push_back(v);
      ctx.index.emplace(var_id(v), ctx.all.size());
      ctx.all.push_back(v);
      defs_due.due = true;
      Vec na = w.conditions, nb = w.conditions;
      na.push_back(op2("=", x, v));
      nb.push_back(op2("=", y, v));
      put_front(a_side, new_a, na);
      put_front(b_side, new_b, nb);
      if (print_instances_set()) {
        defs_due.write();
        apply_defs_print(*q.out, op2("-", mk_compound("if", {list_term(printed)}), mk_compound("then", {op2("=", x, v)})),
                         ctx.all);
        *q.out << "\n";
      }
      wraps.push_back(std::move(w));
      Trail::undo_to(step);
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
        defs_due.write();
        apply_defs_print(*q.out, op2("-", mk_compound("if", {premise_term(inst)}), mk_compound("then", {op2("=", x, y)})),
                         ctx.all);
        *q.out << "\n";
      }
      put_front(a_side, new_a, {op2("=", x, y)});
    } else {
      put_front(b_side, new_b, {op2("=", x, y)});
    }
    Wrap w{side, {}, {}};
    for (auto& [l, r] : inst.eqs) {
      auto cs = mk_intermediate_split(q, l, r, ctx, side);
      if (!cs) return defs_due.give_up();
      w.conditions.insert(w.conditions.end(), cs->begin(), cs->end());
    }
    wraps.push_back(std::move(w));
    Trail::undo_to(step);
  }

  defs_due.write();  // before apply_defs binds the new variables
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
