// Reading a constraint whose coefficients are themselves unknowns.
//
// A template such as a =< p1*x1 + p0 multiplies unknown coefficients by the
// variables of the formulas.  For the Farkas conditions it is read as
// sum(Coeffs_v * v) op Free over the formula variables v, where each
// Coeffs_v and Free are linear terms in the template's own unknowns.
#pragma once

#include "ostrel_utils.h"

#include <unordered_map>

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

// The same reading with the coefficients as linear expressions over the
// store's ids, for posting without building terms.  `index` maps the id of
// each unbound variable of vs to its position.  coeffs lists the positions
// whose coefficient is not 0, in increasing order.  When a coefficient or
// Free is not linear (a monomial of degree three or more), linear is false
// and the caller reads the template with parse_linear_template, whose terms
// the store then rejects.  Nothing and throws exactly as
// parse_linear_template.
struct LinearTemplateForm {
  std::vector<std::pair<std::size_t, Lin::Expr>> coeffs;  // (position in vs, coefficient), non-zero ones
  Lin::Expr free;                                         // the right-hand side
  bool linear = true;                                     // every part is linear
};
std::optional<LinearTemplateForm> linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index,
                                                       plat::Term con);
// The same for the difference d (l - r, or r - l for > and >=) given as a
// polynomial, or as the two polynomials a and b of d = a - b (read side by
// side, without forming d).
LinearTemplateForm linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index, const Lin::Poly& d);
LinearTemplateForm linear_template_form(const std::unordered_map<Lin::Var, std::size_t>& index, const Lin::Poly& a,
                                        const Lin::Poly& b);

// parse_linear_template of each constraint, in order; nothing when one is
// not a constraint.  No query calls it.
std::optional<std::vector<LinearTemplate>> parse_linear_templates(const Vec& vs, const Vec& cons);

}  // namespace tamsel
