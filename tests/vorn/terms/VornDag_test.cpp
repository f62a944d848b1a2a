// Hash-consing: identity of equal contents, ids in creation order, the shared
// constants, contents round trips and the handle-keyed tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"

using namespace VornDag;

// These checks assume the constants are built before any other node, so the two predicate
// constants take predicate ids 0 and 1 and zero takes expression id 0. A default PredicateNode has
// the same contents as true, so pwr returns pTrue for it.
TEST(VornDag, SharedConstantsComeFirst) {
  EXPECT_EQ(pTrue().id(), 0);
  EXPECT_EQ(pFalse().id(), 1);
  EXPECT_EQ(eZero().id(), 0);
  EXPECT_EQ(eConstant(0), eZero());
  EXPECT_EQ(pwr(PredicateNode{}), pTrue());
  PredicateNode f;
  f.kind = PredKind::False;
  EXPECT_EQ(pwr(f), pFalse());
}

TEST(VornDag, EqualContentsGiveTheSameHandle) {
  Predicate a = pAtom("hc_a");
  Predicate b = pAtom("hc_b");
  EXPECT_EQ(pAnd({a, b}), pAnd({a, b}));
  // Argument order is part of a node's contents, so the two orders give two different nodes.
  EXPECT_NE(pAnd({a, b}), pAnd({b, a}));
  std::vector<Predicate> ab{a, b};
  // A named vector and a braced list with the same elements reach the same node.
  EXPECT_EQ(pAnd(ab), pAnd({a, b}));

  // Empty lists are ordinary predicates, different from the constants.
  Predicate and0 = pAnd({});
  Predicate or0 = pOr({});
  EXPECT_NE(and0, pTrue());
  EXPECT_NE(or0, pFalse());
  EXPECT_NE(and0, or0);

  // No normalisation.
  Expression x = eVariable("hc_x");
  EXPECT_NE(eSum({x}), x);
  EXPECT_NE(pNot(pNot(a)), a);
  // The double negation is kept as two nodes, and peeling both operands gives back the atom's own
  // handle.
  EXPECT_EQ(pNot(pNot(a)).operand().operand(), a);

  // f[] is not the variable f; a variable and an atom of one name are unrelated.
  Expression f0 = eApplication("hc_f", {});
  EXPECT_NE(f0, eVariable("hc_f"));
  EXPECT_EQ(f0.kind(), ExprKind::Application);
  EXPECT_TRUE(f0.args().empty());

  // Numbers compare by value, whatever computation produced them.
  Num n1(6);
  Num n2 = Num(12) / 2;
  // Num(12) / 2 and Num(6) are built in different ways but are equal, so the coefficient nodes
  // coincide and the lookup depends only on the value.
  EXPECT_EQ(eCoeff(n1, x), eCoeff(n2, x));
  EXPECT_NE(eCoeff(Num(-6), x), eCoeff(n1, x));
  EXPECT_EQ(eConstant(Num(1, 2) + Num(1, 2)), eConstant(1));

  // Bound-name lists compare by contents and order.
  Predicate body = pLeq(x, eZero());
  std::vector<std::string> xy1{"x", "y"}, xy2{"x", "y"}, yx{"y", "x"};
  EXPECT_EQ(pForall(xy1, body), pForall(xy2, body));
  EXPECT_NE(pForall(xy1, body), pForall(yx, body));
  EXPECT_EQ(pForall(xy1, body).names(), xy1);
}

// A repeated lookup creates nothing, so y's id comes right after x's. Predicate ids are counted
// apart from expression ids: q directly follows p even though expressions were made before q.
TEST(VornDag, IdsFollowCreationOrder) {
  Expression x = eVariable("ids_x");
  Expression again = eVariable("ids_x");
  Expression y = eVariable("ids_y");
  EXPECT_EQ(again, x);
  EXPECT_EQ(y.id(), x.id() + 1);

  Predicate p = pAtom("ids_p");
  Predicate q = pLeq(x, y);
  EXPECT_EQ(q.id(), p.id() + 1);
  // Each count equals the newest id plus one, so ids run densely from 0. pLeq(x, y) adds no
  // expression of its own.
  EXPECT_EQ(ExprHashcons::count(), static_cast<size_t>(y.id() + 1));
  EXPECT_EQ(PredHashcons::count(), static_cast<size_t>(q.id() + 1));
}

TEST(VornDag, AccessorsAndWrapRoundTrip) {
  Expression x = eVariable("rt_x");
  Expression fx = eApplication("rt_f", {x, eZero()});
  Predicate c = pEquality(fx, x);
  Expression ite = eIte(c, x, fx);
  Expression k = eCoeff(Num(-3), ite);
  Expression s = eSum({k, x});
  EXPECT_EQ(fx.name(), "rt_f");
  EXPECT_EQ(fx.args()[1], eZero());
  EXPECT_EQ(ite.cond(), c);
  EXPECT_EQ(ite.then_e(), x);
  EXPECT_EQ(ite.else_e(), fx);
  EXPECT_EQ(k.num(), -3);
  EXPECT_EQ(k.operand(), ite);
  // For each expression kind, unwrapping to contents and wrapping again looks up and returns the
  // same handle.
  for (Expression e : {x, fx, ite, k, s, eConstant(Num(7))}) EXPECT_EQ(wrap(unwrap(e)), e);

  Predicate a = pAtom("rt_a");
  std::vector<std::string> ns{"u"};
  for (Predicate p : {pTrue(), pFalse(), c, pLeq(x, fx), a, pNot(a), pImplies(a, c), pAnd({a, c}),
                      pOr({c}), pForall(ns, a)})
    EXPECT_EQ(pwr(unwrap(p)), p);
  EXPECT_EQ(pImplies(a, c).premise(), a);
  EXPECT_EQ(pImplies(a, c).conclusion(), c);
  EXPECT_EQ(pLeq(x, fx).left(), x);
  EXPECT_EQ(pLeq(x, fx).right(), fx);
}

// The nu_ prefix is not used anywhere else in this file, so the name starts unknown. The names of
// variables, applications and atoms are recorded, but names bound by pForall are not.
TEST(VornDag, NamesOfSymbolsAreKnown) {
  EXPECT_FALSE(name_used("nu_v"));
  eVariable("nu_v");
  eApplication("nu_f", {});
  pAtom("nu_a");
  std::vector<std::string> bound{"nu_bound"};
  pForall(bound, pTrue());
  EXPECT_TRUE(name_used("nu_v"));
  EXPECT_TRUE(name_used("nu_f"));
  EXPECT_TRUE(name_used("nu_a"));
  EXPECT_FALSE(name_used("nu_bound"));
}
