// The prover's entry to the simplex: ten plain functions over an opaque
// instance handle.
//
// Rows come in as lists of prover integers (entry 0 the constant, then the
// columns 1..n) and become fractions k/1.  Fractions go back as the pair
// (numerator, denominator).  The tableau computes with unbounded integers, so
// a value can leave the prover's 31-bit range; handing it back then fails
// with "<stub>: integer overflow" instead of passing on a wrapped number.
// Every index is checked against the instance, and a row of the wrong length
// is refused: a bad index fails with Invalid_argument("index out of bounds").
// Instances are never released: they stay until the process ends.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lp_rat.h"

struct lp_instance;

using ml_simplex_frac = std::pair<int32_t, int32_t>;  // (numerator, denominator)

lp_instance* ml_simplex_instance_new(int32_t n);
ml_simplex_frac ml_simplex_value(lp_instance* s, int32_t id);
ml_simplex_frac ml_simplex_elem(lp_instance* s, int32_t row, int32_t col);
int32_t ml_simplex_col_id(lp_instance* s, int32_t col);
int32_t ml_simplex_row_id(lp_instance* s, int32_t row);
int32_t ml_simplex_n_rows(lp_instance* s);
void ml_simplex_restrict(lp_instance* s, int32_t id);
bool ml_simplex_is_restricted(lp_instance* s, int32_t id);
// Maximum of the row; (1, 0) when unbounded.
ml_simplex_frac ml_simplex_maximize(lp_instance* s, const std::vector<int32_t>& row);
// Id of the new row, 0 when it is infeasible with the rows present.
int32_t ml_simplex_add(lp_instance* s, const std::vector<int32_t>& row);

// The same values exactly, for callers that compare them or report them as
// exact rationals without turning them into prover integers (the rational
// solver's equality and model steps).  An unbounded maximum is 1/0.
lp_rat ml_simplex_value_exact(lp_instance* s, int32_t id);
lp_rat ml_simplex_elem_exact(lp_instance* s, int32_t row, int32_t col);
// The entry itself, without a copy; valid until the tableau next changes.
const lp_rat& ml_simplex_elem_ref(lp_instance* s, int32_t row, int32_t col);
// A whole row in place (entry 0 the constant, then the columns), valid until
// the tableau next changes, and its stamp: a row with the same stamp as
// before has the same entries (see simplex.h).
const std::vector<lp_rat>& ml_simplex_row_ref(lp_instance* s, int32_t row);
uint64_t ml_simplex_row_stamp(lp_instance* s, int32_t row);
lp_rat ml_simplex_maximize_exact(lp_instance* s, const std::vector<int32_t>& row);
