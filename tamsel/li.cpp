// Every tentative step (a strictness test, a value for one variable) posts
// into the query's store and keeps what succeeds; a failed posting leaves
// the store as it was.  Trials whose effect must not stay (checking a side
// on its own, projecting) run between a trail mark and its undo.
#include "li.h"

#include "matrix.h"
#include "profiling.h"

#include <ostream>

namespace tamsel {

using namespace plat;

namespace {

Term trivial(bool truth) { return op2("=<", mk_int(1L), mk_int(truth ? 1L : 0L)); }

// Whether the constraints, posted on top of the store, are consistent.
bool consistent_alone(QueryState& q, const Vec& cs) {
  Trail::Mark m = Trail::mark();
  bool ok = inject_constraints(q, cs);
  Trail::undo_to(m);
  return ok;
}

Vec all_of(const Partition& p) {
  Vec v = p.lt;
  v.insert(v.end(), p.le.begin(), p.le.end());
  v.insert(v.end(), p.eq.begin(), p.eq.end());
  return v;
}

// Binds the variable v to the store's value for it (posted already).
void bind_value(Term v, const mpq_class& value) { bind(v, mk_rat(value)); }

}  // namespace

Term mk_omit_constraint(const Vec& xs, const Vec& c, const Vec& omit) {
  Term t = op2("=", mk_int(1L), mk_int(1L));
  for (std::size_t j = xs.size(); j-- > 0;) {
    bool omitted = false;
    for (Term o : omit) omitted |= identical(o, xs[j]);
    if (omitted) t = mk_compound(atoms::comma, {op2("=", c[j], mk_int(0L)), t});
  }
  return t;
}

std::optional<Term> interpolate_li(QueryState& q, Term a, Term b) { return interpolate_tam(q, a, b, {}); }

std::optional<Term> interpolate_tam(QueryState& q, Term a, Term b, const Vec& omit) {
  std::int64_t mark = startwatch();
  Vec xs = term_variables(std::vector<Term>{a, b});

  auto pa = partition_lt_le_eq(a);
  auto pb = partition_lt_le_eq(b);
  if (!pa || !pb) return std::nullopt;

  // A side that is empty or inconsistent on its own gives the trivial answer.
  Vec all_a = all_of(*pa), all_b = all_of(*pb);
  bool a_ok = consistent_alone(q, all_a);
  if (!a_ok) return trivial(false);
  if (!consistent_alone(q, all_b)) return trivial(true);
  if (all_a.empty() || all_b.empty()) return std::nullopt;

  // Rows: equalities, then non-strict, then strict constraints, as numbers;
  // the conditions are posted as store constraints built from them, the
  // same constraints the matrix builders' terms stand for.
  auto index = position_index(xs);
  auto rows_of = [&](const Partition& p) -> std::optional<std::vector<NumRow>> {
    std::vector<NumRow> rows;
    for (const Vec* group : {&p.eq, &p.le, &p.lt})
      for (Term c : *group) {
        auto r = num_row(index, c);
        if (!r) return std::nullopt;
        rows.push_back(std::move(*r));
      }
    return rows;
  };
  auto ra = rows_of(*pa);
  auto rb = rows_of(*pb);
  if (!ra || !rb) return std::nullopt;
  const std::size_t n = xs.size();

  Vec lambda = fresh_vars(ra->size());
  Vec mu = fresh_vars(rb->size());
  Vec c = fresh_vars(n);
  Term k = new_var();
  auto strict_part = [](const Vec& mult, const Partition& p) {
    return Vec(mult.end() - p.lt.size(), mult.end());
  };
  // mult_i >= 0 for the strict multipliers and then the non-strict ones,
  // the last first.
  auto nonneg = [](const Vec& mult, const Partition& p) {
    Vec v(mult.end() - p.lt.size(), mult.end());
    v.insert(v.end(), mult.begin() + p.eq.size(), mult.end() - p.lt.size());
    std::vector<Store::Constraint> cs;
    for (std::size_t i = v.size(); i-- > 0;) cs.push_back({Lin::var(var_id(v[i])), Store::Rel::Ge});
    return cs;
  };
  Vec lam_strict = strict_part(lambda, *pa), mu_strict = strict_part(mu, *pb);
  auto sum_of = [](const Vec& vs) {
    Lin::Expr e;
    for (Term v : vs) Lin::add_to(e, Lin::var(var_id(v)));
    return e;
  };

  // lambda.A = c and mu.B = -c, column by column from the last.
  std::vector<Lin::Expr> col_a(n), col_b(n);
  add_columns(col_a, *ra, lambda);
  add_columns(col_b, *rb, mu);
  std::vector<Store::Constraint> e_a, e_b;
  for (std::size_t j = n; j-- > 0;) {
    Lin::add_to(col_a[j], Lin::var(var_id(c[j])), -1);
    e_a.push_back({std::move(col_a[j]), Store::Rel::Eq});
    Lin::add_to(col_b[j], Lin::var(var_id(c[j])));
    e_b.push_back({std::move(col_b[j]), Store::Rel::Eq});
  }
  Lin::Expr k_term = constants_times(*ra, lambda);
  Lin::Expr m_term = constants_times(*rb, mu);
  Lin::Expr k_def = Lin::sub(Lin::var(var_id(k)), k_term);
  stopwatch("tam_constraint_preparation", mark);
  mark = startwatch();

  if (!Store::post_all(q.store, e_a) || !Store::post(q.store, {k_def, Store::Rel::Eq}) ||
      !Store::post_all(q.store, e_b) || !Store::post_all(q.store, nonneg(lambda, *pa)) ||
      !Store::post_all(q.store, nonneg(mu, *pb)) || !post_term(q, mk_omit_constraint(xs, c, omit)))
    return std::nullopt;

  // k-term + m-term =< -1, else =< 0 and a strict row with a positive
  // multiplier on one side.
  Lin::Expr km = Lin::add(k_term, m_term);
  auto at_most = [&](long bound) { return Store::Constraint{Lin::sub(km, Lin::constant(bound)), Store::Rel::Le}; };
  auto at_least_one = [&](const Vec& vs) { return Store::Constraint{Lin::sub(sum_of(vs), Lin::constant(1)), Store::Rel::Ge}; };
  const char* op = "=<";
  if (Store::post(q.store, at_most(-1))) {
    op = "=<";
  } else {
    if (!Store::post(q.store, at_most(0))) return std::nullopt;
    if (Store::post(q.store, at_least_one(lam_strict))) op = "<";
    else if (Store::post(q.store, at_least_one(mu_strict))) op = "=<";
    else return std::nullopt;
  }

  Vec kc{k};
  kc.insert(kc.end(), c.begin(), c.end());
  if (!cube_find_val(q, kc)) return std::nullopt;

  Term i0 = xs.empty() ? op2(op, mk_int(0L), resolve(k)) : op2(op, resolve(*dot_product(c, xs)), resolve(k));
  Term result;
  auto s = simplify(q, {i0});
  if (!s) result = trivial(false);
  else if (s->size() == 1) result = s->front();
  else result = trivial(true);
  stopwatch("tam_constraint_solving", mark);
  return result;
}

bool cube_find_val(QueryState& q, const Vec& vs) {
  Vec remembered;  // oldest first: the list of the search is its reverse
  for (Term v : vs) {
    Term d = deref(v);
    if (!is_var(d)) continue;
    if (Store::post(q.store, Store::Sparse{{{var_id(d), Num::Q(1)}}, Num::Q(), Store::Rel::Eq})) bind_value(d, 0);
    else remembered.push_back(d);
  }
  Vec u;
  for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) {
    Term v = *it;
    Term d = deref(v);
    if (!is_var(d)) continue;
    mpq_class val;
    if (Store::fixed_value(q.store, var_id(d), val)) bind_value(d, val);
    else u.push_back(d);
  }
  if (u.empty()) return true;

  std::vector<Lin::Var> ids;
  for (Term v : u) ids.push_back(var_id(v));
  // Takes the vertex that minimises the signed sum; binds u to it.
  auto try_pattern = [&](const std::vector<int>& sign) {
    Lin::Expr e;
    for (std::size_t i = 0; i < u.size(); ++i)
      if (sign[i] != 0) Lin::add_to(e, Lin::var(ids[i], sign[i]));
    mpq_class value;
    std::vector<mpq_class> point;
    if (Store::inf(q.store, e, ids, value, point) != Store::Inf::Attained) return false;
    std::vector<Store::Constraint> eqs;
    for (std::size_t i = 0; i < u.size(); ++i) {
      Lin::Expr x = Lin::var(ids[i]);
      x.constant = -point[i];
      eqs.push_back({std::move(x), Store::Rel::Eq});
    }
    if (!Store::post_all(q.store, eqs)) return false;
    for (std::size_t i = 0; i < u.size(); ++i) bind_value(u[i], point[i]);
    return true;
  };

  // Patterns in order: each variable +, then -, then left out; the last
  // variable varies fastest (an odometer over the digits 1, -1, 0).
  std::vector<int> sign(u.size(), 1);
  for (int tried = 0; tried < kMaxSignPatterns; ++tried) {
    if (try_pattern(sign)) return true;
    std::size_t i = u.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      sign[i] = sign[i] == 1 ? -1 : sign[i] == -1 ? 0 : 1;
      carry = sign[i] == 1;
    }
    if (carry) break;  // every pattern tried
  }
  if (try_pattern(std::vector<int>(u.size(), 0))) return true;
  *q.out << "\nfind_val/1 fails\n";
  return false;
}

std::optional<Vec> simplify(QueryState& q, const Vec& cs) {
  Vec vs = term_variables(cs);
  return project(q, vs, cs);
}

std::optional<Vec> project(QueryState& q, const Vec& vs, const Vec& cs) {
  Vec free, eqs;
  Trail::Mark m = Trail::mark();
  bool ok = inject_constraints(q, cs);
  if (ok) {
    for (Term v : vs) {
      Term d = deref(v);
      mpq_class val;
      if (!is_var(d)) continue;
      if (Store::fixed_value(q.store, var_id(d), val)) eqs.push_back(op2("=", d, mk_rat(val)));
      else free.push_back(d);
    }
  }
  Trail::undo_to(m);
  if (!ok) return std::nullopt;

  std::vector<Lin::Var> ids;
  for (Term v : free) ids.push_back(var_id(v));
  inject_constraints(q, cs);
  std::vector<Store::Constraint> dumped = Store::project(q.store, ids);
  Trail::undo_to(m);
  for (auto& c : dumped) eqs.push_back(constraint_term(c, free));
  return eqs;
}

}  // namespace tamsel

namespace tamsel {

namespace {

// The rows of a constraint list over xs, and the multiplier products of
// lambda with its columns and constants.
struct Side {
  RowMatrix m;         // rows and constants
  Vec mult;            // one multiplier per row
  Vec combination;     // mult . rows, one entry per variable
  plat::Term constant; // mult . constants
};

std::optional<Side> side_of(const Vec& xs, Term list) {
  Vec cs;
  if (!list_elements(list, cs)) return std::nullopt;
  auto m = conj2matrix(xs, cs);
  if (!m) return std::nullopt;
  Side s{*m, fresh_vars(m->rows.size()), {}, mk_int(0L)};
  if (!m->rows.empty()) {
    auto cols = transpose(m->rows);
    if (!cols) return std::nullopt;
    s.combination = matrix_times_vector(*cols, s.mult);
    s.constant = *dot_product(s.mult, m->constants);
  } else {
    s.combination.assign(xs.size(), mk_int(0L));
  }
  return s;
}

// c's entry for each data variable, 0 for one outside xs.
Vec data_entries(const Vec& xs, const Vec& c, const Vec& data_vars) {
  Vec out;
  for (Term d : data_vars) {
    Term e = mk_int(0L);
    for (std::size_t i = 0; i < xs.size(); ++i)
      if (identical(xs[i], d)) e = c[i];
    out.push_back(e);
  }
  return out;
}

// The a-side conditions of one cut: lambda >= 0, c = lambda.A, k = lambda.a.
CutConstraint a_side(const Vec& xs, const Side& a, const Vec& data_vars) {
  CutConstraint cut{{}, new_var(), {}};
  Vec c = fresh_vars(xs.size());
  cut.cs.push_back(vector_geq_0(a.mult));
  cut.cs.push_back(vector_eq_vector(c, a.combination));
  cut.cs.push_back(op2("=", cut.k, a.constant));
  cut.data_coeffs = data_entries(xs, c, data_vars);
  return cut;
}

}  // namespace

std::optional<CutConstraint> prepare_cut_constraint(Term a, Term b, const Vec& data_vars) {
  Vec xs = term_variables(std::vector<Term>{a, b});
  auto sa = side_of(xs, a);
  auto sb = side_of(xs, b);
  if (!sa || !sb) return std::nullopt;
  CutConstraint cut{{}, new_var(), {}};
  Vec c = fresh_vars(xs.size());
  cut.cs.push_back(vector_geq_0(sa->mult));
  cut.cs.push_back(vector_geq_0(sb->mult));
  cut.cs.push_back(vector_eq_vector(sa->combination, vector_uminus(sb->combination)));
  cut.cs.push_back(op2("=", op2("+", sa->constant, sb->constant), mk_int(-1L)));
  cut.cs.push_back(vector_eq_vector(c, sa->combination));
  cut.cs.push_back(op2("=", cut.k, sa->constant));
  cut.data_coeffs = data_entries(xs, c, data_vars);
  return cut;
}

std::optional<CutPair> prepare_cut_constraint_conjunctive(Term a, Term b, const Vec& data_vars) {
  Vec xs = term_variables(std::vector<Term>{a, b});
  auto a1 = side_of(xs, a);
  auto a2 = side_of(xs, a);  // the second cut over fresh multipliers
  if (!a1 || !a2) return std::nullopt;
  // The coefficient vectors are needed over all of xs, so the data
  // variables of the pair are xs itself; the caller's are read off after.
  CutPair p{a_side(xs, *a1, xs), a_side(xs, *a2, xs), new_var(), new_var(), {}};
  // The b-side conditions of a cut c.x =< k: mu >= 0, mu.B = -c, k + mu.b = -1.
  auto b_side = [&](const CutConstraint& cut) -> std::optional<Term> {
    auto sb = side_of(xs, b);
    if (!sb) return std::nullopt;
    Term g = vector_geq_0(sb->mult);
    Term e = vector_eq_vector(sb->combination, vector_uminus(cut.data_coeffs));
    Term k = op2("=", op2("+", cut.k, sb->constant), mk_int(-1L));
    return op2(",", g, op2(",", e, k));
  };
  auto b1 = b_side(p.first), b2 = b_side(p.second);
  auto nu = side_of(xs, b);
  if (!b1 || !b2 || !nu) return std::nullopt;
  p.cs = p.first.cs;
  p.cs.insert(p.cs.end(), p.second.cs.begin(), p.second.cs.end());
  p.cs.push_back(op2(";", *b1, *b2));
  p.cs.push_back(op2(">=", p.m1, mk_int(0L)));
  p.cs.push_back(op2(">=", p.m2, mk_int(0L)));
  p.cs.push_back(vector_geq_0(nu->mult));
  Vec sum;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    Term t1 = op2("*", p.m1, p.first.data_coeffs[i]);
    Term t2 = op2("*", p.m2, p.second.data_coeffs[i]);
    sum.push_back(op2("+", op2("+", t1, t2), nu->combination[i]));
  }
  p.cs.push_back(vector_eq_vector(sum, Vec(xs.size(), mk_int(0L))));
  Term k1 = op2("*", p.m1, p.first.k);
  Term k2 = op2("*", p.m2, p.second.k);
  p.cs.push_back(op2("=<", op2("+", op2("+", k1, k2), nu->constant), mk_int(-1L)));
  p.first.data_coeffs = data_entries(xs, p.first.data_coeffs, data_vars);
  p.second.data_coeffs = data_entries(xs, p.second.data_coeffs, data_vars);
  return p;
}

void fast_interpolate_li(QueryState& q, Term a, Term b) {
  Vec va = term_variables(a), vb = term_variables(b);
  Vec common;
  for (Term v : va)
    for (Term w : vb)
      if (identical(v, w)) common.push_back(v);
  Vec ca, cb;
  if (!list_elements(a, ca) || !list_elements(b, cb)) throw TermException{mk_compound("fast_interpolate_li", {a, b})};
  auto pa = project(q, common, ca);
  auto pb = project(q, common, cb);
  (void)pa;
  (void)pb;
  Term name = mk_compound("/", {mk_atom("interpolate_projections"), mk_int(3L)});
  Term ex = mk_compound("existence_error", {mk_atom("procedure"), name});
  throw TermException{mk_compound("error", {ex, mk_atom("fast_interpolate_li")})};
}

}  // namespace tamsel
