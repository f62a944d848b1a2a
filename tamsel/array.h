// Array formulas reduced to uninterpreted functions, and the integer
// negation of constraint formulas.  No query reaches them.
//
// An array formula speaks of read(array(A), pos(P)), write(array(A),
// pos(P), val(V)), forall(pos(Is), if(C), then(T)), exist(pos(Is),
// formula(F)) and the abbreviations eq, beq, sorted and sneg.  The reduction
// expands the abbreviations, names every write by a fresh array with its two
// side constraints, skolemises the existentials, instantiates the foralls
// with every index the formula mentions, and turns each read into an
// application of the array's name.
//
// Fresh names are Prefix_N with N from a counter of the global store
// (user:next_skolem_counter for skolem constants "s_N",
// user:next_array_symbol_counter for arrays "A_N"); a name that occurs in
// the formula being reduced is skipped, so a fresh array never merges with an
// input array that happens to carry that name.
//
// Every walk keeps an explicit stack: clause lists and nested writes may be
// as deep as the input makes them.
#pragma once

#include "Term.h"

#include <unordered_set>

namespace tamsel {

// Whether the reduced formula is unsat, and not: see unsat_cases.
bool sat_array(plat::Term f);
bool unsat_array(plat::Term f);
bool sat_liuif(plat::Term f);  // exactly when unsat_liuif fails

// Whether a reduced formula g is unsat, by case analysis.  The reduction
// joins side constraints and forall clauses to the input list by
// conjunctions, and each forall clause is a disjunction, which unsat_liuif
// cannot read (it would fail there, answering "sat" for a formula never
// decided).  So g's conjuncts (lists opened as conjunctions) are split: g is
// unsat exactly when, for every choice of one alternative per disjunction
// (an alternative is opened again, conjunctions and disjunctions alike),
// unsat_liuif finds the chosen constraints unsat.  The search goes depth
// first over an explicit stack and closes a branch as soon as the
// constraints chosen so far are unsat.  A leaf of the skeleton that is not
// <, >, =<, >= or = raises unsat_liuif(cannot_read(C)) before any search.
bool unsat_cases(plat::Term g);

// The whole reduction, in the order below.
plat::Term array2liuif(plat::Term f);

// Its steps.  `taken` holds the names that fresh names must avoid.
plat::Term remove_defined(plat::Term f);
plat::Term remove_write(plat::Term f, const std::unordered_set<std::string>& taken);
plat::Term remove_exist(plat::Term f, const std::unordered_set<std::string>& taken);
plat::Term get_indices(plat::Term f);  // a list; [0] when there is none
plat::Term remove_forall(plat::Term f, plat::Term indices);
plat::Term remove_read(plat::Term f);

// The integer negation; throws negate_int_full(F) for a form it does not know.
plat::Term negate_int_full(plat::Term f);

// The forall forms of the abbreviations.
plat::Term eq_arrays(plat::Term a1, plat::Term a2);
plat::Term bounded_eq_arrays(plat::Term l, plat::Term u, plat::Term a1, plat::Term a2);
plat::Term sorted_array(plat::Term l, plat::Term u, plat::Term a);

// Prefix_N from the counter under `key` (1 when unset), which then grows;
// names in `taken` are passed over.
std::string atom_append_inc_counter(const std::string& prefix, const char* key,
                                    const std::unordered_set<std::string>& taken);

// Every atom and functor name in f.
std::unordered_set<std::string> names_in(plat::Term f);

}  // namespace tamsel
