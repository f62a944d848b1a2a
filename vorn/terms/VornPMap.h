// Persistent ordered maps.
//
// `Make<Ord>` gives the map operations over keys of type Ord::t ordered by
// Ord::compare; the value type is chosen per map (`t<V>`), so `map` and
// `mapi` may change it.  `Poly<K>` is the ready instance over the structural
// order of VornCompare.  The trees are the shared height-balanced trees of
// VornTree: every update returns a new map and leaves the old one valid.
#pragma once

#include <type_traits>

#include "VornCompare.h"
#include "VornTree.h"

namespace VornPMap {

template <class Ord>
struct Make {
  using key = typename Ord::t;  // key type
  template <class V>
  using t = VornTree::Tree<key, V>;  // a map from keys to V
  template <class V>
  using O = VornTree::Ops<key, V, Ord>;  // the tree algorithms
  template <class V>
  using N = VornTree::Node<key, V>;

  template <class V>
  static t<V> empty() {
    return nullptr;
  }
  template <class V>
  static bool is_empty(const t<V>& m) {
    return !m;
  }
  // Binds k to v, replacing an existing binding of k.
  template <class V>
  static t<V> add(const key& k, const V& v, const t<V>& m) {
    return O<V>::add(k, v, m, true);
  }
  // The value bound to k; Not_found when k is unbound.
  template <class V>
  static V find(const key& k, const t<V>& m) {
    const N<V>* n = O<V>::find(k, m);
    if (!n) throw VornFail::not_found();
    return n->v;
  }
  template <class V>
  static bool mem(const key& k, const t<V>& m) {
    return O<V>::find(k, m) != nullptr;
  }
  template <class V>
  static t<V> remove(const key& k, const t<V>& m) {
    return O<V>::remove(k, m);
  }
  // f(key, value) in increasing key order.
  template <class V, class Fn>
  static void iter(Fn f, const t<V>& m) {
    auto g = [&](const N<V>& n) { f(n.k, n.v); };
    O<V>::each(m, g);
  }
  // f(key, value, accumulator) in increasing key order.
  template <class V, class A, class Fn>
  static A fold(Fn f, const t<V>& m, A acc) {
    auto g = [&](const N<V>& n) { acc = f(n.k, n.v, std::move(acc)); };
    O<V>::each(m, g);
    return acc;
  }
  // The same keys bound to f(value).
  template <class V, class Fn>
  static auto map(Fn f, const t<V>& m) {
    using W = std::decay_t<std::invoke_result_t<Fn&, const V&>>;
    auto g = [&](const N<V>& n) -> W { return f(n.v); };
    return O<V>::template map<W>(g, m);
  }
  // The same keys bound to f(key, value).
  template <class V, class Fn>
  static auto mapi(Fn f, const t<V>& m) {
    using W = std::decay_t<std::invoke_result_t<Fn&, const key&, const V&>>;
    auto g = [&](const N<V>& n) -> W { return f(n.k, n.v); };
    return O<V>::template map<W>(g, m);
  }
};

template <class K>
using Poly = Make<VornCompare::Poly<K>>;

}  // namespace VornPMap
