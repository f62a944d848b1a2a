// The GMP side of `Num::Q`: values that do not fit in two machine words, and
// the results of operations whose machine arithmetic would overflow.  Each
// operation reads its operands as GMP rationals, computes exactly, and
// stores the result inline again whenever it fits.
#include "Number.h"

#include <climits>

namespace Num {

void Q::free_big() {
  mpq_ptr p = reinterpret_cast<mpq_ptr>(static_cast<std::intptr_t>(n));
  mpq_clear(p);
  delete p;
}

static bool fits(mpz_srcptr z) { return mpz_fits_slong_p(z) && mpz_cmp_si(z, LONG_MIN) != 0; }

void set(Q& r, mpq_srcptr q) {
  if (fits(mpq_numref(q)) && fits(mpq_denref(q))) {
    std::int64_t num = mpz_get_si(mpq_numref(q)), den = mpz_get_si(mpq_denref(q));
    put(r, num, den);
    return;
  }
  if (r.d != 0) {
    mpq_ptr p = new __mpq_struct;
    mpq_init(p);
    r.n = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
    r.d = 0;
  }
  mpq_set(reinterpret_cast<mpq_ptr>(static_cast<std::intptr_t>(r.n)), q);
}

void get(mpq_class& out, const Q& a) {
  if (a.d == 0) {
    mpq_set(out.get_mpq_t(), a.big());
    return;
  }
  mpz_set_si(mpq_numref(out.get_mpq_t()), static_cast<long>(a.n));
  mpz_set_si(mpq_denref(out.get_mpq_t()), static_cast<long>(a.d));
}

void mul_big(Q& r, const Q& a, const Q& b) {
  mpq_class x, y;
  get(x, a);
  get(y, b);
  mpq_mul(x.get_mpq_t(), x.get_mpq_t(), y.get_mpq_t());
  set(r, x.get_mpq_t());
}

void add_big(Q& x, const Q& a) {
  mpq_class s, t;
  get(s, x);
  get(t, a);
  mpq_add(s.get_mpq_t(), s.get_mpq_t(), t.get_mpq_t());
  set(x, s.get_mpq_t());
}

void addmul_big(Q& x, const Q& a, const Q& b) {
  mpq_class s, p, q;
  get(p, a);
  get(q, b);
  mpq_mul(p.get_mpq_t(), p.get_mpq_t(), q.get_mpq_t());
  get(s, x);
  mpq_add(s.get_mpq_t(), s.get_mpq_t(), p.get_mpq_t());
  set(x, s.get_mpq_t());
}

void inv_big(Q& r, const Q& a) {
  mpq_class x;
  get(x, a);
  mpq_inv(x.get_mpq_t(), x.get_mpq_t());
  set(r, x.get_mpq_t());
}

int cmp_big(const Q& a, const Q& b) {
  mpq_class x, y;
  get(x, a);
  get(y, b);
  const int c = mpq_cmp(x.get_mpq_t(), y.get_mpq_t());
  return (c > 0) - (c < 0);
}

void neg_big(Q& x) { mpq_neg(reinterpret_cast<mpq_ptr>(static_cast<std::intptr_t>(x.n)), x.big()); }

}  // namespace Num
