// Parser: every production and the nodes it builds, node creation order,
// numbered definitions across files, syntax errors with their positions,
// undefined references, refusal of files with lexical errors, the two pair
// entries, and nesting far deeper than the C stack would allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornDag.h"
#include "VornErrormsg.h"
#include "VornLex.h"
#include "VornParse.h"

using namespace VornDag;

namespace {

std::vector<Predicate> parse(const std::string& text, const std::string& file = "f.q") {
  VornErrormsg::startFile(file);
  VornLex::LexBuf lb = VornLex::fromString(text);
  return VornParse::predlist(lb);
}

Predicate parse1(const std::string& text) {
  std::vector<Predicate> ps = parse(text);
  EXPECT_EQ(ps.size(), 1u);
  return ps.at(0);
}

struct Outcome {
  std::string err;      // messages on standard error
  std::string failure;  // the rendered failure, empty when reading succeeded
};

Outcome parse_failing(const std::string& text) {
  Outcome o;
  testing::internal::CaptureStderr();
  try {
    parse(text);
  } catch (const VornFail::Fatal& f) {
    o.failure = f.render();
  }
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

Expression num(int v) { return eConstant(Num(v)); }

}  // namespace

TEST(Parse, FormulaProductions) {
  Predicate a = pAtom("a");
  Predicate b = pAtom("b");
  Expression x = eVariable("x");
  Expression y = eVariable("y");
  struct Case {
    const char* text;
    Predicate want;
  } cases[] = {
      {"true", pTrue()},
      {"false", pFalse()},
      {"a", a},
      {"& [a b]", pAnd({a, b})},
      {"| [b a]", pOr({b, a})},
      {"&[]", pAnd({})},
      {"|[]", pOr({})},
      {"~ a", pNot(a)},
      {"~~a", pNot(pNot(a))},
      {"-> a b", pImplies(a, b)},
      {"((a))", a},
      {"= x y", pEquality(x, y)},
      {"<= x 3", pLeq(x, num(3))},
      {"<= - 3 x", pLeq(num(-3), x)},
      {"= * 2 y * - 2 y", pEquality(eCoeff(Num(2), y), eCoeff(Num(-2), y))},
      {"= +[x 1] +[]", pEquality(eSum({x, num(1)}), eSum({}))},
      {"= f(x) f[x]", pEquality(eApplication("f", {x}), eApplication("f", {x}))},
      {"= f() f", pEquality(eApplication("f", {}), eVariable("f"))},
      {"= ? a x y 0", pEquality(eIte(a, x, y), num(0))},
      {"'a b'", pAtom("a b")},
      {"''", pAtom("")},
      {"truex", pAtom("truex")},
      // A name followed by "(" is always an application, also where a
      // formula could begin: the term y takes (p) as its argument list.
      {"& [= x y (p)]", pAnd({pEquality(x, eApplication("y", {eVariable("p")}))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse1(c.text), c.want);
  }
}

TEST(Parse, FormulasOfAFileInOrder) {
  std::vector<Predicate> ps = parse("a; b ;\n a");
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0], pAtom("a"));
  EXPECT_EQ(ps[1], pAtom("b"));
  EXPECT_EQ(ps[2], ps[0]);
}

TEST(Parse, IffBuildsItsNodesInFixedOrder) {
  Predicate p = parse1("<-> iffA iffB");
  Predicate a = pAtom("iffA");
  Predicate b = pAtom("iffB");
  Predicate not_b = pNot(b);
  Predicate right = pOr({a, not_b});
  Predicate not_a = pNot(a);
  Predicate left = pOr({not_a, b});
  EXPECT_EQ(p, pAnd({left, right}));
  EXPECT_LT(a.id(), b.id());
  EXPECT_EQ(right.id(), not_b.id() + 1);
  EXPECT_EQ(not_a.id(), right.id() + 1);
  EXPECT_EQ(left.id(), not_a.id() + 1);
  EXPECT_EQ(p.id(), left.id() + 1);
}

TEST(Parse, ChildrenAreBuiltBeforeParentsLeftToRight) {
  Predicate p = parse1("-> (<= ordX +[ordY ordZ]) ordP");
  ASSERT_EQ(p.kind(), PredKind::Implies);
  Predicate leq = p.premise();
  Expression x = leq.left();
  Expression sum = leq.right();
  EXPECT_LT(x.id(), sum.args()[0].id());
  EXPECT_LT(sum.args()[0].id(), sum.args()[1].id());
  EXPECT_LT(sum.args()[1].id(), sum.id());
  EXPECT_LT(leq.id(), p.conclusion().id());
  EXPECT_LT(p.conclusion().id(), p.id());
}

TEST(Parse, NumberedDefinitions) {
  // A definition and a reference in the next formula give one handle.
  std::vector<Predicate> ps = parse("#101 & [a b]; @101");
  EXPECT_EQ(ps.at(0), ps.at(1));
  // Terms have their own table: a term definition does not define a formula.
  Outcome o = parse_failing("= #102 x x; @102");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.failure, "Parse_error");
  // A redefinition replaces the earlier one; "@" inside a body still sees it.
  ps = parse("#103 a; #103 & [@103 b]; @103");
  EXPECT_EQ(ps.at(2), pAnd({pAtom("a"), pAtom("b")}));
  // Term definitions and references.
  ps = parse("= #104 +[x 1] y; <= @104 z");
  EXPECT_EQ(ps.at(1), pLeq(eSum({eVariable("x"), num(1)}), eVariable("z")));
  // Definitions stay visible to a later file (the states file).
  ps = parse("@101; = @104 @104", "states.q");
  EXPECT_EQ(ps.at(0), pAnd({pAtom("a"), pAtom("b")}));
  EXPECT_EQ(ps.at(1), pEquality(eSum({eVariable("x"), num(1)}), eSum({eVariable("x"), num(1)})));
}

TEST(Parse, SyntaxErrorsAndTheirPositions) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"", "syntax error at f.q: 1.0\n"},
      {"true;", "syntax error at f.q: 1.0\n"},
      // The last complete phrase began a line or more before the lexer's
      // line: its own line and column.
      {"a; b;\n", "syntax error at f.q: 1.3\n"},
      {"// wow!\np;\n~ p",
       "Illegal Character '/' at f.q: 1.0\nIllegal Character '/' at f.q: 1.1\n"
       "Illegal Character '!' at f.q: 1.6\nsyntax error at f.q: 1.3\n"},
      // No phrase complete yet: the offending token's own position.
      {"= - x 0", "syntax error at f.q: 1.4\n"},
      {"= * x y 0", "syntax error at f.q: 1.4\n"},
      {"a b", "syntax error at f.q: 1.0\n"},
      {"= x", "syntax error at f.q: 1.2\n"},
      {"& [ a ) ]", "syntax error at f.q: 1.4\n"},
      {"& [ a\n\n )", "syntax error at f.q: 1.4\n"},
      {"x;\n& [ a\n )", "syntax error at f.q: 2.4\n"},
      {"& [ & [ ] b", "syntax error at f.q: 1.10\n"},
      {"#x a", "syntax error at f.q: 1.1\n"},
      {"~", "syntax error at f.q: 1.1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome o = parse_failing(c.text);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.failure, "Parse_error");
  }
}

TEST(Parse, UndefinedReferenceFailsWithoutMessage) {
  for (const char* text : {"@90001", "= @90002 x", "a; & [@90003]"}) {
    SCOPED_TRACE(text);
    Outcome o = parse_failing(text);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.failure, "Parse_error");
  }
}

TEST(Parse, LexicalErrorsAreAllReportedThenTheFileIsRefused) {
  // ">= x 3" would read as "= x 3": the whole file is read, every error is
  // reported, and then reading fails.
  Outcome o = parse_failing(">= x 3;\n<= y 99999999999 ; a !");
  EXPECT_EQ(o.err,
            "Illegal Character '>' at f.q: 1.0\n"
            "Numeral out of range '99999999999' at f.q: 2.5\n"
            "Illegal Character '!' at f.q: 2.21\n");
  EXPECT_EQ(o.failure, "Failure(\"lexical errors in f.q\")");
}

TEST(Parse, PairEntries) {
  {
    VornErrormsg::startFile("p.q");
    // Reading stops when the second formula is complete: the "<" after it
    // is never read and so never reported.
    VornLex::LexBuf lb = VornLex::fromString("a; b <");
    testing::internal::CaptureStderr();
    auto pr = VornParse::pred2(lb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pr.first, pAtom("a"));
    EXPECT_EQ(pr.second, pAtom("b"));
  }
  {
    VornErrormsg::startFile("p.q");
    VornLex::LexBuf lb = VornLex::fromString("a; b c; ~d");
    auto prs = VornParse::pred2list(lb);
    ASSERT_EQ(prs.size(), 2u);
    EXPECT_EQ(prs[1].first, pAtom("c"));
    EXPECT_EQ(prs[1].second, pNot(pAtom("d")));
  }
  {
    VornErrormsg::startFile("p.q");
    VornLex::LexBuf lb = VornLex::fromString("a; b c");
    testing::internal::CaptureStderr();
    EXPECT_THROW(VornParse::pred2list(lb), VornFail::Fatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "syntax error at p.q: 1.5\n");
  }
}

TEST(Parse, DeepNestingNeedsNoCallStack) {
  const int depth = 100000;
  std::string nots(depth, '~');
  Predicate p = parse1(nots + "deepA");
  for (int i = 0; i < depth; i++) {
    ASSERT_EQ(p.kind(), PredKind::Not);
    p = p.operand();
  }
  EXPECT_EQ(p, pAtom("deepA"));

  std::string text;
  for (int i = 0; i < depth; i++) text += "& [(";
  text += "deepB";
  for (int i = 0; i < depth; i++) text += ")]";
  p = parse1(text);
  for (int i = 0; i < depth; i++) p = p.list()[0];
  EXPECT_EQ(p, pAtom("deepB"));

  text = "= ";
  for (int i = 0; i < depth; i++) text += "+[f(";
  text += "deepX";
  for (int i = 0; i < depth; i++) text += ")]";
  text += " 0";
  Expression e = parse1(text).left();
  for (int i = 0; i < depth; i++) e = e.args()[0].args()[0];
  EXPECT_EQ(e, eVariable("deepX"));

  // A long flat list.
  text = "& [";
  for (int i = 0; i < depth; i++) text += " deepC";
  text += "]";
  EXPECT_EQ(parse1(text).list().size(), static_cast<size_t>(depth));
}
