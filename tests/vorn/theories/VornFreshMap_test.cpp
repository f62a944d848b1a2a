// The fresh-variable map: naming and the hook, names of the input skipped,
// instantiations, the printed file and its order across the table's growth,
// and the elimination of fresh variables from clauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VornFormat.h"
#include "VornFreshMap.h"
#include "VornSimplify.h"
#include "dag_terms.h"

using namespace VornFreshMap;
using dagterms::app;
using dagterms::var;

namespace {

// What print writes, as text.
std::string printed(const FreshMap& fm) {
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  print(fm);
  VornFormat::set_std_formatter(nullptr);
  return os.str();
}

}  // namespace

TEST(FreshMap, FindNamesEachTermOnceAndTellsTheHook) {
  FreshMap fm = new_instance();
  Expression x = var("x");
  Expression fx = app("f", {x});
  Expression y = var("y");
  std::vector<std::pair<Expression, Expression>> told;
  set_hook(fm, [&](Expression v, Expression t) { told.push_back({v, t}); });
  EXPECT_EQ(printed(fm), "");
  Expression v0 = find(fm, fx);
  Expression v1 = find(fm, y);
  EXPECT_EQ(v0.name(), "%0");
  EXPECT_EQ(v1.name(), "%1");
  EXPECT_EQ(find(fm, fx), v0);
  EXPECT_EQ(fm.counter, 2);
  EXPECT_EQ(told, (std::vector<std::pair<Expression, Expression>>{{v0, fx}, {v1, y}}));
  // The file: one equality per binding, in the printer's syntax.
  EXPECT_EQ(printed(fm), "(= '%0' f[x ])\n(= '%1' y)\n");
}

TEST(FreshMap, NamesOfTheInputAreSkipped) {
  // The input wrote the quoted names '%0' and '%1' itself.
  Expression in0 = var("%0");
  Expression in1 = var("%1");
  Expression f_in = app("f", {in0});
  FreshMap fm = new_instance();
  Expression v = find(fm, f_in);
  EXPECT_EQ(v.name(), "%2");
  EXPECT_NE(v, in0);
  EXPECT_NE(v, in1);
  Expression t = var("t");
  EXPECT_EQ(find(fm, t).name(), "%3");
}

TEST(FreshMap, InstantiationsAddLinesOnlyForNewTerms) {
  FreshMap fm = new_instance();
  Expression a = var("a");
  Expression b = var("b");
  Expression v = find(fm, a);
  add_instantiation(fm, v, a);  // already its term
  add_instantiation(fm, v, b);
  add_instantiation(fm, v, b);
  std::vector<Predicate> l = to_list(fm);
  Predicate vb = dagterms::eq(v, b);
  Predicate va = dagterms::eq(v, a);
  EXPECT_EQ(l, (std::vector<Predicate>{vb, va}));  // latest first within the bucket
  std::string q = "'" + v.name() + "'";
  EXPECT_EQ(printed(fm), "(= " + q + " b)\n(= " + q + " a)\n");
}

TEST(FreshMap, PrintOrderFollowsTheBucketsAcrossGrowth) {
  // Bindings lie in bucket id(v) mod b, latest first within a bucket; b is 7
  // up to 14 bindings and 15 from the 15th on.
  for (int bindings : {14, 15, 20}) {
    SCOPED_TRACE(bindings);
    FreshMap fm = new_instance();
    std::vector<std::pair<Expression, Expression>> added;  // in order of addition
    std::vector<Expression> vars;
    for (int j = 0; (int)added.size() < bindings; ++j) {
      Expression t = var("pt" + std::to_string(bindings) + "_" + std::to_string(j));
      Expression v = find(fm, t);
      vars.push_back(v);
      added.push_back({v, t});
      // Every third variable stands for a second term as well.
      if (j % 3 == 0 && (int)added.size() < bindings) {
        Expression u = app("g", {t});
        add_instantiation(fm, v, u);
        added.push_back({v, u});
      }
    }
    size_t b = bindings > 14 ? 15 : 7;
    EXPECT_EQ(fm.var_terms.bucket_count(), b);
    std::vector<size_t> order(added.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
      size_t bi = static_cast<size_t>(added[i].first.id()) % b, bj = static_cast<size_t>(added[j].first.id()) % b;
      if (bi != bj) return bi < bj;
      return i > j;
    });
    std::string expected;
    for (size_t i : order) {
      Predicate e = dagterms::eq(added[i].first, added[i].second);
      expected += VornDag::string_of_predicate(e) + "\n";
    }
    EXPECT_EQ(printed(fm), expected);
    std::vector<Predicate> l = to_list(fm);
    ASSERT_EQ(l.size(), added.size());
    EXPECT_EQ(VornDag::string_of_predicate(l.front()) + "\n", expected.substr(0, expected.find('\n') + 1));
  }
}

TEST(FreshMap, UniversalSymbols) {
  Expression pct = var("%7");
  Expression plain = var("x%");
  Expression f = app("%f", {plain});
  EXPECT_TRUE(is_univ_symbol(pct));
  EXPECT_FALSE(is_univ_symbol(plain));
  EXPECT_FALSE(is_univ_symbol(f));
}

TEST(FreshMap, SimplifyEliminatesFreshVariablesFromClauses) {
  FreshMap fm = new_instance();
  Expression x = var("x");
  Expression y = var("y");
  Expression fx = app("f", {x});
  Expression v = find(fm, y);  // %0, standing for y
  Expression w = find(fm, x);  // %1, standing for x
  // not (%0 = f(x)) or %0 <= y   becomes   f(x) <= y
  Predicate d1 = dagterms::eq(v, fx);
  Predicate nd1 = VornDag::pNot(d1);
  Predicate le = VornDag::pLeq(v, y);
  Predicate c1 = VornDag::pOr({nd1, le});
  // the fresh variable on the right: not (x = %1) or p(%1) = y  becomes  p(x) = y
  Predicate d2 = dagterms::eq(x, w);
  Predicate nd2 = VornDag::pNot(d2);
  Expression pw = app("p", {w});
  Predicate e2 = dagterms::eq(pw, y);
  Predicate c2 = VornDag::pOr({nd2, e2});
  Predicate inner = VornDag::pAnd({c2});
  Predicate p = VornDag::pAnd({c1, inner});
  Predicate got = simplify(fm, p);

  Predicate le2 = VornDag::pLeq(fx, y);
  Expression px = app("p", {x});
  Predicate e3 = dagterms::eq(px, y);
  Predicate o1 = VornDag::pOr({le2});
  Predicate o2 = VornDag::pOr({e3});
  Predicate a2 = VornDag::pAnd({o2});
  Predicate want0 = VornDag::pAnd({o1, a2});
  Predicate want = VornSimplify::simplify(want0);
  EXPECT_EQ(got, want);
  // f(x) is now a further term of %0; x was already %1's term.
  Predicate v_fx = dagterms::eq(v, fx);
  std::vector<Predicate> l = to_list(fm);
  EXPECT_NE(std::find(l.begin(), l.end(), v_fx), l.end());
  EXPECT_EQ(l.size(), 3u);
}
