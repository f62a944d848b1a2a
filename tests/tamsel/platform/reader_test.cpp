// The term reader: structure of what it reads, operator priorities, numbers,
// lists, quoting, comments, variable sharing, errors and recovery.
#include "Reader.h"

#include "Print.h"
#include "Term.h"
#include "term_canon.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace plat;

namespace {

// The expected text writes every compound as name(args) and variables as V0, V1, … in order of
// first appearance, with each "_" a distinct variable.
struct ReadCase {
  const char* text;      // input, one term
  const char* expected;  // canonical structure
};

// Note the pairs differing only in blanks: "-1" is a number but "- 1" is prefix minus on 1, and
// "-(1, 2)" is a two-argument call while "- (1, 2)" is prefix minus on a comma term; "0'a" is the
// character code 97 and a double-quoted string reads as a list of codes.
const ReadCase kCases[] = {
    // atoms, variables and sharing
    {"a.", "a"},
    {"f(x, Y).", "f(x,V0)"},
    {"f(X, Y, X, _, _).", "f(V0,V1,V0,V2,V3)"},
    {"'hello world'.", "hello world"},
    {"'it''s'.", "it's"},
    {"'a\\nb'.", "a\nb"},
    {"'f'(x).", "f(x)"},
    {"[].", "[]"},
    {"'[]'.", "[]"},
    {"{}.", "{}"},
    {"!.", "!"},
    {"end_of_file.", "end_of_file"},
    // priorities and associativity
    {"1 + 2 * 3.", "+(1,*(2,3))"},
    {"1 - 2 - 3.", "-(-(1,2),3)"},
    {"(1 - 2) * 3.", "*(-(1,2),3)"},
    {"a , b , c.", ",(a,,(b,c))"},
    {"a :- b , c ; d -> e.", ":-(a,;(,(b,c),->(d,e)))"},
    {"a -> b , c.", "->(a,,(b,c))"},
    {"a , b -> c.", "->(,(a,b),c)"},
    {"a ; b -> c ; d.", ";(a,;(->(b,c),d))"},
    {"x =< y + 1.", "=<(x,+(y,1))"},
    {"x =\\= y.", "=\\=(x,y)"},
    {"2 ^ 3 ^ 4.", "^(2,^(3,4))"},
    {"a ^ b ** c.", "^(a,**(b,c))"},
    {"\\+ a, b.", ",(\\+(a),b)"},
    {"- a.", "-(a)"},
    {"- - a.", "-(-(a))"},
    {"- (1, 2).", "-(,(1,2))"},
    {"-(1, 2).", "-(1,2)"},
    {"- = x.", "=(-,x)"},
    {"f(-, a).", "f(-,a)"},
    {"X = \\+a.", "=(V0,\\+(a))"},
    {"a = (b :- c).", "=(a,:-(b,c))"},
    {"x mod 2 rem 3.", "rem(mod(x,2),3)"},
    {"a:b:c.", ":(a,:(b,c))"},
    {"[public - 1 =< mode].", ".(=<(-(public,1),mode),[])"},
    // negative numbers
    {"-1.", "-1"},
    {"- 1.", "-(1)"},
    {"-(1).", "-(1)"},
    {"1 - -1.", "-(1,-1)"},
    {"1-1.", "-(1,1)"},
    {"a - 1.", "-(a,1)"},
    {"x =< -3.", "=<(x,-3)"},
    {"-2 ^ 2.", "^(-2,2)"},
    {"- 2 ^ 2.", "-(^(2,2))"},
    {"f(-1, -2.5).", "f(-1,-2.5)"},
    // numbers
    {"123456789012345678901234567890.", "123456789012345678901234567890"},
    {"1.5.", "1.5"},
    {"2.0e3.", "2000.0"},
    {"2.5E-1.", "0.25"},
    {"0'a.", "97"},
    {"0x1F.", "31"},
    {"0b101.", "5"},
    {"\"ab\".", ".(97,.(98,[]))"},
    // lists and braces
    {"[a, b, c].", ".(a,.(b,.(c,[])))"},
    {"[a, b | T].", ".(a,.(b,V0))"},
    {"[a | [b]].", ".(a,.(b,[]))"},
    {"[(a :- b), (c, d)].", ".(:-(a,b),.(,(c,d),[]))"},
    {"{a, b}.", "{}(,(a,b))"},
    {"interpolate([x =< 0], [x >= 1]).", "interpolate(.(=<(x,0),[]),.(>=(x,1),[]))"},
    // comments and layout
    {"a % comment\n + /* block\n comment */ c.", "+(a,c)"},
    {"f(a)\n\n.", "f(a)"},
    {"a.% comment right after the stop", "a"},
    {"a.", "a"},
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Returns the name of the first argument of syntax_error/2, "no error" when the text reads, or
// "bad error term …" for any other thrown term so a mismatch shows what came back; arg is
// zero-based, so arg(t, 0) is the first argument.
std::string error_message(const std::string& text) {
  try {
    read_term_from_string(text);
  } catch (const TermException& e) {
    Term t = deref(e.term);
    if (!is_functor(t, intern("syntax_error"), 2)) return "bad error term " + print_form(t);
    return name_of(atom_of(arg(t, 0)));
  }
  return "no error";
}

}  // namespace

TEST(Reader, ReadsTheStructureOfEachCase) {
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(canon(read_term_from_string(c.text)), c.expected);
  }
}

TEST(Reader, PrintedFormReadsBackAsTheSameStructure) {
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Both the input and the printed text go through canon, so the structures must match exactly,
    // not just the texts.
    if (std::string(c.text).find('\'') != std::string::npos) continue;  // the print form never quotes atoms
    Term t = read_term_from_string(c.text);
    std::string printed = print_form(t);
    EXPECT_EQ(canon(read_term_from_string(printed + " .")), canon(t)) << printed;
  }
}

// The exact value kept is the decimal as written, not the nearest double: "0.1" gives 1/10, and
// the 20-digit fraction survives although no double holds it, while float_value still yields the
// double 0.1.
TEST(Reader, FloatsKeepTheirExactDecimalValue) {
  struct Case {
    const char* text;  // input
    const char* value; // exact value as a fraction
  };
  for (Case c : {Case{"0.1.", "1/10"}, Case{"-0.5.", "-1/2"}, Case{"1.25e2.", "125"}, Case{"3.0e-2.", "3/100"},
                 Case{"0.30000000000000000001.", "30000000000000000001/100000000000000000000"}}) {
    SCOPED_TRACE(c.text);
    Term t = read_term_from_string(c.text);
    ASSERT_TRUE(is_float(t));
    mpq_class q;
    ASSERT_TRUE(number_value(t, q));
    EXPECT_EQ(q.get_str(), c.value);
  }
  EXPECT_EQ(float_value(read_term_from_string("0.1.")), 0.1);
}

TEST(Reader, EndOfInputIsTheEndOfFileAtom) {
  for (const char* text : {"", "   \n", "% only a comment\n", "/* block */"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(is_atom(read_term_from_string(text), atoms::end_of_file));
  }
  std::istringstream in("a. b.");
  ReadSource src{in, {}, 1};
  EXPECT_EQ(canon(read_term(src)), "a");
  EXPECT_EQ(canon(read_term(src)), "b");
  // Asking again past the end keeps returning end_of_file rather than failing.
  EXPECT_TRUE(is_atom(read_term(src), atoms::end_of_file));
  EXPECT_TRUE(is_atom(read_term(src), atoms::end_of_file));
}

TEST(Reader, VariablesAreSharedWithinOneTermOnly) {
  std::istringstream in("f(X, X). g(X).");
  ReadSource src{in, {}, 1};
  Term a = read_term(src), b = read_term(src);
  EXPECT_EQ(deref(arg(a, 0)), deref(arg(a, 1)));
  EXPECT_NE(deref(arg(a, 0)), deref(arg(b, 0)));
  // Variable numbers grow in reading order, so the X of the first term is numbered lower than that
  // of the second.
  EXPECT_LT(var_number(arg(a, 0)), var_number(arg(b, 0)));
}

TEST(Reader, BadSyntaxRaisesAnErrorTerm) {
  struct Case {
    const char* text;     // bad input
    const char* message;  // expected message atom
  };
  const Case cases[] = {
      {"f(.", "unexpected_end_of_clause"},
      {"a b.", "operator_expected"},
      {"f(a.", "unexpected_end_of_clause"},
      {"1 + .", "unexpected_end_of_clause"},
      {").", "expression_expected"},
      {"a = b = c.", "operator_expected"},
      {"f(a :- b).", "operator_expected"},
      {"[a, b.", "unexpected_end_of_clause"},
      {"'abc\n.", "unterminated_quoted"},
      {"a /* never closed", "unterminated_block_comment"},
      {"f(a)", "end_of_file_in_term"},
      {"'\\q'.", "undefined_escape"},
      {"a \x01 b.", "illegal_character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_message(c.text), c.message);
  }
}

TEST(Reader, ErrorTermNamesTheLine) {
  try {
    std::istringstream in("a.\nb.\nf(.\n");
    ReadSource src{in, {}, 1};
    read_term(src);
    read_term(src);
    read_term(src);
    FAIL() << "no error";
  } catch (const TermException& e) {
    EXPECT_EQ(print_form(e.term), "syntax_error(unexpected_end_of_clause,line(4))");
  }
}

// After an error the reader skips to the next stop: "f(." fails alone and "g(x)." reads, and the
// unclosed quote breaks at its newline, so its error swallows "x." and reading resumes at "y.".
TEST(Reader, ReadingResumesAfterTheBadTerm) {
  std::istringstream in("f(. g(x).\na b c.\n'unclosed\nx. y.\nh(1).");
  ReadSource src{in, {}, 1};
  std::vector<std::string> got;
  for (;;) {
    try {
      Term t = read_term(src);
      if (is_atom(t, atoms::end_of_file)) break;
      got.push_back(canon(t));
    } catch (const TermException&) {
      got.push_back("error");
    }
  }
  // Six results: the "f(." error, g(x), the "a b c" error, the quote error, y and h(1).
  EXPECT_EQ(got, (std::vector<std::string>{"error", "g(x)", "error", "error", "y", "h(1)"}));
}

TEST(Reader, DeepNestingIsAnErrorNotACrash) {
  const int n = 100000;
  std::string deep = std::string(n, '[') + std::string(n, ']') + ". ok.";
  std::istringstream in(deep);
  ReadSource src{in, {}, 1};
  // The bad term is skipped through its stop, so the following "ok." still reads.
  EXPECT_THROW(read_term(src), TermException);
  EXPECT_EQ(canon(read_term(src)), "ok");
  // Prefix operators and parentheses likewise (any depth above the limit).
  const int over = 2 * max_read_depth;
  EXPECT_EQ(error_message(repeat("- ", over) + "a."), "nesting_too_deep");
  EXPECT_EQ(error_message(std::string(over, '(') + "a" + std::string(over, ')') + "."), "nesting_too_deep");
  // Below the limit nesting reads.
  int m = max_read_depth / 2;
  std::string ok;
  for (int i = 0; i < m; ++i) ok += "f(";
  ok += "a" + std::string(m, ')') + ".";
  Term t = read_term_from_string(ok);
  for (int i = 0; i < m; ++i) t = arg(t, 0);
  EXPECT_TRUE(is_atom(t, intern("a")));
}

// The depth limit applies to brackets, prefix operators and parentheses, not to list length or
// operator chains, though each of these builds a structure 100000 levels deep.
TEST(Reader, LongListsAndChainsAreNotLimited) {
  const int n = 100000;
  std::string list = "[a", chain = "a", sum = "a";
  for (int i = 1; i < n; ++i) {
    list += ",a";
    chain += ",a";
    sum += "+a";
  }
  std::vector<Term> elems;
  ASSERT_TRUE(list_elements(read_term_from_string(list + "]."), elems));
  EXPECT_EQ(elems.size(), static_cast<std::size_t>(n));
  Term c = read_term_from_string(chain + ".");
  int len = 1;
  // "," nests to the right, so the chain is walked through the second argument; len starts at 1 to
  // count the final leaf.
  while (is_functor(c, atoms::comma, 2)) {
    c = arg(c, 1);
    ++len;
  }
  EXPECT_EQ(len, n);
  Term s = read_term_from_string(sum + ".");
  len = 1;
  // "+" nests to the left, so the sum is walked through the first argument instead.
  while (is_functor(s, atoms::plus, 2)) {
    s = arg(s, 0);
    ++len;
  }
  EXPECT_EQ(len, n);
}
