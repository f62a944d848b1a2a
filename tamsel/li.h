// Linear interpolation by Farkas multipliers.
//
// No proof is enumerated.  The Farkas conditions of "A implies c.x op k" and
// "B implies -c.x op' m" are posted on fresh multipliers, the coefficient
// vector c and the bound k; the strictness is decided by tentative postings,
// concrete values are chosen by `cube_find_val`, and the constraint is
// normalised by projection, which also fixes its printed form.
#pragma once

#include "ostrel_utils.h"

#include <optional>

namespace tamsel {

// An interpolant for the constraint lists a and b: one linear constraint
// c.x op k (op =< or <), `1 =< 0` when a alone is inconsistent, `1 =< 1`
// when b alone is, or when the projection leaves no single constraint.
// Nothing when no interpolant is found (a and b consistent together, or a
// constraint outside <, >, =<, >=, =).
std::optional<plat::Term> interpolate_li(QueryState& q, plat::Term a, plat::Term b);
// The same with the variables of omit given coefficient 0.
std::optional<plat::Term> interpolate_tam(QueryState& q, plat::Term a, plat::Term b, const Vec& omit);

// The conjunction of c_j = 0 for the variables of xs that are in omit,
// ending in 1 = 1.
plat::Term mk_omit_constraint(const Vec& xs, const Vec& c, const Vec& omit);

// Gives every variable of vs a value consistent with the store: first 0
// where the store admits it, then a vertex that minimises a sum of the
// remaining variables with signs tried in turn.  The values are posted and
// the variables bound to them.  False (after printing "\nfind_val/1 fails\n")
// when no value is found.
bool cube_find_val(QueryState& q, const Vec& vs);

// The projection of the constraints cs onto their own variables, over the
// store: fixed variables as v = value first, then the projected
// constraints.  Nothing when cs is inconsistent with the store.
std::optional<Vec> simplify(QueryState& q, const Vec& cs);
std::optional<Vec> project(QueryState& q, const Vec& vs, const Vec& cs);

// After this many failed sign patterns, cube_find_val leaves every
// remaining variable out of the sum, so the search stays polynomial.
inline constexpr int kMaxSignPatterns = 64;

}  // namespace tamsel
