// Assembly of an interpolant from a refutation by congruence instances.
//
// The applied instances are walked in application order.  Each conclusion
// X = Y is moved to the side that owns it, together with side conditions
// (read off Farkas multipliers) under which that side can derive it.  An
// instance between an application of A and one of B gets a new shared
// application over linear terms of the shared variables, which both sides
// can equate with their own.  At the end the Farkas interpolant of the
// extended sides is combined with the recorded conditions by `;` and `,`.
#pragma once

#include "liuif_flatten.h"
#include "matrix.h"

#include <iosfwd>
#include <optional>
#include <unordered_set>

namespace tamsel {

// The variable sets of an interpolation query, each in creation order.
struct VarSets {
  Vec a_local;  // variables of A's side only
  Vec b_local;  // variables of B's side only
  Vec all;      // every variable of either side
  Vec shared;   // variables of both sides
};

// Var sets from the variables of each side (formula and definitions).
VarSets var_sets(const Vec& a_vars, const Vec& b_vars);

// The rows of one side over `all`: strict, then non-strict, then equality
// constraints (equality rows last).
struct SideRows {
  Matrix columns;     // one column per variable of `all`
  Vec constants;      // the constant of each row
  std::size_t rows;   // number of rows
  std::size_t eq_rows;  // number of equality rows (the last ones)
};

// The assembly context, rebuilt from the current side lists.
struct SplitContext {
  SideRows a;  // A's rows
  SideRows b;  // B's rows
  Vec all;     // all variables
  Vec shared;  // shared variables
};

std::optional<SideRows> side_rows(const Vec& all, const Vec& side);

// The Farkas condition that a side (columns, constants, the first rows -
// eq_rows of them inequalities) implies coeffs.x =< free, on the fresh
// multipliers it returns with it.
struct Implication {
  Vec multipliers;      // one per row
  plat::Term condition; // the constraint term to post
};
Implication mk_implication(const SideRows& side, const Vec& coeffs, plat::Term free);

// p1*x1 + (p2*x2 + (... + p0)) over the shared variables in the order of
// all; coeffs := [p1, ..., p0], fresh.
struct CommonExp {
  Vec coeffs;     // the unknown coefficients, the free term last
  plat::Term t;   // the template
};
CommonExp mk_common_exp(const Vec& all, const Vec& shared);

// (x1 ; (x2 ; ... xn)); the element itself for one.
plat::Term mk_disj(const Vec& xs);

// One argument pair (a of the A application, b of the B one) of an instance
// across the sides: the shared term, and the disjunct T1 > T2 and equality
// T1 = T2 when the two templates found differ.
struct GeneralSplit {
  plat::Term new_arg;                  // T1
  std::optional<plat::Term> disjunct;  // T1 > T2 unless the templates coincide
  std::optional<plat::Term> equality;  // T1 = T2 unless the templates coincide
};
std::optional<GeneralSplit> mk_general_split(QueryState& q, plat::Term a, plat::Term b, const SplitContext& ctx);

// Side conditions for one premise pair (a, b) of an instance local to one
// side ('a' or 'b'), over the rows of both sides.
std::optional<Vec> mk_intermediate_split(QueryState& q, plat::Term a, plat::Term b, const SplitContext& ctx, char side);

// Prints t with every fresh variable replaced by its application, as the
// definitions stored under user:defs say, binding nothing.
void apply_defs_print(std::ostream& out, plat::Term t, const Vec& all);
// Stores (all, defs) under user:defs; defs in list order.
void store_defs(const Vec& all, const std::vector<const Def*>& defs);

// The interpolant of the applied instances (in application order) from the
// side lists (uncopied flattened formulas); new shared definitions go to
// the front of new_defs and of user:defs (whose other definitions are
// `defs`, in list order).  Nothing when a step fails.
std::optional<plat::Term> split_axiom_instances(QueryState& q, const std::vector<Instance>& insts, VarSets sets,
                                                Vec a_side, Vec b_side, DefList& new_defs,
                                                const std::vector<const Def*>& defs);

}  // namespace tamsel
