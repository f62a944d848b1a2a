// Flattening, congruence instances and saturation (being written).
#include "liuif.h"

#include <ostream>

namespace tamsel {

bool unsat_liuif(plat::Term) { return false; }

std::optional<plat::Term> interpolate_liuif(plat::Term, plat::Term, std::ostream&) { return std::nullopt; }

}  // namespace tamsel
