// Lists are stored as lists of Id-Label pairs and values as integers under
// the id itself, both in scope `profiling`.  Every operation reads, changes
// and writes back its entry and holds no heap term across calls; the terms it
// makes on the way are released before it returns, so charging a stopwatch
// many times within one query does not grow the heap.
#include "profiling.h"

#include "Clock.h"
#include "GlobalStore.h"
#include "Print.h"
#include "Term.h"

#include <ostream>
#include <type_traits>
#include <vector>

namespace tamsel {

namespace {

using namespace plat;

const Atom& stopwatches_key() {
  static const Atom a = intern("stopwatches");
  return a;
}

const Atom& counters_key() {
  static const Atom a = intern("counters");
  return a;
}

void create_list(Atom key) {
  if (!store_get(Scope::profiling, key)) store_put(Scope::profiling, key, mk_atom(atoms::nil));
}

void register_entries(Atom key, std::span<const ProfileEntry> entries) {
  std::optional<Term> list = store_get(Scope::profiling, key);
  Term l = list ? *list : mk_atom(atoms::nil);
  for (const ProfileEntry& e : entries) {
    Atom id = intern(e.id);
    store_put(Scope::profiling, id, mk_int(0L));
    l = mk_compound(atoms::dot, {mk_compound(atoms::minus, {mk_atom(id), mk_atom(e.label)}), l});
  }
  store_put(Scope::profiling, key, l);
}

mpz_class value_of(Atom id) {
  std::optional<Term> v = store_get(Scope::profiling, id);
  return v && is_int(*v) ? int_value(*v) : mpz_class(0);
}

void add_to(Atom id, const mpz_class& n) { store_put(Scope::profiling, id, mk_int(value_of(id) + n)); }

void print_list(Atom key, const char* fmt, std::ostream& out) {
  std::optional<Term> list = store_get(Scope::profiling, key);
  if (!list) return;
  std::vector<Term> entries;
  list_elements(*list, entries);
  for (Term e : entries) {
    if (!is_functor(e, atoms::minus, 2)) continue;
    Atom id = atom_of(arg(e, 0));
    out << format(fmt, {arg(e, 1), mk_int(value_of(id))});
  }
}

// Runs f and releases the heap cells it made (it binds nothing, so no older
// variable can point into them).
template <class F>
auto scratch(F f) {
  HeapMark m = heap_mark();
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    heap_release(m);
  } else {
    auto r = f();
    heap_release(m);
    return r;
  }
}

}  // namespace

void init_stopwatch(std::span<const ProfileEntry> entries) {
  scratch([] { create_list(stopwatches_key()); });
  add_stopwatch(entries);
}

void add_stopwatch(std::span<const ProfileEntry> entries) {
  scratch([&] { register_entries(stopwatches_key(), entries); });
}

void init_statcounter(std::span<const ProfileEntry> entries) {
  scratch([] { create_list(counters_key()); });
  add_statcounter(entries);
}

void add_statcounter(std::span<const ProfileEntry> entries) {
  scratch([&] { register_entries(counters_key(), entries); });
}

std::int64_t start_stopwatch() { return runtime_ms(); }
std::int64_t startwatch() { return runtime_ms(); }

namespace {

// Charges id with now - start and returns the clock read by `read` after that.
template <class Read>
std::int64_t charge(std::string_view id, std::int64_t start, std::int64_t now, Read read) {
  // Most charges within a query are of less than a millisecond: adding 0
  // leaves the value as it is, and nothing has run since `now` was read.
  if (now == start) return now;
  scratch([&] { add_to(intern(id), mpz_class(static_cast<long>(now - start))); });
  return read();
}

}  // namespace

std::int64_t stopwatch(std::string_view id, std::int64_t start) {
  return charge(id, start, runtime_ms(), [] { return runtime_ms(); });
}

std::int64_t startwatch(CpuClock& c) { return runtime_ms(c); }

std::int64_t stopwatch(std::string_view id, std::int64_t start, CpuClock& c) {
  return charge(id, start, runtime_ms(c), [&c] { return runtime_ms(c); });
}

void statcount(std::string_view id, long n) {
  scratch([&] { add_to(intern(id), mpz_class(n)); });
}

void print_statcounter(std::ostream& out) {
  scratch([&] { print_list(counters_key(), "Number of ~p:\t~p.\n", out); });
}

void print_stopwatch(std::ostream& out) {
  scratch([&] { print_list(stopwatches_key(), "Time on ~p:\t~p ms.\n", out); });
}

void clear_profiling() {
  store_delete(Scope::profiling, stopwatches_key());
  store_delete(Scope::profiling, counters_key());
}

void init_tam_profiling() {
  static const ProfileEntry entries[] = {
      {"tam_preprocessing", "tam preprocessing"},
      {"tam_parsing", "tam matrix parsing"},
      {"tam_constraint_preparation", "tam constraint preparation"},
      {"tam_constraint_solving", "tam constraint solving"},
      {"tam_uf_axiom", "instantiating uf axioms"},
  };
  init_stopwatch(entries);
}

}  // namespace tamsel
