// Theory proofs: interning, the rebuilding and visiting walks, printing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "VornProof.h"

namespace {

using namespace VornDag;
using namespace VornProof;

// A set of variables and literals for each test to build proofs from.
struct Terms {
  Expression x = eVariable("x");
  Expression y = eVariable("y");
  Expression z = eVariable("z");
  Predicate xy = pEquality(x, y);
  Predicate yz = pEquality(y, z);
  Predicate leq = pLeq(x, y);
};

// The id the next new proof node gets.
int32_t next_id() {
  // The static counter makes each probe's atom new, so its hypothesis always gets a fresh id, and
  // that id plus one is the next node's id. Each call uses up one id itself, which the counts
  // below allow for.
  static int fresh = 0;
  return prHypothesis(pAtom("VornProofTest.fresh" + std::to_string(fresh++))).id() + 1;
}

TEST(VornProof, InterningReturnsTheSameHandle) {
  Terms t;
  Proof h1 = prHypothesis(t.xy);
  Proof h2 = prHypothesis(t.yz);
  Proof tr = prEqTrans(h1, h2);
  // Trace: this probe takes id k and returns k + 1. The rebuilt hypotheses and the EqTrans are
  // found again. The first LeqLinear is new and takes k + 1, and its twin is found. The second
  // probe takes k + 2 and returns k + 3 = before + 2.
  int32_t before = next_id();
  EXPECT_EQ(prHypothesis(pEquality(t.x, t.y)), h1);
  EXPECT_EQ(prEqTrans(h1, h2), tr);
  EXPECT_EQ(prLeqLinear(2, h1, 3, h2), prLeqLinear(2, h1, 3, h2));
  int32_t after = next_id();
  EXPECT_EQ(after, before + 2);  // only the LeqLinear node and the probe are new
  // Rules, premise order and coefficients all distinguish nodes.
  EXPECT_NE(prEqTrans(h2, h1), tr);
  EXPECT_NE(prContra(h1, h2), tr);
  EXPECT_NE(prLeqLinear(3, h1, 2, h2), prLeqLinear(2, h1, 3, h2));
  EXPECT_NE(prEqRefl(t.x), prLeqRefl(t.x));
  EXPECT_NE(prLeqRewrite(t.leq, h1), prLeqRewrite(pLeq(t.y, t.x), h1));
}

// Enough nodes of every kind to make the store grow many times over: built
// again afterwards, each is found (no new id) and reads back its fields.
TEST(VornProof, InterningHoldsAsTheStoreGrows) {
  Terms t;
  const int n = 60000;
  Proof h = prHypothesis(t.leq);
  std::vector<Proof> built;
  Proof prev = h;
  for (int i = 0; i < n; i++) {
    // Each unit depends on the previous one, so every round makes new nodes; round 0 also gives a
    // zero coefficient.
    Proof unit = prLeqLinear(1, prev, 1, h);
    Proof scaled = prLeqLinear(i, unit, 2, prev);
    Proof cong = prEqCong("f" + std::to_string(i % 7), {unit, scaled, prev});
    // Each rewrite carries its own literal x <= i, which keeps rewrites from different rounds
    // apart.
    Proof rewrite = prLeqRewrite(pLeq(t.x, eConstant(Num(i))), scaled);
    built.insert(built.end(), {unit, scaled, cong, rewrite});
    prev = unit;
  }
  int32_t before = next_id();
  prev = h;
  for (int i = 0; i < n; i++) {
    Proof unit = prLeqLinear(1, prev, 1, h);
    Proof scaled = prLeqLinear(i, unit, 2, prev);
    Proof cong = prEqCong("f" + std::to_string(i % 7), {unit, scaled, prev});
    Proof rewrite = prLeqRewrite(pLeq(t.x, eConstant(Num(i))), scaled);
    ASSERT_EQ(unit, built[4 * i]);
    ASSERT_EQ(scaled, built[4 * i + 1]);
    ASSERT_EQ(cong, built[4 * i + 2]);
    ASSERT_EQ(rewrite, built[4 * i + 3]);
    prev = unit;
  }
  EXPECT_EQ(next_id(), before + 1);  // only the probe is new
  // Fields read back from the last round: the coefficients, the first premise, the symbol, the
  // premise list and the literal. A single-premise rule reports a null second premise, and a
  // hypothesis has no premises.
  const int i = n - 1;
  const Proof scaled = built[4 * i + 1], cong = built[4 * i + 2], rewrite = built[4 * i + 3];
  EXPECT_EQ(scaled.rule(), Rule::LeqLinear);
  EXPECT_EQ(scaled.c1(), i);
  EXPECT_EQ(scaled.c2(), 2);
  EXPECT_EQ(scaled.p1(), built[4 * i]);
  EXPECT_EQ(built[4 * i].c1(), 1);
  EXPECT_EQ(cong.symbol(), "f" + std::to_string(i % 7));
  EXPECT_EQ(cong.premises().size(), 3u);
  EXPECT_EQ(cong.p2(), scaled);
  EXPECT_EQ(rewrite.literal(), pLeq(t.x, eConstant(Num(i))));
  EXPECT_EQ(rewrite.p1(), scaled);
  EXPECT_TRUE(rewrite.p2().is_null());
  EXPECT_EQ(h.literal(), t.leq);
  EXPECT_TRUE(h.premises().empty());
}

// Tens of thousands of steps on one newest premise, then each built again:
// by then the first have long left the newest ids, the last have not; each
// is found again and no two are confused.
TEST(VornProof, ManyStepsOnOnePremise) {
  Terms t;
  Proof h = prHypothesis(t.leq);
  Proof hub = prEqSymm(prHypothesis(t.xy));
  const int n = 30000;
  std::vector<Proof> built;
  for (int i = 0; i < n; i++) {
    // Every node here sits on the same premises h and hub and differs only by coefficient or
    // symbol, so lookups must tell many such nodes apart.
    built.push_back(prLeqLinear(i + 2, h, 1, hub));
    built.push_back(prEqCong("g" + std::to_string(i), {h, hub}));
  }
  int32_t before = next_id();
  for (int i = 0; i < n; i++) {
    ASSERT_EQ(prLeqLinear(i + 2, h, 1, hub), built[2 * i]);
    ASSERT_EQ(prEqCong("g" + std::to_string(i), {h, hub}), built[2 * i + 1]);
    ASSERT_EQ(built[2 * i].c1(), i + 2);
    ASSERT_EQ(built[2 * i + 1].symbol(), "g" + std::to_string(i));
  }
  EXPECT_EQ(next_id(), before + 1);  // only the probe is new
  // All 60000 nodes were new and made in order, so their ids form one unbroken run.
  for (int i = 1; i < 2 * n; i++) ASSERT_EQ(built[i].id(), built[i - 1].id() + 1);
}

// The symbol and the length of the premise list each distinguish congruence nodes; a one-premise
// list is not the same node as a two-premise list.
TEST(VornProof, CongruenceListsOfDifferentLength) {
  Terms t;
  Proof h = prHypothesis(t.xy);
  Proof one = prEqCong("f", {h});
  Proof two = prEqCong("f", {h, h});
  EXPECT_NE(one, two);
  EXPECT_NE(prEqCong("g", {h}), one);
  EXPECT_EQ(prEqCong("f", {h, h}), two);
  EXPECT_EQ(two.premises().size(), 2u);
}

// A new node takes the id right after the last one made.
TEST(VornProof, IdsFollowCreationOrder) {
  Terms t;
  Proof a = prHypothesis(pEquality(t.z, t.x));
  Proof b = prEqSymm(a);
  Proof c = prEqTrans(b, a);
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_EQ(c.id(), b.id() + 1);
}

// map with prHypothesis rebuilds every hypothesis as itself, so the whole proof comes back as an
// equal handle across every rule used here.
TEST(VornProof, MapWithHypothesisIsIdentity) {
  Terms t;
  Proof h1 = prHypothesis(t.xy), h2 = prHypothesis(t.yz);
  Proof p = prContra(prEqTrans(h1, prEqCong("f", {h2, prEqRefl(t.x)})), prHypothesis(pNot(t.xy)));
  EXPECT_EQ(VornProof::map(prHypothesis, p), p);
  Proof q = prLeqRewrite(t.leq, prLeqLinear(1, prLeqEq(h1), 2, prLeqRefl(t.z)));
  EXPECT_EQ(VornProof::map(prHypothesis, q), q);
}

// Second premise before the first (recursively), EqCong lists in order, each
// hypothesis once.
TEST(VornProof, MapVisitsInItsOrderAndRebuilds) {
  Terms t;
  Predicate a = pEquality(t.x, t.z), b = pEquality(t.z, t.y), c = pEquality(t.y, t.y);
  Proof ha = prHypothesis(a), hb = prHypothesis(b), hc = prHypothesis(c);
  Proof p = prEqTrans(prEqCong("g", {ha, hb}), prEqTrans(hc, ha));
  std::vector<Predicate> seen;
  Proof r = VornProof::map(
      [&](Predicate l) {
        seen.push_back(l);
        return prEqSymm(prHypothesis(l));
      },
      p);
  // Trace: the outer EqTrans visits its second premise EqTrans(hc, ha) first, whose second premise
  // gives a and whose first gives c. EqCong then meets ha, already seen, and hb, which gives b.
  // The rebuilt proof reuses the single result for ha in both places.
  EXPECT_EQ(seen, (std::vector<Predicate>{a, c, b}));
  Proof sa = prEqSymm(ha), sb = prEqSymm(hb), sc = prEqSymm(hc);
  EXPECT_EQ(r, prEqTrans(prEqCong("g", {sa, sb}), prEqTrans(sc, sa)));
}

TEST(VornProof, MapRebuildsEveryRule) {
  Terms t;
  Proof h = prHypothesis(t.leq);
  // NegLeqInt comes from internal, and the rebuild must keep it like the other rules. LeqRewrite
  // keeps its literal x <= z, since only hypotheses pass through the function.
  Proof n = internal::prNegLeqInt(h);
  Proof p = prContraLeq(prLeqRewrite(pLeq(t.x, t.z), prLeqLinear(1, n, 1, prLeqEq(prEqLeq(h, h)))));
  Predicate other = pLeq(t.z, t.x);
  Proof r = VornProof::map([&](Predicate) { return prHypothesis(other); }, p);
  Proof h2 = prHypothesis(other);
  EXPECT_EQ(r, prContraLeq(prLeqRewrite(pLeq(t.x, t.z),
                                        prLeqLinear(1, internal::prNegLeqInt(h2), 1, prLeqEq(prEqLeq(h2, h2))))));
}

TEST(VornProof, MapPropagatesFailures) {
  Terms t;
  Proof p = prEqTrans(prHypothesis(t.xy), prHypothesis(t.yz));
  // An exception thrown by the function escapes map; not_found is expected to be caught as a
  // Fatal.
  EXPECT_THROW(VornProof::map([](Predicate) -> Proof { throw VornFail::not_found(); }, p), VornFail::Fatal);
}

TEST(VornProof, HypothesesListedOnceInFirstVisitOrder) {
  Terms t;
  Predicate a = pEquality(t.x, t.z), b = pEquality(t.z, t.y), d = pNot(pEquality(t.x, t.y));
  Proof ha = prHypothesis(a), hb = prHypothesis(b);
  Proof eq = prEqTrans(prEqTrans(ha, hb), prEqSymm(prEqTrans(ha, hb)));
  Proof p = prContra(prEqTrans(eq, prEqCong("f", {hb, ha})), prHypothesis(d));
  // list_of_hyps visits the first premise first, unlike map. a and b come from eq, the repeated
  // EqTrans(ha, hb) and the EqCong add nothing, and d comes last from Contra's second premise.
  // iter calls its function once per distinct hypothesis, 3 times here.
  EXPECT_EQ(list_of_hyps(p), (std::vector<Predicate>{a, b, d}));
  int calls = 0;
  iter([&](Predicate) { calls++; }, p);
  EXPECT_EQ(calls, 3);
  // A proof without hypotheses, such as EqRefl, lists none.
  EXPECT_TRUE(list_of_hyps(prEqRefl(t.x)).empty());
}

TEST(VornProof, PrefixText) {
  Terms t;
  Proof hx = prHypothesis(t.xy), hz = prHypothesis(t.yz);
  Expression fx = eApplication("f", {t.x});
  struct Case {
    Proof p;
    const char* to_string;
    const char* printed;
  } cases[] = {
      {hx, "(= x y)", "(= x y)"},
      {prEqRefl(fx), "(EqRefl f[x ])", "(EqRefl f[x ])"},
      {prEqTrans(hx, prEqSymm(hz)), "(EqTrans (= x y) (EqSymm (= y z)))", "(EqTrans (= x y) (EqSymm (= y z)))"},
      {prEqCong("f", {hx, hz}), "(EqCong f ,(= x y),(= y z))", "(EqCong f (= x y) (= y z) )"},
      {prEqCong("f", {}), "(EqCong f )", "(EqCong f )"},
      {prLeqLinear(2, prHypothesis(t.leq), -1, prLeqRefl(t.z)), "(LeqLinear 2 (<= x y) -1 (LeqRefl z))",
       "(LeqLinear 2 (<= x y) -1 (LeqRefl z))"},
      {prLeqRewrite(t.leq, prLeqEq(hx)), "(LeqRewrite (<= x y) (LeqEq (= x y)))",
       "(LeqRewrite (<= x y) (LeqEq (= x y)))"},
      {prContraLeq(internal::prNegLeqInt(hx)), "(ContraLeq (NegLeqInt (= x y)))",
       "(ContraLeq (NegLeqInt (= x y)))"},
  };
  // toString and print agree except on EqCong premises: toString puts a comma before each, and
  // print puts a space after each. With no premises both give "(EqCong f )".
  for (const Case& c : cases) {
    EXPECT_EQ(VornProof::toString(c.p), c.to_string);
    std::ostringstream os;
    VornProof::print(os, c.p);
    EXPECT_EQ(os.str(), c.printed);
  }
}

// An equality chain nests transitivity steps as deep as it is long: the
// walks must not recurse on it.
TEST(VornProof, DeepChainsAreWalkedWithoutRecursion) {
  const int n = 100000;
  Terms t;
  Proof h = prHypothesis(pEquality(t.x, t.x));
  Proof p = h;
  // Each step nests the chain so far as the first premise, giving 99999 EqTrans levels over the
  // single hypothesis h.
  for (int i = 1; i < n; i++) p = prEqTrans(p, h);
  EXPECT_EQ(list_of_hyps(p).size(), 1u);
  // Since h is the only hypothesis, list_of_hyps finds one, and mapping it to itself returns the
  // same chain.
  EXPECT_EQ(VornProof::map(prHypothesis, p), p);
  Proof q = VornProof::map([&](Predicate) { return prEqRefl(t.x); }, p);
  // Only the hypotheses change, so the outermost step's second premise becomes EqRefl x.
  EXPECT_EQ(q.p2(), prEqRefl(t.x));
  std::string text = VornProof::toString(p);
  // Each level adds "(EqTrans " and " (= x x))", 18 characters, around the innermost 7-character
  // "(= x x)", so the length is 99999 * 18 + 7 = 1799989.
  EXPECT_EQ(text.size(), (n - 1) * std::string("(EqTrans  (= x x))").size() + std::string("(= x x)").size());
}

}  // namespace
