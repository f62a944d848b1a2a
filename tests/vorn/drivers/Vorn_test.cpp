// The default driver's encoding, its model check and its entry points.
// Whole runs are judged by z3 in the front end's tests; here the pieces
// whose exact shape matters: clause groups and their order, definitional
// atoms and their numbering, input atoms, the shared-symbol notice, atom
// partitions, and the outcomes of small runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornDag.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "satsolvercore.h"

namespace {

using namespace VornDag;
using Vorn::litNot;

Predicate atom(const char* n) { return pAtom(n); }
Expression var(const char* n) { return eVariable(n); }
Expression num(long k) { return eConstant(Num(k)); }

std::string show(const std::vector<Predicate>& l) {
  std::string r;
  for (Predicate p : l) r += string_of_predicate(p) + "\n";
  return r;
}

// The number of the next fresh atom.
int nextFresh() {
  Predicate v = Vorn::freshVar();
  return std::stoi(v.name().substr(1)) + 1;
}

std::string fresh(int k) { return "$" + std::to_string(k); }

TEST(Encoding, ConjunctionDisjunctionAndImplicationGroups) {
  Predicate a = atom("ea"), b = atom("eb");
  struct Case {
    Predicate p;
    std::string clauses;  // with V for the definitional atom
  };
  std::vector<Case> cases = {
      {pAnd({a, b}), "| [V ~ (ea) ~ (eb) ]\n| [~ (V) ea ]\n| [~ (V) eb ]\n"},
      {pOr({a, b}), "| [~ (V) ea eb ]\n| [V ~ (ea) ]\n| [V ~ (eb) ]\n"},
      // An implication is encoded as the disjunction of not a and b.
      {pImplies(a, b), "| [~ (V) ~ (ea) eb ]\n| [V ea ]\n| [V ~ (eb) ]\n"},
  };
  for (const Case& c : cases) {
    int k = nextFresh();
    auto [lit, clauses] = Vorn::toCNF(c.p);
    EXPECT_EQ(lit.name(), fresh(k));
    std::string want = c.clauses;
    for (size_t i; (i = want.find('V')) != std::string::npos;) want.replace(i, 1, "'" + fresh(k) + "'");
    EXPECT_EQ(show(clauses), want) << string_of_predicate(c.p);
  }
}

TEST(Encoding, ConstantsNegationAndAtoms) {
  Predicate a = atom("ca");
  int k = nextFresh();
  auto [lt, ct] = Vorn::toCNF(pTrue());
  EXPECT_EQ(lt.name(), fresh(k));
  EXPECT_EQ(show(ct), "| ['" + fresh(k) + "' ]\n");
  auto [lf, cf] = Vorn::toCNF(pFalse());
  EXPECT_EQ(lf.name(), fresh(k + 1));
  EXPECT_EQ(show(cf), "| [~ ('" + fresh(k + 1) + "') ]\n");
  // Literals need no clause; a double negation cancels.
  Predicate eq = pEquality(var("x"), var("y"));
  EXPECT_EQ(Vorn::toCNF(eq).first, eq);
  EXPECT_TRUE(Vorn::toCNF(eq).second.empty());
  EXPECT_EQ(Vorn::toCNF(pNot(pNot(a))).first, a);
  EXPECT_EQ(Vorn::toCNF(pNot(a)).first, pNot(a));
}

TEST(Encoding, ParentGroupFirstAndSharingPerCall) {
  Predicate a = atom("sa"), b = atom("sb"), c = atom("sc");
  Predicate inner = pOr({a, b});
  Predicate outer = pAnd({inner, c, inner});
  int k = nextFresh();
  auto [lit, clauses] = Vorn::toCNF(outer);
  // The inner disjunction is encoded once ($k), the conjunction after it.
  EXPECT_EQ(lit.name(), fresh(k + 1));
  ASSERT_EQ(clauses.size(), 4u + 3u);
  Predicate inner_v = pAtom(fresh(k));
  std::vector<Predicate> first(clauses[0].list().begin(), clauses[0].list().end());
  EXPECT_EQ(show(first), show({lit, pNot(inner_v), pNot(c), pNot(inner_v)}));
  EXPECT_EQ(string_of_predicate(clauses[4]), "| [~ ('" + fresh(k) + "') sa sb ]");
  // A second call encodes the same node again with new atoms.
  auto [lit2, clauses2] = Vorn::toCNF(outer);
  EXPECT_EQ(lit2.name(), fresh(k + 3));
  EXPECT_EQ(clauses2.size(), clauses.size());
}

TEST(Encoding, ListAtomsReverseFirstOccurrence) {
  Predicate a = atom("la"), b = atom("lb"), c = atom("lc");
  Predicate eq = pEquality(var("x"), var("y"));
  Predicate p = pAnd({a, pOr({pNot(b), pTrue(), a}), pImplies(c, eq), pFalse()});
  std::vector<Predicate> got = Vorn::listAtoms(p);
  EXPECT_EQ(show(got), show({eq, c, b, a}));
}

TEST(Encoding, DeepFormulaDoesNotOverflow) {
  Predicate p = atom("deep");
  for (int i = 0; i < 100000; i++) {
    Predicate t = atom(i % 2 ? "d1" : "d2");
    Predicate q = i % 3 ? pAnd({p, t}) : pOr({t, pNot(p)});
    p = q;
  }
  auto [lit, clauses] = Vorn::toCNF(p);
  EXPECT_EQ(lit.kind(), PredKind::Atom);
  EXPECT_EQ(clauses.size(), 300000u);
  EXPECT_EQ(Vorn::listAtoms(p).size(), 3u);
}

TEST(SharedSymbols, NoticeNamesLatestEarlierFormula) {
  Expression x = var("sx"), y = var("sy"), z = var("sz");
  Predicate f0 = pLeq(x, y), f1 = pEquality(y, z), f2 = pLeq(z, eApplication("sf", {y}));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Vorn::is_theory_disjoint({f0, f1, f2}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Symbol sy occurs formulas 0 and 1\n");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Vorn::is_theory_disjoint({f0, pLeq(x, x), f2}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Symbol sx occurs formulas 0 and 1\n");
  testing::internal::CaptureStdout();
  // Shared propositional atoms are no shared symbols.
  EXPECT_TRUE(Vorn::is_theory_disjoint({pAnd({f0, atom("p")}), pAnd({pLeq(z, num(1)), atom("p")})}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Clauses, AtomPartitionKeepsHighestAndShapeIsChecked) {
  Vorn::state().var_count = 0;
  Vorn::state().atom_var.clear();
  Vorn::state().var_atom.clear();
  Vorn::Run run;
  run.sat = ml_sat_intf::ml_sat_instance_new(0);
  Predicate a = atom("pa"), b = atom("pb");
  Vorn::addClause(run, pOr({a, pNot(b)}), 2);
  Vorn::addClause(run, pOr({pNot(a)}), 1);
  EXPECT_EQ(run.atomPartition.find(a), 2);
  EXPECT_EQ(run.atomPartition.find(b), 2);
  EXPECT_EQ(Vorn::state().atom_var.find(a), 1);
  EXPECT_EQ(Vorn::state().atom_var.find(b), 2);
  try {
    Vorn::addClause(run, pAnd({a}), 0);
    ADD_FAILURE();
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Match_failure(\"vorn\", 372, 4)");
  }
  ml_sat_intf::ml_sat_instance_destroy(run.sat);
}

TEST(Model, ConcretizedInReverseFirstOccurrence) {
  Expression x = var("cx"), y = var("cy");
  Expression fx = eApplication("cf", {x}), fy = eApplication("cf", {y});
  VornDag::Model m = Vorn::concretizeModel({{x, Num(1)}, {fx, Num(7)}, {y, Num(1)}, {fy, Num(7)}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(ModelTermOps::toString(m[0].first), "cy");
  EXPECT_EQ(ModelTermOps::toString(m[1].first), "cf[1 ]");
  EXPECT_EQ(ModelTermOps::toString(m[2].first), "cx");
}

// ---- Whole runs

std::string run1(const std::vector<Predicate>& fs, bool symm = false, bool ints = true) {
  std::vector<Predicate> r = Vorn::interpolateN_in_theory(fs, symm, ints);
  return show(r);
}

TEST(Runs, SingleLiteralInterpolants) {
  Expression x = var("rx"), y = var("ry"), z = var("rz");
  // x <= y, y <= z  |  z + 1 <= x: the interpolant is x <= z.
  Predicate a = pAnd({pLeq(x, y), pLeq(y, z)});
  Expression z1 = eSum({z, num(1)});
  Predicate b = pLeq(z1, x);
  std::string got = run1({a, b});
  EXPECT_TRUE(got == "(<= +[rx (* -1 rz) ] 0)\n" || got == "(<= rx rz)\n" || got == "(<= +[0 rx (* -1 rz) ] 0)\n")
      << got;
  // A single unsatisfiable formula has no cut; in symmetric mode it has one interpolant.
  Predicate bad = pAnd({pLeq(x, num(0)), pLeq(num(1), x)});
  EXPECT_EQ(run1({bad}), "");
  EXPECT_EQ(run1({bad}, true), "false\n");
}

TEST(Runs, PropositionalAndTrivialCuts) {
  Predicate p = atom("rp"), q = atom("rq");
  EXPECT_EQ(run1({p, pNot(p)}), "rp\n");
  EXPECT_EQ(run1({pFalse(), q}), "false\n");
  EXPECT_EQ(run1({q, pFalse()}), "true\n");
  EXPECT_EQ(run1({p, q, pOr({pNot(p), pNot(q)})}).substr(0, 3), "rp\n");
}

TEST(Runs, SymmetricNeedsDisjointFormulas) {
  Expression x = var("yx");
  testing::internal::CaptureStdout();
  try {
    run1({pLeq(x, num(0)), pLeq(num(1), x)}, true);
    ADD_FAILURE();
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Failure(\"symmetric interpolation allowed only for disjoint formulas\")");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Symbol yx occurs formulas 0 and 1\n");
  // Two formulas that share a symbol record no theory clause.
  testing::internal::CaptureStdout();
  run1({pLeq(x, num(0)), pLeq(num(1), x)});
  testing::internal::GetCapturedStdout();
  std::vector<std::vector<Predicate>> tc = Vorn::theoryClauses();
  ASSERT_EQ(tc.size(), 2u);
  EXPECT_TRUE(tc[0].empty() && tc[1].empty());
}

TEST(Runs, SatisfiableOutcomeCarriesLiteralsAndModel) {
  Expression x = var("sx1"), y = var("sy1");
  Predicate p = atom("sp1");
  try {
    Vorn::interpolateN_in_theory({pAnd({p, pLeq(x, y)}), pNot(pEquality(x, y))}, false, true);
    ADD_FAILURE();
  } catch (const Vorn::SAT& s) {
    EXPECT_EQ(show(s.literals), "sp1\n");
    ASSERT_EQ(s.model.size(), 2u);
    Num vx, vy;
    for (const auto& [t, v] : s.model) (t.name == "sx1" ? vx : vy) = v;
    EXPECT_LT(vx, vy);
  }
}

TEST(Runs, DisjointRationalContraTranslatesBothPremises) {
  // x = y and not(x <= y) over the rationals: the sub-cube's proof ends in a
  // contradiction whose second premise comes from the rewritten inequality.
  Expression x = var("dx"), y = var("dy"), a = var("da"), b = var("db");
  Predicate f0 = pAnd({pEquality(x, y), pNot(pLeq(x, y))});
  Predicate f1 = pLeq(a, b);
  EXPECT_EQ(run1({f0, f1}, false, false), "false\n");
  std::vector<std::vector<Predicate>> tc = Vorn::theoryClauses();
  ASSERT_EQ(tc.size(), 2u);
  EXPECT_FALSE(tc[0].empty());
  EXPECT_TRUE(tc[1].empty());
  EXPECT_EQ(run1({f0, f1}, true, false), "false\ntrue\n");
}

// The clauses of a refutation's steps.  Both premises of a contradiction are
// walked: its disequality may stand for a rewritten negated inequality
// (rational mode), and meeting that hypothesis adds the clause that links it
// to the model's literal; with the first premise alone the link is missing,
// nothing blocks the model and the run above never ends.  A root that
// derives a literal adds the unit clause of its negation whatever its rule:
// a refutation that is one hypothesis contradicting itself has no other
// clause, and without the unit the run below never ends.
TEST(ProofSteps, BothPremisesOfAContradictionAndTheUnitOfALiteralRoot) {
  using namespace VornProof;
  Expression x = var("qx");
  Expression y = var("qy");
  Expression z = var("qz");
  Predicate xy = pEquality(x, y);
  Predicate ne = pNot(xy);
  Expression two = num(-2);
  Expression z2 = eSum({z, two});
  Predicate self = pLeq(z, z2);
  Predicate notSelf = pNot(self);
  Expression zero = eZero();
  Expression minusOne = num(-1);
  Predicate below = pLeq(zero, minusOne);
  Predicate notBelow = pNot(below);
  Proof hxy = prHypothesis(xy);
  Proof hne = prHypothesis(ne);
  Proof contra = prContra(hxy, hne);
  Proof hself = prHypothesis(self);
  Proof refl = prLeqRefl(z);
  Proof sum = prLeqLinear(1, hself, 1, refl);
  Proof rewrite = prLeqRewrite(below, sum);
  struct Case {
    const char* name;
    Proof proof;
    std::vector<Predicate> hyps;  // hypotheses met, in order
    size_t clauses;               // clauses added
    Predicate last;               // the literal of the last of them, a unit
  } cases[] = {
      {"contradiction", contra, {xy, ne}, 0, {}},
      {"a literal that contradicts itself", hself, {self}, 1, notSelf},
      {"restated as 0 <= -1", rewrite, {self}, 4, notBelow},
  };
  for (const Case& c : cases) {
    std::vector<Predicate> met;
    std::vector<std::string> added;
    Vorn::StepClauses to{[&](Predicate h) {
                           met.push_back(h);
                           return h;
                         },
                         [&](const std::vector<Predicate>& lits) { added.push_back(show(lits)); }};
    Vorn::proofStepClauses(c.proof, to);
    EXPECT_EQ(show(met), show(c.hyps)) << c.name;
    ASSERT_EQ(added.size(), c.clauses) << c.name;
    if (!added.empty()) {
      EXPECT_EQ(added.back(), show({c.last})) << c.name;
    }
  }
}

// Beside a constraint that is no difference bound, the refuter answers with
// the self-contradicting literal itself.
TEST(Runs, LiteralContradictingItselfAloneInAFormula) {
  Expression y = var("ly");
  Expression z = var("lz");
  Expression w = var("lw");
  Expression two = num(-2);
  Expression z2 = eSum({z, two});
  Predicate self = pLeq(z, z2);
  Expression twice = eCoeff(Num(2), y);
  Expression lhs = eSum({twice, w});
  Expression one = num(1);
  Predicate bound = pLeq(lhs, one);
  Predicate f = pAnd({bound, self});
  EXPECT_EQ(run1({f}), "");
  EXPECT_EQ(run1({f}, true), "false\n");
}

// A fresh atom never takes a name that is in use, as an atom or as a
// variable: it would be that symbol, and its definition would constrain it.
TEST(Encoding, FreshAtomsSkipNamesInUse) {
  int k = nextFresh();
  atom(fresh(k).c_str());
  var(fresh(k + 1).c_str());
  EXPECT_EQ(Vorn::freshVar().name(), fresh(k + 2));
  EXPECT_EQ(Vorn::freshVar().name(), fresh(k + 3));
}

TEST(Runs, DefinitionalNamesContinueAcrossRuns) {
  Predicate p = atom("np");
  run1({p, pNot(p)});
  int before = nextFresh();
  run1({p, pNot(p)});
  int after = nextFresh();
  EXPECT_GT(after, before + 1);
}

// A connective whose group's first clause (every argument and the atom) is
// as long as the SAT layer records is one group as before; with one argument
// more, the arguments are defined in slices first, so that no clause is
// longer, and the atom still stands for the whole: a run over it answers.
TEST(Encoding, WideConnectivesAreDefinedInSlices) {
  const size_t fit = SAT_INSTANCE_MAX_CLAUSE_LENGTH - 1;  // arguments that fit one clause
  std::vector<Predicate> args;
  for (size_t i = 0; i <= fit; i++) args.push_back(atom(("w" + std::to_string(i)).c_str()));
  Predicate last = args.back();
  std::vector<Predicate> fitting(args.begin(), args.end() - 1);
  int k = nextFresh();
  auto [l1, c1] = Vorn::toCNF(pOr(fitting));
  EXPECT_EQ(l1.name(), fresh(k));
  ASSERT_EQ(c1.size(), fit + 1);
  EXPECT_EQ(c1[0].list().size(), fit + 1);
  k = nextFresh();
  auto [l2, c2] = Vorn::toCNF(pAnd(args));
  // Slices of `fit` arguments and of the one left ($k, $k+1), then the atom
  // over the slices ($k+2), whose group comes first.
  EXPECT_EQ(l2.name(), fresh(k + 2));
  ASSERT_EQ(c2.size(), 3 + 2 + (fit + 1));
  size_t longest = 0;
  for (Predicate c : c2) longest = std::max(longest, c.list().size());
  EXPECT_EQ(longest, fit + 1);
  Predicate v = l2, u1 = pAtom(fresh(k)), u2 = pAtom(fresh(k + 1));
  std::vector<Predicate> head(c2.begin(), c2.begin() + 5);
  EXPECT_EQ(show(head), show({pOr({v, pNot(u1), pNot(u2)}), pOr({pNot(v), u1}), pOr({pNot(v), u2}),
                              pOr({u2, pNot(last)}), pOr({pNot(u2), last})}));
  EXPECT_EQ(c2[5].list().size(), fit + 1);
  // The whole conjunction against the negation of its last argument.
  EXPECT_EQ(run1({pAnd(args), pNot(last)}), string_of_predicate(last) + "\n");
}

}  // namespace
