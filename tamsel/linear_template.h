// Reading a constraint whose coefficients are themselves unknowns.
//
// A template such as a =< p1*x1 + p0 multiplies unknown coefficients by the
// variables of the formulas.  For the Farkas conditions it is read as
// sum(Coeffs_v * v) op Free over the formula variables v, where each
// Coeffs_v and Free are linear terms in the template's own unknowns.
#pragma once

#include "ostrel_utils.h"

namespace tamsel {

struct LinearTemplate {
  Vec coeffs;       // the coefficient term of each variable of vs, in order
  plat::Term free;  // the right-hand side, over the template's unknowns
};

// For l op r with op =:=, =, <, =< the difference l - r, for > and >= the
// difference r - l, split into the parts of the variables vs and the rest.
// Nothing when con is not such a constraint; throws
// flatten_term_uknown_input for a term that is not arithmetic.
std::optional<LinearTemplate> parse_linear_template(const Vec& vs, plat::Term con);

// parse_linear_template of each constraint, in order; nothing when one is
// not a constraint.  No query calls it.
std::optional<std::vector<LinearTemplate>> parse_linear_templates(const Vec& vs, const Vec& cons);

}  // namespace tamsel
