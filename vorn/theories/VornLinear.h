// Linear normal forms of expressions, and the structural order of terms.
//
// A linear expression is in normal form when it is the Sum whose first
// summand is a Constant (present also when 0), followed by products
// Coeff(k, x) with k non-zero, the x pairwise different, no x a Constant, and
// the x in strictly increasing structural order.  Every linear fact of the
// prover is built through here, so equal linear expressions become the same
// handle and print the same way.
//
// Coefficients and constants are 31-bit machine integers.  A sum or product
// that leaves that range fails with "VornLinear.<operation>: integer
// overflow" instead of wrapping into a plausible but wrong fact; a Constant
// or Coeff whose number is not an integer fails likewise.
//
// The structural order compares contents: the case first (in the order the
// term layer declares them), then the fields in order; numbers by value,
// names byte-wise as unsigned bytes with a proper prefix first, lists element
// by element with a proper prefix first, sub-terms by this same order.  The
// same handle is equal at once, without looking inside.  It is the order of
// every "structural" sort of terms and of the `Poly` container instances over
// handles (see the VornCompare specialisations at the end).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VornCompare.h"
#include "VornDag.h"

namespace VornLinear {

using VornDag::Expression;
using VornDag::Predicate;

// Structural order: negative, zero or positive.
int compare(Expression a, Expression b);
int compare(Predicate a, Predicate b);

// Strict "less" of the structural order, for sorts and ordered containers.
struct Less {
  bool operator()(Expression a, Expression b) const { return compare(a, b) < 0; }
  bool operator()(Predicate a, Predicate b) const { return compare(a, b) < 0; }
};

// The value of a number as a machine integer; fails naming `where` when it is
// not an integer or out of range.
int32_t machine(const VornDag::Num& n, const char* where);

// k pushed into e: a Constant is scaled, a product has its factor scaled, a
// Sum has k pushed into each summand; anything else becomes Coeff(k, e).
Expression pushConst(int32_t k, Expression e);

// The summands of l with nested sums opened and products over sums
// distributed; products over anything else are scaled, not opened.
std::vector<Expression> flatten(std::span<const Expression> l);

// The normal form of a Sum whose summands, once flattened, are constants and
// products.  Fails naming the place on any other input.
Expression simplify(Expression e);

// The normal form of k * e.
Expression coeff(int32_t k, Expression e);

// The normal form of a * e1 + b * e2.
Expression comb(int32_t a, Expression e1, int32_t b, Expression e2);

// Greatest common divisor of |a| and |b|; gcd(a, 0) = |a|.  Fails when the
// result, 2^30, is no machine integer.
int32_t gcd(int32_t a, int32_t b);

// 0 when l holds a 0 (and for the empty list), otherwise the gcd of all
// absolute values.
int32_t gcd_list(const std::vector<int32_t>& l);

// A normal form divided by the common divisor of its constant and its
// coefficients; unchanged (the same handle) when the constant is 0 or the
// divisor is 1.  Fails naming the place on anything not shaped like a
// normal form.
Expression normalize(Expression e);

}  // namespace VornLinear

// Term handles in the `Poly` containers sort by the structural order.
template <>
struct VornCompare::Structural<VornDag::Expression, void> {
  static int compare(VornDag::Expression a, VornDag::Expression b) { return VornLinear::compare(a, b); }
};
template <>
struct VornCompare::Structural<VornDag::Predicate, void> {
  static int compare(VornDag::Predicate a, VornDag::Predicate b) { return VornLinear::compare(a, b); }
};
