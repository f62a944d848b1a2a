// The print form: blanks only where tokens would fuse, parentheses only by
// priority, portrayals, floats, format strings, deep terms.
// GCC 12 warns, at -O1 only, that std::function inside the std::regex
// automaton may be used uninitialised: a known false alarm in library code.
// (clang has no such warning and would warn about the unknown name.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Print.h"

#include "Reader.h"
#include "Term.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

using namespace plat;

namespace {

// The reader needs a stop to end a term, so every text gets " ." appended; without it reading
// fails with end_of_file_in_term, as the reader tests show for "f(a)".
Term rd(const std::string& text) { return read_term_from_string(text + " ."); }
// Builds the rat/2 term that print_form portrays as a fraction, e.g. rat(1,2) as "1/2" and
// rat(3,1) as "3".
Term rat(long n, long d) { return mk_compound(atoms::rat, {mk_int(n), mk_int(d)}); }
Term at(const char* a) { return mk_atom(a); }

struct PrintCase {
  const char* text;      // term as read
  const char* expected;  // its print form
};

// Blanks appear only where tokens would fuse: "1- -1" keeps its blank because "--" would read as
// one symbol atom, and "- 1" keeps it because "-1" would read as a negative number rather than
// prefix minus applied to 1.
const PrintCase kFromText[] = {
    {"1 - -1", "1- -1"},
    {"-(1, -(1))", "1- - 1"},
    {"if((a = b, c = d))", "if((a=b,c=d))"},
    {"(x =< 3 ; 1 =< 0)", "x=<3;1=<0"},
    {"a :- b, c ; d -> e", "a:-b,c;d->e"},
    {"(a :- b) :- c", "(a:-b):-c"},
    {"1 - (2 - 3)", "1-(2-3)"},
    {"(1 - 2) - 3", "1-2-3"},
    {"2 * (3 + 4)", "2*(3+4)"},
    {"(a , b) , c", "(a,b),c"},
    {"a , (b , c)", "a,b,c"},
    {"2 ^ (3 ^ 4)", "2^3^4"},
    {"(2 ^ 3) ^ 4", "(2^3)^4"},
    {"- a", "-a"},
    {"- - a", "- -a"},
    {"- (-1)", "- -1"},
    {"- 1", "- 1"},
    {"- (2 ^ 2)", "- 2^2"},
    {"-2 ^ 2", "-2^2"},
    {"- (a , b)", "- (a,b)"},
    {"-(a, b)", "a-b"},
    {"- (1 + 2)", "-(1+2)"},
    {"\\+ (a , b)", "\\+ (a,b)"},
    {"x mod y", "x mod y"},
    {"- = x", "(-)=x"},
    {"-(-, a)", "(-)-a"},
    {"- (-)", "-(-)"},
    {"f(-, mod, [+])", "f(-,mod,[+])"},
    {"a = \\+ b", "a=(\\+b)"},
    {"x =\\= y", "x=\\=y"},
    {"x >= -3", "x>= -3"},
    {"f(x, (a :- b), [c, d | e])", "f(x,(a:-b),[c,d|e])"},
    {"[(a , b)]", "[(a,b)]"},
    {"[a, [b], []]", "[a,[b],[]]"},
    {"{a , b}", "{a,b}"},
    {"'liuif queries'", "liuif queries"},
    {"'it''s'(x)", "it's(x)"},
    {"f(-1, - 1)", "f(-1,- 1)"},
    {"1.0e22", "1.0e22"},
    {"0.5", "0.5"},
    {"2.0", "2.0"},
    {"0.1", "0.1"},
    {"1.0e-7", "1.0e-7"},
    {"-2.5", "-2.5"},
    {"a - -2.5", "a- -2.5"},
    {"123456789012345678901234567890", "123456789012345678901234567890"},
};

}  // namespace

TEST(PrintForm, WritesEachCase) {
  for (const PrintCase& c : kFromText) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(print_form(rd(c.text)), c.expected);
  }
}

// A negative rational prints with a leading blank (" -3"), so after an operator or "(" its minus
// cannot join the previous token, as in "x- -3" and "f( -3)"; a fraction gets parentheses as the
// right operand of "/", under "^" and under prefix minus.
TEST(PrintForm, PortraysRationals) {
  struct Case {
    Term t;                // term to print
    const char* expected;  // print form
  };
  Term x = at("x");
  const Case cases[] = {
      {rat(-3, 1), " -3"},
      {rat(1, 2), "1/2"},
      {rat(3, 1), "3"},
      {rat(-1, 2), " -1/2"},
      {rat(0, 1), "0"},
      {mk_compound("-", {x, rat(-3, 1)}), "x- -3"},
      {mk_compound("=<", {mk_compound("*", {rat(1, 2), x}), rat(-7, 3)}), "1/2*x=< -7/3"},
      {mk_compound("+", {rat(-3, 1), x}), " -3+x"},
      {mk_compound("f", {rat(-3, 1)}), "f( -3)"},
      {mk_compound("mod", {x, rat(3, 1)}), "x mod 3"},
      {mk_compound("*", {x, rat(1, 2)}), "x*1/2"},
      {mk_compound("/", {x, rat(1, 2)}), "x/(1/2)"},
      {mk_compound("/", {x, rat(-1, 2)}), "x/( -1/2)"},
      {mk_compound("^", {rat(1, 2), x}), "(1/2)^x"},
      {mk_compound("-", {rat(1, 2)}), "-(1/2)"},
      {mk_compound("-", {x, rat(1, 2)}), "x-1/2"},
      {mk_compound(atoms::rat, {x, mk_int(1)}), "x"},
      {mk_compound(atoms::rat, {mk_int(1)}), "rat(1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(print_form(c.t), c.expected);
  // With an unbound numerator the term stays in rat/2 form; the variable's number depends on how
  // many variables exist already, so only its shape is matched.
  Term unbound = mk_compound(atoms::rat, {new_var(), mk_int(2)});
  EXPECT_TRUE(std::regex_match(print_form(unbound), std::regex("rat\\(_[0-9]+,2\\)")));
}

// The first argument of read/2 is printed as the array whether or not it is wrapped in array/1,
// while write/3 is portrayed only when its first argument is array/1; "write(a,...)" stays in
// plain form.
TEST(PrintForm, PortraysArrayForms) {
  struct Case {
    const char* text;      // term as read
    const char* expected;  // print form
  };
  const Case cases[] = {
      {"read(array(a), pos(i))", "a[i]"},
      {"read(m, pos(i + 1))", "m[i+1]"},
      {"x = read(array(a), pos(i))", "x=a[i]"},
      {"write(array(a), pos(i), val(v - 1))", "a[i:=v-1]"},
      {"write(a, pos(i), val(v))", "write(a,pos(i),val(v))"},
      {"forall(pos([i]), if(i >= 0), then(read(a, pos(i)) = 0))", "forall [i]: i>=0->a[i]=0"},
      {"exist(pos(k), formula(k =< 2))", "exists k: k=<2"},
      {"read(array(a), pos(rat(-1, 1)))", "a[ -1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(print_form(rd(c.text)), c.expected) << c.text;
}

// Each occurrence of one variable prints the same number, and printing follows bindings: once w is
// unified with a, it prints as "a".
TEST(PrintForm, UnboundVariablesAreUnderscoreAndTheirNumber) {
  Term v = new_var(), w = new_var();
  Term t = mk_compound("f", {v, w, v});
  std::string n = std::to_string(var_number(v)), m = std::to_string(var_number(w));
  EXPECT_EQ(print_form(t), "f(_" + n + ",_" + m + ",_" + n + ")");
  EXPECT_EQ(print_form(mk_compound("mod", {v, w})), "_" + n + " mod _" + m);
  ASSERT_TRUE(unify(w, at("a")));
  EXPECT_EQ(print_form(t), "f(_" + n + ",a,_" + n + ")");
}

// Each text must contain a '.', so it reads back as a float rather than an integer, and must give
// back the same double through both strtod and the reader; -0.0 equals 0.0 under ==, so the sign
// of zero is not checked here.
TEST(PrintForm, FloatsAreShortestRoundTrip) {
  for (double d : {0.1, 1.0 / 3, 2.0 / 3, 1e22, 1e-300, 5e-324, 1.7976931348623157e308, 123456.789, -0.0}) {
    std::string s = float_text(d);
    EXPECT_NE(s.find('.'), std::string::npos) << s;
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
    EXPECT_EQ(float_value(rd(s)), d) << s;
  }
  EXPECT_EQ(float_text(1.0 / 3), "0.3333333333333333");
}

TEST(PrintForm, FormatExpandsDirectives) {
  EXPECT_EQ(format("Number of ~p:\t~p.\n", {at("liuif queries"), mk_int(3)}), "Number of liuif queries:\t3.\n");
  // The two blanks are the literal space in the format string followed by the portrayal's own
  // leading blank before "-1/2".
  EXPECT_EQ(format("~~p ~p", {rat(-1, 2)}), "~p  -1/2");
  // Too few arguments for the directives throws, as does an unknown directive such as ~q.
  EXPECT_THROW(format("~p ~p", {at("a")}), TermException);
  EXPECT_THROW(format("~q", {at("a")}), TermException);
}

TEST(PrintForm, DeepTermsPrint) {
  const int n = 100000;
  Term t = at("a");
  for (int i = 0; i < n; ++i) t = mk_compound("f", {t});
  std::string s = print_form(t);
  // Each f level adds "f(" and ")", three characters, around the one "a": 3n+1.
  EXPECT_EQ(s.size(), static_cast<std::size_t>(3 * n + 1));
  Term u = at("a");
  for (int i = 0; i < n; ++i) u = mk_compound("-", {u});
  // Each outer minus prints as "- " and the innermost as "-a", so n minuses give 2(n-1)+2 = 2n
  // characters.
  EXPECT_EQ(print_form(u).size(), static_cast<std::size_t>(2 * n));  // "- - ... -a"
  Term d = at("a");
  for (int i = 0; i < n; ++i) d = mk_compound(";", {d, at("b")});
  std::string ds = print_form(d);
  // ";" nested on the left needs parentheses at every level, so the text opens with a run of "(".
  EXPECT_EQ(ds.substr(0, 3), std::string(3, '('));
  std::vector<Term> many(n, at("z"));
  // n elements plus n-1 commas plus the two brackets give 2n+1.
  EXPECT_EQ(print_form(mk_list(many)).size(), static_cast<std::size_t>(2 * n + 1));
}
