// Exact fractions for the simplex tableau.
//
// A value is a numerator over a denominator, both unbounded integers, kept
// reduced with a non-negative denominator after every operation.  The
// denominator 0 is legal and marks the results of a division by zero: 1/0
// and -1/0 stand for an unbounded value of that sign, 0/0 for 0 divided by 0;
// `maximize` reports an unbounded objective as 1/0.  The operations follow the
// cross-reducing textbook formulas (gcd of the denominators for a sum, gcd of
// the crossed pairs for a product), which also give the marker values their
// meaning; with finite values they compute the exact rational result.
//
// Unbounded integers keep the simplex sound: the same formulas on two machine
// words overflow on small inputs with large coefficients and then report
// satisfiable rows as infeasible.  Values leave the tableau towards the
// prover's 31-bit integers only through a checked conversion (see
// ml_simplex_intf).
//
// Storage: a dense tableau is mostly zeros and small numbers, so a value
// whose numerator and denominator both lie within +-(2^31 - 1) is held in
// place in two 32-bit words, and only a larger one in a pair of GMP integers
// on the heap.  Every value has one form (in place whenever it fits), so
// equal numerator and denominator means equal form.  The formulas are written
// once over the integer type: for two values in place every intermediate
// (products of two 31-bit magnitudes and sums of two such products) fits a
// 64-bit word exactly, and any operand on the heap sends the operation to
// GMP integers, so both give the numerator and denominator of the unbounded
// formulas.  A value in place costs 16 bytes and no allocation, which is
// what makes adding a row of a wide tableau cheap.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>

struct lp_big {
  mpz_class num;  // numerator
  mpz_class den;  // denominator
};

struct lp_rat {
  int32_t n;    // numerator while the value is in place
  int32_t d;    // denominator while the value is in place
  lp_big* big;  // the value when it does not fit in place; null while in place

  lp_rat() : n(0), d(1), big(nullptr) {}
  lp_rat(long k) : n(0), d(1), big(nullptr) { set(k, 1); }  // NOLINT: integers convert implicitly, as k/1
  // num/den, reduced.
  lp_rat(const mpz_class& num, const mpz_class& den);
  lp_rat(const lp_rat& o) : n(o.n), d(o.d), big(o.big ? new lp_big(*o.big) : nullptr) {}
  lp_rat(lp_rat&& o) noexcept : n(o.n), d(o.d), big(o.big) { o.big = nullptr; }
  lp_rat& operator=(const lp_rat& o);
  lp_rat& operator=(lp_rat&& o) noexcept;
  ~lp_rat() { delete big; }

  // gcd of |a| and |b|; |a| when b is 0 and a is not; -1 when both are 0.
  static mpz_class euclid(const mpz_class& a, const mpz_class& b);

  // Divides numerator and denominator by their gcd, taken with the sign of
  // the denominator, so that the denominator becomes non-negative.
  void reduce();

  lp_rat& operator+=(const lp_rat& b);
  lp_rat& operator-=(const lp_rat& b);
  lp_rat& operator*=(const lp_rat& b);
  lp_rat& operator/=(const lp_rat& b);
  void negate();  // the numerator changes sign

  mpz_class numer() const { return big ? big->num : mpz_class(static_cast<long>(n)); }
  mpz_class denom() const { return big ? big->den : mpz_class(static_cast<long>(d)); }
  int sign() const { return big ? sgn(big->num) : (n > 0) - (n < 0); }
  bool is_zero() const { return sign() == 0; }
  bool is_one() const { return !big && n == 1 && d == 1; }  // 1/1 always fits in place
  bool finite() const { return big ? sgn(big->den) > 0 : d > 0; }
  uint64_t hash() const;  // of the numerator and denominator; equal values, equal hashes

  std::string to_string() const;  // "num/den"

  // Stores num/den as it is, in place when both fit.
  void set(int64_t num, int64_t den);
  void set(mpz_class num, mpz_class den);
};

lp_rat operator+(lp_rat a, const lp_rat& b);
lp_rat operator-(lp_rat a, const lp_rat& b);
lp_rat operator*(lp_rat a, const lp_rat& b);
lp_rat operator/(lp_rat a, const lp_rat& b);
lp_rat operator-(const lp_rat& a);

// Comparisons look at the sign of the numerator of the difference, which is
// what the simplex rules are written in terms of (and what gives the marker
// values their place in the order).  For two finite values (positive
// denominators) that sign is the sign of p*s - r*q, read without building
// the difference; marker values take the difference itself.
int lp_cmp_slow(const lp_rat& a, const lp_rat& b);
inline int lp_cmp(const lp_rat& a, const lp_rat& b) {
  if (!a.big && !b.big && a.d > 0 && b.d > 0) {
    const int64_t l = static_cast<int64_t>(a.n) * b.d, r = static_cast<int64_t>(b.n) * a.d;
    return (l > r) - (l < r);
  }
  return lp_cmp_slow(a, b);
}
inline bool operator<(const lp_rat& a, const lp_rat& b) { return lp_cmp(a, b) < 0; }
inline bool operator>(const lp_rat& a, const lp_rat& b) { return lp_cmp(a, b) > 0; }
// Same numerator and denominator (both are kept reduced).
inline bool operator==(const lp_rat& a, const lp_rat& b) {
  if (!a.big && !b.big) return a.n == b.n && a.d == b.d;
  return a.big && b.big && a.big->num == b.big->num && a.big->den == b.big->den;
}
