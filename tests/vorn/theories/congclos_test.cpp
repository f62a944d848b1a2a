// Congruence closure: union direction, LIFO merges, use lists, explanation
// edges, callbacks, the stub layer and the named-callback registry.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "congclos.h"
#include "ml_alloc.h"
#include "ml_cong_intf.h"

namespace {

using Merges = std::vector<std::pair<int, int>>;

void record(void* user, int a, int b) { static_cast<Merges*>(user)->emplace_back(a, b); }

struct Recorded {
  CongClos cc;
  Merges merges;
  Recorded() { cc.setMergeCallback(record, &merges); }
};

// The explanation as a step-by-step climb: move the side whose edge is older
// until one node is the other's parent.
EqualityExplanation climb(const CongClos& cc, int x, int y) {
  for (;;) {
    const auto& nx = cc.nodes[x];
    const auto& ny = cc.nodes[y];
    int side;
    int n;
    if (ny.parent == x && y != x) {
      side = 0, n = y;
    } else if (nx.parent == y && x != y) {
      side = 1, n = x;
    } else {
      if (nx.parent == x) y = ny.parent;
      else if (ny.parent == y) x = nx.parent;
      else if (ny.time < nx.time) y = ny.parent;
      else x = nx.parent;
      continue;
    }
    const auto& e = cc.nodes[n];
    int kind = e.congruent ? 2 : side;
    return side == 0 ? EqualityExplanation{kind, e.reason_a, e.reason_b}
                     : EqualityExplanation{kind, e.reason_b, e.reason_a};
  }
}

TEST(CongClos, AtomsNeverMerge) {
  Recorded r;
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.cc.newAtom(), i);
  EXPECT_TRUE(r.merges.empty());
  EXPECT_EQ(r.cc.counter, 0);
  EXPECT_FALSE(r.cc.testEqual(0, 1));
}

TEST(CongClos, SecondEqualApplicationMergesIntoFirst) {
  Recorded r;
  int x = r.cc.newAtom();
  int f1 = r.cc.newApplication(7, {x});
  int f2 = r.cc.newApplication(7, {x});
  EXPECT_TRUE(r.cc.testEqual(f1, f2));
  EXPECT_EQ(r.merges, (Merges{{f1, f2}}));
  EXPECT_EQ(r.cc.getRep(f2), f1);
  EXPECT_TRUE(r.cc.nodes[f2].congruent);
}

TEST(CongClos, UseListKeepsRepeats) {
  CongClos cc;
  int x = cc.newAtom();
  int g = cc.newApplication(0, {x, x});
  EXPECT_EQ(cc.nodes[x].uses, (std::vector<int>{g, g}));
  // Use lists move wholesale to the absorbing root.
  int y = cc.newAtom();
  cc.assertEqual(y, x);
  EXPECT_TRUE(cc.nodes[x].uses.empty());
  EXPECT_EQ(cc.nodes[y].uses, (std::vector<int>{g, g}));
}

TEST(CongClos, RedundantAssertionChangesNothing) {
  Recorded r;
  int a = r.cc.newAtom(), b = r.cc.newAtom();
  r.cc.assertEqual(a, b);
  r.cc.assertEqual(b, a);
  r.cc.assertEqual(a, b);
  EXPECT_EQ(r.cc.counter, 1);
  EXPECT_EQ(r.merges, (Merges{{a, b}}));
}

TEST(CongClos, AssertedThenCongruentUnion) {
  Recorded r;
  int x = r.cc.newAtom(), y = r.cc.newAtom();
  int fx = r.cc.newApplication(1, {x});
  int fy = r.cc.newApplication(1, {y});
  r.cc.assertEqual(x, y);
  EXPECT_EQ(r.merges, (Merges{{x, y}, {fx, fy}}));
  EXPECT_FALSE(r.cc.nodes[y].congruent);
  EXPECT_TRUE(r.cc.nodes[fy].congruent);
  EXPECT_EQ(r.cc.nodes[y].time, 0);
  EXPECT_EQ(r.cc.nodes[fy].time, 1);
  auto e = r.cc.explainEqual(fx, fy);
  EXPECT_EQ(std::tie(e.kind, e.a, e.b), std::make_tuple(2, fx, fy));
}

TEST(CongClos, ExplanationOrientation) {
  CongClos cc;
  int x = cc.newAtom(), y = cc.newAtom();
  cc.assertEqual(x, y);
  auto e = cc.explainEqual(x, y);
  EXPECT_EQ(std::tie(e.kind, e.a, e.b), std::make_tuple(0, x, y));
  e = cc.explainEqual(y, x);
  EXPECT_EQ(std::tie(e.kind, e.a, e.b), std::make_tuple(1, y, x));
}

TEST(CongClos, DifferentSymbolOrArityNeverCongruent) {
  CongClos cc;
  int x = cc.newAtom(), y = cc.newAtom();
  int f = cc.newApplication(1, {x});
  int g = cc.newApplication(2, {y});
  int h2 = cc.newApplication(1, {x, x});
  int h1 = cc.newApplication(1, {y});
  cc.assertEqual(x, y);
  EXPECT_FALSE(cc.testEqual(f, g));
  EXPECT_FALSE(cc.testEqual(f, h2));
  EXPECT_TRUE(cc.testEqual(f, h1));
}

// Pending merges are taken last-in first-out: with f(a), f(b), g(a), g(b),
// asserting a = b queues the pairs through the use lists and the last one
// queued is united first.
TEST(CongClos, PendingMergesAreLifo) {
  Recorded r;
  int a = r.cc.newAtom(), b = r.cc.newAtom();
  int fa = r.cc.newApplication(1, {a});
  int ga = r.cc.newApplication(2, {a});
  int fb = r.cc.newApplication(1, {b});
  int gb = r.cc.newApplication(2, {b});
  r.cc.assertEqual(a, b);
  // uses(a) = [fa, ga], uses(b) = [fb, gb]: checks queue (fa,fb) then (ga,gb).
  EXPECT_EQ(r.merges, (Merges{{a, b}, {ga, gb}, {fa, fb}}));
  EXPECT_EQ(r.cc.nodes[gb].time, 1);
  EXPECT_EQ(r.cc.nodes[fb].time, 2);
}

// A union that joins two roots of larger classes: the absorbed root's edge
// carries the asserted pair, not the roots.
TEST(CongClos, EdgeLabelIsTheMergedPair) {
  CongClos cc;
  int a = cc.newAtom(), b = cc.newAtom(), c = cc.newAtom(), d = cc.newAtom();
  cc.assertEqual(a, b);  // b -> a
  cc.assertEqual(c, d);  // d -> c
  cc.assertEqual(b, d);  // root c joins root a, labelled (b, d)
  EXPECT_EQ(cc.nodes[c].parent, a);
  EXPECT_EQ(std::tie(cc.nodes[c].reason_a, cc.nodes[c].reason_b), std::make_tuple(b, d));
  auto e = cc.explainEqual(a, c);
  EXPECT_EQ(std::tie(e.kind, e.a, e.b), std::make_tuple(0, b, d));
  e = cc.explainEqual(d, b);
  EXPECT_EQ(std::tie(e.kind, e.a, e.b), std::make_tuple(1, d, b));
}

// Callers never ask about a node and itself or about unequal nodes; such a
// question still returns.
TEST(CongClos, ExplanationOutsideItsDomainReturns) {
  CongClos cc;
  int a = cc.newAtom(), b = cc.newAtom(), c = cc.newAtom(), d = cc.newAtom(), e = cc.newAtom();
  cc.assertEqual(a, b);
  cc.assertEqual(b, c);
  cc.assertEqual(d, e);
  for (auto [x, y] : {std::pair{a, a}, std::pair{c, c}, std::pair{a, d}, std::pair{c, e}, std::pair{e, b}}) {
    auto r = cc.explainEqual(x, y);
    EXPECT_LE(r.kind, 2);
  }
}

// Random instances: the explanation matches the step-by-step climb, the
// explained pair is equal, and the tree invariants hold.
TEST(CongClos, ExplanationsMatchTheClimbOnRandomInstances) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; round++) {
    CongClos cc;
    int atoms = 3 + rng() % 20;
    for (int i = 0; i < atoms; i++) cc.newAtom();
    int apps = rng() % 30;
    for (int i = 0; i < apps; i++) {
      int n = static_cast<int>(cc.nodes.size());
      int arity = rng() % 3;
      std::vector<int> args;
      for (int k = 0; k < arity; k++) args.push_back(rng() % n);
      cc.newApplication(rng() % 2, args);
    }
    int n = static_cast<int>(cc.nodes.size());
    int eqs = rng() % (n + 1);
    for (int i = 0; i < eqs; i++) cc.assertEqual(rng() % n, rng() % n);
    for (int x = 0; x < n; x++) {
      const auto& nx = cc.nodes[x];
      // Edge times increase upwards.
      if (nx.parent != x && cc.nodes[nx.parent].parent != nx.parent) {
        EXPECT_LT(nx.time, cc.nodes[nx.parent].time);
      }
      for (int y = 0; y < n; y++) {
        if (x == y || !cc.testEqual(x, y)) continue;
        auto got = cc.explainEqual(x, y);
        auto want = climb(cc, x, y);
        ASSERT_EQ(std::tie(got.kind, got.a, got.b), std::tie(want.kind, want.a, want.b))
            << "round " << round << " x " << x << " y " << y;
        EXPECT_TRUE(cc.testEqual(got.a, got.b));
        EXPECT_TRUE(cc.testEqual(x, got.a));
      }
    }
    // One explanation edge per union in every class.
    int edges = 0;
    for (int x = 0; x < n; x++) edges += cc.nodes[x].parent != x;
    EXPECT_EQ(edges, cc.counter);
  }
}

// Long chains in both directions: a deep union-find path and a deep
// explanation tree must neither overflow the stack nor take quadratic time.
TEST(CongClos, LongChains) {
  const int n = 100000;
  for (bool reversed : {false, true}) {
    CongClos cc;
    for (int i = 0; i <= n; i++) cc.newAtom();
    for (int k = 0; k < n; k++) {
      int i = reversed ? n - 1 - k : k;
      cc.assertEqual(i, i + 1);
    }
    EXPECT_TRUE(cc.testEqual(0, n));
    // Explain 0 = n down to asserted links, as a proof would: every link is
    // used exactly once, in its asserted direction.
    std::vector<std::pair<int, int>> todo{{0, n}};
    std::vector<char> used(n, 0);
    int links = 0;
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      if (x == y) continue;
      auto e = cc.explainEqual(x, y);
      ASSERT_EQ(e.kind, 0);
      ASSERT_EQ(e.b, e.a + 1);
      ASSERT_FALSE(used[e.a]);
      used[e.a] = 1;
      links++;
      todo.emplace_back(x, e.a);
      todo.emplace_back(e.b, y);
    }
    EXPECT_EQ(links, n);
  }
}

TEST(MlCongIntf, StubsForward) {
  CongClos* h = ml_cong_instance_new();
  int x = ml_cong_new_atom(h), y = ml_cong_new_atom(h);
  int fx = ml_cong_new_application(h, 0, {x});
  int fy = ml_cong_new_application(h, 0, {y});
  EXPECT_FALSE(ml_cong_test_equal(h, fx, fy));
  ml_cong_assert_equal(h, y, x);
  EXPECT_TRUE(ml_cong_test_equal(h, fx, fy));
  EXPECT_EQ(ml_cong_rep(h, x), y);
  EXPECT_EQ(ml_cong_explain_equal(h, x, y), std::make_pair(1, std::make_pair(x, y)));
  EXPECT_EQ(ml_cong_explain_equal(h, fy, fx), std::make_pair(2, std::make_pair(fy, fx)));
  ml_cong_destroy(h);
  ml_cong_destroy(nullptr);
}

TEST(MlCongIntf, CallbacksFollowTheLatestRegistration) {
  std::vector<std::tuple<int, int, int>> calls;
  EXPECT_EQ(lookup_named_callback("CongClosTest.unregistered"), nullptr);
  register_named_callback("CongClosTest.merge", [&](int a, int b) {
    calls.emplace_back(1, a, b);
    return 0;
  });
  CongClos* early = ml_cong_instance_new();
  ml_cong_set_merge_callback(early, "CongClosTest.merge");
  int a = ml_cong_new_atom(early), b = ml_cong_new_atom(early), c = ml_cong_new_atom(early);
  ml_cong_assert_equal(early, a, b);
  // A later registration replaces the function in the same cell: the
  // instance set up before it now calls the new one.
  NamedCallback* cell = lookup_named_callback("CongClosTest.merge");
  int token = 0;
  register_named_callback("CongClosTest.merge", [&](int x, int y) {
    calls.emplace_back(2, x, y);
    return 0;
  }, &token);
  EXPECT_EQ(lookup_named_callback("CongClosTest.merge"), cell);
  ml_cong_assert_equal(early, c, a);
  EXPECT_EQ(calls, (std::vector<std::tuple<int, int, int>>{{1, a, b}, {2, c, a}}));
  // A withdrawn function is never called again; other owners cannot withdraw it.
  withdraw_named_callback("CongClosTest.merge", nullptr);
  EXPECT_TRUE(static_cast<bool>(cell->fn));
  withdraw_named_callback("CongClosTest.merge", &token);
  int d = ml_cong_new_atom(early);
  ml_cong_assert_equal(early, d, c);
  EXPECT_EQ(calls.size(), 2u);
  // An instance given a name that was never registered merges silently.
  CongClos* lone = ml_cong_instance_new();
  ml_cong_set_merge_callback(lone, "CongClosTest.unregistered");
  ml_cong_assert_equal(lone, ml_cong_new_atom(lone), ml_cong_new_atom(lone));
  ml_cong_destroy(lone);
  ml_cong_destroy(early);
}

TEST(MlAlloc, CallbackMayReplaceItselfWhileRunning) {
  int seen = 0;
  register_named_callback("CongClosTest.self", [&](int x, int y) {
    register_named_callback("CongClosTest.self", [](int, int) { return -1; });
    seen = x + y;
    return seen;
  });
  NamedCallback* cell = lookup_named_callback("CongClosTest.self");
  EXPECT_EQ(invoke_callback2(cell, 2, 3), 5);
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(invoke_callback2(cell, 2, 3), -1);
  EXPECT_EQ(invoke_callback2(nullptr, 1, 1), 0);
}

}  // namespace
