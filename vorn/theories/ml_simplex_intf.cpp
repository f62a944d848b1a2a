// Stub layer of the simplex: argument checks, integer rows to fractions and
// back with a range check.
#include "ml_simplex_intf.h"

#include <memory>
#include <string>

#include "Int31.h"
#include "VornFail.h"
#include "ml_alloc.h"
#include "simplex.h"

namespace {

void check_index(bool ok) {
  if (!ok) throw VornFail::invalid_argument("index out of bounds");
}

// fits_slong_p comes first so that get_si cannot truncate a huge value before Int31::or_fail sees
// it; the error text begins with the stub name.
int32_t to_int31(const mpz_class& v, const char* where) {
  if (!v.fits_slong_p()) throw VornFail::failure(std::string(where) + ": integer overflow");
  return Int31::or_fail(v.get_si(), where);
}

// Numerator and denominator are checked separately; the unbounded maximum 1/0 passes as (1, 0).
ml_simplex_frac to_pair(const lp_rat& q, const char* where) {
  return ml_pair(to_int31(q.numer(), where), to_int31(q.denom(), where));
}

// The row as fractions k/1, written over the instance's reused input row.
const std::vector<lp_rat>& to_row(lp_instance* s, const std::vector<int32_t>& row) {
  // A row is the constant plus one entry per column, ncols + 1 in all; for ncols 3 the length must
  // be 4.
  if (static_cast<int>(row.size()) != s->ncols + 1)
    throw VornFail::invalid_argument("simplex row length");
  // Reusing s->input avoids an allocation per call, but the returned reference is overwritten by
  // the next to_row on this instance.
  std::vector<lp_rat>& r = s->input;
  r.resize(row.size());
  for (size_t i = 0; i < row.size(); i++) r[i].set(row[i], 1);
  return r;
}

// Ids index position, which covers the columns 0..ncols and every row id handed out so far, in use
// or freed.
bool valid_id(lp_instance* s, int32_t id) { return id >= 0 && id < static_cast<int32_t>(s->position.size()); }

}  // namespace

// Instances are never released by their users; the process keeps them here
// until it ends.
static std::vector<std::unique_ptr<lp_instance>>& instances() {
  // unique_ptr keeps each instance at a fixed address while the vector grows, so handles returned
  // earlier stay valid.
  static std::vector<std::unique_ptr<lp_instance>> all;
  return all;
}

lp_instance* ml_simplex_instance_new(int32_t n) {
  if (n < 0) throw VornFail::invalid_argument("simplex column count");
  instances().push_back(std::make_unique<lp_instance>(n));
  return instances().back().get();
}

lp_rat ml_simplex_value_exact(lp_instance* s, int32_t id) {
  check_index(valid_id(s, id));
  return s->value(id);
}

ml_simplex_frac ml_simplex_value(lp_instance* s, int32_t id) {
  return to_pair(ml_simplex_value_exact(s, id), "ml_simplex_value");
}

lp_rat ml_simplex_elem_exact(lp_instance* s, int32_t row, int32_t col) { return ml_simplex_elem_ref(s, row, col); }

const lp_rat& ml_simplex_elem_ref(lp_instance* s, int32_t row, int32_t col) {
  // The column bound uses the row's own length, since the objective row 0 stays empty until it is
  // first set.
  check_index(row >= 0 && row < static_cast<int32_t>(s->rows.size()) && col >= 0 &&
              col < static_cast<int32_t>(s->rows[row].size()));
  return s->elem(row, col);
}

const std::vector<lp_rat>& ml_simplex_row_ref(lp_instance* s, int32_t row) {
  check_index(row >= 0 && row < static_cast<int32_t>(s->rows.size()));
  return s->rows[row];
}

uint64_t ml_simplex_row_stamp(lp_instance* s, int32_t row) {
  check_index(row >= 0 && row < static_cast<int32_t>(s->rows.size()));
  return s->stamp(row);
}

ml_simplex_frac ml_simplex_elem(lp_instance* s, int32_t row, int32_t col) {
  return to_pair(ml_simplex_elem_exact(s, row, col), "ml_simplex_elem");
}

int32_t ml_simplex_col_id(lp_instance* s, int32_t col) {
  check_index(col >= 0 && col <= s->ncols);
  return s->col_id(col);
}

int32_t ml_simplex_row_id(lp_instance* s, int32_t row) {
  check_index(row >= 0 && row < static_cast<int32_t>(s->rows.size()));
  return s->row_id(row);
}

int32_t ml_simplex_n_rows(lp_instance* s) { return s->n_rows(); }

void ml_simplex_restrict(lp_instance* s, int32_t id) {
  check_index(valid_id(s, id));
  s->restrict(id);
}

bool ml_simplex_is_restricted(lp_instance* s, int32_t id) {
  check_index(valid_id(s, id));
  return s->is_restricted(id);
}

lp_rat ml_simplex_maximize_exact(lp_instance* s, const std::vector<int32_t>& row) {
  // maximize copies the converted row into the objective, so the reuse of s->input does not
  // outlive this call.
  return s->maximize(to_row(s, row));
}

ml_simplex_frac ml_simplex_maximize(lp_instance* s, const std::vector<int32_t>& row) {
  return to_pair(ml_simplex_maximize_exact(s, row), "ml_simplex_maximize");
}

// Returns 0 when add rejects the row, which no real row id equals since those exceed ncols.
int32_t ml_simplex_add(lp_instance* s, const std::vector<int32_t>& row) { return s->add(to_row(s, row)); }
