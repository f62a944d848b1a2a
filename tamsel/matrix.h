// Vectors and matrices of terms, and the constraint terms built from them
// for the Farkas conditions.
//
// Entries are terms (numbers, multiplier variables, expressions of them), so
// a condition such as "the multipliers times the columns equal c" is one
// constraint term.  Conjunctions come out last pair first and dot products
// nest to the left, as the interpolant code has always built them.
//
// The interpolation modules post those conditions many times over rows that
// change little, so they also keep rows as numbers (NumRow) and build the
// store's constraints from them directly: the same constraints, in the same
// order, as reading the condition terms would give, without the terms (a
// matrix of them per condition) and without reading them back.
#pragma once

#include "ostrel_utils.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace tamsel {

using Matrix = std::vector<Vec>;

// The conjunction of u_i = w_i, last pair first; 1 = 1 for empty vectors.
plat::Term vector_eq_vector(const Vec& u, const Vec& w);
// The conjunction of u_i >= 0, last element first; 1 = 1 for an empty vector.
plat::Term vector_geq_0(const Vec& u);
// dot_product(row, u) for each row of m.
Vec matrix_times_vector(const Matrix& m, const Vec& u);
// (... (u_n*w_n + u_(n-1)*w_(n-1)) ...) + u_1*w_1; nothing for empty vectors.
std::optional<plat::Term> dot_product(const Vec& u, const Vec& w);
// -u_i for each element.
Vec vector_uminus(const Vec& u);
// u_1 + (u_2 + (... + 0)); 0 for an empty vector.
plat::Term sum_vector(const Vec& u);
// Rows into columns; one empty row stays one empty row; nothing for the
// empty matrix.
std::optional<Matrix> transpose(const Matrix& m);

// The rows of a list of constraints over xs and their constants, in order.
// Nothing when an element is not a constraint.
struct RowMatrix {
  Matrix rows;     // one row per constraint
  Vec constants;   // the constant of each row
};
std::optional<RowMatrix> conj2matrix(const Vec& xs, const Vec& cs);

// A row as numbers, for posting without building terms: the row form of
// pred2coeffs with only the non-zero coefficients, each at the position of
// its variable in xs.
struct NumRow {
  std::vector<std::pair<std::size_t, mpq_class>> coef;  // (position in xs, coefficient), the non-zero ones
  mpq_class constant;                                    // the constant the row is compared with
};
// The store id of each unbound variable of xs -> its position.
std::unordered_map<Lin::Var, std::size_t> position_index(const Vec& xs);
// pred2coeffs over the variables of index, as numbers: nothing when c is
// not a constraint; throws flatten_term_uknown_input as pred2coeffs does.
std::optional<NumRow> num_row(const std::unordered_map<Lin::Var, std::size_t>& index, plat::Term c);
// Adds to cols[j], for each position j, the sum over the rows of the entry
// at j times the row's multiplier (expressions over the multipliers' ids).
void add_columns(std::vector<Lin::Expr>& cols, const std::vector<NumRow>& rows, const Vec& multipliers);
// The sum over the rows of the constant times the row's multiplier.
Lin::Expr constants_times(const std::vector<NumRow>& rows, const Vec& multipliers);

// conj2matrix of the members of a conjunction (or {C}).
std::optional<RowMatrix> command2matrix(const Vec& xs, plat::Term goal);
// n fresh variables.
Vec fresh_vars(std::size_t n);

// Builders that no query calls, elementwise over the common length, with
// conjunctions last pair first and 1 = 1 for empty vectors, as above.
plat::Term vector_eq_0(const Vec& u);                      // u_i = 0
plat::Term vector_lt_vector(const Vec& u, const Vec& w);   // u_i < w_i
plat::Term vector_leq_vector(const Vec& u, const Vec& w);  // u_i =< w_i
// m . u = w, row by row.
plat::Term matrix_times_vector_eq_vector(const Matrix& m, const Vec& u, const Vec& w);
Matrix matrix_create(std::size_t rows, std::size_t cols);  // fresh variables
Matrix matrix_scal_product(plat::Term k, const Matrix& m); // k * m_ij
Vec vector_scal_product(plat::Term k, const Vec& u);       // k * u_i
Vec vector_diff(const Vec& u, const Vec& w);               // u_i - w_i
Vec vector_sum(const Vec& u, const Vec& w);                // u_i + w_i
Matrix matrix_sum(const Matrix& a, const Matrix& b);       // a_ij + b_ij
std::optional<plat::Term> scal_product(const Vec& u, const Vec& w);  // = dot_product

}  // namespace tamsel
