// Equality solver: the proofs it raises, the unions it reports, its failures,
// random cubes decided against z3, and long or deeply shared explanations.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VornEq.h"
#include "dag_terms.h"
#include "eq_cubes.h"
#include "failure_text.h"
#include "proof_check.h"
#include "z3_run.h"

namespace {

using namespace VornDag;
using namespace VornProof;
using eqcubes::refute;
using namespace dagterms;
using Unions = std::vector<std::pair<Expression, Expression>>;

std::function<bool(Predicate)> within(const std::vector<Predicate>& cube) {
  return [cube](Predicate l) { return std::find(cube.begin(), cube.end(), l) != cube.end(); };
}

TEST(VornEq, SelfDisequalityIsRefutedByTheFirstAdd) {
  Expression x = var("x");
  Predicate d = ne(x, x);
  VornEq::EqProcedure inst = VornEq::make({d});
  try {
    VornEq::add_list(inst, {});
    FAIL() << "no contradiction";
  } catch (const VornEq::Inconsistent& c) {
    EXPECT_EQ(c.proof, prContra(prEqRefl(x), prHypothesis(d)));
  }
  VornEq::destroy(inst);
}

TEST(VornEq, CongruenceRefutesDisequality) {
  Expression x = var("x"), y = var("y");
  Expression fx = app("f", {x}), fy = app("f", {y});
  Predicate e = eq(x, y), d = ne(fx, fy);
  Proof p = refute({e, d});
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(p, prContra(prEqCong("f", {prHypothesis(e)}), prHypothesis(d)));
  EXPECT_EQ(proofcheck::check_refutation(p, within({e, d})), "");
}

TEST(VornEq, ReversedEqualityIsProvedBySymmetry) {
  Expression x = var("x"), y = var("y");
  Predicate yx = eq(y, x);
  VornEq::EqProcedure inst = VornEq::make({yx});
  VornEq::add(inst, yx);
  EXPECT_EQ(VornEq::prove(inst, eq(x, y)), prEqSymm(prHypothesis(yx)));
  EXPECT_EQ(VornEq::prove(inst, eq(y, x)), prHypothesis(yx));
  EXPECT_EQ(VornEq::prove(inst, eq(x, x)), prEqRefl(x));
  VornEq::destroy(inst);
}

TEST(VornEq, FewestHypothesesWinThenNewest) {
  Expression a = var("a"), b = var("b"), c = var("c"), d = var("d");
  Predicate ab = eq(a, b), bc = eq(b, c), cd = eq(c, d);
  // a != d needs three equalities, b != d two: the smaller proof is raised.
  Predicate ad = ne(a, d), bd = ne(b, d);
  auto raised = [](const std::vector<Predicate>& cube, const std::vector<Predicate>& eqs) {
    VornEq::EqProcedure inst = VornEq::make(cube);
    Proof p;
    try {
      VornEq::add_list(inst, eqs);
    } catch (const VornEq::Inconsistent& x) {
      p = x.proof;
    }
    VornEq::destroy(inst);
    return p;
  };
  for (auto& cube : {std::vector<Predicate>{ab, bc, cd, ad, bd}, std::vector<Predicate>{ab, bc, cd, bd, ad}}) {
    Proof p = raised(cube, {ab, bc, cd});
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(p.p2(), prHypothesis(bd));
    EXPECT_EQ(VornEq::count_hyps(p), 3);  // b = c, c = d and the disequality
    EXPECT_EQ(proofcheck::check_refutation(p, within({bc, cd, bd})), "");
  }
  // a != c and b != d both need two equalities; b != d is violated last.
  Predicate ac = ne(a, c);
  Proof p = raised({ab, bc, cd, ac, bd}, {ab, bc, cd});
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(p.p2(), prHypothesis(bd));
  // Both violated by one step: b = c queues the watch pair of a != c before
  // that of b != d, so the latter merges first and a != c is the newest.
  Proof q = raised({ab, bc, cd, ac, bd}, {ab, cd, bc});
  ASSERT_FALSE(q.is_null());
  EXPECT_EQ(q.p2(), prHypothesis(ac));
  EXPECT_EQ(VornEq::count_hyps(q), 3);
}

TEST(VornEq, UnionsAreReportedOldestFirstAndOnce) {
  Expression x = var("x"), y = var("y");
  Expression fx = app("f", {x}), fy = app("f", {y});
  Predicate e = eq(x, y);
  Predicate f = eq(fx, fy);
  VornEq::EqProcedure inst = VornEq::make({e, f});
  EXPECT_EQ(VornEq::add(inst, e), (Unions{{x, y}, {fx, fy}}));
  EXPECT_EQ(VornEq::add(inst, e), Unions{});
  EXPECT_EQ(VornEq::add(inst, f), Unions{});
  EXPECT_EQ(VornEq::rep(inst, y), x);
  EXPECT_EQ(VornEq::rep(inst, fy), fx);
  Expression z = var("VornEqTest.unregistered");
  EXPECT_EQ(VornEq::rep(inst, z), z);
  VornEq::destroy(inst);
}

// add_checked answers exactly as add: the same unions, and the proof add
// raises comes back instead, whether the contradiction is met when a
// disequality is asserted or when a union violates a watched one.
TEST(VornEq, AddCheckedAnswersAsAdd) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Expression fx = app("f", {x}), fz = app("f", {z});
  Predicate xy = eq(x, y), yz = eq(y, z), fxfz = eq(fx, fz), nfxfz = ne(fx, fz), nxz = ne(x, z);
  struct Case {
    std::vector<Predicate> made;   // literals the instance is made over
    std::vector<Predicate> added;  // literals then added one by one
    int refuted_at;                // index of the contradiction, -1 for none
  };
  const std::vector<Case> cases{
      {{xy, yz, fxfz}, {xy, yz}, -1},     // unions only, one of them by congruence
      {{xy, yz}, {xy, yz, nxz}, 2},       // a disequality asserted after its sides merged
      {{xy, yz, nfxfz}, {xy, yz}, 1},     // a union violates the watched disequality
  };
  // One instance at a time: instances share the merge callback's name.
  struct Step {
    Unions unions;  // unions reported
    Proof proof;    // refutation, null when none
  };
  auto play = [&](const Case& c, bool use_checked) {
    std::vector<Step> r;
    VornEq::EqProcedure inst = VornEq::make(c.made);
    for (Predicate l : c.added) {
      Step s;
      if (use_checked) {
        s.unions = {{x, x}};  // add_checked clears what it is given
        if (VornEq::add_checked(inst, l, s.unions, s.proof)) EXPECT_TRUE(s.proof.is_null());
        else s.unions.clear();
      } else {
        try {
          s.unions = VornEq::add(inst, l);
        } catch (const VornEq::Inconsistent& e) {
          s.proof = e.proof;
        }
      }
      r.push_back(s);
      if (!s.proof.is_null()) break;
    }
    VornEq::destroy(inst);
    return r;
  };
  for (const Case& c : cases) {
    std::vector<Step> want = play(c, false), got = play(c, true);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].unions, want[i].unions) << "step " << i;
      EXPECT_EQ(got[i].proof, want[i].proof) << "step " << i;
    }
    int last = static_cast<int>(got.size()) - 1;
    bool refuted = !got.back().proof.is_null();
    EXPECT_EQ(refuted ? last : -1, c.refuted_at);
    if (refuted) {
      std::vector<Predicate> given = c.made;
      given.push_back(nxz);
      EXPECT_EQ(proofcheck::check_refutation(got.back().proof, within(given)), "");
    }
  }
  EXPECT_FALSE(play(cases[0], true)[1].unions.empty());
}

TEST(VornEq, ArithmeticTermsAreOpaqueAtoms) {
  Expression x = var("x"), y = var("y");
  Expression fx = app("f", {x});
  Expression sum = eSum({eConstant(1), eCoeff(2, fx)});
  Predicate l = pLeq(sum, y);
  Predicate e = eq(sum, x);
  VornEq::EqProcedure inst = VornEq::make({l, e});
  // The inequality registers f(x) and with it x, but not the sum; the
  // equality registers the sum as one atom.
  std::vector<Expression> terms = VornEq::list_terms(inst);
  std::vector<Expression> want{x, y, fx, sum};
  EXPECT_EQ(terms, want);  // variables, then applications, then sums
  EXPECT_EQ(VornEq::add(inst, e), (Unions{{sum, x}}));
  VornEq::destroy(inst);
}

TEST(VornEq, UnsupportedInputs) {
  Expression x = var("x"), y = var("y");
  Expression ite = eIte(pAtom("c"), x, y);
  Predicate lxy = pLeq(x, y);
  Predicate exy = eq(x, y);
  VornEq::EqProcedure inst = VornEq::make({exy});
  struct Case {
    std::function<void()> run;
    const char* failure;
  } cases[] = {
      {[&] { VornEq::make({pNot(lxy)}); }, "Match_failure(\"vornEq\", 110, 6)"},
      {[&] { VornEq::make({eq(ite, x)}); }, "Match_failure(\"vornEq\", 101, 4)"},
      {[&] { VornEq::make({pLeq(eSum({ite}), x)}); }, "Match_failure(\"vornEq\", 101, 4)"},
      {[&] { VornEq::add(inst, lxy); }, "Match_failure(\"vornEq\", 148, 5)"},
      {[&] { VornEq::add(inst, eq(x, var("VornEqTest.new"))); }, "Not_found"},
      {[&] { VornEq::prove(inst, lxy); }, "Match_failure(\"vornEq\", 230, 20)"},
      {[&] { VornEq::prove(inst, eq(y, var("VornEqTest.other"))); }, "Failure(\"congruence closure bug\")"},
      {[&] { VornEq::count_hyps(prLeqRefl(x)); }, "Match_failure(\"vornEq\", 42, 4)"},
      {[&] { VornEq::query(exy); }, "Match_failure(\"vornEq\", 221, 14)"},
  };
  for (auto& c : cases) EXPECT_EQ(failure_of(c.run), c.failure);
  VornEq::destroy(inst);
  EXPECT_EQ(failure_of([&] { VornEq::add(inst, exy); }), "Failure(\"VornEq: instance used after destroy\")");
}

// Creating an instance asserts nothing, so query always gives up.
TEST(VornEq, QueryGivesUp) {
  Expression x = var("x"), y = var("y");
  for (auto& lits : {std::vector<Predicate>{ne(x, x)}, std::vector<Predicate>{eq(x, y), ne(x, y)}}) {
    Predicate q = pImplies(pAnd(lits), pFalse());
    EXPECT_THROW(VornEq::query(q), VornEq::Failed);
  }
  EXPECT_TRUE(VornEq::counterexample().empty());
}

// Every instance reports through the function registered last; an instance
// dropped without destroy leaves nothing dangling behind.
TEST(VornEq, InstancesOutlivedByTheirCallback) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Predicate xy = eq(x, y), yz = eq(y, z);
  VornEq::EqProcedure first = VornEq::make({xy, yz});
  {
    VornEq::EqProcedure second = VornEq::make({xy});
  }
  // The merge goes to the dropped instance's function, which finds nothing.
  EXPECT_EQ(VornEq::add(first, xy), Unions{});
  VornEq::EqProcedure third = VornEq::make({xy});
  VornEq::destroy(third);
  EXPECT_EQ(VornEq::add(first, yz), Unions{});
  EXPECT_TRUE(VornEq::rep(first, z) == x);
  VornEq::destroy(first);
}

// Random cubes over a few constants and two functions: the solver refutes
// exactly the cubes z3 finds unsatisfiable, with proofs that pass the checker
// and use only cube literals.
TEST(VornEq, RandomCubesAgreeWithZ3) {
  std::mt19937 rng(20261214);
  std::vector<Expression> vars{var("a"), var("b"), var("c")};
  std::ostringstream smt;
  smt << "(declare-sort U 0)\n(declare-fun f (U) U)\n(declare-fun g (U U) U)\n";
  for (Expression v : vars) smt << "(declare-const " << v.name() << " U)\n";
  auto smt_term = [](auto&& self, Expression e) -> std::string {
    if (e.kind() == ExprKind::Variable) return e.name();
    std::string s = "(" + e.name();
    for (Expression a : e.args()) s += " " + self(self, a);
    return s + ")";
  };
  std::vector<bool> refuted;
  const int rounds = 150;
  for (int round = 0; round < rounds; round++) {
    std::vector<Predicate> cube = eqcubes::random_cube(rng, vars, 8);
    // Assert in two chunks, so contradictions are found by either path.
    VornEq::EqProcedure inst = VornEq::make(cube);
    size_t cut = rng() % (cube.size() + 1);
    Proof p;
    try {
      VornEq::add_list(inst, std::vector<Predicate>(cube.begin(), cube.begin() + cut));
      VornEq::add_list(inst, std::vector<Predicate>(cube.begin() + cut, cube.end()));
    } catch (const VornEq::Inconsistent& c) {
      p = c.proof;
    }
    VornEq::destroy(inst);
    refuted.push_back(!p.is_null());
    if (!p.is_null()) {
      EXPECT_EQ(proofcheck::check_refutation(p, within(cube)), "") << "round " << round;
      EXPECT_EQ(VornEq::count_hyps(p), static_cast<int>(list_of_hyps(p).size()));
    }
    smt << "(push)\n";
    for (Predicate l : cube) {
      bool neg = l.kind() == PredKind::Not;
      Predicate e = neg ? l.operand() : l;
      smt << "(assert " << (neg ? "(not " : "") << "(= " << smt_term(smt_term, e.left()) << " "
          << smt_term(smt_term, e.right()) << ")" << (neg ? ")" : "") << ")\n";
    }
    smt << "(check-sat)\n(pop)\n";
  }
  std::vector<std::string> verdicts;
  for (auto& l : z3test::run(smt.str()))
    if (l == "sat" || l == "unsat") verdicts.push_back(l);
  ASSERT_EQ(verdicts.size(), static_cast<size_t>(rounds));
  int unsat = 0;
  for (int i = 0; i < rounds; i++) {
    EXPECT_EQ(refuted[i], verdicts[i] == "unsat") << "round " << i;
    unsat += verdicts[i] == "unsat";
  }
  EXPECT_GT(unsat, rounds / 5);  // the generator exercises both answers
  EXPECT_LT(unsat, rounds - rounds / 5);
}

// An equality chain of 100,000 links, asserted in either direction, refutes
// a disequality between its ends with one transitivity step per link.
TEST(VornEq, LongChain) {
  const int n = 100000;
  std::vector<Expression> v;
  for (int i = 0; i <= n; i++) v.push_back(var("VornEqTest.x" + std::to_string(i)));
  for (bool reversed : {false, true}) {
    std::vector<Predicate> cube;
    for (int k = 0; k < n; k++) {
      int i = reversed ? n - 1 - k : k;
      cube.push_back(eq(v[i], v[i + 1]));
    }
    cube.push_back(ne(v[0], v[n]));
    Proof p = refute(cube);
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(VornEq::count_hyps(p), n + 1);
    std::set<int32_t> ids;
    for (Predicate l : cube) ids.insert(l.id());
    EXPECT_EQ(proofcheck::check_refutation(p, [&](Predicate l) { return ids.count(l.id()) > 0; }), "");
  }
}

// g(t, t) nested 30 deep over x and over y: the explanation of the two tops
// shares every level, so proving, counting and checking stay linear.
TEST(VornEq, DeeplySharedCongruence) {
  Expression x = var("x"), y = var("y");
  auto [t, u] = eqcubes::g_towers(x, y, 30);
  Predicate e = eq(x, y), d = ne(t, u);
  Proof p = refute({d, e});
  ASSERT_FALSE(p.is_null());
  EXPECT_EQ(VornEq::count_hyps(p), 2);
  EXPECT_EQ(list_of_hyps(p), (std::vector<Predicate>{e, d}));
  EXPECT_EQ(proofcheck::check_refutation(p, within({d, e})), "");
}

}  // namespace
