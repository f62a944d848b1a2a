// Building blocks of the hash-consing stores (terms and proofs): a hash
// mixer, a bump arena for child arrays, an open-addressing set of cell
// pointers keyed by the cells' hashes, and a flat map for caches keyed by
// handle ids.  Nothing observable depends on the hash values: a set only
// decides whether contents are new, and a cache only spares recomputation.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
  size_t held = 0;                           // elements handed out so far

  T* alloc(const T* src, size_t n) {
    if (n == 0) return nullptr;
    held += n;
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

// A zero-filled table of n slots in a private anonymous mapping, advised to
// use huge pages when large: the hashed sets below probe anywhere in tables
// of millions of slots, and small pages would cost a translation miss on
// nearly every probe.
template <class Slot>
Slot* map_table(size_t n) {
  size_t bytes = n * sizeof(Slot);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (bytes >= (size_t{2} << 20)) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<Slot*>(p);  // zero-filled: every slot empty
}
template <class Slot>
void unmap_table(Slot* p, size_t n) {
  if (p) munmap(p, n * sizeof(Slot));
}

// Open-addressing set of cells named by their creation index, for stores
// whose cells are numbered densely from 0 and found again by index (`At`
// gives the cell of an index).  A slot is 8 bytes: the index + 1 (0 = empty)
// and the upper half of the cell's hash, which also picks the slot, so a
// probe touches a cell only when those 32 bits agree and growing needs no
// cell.  The table comes from `map_table`.  Capacity a power of two, load
// at most 1/2.
template <class Cell, class At>
struct IndexSet {
  struct Slot {
    uint32_t index1;  // cell index + 1; 0 = empty
    uint32_t tag;     // upper 32 bits of the cell's hash
  };
  Slot* slots = nullptr;  // the table
  size_t cap = 0;         // number of slots
  size_t used = 0;        // cells held
  At at;                  // index -> cell

  explicit IndexSet(At a) : at(a) { slots = allocate(cap = 256); }
  IndexSet(const IndexSet&) = delete;
  IndexSet& operator=(const IndexSet&) = delete;
  ~IndexSet() { release(slots, cap); }

  // The cell equal to the probe, or nullptr with *pos set to the free slot.
  template <class Eq>
  const Cell* find(uint64_t h, Eq&& eq, size_t* pos) {
    if (2 * (used + 1) > cap) grow();
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    size_t mask = cap - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.index1 == 0) {
        *pos = i;
        return nullptr;
      }
      if (s.tag == tag) {
        const Cell& c = at(s.index1 - 1);
        if (eq(c)) return &c;
      }
    }
  }
  void insert(size_t pos, uint32_t index, uint64_t h) {
    slots[pos] = Slot{index + 1, static_cast<uint32_t>(h >> 32)};
    ++used;
  }

 private:
  static Slot* allocate(size_t n) { return map_table<Slot>(n); }
  static void release(Slot* p, size_t n) { unmap_table(p, n); }
  void grow() {
    size_t ncap = cap * 2;
    Slot* fresh = allocate(ncap);
    size_t mask = ncap - 1;
    for (size_t k = 0; k < cap; ++k) {
      const Slot& s = slots[k];
      if (s.index1 == 0) continue;
      size_t i = s.tag & mask;
      while (fresh[i].index1 != 0) i = (i + 1) & mask;
      fresh[i] = s;
    }
    release(slots, cap);
    slots = fresh;
    cap = ncap;
  }
};

// Set of cells named by creation index whose contents usually include a
// recently made cell (a parent node built right after its children).  Such
// a key names an "anchor", the largest index among its children, and is
// looked up first in a window of `kWindow` slots starting at slot 2 * anchor
// of a table that only grows and never moves an entry: the windows of new
// keys lie next to each other at the end of the table, so building a parent
// of recent nodes touches memory that is already in cache instead of a
// random slot of a table of millions.  A window holding no empty slot sends
// further keys with that anchor to an ordinary IndexSet (`spill`), so many
// keys sharing an anchor cost one extra probe, never a long scan.  A key is
// in the spill set only if its window was full when it was added; windows
// never lose entries, so a window with an empty slot settles the lookup.
// Keys without an anchor (no child cell) live in the spill set alone.
template <class Cell, class At>
struct AnchorSet {
  static constexpr size_t kWindow = 16;  // slots scanned from a key's anchor
  using Slot = typename IndexSet<Cell, At>::Slot;
  Slot* slots = nullptr;     // the window table; slot 2 * anchor starts the window of an anchor
  size_t cap = 0;            // number of window slots
  IndexSet<Cell, At> spill;  // keys without an anchor or whose window was full
  At at;                     // index -> cell

  explicit AnchorSet(At a) : spill(a), at(a) { slots = allocate(cap = 256); }
  AnchorSet(const AnchorSet&) = delete;
  AnchorSet& operator=(const AnchorSet&) = delete;
  ~AnchorSet() { release(slots, cap); }

  // Where a lookup left off: a window slot, or a spill slot when `spilled`.
  struct Pos {
    size_t slot = 0;
    bool spilled = true;
  };

  // The cell equal to the probe, or nullptr with *pos set to where it goes.
  // `anchor` < 0: the key has none.
  template <class Eq>
  const Cell* find(uint64_t h, int64_t anchor, Eq&& eq, Pos* pos) {
    if (anchor >= 0) {
      size_t start = 2 * static_cast<size_t>(anchor);
      if (start + kWindow > cap) grow(start + kWindow);
      uint32_t tag = static_cast<uint32_t>(h >> 32);
      for (size_t i = start; i < start + kWindow; ++i) {
        const Slot& s = slots[i];
        if (s.index1 == 0) {
          *pos = Pos{i, false};
          return nullptr;
        }
        if (s.tag == tag) {
          const Cell& c = at(s.index1 - 1);
          if (eq(c)) return &c;
        }
      }
    }
    pos->spilled = true;
    return spill.find(h, eq, &pos->slot);
  }
  void insert(Pos pos, uint32_t index, uint64_t h) {
    if (pos.spilled) {
      spill.insert(pos.slot, index, h);
      return;
    }
    slots[pos.slot] = Slot{index + 1, static_cast<uint32_t>(h >> 32)};
  }

 private:
  static Slot* allocate(size_t n) { return map_table<Slot>(n); }
  static void release(Slot* p, size_t n) { unmap_table(p, n); }
  // Entries keep their slots: the table is only extended.
  void grow(size_t need) {
    size_t ncap = cap;
    while (ncap < need) ncap *= 2;
    Slot* fresh = allocate(ncap);
    std::copy(slots, slots + cap, fresh);
    release(slots, cap);
    slots = fresh;
    cap = ncap;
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
  // The value bound to k, binding it first to make() when absent: one probe
  // where find and insert would take two.
  template <class Make>
  V& find_or_insert(const K& k, Make&& make) {
    if (2 * (used + 1) > slots.size()) grow();
    size_t mask = slots.size() - 1;
    size_t i = H{}(k) & mask;
    for (; slots[i].used; i = (i + 1) & mask)
      if (slots[i].key == k) return slots[i].value;
    slots[i] = Slot{k, make(), true};
    ++used;
    return slots[i].value;
  }
  void clear() {
    slots.assign(64, Slot{K{}, V{}, false});
    used = 0;
  }
  // Empties the map but keeps its capacity, for a map refilled many times.
  void reset() {
    if (used == 0) return;
    for (Slot& s : slots) s.used = false;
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
