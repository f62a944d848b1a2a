// Lexer of the query language.
//
// Hand-written: at each point the longest matching rule wins, and among rules
// of equal length the earlier one (so "true" is a keyword but "truex" is a
// name).  The whole input is held in memory and tokens carry offsets into it,
// so names are views of the text and cost no copy until a node is built.
//
// A comment runs from "//" to the end of its line, or to the end of the input
// on a last line without a newline; it holds no "!", and a "//" run that does
// is no comment: its first "/" is illegal and the rest is read as tokens.
//
// Errors never stop the lexer: an illegal character is reported and skipped,
// a numeral outside the 31-bit range is reported and read as 0.  Each report
// is counted in the buffer, and the parser refuses a file that had any (a
// dropped character would otherwise silently change the formula, ">= x 3"
// reading as "= x 3").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VornLex {

// Token kinds in declaration order; the two that carry a value come last.
// End of input is EOF_ because EOF is the C library's macro.
enum class Tok : uint8_t {
  LPAREN, RPAREN, LB, RB,
  EQ, LEQ,
  AND, OR, NOT, IMPL, IFF,
  SEMI,
  TRUE, FALSE,
  EOF_,
  PLUS, MINUS, MUL,
  DEF, REF, ITE,
  Id,
  Num,
};

struct Token {
  Tok kind;               // which token
  int64_t start;          // offset of its first character
  std::string_view name;  // the name of an Id (quotes removed); a view into the buffer
  int32_t num;            // the value of a Num
};

struct LexBuf {
  std::string text;            // the whole input
  size_t pos = 0;              // next character to read
  int64_t errors = 0;          // lexical errors reported so far
  size_t commentFailEnd = 0;   // a "//" starting before this offset is not a comment
  bool noClosingQuote = false; // no "'" remains after the last failed quoted name
};

// A buffer over the given text.
LexBuf fromString(std::string text);

// The next token.  At the end of input EOF_ again on every call.
Token token(LexBuf& lb);

}  // namespace VornLex
