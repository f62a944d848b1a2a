// Pivoting, row translation, adding and taking back rows.  See simplex.h for
// the tableau layout and the pivot rules.
#include "simplex.h"

#include <cstdio>
#include <cstdlib>
#include <set>

// Invariant checks that stay on in every build; the report has the form of
// the standard assertion report.
#define LP_CHECK(cond, text)                                                           \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__, __LINE__, \
                   __func__, text);                                                    \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

// Row 0 is the objective, empty until maximize or add sets it; every variable i in 0..n starts as
// column i, so col_ids and position start as the identity.
lp_instance::lp_instance(int n)
    : ncols(n), rows(1), row_ids{0}, pivoted(false), scratch(n + 1), restricted(n + 1, 0), row_stamp{0}, clock(0) {
  col_ids.resize(n + 1);
  position.resize(n + 1);
  for (int i = 0; i <= n; i++) col_ids[i] = position[i] = i;
}

const std::vector<lp_rat>& lp_instance::fix_row(const std::vector<lp_rat>& row) {
  if (!pivoted) return row;
  const int n = ncols;
  scratch[0] = row[0];
  for (int k = 1; k <= n; k++) scratch[k].set(0, 1);  // zero, in place
  // A variable now in column p adds its coefficient there; one basic in row p - n is replaced by
  // that row. With n 2, variable 1 at position 3 and row 1 = [5, 0, 2], a coefficient 3 adds 15 to
  // the constant and 6 to column 2.
  for (int i = 1; i <= n; i++) {
    if (row[i].is_zero()) continue;
    const int p = position[i];
    if (p <= n) {
      scratch[p] += row[i];
    } else {
      const std::vector<lp_rat>& src = rows[p - n];
      for (int k = 0; k <= n; k++)
        if (!src[k].is_zero()) scratch[k] += row[i] * src[k];
    }
  }
  return scratch;
}

int lp_instance::choose_col() const {
  // Dantzig's rule: best starts at 0, so only a positive objective coefficient qualifies, the
  // largest wins and ties keep the first column; 0 means no column can raise the objective.
  lp_rat best;
  int chosen = 0;
  const std::vector<lp_rat>& obj = rows[0];
  for (int c = 1; c < static_cast<int>(obj.size()); c++) {
    if (restricted[col_ids[c]]) continue;
    if (obj[c] > best) {
      best = obj[c];
      chosen = c;
    }
  }
  return chosen;
}

// The ratio test: the row whose bound on column c is tightest; among equal
// bounds, the first row, or under Bland's rule the smallest row variable.
int lp_instance::choose_row(int c, bool bland) const {
  int chosen = 0;
  lp_rat best;
  for (int r = 1; r < static_cast<int>(rows.size()); r++) {
    const int id = row_ids[r];
    if (id == 0 || restricted[id] || rows[r][c].sign() >= 0) continue;
    // A row with negative coefficient a and constant b lets the column rise to -b/a before the row
    // variable reaches 0; b 4 and a -2 give 2.
    lp_rat q = -rows[r][0];
    q /= rows[r][c];
    if (q.sign() < 0) continue;
    const int d = chosen == 0 ? -1 : lp_cmp(q, best);
    if (d < 0 || (bland && d == 0 && id < row_ids[chosen])) {
      best = q;
      chosen = r;
    }
  }
  return chosen;
}

int lp_instance::choose_col_bland() const {
  int chosen = 0;
  const std::vector<lp_rat>& obj = rows[0];
  for (int c = 1; c < static_cast<int>(obj.size()); c++) {
    // Bland's rule: among eligible columns, the one whose variable id is smallest.
    if (restricted[col_ids[c]] || obj[c].sign() <= 0) continue;
    if (chosen == 0 || col_ids[c] < col_ids[chosen]) chosen = c;
  }
  return chosen;
}

void lp_instance::pivot(int r, int c) {
  const int n = ncols;
  std::vector<lp_rat>& pr = rows[r];
  // Solves row r for the entering variable: x_r = 6 + 2x_c - x_1 gives e = -2 and becomes x_c = -3
  // + x_r/2 + x_1/2, with x_r now held in column c.
  lp_rat e = -pr[c];
  pr[c] = lp_rat(-1);
  for (int k = 0; k <= n; k++)
    if (!pr[k].is_zero()) pr[k] /= e;
  touch(r);
  for (int j = 0; j < static_cast<int>(rows.size()); j++) {
    if (j == r) continue;
    std::vector<lp_rat>& row = rows[j];
    if (static_cast<int>(row.size()) <= c || row[c].is_zero()) continue;
    touch(j);
    lp_rat f = row[c];
    // Substitutes the new expression: the coefficient f of x_c is cleared and f times the pivot
    // row is added.
    row[c] = lp_rat();
    for (int k = 0; k <= n; k++)
      if (!pr[k].is_zero()) row[k] += f * pr[k];
  }
  position[row_ids[r]] = c;
  position[col_ids[c]] = n + r;
  std::swap(col_ids[c], row_ids[r]);
  pivoted = true;
}

bool lp_instance::solve() {
  // Tableaux met since the objective last changed, by where each variable stands.
  std::set<std::vector<int>> seen;
  auto signature = [this] {
    std::vector<int> s(row_ids);
    s.insert(s.end(), col_ids.begin(), col_ids.end());
    return s;
  };
  bool bland = false;
  lp_rat obj = rows[0][0];
  seen.insert(signature());
  // Starts with Dantzig's rule; a tableau seen again without the objective moving means cycling,
  // so Bland's rule takes over until the value next changes. True at the optimum, false when the
  // entering column has no bounding row.
  for (;;) {
    const int c = bland ? choose_col_bland() : choose_col();
    if (c == 0) return true;
    const int r = choose_row(c, bland);
    if (r == 0) return false;
    pivot(r, c);
    if (lp_cmp(rows[0][0], obj) != 0) {
      obj = rows[0][0];
      bland = false;
      seen.clear();
      seen.insert(signature());
    } else if (!bland && !seen.insert(signature()).second) {
      bland = true;
    }
  }
}

lp_rat lp_instance::maximize(const std::vector<lp_rat>& row) {
  rows[0] = fix_row(row);
  touch(0);
  // An unbounded objective is reported as 1/0; otherwise the maximum is the objective row's
  // constant.
  if (!solve()) return lp_rat(1, 0);
  return rows[0][0];
}

// Replaces variable id by its negation wherever it stands: a basic one by negating its whole row,
// a column one by negating its coefficient in every row.
void lp_instance::negate(int id) {
  const int n = ncols;
  const int p = position[id];
  if (p > n) {
    for (lp_rat& x : rows[p - n]) x.negate();
    touch(p - n);
  } else {
    for (int j = 0; j < static_cast<int>(rows.size()); j++) {
      std::vector<lp_rat>& row = rows[j];
      if (static_cast<int>(row.size()) <= p || row[p].is_zero()) continue;
      row[p].negate();
      touch(j);
    }
  }
}

// Ids above ncols with position 0 are free, since rows start at position ncols + 1; the highest
// free one is reused before the tables grow.
int lp_instance::get_unused_id() {
  for (int id = static_cast<int>(position.size()) - 1; id > ncols; id--)
    if (position[id] == 0) return id;
  position.push_back(0);
  restricted.push_back(0);
  return static_cast<int>(position.size()) - 1;
}

int lp_instance::add(const std::vector<lp_rat>& row) {
  const int id = get_unused_id();
  const int r = static_cast<int>(rows.size());
  position[id] = ncols + r;
  rows.push_back(fix_row(row));
  row_ids.push_back(id);
  row_stamp.push_back(++clock);
  if (rows[r][0].sign() < 0) {
    // Maximise the new row's expression over the other rows and the negated
    // new row (whose constant is then positive): a feasible start, and the
    // objective is bounded above by 0.
    rows[0] = rows[r];
    touch(0);
    negate(id);
    const bool bounded = solve();
    LP_CHECK(bounded, "solve()");
    // negate works on wherever id stands after the pivots, so this restores the sign even if solve
    // moved it into a column.
    negate(id);
  }
  if (!nonneg(id)) {
    remove(id);
    return 0;
  }
  return id;
}

int lp_instance::choose_row_for_deletion(int c) const {
  int best_row = 0;
  lp_rat best;
  for (int r = 1; r < static_cast<int>(rows.size()); r++) {
    if (row_ids[r] == 0 || rows[r][c].is_zero()) continue;
    lp_rat q = rows[r][0];
    q /= rows[r][c];
    if (q.sign() < 0) continue;
    if (best_row == 0 || q < best) {
      best = q;
      best_row = r;
    }
  }
  LP_CHECK(best_row != 0, "best_row");
  return best_row;
}

void lp_instance::swap_rows(int a, int b) {
  if (a == b) return;
  position[row_ids[a]] = ncols + b;
  position[row_ids[b]] = ncols + a;
  std::swap(row_ids[a], row_ids[b]);
  std::swap(rows[a], rows[b]);
  std::swap(row_stamp[a], row_stamp[b]);
}

void lp_instance::remove(int id) {
  const int n = ncols;
  if (id <= n || id >= static_cast<int>(position.size()) || position[id] == 0) return;
  if (position[id] <= n) {
    const int c = position[id];
    pivot(choose_row_for_deletion(c), c);
  }
  const int last = static_cast<int>(rows.size()) - 1;
  // Moving the row last lets pop_back drop it, while swap_rows keeps position right for the row
  // moved in.
  swap_rows(position[id] - n, last);
  rows.pop_back();
  row_ids.pop_back();
  row_stamp.pop_back();
  // position 0 frees the id for get_unused_id; clearing the restriction makes a reused id start
  // unrestricted.
  position[id] = 0;
  restricted[id] = 0;
}

lp_rat lp_instance::value(int id) const {
  const int p = position[id];
  // A basic variable equals its row constant; column variables, and free ids with position 0, are
  // at 0.
  if (p > ncols) return rows[p - ncols][0];
  return lp_rat();
}
