// Conversions of the stub layer.  Temporary clause arrays come from the
// general heap and are freed right after the call; a failed allocation is
// the prover failure "out of memory".  A 0 inside a clause list would end
// the array early and silently drop the literals after it, so it is refused.
#include "ml_sat_intf.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "Int31.h"
#include "VornFail.h"

namespace ml_sat_intf {

namespace {

// The registry is a function-local static, so it exists before the first registration whatever the
// start-up order. Cells are held by unique_ptr, so rehashing the map moves the pointers, not the
// cells, and a cell address already given to a solver as user data stays valid.
std::unordered_map<std::string, std::unique_ptr<HookCell>>& hook_registry() {
  static std::unordered_map<std::string, std::unique_ptr<HookCell>> cells;
  return cells;
}

// Every literal is checked before malloc, so a refused 0 leaks nothing. The array gets one extra
// slot for the terminating 0: [3, -5] becomes {3, -5, 0}.
int* to_array(const std::vector<int>& lits, const char* where) {
  for (int x : lits)
    if (x == 0) throw VornFail::invalid_argument(std::string(where) + ": literal 0");
  int* a = static_cast<int*>(std::malloc((lits.size() + 1) * sizeof(int)));
  if (!a) throw VornFail::failure("out of memory");
  for (size_t i = 0; i < lits.size(); ++i) a[i] = lits[i];
  a[lits.size()] = 0;
  return a;
}

// Each element put in front of the list built so far.
std::vector<int> reversed_list(const int* a) {
  // Copies up to the terminating 0 and then reverses the copy: {1, 2, 3, 0} gives [3, 2, 1].
  std::vector<int> r;
  for (const int* p = a; *p; ++p) r.push_back(*p);
  return std::vector<int>(r.rbegin(), r.rend());
}

}  // namespace

void register_blocking_clause_hook(const std::string& name,
                                   std::function<std::vector<int>(const std::vector<int>&)> fn) {
  // operator[] inserts an empty pointer for a new name, so the cell is created only once. Later
  // registrations replace only fn, and a solver already holding this cell calls the new function.
  auto& cell = hook_registry()[name];
  if (!cell) cell = std::make_unique<HookCell>(HookCell{name, nullptr});
  cell->fn = std::move(fn);
}

HookCell* lookup_blocking_clause_hook(const std::string& name) {
  // An unknown name gives nullptr, and the trampoline then calls nothing.
  auto it = hook_registry().find(name);
  return it == hook_registry().end() ? nullptr : it->second.get();
}

extern "C" int* ml_blocking_clause_hook(void* cell, const int* clause) {
  auto* c = static_cast<HookCell*>(cell);
  std::vector<int> result;
  // With no cell or no function, the result stays empty and the solver receives the array {0}.
  if (c && c->fn) result = c->fn(reversed_list(clause));
  return to_array(result, "ml_blocking_clause_hook");
}

handle ml_sat_instance_new(int n) { return sat_instance_new(n, 1); }

int ml_sat_instance_add_clause(handle h, const std::vector<int>& lits) {
  // A 0 literal throws inside to_array before anything is allocated or handed to the solver.
  int* a = to_array(lits, "ml_sat_instance_add_clause");
  int id = sat_instance_add_clause(h, a);
  std::free(a);
  return id;
}

bool ml_sat_instance_solve(handle h) { return sat_instance_solve(h); }
bool ml_sat_instance_continue(handle h) { return sat_instance_continue(h); }
void ml_sat_instance_set_input(handle h, int v) { sat_instance_set_input(h, v); }
void ml_sat_instance_set_quant(handle h, int v) { sat_instance_set_quant(h, v); }
int ml_sat_instance_set_pliteral(handle h, int lit) { return sat_instance_set_pliteral(h, lit); }

void ml_sat_instance_set_blocking_clause_hook(handle h, const std::string& name) {
  // An unregistered name installs the trampoline with null user data, so each call yields an empty
  // clause.
  sat_instance_set_blocking_clause_hook(h, ml_blocking_clause_hook, lookup_blocking_clause_hook(name));
}

int ml_sat_instance_pfpart(handle h, int a, int b) { return sat_instance_pfpart(h, a, b); }
int ml_sat_instance_left_arg(handle h, int g) { return sat_instance_left_arg(h, g); }
int ml_sat_instance_right_arg(handle h, int g) { return sat_instance_right_arg(h, g); }
// A solver clause {4, -7, 0} comes back as [-7, 4].
std::vector<int> ml_sat_instance_get_clause(handle h, int id) { return reversed_list(sat_instance_get_clause(h, id)); }
// The two constants are negatives of each other, so negating the literal for one gives zero.
int ml_sat_instance_zero(handle) { return -Int31::max; }
int ml_sat_instance_one(handle) { return Int31::max; }

std::vector<int> ml_sat_instance_blocking_clause(handle h) {
  std::vector<int> r;
  // Indices run from len-1 down to 0, so the list is in the reverse of solver order, like every
  // other list read back.
  for (int i = sat_instance_blocking_clause_len(h) - 1; i >= 0; --i) r.push_back(sat_instance_blocking_clause_lit(h, i));
  return r;
}

void ml_sat_instance_set_clause_partition(handle h, int id, int p) { sat_instance_set_clause_partition(h, id, p); }
void ml_sat_instance_push(handle h) { sat_instance_push(h); }
void ml_sat_instance_pop(handle h) { sat_instance_pop(h); }
void ml_sat_instance_destroy(handle h) { sat_instance_destroy(h); }
int ml_sat_instance_get_proved_clause_id(handle h) { return sat_instance_get_proved_clause_id(h); }
int ml_sat_instance_get_clause_partition(handle h, int id) { return sat_instance_get_clause_partition(h, id); }
void ml_sat_instance_set_clause_blocking(handle h, int id) { sat_instance_set_clause_blocking(h, id); }
void ml_sat_instance_note_partition(handle h, int v, int p) { sat_instance_note_partition(h, v, p); }
// Any nonzero value from the solver counts as true.
bool ml_sat_instance_value(handle h, int v) { return sat_instance_value(h, v) != 0; }

}  // namespace ml_sat_intf
