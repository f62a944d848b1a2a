// The two answers of tamsel: refutation of one constraint list and
// interpolation between two, over linear rational arithmetic with
// uninterpreted function symbols.
//
// Each application of an uninterpreted symbol is replaced by a fresh
// variable with a recorded definition (flattening).  Congruence axiom
// instances between definitions of one symbol are applied, pass by pass,
// whenever the constraint store entails their premises, until the store
// becomes inconsistent or a pass applies nothing.  The interpolant is then
// assembled from the applied instances and Farkas interpolation.
//
// Every call runs on its own constraint store and undoes every binding and
// posting it made before it returns, normally or by an exception.  A result
// term is a fresh term on the heap that holds no binding made during the
// call; the caller may print it and then release the heap as usual.
#pragma once

#include "Term.h"
#include "liuif_flatten.h"
#include "ostrel_utils.h"

#include <iosfwd>
#include <optional>

namespace tamsel {

// Whether the list of constraints f is refuted.
//   true:  f is inconsistent (by linear arithmetic, or after applying
//          congruence instances);
//   false: f is satisfiable, or not accepted (a relation other than
//          <, >, =<, >=, =, a term that is not linear, a malformed list).
// Throws plat::TermException only for an internal error term; the query
// loop prints such a term and goes on.
bool unsat_liuif(plat::Term f);

// An interpolant for the constraint lists a and b: implied by a,
// inconsistent with b, over the symbols both share.
//   a term:        the interpolant (`1 =< 0` when a alone is inconsistent);
//   std::nullopt:  the computation found no interpolant, or a constraint
//                  uses a relation other than <, >, =<, >=, = (the query
//                  loop prints nothing);
//   throws plat::TermException{t}:
//     t = the atom `satisfiable_input` when a and b are consistent together;
//     t = flatten_term_uknown_input(T) for a term T that is not linear;
//     t = another error term (for instance split_axiom_instances(...)).
// When the global flag user:print_instances is 1, the applied instance
// lines are written to out during the call, before the caller prints the
// interpolant.
std::optional<plat::Term> interpolate_liuif(plat::Term a, plat::Term b, std::ostream& out);

// A saturation variant that no query calls: an instance is applied when the
// integer negation of its premise cannot be posted with the store; its
// conclusion is then posted and the pass counts as progress.  Instances not
// applied wait for the next pass, which runs only after progress.
void disj_apply_axiom_instances(const std::vector<Instance>& insts, QueryState& q);

// Whether the formula f (constraints joined by "," and ";") can be posted
// with the store; nothing stays posted.
bool can_post(QueryState& q, plat::Term f);

}  // namespace tamsel
