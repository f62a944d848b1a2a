// Deep and heavily shared terms: every walk must survive 100,000 levels of
// nesting, and must visit a shared node once, so that a graph whose unfolded
// tree is astronomically large is still handled in linear time.
#include <gtest/gtest.h>

#include <string>

#include "VornDag.h"

using namespace VornDag;

namespace {
constexpr int kDepth = 100000;

// Builds the expected texts for the deep nests.
std::string repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
}  // namespace

TEST(VornDagDeep, DeepPredicates) {
  Predicate p = pLeq(eVariable("dx"), eZero());
  for (int i = 0; i < kDepth; ++i) p = pNot(p);
  // Unshared nodes get no labels, so each Not prints only "~ (" and a closing ")".
  EXPECT_EQ(string_of_predicate(p), repeat("~ (", kDepth) + "(<= dx 0)" + repeat(")", kDepth));
  // One node per Not plus the Leq at the bottom.
  EXPECT_EQ(PredicateOps::size(p), kDepth + 1);
  EXPECT_EQ(PredicateOps::support(p), std::vector<std::string>{"dx"});
  Predicate q = PredicateOps::subst(p, eVariable("dx"), eVariable("dy"));
  // Descends all the way down to check that the substitution reached the deepest leaf.
  for (int i = 0; i < kDepth; ++i) q = q.operand();
  EXPECT_EQ(q, pLeq(eVariable("dy"), eZero()));
  // With no if-then-else, elim_ite returns a one-element conjunction.
  EXPECT_EQ(PredicateOps::elim_ite(p), pAnd({p}));
  EXPECT_EQ(PredicateOps::map([](Predicate x) { return x; }, [](Expression e) { return e; }, p), p);

  Predicate imp = pAtom("da");
  // pAtom("db") is a single hash-consed node shared by every level, so it gets a label.
  for (int i = 0; i < kDepth; ++i) imp = pImplies(imp, pAtom("db"));
  std::string text = string_of_predicate(imp);
  EXPECT_EQ(text.substr(0, 5), "(((((");
  // The outermost conclusion holds db's definition. Its label is the last one given out, so it
  // equals the counter after the print.
  std::string def = "->#" + std::to_string(label_counter()) + " db)";
  EXPECT_EQ(text.substr(text.size() - def.size()), def);
}

TEST(VornDagDeep, DeepExpressions) {
  Expression x = eVariable("ex");
  Expression e = x;
  for (int i = 0; i < kDepth; ++i) e = eSum({e, eConstant(1)});
  Predicate p = pLeq(e, eZero());
  std::string text = string_of_predicate(p);
  EXPECT_EQ(text.substr(0, 10), "(<= +[+[+[");
  // "(<= " is 4 characters, each level adds "+[", " 1 ]" (6), "ex" is 2 and " 0)" is 3.
  // Expressions therefore carry no labels, even though the constant 1 is shared.
  EXPECT_EQ(text.size(), 4 + static_cast<size_t>(kDepth) * 6 + 2 + 3);
  EXPECT_EQ(PredicateOps::support(p), std::vector<std::string>{"ex"});
  Expression y = eVariable("ey");
  Expression e2 = ExpressionOps::subst(e, x, y);
  // Each level's first argument is the previous sum.
  for (int i = 0; i < kDepth; ++i) e2 = e2.args()[0];
  EXPECT_EQ(e2, y);
  EXPECT_EQ(ExpressionOps::map([](Expression z) { return z; }, e), e);
  ExpressionOps::Table<Num> values(7);
  values.add(x, Num(5));
  // With ex = 5, each level adds 1, giving kDepth + 5.
  EXPECT_EQ(eval(values, e), Num(kDepth + 5));
}

TEST(VornDagDeep, DeepIteChain) {
  Expression x = eVariable("ix");
  Expression e = eZero();
  for (int i = 0; i < kDepth; ++i) {
    // Each condition uses a different constant, so every level's if-then-else is a distinct node.
    Predicate c = pLeq(x, eConstant(i));
    e = eIte(c, e, x);
  }
  Predicate r = PredicateOps::elim_ite(pEquality(e, x));
  // One rewritten equality plus two constraints for each if-then-else.
  EXPECT_EQ(r.list().size(), 1 + 2 * static_cast<size_t>(kDepth));
  std::string text = string_of_expression(e);
  EXPECT_EQ(text.substr(0, 4), "? (<");
}

TEST(VornDagDeep, SharingKeepsWalksLinear) {
  // p_i = And [p_{i-1}; p_{i-1}]: 2^5000 leaves unfolded, 5000 nodes shared.
  constexpr int n = 5000;
  Predicate p = pLeq(eVariable("sx"), eZero());
  Expression e = eVariable("sx");
  for (int i = 0; i < n; ++i) {
    p = pAnd({p, p});
    e = eSum({e, e});
  }
  std::string text = string_of_predicate(p);
  // Staying under 40 characters per level shows that each shared node is printed once and
  // referenced by label afterwards.
  EXPECT_LT(text.size(), static_cast<size_t>(n) * 40);
  EXPECT_EQ(text.substr(0, 4), "& [#");
  // Every reference counts, but a shared node is expanded once: the root plus two references from
  // each of the n Ands gives 2n+1.
  EXPECT_EQ(PredicateOps::size(p), 2 * n + 1);
  EXPECT_EQ(PredicateOps::support(p), std::vector<std::string>{"sx"});
  Predicate q = PredicateOps::subst(p, eVariable("sx"), eVariable("sy"));
  // Substituting back gives the same handle, because rebuilding an equal term returns the existing
  // node.
  EXPECT_EQ(PredicateOps::subst(q, eVariable("sy"), eVariable("sx")), p);
  EXPECT_EQ(PredicateOps::elim_ite(p), pAnd({p}));
  EXPECT_EQ(ExpressionOps::support(e), std::vector<std::string>{"sx"});
  Expression f = ExpressionOps::map([](Expression z) { return z; }, e);
  EXPECT_EQ(f, e);
  ExpressionOps::Table<Num> values(7);
  values.add(eVariable("sx"), Num(0));
  // With sx = 0, evaluation returns 0 without unfolding the 2^5000 leaves.
  EXPECT_EQ(eval(values, e), 0);
}
