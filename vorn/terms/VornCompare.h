// Structural comparison of plain values, the ordering of the ready-made
// `Poly` instances of the tree containers.
//
// Numbers compare by value, strings byte-wise as unsigned bytes with a proper
// prefix first, pairs, tuples and lists field by field (a proper prefix of a
// list first).  The ordering is a trait rather than an overloaded function so
// that a module owning a type can supply its order by specialising
// `Structural<T>` (the term handles get theirs from the linear normal forms);
// a type without a specialisation does not compile, instead of silently
// falling back to some other order.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace VornCompare {

// Sign of a three-way result, so every comparison answers -1, 0 or 1.
inline int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <class T, class Enable = void>
struct Structural;  // no generic fallback on purpose

template <class T>
struct Structural<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static int compare(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

template <>
struct Structural<std::string> {
  // char_traits<char> compares as unsigned bytes, a proper prefix first.
  static int compare(const std::string& a, const std::string& b) { return sign(a.compare(b)); }
};

template <>
struct Structural<mpq_class> {
  static int compare(const mpq_class& a, const mpq_class& b) { return sign(cmp(a, b)); }
};

template <class A, class B>
struct Structural<std::pair<A, B>> {
  static int compare(const std::pair<A, B>& a, const std::pair<A, B>& b) {
    int c = Structural<A>::compare(a.first, b.first);
    return c != 0 ? c : Structural<B>::compare(a.second, b.second);
  }
};

template <class... Ts>
struct Structural<std::tuple<Ts...>> {
  template <std::size_t I>
  static int from(const std::tuple<Ts...>& a, const std::tuple<Ts...>& b) {
    if constexpr (I == sizeof...(Ts)) {
      return 0;
    } else {
      using E = std::tuple_element_t<I, std::tuple<Ts...>>;
      int c = Structural<E>::compare(std::get<I>(a), std::get<I>(b));
      return c != 0 ? c : from<I + 1>(a, b);
    }
  }
  static int compare(const std::tuple<Ts...>& a, const std::tuple<Ts...>& b) { return from<0>(a, b); }
};

template <class T>
struct Structural<std::vector<T>> {
  static int compare(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; i++) {
      int c = Structural<T>::compare(a[i], b[i]);
      if (c != 0) return c;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
};

template <class T>
int compare(const T& a, const T& b) {
  return Structural<T>::compare(a, b);
}

// The ordering argument of the containers' `Poly` instances.
template <class T>
struct Poly {
  using t = T;  // the ordered type
  static int compare(const T& a, const T& b) { return Structural<T>::compare(a, b); }
};

}  // namespace VornCompare
