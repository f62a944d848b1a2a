// Checks of arithmetic proofs for the solver tests, on top of the shared
// test-only proof checker (proof_check.h): a refutation, a proof of one given
// inequality, and the hypotheses a proof rests on (for z3 to confirm).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"
#include "proof_check.h"

namespace arithcheck {

using VornDag::Predicate;
using VornProof::Proof;

// Hypotheses must be among `allowed`.
inline std::function<bool(Predicate)> among(const std::vector<Predicate>& allowed) {
  return [allowed](Predicate l) { return std::find(allowed.begin(), allowed.end(), l) != allowed.end(); };
}

// "" when pf refutes (0 <= a negative constant) from `allowed`, else why not.
inline std::string refutation(Proof pf, const std::vector<Predicate>& allowed) {
  try {
    proofcheck::Conclusion c = proofcheck::conclude(pf, among(allowed));
    if (c.kind == proofcheck::Conclusion::Leq && c.lin->t.empty() && c.lin->c < 0) return "";
    return "the proof does not conclude 0 <= a negative constant";
  } catch (const proofcheck::Failure& f) {
    return f.what();
  }
}

// "" when pf proves exactly p (0 <= right - left) from `allowed`, else why not.
inline std::string proves(Proof pf, Predicate p, const std::vector<Predicate>& allowed) {
  try {
    proofcheck::Conclusion c = proofcheck::conclude(pf, among(allowed));
    proofcheck::Linear want = proofcheck::difference(p.right(), p.left());
    if (c.kind != proofcheck::Conclusion::Leq || c.lin->c != want.c || !c.lin->same_terms(want, 1))
      return "the proof concludes something else than " + VornDag::PredicateOps::toString(p);
    return "";
  } catch (const proofcheck::Failure& f) {
    return f.what();
  }
}

// The constant c of a proof concluding 0 <= c.
inline mpq_class constant(Proof pf) {
  proofcheck::Conclusion c = proofcheck::conclude(pf);
  return c.lin && c.lin->t.empty() ? c.lin->c : mpq_class(0);
}

}  // namespace arithcheck
