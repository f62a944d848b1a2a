// Builders only: nothing here posts or reads the store.
#include "matrix.h"

namespace tamsel {

using namespace plat;

// Pairs past the shorter vector are dropped, so [x, y] and [a, b, c] give (y = a... no: (y = b , x
// = a); with no pair at all the result is the always-true 1 = 1.
Term vector_eq_vector(const Vec& u, const Vec& w) {
  Term t = nullptr;
  // Built from the first pair outwards, so the last pair ends up first.
  for (std::size_t i = 0; i < u.size() && i < w.size(); ++i) {
    Term e = op2("=", u[i], w[i]);
    t = t ? mk_compound(atoms::comma, {e, t}) : e;
  }
  return t ? t : op2("=", mk_int(1L), mk_int(1L));
}

Term vector_geq_0(const Vec& u) {
  Term t = nullptr;
  for (Term x : u) {
    Term e = op2(">=", x, mk_int(0L));
    t = t ? mk_compound(atoms::comma, {e, t}) : e;
  }
  return t ? t : op2("=", mk_int(1L), mk_int(1L));
}

// Nothing when either vector is empty; otherwise the last pair is innermost on the left, so for
// three pairs the sum is ((u2*w2 + u1*w1) + u0*w0).
std::optional<Term> dot_product(const Vec& u, const Vec& w) {
  std::size_t n = std::min(u.size(), w.size());
  if (n == 0) return std::nullopt;
  Term t = op2("*", u[n - 1], w[n - 1]);
  for (std::size_t i = n - 1; i-- > 0;) t = op2("+", t, op2("*", u[i], w[i]));
  return t;
}

Vec matrix_times_vector(const Matrix& m, const Vec& u) {
  Vec out;
  out.reserve(m.size());
  for (const Vec& row : m) {
    auto d = dot_product(row, u);
    // A row or vector with no entries gives a 0 element, so the result always has one element per
    // row.
    out.push_back(d ? *d : mk_int(0L));
  }
  return out;
}

Vec vector_uminus(const Vec& u) {
  Vec out;
  out.reserve(u.size());
  for (Term x : u) out.push_back(mk_compound(atoms::minus, {x}));
  return out;
}

// The sum always ends in the literal 0, so [a, b] gives a + (b + 0) and an empty vector gives 0.
Term sum_vector(const Vec& u) {
  Term t = mk_int(0L);
  for (std::size_t i = u.size(); i-- > 0;) t = op2("+", u[i], t);
  return t;
}

// The first row's width fixes the column count; a row of another width gives nothing, except that
// a zero-width first row returns one empty row without checking the others.
std::optional<Matrix> transpose(const Matrix& m) {
  if (m.empty()) return std::nullopt;
  std::size_t cols = m.front().size();
  if (cols == 0) return Matrix{Vec{}};
  Matrix out(cols, Vec(m.size()));
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i].size() != cols) return std::nullopt;
    for (std::size_t j = 0; j < cols; ++j) out[j][i] = m[i][j];
  }
  return out;
}

// One row per constraint in the order of cs; a single constraint that pred2coeffs cannot read
// fails the whole matrix.
std::optional<RowMatrix> conj2matrix(const Vec& xs, const Vec& cs) {
  RowMatrix rm;
  for (Term c : cs) {
    auto row = pred2coeffs(xs, c);
    if (!row) return std::nullopt;
    rm.rows.push_back(std::move(row->coeffs));
    rm.constants.push_back(row->constant);
  }
  return rm;
}

std::optional<RowMatrix> command2matrix(const Vec& xs, Term goal) {
  goal = deref(goal);
  // One {...} wrapper is removed before the comma tuple is flattened.
  if (is_functor(goal, atoms::curly, 1)) goal = arg(goal, 0);
  return conj2matrix(xs, tuple2flatlist(goal));
}

// Bound entries are skipped but still take up a position; for a repeated variable emplace keeps
// its first position.
std::unordered_map<Lin::Var, std::size_t> position_index(const Vec& all) {
  std::unordered_map<Lin::Var, std::size_t> index;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Term v = deref(all[i]);
    if (is_var(v)) index.emplace(var_id(v), i);
  }
  return index;
}

std::optional<NumRow> num_row(const std::unordered_map<Lin::Var, std::size_t>& index, Term c) {
  auto rel = relation_of(c);
  if (!rel) return std::nullopt;
  c = deref(c);
  Term l = arg(c, 0), r = arg(c, 1);
  // Swapping makes every relation read l - r against 0 the way < and =< do: x >= 3 becomes 3 - x,
  // giving coefficient -1 at x's position and constant -3.
  if (*rel == Store::Rel::Gt || *rel == Store::Rel::Ge) std::swap(l, r);
  Lin::Expr d = Lin::sub(term_linear(l), term_linear(r));
  NumRow row;
  row.coef.reserve(d.coef.size());
  for (auto& [id, k] : d.coef) {
    auto it = index.find(id);
    if (it == index.end()) throw_unknown_input(c);  // a variable outside all
    row.coef.emplace_back(it->second, std::move(k));
  }
  row.constant = -d.constant;
  return row;
}

// Each cols[j] gathers the multiplier of row i times that row's coefficient at column j; cols
// needs an entry for every column index in the rows, and multipliers needs at least one term per
// row. A sum that cancels to 0 is erased, so the columns keep only their non-zero entries.
void add_columns(std::vector<Lin::Expr>& cols, const std::vector<NumRow>& rows, const Vec& multipliers) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Lin::Var m = var_id(multipliers[i]);
    for (auto& [j, k] : rows[i].coef) {
      auto [it, fresh] = cols[j].coef.emplace(m, k);
      if (fresh) continue;
      it->second += k;
      if (it->second == 0) cols[j].coef.erase(it);
    }
  }
}

// Rows with a zero constant add nothing, so the result holds only the multipliers of rows with
// non-zero constants.
Lin::Expr constants_times(const std::vector<NumRow>& rows, const Vec& multipliers) {
  Lin::Expr e;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].constant != 0) Lin::add_to(e, Lin::var(var_id(multipliers[i]), rows[i].constant));
  return e;
}

Vec fresh_vars(std::size_t n) {
  Vec out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(new_var());
  return out;
}

}  // namespace tamsel

namespace tamsel {

namespace {

// The conjunction of op(u_i, w_i), last pair first; 1 = 1 when empty.
Term pairwise(const char* op, const Vec& u, const Vec& w) {
  Term t = nullptr;
  for (std::size_t i = 0; i < u.size() && i < w.size(); ++i) {
    Term e = op2(op, u[i], w[i]);
    t = t ? mk_compound(atoms::comma, {e, t}) : e;
  }
  return t ? t : op2("=", mk_int(1L), mk_int(1L));
}

Vec elementwise(const char* op, const Vec& u, const Vec& w) {
  Vec out;
  for (std::size_t i = 0; i < u.size() && i < w.size(); ++i) out.push_back(op2(op, u[i], w[i]));
  return out;
}

}  // namespace

// An empty u gives the always-true 1 = 1.
Term vector_eq_0(const Vec& u) { return pairwise("=", u, Vec(u.size(), mk_int(0L))); }
Term vector_lt_vector(const Vec& u, const Vec& w) { return pairwise("<", u, w); }
Term vector_leq_vector(const Vec& u, const Vec& w) { return pairwise("=<", u, w); }

Term matrix_times_vector_eq_vector(const Matrix& m, const Vec& u, const Vec& w) {
  return vector_eq_vector(matrix_times_vector(m, u), w);
}

// Every entry is a separate fresh variable, created row by row.
Matrix matrix_create(std::size_t rows, std::size_t cols) {
  Matrix m;
  for (std::size_t i = 0; i < rows; ++i) m.push_back(fresh_vars(cols));
  return m;
}

Vec vector_scal_product(Term k, const Vec& u) {
  Vec out;
  for (Term x : u) out.push_back(op2("*", k, x));
  return out;
}

Matrix matrix_scal_product(Term k, const Matrix& m) {
  Matrix out;
  for (const Vec& row : m) out.push_back(vector_scal_product(k, row));
  return out;
}

Vec vector_diff(const Vec& u, const Vec& w) { return elementwise("-", u, w); }
Vec vector_sum(const Vec& u, const Vec& w) { return elementwise("+", u, w); }

// Both the number of rows and each row's length are cut to the shorter operand.
Matrix matrix_sum(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(vector_sum(a[i], b[i]));
  return out;
}

std::optional<Term> scal_product(const Vec& u, const Vec& w) { return dot_product(u, w); }

}  // namespace tamsel
