// Solving helpers of ostrel_utils that no query calls: satisfiability and
// entailment by trial postings, goals run without keeping their bindings,
// and an integer value search.
#include "ostrel_utils.h"

#include "Trail.h"

#include <ostream>

namespace tamsel {

using namespace plat;

// Each trial takes back what it did by an explicit undo, not by a
// destructor: an undo of the store may need memory, and a destructor must
// not fail.  When the trial itself fails (memory), its work is left on the
// trail for the query around it to take back.
bool sat(QueryState& q, const Vec& cs) {
  const Trail::Mark m = Trail::mark();
  bool ok = inject_constraints(q, cs);
  Trail::undo_to(m);
  return ok;
}

bool unsat(QueryState& q, const Vec& cs) { return !sat(q, cs); }

bool entails(QueryState& q, const Vec& cs, Term c) {
  const Trail::Mark m = Trail::mark();
  // Nothing to satisfy: everything follows.
  bool follows = !inject_constraints(q, cs) || Store::entailed_all(q.store, constraints_of(c));
  Trail::undo_to(m);
  return follows;
}

bool valid(QueryState& q, Term c) { return entails(q, {}, c); }

bool blackbox(const std::function<bool()>& f) {
  const Trail::Mark m = Trail::mark();
  bool ok = f();
  Trail::undo_to(m);
  return ok;
}

void ignore(const std::function<bool()>& f) { (void)f(); }

Vec zeros(std::size_t n) { return Vec(n, mk_int(0L)); }
Vec qzeros(std::size_t n) { return Vec(n, mk_rat(0)); }

Vec scale_list(Term k, const Vec& l) {
  Vec out;
  for (Term x : l) out.push_back(op2("*", k, x));
  return out;
}

bool find_int_val(QueryState& q, const Vec& vs) {
  *q.out << "in find_int_val\n";
  if (enum_int_vector(q, vs)) return true;
  *q.out << "\nfind_int_val/1 fails\n";
  return false;
}

bool enum_int_vector(QueryState& q, const Vec& vs) {
  for (Term v : vs) {
    Term d = deref(v);
    if (!is_var(d)) continue;
    const Lin::Var id = var_id(d);
    auto try_value = [&](const mpz_class& k) {
      if (!post_term(q, op2("=", d, mk_int(k)))) return false;
      bind(d, mk_int(k));
      return true;
    };
    if (try_value(0)) continue;
    // The least admissible value, or failing a lower bound the greatest.
    mpq_class lo, hi;
    std::vector<mpq_class> point;
    const Store::Inf below = Store::inf(q.store, Lin::var(id), {id}, lo, point);
    const Store::Inf above = Store::inf(q.store, Lin::var(id, -1), {id}, hi, point);
    bool found = false;
    if (below != Store::Inf::Unbounded) {
      mpz_class k;
      mpz_cdiv_q(k.get_mpz_t(), lo.get_num_mpz_t(), lo.get_den_mpz_t());
      for (int i = 0; i < kMaxIntCandidates && !found; ++i, k += 1) found = try_value(k);
    } else if (above != Store::Inf::Unbounded) {
      const mpq_class top = -hi;
      mpz_class k;
      mpz_fdiv_q(k.get_mpz_t(), top.get_num_mpz_t(), top.get_den_mpz_t());
      for (int i = 0; i < kMaxIntCandidates && !found; ++i, k -= 1) found = try_value(k);
    }
    if (!found) return false;
  }
  return true;
}

Term norm_ground_expr(Term e) {
  if (!term_variables(e).empty()) throw_unknown_input(e);
  mpq_class c;
  if (!Lin::poly_is_constant(term_poly(e, false), c)) throw_unknown_input(e);
  return mk_rat(c);
}

Vec get_solution(QueryState& q, const Vec& vs) {
  std::vector<Lin::Var> ids;
  for (Term v : vs) {
    Term d = deref(v);
    if (!is_var(d)) throw_unknown_input(d);
    ids.push_back(var_id(d));
  }
  Vec out;
  for (const mpq_class& x : Store::assignment(q.store, ids)) out.push_back(mk_rat(x));
  return out;
}

std::size_t count_integer(const Vec& values) {
  std::size_t n = 0;
  for (Term v : values) {
    mpq_class x;
    if (!is_float(deref(v)) && number_value(v, x) && x.get_den() == 1) ++n;
  }
  return n;
}

std::optional<Term> select_bound(QueryState& q, Term v) {
  Term d = deref(v);
  if (!is_var(d)) return std::nullopt;
  Store::Bound lo, hi;
  Store::own_bounds(q.store, var_id(d), lo, hi);
  // A strict bound is held as the bound shifted by the infinitesimal.
  if (lo.on) return op2(lo.v.d == 0 ? ">=" : ">", d, mk_rat(lo.v.r));
  if (hi.on) return op2(hi.v.d == 0 ? "=<" : "<", d, mk_rat(hi.v.r));
  return std::nullopt;
}

}  // namespace tamsel
