// Split-mode interpolant optimisation: one default-driver run per top-level
// conjunct (or one for a formula that is not a conjunction), nothing cached.
#include "VornOptimize.h"

#include <vector>

#include "Vorn.h"
#include "VornFail.h"

namespace VornOptimize {

using VornDag::PredKind;

bool is_univ_symbol(Expression e, Expression) {
  return e.kind() == VornDag::ExprKind::Variable && !e.name().empty() && e.name()[0] == '%';
}

bool is_tautology(Predicate p) {
  Predicate negated = VornDag::pNot(p);
  Predicate plain = VornDag::PredicateOps::elim_ite(negated);
  try {
    Vorn::interpolateN({plain});
  } catch (const Vorn::SAT&) {
    return false;
  } catch (const VornFail::Fatal& f) {
    // A run that gave up (the integer solver's limit) has not shown p valid:
    // p is kept, and the interpolant it belongs to stays as found.
    if (f.undecided) return false;
    throw;
  }
  return true;
}

Predicate simplify(Predicate p) {
  if (p.kind() != PredKind::And) return is_tautology(p) ? VornDag::pTrue() : p;
  std::vector<Predicate> kept;
  for (Predicate q : p.list())
    if (!is_tautology(q)) kept.push_back(q);
  if (kept.empty()) return VornDag::pTrue();
  if (kept.size() == 1) return kept[0];
  return VornDag::pAnd(kept);
}

}  // namespace VornOptimize
