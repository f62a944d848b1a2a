// Fraction arithmetic of the simplex.  See lp_rat.h for why the formulas
// cross-reduce and what the zero denominators mean.
#include "lp_rat.h"

namespace {

// Divides x and y by their gcd, taken with the sign of y; nothing when both
// are 0.
void cross_reduce(mpz_class& x, mpz_class& y) {
  mpz_class g = lp_rat::euclid(x, y);
  if (g == -1) return;
  if (sgn(y) < 0) g = -g;
  mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), g.get_mpz_t());
  mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), g.get_mpz_t());
}

}  // namespace

mpz_class lp_rat::euclid(const mpz_class& a, const mpz_class& b) {
  if (sgn(a) == 0 && sgn(b) == 0) return -1;
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return g;
}

void lp_rat::reduce() {
  mpz_class g = euclid(num, den);
  if (g == -1) return;
  if (sgn(den) < 0) g = -g;
  if (g == 1) return;
  mpz_divexact(num.get_mpz_t(), num.get_mpz_t(), g.get_mpz_t());
  mpz_divexact(den.get_mpz_t(), den.get_mpz_t(), g.get_mpz_t());
}

// p/q ± r/s: g := gcd(q, s) (|q| when s is 0); numerator (s/g)p ± (q/g)r,
// denominator s(q/g), or 1 when the numerator is 0.  Two zero denominators
// leave the left operand as it is.
static void add_sub(lp_rat& a, const lp_rat& b, bool minus) {
  const int qs = sgn(a.den), ss = sgn(b.den);
  if (qs == 0 && ss == 0) return;
  mpz_class g;
  if (ss == 0)
    g = abs(a.den);
  else
    mpz_gcd(g.get_mpz_t(), a.den.get_mpz_t(), b.den.get_mpz_t());
  if (g == 1) {
    // The common case of integer entries: no division needed.
    mpz_class n = b.den * a.num;
    if (minus)
      n -= a.den * b.num;
    else
      n += a.den * b.num;
    a.den *= b.den;
    a.num.swap(n);
  } else {
    mpz_class sg, qg;
    mpz_divexact(sg.get_mpz_t(), b.den.get_mpz_t(), g.get_mpz_t());
    mpz_divexact(qg.get_mpz_t(), a.den.get_mpz_t(), g.get_mpz_t());
    mpz_class n = sg * a.num;
    if (minus)
      n -= qg * b.num;
    else
      n += qg * b.num;
    a.den = b.den * qg;
    a.num.swap(n);
  }
  if (sgn(a.num) == 0) a.den = 1;
  a.reduce();
}

lp_rat& lp_rat::operator+=(const lp_rat& b) {
  add_sub(*this, b, false);
  return *this;
}

lp_rat& lp_rat::operator-=(const lp_rat& b) {
  add_sub(*this, b, true);
  return *this;
}

// (p/q)(r/s): cross-reduce (p, s) and (r, q), then multiply straight.
lp_rat& lp_rat::operator*=(const lp_rat& b) {
  mpz_class r = b.num, s = b.den;
  cross_reduce(num, s);
  cross_reduce(r, den);
  num *= r;
  den *= s;
  return *this;
}

// (p/q)/(r/s): cross-reduce (p, r) and (s, q), then p's / q'r'.  A zero
// divisor gives ±1/0, or 0/0 for 0/0.
lp_rat& lp_rat::operator/=(const lp_rat& b) {
  mpz_class r = b.num, s = b.den;
  cross_reduce(num, r);
  cross_reduce(s, den);
  num *= s;
  den *= r;
  return *this;
}

std::string lp_rat::to_string() const { return num.get_str() + "/" + den.get_str(); }

lp_rat operator+(lp_rat a, const lp_rat& b) { return a += b; }
lp_rat operator-(lp_rat a, const lp_rat& b) { return a -= b; }
lp_rat operator*(lp_rat a, const lp_rat& b) { return a *= b; }
lp_rat operator/(lp_rat a, const lp_rat& b) { return a /= b; }
lp_rat operator-(const lp_rat& a) {
  lp_rat r = a;
  r.num = -r.num;
  return r;
}
