// The stub layer between the prover modules and the SAT solver's C API.
//
// Each `ml_sat_instance_` function converts the prover's values (ints,
// bools, int lists as std::vector) to the API's types and back.  Lists read
// from the solver are built by putting each element in front of the list
// built so far, so they come out in reverse order of the solver's arrays.
// The handle is the bare instance pointer: no finaliser is attached, the
// owner destroys it exactly once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "satsolvercore.h"

namespace ml_sat_intf {

using handle = sat_instance*;

// A prover function registered by name as a blocking-clause hook: it takes
// the clause as a list and returns a list.  Cells live for the whole run;
// registering under a taken name replaces the function in its cell.
struct HookCell {
  std::string name;                                        // the registered name
  std::function<std::vector<int>(const std::vector<int>&)> fn;  // the function registered last
};
void register_blocking_clause_hook(const std::string& name,
                                   std::function<std::vector<int>(const std::vector<int>&)> fn);
HookCell* lookup_blocking_clause_hook(const std::string& name);

handle ml_sat_instance_new(int n);
int ml_sat_instance_add_clause(handle h, const std::vector<int>& lits);
bool ml_sat_instance_solve(handle h);
bool ml_sat_instance_continue(handle h);
void ml_sat_instance_set_input(handle h, int v);
void ml_sat_instance_set_quant(handle h, int v);
int ml_sat_instance_set_pliteral(handle h, int lit);
void ml_sat_instance_set_blocking_clause_hook(handle h, const std::string& name);
int ml_sat_instance_pfpart(handle h, int a, int b);
int ml_sat_instance_left_arg(handle h, int g);
int ml_sat_instance_right_arg(handle h, int g);
std::vector<int> ml_sat_instance_get_clause(handle h, int id);
int ml_sat_instance_zero(handle h);
int ml_sat_instance_one(handle h);
std::vector<int> ml_sat_instance_blocking_clause(handle h);
void ml_sat_instance_set_clause_partition(handle h, int id, int p);
void ml_sat_instance_push(handle h);
void ml_sat_instance_pop(handle h);
void ml_sat_instance_destroy(handle h);
int ml_sat_instance_get_proved_clause_id(handle h);
int ml_sat_instance_get_clause_partition(handle h, int id);
void ml_sat_instance_set_clause_blocking(handle h, int id);
void ml_sat_instance_note_partition(handle h, int v, int p);
bool ml_sat_instance_value(handle h, int v);

// The solver-side trampoline stored as the hook: calls the function held in
// the cell (user data) with the clause and returns its result as a new
// 0-terminated array from malloc.
extern "C" int* ml_blocking_clause_hook(void* cell, const int* clause);

}  // namespace ml_sat_intf
