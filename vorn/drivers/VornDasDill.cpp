// Counterexample refinement; see VornDasDill.h.
//
// A candidate subset is asserted element by element, each as the unit
// clause of its literal in the clause set, so the pop retracts all of it:
// a disjunction in a state becomes a defined literal rather than a clause
// that would outlive the check.  Definitions and lemma clauses stay, which
// is what the later checks of the step reuse.
#include "VornDasDill.h"

#include <cstdio>

#include "Vorn.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "VornSimplify.h"

namespace VornDasDill {

using VornDag::PredKind;

Predicate fix_cube(Predicate s) {
  Predicate t = VornSimplify::simplify(s);
  if (t.kind() == PredKind::And) return t;
  return VornDag::pAnd({t});
}

std::vector<Predicate> reduce(const std::vector<Predicate>& cube,
                              const std::function<bool(const std::vector<Predicate>&)>& consistent) {
  std::vector<Predicate> kept;
  for (size_t k = 0; k < cube.size(); k++) {
    std::vector<Predicate> test = kept;
    test.insert(test.end(), cube.begin() + static_cast<long>(k) + 1, cube.end());
    if (consistent(test)) kept.insert(kept.begin(), cube[k]);
  }
  return kept;
}

std::vector<Predicate> steps(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states,
                             const std::function<Predicate(const std::vector<Predicate>&, Predicate)>& step,
                             bool& all_true) {
  if (states.size() != transitions.size() + 1)
    throw VornFail::invalid_argument("refine: one state more than transition formulas is needed");
  std::vector<Predicate> s;
  for (Predicate p : states) {
    Predicate f = fix_cube(p);
    s.push_back(f);
  }
  std::vector<Predicate> results;
  all_true = true;
  for (size_t i = 0; i < transitions.size(); i++) {
    std::vector<Predicate> cube(s[i].list().begin(), s[i].list().end());
    cube.insert(cube.end(), s[i + 1].list().begin(), s[i + 1].list().end());
    Predicate r = step(cube, transitions[i]);
    if (!(r == VornDag::pTrue())) all_true = false;
    results.push_back(r);
  }
  return results;
}

bool sat_cube(Vorn2::IncrementalInstance& inst, const std::vector<Predicate>& cube) {
  VornBoolean::BoolInstance& b = *inst.bool_instance;
  VornBoolean::push(b);
  for (Predicate x : cube) VornBoolean::addClause1(b, 0, std::vector<Predicate>{x});
  bool consistent;
  try {
    Vorn2::solve(inst);
    consistent = false;
  } catch (const Vorn2::SAT&) {
    consistent = true;
  }
  VornBoolean::pop(b);
  return consistent;
}

Predicate refine_cube(const std::vector<Predicate>& cube, Predicate t) {
  std::shared_ptr<Vorn2::IncrementalInstance> inst = Vorn2::new_instance(1, false, true);
  Vorn2::add(*inst, 0, t);
  // Literals holding implications or if-then-else terms are checked through
  // their rewriting; the constraints that define fresh variables stay asserted.
  VornDag::PredicateOps::Table<Predicate> checked(251);
  for (Predicate x : cube) {
    if (checked.mem(x)) continue;
    Predicate y = Vorn::impliesAsOr(x);
    if (Vorn::holdsIte(y)) {
      Predicate e = VornDag::PredicateOps::elim_ite(y);
      auto parts = e.list();
      y = parts[0];
      for (size_t k = 1; k < parts.size(); k++) Vorn2::add(*inst, 0, parts[k]);
    }
    if (!(y == x)) checked.add(x, y);
  }
  auto consistent = [&](const std::vector<Predicate>& c) {
    std::vector<Predicate> as;
    for (Predicate x : c) {
      const Predicate* r = checked.find_opt(x);
      as.push_back(r ? *r : x);
    }
    return sat_cube(*inst, as);
  };
  if (consistent(cube)) return VornDag::pTrue();
  std::vector<Predicate> kept = reduce(cube, consistent);
  Predicate conj = VornDag::pAnd(kept);
  return VornDag::pNot(conj);
}

Predicate refine_cube_verify(const std::vector<Predicate>& cube, Predicate t) {
  Predicate r = refine_cube(cube, t);
  Predicate nr = VornDag::pNot(r);
  Predicate f = VornDag::pAnd({t, nr});
  // The default driver's cube refuter takes no if-then-else term either.
  if (Vorn::holdsIte(f)) f = VornDag::PredicateOps::elim_ite(f);
  try {
    Vorn::interpolateN({f});
  } catch (const Vorn::SAT&) {
    throw VornFail::failure("DD refine returns bogus cube!");
  }
  std::fflush(stdout);
  std::printf("DD cube O.K.!\n");
  std::fflush(stdout);
  return r;
}

std::vector<Predicate> refine(const std::vector<Predicate>& transitions, const std::vector<Predicate>& states) {
  bool all_true = false;
  std::vector<Predicate> results = steps(transitions, states, refine_cube_verify, all_true);
  if (all_true) throw SAT{};
  return results;
}

}  // namespace VornDasDill
