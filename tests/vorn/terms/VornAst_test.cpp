// Tree-form terms: the printer's forms and sharing marks, the walks, the
// if-then-else removal with its fresh names, the conversions to and from the
// hash-consed form, and trees too deep for recursion.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "VornAst.h"
#include "VornDag.h"
#include "failure_text.h"

namespace A = VornAst;
using VornDag::Num;

namespace {

A::Expression V(const std::string& n) { return A::eVariable(n); }
A::Expression K(long k) { return A::eConstant(Num(k)); }

}  // namespace

TEST(VornAst, TextForms) {
  A::Expression x = V("x"), y = V("y");
  A::Expression fx = A::eApplication("f", {x, K(-3)});
  A::Predicate q = A::pAtom("q");
  struct Case {
    A::Predicate p;
    std::string text;
  } cases[] = {
      {A::pTrue(), "true"},
      {A::pAnd({}), "& []"},
      {A::pOr({q, A::pFalse()}), "| ['q' false ]"},
      {A::pNot(q), "~ ('q')"},
      {A::pImplies(q, A::pTrue()), "('q'->true)"},
      {A::pEquality(fx, y), "(= 'f'('x' -3 ) 'y')"},
      {A::pLeq(A::eSum({x, A::eCoeff(Num(2), y)}), A::eSum({})), "(<= +['x' * 2 'y' ] +[])"},
      {A::pEquality(A::eIte(q, x, y), x), "(= (? 'q' 'x' 'y') 'x')"},
      {A::pForall({"x", "y"}, A::pLeq(x, y)), ":['x' 'y' ](<= 'x' 'y')"},
  };
  for (const Case& c : cases) EXPECT_EQ(A::string_of_predicate(c.p), c.text);
  EXPECT_EQ(A::NameOps::toString("plain"), "'plain'");
  std::ostringstream os;
  A::NameOps::print(os, "plain");
  A::ExpressionOps::print(os, A::eSum({fx, A::eCoeff(Num(2), y)}));
  EXPECT_EQ(os.str(), "plain+['f'('x' -3 ) * 2  'y' ]");
  A::ModelTerm s{A::ModelTerm::Symbol, "x", {}}, app{A::ModelTerm::App, "f", {Num(1), Num(-2)}};
  EXPECT_EQ(A::ModelTermOps::toString(s), "'x'");
  EXPECT_EQ(A::ModelTermOps::toString(app), "'f'(1 -2 )");
}

// A shared tree object is labelled; equal trees built apart are not.  The
// tree printer counts its labels apart from the term layer's printer.
TEST(VornAst, SharingMarks) {
  A::Predicate a = A::pNot(A::pAtom("a"));
  const int32_t dag_labels = VornDag::label_counter();
  const int32_t k = A::label_counter();
  EXPECT_EQ(A::string_of_predicate(A::pAnd({a, a})),
            "& [#" + std::to_string(k + 1) + " ~ ('a') @" + std::to_string(k + 1) + " ]");
  // Building order takes the conclusion first: the reference comes first in the text.
  EXPECT_EQ(A::string_of_predicate(A::pImplies(a, a)),
            "(@" + std::to_string(k + 2) + "->#" + std::to_string(k + 2) + " ~ ('a'))");
  A::Predicate b = A::pNot(A::pAtom("a"));
  EXPECT_EQ(A::string_of_predicate(A::pAnd({a, b})), "& [~ ('a') ~ ('a') ]");
  EXPECT_EQ(VornDag::label_counter(), dag_labels);
}

TEST(VornAst, SupportSubstAndMap) {
  A::Expression x = V("x"), y = V("y"), z = V("z");
  A::Predicate p = A::pAnd({A::pEquality(A::eApplication("f", {x}), y), A::pLeq(y, z), A::pAtom("q")});
  std::vector<std::string> s = A::PredicateOps::support(p);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<std::string>{"f", "x", "y", "z"}));
  EXPECT_EQ(A::ExpressionOps::support(A::eApplication("f", {x})), (std::vector<std::string>{"f", "x"}));
  // Structurally equal sub-terms are replaced, wherever they were built.
  A::Predicate r = A::PredicateOps::subst(p, V("y"), K(7));
  EXPECT_EQ(A::string_of_predicate(r), "& [(= 'f'('x' ) 7) (<= 7 'z') 'q' ]");
  // map applies f bottom-up to every node.
  A::Expression m = A::ExpressionOps::map(
      [](const A::Expression& e) { return e->kind == VornDag::ExprKind::Variable ? A::eVariable(e->name + "1") : e; },
      A::eSum({x, A::eCoeff(Num(2), y)}));
  EXPECT_TRUE(A::equal(m, A::eSum({V("x1"), A::eCoeff(Num(2), V("y1"))})));
  int atoms = 0;
  A::PredicateOps::map(
      [&atoms](const A::Predicate& q) {
        atoms += q->kind == VornDag::PredKind::Atom;
        return q;
      },
      [](const A::Expression& e) { return e; }, A::pAnd({p, p}));
  EXPECT_EQ(atoms, 1);  // the shared object is rewritten once
  // Unsupported cases.
  A::Expression ite = A::eIte(A::pTrue(), x, y);
  A::Predicate all = A::pForall({"x"}, A::pTrue());
  std::ostringstream os;
  for (std::string f : {failure_of([&] { A::ExpressionOps::support(ite); }),
                        failure_of([&] { A::ExpressionOps::subst(ite, x, y); }),
                        failure_of([&] { A::ExpressionOps::map([](const A::Expression& e) { return e; }, ite); }),
                        failure_of([&] { A::ExpressionOps::print(os, ite); }),
                        failure_of([&] { A::PredicateOps::support(all); }),
                        failure_of([&] { A::PredicateOps::subst(all, x, y); }),
                        failure_of([&] { A::PredicateOps::elim_ite(all); })})
    EXPECT_EQ(f.substr(0, 24), "Match_failure(\"vornAst\",");
}

TEST(VornAst, ElimIteSharesTheFreshNameCounter) {
  A::Expression a = V("a"), b = V("b"), c = V("c");
  A::Predicate q = A::pAtom("q");
  // The next name of the term layer, taken by the input tree itself.
  const std::string probe = VornDag::new_temp();
  const int next = std::stoi(probe.substr(3)) + 1;
  const std::string taken = "$$$" + std::to_string(next);
  A::Expression ite = A::eIte(q, a, A::eVariable(taken));
  A::Predicate p = A::pAnd({A::pEquality(ite, c), A::pLeq(ite, c)});
  A::Predicate r = A::PredicateOps::elim_ite(p);
  const std::string v = "'$$$" + std::to_string(next + 1) + "'";
  const std::string k = std::to_string(A::label_counter() + 1);  // the condition object is shared
  EXPECT_EQ(A::string_of_predicate(r), "& [& [(= " + v + " 'c') (<= " + v + " 'c') ] | [#" + k + " 'q' (= " + v +
                                           " '" + taken + "') ] | [~ (@" + k + ") (= " + v + " 'a') ] ]");
  // After conversion, the term layer's next name is past it.
  VornDag::Predicate d = VornDag::pred_dag_of_tree(r);
  EXPECT_NE(d, VornDag::pTrue());
  const std::string after = VornDag::new_temp();
  EXPECT_GT(std::stoi(after.substr(3)), next + 1);
  // Without an if-then-else the result is still a conjunction.
  A::Predicate le = A::pLeq(a, b);
  EXPECT_EQ(A::string_of_predicate(A::PredicateOps::elim_ite(le)), "& [(<= 'a' 'b') ]");
}

TEST(VornAst, ConversionsRoundTrip) {
  using namespace VornDag;
  Expression x = eVariable("x"), y = eVariable("y");
  Expression fx = eApplication("f", {x});
  Predicate shared = pLeq(fx, y);
  Predicate c = pAtom("c");
  Expression ite = eIte(c, x, y);
  Expression two = eConstant(Num(2));
  Expression coeff = eCoeff(Num(3), ite);
  Expression s = eSum({two, coeff});
  Predicate eqs = pEquality(s, fx);
  Predicate notc = pNot(c);
  Predicate imp = pImplies(notc, shared);
  Predicate p = pAnd({shared, eqs, imp, shared});
  TreePredicate t = pred_tree_of_dag(p);
  EXPECT_EQ(t->list[0].get(), t->list[3].get());  // one tree object for a shared node
  EXPECT_EQ(pred_dag_of_tree(t), p);
  EXPECT_EQ(expr_dag_of_tree(expr_tree_of_dag(s)), s);
  // One pair converts a node once across calls; separate calls do not share.
  TreeOfDag pair = tree_of_dag();
  EXPECT_EQ(pair.expr(fx).get(), pair.expr(fx).get());
  EXPECT_NE(expr_tree_of_dag(fx).get(), expr_tree_of_dag(fx).get());
  Predicate all = pForall({"x"}, shared);
  EXPECT_EQ(failure_of([&] { pred_tree_of_dag(all); }), "Failure(\"VornDag.pred_tree_of_dag: Forall not supported\")");
  A::Predicate tall = A::pForall({"x"}, A::pTrue());
  EXPECT_EQ(failure_of([&] { pred_dag_of_tree(tall); }), "Failure(\"VornDag.pred_dag_of_tree: Forall not supported\")");
}

// Deep trees are printed, compared, converted and released without recursion.
TEST(VornAst, DeepTrees) {
  const int depth = 100000;
  A::Predicate p = A::pAtom("a");
  A::Expression e = V("x");
  for (int i = 0; i < depth; i++) {
    p = A::pNot(p);
    e = A::eSum({e});
  }
  A::Predicate deep = A::pLeq(e, e);
  A::Predicate both = A::pAnd({p, deep});
  EXPECT_EQ(A::string_of_predicate(both).size(), 12u * depth + 21);
  EXPECT_TRUE(A::equal(both, both));
  EXPECT_EQ(A::PredicateOps::support(deep), (std::vector<std::string>{"x"}));
  VornDag::Predicate d = VornDag::pred_dag_of_tree(both);
  A::Predicate back = VornDag::pred_tree_of_dag(d);
  EXPECT_TRUE(A::equal(back, both));
  A::Predicate r = A::PredicateOps::elim_ite(both);
  EXPECT_EQ(r->list.size(), 1u);
}
