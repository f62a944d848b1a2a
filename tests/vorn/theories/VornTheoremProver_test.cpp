// Cube refuter: hand-made cubes for each path, and random mixed cubes
// (uninterpreted functions with difference bounds and general linear
// constraints, integer and rational) decided by case splits and compared
// with z3.  Every refutation is checked by the test-only proof checker with
// the cube literals as the only hypotheses allowed; every model is handed to
// z3 together with the cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VornFail.h"
#include "VornProof.h"
#include "VornTheoremProver.h"
#include "arith_terms.h"
#include "proof_check.h"
#include "z3_batch.h"

using namespace arithterms;
using VornDag::Num;
using VornProof::Proof;
using VornProof::Rule;
namespace TP = VornTheoremProver;

namespace {

Expression F(const std::string& f, Expression a) { return VornDag::eApplication(f, {a}); }
Expression G(Expression a, Expression b) { return VornDag::eApplication("g", {a, b}); }

TP::QueryOptions opts(bool integer, bool keep = true, bool skip = false, bool limit = false) {
  TP::QueryOptions o;
  o.limit_constants = limit;
  o.keep_model = keep;
  o.skip_model = skip;
  o.integer_solver = integer;
  return o;
}

Predicate cube_of(const std::vector<Predicate>& lits) {
  Predicate c = VornDag::pAnd(lits);
  Predicate no = VornDag::pFalse();
  return VornDag::pImplies(c, no);
}

// Every literal in partition 0 of 1.
Proof query1(const std::vector<Predicate>& lits, const TP::QueryOptions& o) {
  TP::LiteralIndex index(251);
  for (Predicate l : lits) index.replace(l, 0);
  Predicate p = cube_of(lits);
  return TP::query(p, {1, index}, o);
}

bool uses_rule(Proof root, Rule r) {
  std::vector<Proof> stack{root};
  std::set<int32_t> seen;
  while (!stack.empty()) {
    Proof p = stack.back();
    stack.pop_back();
    if (!seen.insert(p.id()).second) continue;
    if (p.rule() == r) return true;
    for (Proof q : p.premises()) stack.push_back(q);
  }
  return false;
}

std::string check(Proof p, const std::vector<Predicate>& cube) {
  std::set<int32_t> ids;
  for (Predicate l : cube) ids.insert(l.id());
  return proofcheck::check_refutation(p, [&](Predicate l) { return ids.count(l.id()) > 0; });
}

// ---------------------------------------------------------------------------
// SMT-LIB text with uninterpreted functions, over Int or Real.

std::string smt(Expression e) {
  switch (e.kind()) {
    case ExprKind::Constant: return smt_num(e.num());
    case ExprKind::Variable: return "v_" + e.name();
    case ExprKind::Application: {
      std::string s = "(f_" + e.name();
      for (Expression a : e.args()) s += " " + smt(a);
      return s + ")";
    }
    case ExprKind::Sum: {
      std::string s = "(+ 0";
      for (Expression x : e.args()) s += " " + smt(x);
      return s + ")";
    }
    case ExprKind::Coeff: return "(* " + smt_num(e.num()) + " " + smt(e.operand()) + ")";
    default: return "unsupported";
  }
}

std::string smt(Predicate p) {
  switch (p.kind()) {
    case PredKind::Leq: return "(<= " + smt(p.left()) + " " + smt(p.right()) + ")";
    case PredKind::Equality: return "(= " + smt(p.left()) + " " + smt(p.right()) + ")";
    case PredKind::Not: return "(not " + smt(p.operand()) + ")";
    default: return "unsupported";
  }
}

std::string prelude(bool integer, int nvars) {
  const char* s = integer ? "Int" : "Real";
  std::string r = std::string("(set-logic ") + (integer ? "QF_UFLIA" : "QF_UFLRA") + ")\n";
  for (int i = 0; i < nvars; ++i) r += "(declare-const v_x" + std::to_string(i) + " " + s + ")\n";
  r += std::string("(declare-fun f_f (") + s + ") " + s + ")\n";
  r += std::string("(declare-fun f_h (") + s + ") " + s + ")\n";
  r += std::string("(declare-fun f_g (") + s + " " + s + ") " + s + ")\n";
  return r;
}

std::string asserts(const std::vector<Predicate>& lits) {
  std::string s;
  for (Predicate l : lits) s += "(assert " + smt(l) + ")\n";
  return s;
}

// The model as assertions: each variable and application term equals its value.
std::string model_asserts(const TP::Counterexample& m) {
  std::string s;
  for (const auto& [t, v] : m) s += "(assert (= " + smt(t) + " " + smt_num(v) + "))\n";
  return s;
}

// ---------------------------------------------------------------------------
// Hand-made cubes.

TEST(VornTheoremProver, EqualitiesAloneContradictADisequality) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Predicate a = Eq(x, y), b = Eq(y, z), c = Ne(x, z), d = Le(x, PlusK(z, 4));
  for (bool integer : {true, false}) {
    std::vector<Predicate> cube{a, b, c, d};
    Proof p = query1(cube, opts(integer));
    EXPECT_EQ(check(p, cube), "");
    EXPECT_EQ(p.rule(), Rule::Contra);
    for (Rule r : {Rule::LeqEq, Rule::EqLeq, Rule::LeqLinear, Rule::LeqRewrite})
      EXPECT_FALSE(uses_rule(p, r)) << VornProof::toString(p);
  }
}

TEST(VornTheoremProver, ArithmeticEqualityReachesTheEqualitySolver) {
  const Expression x = V("x"), y = V("y");
  const Expression fx = F("f", x), fy = F("f", y);
  const Predicate a = Le(x, y), b = Le(y, x), c = Ne(fx, fy);
  for (bool integer : {true, false}) {
    std::vector<Predicate> cube{a, b, c};
    Proof p = query1(cube, opts(integer));
    EXPECT_EQ(check(p, cube), "");
    EXPECT_TRUE(uses_rule(p, Rule::EqLeq)) << VornProof::toString(p);
  }
}

TEST(VornTheoremProver, UnionOfArithmeticClassesReachesTheArithmeticSolver) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Expression y1 = PlusK(y, 1);
  // x = y, y + 1 <= x; and a chain x = z, z = y with y + 1 <= x.
  const std::vector<std::vector<Predicate>> cubes{
      {Eq(x, y), Le(y1, x)},
      {Le(y1, x), Eq(x, z), Eq(z, y)},
  };
  for (bool integer : {true, false})
    for (const auto& cube : cubes) {
      Proof p = query1(cube, opts(integer));
      EXPECT_EQ(check(p, cube), "");
      EXPECT_TRUE(uses_rule(p, Rule::LeqEq)) << VornProof::toString(p);
    }
}

// The class-to-term entry must follow the root of each union: here the
// union x = y is followed in the same step by the union with f(y)'s class.
TEST(VornTheoremProver, EntryWrittenForTheRootOfEachUnion) {
  const Expression x = V("x"), y = V("y");
  const Expression fy = F("f", y), fx = F("f", x);
  const Expression fx1 = PlusK(fx, 1);
  for (bool integer : {true, false}) {
    std::vector<Predicate> cube{Eq(x, fy), Eq(x, y), Le(fx1, x)};
    Proof p = query1(cube, opts(integer));
    EXPECT_EQ(check(p, cube), "");
  }
}

TEST(VornTheoremProver, IntegerModeRefutesWhatDifferenceBoundsCannotSay) {
  const Expression x = V("x"), y = V("y"), z = V("z");
  const Expression xy = Plus(x, y);
  const Expression fxy = F("f", xy), fz = F("f", z);
  const std::vector<std::vector<Predicate>> cubes{
      {Le(xy, K(0)), Le(K(1), x), Le(K(1), y)},
      // a sum that only occurs as an equality side
      {Eq(z, xy), Le(y, K(0)), Le(x, K(0)), Le(K(1), z)},
      // and as an argument
      {Eq(z, xy), Ne(fxy, fz)},
  };
  for (const auto& cube : cubes) {
    Proof p = query1(cube, opts(true));
    EXPECT_EQ(check(p, cube), "");
  }
}

TEST(VornTheoremProver, NoIntegerModelIsAClearFailure) {
  const Expression x = V("x");
  const Expression x2 = Times(2, x);
  std::vector<Predicate> cube{Le(K(1), x2), Le(x2, K(1))};
  try {
    query1(cube, opts(true));
    FAIL() << "no failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_NE(f.render().find("beyond what the integer solver decides"), std::string::npos) << f.render();
  }
  // Over the rationals x = 1/2.
  TP::last_counterexample.clear();
  EXPECT_THROW(query1(cube, opts(false)), TP::Failed);
  ASSERT_EQ(TP::counterexample().size(), 1u);
  EXPECT_EQ(TP::counterexample()[0].second, Num(1, 2));
}

TEST(VornTheoremProver, ConsistentCubeStoresACheckedModel) {
  const Expression x = V("x"), a = V("a"), b = V("b"), c = V("c");
  const Expression fa = F("f", a), f3 = F("f", K(3));
  const std::vector<Predicate> cube{Le(K(2), x), Le(x, K(5)), Ne(a, b), Eq(fa, c), Eq(f3, x)};
  for (bool integer : {true, false}) {
    TP::last_counterexample.clear();
    EXPECT_THROW(query1(cube, opts(integer)), TP::Failed);
    TP::Counterexample m = TP::counterexample();
    std::map<std::string, Num> val;
    for (const auto& [t, v] : m) {
      EXPECT_TRUE(t.kind() == ExprKind::Variable || t.kind() == ExprKind::Application);
      val[VornDag::ExpressionOps::toString(t)] = v;
    }
    ASSERT_EQ(val.size(), 6u);  // x a b c f(a) f(3)
    const Num vx = val[VornDag::ExpressionOps::toString(x)];
    EXPECT_TRUE(vx >= 2 && vx <= 5);
    EXPECT_EQ(val[VornDag::ExpressionOps::toString(f3)], vx);
    // The three classes without arithmetic terms: consecutive integers above.
    std::set<Num> others{val["a"], val["b"], val[VornDag::ExpressionOps::toString(c)]};
    EXPECT_EQ(val[VornDag::ExpressionOps::toString(fa)], val[VornDag::ExpressionOps::toString(c)]);
    ASSERT_EQ(others.size(), 3u);
    mpz_class fl;
    mpz_fdiv_q(fl.get_mpz_t(), vx.get_num_mpz_t(), vx.get_den_mpz_t());
    Num next = Num(fl) + 1;
    // 3 sits in an arithmetic class too, so the fresh values start above both.
    if (next <= 3) next = 4;
    for (const Num& v : others) EXPECT_EQ(v, next++);
  }
}

TEST(VornTheoremProver, ModelFlagsKeepOrLeaveTheLastModel) {
  const Expression x = V("x"), y = V("y");
  const std::vector<Predicate> cube{Le(x, y)};
  const TP::Counterexample marker{{V("marker"), Num(7)}};
  struct Row {
    bool keep, skip, stored;
  };
  for (Row r : {Row{true, false, true}, Row{false, false, false}, Row{true, true, false}, Row{false, true, false}}) {
    TP::last_counterexample = marker;
    EXPECT_THROW(query1(cube, opts(true, r.keep, r.skip)), TP::Failed);
    EXPECT_EQ(TP::counterexample() != marker, r.stored) << r.keep << r.skip;
  }
}

TEST(VornTheoremProver, ConstantLimitWidensUntilTheModelHolds) {
  const Expression x = V("x"), y = V("y");
  const Expression y100 = PlusK(y, 100), x50 = PlusK(x, -50);
  const std::vector<Predicate> sat{Le(x, y100), Le(y, x50), Ne(x, y)};
  const std::vector<Predicate> unsat{Le(x, y100), Le(PlusK(y, 101), x)};
  for (bool integer : {true, false}) {
    TP::last_counterexample.clear();
    EXPECT_THROW(query1(sat, opts(integer, true, false, true)), TP::Failed);
    EXPECT_EQ(TP::counterexample().size(), 2u);
    Proof p = query1(unsat, opts(integer, true, false, true));
    EXPECT_EQ(check(p, unsat), "");
  }
}

// Three integers in [0, 1] that the model would keep apart: the solver asks
// to split on the reverse of one of the box's own inequalities.
TEST(VornTheoremProver, CaseSplitNamesTheAskingLiteral) {
  const Expression zero = K(0), one = K(1);
  std::vector<Predicate> cube;
  for (const char* n : {"x", "y", "z"}) {
    Expression v = V(n);
    cube.push_back(Le(zero, v));
    cube.push_back(Le(v, one));
  }
  TP::LiteralIndex index(251);
  for (size_t i = 0; i < cube.size(); ++i) index.add(cube[i], static_cast<int32_t>(10 + i));
  for (int32_t pc : {1, 6}) {
    try {
      TP::query(cube_of(cube), {pc, index}, opts(true));
      FAIL() << "no split";
    } catch (const TP::Split& s) {
      ASSERT_EQ(s.atom.kind(), PredKind::Leq);
      size_t asker = static_cast<size_t>(s.literal_index - 10);
      ASSERT_LT(asker, cube.size());
      EXPECT_EQ(s.atom, Le(cube[asker].right(), cube[asker].left()));
    }
  }
  // With skip_model there is no model to build, so no split either.
  EXPECT_THROW(query1(cube, opts(true, true, true)), TP::Failed);
}

// A long chain of equalities between arithmetic terms: the proof nests one
// transitivity step per link and is repaired without deep recursion.
TEST(VornTheoremProver, LongEqualityChain) {
  const int n = 20000;
  std::vector<Expression> xs;
  for (int i = 0; i <= n; ++i) xs.push_back(V("c" + std::to_string(i)));
  std::vector<Predicate> cube;
  for (int i = 0; i < n; ++i) cube.push_back(Eq(xs[i], xs[i + 1]));
  Expression last1 = PlusK(xs[n], 1);
  cube.push_back(Le(last1, xs[0]));
  Proof p = query1(cube, opts(true));
  EXPECT_EQ(check(p, cube), "");
}

TEST(VornTheoremProver, RefuteKeepsTheCallersNegatedLiteral) {
  const Expression x = V("x"), y = V("y");
  const Predicate le = Le(x, y);
  const Predicate nle = VornDag::pNot(le);
  const std::vector<Predicate> lits{nle, le};
  for (bool integer : {true, false}) {
    Proof p = TP::refute(lits, {1, [](Predicate) { return 0; }}, opts(integer));
    std::vector<Predicate> hyps = VornProof::list_of_hyps(p);
    std::sort(hyps.begin(), hyps.end(), [](Predicate a, Predicate b) { return a.id() < b.id(); });
    std::vector<Predicate> want{le, nle};
    std::sort(want.begin(), want.end(), [](Predicate a, Predicate b) { return a.id() < b.id(); });
    EXPECT_EQ(hyps, want);
    EXPECT_EQ(check(p, lits), "");
  }
}

TEST(VornTheoremProver, ElimNegLeqRewritesAndIndexes) {
  const Expression x = V("x"), y = V("y");
  const Predicate le = Le(x, y);
  const Predicate nle = VornDag::pNot(le);
  const Predicate eq = Eq(x, y);
  const Expression one = K(1);
  const Expression y1 = VornDag::eSum({y, one});
  const Predicate want = Le(y1, x);
  auto index_of = [&](Predicate p) { return p == nle ? 5 : 3; };
  for (int32_t pc : {1, 4}) {
    TP::NegLeqElim r = TP::elim_neg_leq({nle, eq}, pc, index_of);
    ASSERT_EQ(r.literals, (std::vector<Predicate>{want, eq}));
    ASSERT_TRUE(r.hyps.mem(want));
    EXPECT_EQ(r.hyps.find(want), VornProof::prHypothesis(nle));
    EXPECT_FALSE(r.hyps.mem(eq));
    EXPECT_EQ(r.index.find(want), pc == 1 ? 0 : 5);
    EXPECT_EQ(r.index.find(eq), pc == 1 ? 0 : 3);
  }
}

TEST(VornTheoremProver, FindArithRecordsTermsOfEqualityContexts) {
  const Expression x = V("x"), y = V("y"), z = V("z"), w = V("w");
  const Expression x1 = PlusK(x, 1), z2 = Times(2, z), k3 = K(3);
  const Expression fx1 = F("f", x1), gz2 = F("g", z2);
  const Expression yz2 = Plus(y, z2);
  const Expression hw = F("h", w);
  const Expression hw1 = PlusK(hw, 1);
  const Expression fz = F("f", z);
  const std::vector<Predicate> lits{
      Eq(fx1, y),       // x + 1 (argument)
      Le(z2, w),        // nothing: arithmetic sides
      Ne(k3, gz2),      // 3, then 2z inside g
      Eq(x, yz2),       // y + 2z; its summand 2z is not an equality context
      Le(hw1, fz),      // nothing: w and z are variables
      Eq(fx1, x1),      // x + 1 again: recorded once
  };
  EXPECT_EQ(TP::find_arith(lits), (std::vector<Expression>{yz2, z2, k3, x1}));
}

TEST(VornTheoremProver, OrderAndLookups) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, y), b = Le(PlusK(y, 1), x);
  TP::LiteralIndex index(251);
  index.add(a, 2);
  index.add(b, 0);
  Proof p = TP::query(cube_of({a, b}), {3, index}, opts(true));
  EXPECT_EQ(check(p, {a, b}), "");
  // A literal the index lacks.
  TP::LiteralIndex partial(251);
  partial.add(a, 0);
  try {
    TP::query(cube_of({a, b}), {3, partial}, opts(true));
    FAIL() << "no failure";
  } catch (const VornFail::Fatal& f) {
    EXPECT_TRUE(f.is("Not_found"));
  }
}

TEST(VornTheoremProver, UnsupportedFormsAreMatchFailures) {
  const Expression x = V("x"), y = V("y");
  const Predicate a = Le(x, y);
  const Predicate atom = VornDag::pAtom("q");
  TP::LiteralIndex index(251);
  auto expect = [](const std::function<void()>& f, const std::string& where) {
    try {
      f();
      ADD_FAILURE() << "no failure, " << where;
    } catch (const VornFail::Fatal& e) {
      EXPECT_EQ(e.render(), "Match_failure(\"vornTheoremProver\", " + where + ")");
    }
  };
  expect([&] { TP::query(a, {1, index}, opts(true)); }, "94, 14");
  expect([&] { TP::query(cube_of({a, atom}), {1, index}, opts(true)); }, "77, 6");
  expect([&] { TP::find_arith({atom}); }, "77, 6");
}

// ---------------------------------------------------------------------------
// Random cubes against z3.

struct Gen {
  std::mt19937 rng;
  bool integer;
  int nvars = 3;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  Expression atom() {
    Expression x = V("x" + std::to_string(pick(nvars)));
    switch (pick(6)) {
      case 0: return F("f", x);
      case 1: {
        Expression fx = F("f", x);
        return F("f", fx);
      }
      case 2: {
        Expression y = V("x" + std::to_string(pick(nvars)));
        return G(x, y);
      }
      case 3: {
        Expression x1 = PlusK(x, pick(3) - 1);
        return F("h", x1);
      }
      default: return x;
    }
  }

  Expression eterm() {
    Expression a = atom();
    if (pick(4) == 0) return PlusK(a, pick(3) - 1);
    if (pick(8) == 0) return K(pick(3));
    return a;
  }

  // General linear literals are rarer over the integers, where a cube with
  // one may have only fractional rational models.
  Predicate literal() {
    switch (pick(integer ? 12 : 7)) {
      case 0:
      case 1: {
        Expression a = eterm(), b = eterm();
        return Eq(a, b);
      }
      case 2: {
        Expression a = eterm(), b = eterm();
        return Ne(a, b);
      }
      case 3: {  // bound on one atom
        Expression a = atom();
        Expression c = K(pick(5) - 2);
        return pick(2) ? Le(a, c) : Le(c, a);
      }
      case 4: {  // general linear: k1 a + k2 b <= c
        Expression a = atom(), b = atom();
        Expression ka = Times(pick(2) ? 2 : -1, a);
        Expression kb = Times(pick(3) + 1, b);
        Expression s = Plus(ka, kb);
        Expression c = K(pick(7) - 3);
        return Le(s, c);
      }
      default: {  // difference bound a <= b + c
        Expression a = atom(), b = atom();
        Expression bc = PlusK(b, pick(5) - 2);
        return Le(a, bc);
      }
    }
  }
};

// What the refuter decided for one cube after all its case splits.
struct Verdict {
  bool sat = false;                          // some branch has a checked model
  std::vector<std::string> z3_questions;     // each asked question ...
  std::vector<std::string> z3_expected;      // ... and its expected verdict
  std::string error;                         // a fault found on our side
  bool gave_up = false;                      // a branch had no integer model
};

std::string describe(const std::vector<Predicate>& cube) {
  std::string s;
  for (Predicate l : cube) s += VornDag::PredicateOps::toString(l) + "; ";
  return s;
}

// Decides cube, splitting where the refuter asks; returns true when a model
// was found.  Records the questions for z3.
bool decide(std::vector<Predicate> cube, bool integer, int depth, Verdict& v, std::mt19937& rng) {
  if (depth > 40) {
    v.error = "too many splits: " + describe(cube);
    return false;
  }
  TP::LiteralIndex index(251);
  std::set<int32_t> indexes;
  for (Predicate l : cube) {
    int32_t k = static_cast<int32_t>(rng() % 3);
    if (!index.mem(l)) index.add(l, k);
    indexes.insert(index.find(l));
  }
  try {
    // Half the queries start with a constant limit of 0 and widen it.
    const bool limit = rng() % 2 == 0;
    Proof p = TP::query(cube_of(cube), {3, index}, opts(integer, true, false, limit));
    std::string why = check(p, cube);
    if (!why.empty()) v.error = why + " in " + describe(cube);
    v.z3_questions.push_back(asserts(cube));
    v.z3_expected.push_back("unsat");
    return false;
  } catch (const TP::Failed&) {
    v.z3_questions.push_back(asserts(cube) + model_asserts(TP::counterexample()));
    v.z3_expected.push_back("sat");
    return true;
  } catch (const TP::Split& s) {
    Predicate a = s.atom;
    if (a.kind() != PredKind::Leq || !indexes.count(s.literal_index)) {
      v.error = "bad split " + VornDag::PredicateOps::toString(a) + " in " + describe(cube);
      return false;
    }
    std::vector<Predicate> yes = cube;
    yes.push_back(a);
    if (decide(yes, integer, depth + 1, v, rng)) return true;
    std::vector<Predicate> no = cube;
    if (integer) {
      Expression r1 = PlusK(a.right(), 1);
      no.push_back(Le(r1, a.left()));
    } else {
      no.push_back(Le(a.right(), a.left()));
      no.push_back(Ne(a.left(), a.right()));
    }
    return decide(no, integer, depth + 1, v, rng);
  } catch (const VornFail::Fatal& f) {
    // Allowed only for integer cubes outside difference logic (only the
    // general linear literals carry products).
    bool linear = std::any_of(cube.begin(), cube.end(), [](Predicate l) {
      return l.kind() == PredKind::Leq && l.left().kind() == ExprKind::Sum && l.left().args().size() == 2 &&
             l.left().args()[0].kind() == ExprKind::Coeff;
    });
    if (!integer || !linear || f.render().find("beyond what the integer solver decides") == std::string::npos)
      v.error = f.render() + " in " + describe(cube);
    v.gave_up = true;
    return false;
  }
}

void random_against_z3(bool integer, uint32_t seed, int count) {
  Gen g{std::mt19937(seed), integer};
  std::vector<std::string> questions, expected, origin;
  int sat = 0, unsat = 0, gaveup = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<Predicate> cube;
    // Every fourth cube starts with a box 0 <= x_i <= 1 on all variables:
    // the difference-bound model gives untied terms distinct values, so a
    // box has none without case splits.
    if (i % 4 == 0)
      for (int k = 0; k < g.nvars; ++k) {
        Expression x = V("x" + std::to_string(k));
        Expression zero = K(0), one = K(1);
        cube.push_back(Le(zero, x));
        cube.push_back(Le(x, one));
      }
    int n = 4 + g.pick(8);
    for (int k = 0; k < n; ++k) cube.push_back(g.literal());
    Verdict v;
    bool found = decide(cube, integer, 0, v, g.rng);
    ASSERT_EQ(v.error, "") << "seed " << seed << " cube " << i;
    // Each branch is asked on its own: an unsat branch must be unsat, a
    // model must extend to the branch's cube.  Together they decide the cube.
    if (found) ++sat;
    else if (v.gave_up) ++gaveup;
    else ++unsat;
    for (size_t k = 0; k < v.z3_questions.size(); ++k) {
      questions.push_back(v.z3_questions[k]);
      expected.push_back(v.z3_expected[k]);
      origin.push_back(describe(cube));
    }
  }
  std::vector<std::string> got = z3batch::check_all(prelude(integer, g.nvars), questions);
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(got[k], expected[k]) << "question " << k << " from cube " << origin[k] << "\n" << questions[k];
  // Both outcomes must be well represented, and giving up (only integer
  // cubes with general linear literals may) must not be the rule.
  EXPECT_GT(sat, count / 10);
  EXPECT_GT(unsat, count / 10);
  EXPECT_LT(gaveup, count / 3);
}

TEST(VornTheoremProverRandom, IntegerCubesAgreeWithZ3) {
  for (uint32_t seed : {1u, 2u}) random_against_z3(true, seed, 40);
}

TEST(VornTheoremProverRandom, RationalCubesAgreeWithZ3) {
  for (uint32_t seed : {11u, 12u}) random_against_z3(false, seed, 50);
}

}  // namespace
