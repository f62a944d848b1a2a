// Lexer: token kinds, names, numerals, comments, quoted names, and the
// messages of illegal characters and out-of-range numerals with positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornErrormsg.h"
#include "VornLex.h"

using VornLex::Tok;

namespace {

struct Lexed {
  std::vector<Tok> kinds;          // token kinds up to and including EOF_
  std::vector<std::string> names;  // the name of each Id, in order
  std::vector<int32_t> nums;       // the value of each Num, in order
  std::string err;                 // what was printed on standard error
  int64_t errors;                  // lexical errors counted by the buffer
  int64_t line;                    // line reached at the end
};

Lexed lex(const std::string& text) {
  VornErrormsg::startFile("f.q");
  VornLex::LexBuf lb = VornLex::fromString(text);
  Lexed r;
  testing::internal::CaptureStderr();
  for (;;) {
    VornLex::Token t = VornLex::token(lb);
    r.kinds.push_back(t.kind);
    if (t.kind == Tok::Id) r.names.emplace_back(t.name);
    if (t.kind == Tok::Num) r.nums.push_back(t.num);
    if (t.kind == Tok::EOF_) break;
  }
  r.err = testing::internal::GetCapturedStderr();
  r.errors = lb.errors;
  r.line = VornErrormsg::pos.line;
  return r;
}

}  // namespace

TEST(Lex, FixedTextsInDeclarationOrder) {
  Lexed r = lex("( ) [ ] = <= & | ~ -> <-> ; true false + - * # @ ?");
  std::vector<Tok> want = {Tok::LPAREN, Tok::RPAREN, Tok::LB,  Tok::RB,   Tok::EQ,   Tok::LEQ,   Tok::AND,
                           Tok::OR,     Tok::NOT,    Tok::IMPL, Tok::IFF, Tok::SEMI, Tok::TRUE, Tok::FALSE,
                           Tok::PLUS,   Tok::MINUS,  Tok::MUL, Tok::DEF,  Tok::REF,  Tok::ITE,  Tok::EOF_};
  EXPECT_EQ(r.kinds, want);
  EXPECT_EQ(r.err, "");
}

TEST(Lex, LongestMatchWithoutBlanks) {
  // "<->" beats "<=" and "-", "->" beats "-"; "~5" is NOT then 5, never -5.
  Lexed r = lex("<->-><=-~5(x)");
  std::vector<Tok> want = {Tok::IFF, Tok::IMPL,   Tok::LEQ, Tok::MINUS, Tok::NOT,
                           Tok::Num, Tok::LPAREN, Tok::Id,  Tok::RPAREN, Tok::EOF_};
  EXPECT_EQ(r.kinds, want);
  EXPECT_EQ(r.nums, std::vector<int32_t>{5});
}

TEST(Lex, NamesAndKeywords) {
  Lexed r = lex("truex false1 _a $$$0 x9 'a b' '' true");
  EXPECT_EQ(r.names, (std::vector<std::string>{"truex", "false1", "_a", "$$$0", "x9", "a b", ""}));
  EXPECT_EQ(r.kinds.at(7), Tok::TRUE);
  EXPECT_EQ(r.err, "");
}

TEST(Lex, EndOfInputRepeats) {
  VornLex::LexBuf lb = VornLex::fromString("x");
  EXPECT_EQ(VornLex::token(lb).kind, Tok::Id);
  for (int i = 0; i < 3; i++) EXPECT_EQ(VornLex::token(lb).kind, Tok::EOF_);
}

TEST(Lex, NumeralsAndTheirRange) {
  Lexed ok = lex("0 007 1073741823");
  EXPECT_EQ(ok.nums, (std::vector<int32_t>{0, 7, 1073741823}));
  EXPECT_EQ(ok.errors, 0);

  // One past the largest machine integer, and a numeral far beyond it: each
  // is reported at its own offset and read as 0, so parsing can go on.
  Lexed big = lex("x 1073741824\n 99999999999999999999999 y");
  EXPECT_EQ(big.err,
            "Numeral out of range '1073741824' at f.q: 1.2\n"
            "Numeral out of range '99999999999999999999999' at f.q: 2.1\n");
  EXPECT_EQ(big.nums, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(big.errors, 2);
  EXPECT_EQ(big.names, (std::vector<std::string>{"x", "y"}));
}

struct IllegalCase {
  std::string text;       // input
  std::string err;        // expected messages
  const char* names;      // the names read, separated by ","
  int64_t line;           // line reached at the end
};

TEST(Lex, IllegalCharactersAndComments) {
  const IllegalCase cases[] = {
      // A lone "<" or ">" is skipped and reading goes on.
      {"a < b > c", "Illegal Character '<' at f.q: 1.2\nIllegal Character '>' at f.q: 1.6\n", "a,b,c", 1},
      {"<- x", "Illegal Character '<' at f.q: 1.0\n", "x", 1},
      // A comment is skipped and counts its line.
      {"a // note\n  b <", "Illegal Character '<' at f.q: 2.4\n", "a,b", 2},
      {"///\n", "", "", 2},
      // A "!" before the newline: both slashes and the "!" are illegal, the words are tokens.
      {"// x ! y\nz",
       "Illegal Character '/' at f.q: 1.0\nIllegal Character '/' at f.q: 1.1\n"
       "Illegal Character '!' at f.q: 1.5\n",
       "x,y,z", 2},
      {"////!",
       "Illegal Character '/' at f.q: 1.0\nIllegal Character '/' at f.q: 1.1\n"
       "Illegal Character '/' at f.q: 1.2\nIllegal Character '/' at f.q: 1.3\n"
       "Illegal Character '!' at f.q: 1.4\n",
       "", 1},
      // A comment also ends at the end of input, on a last line without a newline.
      {"a //", "", "a", 1},
      {"a\n<= 1 x // c", "", "a,x", 2},
      {"a // c !", "Illegal Character '/' at f.q: 1.2\nIllegal Character '/' at f.q: 1.3\n"
       "Illegal Character '!' at f.q: 1.7\n", "a,c", 1},
      // A quoted name holds no control character: its quote is illegal, and
      // the rest is read as tokens (up to quotes that are never closed).
      {"'a\nb' <",
       "Illegal Character ''' at f.q: 1.0\nIllegal Character ''' at f.q: 2.1\nIllegal Character '<' at f.q: 2.3\n",
       "a,b", 2},
      {"'a\tb' ' 'c", "Illegal Character ''' at f.q: 1.0\nIllegal Character ''' at f.q: 1.8\n", "a,b, ,c", 1},
      {std::string("'x\0y' z", 7),
       std::string("Illegal Character ''' at f.q: 1.0\nIllegal Character '") + '\0' +
           "' at f.q: 1.2\nIllegal Character ''' at f.q: 1.4\n",
       "x,y,z", 1},
      {"'\x7f'",
       "Illegal Character ''' at f.q: 1.0\nIllegal Character '\x7f' at f.q: 1.1\nIllegal Character ''' at f.q: 1.2\n",
       "", 1},
      {"'p q' '\r'", "Illegal Character ''' at f.q: 1.6\nIllegal Character ''' at f.q: 1.8\n", "p q", 1},
      // An unclosed quote is illegal and the rest is read as tokens.
      {"x 'ab c", "Illegal Character ''' at f.q: 1.2\n", "x,ab,c", 1},
      {"' a ' b '", "Illegal Character ''' at f.q: 1.8\n", " a ,b", 1},
      {"a\tb\r\n{", "Illegal Character '{' at f.q: 2.0\n", "a,b", 2},
  };
  for (const IllegalCase& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed r = lex(c.text);
    EXPECT_EQ(r.err, c.err);
    std::string names;
    for (const std::string& n : r.names) names += (names.empty() ? "" : ",") + n;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(r.line, c.line);
    int64_t lines = 0;
    for (char ch : c.err) lines += ch == '\n';
    EXPECT_EQ(r.errors, lines);
  }
}

TEST(Lex, ErrorPositionIsTheOffsetsOwnLineAndColumn) {
  // Lines start at offsets 0, 6, 7 and 10; the lexer has reached line 4.
  const std::string text = "ab cd\n\nxy\nuvw";
  VornErrormsg::startFile("g.q");
  VornErrormsg::startNewline(6);
  VornErrormsg::startNewline(7);
  VornErrormsg::startNewline(10);
  const struct {
    int64_t offset;
    const char* want;
  } cases[] = {{12, "4.2"}, {10, "4.0"}, {8, "3.1"}, {7, "3.0"}, {3, "1.3"}, {0, "1.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    testing::internal::CaptureStderr();
    VornErrormsg::error(text, c.offset, "syntax error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("syntax error at g.q: ") + c.want + "\n");
  }
  VornErrormsg::startFile("h.q");
  EXPECT_EQ(VornErrormsg::pos.line, 1);
  EXPECT_EQ(VornErrormsg::pos.lineStart, 0);
}
