// Clean-up of an interpolant whose query had no query variables: drops
// true conjuncts and false disjuncts, zero summands, zero products and unit
// factors, one rewrite step at a time until none applies.
#pragma once

#include "Term.h"

#include <optional>

namespace tamsel {

// One rewrite: the first rule that applies at the root, else a step in the
// first argument (left to right) that admits one.  Nothing when no rule
// applies anywhere.
std::optional<plat::Term> step(plat::Term t);
// The term that repeated steps end in, when none applies any more.
plat::Term enric_simplify(plat::Term t);

}  // namespace tamsel
