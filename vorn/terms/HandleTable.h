// Hash tables whose iteration order is part of the prover's output.
//
// Several outputs list the bindings of a table in its iteration order (the
// fresh-map file, for one), so the bucket layout is fixed rather than left to
// a library: the table starts with as many buckets as its initial size, a key
// lives in bucket hash(key) mod buckets, and as soon as it holds more than
// 2b bindings it grows to 2b + 1 buckets.  Iteration walks the buckets in index
// order and each bucket from its latest binding to its earliest; growing keeps
// that order, because the rebuild re-inserts every binding from the earliest
// added to the latest.
//
// A key may carry several bindings: `add` shadows, `find` and `remove` act on
// the most recent one, `replace` overwrites it in place.
//
// Bindings sit in one vector in the order they were added, chained per
// bucket through indices.  Removal unlinks a binding and leaves a dead slot;
// the vector is compacted when it grows or when dead slots outnumber live ones,
// so every operation stays amortised O(1).  The key rule is a policy: handles
// of the term graph use their id as hash and as identity (`IdKey`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "VornFail.h"

// Key rule of handle-keyed tables: two keys are the same key exactly when their
// ids are equal, and a key's hash is its id.
struct IdKey {
  template <class K>
  static size_t hash(const K& k) { return static_cast<size_t>(k.id()); }
  template <class K>
  static bool equal(const K& a, const K& b) { return a.id() == b.id(); }
};

// Key rule of tables keyed by plain ints: the int itself as hash.
struct IntKey {
  static size_t hash(int32_t k) { return static_cast<size_t>(static_cast<uint32_t>(k)); }
  static bool equal(int32_t a, int32_t b) { return a == b; }
};

template <class K, class V, class Rule = IdKey>
struct HandleTable {
  struct Entry {
    K key;         // the binding's key
    V value;       // the bound value
    int32_t next;  // next (earlier) binding in the same bucket, -1 at the end
    bool live;     // false once removed
  };

  std::vector<int32_t> buckets;  // head (latest binding) of each bucket, -1 when empty
  std::vector<Entry> entries;    // every binding in order of addition, dead ones included
  size_t count = 0;              // number of live bindings

  explicit HandleTable(size_t initial_size = 251) : buckets(initial_size < 1 ? 1 : initial_size, -1) {}

  size_t length() const { return count; }
  size_t bucket_count() const { return buckets.size(); }

  // Removes every binding; the number of buckets stays as it is.
  // Costs O(bindings held) when they are fewer than the buckets.
  void clear() {
    if (entries.size() < buckets.size()) {
      for (const auto& en : entries) buckets[index(en.key)] = -1;
    } else {
      for (auto& b : buckets) b = -1;
    }
    entries.clear();
    count = 0;
  }

  // Adds a binding in front of the earlier bindings of the same key.
  void add(const K& k, V v) {
    size_t i = index(k);
    entries.push_back(Entry{k, std::move(v), buckets[i], true});
    buckets[i] = static_cast<int32_t>(entries.size() - 1);
    ++count;
    if (count > 2 * buckets.size()) rebuild(2 * buckets.size() + 1);
  }

  // The most recent binding of k, or nullptr.
  V* find_opt(const K& k) {
    for (int32_t e = buckets[index(k)]; e >= 0; e = entries[e].next)
      if (Rule::equal(entries[e].key, k)) return &entries[e].value;
    return nullptr;
  }
  const V* find_opt(const K& k) const { return const_cast<HandleTable*>(this)->find_opt(k); }

  // The most recent binding of k; Not_found when there is none.
  V& find(const K& k) {
    if (V* v = find_opt(k)) return *v;
    throw VornFail::not_found();
  }
  const V& find(const K& k) const { return const_cast<HandleTable*>(this)->find(k); }

  bool mem(const K& k) const { return find_opt(k) != nullptr; }

  // Every binding of k, the most recent first.
  std::vector<V> find_all(const K& k) const {
    std::vector<V> r;
    for (int32_t e = buckets[index(k)]; e >= 0; e = entries[e].next)
      if (Rule::equal(entries[e].key, k)) r.push_back(entries[e].value);
    return r;
  }

  // Drops the most recent binding of k, if any.
  void remove(const K& k) {
    int32_t* link = &buckets[index(k)];
    for (int32_t e = *link; e >= 0; link = &entries[e].next, e = *link) {
      if (!Rule::equal(entries[e].key, k)) continue;
      *link = entries[e].next;
      entries[e].live = false;
      --count;
      if (entries.size() > 2 * count + 64) rebuild(buckets.size());
      return;
    }
  }

  // Overwrites the most recent binding of k, or adds one when k is absent.
  void replace(const K& k, V v) {
    if (V* old = find_opt(k)) *old = std::move(v);
    else add(k, std::move(v));
  }

  // Calls f(key, value) for every binding in iteration order.
  template <class F>
  void iter(F&& f) const {
    for (int32_t head : buckets)
      for (int32_t e = head; e >= 0; e = entries[e].next) f(entries[e].key, entries[e].value);
  }

  // Folds f(key, value, acc) over the bindings in iteration order.
  template <class A, class F>
  A fold(F&& f, A acc) const {
    iter([&](const K& k, const V& v) { acc = f(k, v, std::move(acc)); });
    return acc;
  }

 private:
  size_t index(const K& k) const { return Rule::hash(k) % buckets.size(); }

  // Re-chains the live bindings into n buckets, earliest first, so that each
  // bucket again lists its bindings latest first; drops dead slots.
  void rebuild(size_t n) {
    std::vector<Entry> old;
    old.swap(entries);
    buckets.assign(n, -1);
    entries.reserve(count);
    for (auto& en : old) {
      if (!en.live) continue;
      size_t i = index(en.key);
      entries.push_back(Entry{std::move(en.key), std::move(en.value), buckets[i], true});
      buckets[i] = static_cast<int32_t>(entries.size() - 1);
    }
  }
};
