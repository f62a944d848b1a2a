// Dense simplex tableau in dictionary form over exact fractions.
//
// Every variable is non-negative.  Ids 0..n name the columns the instance
// starts with (id 0 is the constant column); every added row gets an id above
// n naming its slack, whose value is the row's expression.  Row r reads
//   basic(r) = rows[r][0] + sum over c >= 1 of rows[r][c] * nonbasic(c),
// and the basic solution sets every non-basic variable to 0.  After every
// public operation each constraint row has rows[r][0] >= 0, so the basic
// solution is feasible.
//
// `add` appends a row and, when its constant is negative, maximises the new
// row's expression to repair it; a row that cannot reach 0 is taken back and
// reported as id 0.  `maximize` runs the same loop on a caller's objective.
// Entering column: largest positive objective coefficient, lowest column on a
// tie; leaving row: smallest ratio, lowest row on a tie.  Those rules can
// cycle on degenerate pivots; when a streak of pivots that leave the
// objective unchanged comes back to a tableau it has already been in, the
// loop switches to Bland's rule (lowest variable id enters, lowest basic id
// leaves among the tied rows) until the objective improves.  A repeated
// tableau means the plain rules would repeat forever, so wherever they end
// the pivots are exactly theirs.
//
// "Restricted" variables are pinned at zero by the caller: their columns
// never enter and their rows never leave.
//
// Every row carries a stamp, drawn from a per-instance counter each time
// the row's entries change (and moved with the row when rows are swapped),
// so a caller that keeps something computed from a row can tell whether the
// row is still the one it read: an equal stamp is the same entries.  A pivot
// changes only the rows with an entry in the pivot column, so most stamps
// survive it.
#pragma once

#include <cstdint>
#include <vector>

#include "lp_rat.h"

struct lp_instance {
  int ncols;                             // n: columns 0..n, column 0 is the constant
  std::vector<std::vector<lp_rat>> rows; // row 0 the objective (empty until first used), then constraint rows
  std::vector<int> row_ids;              // id of each row's basic variable (0 for the objective row)
  std::vector<int> col_ids;              // id of the non-basic variable standing in each column
  std::vector<int> position;             // by id: p <= n column p, n + r row r, 0 for a free id above n
  bool pivoted;                          // no pivot yet: caller rows are already in column form
  std::vector<lp_rat> scratch;           // work row of fix_row
  std::vector<lp_rat> input;             // a caller's integer row as fractions, reused by every call
  std::vector<char> restricted;          // by id: pinned at zero
  std::vector<uint64_t> row_stamp;       // by row: new whenever the row's entries change
  uint64_t clock;                        // the last stamp given out

  explicit lp_instance(int n);

  int add(const std::vector<lp_rat>& row);          // new id, or 0 when infeasible (row taken back)
  lp_rat maximize(const std::vector<lp_rat>& row);  // optimum, or 1/0 when unbounded
  lp_rat value(int id) const;                       // current value; 0/1 for a non-basic or free id
  const lp_rat& elem(int r, int c) const { return rows[r][c]; }
  int row_id(int r) const { return row_ids[r]; }
  int col_id(int c) const { return col_ids[c]; }
  int n_rows() const { return static_cast<int>(rows.size()) - 1; }
  void restrict(int id) { restricted[id] = 1; }
  bool is_restricted(int id) const { return restricted[id] != 0; }
  uint64_t stamp(int r) const { return row_stamp[r]; }

  // Internal steps, public for the tests that pin the pivot rules.
  const std::vector<lp_rat>& fix_row(const std::vector<lp_rat>& row);
  int choose_col() const;
  int choose_row(int c, bool bland = false) const;
  void pivot(int r, int c);
  bool solve();
  void negate(int id);
  void remove(int id);
  int choose_row_for_deletion(int c) const;
  void swap_rows(int a, int b);
  int get_unused_id();
  bool nonneg(int id) const { return value(id).sign() >= 0; }

  // Bland's rule, used only once the plain rules revisit a tableau.
  int choose_col_bland() const;
  // Gives row r a new stamp: its entries have changed.
  void touch(int r) { row_stamp[r] = ++clock; }
};
