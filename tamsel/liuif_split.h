// Assembly of an interpolant from a refutation by congruence instances.
//
// The applied instances are walked in application order.  Each conclusion
// X = Y is moved to the side that owns it, together with side conditions
// (read off Farkas multipliers) under which that side can derive it.  An
// instance between an application of A and one of B gets a new shared
// application over linear terms of the shared variables, which both sides
// can equate with their own.  At the end the Farkas interpolant of the
// extended sides is combined with the recorded conditions by `;` and `,`.
//
// The Farkas conditions of each instance are posted as store constraints
// built from numeric rows of the two sides.  The sides only gain equalities
// at their front, so the rows are read once and the new facts' rows are
// added in front of the equality rows as the walk goes.
#pragma once

#include "liuif_flatten.h"
#include "matrix.h"

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <unordered_map>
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

// The rows of one side: strict, then non-strict, then equality constraints
// (equality rows last).
struct SideRows {
  std::vector<NumRow> rows;  // in row order
  std::size_t eq_rows = 0;   // number of equality rows (the last ones)
};

// The assembly context.  The walk keeps it up to date as facts are put at
// the front of the sides (they are equalities, so their rows go to the
// front of the equality rows) instead of reading the side lists anew.
struct SplitContext {
  SideRows a;  // A's rows
  SideRows b;  // B's rows
  Vec all;     // all variables
  Vec shared;  // the shared variables of `all`, in its order (a new one goes at the end of both)
  std::unordered_map<Lin::Var, std::size_t> index;  // store id of each variable of all -> its position
};

// The rows of a side list; nothing when an element is not a constraint.
std::optional<SideRows> side_rows(const std::unordered_map<Lin::Var, std::size_t>& index, const Vec& side);

// One group of rows with the multipliers of a Farkas condition.
struct FarkasPart {
  const SideRows* side;    // its rows
  const Vec* multipliers;  // one fresh variable per row
};
// The Farkas condition that the parts (their rows taken in order) imply
// coeffs.x =< free over the n variables of all: the inequality multipliers
// >= 0 (last first), for each variable from the last to the first the
// multipliers times its column equal its coefficient (coeffs holds the
// non-zero ones), and the multipliers times the constants =< free.  These
// are the constraints of the condition term that the builders of matrix.h
// give, in the same order, less those that are trivially true.
std::vector<Store::Sparse> farkas_constraints(std::size_t n, std::initializer_list<FarkasPart> parts,
                                             const std::vector<std::pair<std::size_t, Lin::Expr>>& coeffs,
                                             const Lin::Expr& free);
// Posts them as one step.
bool post_farkas(QueryState& q, std::size_t n, std::initializer_list<FarkasPart> parts,
                 const std::vector<std::pair<std::size_t, Lin::Expr>>& coeffs, const Lin::Expr& free);

// p1*x1 + (p2*x2 + (... + p0)) over the shared variables in the order of
// all; coeffs := [p1, ..., p0], fresh.
struct CommonExp {
  Vec coeffs;     // the unknown coefficients, the free term last
  plat::Term t;   // the template
};
CommonExp mk_common_exp(const Vec& all, const Vec& shared);
// The same template over the variables xs, in their order.
CommonExp common_exp_over(const Vec& xs);
// The polynomial of t (made by common_exp_over(xs)), as term_poly reads
// t.t, built from its parts without walking the term.
Lin::Poly template_poly(const CommonExp& t, const Vec& xs);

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
