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
#pragma once

#include <gmpxx.h>

#include <string>

struct lp_rat {
  mpz_class num;  // numerator; its sign is the sign of the value
  mpz_class den;  // denominator: positive, or 0 for the marker values

  lp_rat() : num(0), den(1) {}
  lp_rat(long k) : num(k), den(1) {}  // NOLINT: integers convert implicitly, as k/1
  // num/den, reduced.
  lp_rat(const mpz_class& n, const mpz_class& d) : num(n), den(d) { reduce(); }

  // gcd of |a| and |b|; |a| when b is 0 and a is not; -1 when both are 0.
  static mpz_class euclid(const mpz_class& a, const mpz_class& b);

  // Divides numerator and denominator by their gcd, taken with the sign of
  // the denominator, so that the denominator becomes non-negative.
  void reduce();

  lp_rat& operator+=(const lp_rat& b);
  lp_rat& operator-=(const lp_rat& b);
  lp_rat& operator*=(const lp_rat& b);
  lp_rat& operator/=(const lp_rat& b);

  int sign() const { return sgn(num); }
  bool is_zero() const { return sgn(num) == 0; }

  std::string to_string() const;  // "num/den"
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
inline int lp_cmp(const lp_rat& a, const lp_rat& b) {
  if (sgn(a.den) > 0 && sgn(b.den) > 0) {
    int c;
    if (a.den == 1 && b.den == 1) {
      c = mpz_cmp(a.num.get_mpz_t(), b.num.get_mpz_t());
    } else {
      mpz_class l = a.num * b.den, r = b.num * a.den;
      c = mpz_cmp(l.get_mpz_t(), r.get_mpz_t());
    }
    return (c > 0) - (c < 0);
  }
  return (a - b).sign();
}
inline bool operator<(const lp_rat& a, const lp_rat& b) { return lp_cmp(a, b) < 0; }
inline bool operator>(const lp_rat& a, const lp_rat& b) { return lp_cmp(a, b) > 0; }
// Same numerator and denominator (both are kept reduced).
inline bool operator==(const lp_rat& a, const lp_rat& b) { return a.num == b.num && a.den == b.den; }
