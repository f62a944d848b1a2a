// The simplex behind the constraint store.
//
// Bounded-variable form: each constraint is turned into a bound on one
// column, either the caller's variable itself (a constraint on one variable)
// or a slack column defined as a linear form over the caller's variables.
// Forms that differ by a factor share one slack, so x - y < 1 and
// 2y - 2x =< 4 bound the same column from both sides.  Rows express the basic
// columns through the non-basic ones; the assignment always satisfies the
// rows, and `check` moves it, pivot by pivot, until every column is inside
// its bounds or a row proves that none can be.
//
// Strictness is exact: a strict bound x < c is the bound x =< c - delta, for
// delta a positive infinitesimal, and values are pairs r + d*delta compared
// lexicographically.
//
// Pivots change the representation, never the set of solutions, so they are
// not recorded on the trail.  What is recorded is every change to the
// solutions: a bound, a new column, an accepted constraint.  Undoing a new
// column takes it out of the tableau by pivoting it into a row and dropping
// that row, which leaves the rows equivalent to the definitions that remain.
//
// Each column keeps the number of rows whose right side holds it (`occ`), so
// the sparse-column rule of `check` reads a count instead of searching
// every row for every candidate, and a list of the rows that may hold it
// (`may_hold`): every row that gains the column is added, and entries left
// behind by a cancelled entry or a moved row are dropped when the list is
// read.  A pivot, an update or the ratio test visits the rows the list names
// instead of searching the whole tableau; the rows holding a column are the
// same set either way, so nothing else changes.
//
// Rows are flat: a sorted array of columns beside an array of numbers, with
// one common denominator per row while the numerators fit in 64 bits (see
// "Row numbers" below).  Values and bounds are inline rationals (Number.h).
// A pivot substitutes its row into each other row by one merge walk into a
// reused scratch row.  `check` looks for the smallest basic column outside
// its bounds only among the columns whose value or bounds changed since they
// were last seen inside (`suspects`); every other column is still inside,
// so it picks the same column as a scan of all basic columns.
//
// `minimise` chooses the entering and leaving columns by smallest index
// (Bland), which rules out cycling on degenerate problems.  `check` starts
// with a bounded number of pivots that favour sparse columns (far fewer
// pivots on the dense Farkas systems) and then falls back to Bland's rule, so
// it terminates as well.
#include "Store.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace Store {

// ---------------------------------------------------------------------------
// Values r + d*delta.

static bool operator<(const DeltaQ& a, const DeltaQ& b) {
  int c = cmp(a.r, b.r);  // one comparison of the real parts decides unless they are equal
  return c < 0 || (c == 0 && a.d < b.d);
}
static bool operator==(const DeltaQ& a, const DeltaQ& b) { return a.r == b.r && a.d == b.d; }
static DeltaQ operator+(const DeltaQ& a, const DeltaQ& b) { return {a.r + b.r, a.d + b.d}; }
static DeltaQ operator-(const DeltaQ& a, const DeltaQ& b) { return {a.r - b.r, a.d - b.d}; }
static DeltaQ operator*(const mpq_class& k, const DeltaQ& a) { return {k * a.r, k * a.d}; }

// The same order and arithmetic on the solver's own values.
static bool operator<(const Val& a, const Val& b) {
  int c = Num::cmp(a.r, b.r);
  return c < 0 || (c == 0 && Num::cmp(a.d, b.d) < 0);
}

static DeltaQ as_delta(const Val& v) {
  DeltaQ q;
  Num::get(q.r, v.r);
  Num::get(q.d, v.d);
  return q;
}

// a - b.
static Val minus(const Val& a, const Val& b) {
  Val r = b;
  Num::neg(r.r);
  Num::neg(r.d);
  Num::add(r.r, a.r);
  Num::add(r.d, a.d);
  return r;
}

// x += c * y, in place (tmp is scratch; x may not alias y).
static void add_scaled(Val& x, const Num::Q& c, const Val& y, Num::Q& tmp) {
  Num::addmul(x.r, c, y.r, tmp);
  Num::addmul(x.d, c, y.d, tmp);
}

// ---------------------------------------------------------------------------
// Columns and rows.

static int n_cols(const Solver& s) { return static_cast<int>(s.val.size()); }

// The place of column k in the row, or -1 when the row does not hold it.
static int find(const Row& row, int k) {
  auto it = std::lower_bound(row.col.begin(), row.col.end(), k);
  return it != row.col.end() && *it == k ? static_cast<int>(it - row.col.begin()) : -1;
}

// ---------------------------------------------------------------------------
// Row numbers.  The rows of the dense Farkas systems hold fractions whose
// denominators share most of their factors, so a row keeps one common
// denominator and integer numerators: adding a multiple of one row to
// another is then two products and a sum per entry, with one gcd pass over
// the result, instead of a gcd per entry.  Where the common form would
// overflow, the rows involved fall back to numbers held one by one, and a
// result that fits is gathered into the common form again.

static void coef_at(const Row& row, size_t i, Num::Q& out) {
  if (row.den == 0) {
    out = row.val[i];
    return;
  }
  const std::int64_t n = row.num[i];
  if (row.den == 1) {
    Num::put(out, n, 1);
    return;
  }
  const auto g = static_cast<std::int64_t>(Num::gcd(Num::magnitude(n), static_cast<std::uint64_t>(row.den)));
  Num::put(out, n / g, row.den / g);
}

Num::Q coefficient(const Row& row, size_t i) {
  Num::Q q;
  coef_at(row, i, q);
  return q;
}

// Exact division by a fixed g = 2^shift * odd: a multiple of g is divided
// by a shift and a product with the inverse of the odd part modulo 2^64,
// and m is a multiple exactly when that product is at most (2^64-1) / odd.
struct ExactDivisor {
  int shift;          // the power of 2 in g
  std::uint64_t inv;  // inverse of g's odd part modulo 2^64
  std::uint64_t lim;  // (2^64 - 1) / g's odd part
  explicit ExactDivisor(std::uint64_t g) : shift(__builtin_ctzll(g)) {
    const std::uint64_t odd = g >> shift;
    inv = odd;  // correct to 3 bits; each step doubles the correct bits
    for (int i = 0; i < 5; ++i) inv *= 2 - odd * inv;
    lim = UINT64_MAX / odd;
  }
  bool divides(std::uint64_t m) const { return (m & ((std::uint64_t(1) << shift) - 1)) == 0 && (m >> shift) * inv <= lim; }
  std::int64_t div(std::int64_t m) const { return static_cast<std::int64_t>(static_cast<std::uint64_t>(m >> shift) * inv); }
};

// Divides the numerators of a common-denominator row and its denominator
// by their gcd.  Once the running gcd has reached the row's content, the
// remaining numerators are multiples of it, tested by one product each.
static void reduce(Row& row) {
  std::uint64_t g = static_cast<std::uint64_t>(row.den);
  if (g == 1) return;
  ExactDivisor by(g);
  for (const std::int64_t n : row.num) {
    const std::uint64_t m = Num::magnitude(n);
    if (by.divides(m)) continue;
    g = Num::gcd(g, m);
    if (g == 1) return;
    by = ExactDivisor(g);
  }
  for (std::int64_t& n : row.num) n = by.div(n);
  row.den = by.div(row.den);
}

// The row in numbers held one by one.
static void spread(Row& row) {
  if (row.den == 0) return;
  row.val.resize(row.num.size());
  for (size_t i = 0; i < row.num.size(); ++i) coef_at(row, i, row.val[i]);
  row.num.clear();
  row.den = 0;
}

// The row over one common denominator when every number is inline and the
// least common multiple of their denominators and every numerator fit.
static void gather(Row& row) {
  if (row.den != 0) return;
  std::int64_t l = 1;
  for (const Num::Q& v : row.val) {
    if (v.is_big()) return;
    const auto g = static_cast<std::int64_t>(Num::gcd(static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(v.d)));
    if (__builtin_mul_overflow(l / g, v.d, &l)) return;
  }
  for (const Num::Q& v : row.val) {
    std::int64_t n;
    if (__builtin_mul_overflow(v.n, l / v.d, &n) || n == INT64_MIN) return;
  }
  row.num.resize(row.val.size());
  for (size_t i = 0; i < row.val.size(); ++i) row.num[i] = row.val[i].n * (l / row.val[i].d);
  row.val.clear();
  row.den = l;
}

// Largest numerator magnitude of a common-denominator row.
static std::uint64_t widest(const Row& row) {
  std::uint64_t m = 0;
  for (const std::int64_t n : row.num) m = std::max(m, Num::magnitude(n));
  return m;
}

// out = dst + c * src as one walk along both rows (both in column order),
// leaving out dst's column `skip` and every column whose sum cancels.
// fresh(x) is told of each column of src that dst does not hold, gone(x) of
// each column that cancels.  dst's numbers are used up.
template <class Fresh, class Gone>
static void merge(Row& out, Row& dst, int skip, const Num::Q& c, Row& src, Fresh fresh, Gone gone) {
  const size_t nd = dst.col.size(), ns = src.col.size();
  if (out.col.size() < nd + ns) out.col.resize(nd + ns);
  int* oc = out.col.data();
  const int* dc = dst.col.data();
  const int* sc = src.col.data();
  size_t i = 0, j = 0, w = 0;
  // The common form: dst = m/E, c = cn/cd, src = n/D.  Over L = lcm(E, cd*D)
  // the sum is m*(L/E) + n*(cn*L/(cd*D)); the widest numerators bound every
  // result, so no product or sum can overflow once the bound fits.
  std::int64_t p, l, fd, fs, bd, bs, bound;
  std::int64_t g = 1;
  bool common = dst.den > 0 && src.den > 0 && !c.is_big() && !__builtin_mul_overflow(c.d, src.den, &p);
  if (common) {
    g = static_cast<std::int64_t>(Num::gcd(static_cast<std::uint64_t>(dst.den), static_cast<std::uint64_t>(p)));
    fd = p / g;
    // Numerators are never INT64_MIN, so their magnitudes fit in int64.
    common = !__builtin_mul_overflow(dst.den, fd, &l) && !__builtin_mul_overflow(dst.den / g, c.n, &fs) &&
             !__builtin_mul_overflow(static_cast<std::int64_t>(widest(dst)), fd, &bd) &&
             fs != INT64_MIN && !__builtin_mul_overflow(static_cast<std::int64_t>(widest(src)), fs < 0 ? -fs : fs, &bs) &&
             !__builtin_add_overflow(bd, bs, &bound) && bound < INT64_MAX;
  }
  if (common) {
    out.val.clear();
    if (out.num.size() < nd + ns) out.num.resize(nd + ns);
    std::int64_t* on = out.num.data();
    const std::int64_t* dv = dst.num.data();
    const std::int64_t* sv = src.num.data();
    while (i < nd || j < ns) {
      const int x = i < nd ? dc[i] : INT_MAX, y = j < ns ? sc[j] : INT_MAX;
      std::int64_t v;
      if (x < y) {
        if (x == skip) {
          ++i;
          continue;
        }
        v = dv[i++] * fd;
      } else if (y < x) {
        v = sv[j++] * fs;
        fresh(y);
      } else {
        v = dv[i++] * fd + sv[j++] * fs;
        if (v == 0) {
          gone(x);
          continue;
        }
      }
      oc[w] = std::min(x, y);
      on[w++] = v;
    }
    out.col.resize(w);
    out.num.resize(w);
    out.den = l;
    reduce(out);
    return;
  }
  // Numbers one by one; out's numbers are exchanged with dst's, not copied.
  spread(dst);
  spread(src);
  out.num.clear();
  if (out.val.size() < nd + ns) out.val.resize(nd + ns);
  Num::Q* ov = out.val.data();
  Num::Q* dv = dst.val.data();
  const Num::Q* sv = src.val.data();
  Num::Q tmp;  // scratch
  while (i < nd || j < ns) {
    const int x = i < nd ? dc[i] : INT_MAX, y = j < ns ? sc[j] : INT_MAX;
    if (x < y) {
      if (x != skip) {
        oc[w] = x;
        std::swap(ov[w++], dv[i]);
      }
      ++i;
    } else if (y < x) {
      oc[w] = y;
      Num::mul(ov[w++], c, sv[j]);
      fresh(y);
      ++j;
    } else {
      Num::Q& v = dv[i];
      Num::addmul(v, c, sv[j], tmp);
      if (Num::is_zero(v)) {
        gone(x);
      } else {
        oc[w] = x;
        std::swap(ov[w++], v);
      }
      ++i, ++j;
    }
  }
  out.col.resize(w);
  out.val.resize(w);
  out.den = 0;
  gather(out);
}

static bool below(const Solver& s, int j) { return s.lo[j].on && s.val[j] < s.lo[j].v; }
static bool above(const Solver& s, int j) { return s.hi[j].on && s.hi[j].v < s.val[j]; }
static bool can_increase(const Solver& s, int j) { return !s.hi[j].on || s.val[j] < s.hi[j].v; }
static bool can_decrease(const Solver& s, int j) { return !s.lo[j].on || s.lo[j].v < s.val[j]; }

// Notes that column j's value or bounds changed: check looks for columns
// outside their bounds among the noted ones only.
static void suspect(Solver& s, int j) {
  if (s.suspect[j]) return;
  s.suspect[j] = 1;
  s.suspects.push_back(j);
}

// The rows whose right side holds column k, each once.  They come in no
// particular order: every caller applies one change per row that no other
// row's change affects (a substitution into that row, a move of that row's
// basic value, a ratio offered to an order-free minimum), so the order
// cannot show.
static const std::vector<int>& rows_holding(Solver& s, int k) {
  std::vector<int>& l = s.may_hold[k];
  if (s.seen.size() < s.rows.size()) s.seen.resize(s.rows.size(), 0);
  if (++s.pass == 0) {  // wrapped: forget every earlier pass
    std::fill(s.seen.begin(), s.seen.end(), 0);
    s.pass = 1;
  }
  size_t out = 0;
  for (int r : l)
    if (r < static_cast<int>(s.rows.size()) && s.seen[r] != s.pass && find(s.rows[r], k) >= 0) {
      s.seen[r] = s.pass;
      l[out++] = r;
    }
  l.resize(out);
  return l;
}

// Makes column j, whose row is r, non-basic in favour of column k of that
// row, and substitutes k's new row into every other row.  Values unchanged.
static void pivot(Solver& s, int r, int k) {
  // The row is rewritten in place, k = b/a - sum(c/a * x).
  Row& row = s.rows[r];
  int b = s.basic[r];
  const int at = find(row, k);
  row.col.erase(row.col.begin() + at);
  const auto pos = std::lower_bound(row.col.begin(), row.col.end(), b) - row.col.begin();
  row.col.insert(row.col.begin() + pos, b);
  if (row.den > 0) {
    // a = m/E: each other numerator n becomes -n over |m|, and b's is E.
    const std::int64_t m = row.num[at], sign = m < 0 ? 1 : -1;
    row.num.erase(row.num.begin() + at);
    for (std::int64_t& n : row.num) n *= sign;
    row.num.insert(row.num.begin() + pos, row.den * -sign);
    row.den = m < 0 ? -m : m;
    reduce(row);
  } else {
    Num::Q a = std::move(row.val[at]);
    row.val.erase(row.val.begin() + at);
    if (Num::is_one(a)) {  // the common unit pivots need no division
      for (Num::Q& c : row.val) Num::neg(c);
    } else if (!Num::is_minus_one(a)) {
      Num::Q f, t;  // f = -1/a, so that c * f = -(c/a)
      Num::inv(f, a);
      Num::neg(f);
      for (Num::Q& c : row.val) {
        Num::mul(t, c, f);
        std::swap(c, t);
      }
    }
    Num::inv(*row.val.emplace(row.val.begin() + pos), a);
    gather(row);
  }
  s.occ[k]--;
  s.occ[b]++;
  s.may_hold[b].push_back(r);
  s.basic[r] = k;
  s.row_of[k] = r;
  s.row_of[b] = -1;
  s.unchecked.push_back(b);  // non-basic now, at whatever value it had
  // Every other row holding k: k's entry c is replaced by c times row r,
  // merged into a new row that then takes the old one's place.
  for (int r2 : rows_holding(s, k)) {  // adds to the lists of other columns only
    Row& other = s.rows[r2];
    Num::Q c;
    coef_at(other, find(other, k), c);
    s.occ[k]--;
    merge(
        s.spare, other, k, c, row,
        [&](int x) {
          s.occ[x]++;
          s.may_hold[x].push_back(r2);
        },
        [&](int x) { s.occ[x]--; });
    std::swap(other, s.spare);
  }
  s.may_hold[k].clear();  // basic now: in no right side
}

// The coefficient of column k in row r (which holds it).
static Num::Q coef(const Solver& s, int r, int k) {
  const Row& row = s.rows[r];
  return coefficient(row, find(row, k));
}

static void coef(const Solver& s, int r, int k, mpq_class& out) { Num::get(out, coef(s, r, k)); }

// Sets non-basic column j to v and moves the basic columns with it.
static void update(Solver& s, int j, const Val& v) {
  const Val diff = minus(v, s.val[j]);
  Num::Q tmp;
  for (int r : rows_holding(s, j)) {
    add_scaled(s.val[s.basic[r]], coef(s, r, j), diff, tmp);
    suspect(s, s.basic[r]);
  }
  s.val[j] = v;
  suspect(s, j);
}

// Brings basic column b to v by moving non-basic column k of its row, then
// exchanges the two.
static void pivot_and_update(Solver& s, int b, int k, const Val& v) {
  int r = s.row_of[b];
  Num::Q ia, tmp;  // 1 / a, for a the coefficient of k in b's row
  Num::inv(ia, coef(s, r, k));
  const Val diff = minus(v, s.val[b]);
  Val theta;  // (v - val[b]) / a
  Num::mul(theta.r, ia, diff.r);
  Num::mul(theta.d, ia, diff.d);
  s.val[b] = v;
  Num::add(s.val[k].r, theta.r);
  Num::add(s.val[k].d, theta.d);
  suspect(s, b);
  suspect(s, k);
  for (int r2 : rows_holding(s, k))
    if (r2 != r) {
      add_scaled(s.val[s.basic[r2]], coef(s, r2, k), theta, tmp);
      suspect(s, s.basic[r2]);
    }
  pivot(s, r, k);
}

static void drop_row(Solver& s, int r) {
  s.row_of[s.basic[r]] = -1;
  int last = static_cast<int>(s.rows.size()) - 1;
  for (int x : s.rows[r].col) s.occ[x]--;
  if (r != last) {
    for (int x : s.rows[last].col) s.may_hold[x].push_back(r);
    s.rows[r] = std::move(s.rows[last]);
    s.basic[r] = s.basic[last];
    s.row_of[s.basic[r]] = r;
  }
  s.rows.pop_back();
  s.basic.pop_back();
}

// Takes the newest column out of the tableau.  Its bounds are already gone.
static void remove_last_column(Solver& s) {
  int j = n_cols(s) - 1;
  if (s.row_of[j] < 0 && s.occ[j] > 0) {  // into the first row holding j
    const std::vector<int>& l = rows_holding(s, j);
    pivot(s, *std::min_element(l.begin(), l.end()), j);
  }
  if (s.row_of[j] >= 0) drop_row(s, s.row_of[j]);
  if (s.var_of[j] >= 0) s.col_of.erase(s.var_of[j]);
  s.var_of.pop_back();
  s.val.pop_back();
  s.lo.pop_back();
  s.hi.pop_back();
  s.row_of.pop_back();
  s.occ.pop_back();
  s.may_hold.pop_back();
  s.suspect.pop_back();
}

static int new_column(Solver& s, Var v) {
  s.var_of.push_back(v);
  s.val.emplace_back();
  s.lo.emplace_back();
  s.hi.emplace_back();
  s.row_of.push_back(-1);
  s.occ.push_back(0);
  s.may_hold.emplace_back();
  s.suspect.push_back(0);
  Solver* sp = &s;
  Trail::push([sp] { if (!sp->discarded) remove_last_column(*sp); }, *s.trail);
  return n_cols(s) - 1;
}

// The column of the caller's variable v, made on first use.
static int column(Solver& s, Var v) {
  auto it = s.col_of.find(v);
  if (it != s.col_of.end()) return it->second;
  int j = new_column(s, v);
  s.col_of.emplace(v, j);
  return j;
}

// The slack column standing for sum(coef * var) over `form`; a new one
// keeps form as its key.
static int slack(Solver& s, Form&& form) {
  auto it = s.slack_of.find(form);
  if (it != s.slack_of.end()) return it->second;
  Row row, unit;  // unit: a non-basic column as a row of its own
  unit.num.push_back(1);
  unit.col.push_back(0);
  Val value;
  Num::Q tmp;  // scratch
  auto none = [](int) {};
  for (auto& [v, c] : form) {
    int j = column(s, v);
    add_scaled(value, c, s.val[j], tmp);
    unit.col[0] = j;
    merge(s.spare, row, -1, c, s.row_of[j] < 0 ? unit : s.rows[s.row_of[j]], none, none);
    std::swap(row, s.spare);
  }
  int k = new_column(s, -1);
  s.val[k] = value;
  suspect(s, k);
  for (int x : row.col) {
    s.occ[x]++;
    s.may_hold[x].push_back(static_cast<int>(s.rows.size()));
  }
  s.rows.push_back(std::move(row));
  s.basic.push_back(k);
  s.row_of[k] = static_cast<int>(s.rows.size()) - 1;
  auto node = s.slack_of.emplace(std::move(form), k).first;
  Solver* sp = &s;
  // Runs before the column's own undo (newest first), so the key goes
  // first.  Only this action erases the node, so it is still there.
  Trail::push([sp, node] { if (!sp->discarded) sp->slack_of.erase(node); }, *s.trail);
  return k;
}

// Tightens one bound of column j to v.  False when the bounds of j cross.
static bool set_bound(Solver& s, int j, bool upper, const Val& v) {
  Limit& b = upper ? s.hi[j] : s.lo[j];
  if (b.on && (upper ? !(v < b.v) : !(b.v < v))) return true;  // not tighter
  const Limit& other = upper ? s.lo[j] : s.hi[j];
  if (other.on && (upper ? v < other.v : other.v < v)) return false;
  // The old bound goes on the solver's own stack and the trail's action
  // restores the newest entry (the actions run newest first): an action
  // that held the bound would not fit in place and cost an allocation.
  // Each step that may fail comes before the trail action exists, and the
  // entry is moved into room made before.
  SavedLimit saved{j, upper, b};
  if (s.saved_limits.size() == s.saved_limits.capacity()) s.saved_limits.reserve(2 * s.saved_limits.size() + 16);
  Solver* sp = &s;
  Trail::push(
      [sp] {
        if (sp->discarded) return;
        SavedLimit& e = sp->saved_limits.back();
        (e.upper ? sp->hi[e.j] : sp->lo[e.j]) = std::move(e.old);
        suspect(*sp, e.j);
        sp->saved_limits.pop_back();
      },
      *s.trail);
  s.saved_limits.push_back(std::move(saved));
  b.on = true;
  b.v = v;
  s.unchecked.push_back(j);
  suspect(s, j);
  return true;
}

// Restores "all columns inside their bounds" when possible.
// A non-basic column outside its bounds is moved onto the bound first.  Only
// a tightened bound or a pivot can leave a non-basic column outside (both
// note the column in `unchecked`; the pivots of check and minimise leave it
// on a bound): check and minimise keep every non-basic column within its
// bounds, and loosening a bound keeps it there.  Moving one non-basic column
// changes only basic values, so the noted columns may be taken in any order.
static bool check(Solver& s) {
  std::vector<int> noted;
  noted.swap(s.unchecked);
  for (int j : noted) {
    if (j >= n_cols(s) || s.row_of[j] >= 0) continue;
    if (below(s, j)) update(s, j, s.lo[j].v);
    else if (above(s, j)) update(s, j, s.hi[j].v);
  }
  // The first pivots take the entering column that occurs in the fewest
  // rows, which keeps the rows sparse; after that, Bland's rule alone, which
  // guarantees the end.
  long greedy = 2 * static_cast<long>(s.rows.size()) + 10;
  for (long step = 0;; ++step) {
    // The smallest basic column outside its bounds.  Only a noted column
    // can be outside; a noted column found within its bounds is dropped
    // from the list (2 marks a column already kept on this pass).
    int b = -1;
    size_t kept = 0;
    for (size_t i = 0; i < s.suspects.size(); ++i) {
      const int x = s.suspects[i];
      if (x >= n_cols(s) || s.suspect[x] != 1) continue;  // gone, or listed twice
      if (!below(s, x) && !above(s, x)) {
        s.suspect[x] = 0;
        continue;
      }
      s.suspect[x] = 2;
      s.suspects[kept++] = x;
      if (s.row_of[x] >= 0 && (b < 0 || x < b)) b = x;
    }
    s.suspects.resize(kept);
    for (int x : s.suspects) s.suspect[x] = 1;
    if (b < 0) return true;
    bool up = below(s, b);
    int k = -1;
    size_t best = SIZE_MAX;
    const Row& row = s.rows[s.row_of[b]];
    for (size_t i = 0; i < row.col.size(); ++i) {  // smallest x first
      const int x = row.col[i];
      const bool positive = row.den > 0 ? row.num[i] > 0 : Num::sgn(row.val[i]) > 0;
      bool raise = positive == up;  // x must go up to move b the right way
      if (!(raise ? can_increase(s, x) : can_decrease(s, x))) continue;
      if (step >= greedy) {
        k = x;
        break;
      }
      size_t occ = static_cast<size_t>(s.occ[x]);
      if (occ < best) k = x, best = occ;
    }
    if (k < 0) return false;
    pivot_and_update(s, b, k, up ? s.lo[b].v : s.hi[b].v);
  }
}

// ---------------------------------------------------------------------------
// Posting.

static Rel flip(Rel r) {
  switch (r) {
    case Rel::Lt: return Rel::Gt;
    case Rel::Le: return Rel::Ge;
    case Rel::Ge: return Rel::Le;
    case Rel::Gt: return Rel::Lt;
    default: return r;
  }
}

static bool holds(const mpq_class& c, Rel r) {
  switch (r) {
    case Rel::Lt: return c < 0;
    case Rel::Le: return c <= 0;
    case Rel::Eq: return c == 0;
    case Rel::Ge: return c >= 0;
    case Rel::Gt: return c > 0;
    case Rel::Ne: return c != 0;
  }
  return false;
}

Constraint compare(const Lin::Expr& l, Rel rel, const Lin::Expr& r) { return {Lin::sub(l, r), rel}; }

Constraint compare(Lin::Expr&& l, Rel rel, const Lin::Expr& r) { return {Lin::sub(std::move(l), r), rel}; }

Sparse as_sparse(const Constraint& c) {
  Sparse out{{}, Num::Q(c.e.constant), c.rel};
  out.coef.reserve(c.e.coef.size());
  for (auto& [v, k] : c.e.coef)
    if (sgn(k) != 0) out.coef.emplace_back(v, Num::Q(k));
  return out;
}

Sparse equal(Var x, Var y) {
  Sparse e{{}, Num::Q(), Rel::Eq};
  if (x < y) e.coef = {{x, Num::Q(1)}, {y, Num::Q(-1)}};
  else if (y < x) e.coef = {{y, Num::Q(-1)}, {x, Num::Q(1)}};
  return e;
}

Constraint as_constraint(const Sparse& c) {
  Constraint out{{}, c.rel};
  mpq_class k;
  for (auto& [v, q] : c.coef) {
    Num::get(k, q);
    out.e.coef.emplace_hint(out.e.coef.end(), v, k);
  }
  Num::get(out.e.constant, c.constant);
  return out;
}

// Adds the bounds of c without restoring feasibility.  False on a conflict
// seen at once (the caller undoes the partial work).
static bool add_bounds(Solver& s, const Sparse& c) {
  if (c.coef.empty()) return holds(Num::sgn(c.constant), c.rel);
  // e = a0 * form + k, form's first coefficient 1:  form rel' -k/a0.
  // Most first coefficients are 1 or -1 and most constants 0 (the Farkas
  // conditions): those take no division.
  const Num::Q& a0 = c.coef.front().second;
  const int unit = Num::is_one(a0) ? 1 : Num::is_minus_one(a0) ? -1 : 0;
  Rel rel = Num::sgn(a0) < 0 ? flip(c.rel) : c.rel;
  Num::Q inv_a0;  // 1/a0, when a0 is no unit
  if (unit == 0) Num::inv(inv_a0, a0);
  Num::Q at;  // the bound -k/a0
  if (Num::sgn(c.constant) != 0) {
    if (unit) {
      at = c.constant;
      if (unit == 1) Num::neg(at);
    } else {
      Num::mul(at, c.constant, inv_a0);
      Num::neg(at);
    }
  }
  int j;
  if (c.coef.size() == 1) {
    j = column(s, c.coef.front().first);
  } else {
    Form form;
    form.reserve(c.coef.size());
    for (auto& [v, k] : c.coef) {
      Num::Q& q = form.emplace_back(v, Num::Q()).second;
      if (unit == 0) {
        Num::mul(q, k, inv_a0);
        continue;
      }
      q = k;
      if (unit == -1) Num::neg(q);
    }
    j = slack(s, std::move(form));
  }
  switch (rel) {
    case Rel::Lt: return set_bound(s, j, true, {at, -1});
    case Rel::Le: return set_bound(s, j, true, {at, 0});
    case Rel::Ge: return set_bound(s, j, false, {at, 0});
    case Rel::Gt: return set_bound(s, j, false, {at, 1});
    default: return set_bound(s, j, true, {at, 0}) && set_bound(s, j, false, {at, 0});
  }
}

// Posts the n constraints from cs on, all or none, taking them over: the
// store keeps each accepted one by moving it.
static bool post_range(Solver& s, Sparse* cs, size_t n) {
  for (const Sparse* c = cs; c != cs + n; ++c)
    if (c->rel == Rel::Ne) throw std::invalid_argument("a disequality cannot be posted to the constraint store");
  Trail::Mark m = Trail::mark(*s.trail);
  bool ok = true;
  for (Sparse& c : std::span(cs, n)) {
    if (!(ok = add_bounds(s, c))) break;
    if (c.coef.empty()) continue;
    s.posted.push_back(std::move(c));
    Solver* sp = &s;
    Trail::push([sp] { if (!sp->discarded) sp->posted.pop_back(); }, *s.trail);
  }
  if (ok) ok = check(s);
  if (!ok) Trail::undo_to(m, *s.trail);
  return ok;
}

bool post_all(Solver& s, const std::vector<Constraint>& cs) {
  std::vector<Sparse> own;
  own.reserve(cs.size());
  for (const Constraint& c : cs) own.push_back(as_sparse(c));
  return post_range(s, own.data(), own.size());
}

bool post_all(Solver& s, std::vector<Sparse>&& cs) { return post_range(s, cs.data(), cs.size()); }

bool post(Solver& s, const Constraint& c) {
  Sparse own = as_sparse(c);
  return post_range(s, &own, 1);
}

bool post(Solver& s, Sparse c) { return post_range(s, &c, 1); }

void discard(Solver& s) { s.discarded = true; }

// ---------------------------------------------------------------------------
// Questions.  Each answers from trial postings undone before returning.

// Whether c could be added, tried on a copy (c stays the caller's).
static bool consistent_with(Solver& s, const Sparse& c) {
  Trail::Mark m = Trail::mark(*s.trail);
  Sparse own = c;
  bool ok = post_range(s, &own, 1);
  Trail::undo_to(m, *s.trail);
  return ok;
}

bool entailed(Solver& s, const Sparse& c) {
  // A variable the store does not mention takes any value in some solution
  // of the (consistent) store, whatever the others take, so no constraint
  // that gives it a coefficient is entailed: no trial is needed.
  for (auto& [v, k] : c.coef)
    if (!s.col_of.count(v)) return false;
  // The opposite of c, tried on the store; one copy of c's form serves
  // both tries of an equality.
  Sparse opposite = c;
  auto refuted = [&](Rel r) {
    opposite.rel = r;
    return !consistent_with(s, opposite);
  };
  switch (c.rel) {
    case Rel::Lt: return refuted(Rel::Ge);
    case Rel::Le: return refuted(Rel::Gt);
    case Rel::Ge: return refuted(Rel::Lt);
    case Rel::Gt: return refuted(Rel::Le);
    case Rel::Ne: return refuted(Rel::Eq);
    case Rel::Eq: return refuted(Rel::Lt) && refuted(Rel::Gt);
  }
  return false;
}

bool entailed(Solver& s, const Constraint& c) { return entailed(s, as_sparse(c)); }

// Whether every member of cs is entailed, in either form.
template <class C>
static bool all_entailed(Solver& s, const std::vector<C>& cs) {
  for (auto& c : cs)
    if (!entailed(s, c)) return false;
  return true;
}

bool entailed_all(Solver& s, const std::vector<Constraint>& cs) { return all_entailed(s, cs); }

bool entailed_all(Solver& s, const std::vector<Sparse>& cs) { return all_entailed(s, cs); }

bool fixed_value(Solver& s, Var v, mpq_class& value) {
  auto it = s.col_of.find(v);
  if (it == s.col_of.end()) return false;
  int j = it->second;
  if (!check(s)) throw std::logic_error("constraint store: inconsistent store");
  const DeltaQ x = as_delta(s.val[j]);
  if (x.d != 0) return false;
  Sparse e{{{v, Num::Q(1)}}, Num::Q(mpq_class(-x.r)), Rel::Lt};
  if (consistent_with(s, e)) return false;
  e.rel = Rel::Gt;
  if (consistent_with(s, e)) return false;
  value = x.r;
  return true;
}

// Minimises sum(obj[j] * column j) from a feasible assignment.  False when
// the objective is unbounded below.
static bool minimise(Solver& s, const std::map<int, mpq_class>& obj) {
  mpq_class d, e;  // scratch: row coefficients
  for (;;) {
    // The objective over the non-basic columns.
    std::map<int, mpq_class> z;
    for (auto& [j, c] : obj) {
      if (s.row_of[j] < 0) {
        z[j] += c;
        continue;
      }
      const Row& row = s.rows[s.row_of[j]];
      for (size_t i = 0; i < row.col.size(); ++i) {
        Num::get(d, coefficient(row, i));
        z[row.col[i]] += c * d;
      }
    }
    int k = -1;
    for (auto& [x, c] : z)
      if ((c < 0 && can_increase(s, x)) || (c > 0 && can_decrease(s, x))) {
        k = x;
        break;
      }
    if (k < 0) return true;
    bool up = z[k] < 0;
    // Ratio test: the first column to reach a bound as k moves; ties go to
    // the smallest column.
    int leave = -1;
    DeltaQ step;
    auto offer = [&](int col, const DeltaQ& t) {
      if (leave < 0 || t < step || (t == step && col < leave)) leave = col, step = t;
    };
    const DeltaQ at_k = as_delta(s.val[k]);
    if (up && s.hi[k].on) offer(k, as_delta(s.hi[k].v) - at_k);
    if (!up && s.lo[k].on) offer(k, at_k - as_delta(s.lo[k].v));
    for (int r : rows_holding(s, k)) {  // offer keeps the least (step, column) in any order
      coef(s, r, k, e);
      int b = s.basic[r];
      mpq_class rate = up ? e : -e;  // change of b per unit step
      if (rate > 0 && s.hi[b].on) offer(b, (1 / rate) * (as_delta(s.hi[b].v) - as_delta(s.val[b])));
      if (rate < 0 && s.lo[b].on) offer(b, (-1 / rate) * (as_delta(s.val[b]) - as_delta(s.lo[b].v)));
    }
    if (leave < 0) return false;
    if (leave == k) {
      update(s, k, up ? s.hi[k].v : s.lo[k].v);
    } else {
      coef(s, s.row_of[leave], k, e);
      bool b_up = (e > 0) == up;
      pivot_and_update(s, leave, k, b_up ? s.hi[leave].v : s.lo[leave].v);
    }
  }
}

// A positive delta small enough that every bound holds for the current
// assignment read as rationals.
static mpq_class concrete_delta(const Solver& s) {
  mpq_class delta = 1;
  auto fit = [&](const Val& small, const Val& big) {  // small <= big
    if (Num::cmp(small.d, big.d) > 0) {
      const DeltaQ a = as_delta(small), b = as_delta(big);
      mpq_class t = (b.r - a.r) / (a.d - b.d);
      if (t < delta) delta = t;
    }
  };
  for (int j = 0; j < n_cols(s); ++j) {
    if (s.lo[j].on) fit(s.lo[j].v, s.val[j]);
    if (s.hi[j].on) fit(s.val[j], s.hi[j].v);
  }
  return delta;
}

std::vector<mpq_class> assignment(Solver& s, const std::vector<Var>& vs) {
  // A failed posting may leave basic columns out of their bounds until the
  // next check repairs the assignment.
  if (!check(s)) throw std::logic_error("constraint store: inconsistent store");
  const mpq_class delta = concrete_delta(s);
  std::vector<mpq_class> out;
  for (Var v : vs) {
    auto it = s.col_of.find(v);
    if (it == s.col_of.end()) {
      out.emplace_back(0);
      continue;
    }
    const DeltaQ x = as_delta(s.val[it->second]);
    out.push_back(x.r + x.d * delta);
  }
  return out;
}

void own_bounds(const Solver& s, Var v, Bound& lo, Bound& hi) {
  auto it = s.col_of.find(v);
  lo = hi = Bound{};
  if (it == s.col_of.end()) return;
  const Limit &l = s.lo[it->second], &h = s.hi[it->second];
  lo = {l.on, as_delta(l.v)};
  hi = {h.on, as_delta(h.v)};
}

Inf inf(Solver& s, const Lin::Expr& e, const std::vector<Var>& vs, mpq_class& value,
        std::vector<mpq_class>& point) {
  if (!check(s)) throw std::logic_error("constraint store: inconsistent store");
  std::map<int, mpq_class> obj;
  for (auto& [v, c] : e.coef) {
    auto it = s.col_of.find(v);
    if (it == s.col_of.end()) return Inf::Unbounded;  // v is free
    obj.emplace(it->second, c);
  }
  if (!minimise(s, obj)) return Inf::Unbounded;
  DeltaQ opt{e.constant, 0};
  for (auto& [j, c] : obj) opt = opt + c * as_delta(s.val[j]);
  value = opt.r;
  bool attained = opt.d == 0;
  mpq_class delta = attained ? concrete_delta(s) : mpq_class(0);
  point.clear();
  for (Var v : vs) {
    auto it = s.col_of.find(v);
    if (it == s.col_of.end()) {
      point.emplace_back(0);
      continue;
    }
    const DeltaQ x = as_delta(s.val[it->second]);
    point.push_back(x.r + x.d * delta);
  }
  return attained ? Inf::Attained : Inf::NotAttained;
}

}  // namespace Store
