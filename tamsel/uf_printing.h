// The token-tree form of an interpolant: one token per line in prefix order,
// for a program that reads tamsel's answers without parsing operator syntax.
#pragma once

#include "Term.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace tamsel {

// The token lines of interpolant i, or nothing when i holds a predicate that
// has no token form.
std::optional<std::string> interpolant_tokens(plat::Term i);

// Writes the token lines of i to out and flushes it.  False, with nothing
// written, when i has no token form.
bool print_interpolant(plat::Term i, std::ostream& out);

}  // namespace tamsel

namespace tamsel {

// The congruence map, a list of Key-Value pairs with keys symbol(F, N) and
// values info(rules(Rs), axioms(As)): per symbol its definitions
// rule(head(H), tail(T)) as "T -> H" and its axioms axiom(goal(G), cond(C))
// as "C -> G".  No query prints it.
void print_congruence_map(plat::Term map, std::ostream& out);

}  // namespace tamsel
