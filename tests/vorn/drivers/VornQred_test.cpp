// Quantifier reduction: the cuts of the bound-variable list, the renaming,
// the kept instances and what is printed on the way; new bound names never
// capture a free name; if-then-else terms from the simplifier reach the
// driver only as side constraints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"
#include "VornQred.h"
#include "dag_terms.h"
#include "failure_text.h"

namespace {

using namespace VornDag;
using namespace dagterms;
using Splits = std::vector<std::vector<std::vector<std::string>>>;

// The cuts as the recursive definition lists them: h joins the first run of
// every cut of the tail into k runs (when k is below the length), then h
// alone before every cut of the tail into k - 1 runs.
Splits reference(int k, const std::vector<std::string>& l) {
  if (k == 1) return {{l}};
  if (l.empty()) return {};
  const std::string h = l[0];
  const std::vector<std::string> t(l.begin() + 1, l.end());
  Splits out;
  if (k < static_cast<int>(l.size()))
    for (auto s : reference(k, t)) {
      s[0].insert(s[0].begin(), h);
      out.push_back(s);
    }
  for (auto s : reference(k - 1, t)) {
    s.insert(s.begin(), std::vector<std::string>{h});
    out.push_back(s);
  }
  return out;
}

struct Reduced {
  Predicate result;
  std::string out;
};

Reduced reduce(int k, Predicate p) {
  testing::internal::CaptureStdout();
  try {
    Predicate r = VornQred::quant_reduce(k, p);
    return {r, testing::internal::GetCapturedStdout()};
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
}

const std::string kBar = "reduced: ------------------\n";

}  // namespace

TEST(VornQred, CutsOfTheBoundList) {
  EXPECT_EQ(VornQred::list_partitions(2, {"a", "b", "c"}), (Splits{{{"a", "b"}, {"c"}}, {{"a"}, {"b", "c"}}}));
  EXPECT_EQ(VornQred::list_partitions(3, {"a", "b", "c"}), (Splits{{{"a"}, {"b"}, {"c"}}}));
  EXPECT_EQ(VornQred::list_partitions(1, {"a", "b"}), (Splits{{{"a", "b"}}}));
  EXPECT_TRUE(VornQred::list_partitions(4, {"a", "b", "c"}).empty());
  std::vector<std::string> l;
  for (int n = 1; n <= 7; n++) {
    l.push_back(std::string(1, static_cast<char>('a' + n - 1)));
    for (int k = 1; k <= n; k++) EXPECT_EQ(VornQred::list_partitions(k, l), reference(k, l)) << n << " " << k;
  }
  EXPECT_EQ(failure_of([] { VornQred::list_partitions(0, {"a"}); }).substr(0, 16), "Invalid_argument");
  EXPECT_TRUE(VornQred::range(3, 3).empty());
  EXPECT_EQ(VornQred::range(1, 4), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(VornQred::qvars(0).empty());
  EXPECT_EQ(VornQred::qvars(2), (std::vector<std::string>{"v__0", "v__1"}));
}

TEST(VornQred, RenamingTouchesOnlyBoundNames) {
  Expression x = var("x"), y = var("y"), v0 = var("v__0"), fx = app("f", {x});
  VornQred::Renaming m = VornQred::partition_to_map({{"x"}, {"y"}});
  Predicate p = pLeq(fx, y);
  Predicate q = pEquality(v0, x);
  Expression fv0 = app("f", {v0});
  Expression v1 = var("v__1");
  EXPECT_EQ(VornQred::subst_pred(m, p), pLeq(fv0, v1));
  EXPECT_EQ(VornQred::subst_pred(m, q), pEquality(v0, v0));
}

TEST(VornQred, ReductionsAndTheirOutput) {
  Expression x = var("x"), y = var("y"), z = var("z"), c = var("c");
  Expression v0 = var("v__0"), v1 = var("v__1");
  // k not below the number of names: unchanged, silent.
  Predicate xy = pLeq(x, y);
  Predicate two = pForall({"x", "y"}, xy);
  Reduced r = reduce(2, two);
  EXPECT_EQ(r.result, two);
  EXPECT_EQ(r.out, "");
  // The only instance is valid, so nothing is kept.
  r = reduce(1, two);
  EXPECT_EQ(r.result, pForall({"v__0"}, pAnd({})));
  EXPECT_EQ(r.out, "got here!" + kBar + string_of_predicate(pTrue()) + "\n");
  // The second instance is the first again, implied and not kept.
  Predicate xz = pLeq(x, z);
  Predicate three = pForall({"x", "y", "z"}, xz);
  Predicate inst = pLeq(v0, v1);
  r = reduce(2, three);
  EXPECT_EQ(r.result, pForall({"v__0", "v__1"}, pAnd({inst})));
  // Neither instance implies the other (y <= c | z <= x): both are kept,
  // the newest first.
  Predicate yc = pLeq(y, c), zx = pLeq(z, x);
  Predicate three2 = pForall({"x", "y", "z"}, pOr({yc, zx}));
  r = reduce(2, three2);
  ASSERT_EQ(r.result.kind(), PredKind::Forall);
  ASSERT_EQ(r.result.body().list().size(), 2u);
  Predicate v1c = pLeq(v1, c);
  EXPECT_NE(string_of_predicate(r.result.body().list()[0]).find(string_of_predicate(v1c)), std::string::npos);
  EXPECT_EQ(failure_of([&] { reduce(1, xy); }), "Match_failure(\"vornQred\", 44, 2)");
}

// A free v__0 in the body is not captured: the new variable is v__1.
TEST(VornQred, NewNamesSkipFreeNames) {
  Expression x = var("x"), v0 = var("v__0"), v1 = var("v__1");
  Predicate body = pLeq(x, v0);
  Reduced r = reduce(1, pForall({"x", "y"}, body));
  Predicate inst = pLeq(v1, v0);
  EXPECT_EQ(r.result, pForall({"v__1"}, pAnd({inst})));
  // A bound v__0 is renamed like any bound name.
  Predicate own = pLeq(v0, var("c"));
  Reduced s = reduce(1, pForall({"v__0", "y"}, own));
  EXPECT_EQ(s.result.names(), (std::vector<std::string>{"v__0"}));
}

// A read over a write simplifies to an if-then-else term; the implication
// test gets it as a fresh variable with side constraints.
TEST(VornQred, IfThenElseFromTheSimplifierIsRewritten) {
  Expression a = var("a"), v = var("v"), c = var("c"), x = var("x"), y = var("y");
  Expression st = app("store", {a, x, v});
  Expression rd = app("select", {st, y});
  Predicate body = pLeq(rd, c);
  Reduced r = reduce(1, pForall({"x", "y"}, body));
  ASSERT_EQ(r.result.kind(), PredKind::Forall);
  ASSERT_EQ(r.result.body().list().size(), 1u);
  EXPECT_EQ(r.result.body().list()[0].left().kind(), ExprKind::Ite);
  // An instance that the kept ones imply through the if-then-else is dropped.
  Predicate dup = pAnd({body, body});
  Reduced s = reduce(1, pForall({"x", "y"}, dup));
  EXPECT_EQ(s.result.body().list().size(), 1u);
  EXPECT_TRUE(VornQred::satisfiable(pNot(r.result.body().list()[0])));
}
