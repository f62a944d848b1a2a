// Term operations: symbols, substitution, bottom-up maps, if-then-else
// removal with fresh names, evaluation, model terms and sorting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"
#include "dag_terms.h"
#include "failure_text.h"

using namespace VornDag;
using namespace dagterms;

namespace {
using Names = std::vector<std::string>;

// The counter value that the next fresh name will carry.
int next_temp_number() {
  std::string s = new_temp();
  // new_temp uses up one name; substr(3) skips "$$$", so "$$$7" gives 8.
  return std::stoi(s.substr(3)) + 1;
}
}  // namespace

TEST(VornDagOps, SupportListsSymbolsInOrderOfFirstOccurrence) {
  Expression x = var("x"), y = var("y"), z = var("z");
  Expression fx = eApplication("f", {x});
  Predicate p = pAnd({pEquality(fx, y), pAtom("atom"), pLeq(y, z)});
  // Symbols are listed in order of first occurrence, function names included; the atom contributes
  // nothing.
  EXPECT_EQ(PredicateOps::support(p), (Names{"f", "x", "y", "z"}));
  EXPECT_EQ(PredicateOps::support(pAnd({pAtom("a"), pTrue()})), Names{});
  // Equality collects left then right; implications premise then conclusion.
  EXPECT_EQ(PredicateOps::support(pImplies(pLeq(z, y), pEquality(x, z))), (Names{"z", "y", "x"}));
  // z comes from the coefficient term, and the constant adds nothing. g precedes its arguments f
  // and x, and the second z is not repeated.
  EXPECT_EQ(ExpressionOps::support(eSum({eCoeff(Num(2), z), num(1), eApplication("g", {fx, z})})),
            (Names{"z", "g", "f", "x"}));
  // A name that is both a function and a variable is listed once.
  EXPECT_EQ(ExpressionOps::support(eApplication("x", {x})), (Names{"x"}));
}

TEST(VornDagOps, UnsupportedCasesFail) {
  Expression x = var("x");
  Expression t = eIte(pAtom("c"), x, num(1));
  Predicate all = pForall({"x"}, pLeq(x, num(0)));
  EXPECT_EQ(failure_of([&] { PredicateOps::support(pLeq(t, x)); }), "Failure(\"ite not supported\")");
  EXPECT_NE(failure_of([&] { ExpressionOps::support(t); }), "");
  EXPECT_NE(failure_of([&] { ExpressionOps::map([](Expression e) { return e; }, eSum({t})); }), "");
  // Each predicate operation fails on a Forall, even one nested in an And. The unary + turns each
  // captureless lambda into a function pointer so that the list has a single element type.
  for (auto f : {+[](Predicate p) { PredicateOps::support(p); },
                 +[](Predicate p) { PredicateOps::subst(p, var("x"), var("y")); },
                 +[](Predicate p) { PredicateOps::elim_ite(p); },
                 +[](Predicate p) {
                   PredicateOps::map([](Predicate q) { return q; }, [](Expression e) { return e; }, p);
                 }})
    EXPECT_NE(failure_of([&] { f(pAnd({all})); }), "");
}

TEST(VornDagOps, SubstitutionReplacesEveryOccurrence) {
  Expression x = var("x"), y = var("y");
  Expression fx = eApplication("f", {x});
  Predicate p = pAnd({pLeq(eSum({x, fx}), x), pNot(pEquality(eCoeff(Num(3), x), y)), pAtom("a")});
  Predicate expected = pAnd({pLeq(eSum({y, eApplication("f", {y})}), y),
                             pNot(pEquality(eCoeff(Num(3), y), y)), pAtom("a")});
  EXPECT_EQ(PredicateOps::subst(p, x, y), expected);
  // Nothing to replace: the very same handle.
  EXPECT_EQ(PredicateOps::subst(p, var("absent"), y), p);
  // The replacement itself is not processed further; compound terms can be replaced.
  EXPECT_EQ(ExpressionOps::subst(eSum({x, fx}), x, fx), eSum({fx, eApplication("f", {fx})}));
  // A compound target is matched as a whole before any descent into it.
  EXPECT_EQ(ExpressionOps::subst(eSum({x, fx}), fx, num(2)), eSum({x, num(2)}));
  // Inside if-then-else terms, the condition is rewritten as well.
  Expression t = eIte(pLeq(x, num(0)), x, fx);
  EXPECT_EQ(ExpressionOps::subst(t, x, y), eIte(pLeq(y, num(0)), y, eApplication("f", {y})));
}

TEST(VornDagOps, RewritesCreateRightHandPartsFirst) {
  Expression x = var("x"), z = var("ord_z");
  Predicate p = pEquality(eApplication("ord_f", {x}), eApplication("ord_g", {x}));
  Predicate q = PredicateOps::subst(p, x, z);
  // Ids grow with creation, so a larger left id means the right side was rebuilt first.
  EXPECT_GT(q.left().id(), q.right().id());  // ord_g[z] was built before ord_f[z]
  Predicate imp = pImplies(pLeq(x, num(0)), pLeq(num(0), x));
  Predicate w = PredicateOps::subst(imp, x, var("ord_w"));
  EXPECT_GT(w.premise().id(), w.conclusion().id());
  Expression t = eIte(pLeq(x, num(5)), eApplication("ord_a", {x}), eApplication("ord_b", {x}));
  Expression u = ExpressionOps::subst(t, x, var("ord_u"));
  // For an if-then-else, the else branch is built before the then branch.
  EXPECT_LT(u.else_e().id(), u.then_e().id());
}

TEST(VornDagOps, MapRewritesEachDistinctNodeOnce) {
  Expression x = var("x");
  Expression one = num(1);
  Expression s = eSum({one, x, one});
  Predicate p = pAnd({pLeq(s, num(2)), pAtom("m_p"), pLeq(s, num(2))});
  int expr_calls = 0, pred_calls = 0;
  auto fe = [&](Expression e) {
    ++expr_calls;
    // Each constant k becomes k+1; other expressions are kept as they are.
    return e.kind() == ExprKind::Constant ? eConstant(e.num() + 1) : e;
  };
  auto fp = [&](Predicate q) {
    ++pred_calls;
    return q.kind() == PredKind::Atom ? pAtom("m_q") : q;
  };
  Predicate r = PredicateOps::map(fp, fe, p);
  Predicate expected = pAnd({pLeq(eSum({num(2), x, num(2)}), num(3)), pAtom("m_q"), pLeq(eSum({num(2), x, num(2)}), num(3))});
  EXPECT_EQ(r, expected);
  // Each distinct node is visited once: the shared sum and the two occurrences of 1 give one call
  // each.
  EXPECT_EQ(expr_calls, 4);  // 1, x, the sum, 2
  // The two Leq elements are one shared node, so they give one call.
  EXPECT_EQ(pred_calls, 3);  // the Leq, the atom, the And
  // Only the operand is mapped; the coefficient 3 stays.
  EXPECT_EQ(ExpressionOps::map(fe, eCoeff(Num(3), one)), eCoeff(Num(3), num(2)));
}

TEST(VornDagOps, ElimIteWithoutIteWrapsInAConjunction) {
  Predicate p = pLeq(var("x"), num(1));
  EXPECT_EQ(PredicateOps::elim_ite(p), pAnd({p}));
}

TEST(VornDagOps, ElimIteIntroducesAFreshVariableAndTwoConstraints) {
  Predicate q = pAtom("ei_q");
  Expression a = var("ei_a"), b = var("ei_b"), c = var("ei_c");
  Expression t = eIte(q, a, b);
  // Read the counter first so the fresh variable's name is known: $$$n.
  int n = next_temp_number();
  Predicate r = PredicateOps::elim_ite(pEquality(t, c));
  Expression v = var("$$$" + std::to_string(n));
  Predicate v_a = pEquality(v, a);
  Predicate v_b = pEquality(v, b);
  Predicate expected = pAnd({pEquality(v, c), pOr({q, v_b}), pOr({pNot(q), v_a})});
  EXPECT_EQ(r, expected);
  std::string v_text = "'$$$" + std::to_string(n) + "'";
  // q occurs in the first Or and under the Not in the second, so it gets the next label, counter +
  // 1.
  std::string k = std::to_string(label_counter() + 1);
  EXPECT_EQ(string_of_predicate(r), "& [(= " + v_text + " ei_c) | [#" + k + " ei_q (= " + v_text +
                                        " ei_b) ] | [~ (@" + k + ") (= " + v_text + " ei_a) ] ]");
  // Creation order: the variable, then Not q, v = a, the first Or, v = b, the second Or.
  EXPECT_LT(pNot(q).id(), v_a.id());
  EXPECT_LT(v_a.id(), pOr({pNot(q), v_a}).id());
  EXPECT_LT(pOr({pNot(q), v_a}).id(), v_b.id());
  EXPECT_LT(v_b.id(), pOr({q, v_b}).id());
  // Exactly one fresh name was used.
  EXPECT_EQ(new_temp(), "$$$" + std::to_string(n + 1));
}

TEST(VornDagOps, SharedIteIsReplacedOnce) {
  Expression x = var("x");
  Expression t = eIte(pAtom("sh_c"), x, num(0));
  Predicate r = PredicateOps::elim_ite(pAnd({pLeq(t, x), pLeq(x, t)}));
  // One shared if-then-else gives one fresh variable: the rewritten And plus two constraints.
  ASSERT_EQ(r.list().size(), 3u);
  Predicate body = r.list()[0];
  Expression v = body.list()[0].left();
  EXPECT_EQ(v.kind(), ExprKind::Variable);
  EXPECT_EQ(body.list()[1].right(), v);
}

TEST(VornDagOps, NestedIteConditionsAndBranchesAreProcessed) {
  Expression x = var("x");
  Expression inner = eIte(pAtom("ni_p"), x, num(1));
  Expression outer = eIte(pLeq(inner, num(0)), inner, num(2));
  Predicate r = PredicateOps::elim_ite(pLeq(outer, x));
  // Two fresh variables, four constraints, and no Ite left anywhere.
  EXPECT_EQ(r.list().size(), 5u);
  EXPECT_EQ(string_of_predicate(r).find('?'), std::string::npos);
}

TEST(VornDagOps, FreshNamesSkipNamesOfTheInput) {
  int n = next_temp_number();
  // A name used as a variable, an atom or a function symbol counts as taken, so new_temp skips n,
  // n+1 and n+2.
  var("$$$" + std::to_string(n));
  pAtom("$$$" + std::to_string(n + 1));
  eApplication("$$$" + std::to_string(n + 2), {});
  EXPECT_EQ(new_temp(), "$$$" + std::to_string(n + 3));
  // An input variable with a fresh-looking name never becomes an ite variable.
  Expression clash = var("$$$" + std::to_string(n + 4));
  Predicate r = PredicateOps::elim_ite(pLeq(eIte(pAtom("fn_c"), clash, num(0)), clash));
  // The next fresh number, n+4, is already taken by clash, so the variable elim_ite introduces
  // differs from clash.
  EXPECT_NE(r.list()[0].left(), clash);
}

TEST(VornDagOps, EvalAndConcretize) {
  Expression x = var("x"), y = var("y");
  Expression fx = eApplication("f", {x});
  ExpressionOps::Table<Num> values(251);
  values.add(x, Num(1));
  values.add(y, Num(1, 2));
  // 1 + 3·(1/2) + 2 = 9/2.
  EXPECT_EQ(eval(values, eSum({x, eCoeff(Num(3), y), num(2)})), Num(9, 2));
  EXPECT_EQ(eval(values, eSum({})), 0);
  // f(x) has no binding in the table, so evaluation fails.
  EXPECT_EQ(failure_of([&] { eval(values, eSum({x, fx})); }), "Failure(\"no value for term\")");

  // The application's argument x is replaced by its value 1, and the repeated binding of x appears
  // once.
  Model m = concretize({{x, Num(1)}, {fx, Num(2)}, {x, Num(1)}});
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].first, (ModelTerm{ModelTerm::App, "f", {Num(1)}}));
  EXPECT_EQ(m[0].second, 2);
  EXPECT_EQ(m[1].first, (ModelTerm{ModelTerm::Symbol, "x", {}}));
  EXPECT_EQ(m[1].second, 1);
  EXPECT_NE(failure_of([&] { concretize({{num(3), Num(3)}}); }), "");
  // An application whose own value is given still fails when its argument has no value.
  EXPECT_EQ(failure_of([&] { concretize({{fx, Num(3)}}); }), "Failure(\"no value for term\")");
}

TEST(VornDagOps, UniqSortsByIdAndDropsRepeats) {
  Expression a = var("uq_a"), b = var("uq_b");
  // Sorting is by id: a was built before b.
  EXPECT_EQ(uniq(std::vector<Expression>{b, b, a, b}), (std::vector<Expression>{a, b}));
  Predicate p = pAtom("uq_p"), q = pAtom("uq_q");
  EXPECT_EQ(uniq(std::vector<Predicate>{q, p, q}), (std::vector<Predicate>{p, q}));
  EXPECT_TRUE(uniq(std::vector<Predicate>{}).empty());
}
