// Building blocks of the hash-consing stores (terms and proofs): a hash
// mixer, a bump arena for child arrays, an open-addressing set of cell
// pointers keyed by the cells' hashes, and a flat map for caches keyed by
// handle ids.  Nothing observable depends on the hash values: a set only
// decides whether contents are new, and a cache only spares recomputation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace VornIntern {

inline uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

// Arrays of trivially copyable elements, carved from large blocks.
template <class T>
struct Bump {
  std::vector<std::unique_ptr<T[]>> blocks;  // every block ever allocated
  T* cur = nullptr;                          // free part of the current block
  size_t left = 0;                           // elements left in the current block

  T* alloc(const T* src, size_t n) {
    if (n == 0) return nullptr;
    if (n > left) {
      size_t sz = n > 4096 ? n : 65536;
      blocks.emplace_back(new T[sz]);
      T* b = blocks.back().get();
      if (n > 4096) {
        std::copy(src, src + n, b);
        return b;
      }
      cur = b;
      left = sz;
    }
    T* r = cur;
    std::copy(src, src + n, r);
    cur += n;
    left -= n;
    return r;
  }
};

// Open-addressing set of cells; capacity a power of two, load at most 1/2.
// Each slot keeps the cell's hash, so a probe touches a cell only when the
// hashes agree.
template <class Cell>
struct InternSet {
  struct Slot {
    const Cell* cell;  // nullptr = empty
    uint64_t hash;     // the cell's hash
  };
  std::vector<Slot> slots = std::vector<Slot>(256, Slot{nullptr, 0});
  size_t used = 0;  // cells held

  // The cell equal to the probe, or nullptr with *at set to the free slot.
  template <class Eq>
  const Cell* find(uint64_t h, Eq&& eq, size_t* at) {
    if (2 * (used + 1) > slots.size()) grow();
    size_t mask = slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (!s.cell) {
        *at = i;
        return nullptr;
      }
      if (s.hash == h && eq(*s.cell)) return s.cell;
    }
  }
  void insert(size_t at, const Cell* c, uint64_t h) {
    slots[at] = Slot{c, h};
    ++used;
  }
  void grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{nullptr, 0});
    old.swap(slots);
    size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (!s.cell) continue;
      size_t i = s.hash & mask;
      while (slots[i].cell) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
};

// Map from small plain keys (ids and tuples of ids) to values, in one flat
// array probed linearly; capacity a power of two, load at most 1/2.  No
// removal and no iteration: it caches results that depend on the key alone.
// `H` gives a 64-bit hash of a key.
template <class K, class V, class H>
struct FlatMap {
  struct Slot {
    K key;       // the key, when used
    V value;     // its value, when used
    bool used;   // whether the slot holds a binding
  };
  std::vector<Slot> slots = std::vector<Slot>(64, Slot{K{}, V{}, false});
  size_t used = 0;  // bindings held

  V* find(const K& k) {
    size_t mask = slots.size() - 1;
    for (size_t i = H{}(k) & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (!s.used) return nullptr;
      if (s.key == k) return &s.value;
    }
  }
  // Binds k (absent) to v; returns the stored value.
  V& insert(const K& k, V v) {
    if (2 * (used + 1) > slots.size()) grow();
    size_t mask = slots.size() - 1;
    size_t i = H{}(k) & mask;
    while (slots[i].used) i = (i + 1) & mask;
    slots[i] = Slot{k, std::move(v), true};
    ++used;
    return slots[i].value;
  }
  void clear() {
    slots.assign(64, Slot{K{}, V{}, false});
    used = 0;
  }
  void grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{K{}, V{}, false});
    old.swap(slots);
    size_t mask = slots.size() - 1;
    for (Slot& s : old) {
      if (!s.used) continue;
      size_t i = H{}(s.key) & mask;
      while (slots[i].used) i = (i + 1) & mask;
      slots[i] = std::move(s);
    }
  }
};

}  // namespace VornIntern
