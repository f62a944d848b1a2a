// Function API of the congruence closure for the prover modules.
//
// An instance is an opaque handle (the instance pointer); nodes and function
// symbols are ints.  Merges are reported through a prover function registered
// by name (ml_alloc.h): the instance keeps the registry's cell for that name,
// so it always calls the function registered last under it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CongClos;

CongClos* ml_cong_instance_new();
int ml_cong_new_atom(CongClos* h);
void ml_cong_assert_equal(CongClos* h, int a, int b);
bool ml_cong_test_equal(CongClos* h, int a, int b);
// (kind, (a, b)) of the closure's explanation of x = y.
std::pair<int, std::pair<int, int>> ml_cong_explain_equal(CongClos* h, int x, int y);
int ml_cong_rep(CongClos* h, int x);
int ml_cong_new_application(CongClos* h, int func, const std::vector<int>& args);
void ml_cong_set_merge_callback(CongClos* h, const std::string& name);
// The callback installed by ml_cong_set_merge_callback; `cell` is the
// registry cell (a NamedCallback*, or null when the name was never registered).
void ml_cong_merge_callback(void* cell, int new_root, int absorbed_root);
// Frees the instance; a null handle is ignored.
void ml_cong_destroy(CongClos* h);
