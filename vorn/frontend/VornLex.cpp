// The lexer; see VornLex.h for the rules it follows.
//
// Two scans could go quadratic on hostile input: a comment that turns out not
// to be one (a "//" run that meets a "!" before its line ends) and a quote that
// is never closed.  Each failed scan records how far it looked, so a later
// attempt inside the same stretch fails at once and every character is
// scanned a bounded number of times.  A quoted name stops at the first
// control character, before which no other quote stands, so those scans
// never overlap.
#include "VornLex.h"

#include "Int31.h"
#include "VornErrormsg.h"

namespace VornLex {

LexBuf fromString(std::string text) {
  LexBuf lb;
  lb.text = std::move(text);
  return lb;
}

static bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
static bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
static bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

static void lex_error(LexBuf& lb, size_t offset, const std::string& msg) {
  lb.errors += 1;
  VornErrormsg::error(lb.text, static_cast<int64_t>(offset), msg);
}

// A token of a fixed text starting at `start`, `len` characters long.
static Token fixed(LexBuf& lb, Tok kind, size_t start, size_t len) {
  lb.pos = start + len;
  return Token{kind, static_cast<int64_t>(start), {}, 0};
}

Token token(LexBuf& lb) {
  const std::string& s = lb.text;
  const size_t n = s.size();
  for (;;) {
    size_t p = lb.pos;
    if (p >= n) return Token{Tok::EOF_, static_cast<int64_t>(n), {}, 0};
    unsigned char c = static_cast<unsigned char>(s[p]);
    unsigned char next = p + 1 < n ? static_cast<unsigned char>(s[p + 1]) : 0;
    switch (c) {
      case ' ': case '\t': case '\r':
        lb.pos = p + 1;
        continue;
      case '\n':
        lb.pos = p + 1;
        VornErrormsg::startNewline(static_cast<int64_t>(p + 1));
        continue;
      case '/':
        // "//" then anything but newline and "!", up to a newline or the end
        // of input: a last line without a final newline may end in a comment.
        if (next == '/' && p >= lb.commentFailEnd) {
          size_t q = p + 2;
          while (q < n && s[q] != '\n' && s[q] != '!') q++;
          if (q == n) {
            lb.pos = q;
            continue;
          }
          if (s[q] == '\n') {
            lb.pos = q + 1;
            VornErrormsg::startNewline(static_cast<int64_t>(q + 1));
            continue;
          }
          lb.commentFailEnd = q;
        }
        break;  // an illegal "/"
      case '(': return fixed(lb, Tok::LPAREN, p, 1);
      case ')': return fixed(lb, Tok::RPAREN, p, 1);
      case '[': return fixed(lb, Tok::LB, p, 1);
      case ']': return fixed(lb, Tok::RB, p, 1);
      case '=': return fixed(lb, Tok::EQ, p, 1);
      case '&': return fixed(lb, Tok::AND, p, 1);
      case '|': return fixed(lb, Tok::OR, p, 1);
      case '~': return fixed(lb, Tok::NOT, p, 1);
      case ';': return fixed(lb, Tok::SEMI, p, 1);
      case '+': return fixed(lb, Tok::PLUS, p, 1);
      case '*': return fixed(lb, Tok::MUL, p, 1);
      case '#': return fixed(lb, Tok::DEF, p, 1);
      case '@': return fixed(lb, Tok::REF, p, 1);
      case '?': return fixed(lb, Tok::ITE, p, 1);
      case '-':
        if (next == '>') return fixed(lb, Tok::IMPL, p, 2);
        return fixed(lb, Tok::MINUS, p, 1);
      case '<':
        if (next == '=') return fixed(lb, Tok::LEQ, p, 2);
        if (next == '-' && p + 2 < n && s[p + 2] == '>') return fixed(lb, Tok::IFF, p, 3);
        break;  // a lone "<" is illegal
      case '\'':
        // A quoted name holds no control character: the printer writes names
        // as they are, one formula per line, so a newline or a NUL inside a
        // name would break the interpolant file and the messages.  A quote
        // whose name would hold one is illegal, like an unclosed quote.
        if (!lb.noClosingQuote) {
          size_t q = p + 1;
          while (q < n && s[q] != '\'' && !is_control(static_cast<unsigned char>(s[q]))) q++;
          if (q < n && s[q] == '\'') {
            lb.pos = q + 1;
            return Token{Tok::Id, static_cast<int64_t>(p), std::string_view(s).substr(p + 1, q - p - 1), 0};
          }
          if (q == n) lb.noClosingQuote = true;
        }
        break;  // an unclosed quote, or a name with a control character, is illegal
      default:
        if (is_name_start(c)) {
          size_t q = p + 1;
          while (q < n && is_name_char(static_cast<unsigned char>(s[q]))) q++;
          std::string_view name = std::string_view(s).substr(p, q - p);
          lb.pos = q;
          if (name == "true") return Token{Tok::TRUE, static_cast<int64_t>(p), {}, 0};
          if (name == "false") return Token{Tok::FALSE, static_cast<int64_t>(p), {}, 0};
          return Token{Tok::Id, static_cast<int64_t>(p), name, 0};
        }
        if (is_digit(c)) {
          size_t q = p;
          int64_t v = 0;
          bool out_of_range = false;
          while (q < n && is_digit(static_cast<unsigned char>(s[q]))) {
            if (!out_of_range) {
              v = v * 10 + (s[q] - '0');
              if (v > Int31::max) out_of_range = true;
            }
            q++;
          }
          lb.pos = q;
          if (out_of_range) {
            lex_error(lb, p, "Numeral out of range '" + s.substr(p, q - p) + "'");
            v = 0;
          }
          return Token{Tok::Num, static_cast<int64_t>(p), {}, static_cast<int32_t>(v)};
        }
        break;
    }
    // Any other single character is illegal: report it, skip it, go on.
    lex_error(lb, p, std::string("Illegal Character '") + static_cast<char>(c) + "'");
    lb.pos = p + 1;
  }
}

}  // namespace VornLex
