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

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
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

// ---- Helpers that no query calls --------------------------------------
// Normalisation of constraint lists.
// = and =:= become a =< and a >= constraint; =\= is dropped.
Vec filter_preds(const Vec& cs);
// The same, with a =\= b rewritten into the integer bounds
// (a + 1 =< b ; a >= b + 1).
Vec filter_preds_eq_neq(const Vec& cs);
// Every constraint as l =< r (a < b as a =< b - 1); =, =\= and =:= raise
// bad_normalization_input(C).
plat::Term orient_pred(plat::Term c);
Vec orient_preds(const Vec& cs);
// The rational variant: strict constraints stay strict (as l < r); raises
// qr_orient_bad_normalization_input(C).
plat::Term qr_orient_pred(plat::Term c);
Vec qr_orient_preds(const Vec& cs);
// rat: qr_orient_preds; nat: orient_preds and 0 =< v for every variable;
// anything else: orient_preds.
Vec normalize2inequalities(const Vec& cs, const std::string& mode);
// orient_pred, both sides multiplied by the least common multiple of the
// denominators of the constraint's numbers.
plat::Term scale_pred(plat::Term c);
mpz_class lcm(const mpz_class& a, const mpz_class& b);
// Negation over the rationals and over the integers of one constraint.
plat::Term negate(plat::Term c);
plat::Term negate_int(plat::Term c);

// The monomials of a sum of numbers, variables and negated variables (under
// + and -), as (variable or the atom free) -> coefficient in order of first
// occurrence; the right side of a constraint counts negated.  A variable,
// negated variable or free number met a second time raises
// parse_tmpl_sum(map_contains(K, V)) with the key and the value held.
std::vector<std::pair<plat::Term, plat::Term>> fast_pred2coeffs(plat::Term c);
// The step of fast_pred2coeffs for one side: the monomials of t, each
// coefficient multiplied by sign, added to map under the same rule.
using CoeffMap = std::vector<std::pair<plat::Term, plat::Term>>;
void my_parse_exp(plat::Term t, int sign, CoeffMap& map);
// The row a map of fast_pred2coeffs gives over xs: the coefficient of each
// variable of xs (rat(0,1) when absent) and the constant, minus the free
// number, so that the constraint reads coeffs.xs rel constant.  A variable
// of the map outside xs raises flatten_term_uknown_input.
std::pair<Vec, plat::Term> fast_take_coeffs_from_map(const Vec& xs, const CoeffMap& map);

// Single entries of the row form (pred2coeffs over the constraint's own
// variables): the coefficient of x (rat(0,1) when c does not mention it) and
// the constant.  Nothing when c is not a constraint.
std::optional<plat::Term> get_coeff(plat::Term c, plat::Term x);
std::optional<plat::Term> get_const(plat::Term c);
// The coefficients of pred2coeffs(xs, c) alone.
std::optional<Vec> coeffs_from_pred(const Vec& xs, plat::Term c);
// The same for an arithmetic term: the coefficient of the variable x in t
// and t's constant part.  Throws flatten_term_uknown_input as term_linear.
plat::Term term_get_coeff(plat::Term t, plat::Term x);
plat::Term term_get_const(plat::Term t);

// orient_pred, then the constraint as r - l >= 0.
plat::Term mk_geq_0(plat::Term c);
// u_i - w_i over the common length, computed: every entry must be a number
// (else flatten_term_uknown_input).
Vec my_diff_coeffs(const Vec& u, const Vec& w);
// The term with its sign turned: a number negated, -(t) gives t, any other
// t gives -(t).
plat::Term neg_sign(plat::Term t);

// Terms and lists.
Vec tuple2list(plat::Term t);         // (a, (b, c)) -> [a, b, c]; a single term -> [t]
Vec tuple2flatlist(plat::Term t);     // nested conjunctions on either side flattened
Vec conjunction_members(plat::Term t);  // the same, lists opened too (their ends [] dropped)
plat::Term list2constraint(const Vec& cs);  // list2tuple, or 1 = 1 for none
Vec constraint2list(plat::Term t);    // = tuple2flatlist
plat::Term subst(plat::Term t, plat::Term from, plat::Term to);  // identical subterms replaced
Vec subst_list(const Vec& ts, plat::Term from, plat::Term to);
std::size_t var_count(plat::Term t);  // distinct unbound variables
std::size_t var_count(plat::Term t, plat::Term v);  // occurrences of the variable v in t
// Each distinct unbound variable of t with its number of occurrences, in
// order of first occurrence (depth-first, left to right).
void var_count(plat::Term t, std::vector<std::pair<plat::Term, std::size_t>>& counts);
// Succeeds when t is an instance of the pattern p: binds p's variables so
// that p becomes identical to t, never binding a variable of t.  Binds
// nothing when it fails.
bool term_match(plat::Term t, plat::Term p);
// The constraint in the platform's finite-domain forms (#=<, #>=, #=, #\=,
// #<, #>; =:= as #=), integral rat(N,1) numbers as integers.  A term that is
// not a constraint, or a number that is not an integer, raises
// pred_clpq2clpfd(C).  Only the rewrite: no finite-domain solver runs it.
plat::Term pred_clpq2clpfd(plat::Term c);
Vec preds_clpq2clpfd(const Vec& cs);
bool member_nb(plat::Term x, const Vec& l);            // identical, no binding
Vec merge_nb(const Vec& a, const Vec& b);              // a, then b's elements not in it
bool sublist_nb(const Vec& a, const Vec& b);           // every element of a in b
bool members(const Vec& xs, const Vec& l);             // = sublist_nb
Vec interleave(const Vec& a, const Vec& b);            // a1, b1, a2, b2, ... then the rest
// Counters in the global store (user scope): set to 0, and increment by one
// returning the new value.
void init_counter(const char* key);
long increment(const char* key);

// Solving helpers; every test is a trial posting, undone before returning.
bool unsat(QueryState& q, const Vec& cs);          // cs cannot be posted with the store
bool sat(QueryState& q, const Vec& cs);            // they can
bool entails(QueryState& q, const Vec& cs, plat::Term c);  // store and cs entail c
bool valid(QueryState& q, plat::Term c);           // the store alone entails c
// Runs f and keeps none of its bindings or postings; its answer.
bool blackbox(const std::function<bool()>& f);
// Runs f for its effect, whatever it answers.
void ignore(const std::function<bool()>& f);
Vec zeros(std::size_t n);                          // n times 0
Vec qzeros(std::size_t n);                         // n times rat(0,1)
Vec scale_list(plat::Term k, const Vec& l);        // k * each element
// Gives every unbound variable of vs an integer value consistent with the
// store, one variable after the other (0 first, then the integers from the
// variable's least admissible value up, or down from its greatest, at most
// kMaxIntCandidates of them), posting and binding it.  Prints
// "in find_int_val\n", and "\nfind_int_val/1 fails\n" when a variable
// finds no value (the values given before stay).
bool find_int_val(QueryState& q, const Vec& vs);
// The search of find_int_val without its messages.
bool enum_int_vector(QueryState& q, const Vec& vs);
// The value of a ground arithmetic expression as rat(N,D); a variable or a
// term that is not arithmetic raises flatten_term_uknown_input.
plat::Term norm_ground_expr(plat::Term e);
// Values read from the solver's current assignment, binding nothing: the
// value of each variable of vs in one solution of the store (0 for a
// variable the store does not mention), as rat terms.
Vec get_solution(QueryState& q, const Vec& vs);
// How many elements of the list are integers (an integer or rat(N,1);
// floats do not count).
std::size_t count_integer(const Vec& values);
// The bound the solver holds on the variable v itself, as a constraint
// (v >= k or v > k for a lower bound, which is preferred, else v =< k or
// v < k); nothing when it holds none.
std::optional<plat::Term> select_bound(QueryState& q, plat::Term v);
inline constexpr int kMaxIntCandidates = 64;

}  // namespace tamsel
