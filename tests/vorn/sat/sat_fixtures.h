// Shared fixtures of the SAT tests: generated CNFs, the independent solver
// minisat as the judge of verdicts, and an evaluator of clause sets.
#pragma once

#include <string>
#include <vector>

namespace satfix {

using Clause = std::vector<int>;
using Cnf = std::vector<Clause>;

// Random k-CNF over variables 1..n, literals of one clause on distinct variables.
Cnf random_kcnf(int n, int m, int k, unsigned seed);
// n+1 pigeons in n holes: unsatisfiable.  Variable p*n + h + 1 = pigeon p in hole h.
Cnf pigeonhole(int n);

// minisat's verdict on the clause set: true = satisfiable.
bool minisat_sat(const Cnf& cnf, int nvars);
// z3's verdict on an arbitrary SMT-LIB script is in z3_run.h.

// Does the assignment (value[v] for v >= 1; 1 true) satisfy every clause?
bool satisfies(const Cnf& cnf, const std::vector<int>& value);

// Adds every clause through the C API and returns their ids.
std::vector<int> add_all(void* instance, const Cnf& cnf);

}  // namespace satfix
