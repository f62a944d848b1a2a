// Shared helpers of the interpolation modules: the working state of one
// query, the bridge between arithmetic terms and the rational constraint
// store, the sorting of a constraint list by relation, and list builders.
//
// Terms stay the currency between the modules (the vector builders make
// constraint terms, interpolants are terms), and only this file turns them
// into the store's linear expressions.  A term variable is known to the
// store by its creation number.  A variable the store holds is never bound
// behind its back: where a value is chosen for one, the equality is posted
// first and the variable is then bound to that same value, so reading the
// term and asking the store always agree.
//
// Terms that are not linear arithmetic (a product of two non-constant
// terms, a division by a non-constant or by zero, `rat(N,0)`, a relation
// inside an expression) are rejected with the error term
// flatten_term_uknown_input(T), never dropped, because any partial reading
// would make the computed interpolant wrong.
#pragma once

#include "Linear.h"
#include "Store.h"
#include "Term.h"

#include <iosfwd>
#include <optional>
#include <vector>

namespace tamsel {

using Vec = std::vector<plat::Term>;

// The working state of one query.
struct QueryState {
  Store::Solver store;  // the constraints posted while answering the query
  std::ostream* out;    // standard output: messages and instance lines go here
};

// flatten_term_uknown_input(T) as an exception.
[[noreturn]] void throw_unknown_input(plat::Term t);
// An exception carrying the atom or term name(arg).
[[noreturn]] void throw_error(const char* name, const char* arg);

// The store's id of an unbound term variable.
Lin::Var var_id(plat::Term v);

// The polynomial an arithmetic term stands for.  With linear_only, a product
// needs a constant factor; a divisor must always be a non-zero constant.
// Throws flatten_term_uknown_input for anything that is not arithmetic.
Lin::Poly term_poly(plat::Term t, bool linear_only);
// The linear expression of t (throws as term_poly).
Lin::Expr term_linear(plat::Term t);

// The store relation of a relation name (=, =:=, <, >, =<, >=, =\=).
std::optional<Store::Rel> relation_of(plat::Term c);
// The store constraints of a constraint term, a conjunction of them or {C}.
// Throws flatten_term_uknown_input for a member that is not a linear
// constraint.
std::vector<Store::Constraint> constraints_of(plat::Term c);

// Posts c (a constraint, a conjunction or {C}) as one step: all or nothing.
bool post_term(QueryState& q, plat::Term c);

// Strict, non-strict and equality constraints of a list, each group in input
// order; a > b is given as b < a and a >= b as b =< a.  Nothing when the term
// is not a proper list or an element has another form.
struct Partition {
  Vec lt;  // strict constraints, as l < r
  Vec le;  // non-strict constraints, as l =< r
  Vec eq;  // equalities l = r
};
std::optional<Partition> partition_lt_le_eq(plat::Term cs);

// Posts each element in order; false at the first one the store rejects
// (the earlier ones stay posted).
bool inject_constraints(QueryState& q, const Vec& cs);

// (x1, (x2, ... xn)); the element itself for one; throws list2tuple(empty_list).
plat::Term list2tuple(const Vec& xs);

// t with every bound variable replaced by what it is bound to, so that the
// result holds no binding (unbound variables stay themselves).
plat::Term resolve(plat::Term t);

// l op r for the constraint c over the variables of `vars` (by id), in the
// one printed form of interpolants: variables in creation order on the left
// (a coefficient 1 left out, otherwise rat(N,D)*x), the constant on the right.
plat::Term constraint_term(const Store::Constraint& c, const Vec& vars);

// a op b for an operator name.
plat::Term op2(const char* op, plat::Term a, plat::Term b);

}  // namespace tamsel

namespace tamsel {

// The row form of a constraint over the variables xs: the coefficient of
// each variable (rat terms, in the order of xs), the constant, and the
// relation, so that the constraint reads row.xs rel constant.  l op r is read
// as l - r for <, =<, =, =:=, =\= and as r - l for > and >= (turned into <
// and =<).  Nothing when c is not such a constraint.  A product of variables
// or a variable outside xs is rejected with flatten_term_uknown_input, never
// dropped.
struct RowForm {
  Vec coeffs;          // coefficient of each variable of xs
  plat::Term constant; // the constant the row is compared with
  Store::Rel rel;      // Lt, Le, Eq or Ne
};
std::optional<RowForm> pred2coeffs(const Vec& xs, plat::Term c);

}  // namespace tamsel
