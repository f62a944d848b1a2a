// Persistent height-balanced search trees: the one implementation behind the
// ordered sets (`VornSet`, `VornPSet`) and the ordered map (`VornPMap`).
//
// A tree is a shared pointer to an immutable node; the empty tree is the null
// pointer.  An update copies only the nodes on the path it walks and shares
// every other subtree with the old version, so old versions stay valid and
// unchanged.  The heights of the two children of a node may differ by up to 2
// (one more than the classic bound), which trades a slightly taller tree for
// fewer rotations; rebalancing picks a single rotation when the outer grandchild
// is at least as high as the inner one, a double rotation otherwise.
//
// Sets are maps whose value is the empty `Unit`.  Union, intersection and
// difference split one tree at the other's root and join the results, which
// keeps them logarithmic per element.  All recursion is bounded by the height,
// which stays logarithmic in the size, so no walk here can exhaust the stack.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "VornFail.h"

namespace VornTree {

// The value carried by set nodes.
struct Unit {};

template <class K, class V>
struct Node;

// A tree: null for the empty tree.
template <class K, class V>
using Tree = std::shared_ptr<const Node<K, V>>;

template <class K, class V>
struct Node {
  Tree<K, V> l;  // subtree of smaller keys
  K k;           // key (the element, for sets)
  V v;           // bound value (Unit for sets)
  Tree<K, V> r;  // subtree of larger keys
  int h;         // height: 1 + the larger height of the children
};

// A tree cut at a key: the smaller part, whether the key was bound, the larger part.
template <class K, class V>
struct Cut {
  Tree<K, V> l;  // bindings with smaller keys
  bool present;  // whether the key itself was bound
  Tree<K, V> r;  // bindings with larger keys
};

// Tree algorithms over keys ordered by Ord::compare (negative, zero, positive).
template <class K, class V, class Ord>
struct Ops {
  using T = Tree<K, V>;
  using N = Node<K, V>;

  // Failure texts name the container kind the way its users know it.
  static std::string who(const char* op) {
    return std::string(std::is_same_v<V, Unit> ? "Set." : "Map.") + op;
  }

  static int height(const T& t) { return t ? t->h : 0; }

  static T create(const T& l, const K& k, const V& v, const T& r) {
    int hl = height(l), hr = height(r);
    return std::make_shared<const N>(N{l, k, v, r, (hl >= hr ? hl : hr) + 1});
  }

  // Rebuild a node whose children may differ in height by at most 3.
  static T bal(const T& l, const K& k, const V& v, const T& r) {
    int hl = height(l), hr = height(r);
    if (hl > hr + 2) {
      if (!l) throw VornFail::invalid_argument(who("bal"));
      if (height(l->l) >= height(l->r)) return create(l->l, l->k, l->v, create(l->r, k, v, r));
      if (!l->r) throw VornFail::invalid_argument(who("bal"));
      const T& lr = l->r;
      return create(create(l->l, l->k, l->v, lr->l), lr->k, lr->v, create(lr->r, k, v, r));
    }
    if (hr > hl + 2) {
      if (!r) throw VornFail::invalid_argument(who("bal"));
      if (height(r->r) >= height(r->l)) return create(create(l, k, v, r->l), r->k, r->v, r->r);
      if (!r->l) throw VornFail::invalid_argument(who("bal"));
      const T& rl = r->l;
      return create(create(l, k, v, rl->l), rl->k, rl->v, create(rl->r, r->k, r->v, r->r));
    }
    return create(l, k, v, r);
  }

  // Bind k to v.  An existing binding is replaced when `replace`, otherwise
  // the tree is returned unchanged (the same pointer).
  static T add(const K& k, const V& v, const T& t, bool replace) {
    if (!t) return create(nullptr, k, v, nullptr);
    int c = Ord::compare(k, t->k);
    if (c == 0) return replace ? create(t->l, k, v, t->r) : t;
    if (c < 0) {
      T nl = add(k, v, t->l, replace);
      return nl == t->l ? t : bal(nl, t->k, t->v, t->r);
    }
    T nr = add(k, v, t->r, replace);
    return nr == t->r ? t : bal(t->l, t->k, t->v, nr);
  }

  // The node holding k, or null.
  static const N* find(const K& k, const T& t) {
    const N* n = t.get();
    while (n) {
      int c = Ord::compare(k, n->k);
      if (c == 0) return n;
      n = c < 0 ? n->l.get() : n->r.get();
    }
    return nullptr;
  }

  static const N& min_node(const T& t) {
    if (!t) throw VornFail::not_found();
    const N* n = t.get();
    while (n->l) n = n->l.get();
    return *n;
  }

  static const N& max_node(const T& t) {
    if (!t) throw VornFail::not_found();
    const N* n = t.get();
    while (n->r) n = n->r.get();
    return *n;
  }

  static T remove_min(const T& t) {
    if (!t) throw VornFail::invalid_argument(who("remove_min_elt"));
    if (!t->l) return t->r;
    return bal(remove_min(t->l), t->k, t->v, t->r);
  }

  // Two trees whose heights differ by at most 2, all keys of t1 below those of t2.
  static T merge(const T& t1, const T& t2) {
    if (!t1) return t2;
    if (!t2) return t1;
    const N& m = min_node(t2);
    return bal(t1, m.k, m.v, remove_min(t2));
  }

  static T remove(const K& k, const T& t) {
    if (!t) return t;
    int c = Ord::compare(k, t->k);
    if (c == 0) return merge(t->l, t->r);
    if (c < 0) {
      T nl = remove(k, t->l);
      return nl == t->l ? t : bal(nl, t->k, t->v, t->r);
    }
    T nr = remove(k, t->r);
    return nr == t->r ? t : bal(t->l, t->k, t->v, nr);
  }

  static T add_min(const K& k, const V& v, const T& t) {
    if (!t) return create(nullptr, k, v, nullptr);
    return bal(add_min(k, v, t->l), t->k, t->v, t->r);
  }

  static T add_max(const K& k, const V& v, const T& t) {
    if (!t) return create(nullptr, k, v, nullptr);
    return bal(t->l, t->k, t->v, add_max(k, v, t->r));
  }

  // l, the binding (k, v), then r, for any heights; keys of l < k < keys of r.
  static T join(const T& l, const K& k, const V& v, const T& r) {
    if (!l) return add_min(k, v, r);
    if (!r) return add_max(k, v, l);
    if (l->h > r->h + 2) return bal(l->l, l->k, l->v, join(l->r, k, v, r));
    if (r->h > l->h + 2) return bal(join(l, k, v, r->l), r->k, r->v, r->r);
    return create(l, k, v, r);
  }

  // t1 then t2 for any heights; keys of t1 < keys of t2.
  static T concat(const T& t1, const T& t2) {
    if (!t1) return t2;
    if (!t2) return t1;
    const N& m = min_node(t2);
    return join(t1, m.k, m.v, remove_min(t2));
  }

  static Cut<K, V> split(const K& k, const T& t) {
    if (!t) return {nullptr, false, nullptr};
    int c = Ord::compare(k, t->k);
    if (c == 0) return {t->l, true, t->r};
    if (c < 0) {
      Cut<K, V> s = split(k, t->l);
      return {s.l, s.present, join(s.r, t->k, t->v, t->r)};
    }
    Cut<K, V> s = split(k, t->r);
    return {join(t->l, t->k, t->v, s.l), s.present, s.r};
  }

  static T unite(const T& s1, const T& s2) {
    if (!s1) return s2;
    if (!s2) return s1;
    if (s1->h >= s2->h) {
      if (s2->h == 1) return add(s2->k, s2->v, s1, false);
      Cut<K, V> c = split(s1->k, s2);
      return join(unite(s1->l, c.l), s1->k, s1->v, unite(s1->r, c.r));
    }
    if (s1->h == 1) return add(s1->k, s1->v, s2, false);
    Cut<K, V> c = split(s2->k, s1);
    return join(unite(c.l, s2->l), s2->k, s2->v, unite(c.r, s2->r));
  }

  static T inter(const T& s1, const T& s2) {
    if (!s1 || !s2) return nullptr;
    Cut<K, V> c = split(s1->k, s2);
    T l = inter(s1->l, c.l);
    T r = inter(s1->r, c.r);
    return c.present ? join(l, s1->k, s1->v, r) : concat(l, r);
  }

  static T diff(const T& s1, const T& s2) {
    if (!s1) return nullptr;
    if (!s2) return s1;
    Cut<K, V> c = split(s1->k, s2);
    T l = diff(s1->l, c.l);
    T r = diff(s1->r, c.r);
    return c.present ? concat(l, r) : join(l, s1->k, s1->v, r);
  }

  static bool subset(const T& s1, const T& s2) {
    if (!s1) return true;
    if (!s2) return false;
    int c = Ord::compare(s1->k, s2->k);
    if (c == 0) return subset(s1->l, s2->l) && subset(s1->r, s2->r);
    if (c < 0) return subset(create(s1->l, s1->k, s1->v, nullptr), s2->l) && subset(s1->r, s2);
    return subset(create(nullptr, s1->k, s1->v, s1->r), s2->r) && subset(s1->l, s2);
  }

  // Lexicographic order of the increasing key sequences, walked with two
  // explicit stacks of left spines.
  static int compare(const T& s1, const T& s2) {
    std::vector<const N*> e1, e2;
    auto spine = [](const N* n, std::vector<const N*>& e) {
      for (; n; n = n->l.get()) e.push_back(n);
    };
    spine(s1.get(), e1);
    spine(s2.get(), e2);
    for (;;) {
      if (e1.empty()) return e2.empty() ? 0 : -1;
      if (e2.empty()) return 1;
      const N* n1 = e1.back();
      const N* n2 = e2.back();
      e1.pop_back();
      e2.pop_back();
      int c = Ord::compare(n1->k, n2->k);
      if (c != 0) return c < 0 ? -1 : 1;
      spine(n1->r.get(), e1);
      spine(n2->r.get(), e2);
    }
  }

  static int cardinal(const T& t) { return t ? cardinal(t->l) + 1 + cardinal(t->r) : 0; }

  // f(node) on every node in increasing key order.
  template <class F>
  static void each(const T& t, F& f) {
    if (!t) return;
    each(t->l, f);
    f(*t);
    each(t->r, f);
  }

  template <class P>
  static bool for_all(P& p, const T& t) {
    return !t || (p(*t) && for_all(p, t->l) && for_all(p, t->r));
  }

  template <class P>
  static bool exists(P& p, const T& t) {
    return t && (p(*t) || exists(p, t->l) || exists(p, t->r));
  }

  template <class P>
  static T filter(P& p, const T& t) {
    if (!t) return t;
    T l = filter(p, t->l);
    bool keep = p(*t);
    T r = filter(p, t->r);
    if (keep && l == t->l && r == t->r) return t;
    return keep ? join(l, t->k, t->v, r) : concat(l, r);
  }

  template <class P>
  static std::pair<T, T> partition(P& p, const T& t) {
    if (!t) return {nullptr, nullptr};
    auto [lt, lf] = partition(p, t->l);
    bool yes = p(*t);
    auto [rt, rf] = partition(p, t->r);
    if (yes) return {join(lt, t->k, t->v, rt), concat(lf, rf)};
    return {concat(lt, rt), join(lf, t->k, t->v, rf)};
  }

  // The same shape with every value replaced by f(node).
  template <class W, class F>
  static Tree<K, W> map(F& f, const T& t) {
    if (!t) return nullptr;
    Tree<K, W> l = map<W>(f, t->l);
    W w = f(*t);
    Tree<K, W> r = map<W>(f, t->r);
    return std::make_shared<const Node<K, W>>(Node<K, W>{l, t->k, std::move(w), r, t->h});
  }
};

enum class SetFlavor {
  Bounds,  // with the bound searches lub and glb
  OfList,  // with of_list
};

// The ordered-set operations over Ord (Ord::t the elements, Ord::compare the
// order).  Both set modules use this one implementation; the flavour only
// decides which of the extra operations exist.
template <class Ord, SetFlavor F>
struct SetOps {
  using elt = typename Ord::t;             // element type
  using t = Tree<elt, Unit>;               // a set
  using O = Ops<elt, Unit, Ord>;           // the tree algorithms
  using N = Node<elt, Unit>;

  static t empty() { return nullptr; }
  static bool is_empty(const t& s) { return !s; }
  static bool mem(const elt& x, const t& s) { return O::find(x, s) != nullptr; }
  static t add(const elt& x, const t& s) { return O::add(x, Unit{}, s, false); }
  static t singleton(const elt& x) { return O::create(nullptr, x, Unit{}, nullptr); }
  static t remove(const elt& x, const t& s) { return O::remove(x, s); }
  static t union_(const t& a, const t& b) { return O::unite(a, b); }
  static t inter(const t& a, const t& b) { return O::inter(a, b); }
  static t diff(const t& a, const t& b) { return O::diff(a, b); }
  static int compare(const t& a, const t& b) { return O::compare(a, b); }
  static bool equal(const t& a, const t& b) { return O::compare(a, b) == 0; }
  static bool subset(const t& a, const t& b) { return O::subset(a, b); }

  template <class Fn>
  static void iter(Fn f, const t& s) {
    auto g = [&](const N& n) { f(n.k); };
    O::each(s, g);
  }
  // f(element, accumulator) in increasing order.
  template <class A, class Fn>
  static A fold(Fn f, const t& s, A acc) {
    auto g = [&](const N& n) { acc = f(n.k, std::move(acc)); };
    O::each(s, g);
    return acc;
  }
  template <class P>
  static bool for_all(P p, const t& s) {
    auto g = [&](const N& n) -> bool { return p(n.k); };
    return O::for_all(g, s);
  }
  template <class P>
  static bool exists(P p, const t& s) {
    auto g = [&](const N& n) -> bool { return p(n.k); };
    return O::exists(g, s);
  }
  template <class P>
  static t filter(P p, const t& s) {
    auto g = [&](const N& n) -> bool { return p(n.k); };
    return O::filter(g, s);
  }
  // (elements satisfying p, elements not satisfying p)
  template <class P>
  static std::pair<t, t> partition(P p, const t& s) {
    auto g = [&](const N& n) -> bool { return p(n.k); };
    return O::partition(g, s);
  }
  static int cardinal(const t& s) { return O::cardinal(s); }
  static std::vector<elt> elements(const t& s) {
    std::vector<elt> out;
    auto g = [&](const N& n) { out.push_back(n.k); };
    O::each(s, g);
    return out;
  }
  static elt min_elt(const t& s) { return O::min_node(s).k; }
  static elt max_elt(const t& s) { return O::max_node(s).k; }
  // (elements smaller than x, whether x is present, elements larger than x)
  static std::tuple<t, bool, t> split(const elt& x, const t& s) {
    Cut<elt, Unit> c = O::split(x, s);
    return {c.l, c.present, c.r};
  }

  // The first element on the search path for x that is >= x.  Elements
  // between x and that one inside its left subtree are not looked for.
  static elt lub(const elt& x, const t& s)
    requires(F == SetFlavor::Bounds)
  {
    for (const N* n = s.get(); n; n = n->r.get())
      if (Ord::compare(x, n->k) <= 0) return n->k;
    throw VornFail::not_found();
  }
  // The mirror image: the first element on the path that is <= x.
  static elt glb(const elt& x, const t& s)
    requires(F == SetFlavor::Bounds)
  {
    for (const N* n = s.get(); n; n = n->l.get())
      if (Ord::compare(x, n->k) >= 0) return n->k;
    throw VornFail::not_found();
  }

  // The list's elements added to the empty set, first to last.
  template <class L>
  static t of_list(const L& l)
    requires(F == SetFlavor::OfList)
  {
    t s;
    for (const auto& x : l) s = add(x, s);
    return s;
  }
};

}  // namespace VornTree
