// The term printer: exact texts, quoting of names, and the sharing labels
// with their process-wide counter and right-hand-first numbering.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornFormat.h"
#include "dag_terms.h"

using namespace VornDag;
using namespace dagterms;

namespace {
std::string k(int offset) { return std::to_string(label_counter() + offset); }
}  // namespace

TEST(VornDagPrint, TextsWithoutSharing) {
  Expression x = var("x"), y = var("y");
  Predicate p = pAtom("p");
  std::vector<std::string> xy{"x", "y"};
  struct Case {
    Predicate pred;
    const char* text;
  } cases[] = {
      {pTrue(), "true"},
      {pFalse(), "false"},
      {pAnd({pLeq(x, num(3)), p}), "& [(<= x 3) p ]"},
      {pAnd({}), "& []"},
      {pOr({}), "| []"},
      {pOr({p, pAtom("q")}), "| [p q ]"},
      {pNot(p), "~ (p)"},
      {pImplies(p, pAtom("q")), "(p->q)"},
      {pEquality(x, y), "(= x y)"},
      {pLeq(num(-5), eCoeff(Num(-1), x)), "(<= -5 (* -1 x))"},
      {pForall(xy, pLeq(x, y)), ":[x y ](<= x y)"},
      {pForall({}, p), ":[]p"},
      {pEquality(eApplication("f", {x, num(3)}), eApplication("g", {})), "(= f[x 3 ] g[])"},
      {pEquality(eSum({x, eCoeff(Num(2), y)}), eSum({})), "(= +[x (* 2 y) ] +[])"},
      {pEquality(eIte(pEquality(x, y), x, num(0)), y), "(= ? (= x y) x 0 y)"},
      {pEquality(eConstant(Num(1, 2)), eConstant(Num(-7, 3))), "(= 1/2 -7/3)"},
      // Names: safe ones bare, others quoted, nothing escaped.
      {pAtom("a_1B"), "a_1B"},
      {pAtom("9lives"), "'9lives'"},
      {pAtom(""), "''"},
      {pEquality(var("_x"), var("$$$4")), "(= '_x' '$$$4')"},
      {pEquality(var("a$b"), var("%0")), "(= 'a$b' '%0')"},
      {pAtom("x-y"), "'x-y'"},
  };
  for (const Case& c : cases) EXPECT_EQ(string_of_predicate(c.pred), c.text);
  EXPECT_EQ(PredicateOps::toString(pNot(p)), "~ (p)");
  EXPECT_EQ(string_of_expression(eApplication("f", {})), "f[]");
  EXPECT_EQ(ExpressionOps::toString(eCoeff(Num(-1), x)), "(* -1 x)");
}

TEST(VornDagPrint, SharedPredicatesGetLabels) {
  Expression x = var("x"), y = var("y");
  Predicate q = pLeq(x, y);

  // Shared between two elements: defined at the first, referenced at the second.
  std::string a = k(1);
  EXPECT_EQ(string_of_predicate(pAnd({pOr({q}), pNot(q)})), "& [| [#" + a + " (<= x y) ] ~ (@" + a + ") ]");
  EXPECT_EQ(label_counter(), std::stoi(a));

  // The same handle twice in one list; and labels keep increasing across prints.
  std::string b = k(1);
  EXPECT_EQ(string_of_predicate(pAnd({q, q})), "& [#" + b + " (<= x y) @" + b + " ]");
  EXPECT_EQ(std::stoi(b), std::stoi(a) + 1);

  // The root is never labelled, however often it was shared elsewhere.
  int before = label_counter();
  EXPECT_EQ(string_of_predicate(q), "(<= x y)");
  EXPECT_EQ(label_counter(), before);

  // Implications build the conclusion first: the definition comes after the reference.
  std::string c = k(1);
  EXPECT_EQ(string_of_predicate(pImplies(q, q)), "(@" + c + "->#" + c + " (<= x y))");

  // Right-hand parts first also numbers the labels: s before r here.
  Predicate r = pNot(pAtom("r")), s = pNot(pAtom("s"));
  std::string s1 = k(1), r1 = k(2);
  EXPECT_EQ(string_of_predicate(pImplies(pAnd({r, s}), pAnd({s, r}))),
            "(& [@" + r1 + " @" + s1 + " ]->& [#" + s1 + " ~ (s) #" + r1 + " ~ (r) ])");

  // A labelled predicate's children are expanded once, inside its definition.
  Predicate inner = pNot(q);
  Predicate outer = pOr({inner, q});
  std::string o = k(1), i = k(2);
  EXPECT_EQ(string_of_predicate(pAnd({outer, outer, inner})),
            "& [#" + o + " | [#" + i + " ~ (#" + k(3) + " (<= x y)) @" + k(3) + " ] @" + o + " @" + i + " ]");
}

TEST(VornDagPrint, ConditionsInsideExpressionsAreNotCounted) {
  Expression x = var("x"), y = var("y");
  Predicate c = pEquality(x, y);
  Expression t = eIte(c, x, y);
  // The condition occurs only inside expressions: printed in full each time.
  EXPECT_EQ(string_of_predicate(pAnd({pLeq(t, t)})), "& [(<= ? (= x y) x y ? (= x y) x y) ]");
}

TEST(VornDagPrint, CountingWalkAndSize) {
  Predicate a = pAtom("a");
  Predicate nb = pNot(pAtom("b"));
  count_predicate(pAnd({nb, nb}));
  EXPECT_EQ(pred_counts().find(nb), 2);
  EXPECT_EQ(pred_counts().find(pAtom("b")), 1);
  EXPECT_EQ(pred_counts().find(pAnd({nb, nb})), 1);
  EXPECT_EQ(PredicateOps::size(pAnd({a, a})), 3);
  EXPECT_EQ(PredicateOps::size(pAnd({nb, nb})), 4);
  std::vector<int> seen;
  iter_predicate([&](Predicate p) { seen.push_back(p.id()); }, pImplies(a, nb));
  EXPECT_EQ(seen, (std::vector<int>{pImplies(a, nb).id(), a.id(), nb.id(), pAtom("b").id()}));
}

TEST(VornDagPrint, ModelTermsAndNumbers) {
  ModelTerm sym{ModelTerm::Symbol, "x", {}};
  ModelTerm odd{ModelTerm::Symbol, "$x", {}};
  ModelTerm app{ModelTerm::App, "f", {Num(1), Num(-2), Num(3, 6)}};
  ModelTerm app0{ModelTerm::App, "g", {}};
  EXPECT_EQ(ModelTermOps::toString(sym), "x");
  EXPECT_EQ(ModelTermOps::toString(odd), "'$x'");
  EXPECT_EQ(ModelTermOps::toString(app), "f[1 -2 1/2 ]");
  EXPECT_EQ(ModelTermOps::toString(app0), "g[]");
  EXPECT_EQ(ModelTermOps::toStringList({Num(4), Num(-1, 3)}), "4 -1/3 ");
  EXPECT_EQ(NumOps::toString(Num(-1073741824)), "-1073741824");
  std::ostringstream os;
  ModelTermOps::print(os, app);
  EXPECT_EQ(os.str(), "f[1 -2 1/2 ]");

  // Model terms are keys by structure.
  ModelTermOps::Table<int> t(7);
  t.add(app, 1);
  ModelTerm same{ModelTerm::App, "f", {Num(1), Num(-2), Num(1, 2)}};
  EXPECT_EQ(t.find(same), 1);
  EXPECT_FALSE(t.mem(ModelTerm{ModelTerm::App, "x", {}}));
  EXPECT_FALSE(t.mem(sym));
}

TEST(VornDagPrint, StandardFormatterCanBeRedirected) {
  std::ostringstream os;
  VornFormat::set_std_formatter(&os);
  PredicateOps::print(pNot(pAtom("p")));
  ExpressionOps::print(eSum({}));
  print_stats();
  VornFormat::set_std_formatter(nullptr);
  std::string out = os.str();
  std::string head = "~ (p)+[]preds: " + std::to_string(PredHashcons::count()) +
                     ", exprs: " + std::to_string(ExprHashcons::count()) + "\ntruefalse";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.back(), '\n');
}
