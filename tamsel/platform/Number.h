// Exact rationals for the constraint store, held inline while they are
// small.
//
// The store's values, bounds and row coefficients are almost always small
// fractions, and a GMP rational costs two heap blocks and several calls per
// operation.  A
// `Num::Q` keeps numerator and denominator in two 64-bit words and computes
// with overflow-checked machine arithmetic; only a result that does not fit
// moves to a GMP rational on the heap (the denominator word is then 0 and
// the other word points to it).  A value that fits inline is always held
// inline, and inline values are in lowest terms with a positive
// denominator, so each number has exactly one representation and equality
// is a comparison of words.  The values are the same exact rationals GMP
// computes, whichever way they are held.
#pragma once

#include <gmpxx.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace Num {

struct Q {
  std::int64_t n;  // inline: numerator, never INT64_MIN; big: the address of an mpq_t
  std::int64_t d;  // inline: denominator > 0, coprime to n; 0 for a big value

  Q() : n(0), d(1) {}
  Q(std::int64_t v);  // NOLINT: integers convert implicitly
  explicit Q(const mpq_class& q);
  Q(const Q& o);
  Q(Q&& o) noexcept : n(o.n), d(o.d) { o.n = 0, o.d = 1; }
  Q& operator=(const Q& o);
  Q& operator=(Q&& o) noexcept {
    std::swap(n, o.n);
    std::swap(d, o.d);
    return *this;
  }
  ~Q() {
    if (d == 0) free_big();
  }

  bool is_big() const { return d == 0; }
  mpq_srcptr big() const { return reinterpret_cast<mpq_srcptr>(static_cast<std::intptr_t>(n)); }

  void free_big();
};

// Big-value fallbacks (Number.cpp).
void set(Q& r, mpq_srcptr q);                      // r = q, inline when it fits
void get(mpq_class& out, const Q& a);              // out = a
void mul_big(Q& r, const Q& a, const Q& b);        // r = a * b
void add_big(Q& x, const Q& a);                    // x += a
void addmul_big(Q& x, const Q& a, const Q& b);     // x += a * b
void inv_big(Q& r, const Q& a);                    // r = 1 / a, a != 0
int cmp_big(const Q& a, const Q& b);               // sign of a - b
void neg_big(Q& x);                                // x = -x

inline Q::Q(std::int64_t v) : n(v), d(1) {
  if (v == std::numeric_limits<std::int64_t>::min()) {
    n = 0;
    mpq_class q(static_cast<long>(v));
    set(*this, q.get_mpq_t());
  }
}

inline Q::Q(const mpq_class& q) : n(0), d(1) { set(*this, q.get_mpq_t()); }

inline Q::Q(const Q& o) : n(o.n), d(o.d) {
  if (d == 0) {
    n = 0, d = 1;
    set(*this, o.big());
  }
}

inline Q& Q::operator=(const Q& o) {
  if (this == &o) return *this;
  if (o.d != 0) {
    if (d == 0) free_big();
    n = o.n, d = o.d;
  } else {
    set(*this, o.big());
  }
  return *this;
}

// Unsigned gcd (binary); gcd(0, b) = b.  The loop keeps both odd and
// replaces the larger by their difference stripped of its factors 2.  The
// 32-bit form serves values that fit: its shifts and the division after it
// are the cheaper instructions.
template <class U>
inline U binary_gcd(U a, U b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const int az = std::countr_zero(a), bz = std::countr_zero(b), shift = az < bz ? az : bz;
  a >>= az;
  b >>= bz;
  while (a != b) {
    const U lo = a < b ? a : b, diff = a < b ? b - a : a - b;
    a = diff >> std::countr_zero(diff);
    b = lo;
  }
  return a << shift;
}

inline std::uint64_t gcd(std::uint64_t a, std::uint64_t b) { return binary_gcd(a, b); }
inline std::uint32_t gcd32(std::uint32_t a, std::uint32_t b) { return binary_gcd(a, b); }

inline std::uint64_t magnitude(std::int64_t v) { return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v); }

// Sets r to the reduced fraction num/den (den > 0, gcd 1) when num fits.
inline bool put(Q& r, std::int64_t num, std::int64_t den) {
  if (num == std::numeric_limits<std::int64_t>::min()) return false;
  if (r.d == 0) r.free_big();
  r.n = num, r.d = den;
  return true;
}

inline int sgn(const Q& a) { return a.d != 0 ? (a.n > 0) - (a.n < 0) : mpq_sgn(a.big()); }
inline bool is_zero(const Q& a) { return a.d != 0 && a.n == 0; }
inline bool is_one(const Q& a) { return a.d == 1 && a.n == 1; }
inline bool is_minus_one(const Q& a) { return a.d == 1 && a.n == -1; }
inline bool operator==(const Q& a, const Q& b) {
  if (a.d != 0 && b.d != 0) return a.n == b.n && a.d == b.d;
  if (a.d != 0 || b.d != 0) return false;  // one form per value: inline and big never agree
  return mpq_equal(a.big(), b.big()) != 0;
}

inline void neg(Q& x) {
  if (x.d != 0) x.n = -x.n;  // INT64_MIN is never held inline
  else neg_big(x);
}

// r = a * b; r may not alias a or b.
inline void mul(Q& r, const Q& a, const Q& b) {
  if (a.d != 0 && b.d != 0) {
    if (a.n == 0 || b.n == 0) {
      put(r, 0, 1);
      return;
    }
    std::int64_t an = a.n, ad = a.d, bn = b.n, bd = b.d;
    if (bd != 1 && an != 1 && an != -1) {
      std::int64_t g = static_cast<std::int64_t>(gcd(magnitude(an), static_cast<std::uint64_t>(bd)));
      if (g != 1) an /= g, bd /= g;
    }
    if (ad != 1 && bn != 1 && bn != -1) {
      std::int64_t g = static_cast<std::int64_t>(gcd(magnitude(bn), static_cast<std::uint64_t>(ad)));
      if (g != 1) bn /= g, ad /= g;
    }
    std::int64_t num, den;
    if (!__builtin_mul_overflow(an, bn, &num) && !__builtin_mul_overflow(ad, bd, &den) && put(r, num, den)) return;
  }
  mul_big(r, a, b);
}

// x += a (x may not alias a).
inline void add(Q& x, const Q& a) {
  if (x.d != 0 && a.d != 0) {
    std::int64_t num;
    if (x.d == a.d) {  // a common denominator (1 for integers) needs no products
      if (!__builtin_add_overflow(x.n, a.n, &num)) {
        if (num == 0) {
          x.n = 0, x.d = 1;
          return;
        }
        if (x.d == 1) {
          if (put(x, num, 1)) return;
        } else {
          std::int64_t g = static_cast<std::int64_t>(gcd(magnitude(num), static_cast<std::uint64_t>(x.d)));
          if (put(x, num / g, x.d / g)) return;
        }
      }
    } else {
      // n1/d1 + n2/d2 with g = gcd(d1, d2): the sum is t / (d1/g * d2/g)
      // for t = n1*(d2/g) + n2*(d1/g), and gcd(t, that) = gcd(t, g).
      std::int64_t g = static_cast<std::int64_t>(gcd(static_cast<std::uint64_t>(x.d), static_cast<std::uint64_t>(a.d)));
      std::int64_t p, q, t, l;
      if (!__builtin_mul_overflow(x.n, a.d / g, &p) && !__builtin_mul_overflow(a.n, x.d / g, &q) &&
          !__builtin_add_overflow(p, q, &t) && !__builtin_mul_overflow(x.d / g, a.d, &l)) {
        if (t == 0) {
          x.n = 0, x.d = 1;
          return;
        }
        std::int64_t g2 = g == 1 ? 1 : static_cast<std::int64_t>(gcd(magnitude(t), static_cast<std::uint64_t>(g)));
        if (put(x, t / g2, l / g2)) return;
      }
    }
  }
  add_big(x, a);
}

// x += a * b (x may not alias a or b); tmp is scratch.  On small operands
// the product is left unreduced, the sum is formed over the product's
// denominator when x's denominator divides it (else over both), and one gcd
// reduces the result.
inline void addmul(Q& x, const Q& a, const Q& b, Q& tmp) {
  if (a.d != 0 && b.d != 0 && x.d != 0) {
    std::int64_t num, den, t, den2;
    if (!__builtin_mul_overflow(a.n, b.n, &num) && !__builtin_mul_overflow(a.d, b.d, &den)) {
      bool ok;
      if (den % x.d == 0) {
        std::int64_t p;
        ok = !__builtin_mul_overflow(x.n, den / x.d, &p) && !__builtin_add_overflow(p, num, &t);
        den2 = den;
      } else {
        std::int64_t p, q;
        ok = !__builtin_mul_overflow(x.n, den, &p) && !__builtin_mul_overflow(num, x.d, &q) &&
             !__builtin_add_overflow(p, q, &t) && !__builtin_mul_overflow(x.d, den, &den2);
      }
      if (ok) {
        if (t == 0) {
          x.n = 0, x.d = 1;
          return;
        }
        const std::uint64_t ut = magnitude(t), ud = static_cast<std::uint64_t>(den2);
        if (((ut | ud) >> 32) == 0) {  // 32-bit division is the cheaper instruction
          const std::uint32_t g = gcd32(static_cast<std::uint32_t>(ut), static_cast<std::uint32_t>(ud));
          const std::int64_t q = static_cast<std::uint32_t>(ut) / g;
          x.n = t < 0 ? -q : q;  // x is inline here
          x.d = static_cast<std::uint32_t>(ud) / g;
          return;
        }
        std::int64_t g = static_cast<std::int64_t>(gcd(ut, ud));
        if (put(x, t / g, den2 / g)) return;
      }
    }
  }
  if (a.d != 0 && b.d != 0) {
    mul(tmp, a, b);
    add(x, tmp);
    return;
  }
  addmul_big(x, a, b);
}

// r = 1 / a for a != 0; r may not alias a.
inline void inv(Q& r, const Q& a) {
  if (a.d != 0) {
    if (a.n > 0) {
      put(r, a.d, a.n);
      return;
    }
    put(r, -a.d, -a.n);
    return;
  }
  inv_big(r, a);
}

inline int cmp(const Q& a, const Q& b) {
  if (a.d != 0 && b.d != 0) {
    if (a.d == b.d) return (a.n > b.n) - (a.n < b.n);
    __int128 l = static_cast<__int128>(a.n) * b.d, r = static_cast<__int128>(b.n) * a.d;
    return (l > r) - (l < r);
  }
  return cmp_big(a, b);
}

}  // namespace Num
