// The global key-value store: the only state that outlives a query.
//
// Values are kept as self-contained frozen copies, outside the term heap, so
// they survive both the undoing of the trail and the release of the heap
// after each answer.  `store_get` therefore hands back a fresh copy: the
// variables of a stored term become new variables on every read, and binding
// them never changes what is stored.
#pragma once

#include "Term.h"

#include <optional>

namespace plat {

enum class Scope : unsigned char {
  user,       // program flags and data (print flags, definitions, counters)
  profiling,  // stopwatch and counter lists and their values
};

// Stores a copy of value under (scope, key), replacing any earlier value.
void store_put(Scope scope, Atom key, Term value);
// A fresh copy of the value under (scope, key), or nothing when absent.
std::optional<Term> store_get(Scope scope, Atom key);
// Deletes the entry; false when there was none.
bool store_delete(Scope scope, Atom key);
// Deletes every entry of every scope (for tests).
void store_clear();

}  // namespace plat
