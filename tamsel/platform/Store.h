// The rational constraint store: a conjunction of linear constraints over
// exact rationals, built up by postings and taken back through the trail.
//
// Services: post a constraint or a conjunction (atomic: a posting that would
// make the store inconsistent fails and leaves the store exactly as it was),
// entailment, the infimum of a linear expression with a point that attains
// it, the value of a variable the store fixes, and the projection of the
// store onto some of its variables.  The store is consistent at every moment
// the caller can observe it.
//
// A trial posting is  m = Trail::mark(); post(...); ...; Trail::undo_to(m).
// Every change records its undo action on the trail the store was given
// (Trail::global() by default), so `Trail::undo_to(mark)` brings the store
// back to the set of constraints it held at the mark.  Variables are the
// caller's integer ids; a variable enters the store the first time a posted
// constraint mentions it and leaves it again when that posting is undone.
//
// The solver is a simplex in the bounded-variable form: every constraint
// becomes a bound on a variable or on a slack variable that stands for a
// linear form, values are pairs a + b*delta with delta a positive
// infinitesimal so that strict bounds are exact, and pivoting follows
// Bland's smallest-index rule, so degenerate problems terminate.
#pragma once

#include "Linear.h"
#include "Number.h"
#include "Trail.h"

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

namespace Store {

using Lin::Var;

// Relation of a constraint  e rel 0.
enum class Rel { Lt, Le, Eq, Ge, Gt, Ne };

struct Constraint {
  Lin::Expr e;  // left side minus right side
  Rel rel;      // e rel 0
};

// A constraint in the store's own numbers: sum(coef) + constant rel 0.
// The store keeps what it accepts in this form, and a caller that builds
// many constraints (the Farkas conditions) gives them in it: no GMP number
// and no map node is made for a small coefficient.
struct Sparse {
  std::vector<std::pair<Var, Num::Q>> coef;  // (variable, coefficient), variables increasing, never 0
  Num::Q constant;                           // constant term
  Rel rel;                                   // coef.x + constant rel 0
};

// The same constraint in the other form.
Sparse as_sparse(const Constraint& c);
Constraint as_constraint(const Sparse& c);
// x = y, as x - y = 0 (no variable when x is y).
Sparse equal(Var x, Var y);

// l rel r, stored as (l - r) rel 0.
Constraint compare(const Lin::Expr& l, Rel rel, const Lin::Expr& r);
Constraint compare(Lin::Expr&& l, Rel rel, const Lin::Expr& r);  // built in l's place

// A value r + d*delta, delta a positive infinitesimal.
struct DeltaQ {
  mpq_class r;  // real part
  mpq_class d;  // coefficient of delta
};

struct Bound {
  bool on = false;  // false: no bound on this side
  DeltaQ v;         // the bound (strict bounds carry a delta part)
};

// The solver's own form of a value r + d*delta and of a bound, in the
// tableau's inline rationals (DeltaQ and Bound are what callers see).
struct Val {
  Num::Q r;  // real part
  Num::Q d;  // coefficient of delta
};

struct Limit {
  bool on = false;  // false: no bound on this side
  Val v;            // the bound (strict bounds carry a delta part)
};

// One row's right side: sum(coefficient(row, i) * column col[i]), columns
// increasing, no coefficient 0.  While den > 0 the row has one common
// denominator: the coefficient is num[i] / den, the numerators and den
// reduced together, and val is empty.  den = 0 marks a row whose numbers
// stand one by one in val (num is empty), the form a row falls back to
// when the common one would overflow.
struct Row {
  std::vector<int> col;           // columns, in increasing order
  std::vector<std::int64_t> num;  // numerators over den (never INT64_MIN), while den > 0
  std::vector<Num::Q> val;        // the coefficients, while den = 0
  std::int64_t den = 1;           // the common denominator, or 0
};

// The coefficient of column row.col[i].
Num::Q coefficient(const Row& row, std::size_t i);

// A bound as it was before a change, for the change's undo.
struct SavedLimit {
  int j;       // the column
  bool upper;  // which of its bounds
  Limit old;   // that bound before the change
};

// A normalised linear form: (caller's variable, coefficient) pairs by
// variable, the first coefficient 1.
using Form = std::vector<std::pair<Var, Num::Q>>;
// Lexicographic order of forms, by variable and then coefficient.
struct FormLess {
  bool operator()(const Form& a, const Form& b) const {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i].first != b[i].first) return a[i].first < b[i].first;
      if (int c = Num::cmp(a[i].second, b[i].second)) return c < 0;
    }
    return a.size() < b.size();
  }
};

// Undo actions on the trail refer to the solver by address: a solver must
// stay where it is while its trail holds actions for it.
struct Solver {
  Trail::Log* trail = &Trail::global();       // where undo actions go
  std::unordered_map<Var, int> col_of;        // caller's variable -> column
  std::vector<Var> var_of;                    // column -> caller's variable, -1 for a slack
  std::vector<Val> val;                       // current assignment, one per column
  std::vector<Limit> lo, hi;                  // lower and upper bound, one per column
  std::vector<int> row_of;                    // column -> its row when basic, else -1
  std::vector<int> basic;                     // row -> its basic column
  std::vector<Row> rows;                      // row: basic = sum(coef * non-basic column)
  std::vector<int> occ;                       // column -> number of rows whose right side holds it
  std::vector<std::vector<int>> may_hold;     // column -> rows that may hold it (all that do, some stale)
  std::vector<int> unchecked;                 // columns that may have left their bounds since the last check
  std::vector<int> suspects;                  // columns whose value or bounds changed since last seen within them
  std::vector<char> suspect;                  // column -> 1 while listed in `suspects`
  std::vector<unsigned> seen;                 // row -> the pass of rows_holding that last listed it
  unsigned pass = 0;                          // the current pass of rows_holding
  std::map<Form, int, FormLess> slack_of;     // normalised form -> slack column
  std::vector<SavedLimit> saved_limits;       // bounds replaced, oldest first, one per undo action on the trail
  std::deque<Sparse> posted;                  // accepted constraints as given, oldest first
  Row spare;                                  // scratch row that substitution builds into
  bool discarded = false;                     // about to be thrown away (discard): undo actions do nothing
};

// Abandons s, which the caller throws away next (at the end of its query,
// or after a failure that may have left it half-changed): its undo actions
// still on the trail do nothing from now on, so taking the trail back
// restores the other changes (bindings) without touching s.  That undo
// needs no memory, where undoing s may allocate.
void discard(Solver& s);

// Posts c (Lt, Le, Eq, Ge or Gt).  Returns false, leaving the store as it
// was, when the store would become inconsistent.  A disequality (Ne) cannot
// be held by a convex store: posting one throws std::invalid_argument.
bool post(Solver& s, const Constraint& c);
bool post(Solver& s, Sparse c);
// Posts all of cs or, when they are inconsistent with the store, none.
bool post_all(Solver& s, const std::vector<Constraint>& cs);
// The same, taking the constraints over: cs is left with unspecified values.
bool post_all(Solver& s, std::vector<Sparse>&& cs);

// True exactly when every solution of the store satisfies c (any relation,
// Ne included) or, for the list, every member.  The store's solutions do
// not change.
bool entailed(Solver& s, const Constraint& c);
bool entailed_all(Solver& s, const std::vector<Constraint>& cs);
bool entailed(Solver& s, const Sparse& c);
bool entailed_all(Solver& s, const std::vector<Sparse>& cs);

enum class Inf {
  Unbounded,    // e takes arbitrarily small values
  Attained,     // value is the minimum; point is a solution of the store
  NotAttained,  // value is the infimum, reached only on the closure (a
                // strict constraint); point is a vertex of the closure
};

// The infimum of e over the store, with the values of vs at an optimal point
// (point[i] belongs to vs[i]; a variable the store does not mention is 0).
// When Attained, the point is part of a solution of the store at which e is
// minimal (a vertex unless a strict constraint needs room there), so binding
// vs to it is consistent with the store.  When NotAttained, binding vs to the
// point contradicts the store, and the caller's binding step fails.
Inf inf(Solver& s, const Lin::Expr& e, const std::vector<Var>& vs, mpq_class& value,
        std::vector<mpq_class>& point);

// True, with the value in `value`, when every solution of the store gives v
// the same value (by equations or by bounds).  Costs up to two trial
// postings, so callers ask for the variables they are about to use.
bool fixed_value(Solver& s, Var v, mpq_class& value);

// The current assignment of vs read as rationals, the infinitesimal given a
// positive value small enough that every bound holds: one solution of the
// store (0 for a variable it does not mention).
std::vector<mpq_class> assignment(Solver& s, const std::vector<Var>& vs);
// The bounds held on v's own column (not those implied through other rows);
// both off when the store does not mention v.
void own_bounds(const Solver& s, Var v, Bound& lo, Bound& hi);

// Constraints over vs alone whose solutions are exactly the projections of
// the store's solutions onto vs: no redundant member, implied equalities as
// Eq, every member Lt, Le or Eq with the coefficient of its smallest
// variable 1 (Eq) or -1 or 1 (Lt, Le).  Empty when nothing constrains vs.
// The store is unchanged.
std::vector<Constraint> project(Solver& s, const std::vector<Var>& vs);

}  // namespace Store
