// The alternative proof interpolator: hand-made refutations through every
// rule it reads, each interpolant judged by z3 (A implies it, it contradicts
// B, it names only shared symbols); the trace lines; its failures; and the
// helpers that solve terms in partial interpolants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornInterpolate.h"
#include "VornLinear.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using namespace VornProof;
using namespace dagterms;
namespace I = VornInterpolate;

Expression plus(Expression a, long k) {
  Expression c = num(k);
  return eSum({a, c});
}

Predicate interpolate_quietly(const std::vector<Predicate>& hyps, Proof p, std::pair<int, int> w) {
  I::Interpolator it = I::create(hyps, p);
  testing::internal::CaptureStdout();
  try {
    Predicate r = I::interpolate(it, w);
    testing::internal::GetCapturedStdout();
    return r;
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
}

// z3's judgement of the interpolant of window 0..k-1 (A) against the rest.
std::string judge(const std::vector<Predicate>& hyps, size_t k, Proof p) {
  Predicate itp = interpolate_quietly(hyps, p, {0, static_cast<int>(k) - 1});
  std::vector<Predicate> a(hyps.begin(), hyps.begin() + static_cast<long>(k));
  std::vector<Predicate> b(hyps.begin() + static_cast<long>(k), hyps.end());
  Predicate pa = pAnd(a), pb = pAnd(b);
  return z3itp::checkSequence({pa, pb}, {itp});
}

}  // namespace

// Each case: hypotheses (the first k in A) and a refutation over them.
TEST(VornInterpolate, RefutationsThroughEveryRuleAreInterpolated) {
  Expression x = var("x"), y = var("y"), a = var("a");
  Expression fx = app("f", {x}), fy = app("f", {y});
  struct Case {
    std::string name;
    std::vector<Predicate> hyps;
    size_t k;
    Proof proof;
  };
  std::vector<Case> cases;
  {  // a local constant summed away: x <= a, a <= y | y + 1 <= x
    Predicate h1 = pLeq(x, a), h2 = pLeq(a, y), h3 = pLeq(plus(y, 1), x);
    Proof s = prLeqLinear(1, prHypothesis(h1), 1, prHypothesis(h2));
    Proof root = prContraLeq(prLeqLinear(1, s, 1, prHypothesis(h3)));
    cases.push_back({"linear", {h1, h2, h3}, 2, root});
  }
  {  // a local constant solved away: x = a, a = y | f(x) != f(y)
    Predicate h1 = eq(x, a), h2 = eq(a, y), h3 = ne(fx, fy);
    Proof t = prEqTrans(prHypothesis(h1), prHypothesis(h2));
    Proof root = prContra(prEqCong("f", {t}), prHypothesis(h3));
    cases.push_back({"equality chain", {h1, h2, h3}, 2, root});
  }
  {  // an equality turned into an inequality: x = a, a = y | y + 1 <= x
    Predicate h1 = eq(x, a), h2 = eq(a, y), h3 = pLeq(plus(y, 1), x);
    Proof t = prLeqEq(prEqTrans(prHypothesis(h1), prHypothesis(h2)));
    Proof root = prContraLeq(prLeqLinear(1, t, 1, prHypothesis(h3)));
    cases.push_back({"leq of equality", {h1, h2, h3}, 2, root});
  }
  {  // two inequalities make an equality: x <= y, y <= x | f(x) != f(y)
    Predicate h1 = pLeq(x, y), h2 = pLeq(y, x), h3 = ne(fx, fy);
    Proof r1 = prLeqRewrite(h1, prHypothesis(h1));
    Proof r2 = prLeqRewrite(h2, prHypothesis(h2));
    Proof e = prEqSymm(prEqLeq(r1, r2));
    Proof root = prContra(prEqCong("f", {e}), prHypothesis(h3));
    cases.push_back({"equality of inequalities", {h1, h2, h3}, 2, root});
  }
  {  // a weakening by a constant: x + 2 <= y | y <= x
    Predicate h1 = pLeq(plus(x, 2), y), h2 = pLeq(y, x);
    Predicate weaker = pLeq(plus(x, 1), y);
    Proof w = prLeqRewrite(weaker, prHypothesis(h1));
    Proof root = prContraLeq(prLeqLinear(1, w, 1, prHypothesis(h2)));
    cases.push_back({"rewrite", {h1, h2}, 1, root});
  }
  {  // reflexive steps on the way: x <= y | y + 1 <= x, with 0 <= 0 and y = y added
    Predicate h1 = pLeq(x, y), h2 = pLeq(plus(y, 1), x);
    Proof refl = prLeqLinear(1, prHypothesis(h1), 1, prLeqRefl(x));
    Proof yy = prLeqEq(prEqRefl(y));
    Proof both = prLeqLinear(1, refl, 1, yy);
    Proof root = prContraLeq(prLeqLinear(1, both, 1, prHypothesis(h2)));
    cases.push_back({"reflexive", {h1, h2}, 1, root});
  }
  {  // the disequality in A: f(x) != f(y) | x = y
    Predicate h1 = ne(fx, fy), h2 = eq(x, y);
    Proof root = prContra(prEqCong("f", {prHypothesis(h2)}), prHypothesis(h1));
    cases.push_back({"disequality in A", {h1, h2}, 1, root});
  }
  for (const Case& c : cases) EXPECT_EQ(judge(c.hyps, c.k, c.proof), "") << c.name;
}

TEST(VornInterpolate, ExactShapes) {
  Expression x = var("x"), y = var("y"), a = var("a");
  Expression fx = app("f", {x}), fy = app("f", {y});
  // The local a is solved: the interpolant is And[x = y].
  Predicate h1 = eq(x, a), h2 = eq(a, y), h3 = ne(fx, fy);
  Proof t = prEqTrans(prHypothesis(h1), prHypothesis(h2));
  Proof root = prContra(prEqCong("f", {t}), prHypothesis(h3));
  Predicate xy = eq(x, y);
  EXPECT_EQ(interpolate_quietly({h1, h2, h3}, root, {0, 1}), pAnd({xy}));
  // Every hypothesis in B gives true.
  EXPECT_EQ(interpolate_quietly({h1, h2, h3}, root, {3, 3}), pTrue());
  // ContraLeq over 0 <= -1 passes its premise's interpolant on unchanged.
  Predicate l1 = pLeq(x, y), l2 = pLeq(plus(y, 1), x);
  Predicate contra = pLeq(eZero(), num(-1));
  Proof lin = prLeqLinear(1, prHypothesis(l1), 1, prHypothesis(l2));
  Proof rw = prLeqRewrite(contra, lin);
  Predicate at_rw = interpolate_quietly({l1, l2}, rw, {0, 0});
  EXPECT_EQ(interpolate_quietly({l1, l2}, prContraLeq(rw), {0, 0}), at_rw);
}

// A contradiction whose disequality is in A solves each side of its
// equality that has a local symbol, and a side with no solution stays as it
// is.  A plain solve would end the interpolation with "not found" on valid
// refutations: with x = y and x != y both in A (x and y local), solving x
// uses up the only conjunct of the equality's partial interpolant, and y is
// then left without a solution; with f(x) != f(y) in A and x = y in B, the
// congruence's conjunct solves f(x) to f(y) and nothing solves f(y).  With
// the safe solve the sides meet and the interpolants are false and x != y.
TEST(VornInterpolate, ContradictionSolvesItsSidesSafely) {
  Expression x = var("cx");
  Expression y = var("cy");
  Expression w = var("cw");
  Expression zero = num(0);
  Predicate xy = eq(x, y);
  Predicate nxy = ne(x, y);
  Predicate other = pLeq(w, zero);
  Proof hxy = prHypothesis(xy);
  Proof hnxy = prHypothesis(nxy);
  Proof inA = prContra(hxy, hnxy);
  EXPECT_EQ(judge({xy, nxy, other}, 2, inA), "");
  Predicate itp = interpolate_quietly({xy, nxy, other}, inA, {0, 1});
  Predicate none = pOr({});
  EXPECT_EQ(itp, pAnd({none}));
  // The plain solve at the second side.
  Predicate cell = pAnd({xy});
  EXPECT_EQ(I::findSolution(cell, x).term, y);
  EXPECT_EQ(failure_of([&] { I::findSolution(cell, y); }), "Not_found");
  // The disequality of applications in A, the equality of arguments in B.
  Expression fx = app("cf", {x});
  Expression fy = app("cf", {y});
  Predicate nf = ne(fx, fy);
  Proof cong = prEqCong("cf", {hxy});
  Proof hnf = prHypothesis(nf);
  Proof across = prContra(cong, hnf);
  EXPECT_EQ(judge({nf, xy}, 1, across), "");
  EXPECT_EQ(interpolate_quietly({nf, xy}, across, {0, 0}), pAnd({pOr({nxy})}));
}

TEST(VornInterpolate, TracePrintsStepsAndHits) {
  Expression x = var("x"), y = var("y");
  Predicate l1 = pLeq(x, plus(y, -1));
  Proof h = prHypothesis(l1);
  Proof twice = prLeqLinear(1, h, 1, h);
  Proof root = prContraLeq(prLeqLinear(1, twice, 1, twice));
  I::Interpolator it = I::create({l1}, root);
  testing::internal::CaptureStdout();
  try {
    I::interpolate(it, {0, 0});
  } catch (const VornFail::Fatal&) {
    // x - y <= -1 alone is no refutation; only the trace matters here.
  }
  std::string out = testing::internal::GetCapturedStdout();
  auto line = [](Proof p) { return "step " + std::to_string(p.id()) + "\n"; };
  EXPECT_EQ(out, line(root) + line(root.p1()) + line(twice) + line(h) + line(h) + "hit!\n" + line(twice) + "hit!\n");
}

TEST(VornInterpolate, Failures) {
  Expression x = var("x"), y = var("y");
  Predicate l1 = pLeq(x, y), e1 = eq(x, y);
  Proof h = prHypothesis(l1);
  Expression ite = eIte(pAtom("c"), x, y);
  Predicate l2 = pLeq(plus(x, 1), x);
  Proof ite_eq = prLeqEq(prEqRefl(ite));
  Proof with_ite = prContraLeq(prLeqLinear(1, ite_eq, 1, prHypothesis(l2)));
  struct Bad {
    std::vector<Predicate> hyps;
    Proof proof;
    std::string prefix;
  } cases[] = {
      {{l1}, prContraLeq(h), "Failure(\"proof error in ContraLeq\")"},
      {{l1}, internal::prNegLeqInt(h), "Match_failure(\"vornInterpolate\""},
      {{l1}, prLeqEq(h), "Match_failure(\"vornInterpolate\""},             // an inequality read as equality
      {{l1}, prHypothesis(e1), "Not_found"},                               // a hypothesis not listed
      {{l2}, with_ite, "Match_failure(\"vornInterpolate\""},                   // an if-then-else term
  };
  for (auto& c : cases) {
    std::string f = failure_of([&] { interpolate_quietly(c.hyps, c.proof, {0, 0}); });
    EXPECT_EQ(f.substr(0, c.prefix.size()), c.prefix) << VornProof::toString(c.proof) << ": " << f;
  }
}

TEST(VornInterpolate, SolvingHelpers) {
  Expression x = var("x"), y = var("y"), a = var("a"), b = var("b");
  Predicate ax = eq(a, x), by = eq(b, y), g = pAtom("g"), aa = eq(a, a);
  Predicate guarded = pOr({by, g});
  // findSolution takes the first conjunct solving the term and removes it.
  Predicate cell = pAnd({aa, guarded, ax});
  I::Solution s = I::findSolution(cell, b);
  EXPECT_EQ(s.term, y);
  EXPECT_EQ(s.conditions, (std::vector<Predicate>{g}));
  EXPECT_EQ(cell, pAnd({aa, ax}));
  Predicate t = pTrue();
  EXPECT_EQ(failure_of([&] { I::findSolution(t, a); }), "Not_found");
  I::Solution safe = I::findSolutionSafe(t, a);
  EXPECT_EQ(safe.term, a);
  // condSubst guards what it changes; itpAdd puts the new conjunct first.
  Predicate xy = eq(x, y);
  Predicate ay = eq(a, y);
  Predicate ay_g = pOr({ay, g});
  EXPECT_EQ(I::condSubst(pAnd({ax, by}), {g}, x, y), pAnd({ay_g, by}));
  EXPECT_EQ(I::condSubst(pAnd({ax}), {}, x, y), pAnd({ay}));
  EXPECT_EQ(I::itpAdd(pTrue(), {}, xy), pAnd({xy}));
  Predicate xy_g = pOr({xy, g});
  EXPECT_EQ(I::itpAdd(pAnd({ax}), {g}, xy), pAnd({xy_g, ax}));
  // conj adds the second list's conjuncts in turn, each in front, skipping duplicates.
  EXPECT_EQ(I::conj(pAnd({ax}), pAnd({xy, ax, by})), pAnd({by, xy, ax}));
  EXPECT_EQ(I::conj(pTrue(), pAnd({ax})), pAnd({ax}));
  // elim substitutes the solution and appends the conditions.
  Expression fa = app("f", {a});
  Predicate le = pLeq(fa, b);
  auto [u, rest] = I::elim(a, pAnd({ay_g, le}));
  EXPECT_EQ(u, y);
  Expression fy = app("f", {y});
  Predicate le_y = pLeq(fy, b);
  Predicate le_g = pOr({le_y, g});
  EXPECT_EQ(rest, pAnd({le_g}));
  EXPECT_TRUE(I::occursExpr(a, fa));
  EXPECT_FALSE(I::occursExpr(b, fa));
  // simp and normal forms.
  Expression one_x = mul(1, x);
  EXPECT_EQ(I::simp(eSum({num(0), one_x})), x);
  EXPECT_EQ(I::simp(eSum({num(3)})), num(3));
  EXPECT_EQ(I::normalize_expr(app("f", {sum({x, num(0)})})), app("f", {x}));
}
