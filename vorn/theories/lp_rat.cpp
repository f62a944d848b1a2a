// Fraction arithmetic of the simplex.  See lp_rat.h for why the formulas
// cross-reduce, what the zero denominators mean, and why two values in place
// can be computed in 64-bit words.  Each formula is one template over the
// integer type (int64_t or mpz_class); `apply` picks the type.
#include "lp_rat.h"

#include <utility>

#include "VornIntern.h"

namespace {

const int64_t kInPlace = 2147483647;  // largest magnitude held in place

bool fits(int64_t x) { return x >= -kInPlace && x <= kInPlace; }

// Integer operations the formulas need, for both integer types.
int sign_of(int64_t x) { return (x > 0) - (x < 0); }
int sign_of(const mpz_class& x) { return sgn(x); }

int64_t gcd_of(int64_t a, int64_t b) {
  uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  while (y != 0) {
    const uint64_t t = x % y;
    x = y;
    y = t;
  }
  return static_cast<int64_t>(x);
}
mpz_class gcd_of(const mpz_class& a, const mpz_class& b) {
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return g;
}

void div_exact(int64_t& x, int64_t g) { x /= g; }
void div_exact(mpz_class& x, const mpz_class& g) { mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), g.get_mpz_t()); }

mpz_class to_mpz(int64_t x) {
  // Two 32-bit halves, so that a 32-bit long converts too.
  mpz_class z = static_cast<long>(x >> 32);
  z <<= 32;
  z += static_cast<unsigned long>(x & 0xffffffff);
  return z;
}

template <class Z>
Z euclid_of(const Z& a, const Z& b) {
  if (sign_of(a) == 0 && sign_of(b) == 0) return Z(-1);
  return gcd_of(a, b);
}

template <class Z>
void reduce_of(Z& num, Z& den) {
  Z g = euclid_of(num, den);
  if (g == -1) return;
  if (sign_of(den) < 0) g = -g;
  if (g == 1) return;
  div_exact(num, g);
  div_exact(den, g);
}

// Divides x and y by their gcd, taken with the sign of y; nothing when both
// are 0.
template <class Z>
void cross_reduce(Z& x, Z& y) {
  Z g = euclid_of(x, y);
  if (g == -1) return;
  if (sign_of(y) < 0) g = -g;
  div_exact(x, g);
  div_exact(y, g);
}

enum class Op { Add, Sub, Mul, Div };

// a := a op b on p/q (a) and r/s (b).
template <class Z>
void apply_of(Z& p, Z& q, Z r, Z s, Op op) {
  switch (op) {
    case Op::Add:
    case Op::Sub: {
      // g := gcd(q, s) (|q| when s is 0); numerator (s/g)p ± (q/g)r,
      // denominator s(q/g), or 1 when the numerator is 0.  Two zero
      // denominators leave the left operand as it is.
      const int qs = sign_of(q), ss = sign_of(s);
      if (qs == 0 && ss == 0) return;
      Z g = ss == 0 ? (qs < 0 ? Z(-q) : q) : gcd_of(q, s);
      Z sg = s, qg = q;
      div_exact(sg, g);
      div_exact(qg, g);
      Z num = sg * p;
      if (op == Op::Sub)
        num -= qg * r;
      else
        num += qg * r;
      q = s * qg;
      p = std::move(num);
      if (sign_of(p) == 0) q = 1;
      reduce_of(p, q);
      return;
    }
    case Op::Div:
      // Multiplying by s/r: cross-reduce (p, r) and (s, q), then p's / q'r'.
      // A zero divisor gives ±1/0, or 0/0 for 0/0.
      std::swap(r, s);
      [[fallthrough]];
    case Op::Mul:
      // Cross-reduce (p, s) and (r, q), then multiply straight.
      cross_reduce(p, s);
      cross_reduce(r, q);
      p *= r;
      q *= s;
      return;
  }
}

void apply(lp_rat& a, const lp_rat& b, Op op) {
  if (!a.big && !b.big) {
    if (a.d == 1 && b.d == 1 && op != Op::Div) {
      // Integers: the gcds above are all 1, so the formulas come down to
      // the plain sum, difference or product.
      const int64_t x = a.n, y = b.n;
      a.set(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y, 1);
      return;
    }
    int64_t p = a.n, q = a.d;
    apply_of<int64_t>(p, q, b.n, b.d, op);
    a.set(p, q);
    return;
  }
  mpz_class p = a.numer(), q = a.denom();
  apply_of<mpz_class>(p, q, b.numer(), b.denom(), op);
  a.set(std::move(p), std::move(q));
}

}  // namespace

lp_rat::lp_rat(const mpz_class& num, const mpz_class& den) : n(0), d(1), big(nullptr) {
  mpz_class p = num, q = den;
  reduce_of(p, q);
  set(std::move(p), std::move(q));
}

lp_rat& lp_rat::operator=(const lp_rat& o) {
  if (this == &o) return *this;
  if (o.big) {
    if (big)
      *big = *o.big;
    else
      big = new lp_big(*o.big);
  } else {
    delete big;
    big = nullptr;
  }
  n = o.n;
  d = o.d;
  return *this;
}

lp_rat& lp_rat::operator=(lp_rat&& o) noexcept {
  std::swap(big, o.big);
  n = o.n;
  d = o.d;
  return *this;
}

void lp_rat::set(int64_t num, int64_t den) {
  if (fits(num) && fits(den)) {
    delete big;
    big = nullptr;
    n = static_cast<int32_t>(num);
    d = static_cast<int32_t>(den);
    return;
  }
  set(to_mpz(num), to_mpz(den));
}

void lp_rat::set(mpz_class num, mpz_class den) {
  if (num.fits_sint_p() && den.fits_sint_p() && fits(num.get_si()) && fits(den.get_si())) {
    set(static_cast<int64_t>(num.get_si()), static_cast<int64_t>(den.get_si()));
    return;
  }
  if (!big) big = new lp_big;
  big->num.swap(num);
  big->den.swap(den);
  n = 0;
  d = 1;
}

mpz_class lp_rat::euclid(const mpz_class& a, const mpz_class& b) { return euclid_of(a, b); }

void lp_rat::reduce() {
  if (!big) {
    int64_t p = n, q = d;
    reduce_of(p, q);
    set(p, q);
    return;
  }
  mpz_class p = big->num, q = big->den;
  reduce_of(p, q);
  set(std::move(p), std::move(q));
}

lp_rat& lp_rat::operator+=(const lp_rat& b) {
  apply(*this, b, Op::Add);
  return *this;
}

lp_rat& lp_rat::operator-=(const lp_rat& b) {
  apply(*this, b, Op::Sub);
  return *this;
}

lp_rat& lp_rat::operator*=(const lp_rat& b) {
  apply(*this, b, Op::Mul);
  return *this;
}

lp_rat& lp_rat::operator/=(const lp_rat& b) {
  apply(*this, b, Op::Div);
  return *this;
}

void lp_rat::negate() {
  if (big)
    big->num = -big->num;
  else
    n = -n;  // in place means |n| <= 2^31 - 1
}

uint64_t lp_rat::hash() const {
  using VornIntern::mix;
  if (!big) return mix(mix(0, static_cast<uint32_t>(n)), static_cast<uint32_t>(d));
  const uint64_t p = mpz_get_ui(big->num.get_mpz_t()) * 2 + (sgn(big->num) < 0 ? 1 : 0);
  return mix(mix(1, p), mpz_get_ui(big->den.get_mpz_t()));
}

std::string lp_rat::to_string() const { return numer().get_str() + "/" + denom().get_str(); }

int lp_cmp_slow(const lp_rat& a, const lp_rat& b) {
  if (a.finite() && b.finite()) {
    const mpz_class l = a.numer() * b.denom(), r = b.numer() * a.denom();
    const int c = mpz_cmp(l.get_mpz_t(), r.get_mpz_t());
    return (c > 0) - (c < 0);
  }
  return (a - b).sign();
}

lp_rat operator+(lp_rat a, const lp_rat& b) { return a += b; }
lp_rat operator-(lp_rat a, const lp_rat& b) { return a -= b; }
lp_rat operator*(lp_rat a, const lp_rat& b) { return a *= b; }
lp_rat operator/(lp_rat a, const lp_rat& b) { return a /= b; }
lp_rat operator-(const lp_rat& a) {
  lp_rat r = a;
  r.negate();
  return r;
}
