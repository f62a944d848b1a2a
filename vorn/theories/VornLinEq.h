// Rational linear solver over the simplex, with Farkas refutations.
//
// Prover variables range over all rationals while simplex variables are
// non-negative, so each atom v is written y_v - z: its own column y_v and
// one offset column z shared by all atoms.  Column 0 is the constant, column
// 1 the offset, atom k stands in column k + 2 (simplex id k + 2).  A tracked
// term t is added as the row t + z, so it is encoded like an atom, t = y_t - z.
// Every hypothesis e1 <= e2 is the row e2 - e1 >= 0.
//
// When the simplex refuses a hypothesis, maximising its expression over the
// other rows ends with an objective row  d = m + sum a_c x_c  with m < 0.
// Its entries are the Farkas multipliers: a negative entry stands at the
// slack of a hypothesis (x_c >= 0), a positive one at a variable pinned at
// zero, whose zero is proved from the pinned row that defines it.  The proof
// is that combination; when an entry is fractional the whole combination is
// multiplied by the least common multiple of the denominators, so every
// factor is a positive integer.  Column proofs are memoised per proof, so a
// column used on many paths is proved once and shared.
//
// Equalities: hypotheses that are tight (their maximum is 0) are pinned
// together with the variables their objective row forces to 0, until nothing
// changes; rows that then coincide, or that equal a single column, are equal
// terms.  The cube refuter asks for equalities after every hypothesis, while
// a hypothesis pivots only a few rows, so the rows are compared through
// summaries kept from the call before (RowSummary).  Models: the basic
// solution, with pairs of terms that share a value pushed apart by permanent
// rows b - a >= k.
//
// Tableau values are read exactly; only the Farkas factors and the rows
// handed to the simplex are prover integers, converted with a range check
// that fails loudly ("VornLinEq: integer overflow").
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

struct lp_instance;

namespace VornLinEq {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
using VornProof::Proof;

// Outcomes, in declaration order.
struct Inconsistent { Proof proof; };  // add: the hypotheses are infeasible
struct Consistent {};                  // refute: the negated row is satisfiable
struct Failed {};                      // prove: not implied
struct Split { Predicate atom; };      // never raised
struct Continue { int32_t limit; };    // never raised
struct Soln { std::vector<Num> values; };  // never escapes diversify

// What phase 2 of extract_equalities keeps of a tableau row between calls:
// the list of the row's non-zero entries at column 0 and the unrestricted
// columns, summed up.  A row is read again only when its stamp has changed;
// a column that becomes restricted (or unrestricted) takes its entry out of
// (or back into) the summaries of the rows that stay, so the calls of a
// cube cost the rows that pivots touched, not the whole tableau each time.
struct RowSummary {
  uint64_t stamp;    // the row's stamp when it was read; 0 before
  uint64_t hash;     // sum of the hashes of the listed entries, so one can be taken out
  int32_t nonzero;   // number of listed entries
  int32_t ones;      // listed entries at a column >= 1 that are exactly 1/1
  int64_t one_cols;  // sum of those columns: the column itself when there is one
};

struct EqScan {
  std::vector<RowSummary> rows;  // by tableau row (index 0 unused)
  std::vector<char> open;        // by column: unrestricted when the summaries were last brought up to date
  std::vector<int32_t> slots;    // rows of one call by content, open addressing, -1 empty; reused
};

struct LinEqState {
  int32_t nvars;                                         // number of atoms
  std::vector<Expression> vars;                          // tracked terms (latest first), then the atoms
  lp_instance* simplex;                                  // n = nvars + 1 columns; never released
  VornDag::ExpressionOps::Table<int32_t> index_of{251};  // atom -> k; tracked term -> its id - 2
  std::unordered_map<int32_t, Expression> expr_of;       // the inverse of index_of
  std::unordered_map<int32_t, Predicate> hyp_of;         // simplex id of a hypothesis row -> hypothesis
  EqScan scan;                                           // extract_equalities' row summaries, kept between calls
};

LinEqState make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t limit);
void add(LinEqState& s, Predicate p);
Proof prove(LinEqState& s, Predicate p);
std::vector<Predicate> extract_equalities(LinEqState& s);
std::vector<Num> diversify(LinEqState& s, const std::vector<Expression>& terms,
                           const std::vector<Predicate>& diseqs);
std::vector<Expression> vars(const LinEqState& s);

// The row of a normal form c + sum a_k v_k: [c, -sum a_k, a_0, a_1, ...].
std::vector<int32_t> ineq2array(const LinEqState& s, Expression e);

// Further operations of the module.
Proof query(Predicate q);  // always ends in Failed
void counterexample();
void test();
void print_tableau(const LinEqState& s);

}  // namespace VornLinEq
