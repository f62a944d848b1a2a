// Flattening of uninterpreted applications into fresh variables, and the
// congruence axiom instances between the resulting definitions.
//
// Every application f(t1..tn) of a symbol that is not arithmetic becomes a
// fresh variable V with the definition V = f(a1..an) over the flattened
// arguments; the same application met again on the same side reuses V.
// Congruence is then only needed as instances "if a1 = b1 .. an = bn then
// V = W" between two definitions of one symbol, which saturation applies
// when the store entails their premises.
#pragma once

#include "ostrel_utils.h"

#include <deque>
#include <unordered_map>
#include <vector>

namespace tamsel {

// def(fresh(V), symbol(F, N), args(L)).
struct Def {
  plat::Term fresh;  // the variable standing for the application
  plat::Atom name;   // the symbol
  std::uint32_t arity;  // its arity
  Vec args;          // the flattened arguments
};

// A definition list: `items` oldest first, so the list order (newest first)
// is the reverse.  Flattening also keeps an index by symbol and arguments.
struct DefList {
  std::vector<Def> items;  // oldest first
  std::unordered_map<std::size_t, std::vector<std::size_t>> index;  // key of symbol and arguments -> items, oldest first
};

// inst(if(Eqs), then(X = Y), symbol(F, N)).
struct Instance {
  std::vector<std::pair<plat::Term, plat::Term>> eqs;  // premise a_i = b_i, last argument first
  plat::Term x;         // fresh variable of the first definition
  plat::Term y;         // fresh variable of the second definition
  plat::Atom name;      // the symbol
  std::uint32_t arity;  // its arity
};

// Flattens a formula (a list, {F}, (F1, F2), (F1 ; F2) or one term),
// extending defs.  Throws flatten_term_uknown_input for a term that is not
// linear arithmetic where arithmetic is meant.
plat::Term flatten_terms(plat::Term formula, DefList& defs);
// Flattens one term, extending defs.
plat::Term flatten_term(plat::Term t, DefList& defs);

// The fresh variable of the newest of the first `limit` definitions (by
// age) with that symbol and arguments identical to args; null when none.
plat::Term find_def(const DefList& defs, std::size_t limit, plat::Atom name, std::uint32_t arity,
                    const Vec& args);

// Compares d with every definition of `others` in list order: identical
// arguments unify the two fresh variables at once, different ones prepend
// an instance to insts.  `others` is given in list order.
void mk_axiom_instances_loop(const std::vector<const Def*>& others, const Def& d, std::deque<Instance>& insts);
// Each definition with every later one (list order).
void mk_axiom_instances_one_side(const DefList& defs, std::deque<Instance>& insts);
// Each definition of a (list order) with every definition of b.
void mk_axiom_instances_two_sides(const DefList& a, const DefList& b, std::deque<Instance>& insts);

// Binds each fresh variable to its application term, in list order (the
// `defs` vector is taken in list order).  False when a variable is already
// bound to something else.
bool apply_defs(const std::vector<const Def*>& defs);

// The definitions in list order (newest first).
std::vector<const Def*> list_order(const DefList& defs);

// The instance as a term inst(if(Eqs), then(X = Y), symbol(F, N)), and its
// premise as a conjunction (an = bn, ..., a1 = b1).
plat::Term premise_term(const Instance& i);

}  // namespace tamsel
