/*
 * Tests the selector that picks a solver by a flag: S::make(true) gives the difference-bound
 * solver and S::make(false) the rational one, each call curried (make(flag) takes cube, terms and
 * limit; add(s), diversify(s) and prove(s) take the rest). Refutations, continue requests and
 * splits come back as the selector's own exception types, while prove lets VornLinEq::Failed and
 * VornFail::Fatal through unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VornFail.h"
#include "VornIDB2.h"
#include "VornLinEq.h"
#include "VornLinEqSwitch.h"
#include "arith_proof_check.h"
#include "arith_terms.h"

using namespace arithterms;
using VornDag::Num;
namespace S = VornLinEqSwitch;

TEST(VornLinEqSwitch, InfeasibleAddRaisesTheSelectorsOutcome) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(PlusK(x, 1), y), b = Le(y, x);
  // Both solvers must report the contradiction as S::Inconsistent; the later catch clauses turn an
  // escaping implementation type into a test failure.
  for (bool integer : {true, false}) {
    S::LinearSolver s = S::make(integer)({a, b}, {}, VornIDB2::max_int);
    S::add(s)(a);
    try {
      S::add(s)(b);
      ADD_FAILURE() << "no Inconsistent, integer " << integer;
    } catch (const S::Inconsistent& e) {
      EXPECT_EQ(arithcheck::refutation(e.proof, {a, b}), "");
    } catch (const VornIDB2::Inconsistent&) {
      ADD_FAILURE() << "implementation outcome leaked";
    } catch (const VornLinEq::Inconsistent&) {
      ADD_FAILURE() << "implementation outcome leaked";
    }
  }
}

TEST(VornLinEqSwitch, RationalSolverIgnoresTheLimit) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, PlusK(y, 5)), b = Le(y, x);
  std::vector<std::vector<Num>> models;
  // Limit 0 would make the difference solver ask to continue; the rational solver must give the
  // same model under both limits.
  for (int32_t limit : {0, VornIDB2::max_int}) {
    S::LinearSolver s = S::make(false)({a, b}, {}, limit);
    S::add(s)(a);
    S::add(s)(b);
    EXPECT_TRUE(S::extract_equalities(s).empty());
    models.push_back(S::diversify(s)({x, y}, {}));
    EXPECT_EQ(S::vars(s), (std::vector<Expression>{x, y}));
  }
  EXPECT_EQ(models[0], models[1]);
}

TEST(VornLinEqSwitch, DifferenceSolverAsksToContinue) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, PlusK(y, 5));
  // With limit 0 the bound x - y <= 5 is beyond the limit, so diversify raises Continue naming 5,
  // the limit a next pass needs.
  S::LinearSolver s = S::make(true)({a}, {}, 0);
  S::add(s)(a);
  try {
    S::diversify(s)({x, y}, {});
    FAIL() << "no Continue";
  } catch (const S::Continue& c) {
    EXPECT_EQ(c.limit, 5);
  }
}

TEST(VornLinEqSwitch, SplitCarriesBothPredicates) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(K(0), x), b = Le(x, K(1)), c = Le(K(0), y), d = Le(y, K(1));
  const Predicate ne = Ne(x, y);
  S::LinearSolver s = S::make(true)({a, b, c, d}, {}, VornIDB2::max_int);
  for (Predicate p : {a, b, c, d}) S::add(s)(p);
  try {
    S::diversify(s)({x, y}, {ne});
    FAIL() << "no Split";
  } catch (const S::Split& sp) {
    // The atom to split on comes first and the disequality that is its reason second.
    EXPECT_EQ(sp.atoms.first, Le(y, x));
    EXPECT_EQ(sp.atoms.second, ne);
  }
}

TEST(VornLinEqSwitch, ProvePassesImplementationOutcomesThrough) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, y);
  S::LinearSolver q = S::make(false)({a}, {}, 0);
  S::add(q)(a);
  // The rational solver's refusal of an unimplied goal reaches the caller as VornLinEq::Failed.
  EXPECT_THROW(S::prove(q)(Le(y, x)), VornLinEq::Failed);
  S::LinearSolver i = S::make(true)({a}, {}, VornIDB2::max_int);
  S::add(i)(a);
  try {
    // On the integer side the same unimplied goal ends in a lookup failure that renders as
    // Not_found.
    S::prove(i)(Le(y, x));
    FAIL() << "no lookup failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Not_found");
  }
}
