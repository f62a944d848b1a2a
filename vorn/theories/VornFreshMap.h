// The fresh-variable map of split mode: terms named by fresh variables.
//
// The split equality solver must not mention some terms directly; `find`
// names each such term by a variable "%" followed by a counter, made on first
// use and reported to a hook.  A fresh variable may further stand for other
// terms (instantiations); `print` writes every (variable, term) binding as one
// equality per line, in the iteration order of the variable-to-terms table,
// which the fresh-map file of the command line exposes.  A fresh name never
// equals a name the term graph already uses (an input variable written as
// '%0', say): such names are skipped, as for the if-then-else variables.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VornDag.h"

namespace VornFreshMap {

using VornDag::Expression;
using VornDag::Predicate;

template <class V>
using ExprTable = VornDag::ExpressionOps::Table<V>;
template <class V>
using PredTable = VornDag::PredicateOps::Table<V>;

// hook(variable, term): told about every fresh variable made.
using Hook = std::function<void(Expression var, Expression term)>;

struct FreshMap {
  int32_t counter = 0;                   // fresh names handed out (skipped ones included)
  ExprTable<Expression> term_vars{7};    // term -> its fresh variable
  Hook hook = [](Expression, Expression) {};  // called for each new variable
  ExprTable<Expression> var_terms{7};    // fresh variable -> terms (several bindings)
};

// A new, empty map.
FreshMap new_instance();

// The fresh variable of t, made (and told to the hook) on first use.
Expression find(FreshMap& fm, Expression t);

// Replaces the hook.
void set_hook(FreshMap& fm, Hook h);

// Writes "(= v t)" and a newline for every binding v -> t of `var_terms`, on
// the standard formatter.
void print(const FreshMap& fm);

// Adds v -> t unless t is already among v's terms.
void add_instantiation(FreshMap& fm, Expression v, Expression t);

// e is a variable whose name begins with '%'.
bool is_univ_symbol(Expression e);

// Removes fresh variables from the disjunctions of p by equality substitution
// and simplifies the result.
Predicate simplify(FreshMap& fm, Predicate p);

// The equalities `print` writes, in the same order.
std::vector<Predicate> to_list(const FreshMap& fm);

}  // namespace VornFreshMap
