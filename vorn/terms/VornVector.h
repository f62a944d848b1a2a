// Growable arrays with a default element.
//
// The storage always has room for at least 16 cells and only grows: a
// `resize` past the capacity allocates max(n, 2 * capacity) cells filled with
// the default and copies the old storage in front, so `push` is amortised
// constant.  Shrinking only lowers the size; the cells above it keep their
// values and are reused by later growth.  Indices are checked against the
// capacity (not the size), so a stale cell above the size can still be read,
// but nothing outside the storage is ever touched.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "VornFail.h"

namespace VornVector {

template <class T>
struct Vector {
  std::vector<T> data;  // storage; its length is the capacity
  int size;             // number of elements in use
  T dflt;               // fills new storage cells
};

template <class T>
int capacity(const Vector<T>& v) {
  return static_cast<int>(v.data.size());
}

template <class T>
Vector<T> make(int n, const T& d) {
  if (n < 0) throw VornFail::invalid_argument("VornVector.make");
  return Vector<T>{std::vector<T>(n > 16 ? n : 16, d), n, d};
}

template <class T>
int length(const Vector<T>& v) {
  return v.size;
}

template <class T>
void check_index(const Vector<T>& v, int i) {
  if (i < 0 || i >= capacity(v)) throw VornFail::invalid_argument("index out of bounds");
}

template <class T>
T get(const Vector<T>& v, int i) {
  check_index(v, i);
  return v.data[i];
}

template <class T>
void set(Vector<T>& v, int i, const std::type_identity_t<T>& x) {
  check_index(v, i);
  v.data[i] = x;
}

template <class T>
void resize(Vector<T>& v, int n) {
  if (n < 0) throw VornFail::invalid_argument("VornVector.resize");
  int cap = capacity(v);
  if (n > cap) {
    int64_t doubled = 2 * int64_t{cap};
    v.data.resize(static_cast<size_t>(n > doubled ? n : doubled), v.dflt);
  }
  v.size = n;
}

template <class T>
void push(Vector<T>& v, const std::type_identity_t<T>& x) {
  int s = v.size;
  resize(v, s + 1);
  v.data[s] = x;
}

// Drops the last element; its cell keeps the value.
template <class T>
void pop(Vector<T>& v) {
  if (v.size <= 0) throw VornFail::invalid_argument("VornVector.pop");
  v.size--;
}

template <class T>
T back(const Vector<T>& v) {
  return get(v, v.size - 1);
}

// Prints "unfinalized vectors: %d" and a newline on standard output.
void print_stats();

}  // namespace VornVector
