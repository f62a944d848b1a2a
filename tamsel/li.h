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

// The Farkas system for the inconsistency of the constraint lists a and b,
// built and not posted.  With multipliers lambda (rows of a) and mu (rows of
// b) the constraints are, in this order: lambda >= 0, mu >= 0,
// lambda.A = -(mu.B), lambda.a + mu.b = -1, c = lambda.A and k = lambda.a,
// where c holds a fresh coefficient per variable of a and b, and k is fresh.
// data_coeffs holds the entry of c for each data variable (0 for one that
// occurs in neither list).  Nothing when a list holds something that is not
// a constraint.
struct CutConstraint {
  Vec data_coeffs;  // the cut's coefficient of each data variable
  plat::Term k;     // the cut's constant
  Vec cs;           // the constraints of the system
};
std::optional<CutConstraint> prepare_cut_constraint(plat::Term a, plat::Term b, const Vec& data_vars);

// Two candidate cuts c1.x =< k1 and c2.x =< k2: each implied by a (the
// a-side conditions of prepare_cut_constraint, the second over fresh
// multipliers), the b-side conditions of one or the other holding (a
// disjunction), and m1, m2 >= 0 with a non-negative combination
// m1*c1 + m2*c2 + nu.B = 0 whose constant m1*k1 + m2*k2 + nu.b is =< -1.
struct CutPair {
  CutConstraint first, second;  // the two cuts (their cs hold the a-side conditions only)
  plat::Term m1, m2;            // the multipliers of the combination
  Vec cs;                       // every constraint of the system
};
std::optional<CutPair> prepare_cut_constraint_conjunctive(plat::Term a, plat::Term b, const Vec& data_vars);

// Projects a and b onto their common variables and hands the projections to
// an interpolation entry that the program does not define: always ends in
// the platform's error for an undefined predicate.
[[noreturn]] void fast_interpolate_li(QueryState& q, plat::Term a, plat::Term b);

// After this many failed sign patterns, cube_find_val leaves every
// remaining variable out of the sum, so the search stays polynomial.
inline constexpr int kMaxSignPatterns = 64;

}  // namespace tamsel
