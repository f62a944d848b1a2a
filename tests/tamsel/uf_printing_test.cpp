// The token-tree form of interpolants.
#include "uf_printing.h"

#include "Reader.h"
#include "Term.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

using namespace plat;

namespace {

// Appends " ." so the reader gets a complete term ended by a full stop; the tests pass bare
// formula text.
Term rd(const std::string& text) { return read_term_from_string(text + " ."); }

// Ends each token with a newline, so {"=<", "var"} becomes "=<\nvar\n", one token per line as the
// printer writes them.
std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) out += std::string(l) + "\n";
  return out;
}

}  // namespace

TEST(TokenTree, WritesEachForm) {
  struct Case {
    const char* text;      // interpolant as read
    std::string expected;  // its token lines
  };
  // The cases show the forms as written: binary ";", ",", "+", "-", "*" and "/" as doubled tokens
  // (";;", "++", "//"), unary signs and relations as single tokens, a rat with denominator 1 as an
  // integer, any other rat as a float, and an atom operand as "var" plus its name. Any other
  // compound is "functor", its name, its arity, then its arguments in prefix order.
  const Case cases[] = {
      {"(x =< 3 ; 1 =< 0)", lines({";;", "=<", "var", "x", "integer", "3", "=<", "integer", "1", "integer", "0"})},
      {"x =< rat(3, 1)", lines({"=<", "var", "x", "integer", "3"})},
      {"x < rat(1, 2)", lines({"<", "var", "x", "float", "0.5"})},
      {"x >= rat(-1, 3)", lines({">=", "var", "x", "float", "-0.3333333333333333"})},
      {"f(x, 2) = y", lines({"=", "functor", "f", "2", "var", "x", "integer", "2", "var", "y"})},
      {"(a =:= b , c =\\= d)", lines({",,", "=:=", "var", "a", "var", "b", "=\\=", "var", "c", "var", "d"})},
      {"x > y", lines({">", "var", "x", "var", "y"})},
      {"-x + +y - 2 * z / 1.5 =< 0",
       lines({"=<", "--", "++", "-", "var", "x", "+", "var", "y", "//", "**", "integer", "2", "var", "z", "float",
              "1.5", "integer", "0"})},
      {"g(x = y, rat(a, 1)) = 0",
       lines({"=", "functor", "g", "2", "functor", "=", "2", "var", "x", "var", "y", "functor", "rat", "2", "var", "a",
              "integer", "1", "integer", "0"})},
      {"x = -3", lines({"=", "var", "x", "integer", "-3"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ostringstream out;
    EXPECT_TRUE(tamsel::print_interpolant(rd(c.text), out));
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(TokenTree, FailsWithoutWritingWhenAPredicateHasNoForm) {
  // Each input has some part with no form: the atoms foo and true, the variables X and Y, "->" and
  // "==". In every case the stream stays empty.
  for (const char* text : {"(x =< 1 ; foo)", "(x =< 1 , X)", "x =< 1 -> y =< 2", "x == y", "x =< Y", "true"}) {
    SCOPED_TRACE(text);
    std::ostringstream out;
    EXPECT_FALSE(tamsel::print_interpolant(rd(text), out));
    EXPECT_EQ(out.str(), "");
  }
}

TEST(TokenTree, DeepInterpolantsDoNotRecurse) {
  const int n = 100000;
  Term leaf = rd("x =< 1");
  Term t = leaf;
  // Each pass puts the previous term on the right of a new ";" node, so depth grows by one per
  // pass. Lines: 5 per "x =< 1" leaf over n + 1 leaves, plus one ";;" per node, give 5(n + 1) + n
  // = 6n + 5.
  for (int i = 0; i < n; ++i) t = mk_compound(atoms::semicolon, {leaf, t});
  std::optional<std::string> s = tamsel::interpolant_tokens(t);
  ASSERT_TRUE(s);
  EXPECT_EQ(static_cast<std::size_t>(std::count(s->begin(), s->end(), '\n')), static_cast<std::size_t>(6 * n + 5));
}
