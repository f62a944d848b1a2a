// Counterexample refinement, second version; see VornDasDill2.h.  The
// conjunction checked holds if-then-else terms only when a state literal
// does; it is then checked in its rewriting with fresh variables, which is
// consistent exactly when the conjunction is.
#include "VornDasDill2.h"

#include "Vorn2.h"
#include "VornDasDill.h"
#include "VornDriver.h"

namespace VornDasDill2 {

Predicate fix_cube(Predicate s) { return VornDasDill::fix_cube(s); }

bool sat_cube(Predicate t, const std::vector<Predicate>& cube) {
  std::vector<Predicate> all{t};
  all.insert(all.end(), cube.begin(), cube.end());
  Predicate f = VornDag::pAnd(all);
  if (Vorn::holdsIte(f)) f = VornDag::PredicateOps::elim_ite(f);
  try {
    Vorn2::interpolateN({f});
    return false;
  } catch (const Vorn2::SAT&) {
    return true;
  }
}

Predicate refine_cube(const std::vector<Predicate>& cube, Predicate t) {
  auto consistent = [&](const std::vector<Predicate>& c) { return sat_cube(t, c); };
  if (consistent(cube)) return VornDag::pTrue();
  std::vector<Predicate> kept = VornDasDill::reduce(cube, consistent);
  Predicate conj = VornDag::pAnd(kept);
  return VornDag::pNot(conj);
}

std::vector<Predicate> refine(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states) {
  bool all_true = false;
  std::vector<Predicate> results = VornDasDill::steps(transitions, states, refine_cube, all_true);
  if (all_true) throw SAT{};
  return results;
}

}  // namespace VornDasDill2
