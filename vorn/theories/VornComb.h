// Sparse linear combinations: a constant plus a sum of coefficient * variable.
//
// `Comb<Var, Num, NumOps>` builds the operations over one number type and one
// variable type; the number operations come from NumOps (add_num, mult_num,
// num_of_int), so the same code serves the checked machine integers of the
// split arithmetic solver (`IntComb`, variables are variable numbers) and the
// unchecked ones of constant mining (variables are term-layer expressions).
//
// A combination is an immutable value: the constant and a persistent ordered
// map from variable to coefficient, ordered by the structural order of the
// variable type.  Every operation returns a new value and shares the untouched
// parts of its arguments.  `add_term` and `sub_term` drop zero coefficients;
// `mult_term` and `minus_term` keep them (a product by 0 keeps every variable
// with coefficient 0), so callers that need the invariant add rather than
// scale.
//
// Two combinations are the same key of a table when their contents are equal:
// two maps with the same bindings may be shaped differently, so equality and
// hashing walk the bindings in order instead of looking at the trees.
//
// In `IntComb` every sum and product that leaves the 31-bit range raises
// `Overflow` and returns nothing: a wrapped coefficient or constant would be a
// plausible but wrong constraint, and the solver would derive false facts
// from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornFail.h"
#include "VornPMap.h"
#include "VornPSet.h"

namespace VornComb {

// The ordered map and set of the module.
template <class K>
using PMap = VornPMap::Poly<K>;
template <class T>
using PSet = VornPSet::Poly<T>;

// A machine-integer sum or product left the 31-bit range.
struct Overflow : VornFail::Fatal {
  Overflow() : VornFail::Fatal("VornComb.Overflow") {}
};

template <class Var, class Num, class NumOps>
struct Comb {
  using Map = PMap<Var>;
  using Coeffs = typename Map::template t<Num>;  // variable -> coefficient
  using VarSet = PSet<Var>;

  // A combination: constant + sum of m[x] * x.
  struct term {
    Num k;     // the constant
    Coeffs m;  // the coefficients, by variable in ascending order
  };

  static Num num_of_int(int32_t i) { return NumOps::num_of_int(i); }

  // The bindings of t in ascending variable order.
  static std::vector<std::pair<Var, Num>> entries(const term& t) {
    std::vector<std::pair<Var, Num>> r;
    Map::iter([&](const Var& x, const Num& v) { r.emplace_back(x, v); }, t.m);
    return r;
  }

  // The bindings of t in ascending variable order into `into`, without
  // allocating: their number, or -1 when t has more than N (then `into`
  // holds the first N).
  template <size_t N>
  static int small_entries(const term& t, std::array<std::pair<Var, Num>, N>& into) {
    size_t n = 0;
    Map::iter([&](const Var& x, const Num& v) {
      if (n < N) into[n] = {x, v};
      n++;
    }, t.m);
    return n <= N ? static_cast<int>(n) : -1;
  }

  static term mult_term(const Num& n, const term& t) {
    Num k = NumOps::mult_num(n, t.k);
    Coeffs m = Map::map([&](const Num& v) { return NumOps::mult_num(n, v); }, t.m);
    return term{k, m};
  }

  static term add_term(const term& a, const term& b) {
    // Small combinations, the common case, are merged in one pass and the
    // map is built balanced from the sorted result: a node per entry.
    std::array<std::pair<Var, Num>, 16> sum;
    const int n = small_sum(a, b, sum);
    if (n >= 0) {
      Num k = NumOps::add_num(a.k, b.k);
      return term{k, balanced(sum, 0, static_cast<size_t>(n))};
    }
    Coeffs acc = b.m;
    Map::iter(
        [&](const Var& x, const Num& v) {
          auto* n = Map::template O<Num>::find(x, acc);
          acc = Map::add(x, n ? NumOps::add_num(v, n->v) : v, acc);
        },
        a.m);
    const Num z = num_of_int(0);
    Coeffs kept = Map::template empty<Num>();
    Map::iter([&](const Var& x, const Num& v) {
      if (!(v == z)) kept = Map::add(x, v, kept);
    }, acc);
    Num k = NumOps::add_num(a.k, b.k);
    return term{k, kept};
  }

  // The entries of the sum of the maps of a and b, zeros dropped, in
  // ascending variable order, without allocating: their number, or -1 when
  // a or b has more than 8 entries.  Raises what add_num raises.
  static int small_sum(const term& a, const term& b, std::array<std::pair<Var, Num>, 16>& sum) {
    std::array<std::pair<Var, Num>, 8> ea, eb;
    const int na = small_entries(a, ea), nb = small_entries(b, eb);
    if (na < 0 || nb < 0) return -1;
    size_t n = 0, i = 0, j = 0;
    const size_t ia = static_cast<size_t>(na), jb = static_cast<size_t>(nb);
    const Num z = num_of_int(0);
    while (i < ia || j < jb) {
      int c = i == ia ? 1 : j == jb ? -1 : VornCompare::compare(ea[i].first, eb[j].first);
      std::pair<Var, Num> e = c < 0 ? ea[i++] : c > 0 ? eb[j++] : std::pair<Var, Num>{ea[i].first, z};
      if (c == 0) e.second = NumOps::add_num(ea[i++].second, eb[j++].second);
      if (!(e.second == z)) sum[n++] = e;
    }
    return static_cast<int>(n);
  }

  // The map of the sorted entries e[lo, hi), balanced.
  template <size_t N>
  static Coeffs balanced(const std::array<std::pair<Var, Num>, N>& e, size_t lo, size_t hi) {
    if (lo >= hi) return Map::template empty<Num>();
    const size_t mid = lo + (hi - lo) / 2;
    Coeffs l = balanced(e, lo, mid);
    Coeffs r = balanced(e, mid + 1, hi);
    return Map::template O<Num>::create(l, e[mid].first, e[mid].second, r);
  }

  static term minus_term(const term& t) { return mult_term(num_of_int(-1), t); }

  static term sub_term(const term& a, const term& b) { return add_term(a, minus_term(b)); }

  static term term_of_var(const Var& x) {
    return term{num_of_int(0), Map::add(x, num_of_int(1), Map::template empty<Num>())};
  }

  static term term_of_num(const Num& n) { return term{n, Map::template empty<Num>()}; }

  static term zero() { return term{num_of_int(0), Map::template empty<Num>()}; }

  // The variables of t, also those stored with coefficient 0.
  static typename VarSet::t support_term(const term& t) {
    typename VarSet::t s = VarSet::empty();
    Map::iter([&](const Var& x, const Num&) { s = VarSet::add(x, s); }, t.m);
    return s;
  }

  // The coefficient of x; Not_found when x is not in t.
  static Num coeff_of(const term& t, const Var& x) { return Map::find(x, t.m); }

  static Num const_of(const term& t) { return t.k; }

  // The variable of t least under cmp; among variables cmp ranks equal, the
  // one first in variable order.  Not_found when t has no variable.
  template <class Cmp>
  static Var least_term(Cmp cmp, const term& t) {
    bool have = false;
    Var best{};
    Map::iter([&](const Var& x, const Num&) {
      if (!have || cmp(x, best) < 0) {
        best = x;
        have = true;
      }
    }, t.m);
    if (!have) throw VornFail::not_found();
    return best;
  }

  // f(variable, coefficient, accumulator) in ascending variable order.
  template <class A, class F>
  static A fold_term(F f, A init, const term& t) {
    return Map::fold([&](const Var& x, const Num& v, A acc) { return f(x, v, std::move(acc)); }, t.m,
                     std::move(init));
  }

  template <class F>
  static void iter_term(F f, const term& t) {
    Map::iter([&](const Var& x, const Num& v) { f(x, v); }, t.m);
  }

  static int cardinal_term(const term& t) { return Map::template O<Num>::cardinal(t.m); }

  // Whether f(variable, coefficient) holds for every entry, visited in
  // ascending order; f is not called after the first false.
  template <class F>
  static bool for_all_term(F f, const term& t) {
    for (const auto& [x, v] : entries(t))
      if (!f(x, v)) return false;
    return true;
  }

  // Equality of contents: the same constant and the same bindings.
  static bool equal_term(const term& a, const term& b) {
    if (!(a.k == b.k)) return false;
    if (a.m == b.m) return true;
    // Small combinations, the common case, are compared without allocating.
    std::array<std::pair<Var, Num>, 8> sa, sb;
    const int na = small_entries(a, sa), nb = small_entries(b, sb);
    if (na >= 0 || nb >= 0) {
      if (na != nb) return false;
      for (size_t i = 0; i < static_cast<size_t>(na); i++)
        if (VornCompare::compare(sa[i].first, sb[i].first) != 0 || !(sa[i].second == sb[i].second)) return false;
      return true;
    }
    auto ea = entries(a), eb = entries(b);
    if (ea.size() != eb.size()) return false;
    for (size_t i = 0; i < ea.size(); i++)
      if (VornCompare::compare(ea[i].first, eb[i].first) != 0 || !(ea[i].second == eb[i].second)) return false;
    return true;
  }

  // A hash of the contents, equal for equal contents.
  static size_t hash_term(const term& t) {
    size_t h = std::hash<Num>()(t.k);
    auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    Map::iter([&](const Var& x, const Num& v) {
      mix(std::hash<Var>()(x));
      mix(std::hash<Num>()(v));
    }, t.m);
    return h;
  }

  // Key rule of tables keyed by combinations (see HandleTable).
  struct Key {
    static size_t hash(const term& t) { return hash_term(t); }
    static bool equal(const term& a, const term& b) { return equal_term(a, b); }
  };
};

// Machine-integer numbers with every result checked: a sum or product outside
// the 31-bit range raises Overflow.
struct IntNum {
  static int32_t add_num(int32_t a, int32_t b) {
    if (auto r = Int31::add_checked(a, b)) return *r;
    throw Overflow();
  }
  static int32_t mult_num(int32_t a, int32_t b) {
    if (auto r = Int31::mul_checked(a, b)) return *r;
    throw Overflow();
  }
  static int32_t num_of_int(int32_t i) { return i; }
};

// Machine-integer numbers that wrap like the machine does, without a check.
struct WrapNum {
  static int32_t add_num(int32_t a, int32_t b) { return Int31::add_wrap(a, b); }
  static int32_t mult_num(int32_t a, int32_t b) { return Int31::mul_wrap(a, b); }
  static int32_t num_of_int(int32_t i) { return i; }
};

// The module's machine-integer number operations.
inline bool eq(int32_t a, int32_t b) { return a == b; }
inline int32_t add_num(int32_t a, int32_t b) { return IntNum::add_num(a, b); }
inline int32_t mult_num(int32_t a, int32_t b) { return IntNum::mult_num(a, b); }
inline int32_t num_of_int(int32_t i) { return i; }

// Combinations over variable numbers with checked machine integers.
using IntComb = Comb<int32_t, int32_t, IntNum>;

// Prints t on the standard formatter: the constant, then "+k*[x]" per entry in
// ascending variable order; no line break.  Example: 3+2*[1]+-1*[5].
void show_comb(const IntComb::term& t);

}  // namespace VornComb
