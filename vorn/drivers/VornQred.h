// Quantifier reduction: a universally quantified formula over many bound
// variables is weakened to one over at most k.
//
// For every way of cutting the bound-variable list into k runs of
// consecutive variables, the body is instantiated with every variable of run
// i replaced by the i-th new variable; the instances that the ones kept
// before do not imply are kept, and their conjunction is quantified over the
// k new variables.  Implication is decided by runs of the default driver.
// The new variables are "v__0", "v__1", ..., skipping any name that occurs
// free in the body, so an instance never captures a free variable.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HandleTable.h"
#include "VornDag.h"

namespace VornQred {

using VornDag::Predicate;

// Names as table keys, by their text.
struct StringKey {
  static size_t hash(const std::string& s) { return std::hash<std::string>()(s); }
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
};

// A renaming of bound-variable names.
using Renaming = HandleTable<std::string, std::string, StringKey>;

Predicate quant_reduce(int k, Predicate p);

// Whether p holds in some model (a run of the default driver against true);
// if-then-else terms are rewritten away first.
bool satisfiable(Predicate p);

// Every cut of l into k non-empty runs of consecutive elements, the first
// run longest first (k >= 1; no cut when k exceeds the length of l).
std::vector<std::vector<std::vector<std::string>>> list_partitions(int k, const std::vector<std::string>& l);

std::vector<int> range(int a, int b);         // a, a+1, ..., b-1
std::string qvar(int i);                      // "v__" + i
std::vector<std::string> qvars(int k);        // qvar 0 .. k-1

// Every name of block i maps to qvar i, or to names[i] when names are given.
Renaming partition_to_map(const std::vector<std::vector<std::string>>& split);
Renaming partition_to_map(const std::vector<std::vector<std::string>>& split, const std::vector<std::string>& names);

// p with every variable named in the map replaced by the mapped name.
Predicate subst_pred(const Renaming& map, Predicate p);

}  // namespace VornQred
