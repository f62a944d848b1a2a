// Linear expressions and polynomial normal forms over exact rationals.
//
// The constraint store speaks about its own variables, each named by a small
// integer id that the caller chooses (the term layer uses one id per term
// variable; smaller ids are older variables).  A linear expression is a map
// from id to a non-zero coefficient plus a constant; keeping zero
// coefficients out of the map makes two equal expressions equal as values.
//
// The normal form of an arithmetic term may also hold products of variables
// (the Farkas templates multiply unknown coefficients by variables), so it is
// computed on polynomials: a map from power products to non-zero
// coefficients.  Only the final conversion decides whether the result is
// linear.  All arithmetic is exact (GMP rationals); there is no rounding
// anywhere.
#pragma once

#include <gmpxx.h>

#include <map>
#include <utility>
#include <vector>

namespace Lin {

using Var = int;

// A linear expression  sum(coef[v] * v) + constant.
struct Expr {
  std::map<Var, mpq_class> coef;  // variable id -> coefficient, never 0
  mpq_class constant;             // constant term
};

bool operator==(const Expr& a, const Expr& b);

Expr constant(const mpq_class& c);
Expr var(Var v);                      // v
Expr var(Var v, const mpq_class& k);  // k*v (k may be 0: gives 0)

void add_to(Expr& a, const Expr& b, const mpq_class& k = 1);  // a += k*b
Expr add(const Expr& a, const Expr& b);
Expr sub(const Expr& a, const Expr& b);
Expr sub(Expr&& a, const Expr& b);  // a - b, built in a's place
Expr scale(const Expr& a, const mpq_class& k);
bool is_constant(const Expr& a);

// A power product: (variable, exponent >= 1) pairs sorted by variable; the
// empty product is the constant monomial.
using Powers = std::vector<std::pair<Var, unsigned>>;

// A polynomial  sum(terms[p] * p).
struct Poly {
  std::map<Powers, mpq_class> terms;  // power product -> coefficient, never 0
};

Poly poly_constant(const mpq_class& c);
Poly poly_var(Var v);
Poly poly_add(const Poly& a, const Poly& b);
Poly poly_sub(const Poly& a, const Poly& b);
Poly poly_neg(const Poly& a);
// a += b and a -= b in place, and a = -a: the same polynomials as poly_add,
// poly_sub and poly_neg without copying a (b may be consumed).
void poly_add_into(Poly& a, Poly&& b);
void poly_sub_into(Poly& a, Poly&& b);
void poly_negate(Poly& a);
Poly poly_mul(const Poly& a, const Poly& b);
// a / d; throws std::domain_error when d is 0.
Poly poly_div(const Poly& a, const mpq_class& d);
// True, with the constant in c, when a has no variables.
bool poly_is_constant(const Poly& a, mpq_class& c);

Poly poly_from_linear(const Expr& a);
// The linear expression a stands for; false when a has a monomial of degree
// two or more.
bool poly_to_linear(const Poly& a, Expr& out);

// One monomial of a normal form: coef * product of v^e over `powers`.
struct Monomial {
  mpq_class coef;  // non-zero coefficient
  Powers powers;   // factors, sorted by variable id, each variable once
};

// The normal form of a: the constant monomial first when it is not 0, then
// the other monomials in increasing order of their power products.  The zero
// polynomial gives the empty list.
std::vector<Monomial> normal_form(const Poly& a);

}  // namespace Lin
