// Interpolation of theory proofs: exact shapes for small proofs, failures,
// and for checked proofs and every window of their hypotheses, z3 confirms
// that the window implies the interpolant, that the interpolant contradicts
// the rest, and that it uses only symbols of both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "VornEq.h"
#include "VornInterpolate2.h"
#include "VornLinear.h"
#include "chain_queries.h"
#include "dag_smt.h"
#include "dag_terms.h"
#include "eq_cubes.h"
#include "failure_text.h"
#include "proof_check.h"
#include "z3_batch.h"

namespace {

using namespace VornDag;
using namespace VornProof;
using namespace dagterms;
namespace I2 = VornInterpolate2;

Expression K(long k) { return eConstant(Num(k)); }
Predicate le(Expression a, Expression b) { return pLeq(a, b); }
Expression plus(Expression a, long k) {
  Expression c = K(k);
  return eSum({a, c});
}

// A refutation with its hypothesis list, for window checks.
struct Case {
  std::string name;
  std::vector<Predicate> hyps;
  Proof proof;
};

// Collects the questions for every window of every case and asks z3 once.
struct WindowChecks {
  std::vector<std::string> questions;
  std::vector<std::string> labels;
  dagsmt::Symbols symbols;

  void add(const Case& c) {
    ASSERT_EQ(proofcheck::check_refutation(c.proof, [&](Predicate l) {
                return std::find(c.hyps.begin(), c.hyps.end(), l) != c.hyps.end();
              }),
              "")
        << c.name;
    I2::Interpolator it = I2::create(c.hyps, c.proof);
    int n = static_cast<int>(c.hyps.size());
    for (int lo = 0; lo < n; lo++)
      for (int hi = lo; hi < n; hi++) add_window(c, it, lo, hi);
  }

  // The questions for the one window lo..hi of c (it is c's interpolator).
  void add_window(const Case& c, const I2::Interpolator& it, int lo, int hi) {
    int n = static_cast<int>(c.hyps.size());
    Predicate itp = I2::interpolate(it, {lo, hi});
    std::string label = c.name + " window " + std::to_string(lo) + ".." + std::to_string(hi) + ": " +
                        PredicateOps::toString(itp);
    std::vector<std::pair<Predicate, bool>> a_side, b_side;
    dagsmt::Symbols sa, sb, si;
    for (int i = 0; i < n; i++) {
      bool in_a = lo <= i && i <= hi;
      (in_a ? a_side : b_side).emplace_back(c.hyps[i], false);
      (in_a ? sa : sb).add(c.hyps[i]);
      symbols.add(c.hyps[i]);
    }
    si.add(itp);
    symbols.add(itp);
    for (const std::string& s : si.names())
      EXPECT_TRUE(sa.names().count(s) && sb.names().count(s)) << label << ": symbol " << s << " not shared";
    a_side.emplace_back(itp, true);  // A and not I
    b_side.emplace_back(itp, false);  // I and B
    questions.push_back(dagsmt::assert_all(a_side));
    labels.push_back(label + " (A does not imply it)");
    questions.push_back(dagsmt::assert_all(b_side));
    labels.push_back(label + " (consistent with B)");
  }

  void run() {
    std::vector<std::string> v = z3batch::check_all(symbols.declarations(), questions);
    for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], "unsat") << labels[i];
  }
};

TEST(VornInterpolate2, SmallConstructors) {
  Expression x = var("x"), y = var("y");
  EXPECT_EQ(I2::eq(x, x), pTrue());
  EXPECT_EQ(I2::eq(x, y), pEquality(x, y));
  EXPECT_EQ(I2::term_of_int(0), eZero());
  EXPECT_EQ(I2::sub_term(x, x), VornLinear::comb(1, eZero(), 0, eZero()));
  EXPECT_EQ(I2::minus_term(x), VornLinear::coeff(-1, x));
  EXPECT_EQ(I2::add_term(x, y), VornLinear::comb(1, x, 1, y));
  Predicate a = pAtom("a"), b = pAtom("b");
  EXPECT_EQ(I2::conj(a, b), pAnd({a, b}));
  EXPECT_EQ(I2::conj_list({a}), pAnd({a}));
  Predicate na = pNot(a);
  EXPECT_EQ(I2::implies(a, b), pOr({na, b}));
}

// x <= y in A, y <= x - 1 in B.
TEST(VornInterpolate2, PureArithmetic) {
  Expression x = var("x"), y = var("y");
  Predicate a = le(x, y), b = le(y, plus(x, -1));
  Proof ha = prHypothesis(a), hb = prHypothesis(b);
  Proof p = prLeqLinear(1, ha, 1, hb);
  I2::Interpolator it = I2::create({a, b}, p);
  Predicate T = pTrue();
  Predicate tt = pAnd({T, T});
  Predicate not_tt = pNot(tt);
  Predicate z = pLeq(eZero(), I2::sub_term(y, x));
  Predicate body = pAnd({z, tt});
  EXPECT_EQ(I2::interpolate(it, {0, 0}), pOr({not_tt, body}));
  WindowChecks w;
  w.add({"pure", {a, b}, p});
  w.run();
}

// x = y and y = z in A over symbols that B has as well: the equality is
// carried up through the transitivity and the congruence into rho.
TEST(VornInterpolate2, EqualitiesOfBTermsReachRho) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Expression fx = eApplication("f", {x}), fz = eApplication("f", {z});
  Predicate xy = eq(x, y), yz = eq(y, z), d = ne(fx, fz), yy = le(y, y);
  Proof p = prContra(prEqCong("f", {prEqTrans(prHypothesis(xy), prHypothesis(yz))}), prHypothesis(d));
  I2::Interpolator it = I2::create({xy, yz, d, yy}, p);
  Predicate T = pTrue();
  Predicate c = pAnd({pAnd({T, T})});
  Predicate rho = pAnd({pAnd({pAnd({xy, yz}), T})});
  Predicate nc = pNot(c);
  Predicate z0 = pLeq(eZero(), eZero());
  Predicate body = pAnd({z0, rho});
  EXPECT_EQ(I2::interpolate(it, {0, 1}), pOr({nc, body}));
}

// With every hypothesis in B the interpolant is true; with every hypothesis
// in A no symbol is shared and it is false.
TEST(VornInterpolate2, WindowsCoveringNothingOrEverything) {
  Expression x = var("x"), y = var("y");
  Expression fx = eApplication("f", {x}), fy = eApplication("f", {y});
  Predicate xy = eq(x, y), d = ne(fx, fy);
  Proof p = prContra(prEqCong("f", {prHypothesis(xy)}), prHypothesis(d));
  I2::Interpolator it = I2::create({xy, d}, p);
  Predicate none = I2::interpolate(it, {2, 2});
  Predicate all = I2::interpolate(it, {0, 1});
  dagsmt::Symbols s;
  s.add(none);
  s.add(all);
  EXPECT_TRUE(s.names().empty());
  std::vector<std::string> v =
      z3batch::check_all(s.declarations(), {dagsmt::assert_all({{none, true}}), dagsmt::assert_all({{all, false}})});
  EXPECT_EQ(v, (std::vector<std::string>{"unsat", "unsat"}));
}

TEST(VornInterpolate2, Failures) {
  Expression x = var("x"), y = var("y");
  Predicate xy = eq(x, y), lxy = le(x, y), d = ne(x, y);
  Proof hxy = prHypothesis(xy), hl = prHypothesis(lxy), hd = prHypothesis(d);
  Expression ite = eIte(pAtom("c"), x, y);
  Expression fx = eApplication("f", {x});
  Predicate dfx = ne(fx, fx);
  const std::string eq_rule = "Failure(\"interpolate: unknown equality rule\")";
  const std::string leq_rule = "Failure(\"interpolate: unknown inequality rule\")";
  struct Bad {
    std::vector<Predicate> hyps;
    Proof proof;
    std::pair<int, int> window;
    std::string failure;
  } cases[] = {
      {{xy}, hxy, {0, 0}, leq_rule},                                            // root is an equality
      {{xy, d}, prContra(prEqTrans(hxy, prLeqRefl(x)), hd), {0, 0}, eq_rule},  // inequality inside
      {{lxy, d}, prContra(hl, hd), {0, 0}, eq_rule},                            // Leq hypothesis as equality
      {{xy, lxy}, prLeqLinear(1, hxy, 1, hl), {0, 0}, leq_rule},                // equality as inequality
      {{xy, d}, prContra(prEqLeq(hl, hl), hd), {0, 0}, eq_rule},                // EqLeq without LeqRewrite
      {{lxy}, prLeqRewrite(xy, hl), {0, 0}, leq_rule},                          // LeqRewrite to an equality
      {{lxy}, prContraLeq(hl), {0, 0}, leq_rule},
      {{lxy}, internal::prNegLeqInt(hl), {0, 0}, leq_rule},
      {{d}, prLeqLinear(1, hd, 1, hd), {0, 0}, leq_rule},                       // a disequality as inequality
      {{xy}, prLeqEq(prHypothesis(eq(y, x))), {0, 0}, "Not_found"},             // hypothesis not listed
      {{dfx}, prContra(prEqCong("f", {prEqRefl(ite)}), prHypothesis(dfx)), {1, 1},
       "Match_failure(\"vornInterpolate2\", 121, 6)"},
  };
  for (auto& c : cases) {
    I2::Interpolator it = I2::create(c.hyps, c.proof);
    EXPECT_EQ(failure_of([&] { I2::interpolate(it, c.window); }), c.failure) << VornProof::toString(c.proof);
  }
}

// Hand-made proofs through every rule the interpolator reads, all windows.
TEST(VornInterpolate2, MixedProofsForEveryWindow) {
  Expression x = var("x"), y = var("y"), a = var("a"), b = var("b"), c = var("c");
  Expression fx = eApplication("f", {x}), fy = eApplication("f", {y});
  Expression fa = eApplication("f", {a}), fc = eApplication("f", {c});
  WindowChecks w;
  {  // x <= y, y <= x, f(x) != f(y): the arithmetic equality feeds a congruence.
    Predicate l1 = le(y, x), l2 = le(x, y), d = ne(fx, fy);
    Proof r1 = prLeqRewrite(l1, prHypothesis(l1));
    Proof r2 = prLeqRewrite(l2, prHypothesis(l2));
    Proof p = prContra(prEqCong("f", {prEqLeq(r1, r2)}), prHypothesis(d));
    w.add({"eqleq", {l1, l2, d}, p});
    w.add({"eqleq reordered", {d, l2, l1}, p});
  }
  {  // x = y and y + 1 <= x: an equality used as two inequalities.
    Predicate e = eq(x, y), l = le(plus(y, 1), x);
    Proof p = prLeqLinear(1, prLeqEq(prHypothesis(e)), 1, prHypothesis(l));
    w.add({"leqeq", {e, l}, p});
    Predicate e2 = eq(y, x);
    Proof q = prLeqLinear(1, prLeqEq(prEqSymm(prHypothesis(e2))), 1, prHypothesis(l));
    w.add({"leqeq symm", {l, e2}, q});
  }
  {  // not(x <= y) read as y + 1 <= x, with x <= y scaled.
    Predicate n = pNot(le(x, y)), l = le(x, y);
    Proof p = prLeqRewrite(le(K(0), K(-1)), prLeqLinear(2, prHypothesis(n), 2, prHypothesis(l)));
    w.add({"negleq", {n, l}, p});
  }
  {  // f(a) = b, a <= c, c <= a, b != f(c): congruence over an arithmetic equality, then a chain.
    Predicate e = eq(fa, b), l1 = le(c, a), l2 = le(a, c), d = ne(b, fc);
    Proof r1 = prLeqRewrite(l1, prHypothesis(l1));
    Proof r2 = prLeqRewrite(l2, prHypothesis(l2));
    Proof ac = prEqLeq(r1, r2);  // a = c
    Proof p = prContra(prEqTrans(prEqSymm(prHypothesis(e)), prEqCong("f", {ac})), prHypothesis(d));
    w.add({"chain", {e, l1, l2, d}, p});
    w.add({"chain reordered", {l2, d, e, l1}, p});
  }
  {  // x <= a, a <= y, y <= b, b <= x - 1: a cycle of four bounds.
    Predicate l1 = le(x, a), l2 = le(a, y), l3 = le(y, b), l4 = le(b, plus(x, -1));
    Proof p = prLeqLinear(1, prLeqLinear(1, prHypothesis(l1), 1, prHypothesis(l2)), 1,
                          prLeqLinear(1, prHypothesis(l3), 1, prHypothesis(l4)));
    w.add({"cycle", {l1, l2, l3, l4}, p});
  }
  {  // a = b, b = c, f(a) != f(c) with g-free A-local middle.
    Predicate e1 = eq(a, b), e2 = eq(b, c), d = ne(fa, fc);
    Proof p = prContra(prEqCong("f", {prEqTrans(prHypothesis(e1), prHypothesis(e2))}), prHypothesis(d));
    w.add({"congruence", {e1, e2, d}, p});
    w.add({"congruence reordered", {e1, d, e2}, p});
  }
  w.run();
}

// Arithmetic equalities whose inequalities are proved as multiples k*(y - x)
// of themselves, as the rational solver proves them when the Farkas
// multipliers are fractions: with one side a constant (a B-term in every
// window) and the other A's alone, on either side of the equality, with
// neither side B's, and feeding a congruence.  Every window, every order.
TEST(VornInterpolate2, ScaledPremisesOfArithmeticEqualities) {
  Expression m = var("m"), n = var("n"), a = var("a"), b = var("b"), c = var("c");
  Expression k4 = K(4), m3 = mul(3, m), k12 = K(12);
  Expression fa = eApplication("f", {a}), fc = eApplication("f", {c});
  WindowChecks w;
  {  // 4 <= m and 3m <= 12, m != 4: the second bound is 3 * (m <= 4).
    Predicate lo = le(k4, m), hi = le(m3, k12), d = ne(m, k4);
    Proof up = prLeqRewrite(lo, prHypothesis(lo));
    Proof down = prLeqRewrite(le(m, k4), prHypothesis(hi));
    Proof p = prContra(prEqLeq(up, down), prHypothesis(d));
    w.add({"constant on the right", {lo, hi, d}, p});
    w.add({"constant on the right reordered", {d, hi, lo}, p});
    Predicate d2 = ne(k4, m);
    Proof q = prContra(prEqLeq(down, up), prHypothesis(d2));
    w.add({"constant on the left", {hi, lo, d2}, q});
    w.add({"constant on the left reordered", {d2, lo, hi}, q});
  }
  {  // 2m <= 2n and n <= m, n != m: neither side a constant.
    Predicate l1 = le(mul(2, m), mul(2, n)), l2 = le(n, m), d = ne(n, m);
    Proof p = prContra(prEqLeq(prLeqRewrite(le(m, n), prHypothesis(l1)), prLeqRewrite(l2, prHypothesis(l2))),
                       prHypothesis(d));
    w.add({"two variables", {l1, l2, d}, p});
    w.add({"two variables reordered", {l2, d, l1}, p});
  }
  {  // f(a) = b, 2c <= 2a, a <= c, b != f(c): a scaled equality under a congruence.
    Predicate e = eq(fa, b), l1 = le(mul(2, c), mul(2, a)), l2 = le(a, c), d = ne(b, fc);
    Proof ac = prEqLeq(prLeqRewrite(le(c, a), prHypothesis(l1)), prLeqRewrite(l2, prHypothesis(l2)));
    Proof p = prContra(prEqTrans(prEqSymm(prHypothesis(e)), prEqCong("f", {ac})), prHypothesis(d));
    w.add({"scaled chain", {e, l1, l2, d}, p});
    w.add({"scaled chain reordered", {l2, d, e, l1}, p});
  }
  w.run();
}

// u = y and w = y in A, f(u) != f(w) in B, refuted by applying congruence to
// each A-equality before chaining: f is B's alone, so what crosses for the
// window of both equalities is u = w, not f(u) = f(w).  The same with f
// under a second B-only symbol g, and with two arguments, one of them equal
// on both sides.  Every window is checked, the mirror images too: with the
// disequality alone in A, f(y) is A's f over B's y, and the interpolant is
// u != w rather than a condition on y.
TEST(VornInterpolate2, CongruenceOverSymbolsOnlyBHas) {
  Expression u = var("u"), w = var("w"), y = var("y"), c = var("c");
  Predicate uy = eq(u, y), wy = eq(w, y);
  Proof pu = prHypothesis(uy), pw = prHypothesis(wy);
  WindowChecks checks;
  // Every window of k.
  auto windows = [&](const Case& k) {
    ASSERT_EQ(proofcheck::check_refutation(k.proof, [&](Predicate l) {
                return std::find(k.hyps.begin(), k.hyps.end(), l) != k.hyps.end();
              }),
              "")
        << k.name;
    I2::Interpolator it = I2::create(k.hyps, k.proof);
    int n = static_cast<int>(k.hyps.size());
    for (int i = 0; i < n; i++)
      for (int j = i; j < n; j++) checks.add_window(k, it, i, j);
  };
  Predicate both = pTrue();    // the interpolant of the window of both equalities
  Predicate mirror = pTrue();  // the interpolant of the window of the disequality
  {
    Expression fu = eApplication("f", {u}), fw = eApplication("f", {w});
    Predicate d = ne(fu, fw);
    Proof fuy = prEqCong("f", {pu});
    Proof fwy = prEqCong("f", {pw});
    Proof p = prContra(prEqTrans(fuy, prEqSymm(fwy)), prHypothesis(d));
    I2::Interpolator it = I2::create({uy, wy, d}, p);
    both = I2::interpolate(it, {0, 1});
    mirror = I2::interpolate(it, {2, 2});
    windows({"f", {uy, wy, d}, p});
    windows({"f reordered", {d, wy, uy}, p});
  }
  {
    Expression fu = eApplication("f", {u}), fw = eApplication("f", {w});
    Expression gfu = eApplication("g", {fu}), gfw = eApplication("g", {fw});
    Predicate d = ne(gfu, gfw);
    Proof fuy = prEqCong("f", {pu});
    Proof fwy = prEqCong("f", {pw});
    Proof gfuy = prEqCong("g", {fuy});
    Proof gfwy = prEqCong("g", {fwy});
    Proof p = prContra(prEqTrans(gfuy, prEqSymm(gfwy)), prHypothesis(d));
    windows({"g over f", {uy, wy, d}, p});
    windows({"g over f reordered", {d, wy, uy}, p});
  }
  {
    Expression huc = eApplication("h", {u, c}), hwc = eApplication("h", {w, c});
    Predicate d = ne(huc, hwc);
    Proof cc = prEqRefl(c);
    Proof huyc = prEqCong("h", {pu, cc});
    Proof hwyc = prEqCong("h", {pw, cc});
    Proof p = prContra(prEqTrans(huyc, prEqSymm(hwyc)), prHypothesis(d));
    windows({"two arguments", {uy, wy, d}, p});
    windows({"two arguments reordered", {d, wy, uy}, p});
  }
  checks.run();
  dagsmt::Symbols s;
  s.add(both);
  EXPECT_EQ(s.names(), (std::set<std::string>{"u", "w"})) << PredicateOps::toString(both);
  dagsmt::Symbols m;
  m.add(mirror);
  EXPECT_EQ(m.names(), (std::set<std::string>{"u", "w"})) << PredicateOps::toString(mirror);
}

// Random cubes refuted by the equality solver; every window of each.
TEST(VornInterpolate2, RandomEqualityProofsForEveryWindow) {
  std::mt19937 rng(7);
  std::vector<Expression> vars{var("a"), var("b"), var("c"), var("d")};
  WindowChecks w;
  int refuted = 0;
  for (int round = 0; refuted < 25 && round < 2000; round++) {
    std::vector<Predicate> cube = eqcubes::random_cube(rng, vars, 5);
    Proof p = eqcubes::refute(cube);
    if (p.is_null()) continue;
    refuted++;
    w.add({"cube " + std::to_string(round), cube, p});
  }
  EXPECT_EQ(refuted, 25);
  w.run();
}

// Every cut of one partitioned hypothesis list, read from one interpolator,
// must be exactly what create gives for that cut's reordered list (the
// hypotheses of partitions <= t first): difference cycles of several
// lengths (their proofs chain the hypotheses), random equality cubes, and a
// literal listed in two partitions (its highest one counts); cuts read in
// order, backwards and skipping.
TEST(VornInterpolate2, CutsOfOnePartitionedListMatchTheReorderedLists) {
  std::mt19937 rng(11);
  std::vector<Case> cases;
  for (int n : {2, 3, 6}) {  // x0 <= x1, ..., x(n-1) + 1 <= x0
    std::vector<Expression> xs;
    for (int i = 0; i < n; i++) xs.push_back(var("x" + std::to_string(i)));
    Case c{"cycle " + std::to_string(n), {}, Proof{}};
    for (int i = 0; i + 1 < n; i++) c.hyps.push_back(le(xs[i], xs[i + 1]));
    c.hyps.push_back(le(plus(xs[n - 1], 1), xs[0]));
    c.proof = prHypothesis(c.hyps[0]);
    for (int i = 1; i < n; i++) c.proof = prLeqLinear(1, c.proof, 1, prHypothesis(c.hyps[i]));
    cases.push_back(c);
  }
  std::vector<Expression> vars{var("a"), var("b"), var("c"), var("d")};
  for (int round = 0; cases.size() < 12 && round < 2000; round++) {
    std::vector<Predicate> cube = eqcubes::random_cube(rng, vars, 5);
    Proof p = eqcubes::refute(cube);
    if (!p.is_null()) cases.push_back({"cube " + std::to_string(round), cube, p});
  }
  ASSERT_EQ(cases.size(), 12u);
  Case twice = cases[1];
  twice.name += " with a literal twice";
  twice.hyps.push_back(twice.hyps[0]);
  cases.push_back(twice);
  for (const Case& c : cases) {
    for (int layout = 0; layout < 3; layout++) {
      std::vector<int> parts;
      for (size_t i = 0; i < c.hyps.size(); i++)
        parts.push_back(layout == 0 ? static_cast<int>(i) : static_cast<int>(rng() % 4));
      int top = *std::max_element(parts.begin(), parts.end());
      I2::Interpolator cuts = I2::create_cuts(c.hyps, parts, c.proof);
      std::vector<Predicate> wants;
      for (int t = 0; t < top; t++) {
        std::vector<Predicate> ab;
        for (size_t i = 0; i < c.hyps.size(); i++)
          if (parts[i] <= t) ab.push_back(c.hyps[i]);
        int na = static_cast<int>(ab.size());
        for (size_t i = 0; i < c.hyps.size(); i++)
          if (parts[i] > t) ab.push_back(c.hyps[i]);
        wants.push_back(I2::interpolate(I2::create(ab, c.proof), {0, na - 1}));
        EXPECT_EQ(I2::interpolate(cuts, {0, t}), wants.back()) << c.name << ", layout " << layout << ", cut " << t;
      }
      // The interpolator keeps annotations from cut to cut: read backwards
      // and then every other cut, it must still give the same formulas.
      for (int t = top; t-- > 0;)
        EXPECT_EQ(I2::interpolate(cuts, {0, t}), wants[t]) << c.name << ", layout " << layout << ", back to " << t;
      for (int t = 0; t < top; t += 2)
        EXPECT_EQ(I2::interpolate(cuts, {0, t}), wants[t]) << c.name << ", layout " << layout << ", skip to " << t;
    }
  }
}

// Asks z3 whether itp is an interpolant of a against b: a implies it, it
// contradicts b, and it names only symbols of both.
void expect_interpolant(const std::vector<Predicate>& a, const std::vector<Predicate>& b, Predicate itp) {
  std::string label = PredicateOps::toString(itp);
  dagsmt::Symbols sa, sb, si, all;
  std::vector<std::pair<Predicate, bool>> qa{{itp, true}}, qb{{itp, false}};
  for (Predicate l : a) {
    sa.add(l);
    all.add(l);
    qa.emplace_back(l, false);
  }
  for (Predicate l : b) {
    sb.add(l);
    all.add(l);
    qb.emplace_back(l, false);
  }
  si.add(itp);
  all.add(itp);
  for (const std::string& s : si.names())
    EXPECT_TRUE(sa.names().count(s) && sb.names().count(s)) << label << ": symbol " << s << " not shared";
  std::vector<std::string> v = z3batch::check_all(all.declarations(), {dagsmt::assert_all(qa), dagsmt::assert_all(qb)});
  EXPECT_EQ(v[0], "unsat") << label << " (A does not imply it)";
  EXPECT_EQ(v[1], "unsat") << label << " (consistent with B)";
}

// A congruence proof through f(x0), a term of the cube that no hypothesis of
// the proof holds: among the hypotheses, f belongs to A and x0 to B.  The
// two congruences that meet there are read as one over x2 = x0 = x3, which
// passes no such term, so the cut is an interpolant whatever the context
// holds.  A reflexivity step at f(x0) between them cannot be read around:
// ranged over the cube, where B's f(x0) = x4 holds the term, the cut is
// read as an interpolant; when the context does not hold the term either,
// the interpolator fails rather than give a formula naming x0.
TEST(VornInterpolate2, ProofThroughATermOfTheCubeOnly) {
  // The first reduced chain file: f(x5) != f(x3) and f(x5) = f(x2) in A,
  // x3 = x5, x5 = x2, x2 = x4, x4 = x0 and f(x0) = x4 in B.
  std::vector<Predicate> fs = chainqueries::formulas(chainqueries::reduced[0]);
  ASSERT_EQ(fs.size(), 2u);
  std::span<const Predicate> a = fs[0].list(), b = fs[1].list();
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 5u);
  Predicate d53 = a[0], a52 = a[1];
  Predicate b35 = b[0], b52 = b[1], b24 = b[2], b40 = b[3], b04 = b[4];
  Proof h52 = prHypothesis(a52), h24 = prHypothesis(b24), h40 = prHypothesis(b40), h52b = prHypothesis(b52),
        h35 = prHypothesis(b35), hd = prHypothesis(d53);
  Proof x2x0 = prEqTrans(h24, h40);
  Proof f2f0 = prEqCong("f", {x2x0});
  Proof s40 = prEqSymm(h40), s24 = prEqSymm(h24), s52 = prEqSymm(h52b), s35 = prEqSymm(h35);
  Proof x0x2 = prEqTrans(s40, s24);
  Proof x0x5 = prEqTrans(x0x2, s52);
  Proof x0x3 = prEqTrans(x0x5, s35);
  Proof f0f3 = prEqCong("f", {x0x3});
  Proof f5f0 = prEqTrans(h52, f2f0);
  Proof f5f3 = prEqTrans(f5f0, f0f3);
  Proof root = prContra(f5f3, hd);
  std::vector<Predicate> hyps{a52, b24, b40, b52, b35, d53};
  std::vector<int> parts{0, 1, 1, 1, 1, 0};
  std::vector<std::pair<Predicate, int>> cube{{a52, 0}, {d53, 0}, {b35, 1}, {b52, 1}, {b24, 1}, {b40, 1}, {b04, 1}};
  std::vector<std::pair<Predicate, int>> bareCube(cube.begin(), cube.end() - 1);
  for (const auto* context : {&cube, &bareCube}) {
    I2::Interpolator it = I2::create_cuts(hyps, parts, root, [&] { return *context; });
    expect_interpolant({a52, d53}, {b35, b52, b24, b40, b04}, I2::interpolate(it, {0, 0}));
  }
  Expression fx0 = eApplication("f", {b40.right()});
  Proof refl = prEqRefl(fx0);
  Proof f0f3r = prEqTrans(refl, f0f3);
  Proof f5f3r = prEqTrans(f5f0, f0f3r);
  Proof rootr = prContra(f5f3r, hd);
  I2::Interpolator it = I2::create_cuts(hyps, parts, rootr, [&] { return cube; });
  expect_interpolant({a52, d53}, {b35, b52, b24, b40, b04}, I2::interpolate(it, {0, 0}));
  I2::Interpolator bare = I2::create_cuts(hyps, parts, rootr, [&] { return bareCube; });
  EXPECT_EQ(failure_of([&] { I2::interpolate(bare, {0, 0}); }), "Failure(\"interpolate: term of no side\")");
}

// f(s) = f(b) = f(s) by congruence over B's s = b, where no hypothesis
// holds f (only a cube literal, which the proof does not use, holds f(b)):
// the two congruences meet in f(b), which applies f, a symbol B does not
// have, to b, which A does not have at either cut, and which straddles no
// partitions, as f has none.  Read as one congruence over s = b = s, the
// detour adds no condition naming b to the arithmetic refutation s + 1 <= y,
// y <= s.  Every cut, read with a context as the drivers read them.
TEST(VornInterpolate2, CutsThroughAMiddleTermOfAFunctionNoHypothesisHolds) {
  Expression s = var("s"), y = var("y"), b = var("b");
  Expression fb = eApplication("f", {b});
  Predicate sy = le(plus(s, 1), y), ys = le(y, s), sb = eq(s, b), fb3 = le(fb, K(3));
  Proof fsfb = prEqCong("f", {prHypothesis(sb)});
  Proof detour = prEqTrans(fsfb, prEqSymm(fsfb));  // f(s) = f(s)
  Proof root = prLeqLinear(1, prLeqLinear(1, prHypothesis(sy), 1, prHypothesis(ys)), 1, prLeqEq(detour));
  std::vector<Predicate> hyps{sy, ys, sb};
  std::vector<int> parts{0, 1, 2};
  ASSERT_EQ(proofcheck::check_refutation(root, [&](Predicate l) {
              return std::find(hyps.begin(), hyps.end(), l) != hyps.end();
            }),
            "");
  std::vector<std::pair<Predicate, int>> cube{{sy, 0}, {ys, 1}, {sb, 2}, {fb3, 2}};
  I2::Interpolator it = I2::create_cuts(hyps, parts, root, [&] { return cube; });
  std::vector<Predicate> itps = I2::interpolate_cuts(it, 2, [](Predicate p) { return p; });
  ASSERT_EQ(itps.size(), 2u);
  expect_interpolant({sy}, {ys, sb}, itps[0]);
  expect_interpolant({sy, ys}, {sb}, itps[1]);
}

// y = x from x <= y and y <= x, where y is A's and x is shared: the bound
// that gamma takes on B's shares (u <= v) follows from B only together with
// u = v, which A supplies through rho; gamma holds it as that implication.
// A = {u = v, v <= y, y <= u, y != x}, B = {x <= v, v <= x, 0 <= u}; the
// last literal is not used, but puts u on both sides.
TEST(VornInterpolate2, ArithmeticEqualityWhoseBoundsNeedFactsOfA) {
  Expression u = var("u"), v = var("v"), x = var("x"), y = var("y");
  Predicate uv = eq(u, v), vy = le(v, y), yu = le(y, u), nyx = ne(y, x), xv = le(x, v), vx = le(v, x);
  Expression zero = K(0);
  Predicate u0 = le(zero, u);
  Proof huv = prHypothesis(uv), hvy = prHypothesis(vy), hyu = prHypothesis(yu), hnyx = prHypothesis(nyx),
        hxv = prHypothesis(xv), hvx = prHypothesis(vx);
  Proof xy = prLeqLinear(1, hxv, 1, hvy);  // 0 <= y - x
  Proof uvLeq = prLeqEq(huv);              // 0 <= v - u
  Proof ux = prLeqLinear(1, uvLeq, 1, hvx);
  Proof yx = prLeqLinear(1, hyu, 1, ux);   // 0 <= x - y
  Predicate lxy = le(x, y), lyx = le(y, x);
  Proof r1 = prLeqRewrite(lxy, xy);
  Proof r2 = prLeqRewrite(lyx, yx);
  Proof yEqX = prEqLeq(r1, r2);
  Proof root = prContra(yEqX, hnyx);
  std::vector<Predicate> hyps{uv, vy, yu, nyx, xv, vx, u0};
  ASSERT_EQ(proofcheck::check_refutation(root, [&](Predicate l) {
              return std::find(hyps.begin(), hyps.end(), l) != hyps.end();
            }),
            "");
  I2::Interpolator it = I2::create(hyps, root);
  expect_interpolant({uv, vy, yu, nyx}, {xv, vx, u0}, I2::interpolate(it, {0, 3}));
}

// g(t, t) nested 30 deep over x and over y, a transitivity chain nested
// 100,000 deep, and congruences nested 100,000 deep chained through a middle
// term that applies A's function to B's symbol: their proofs share or nest
// heavily, and interpolation stays fast and off the C stack.
TEST(VornInterpolate2, LargeProofs) {
  Expression x = var("x"), y = var("y");
  auto [t, u] = eqcubes::g_towers(x, y, 30);
  Predicate e = eq(x, y), d = ne(t, u);
  Proof p = eqcubes::refute({e, d});
  ASSERT_FALSE(p.is_null());
  WindowChecks w;
  w.add({"tower", {e, d}, p});
  w.run();

  // A transitivity chain nested 100,000 deep: x = y, then alternately y = x
  // and x = y again, refuting x != y.
  Expression z = var("z");
  Predicate xz = eq(x, z), zx = eq(z, x), dz = ne(x, z);
  Proof hxz = prHypothesis(xz), hzx = prHypothesis(zx);
  Proof q = hxz;  // proves x = z after an even number of steps, x = x after an odd one
  for (int i = 0; i < 100000; i++) q = prEqTrans(q, i % 2 == 0 ? hzx : hxz);
  q = prContra(q, prHypothesis(dz));
  EXPECT_EQ(proofcheck::check_refutation(q), "");
  // The interpolants nest one conjunction per step, too large to hand to z3;
  // the windows with x = z alone in A must still name exactly x and z.
  I2::Interpolator it = I2::create({xz, zx, dz}, q);
  for (std::pair<int, int> window : {std::pair{0, 0}, std::pair{0, 1}}) {
    dagsmt::Symbols s;
    s.add(I2::interpolate(it, window));
    EXPECT_EQ(s.names(), (std::set<std::string>{"x", "z"}));
  }

  // f^n(u) = f^n(w) from u = y and w = y, refuting A's f^n(u) != f^n(w):
  // the middle term f^n(y) applies A's f to B's y at every level, so the
  // transitivity step is read as n chained congruences, one inside the other.
  Expression u1 = var("u"), w1 = var("w");
  Predicate uy = eq(u1, y), wy = eq(w1, y);
  Expression fu = u1, fw = w1;
  Proof pu = prHypothesis(uy), pw = prHypothesis(wy);
  for (int i = 0; i < 100000; i++) {
    fu = eApplication("f", {fu});
    fw = eApplication("f", {fw});
    pu = prEqCong("f", {pu});
    pw = prEqCong("f", {pw});
  }
  Predicate dn = ne(fu, fw);
  Proof wu = prEqSymm(pw);
  Proof same = prEqTrans(pu, wu);
  Proof hn = prHypothesis(dn);
  Proof r = prContra(same, hn);
  I2::Interpolator nested = I2::create({uy, wy, dn}, r);
  dagsmt::Symbols names;
  names.add(I2::interpolate(nested, {2, 2}));
  EXPECT_EQ(names.names(), (std::set<std::string>{"u", "w"}));
}

}  // namespace
