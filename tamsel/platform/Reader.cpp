// Tokenizer and operator-precedence parser.
//
// The parser is recursive descent over priorities.  Recursion happens only
// for real nesting (parentheses, arguments, list elements, prefix operators
// and the right operand of a non-associative or left-associative operator);
// chains of a right-associative operator (a,b,c,...) are collected in a loop
// and folded afterwards, and list elements are read in a loop.  A depth
// counter turns pathological nesting into a read error instead of a stack
// overflow.
#include "Reader.h"

#include "Operators.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

namespace plat {

namespace {

// ---- characters ------------------------------------------------------------

int peek(ReadSource& s, std::size_t k = 0) {
  while (s.ahead.size() <= k) {
    int c = s.in.get();
    if (c == EOF) return EOF;
    s.ahead.push_back(static_cast<char>(c));
  }
  return static_cast<unsigned char>(s.ahead[k]);
}

int get(ReadSource& s) {
  int c = peek(s);
  if (c == EOF) return EOF;
  s.ahead.erase(0, 1);
  if (c == '\n') ++s.line;
  return c;
}

bool is_symbol_char(int c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '\\': case '^': case '<': case '>': case '=':
    case '~': case ':': case '.': case '?': case '@': case '#': case '&': case '$':
      return true;
    default:
      return false;
  }
}

bool is_alnum_char(int c) { return c != EOF && (std::isalnum(c) || c == '_' || c >= 128); }
bool is_layout(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// ---- tokens ----------------------------------------------------------------

enum class TokKind { name, var, integer, flt, str, punct, end, eof, bad };

struct Token {
  TokKind kind;        // what sort of token
  std::string text;    // name, variable name, punctuation character, string contents, or error message
  std::size_t number;  // integer or float: slot of its value in the term's number pools
  bool layout_before;  // whether layout or a comment came directly before it
};

// The tokens of one term.  Number values live in pools beside the tokens so
// that tokens stay small and cheap to move.
struct TokenList {
  std::vector<Token> toks;       // the tokens, ending with `end` or `eof`
  std::vector<mpz_class> ints;   // values of integer tokens
  std::vector<double> floats;    // nearest doubles of float tokens
  std::vector<mpq_class> exact;  // exact decimals of float tokens (same slots as `floats`)
};

struct LexError {
  std::string message;  // error message atom text
};

// Skips layout and comments; true when anything was skipped.
bool skip_layout(ReadSource& s) {
  bool skipped = false;
  for (;;) {
    int c = peek(s);
    if (is_layout(c)) {
      get(s);
      skipped = true;
    } else if (c == '%') {
      while (c != EOF && c != '\n') c = get(s);
      skipped = true;
    } else if (c == '/' && peek(s, 1) == '*') {
      get(s);
      get(s);
      for (;;) {
        c = get(s);
        if (c == EOF) throw LexError{"unterminated_block_comment"};
        if (c == '*' && peek(s) == '/') {
          get(s);
          break;
        }
      }
      skipped = true;
    } else {
      return skipped;
    }
  }
}

int digit_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads one escape sequence after the backslash; -1 for a skipped line break.
int read_escape(ReadSource& s) {
  int c = get(s);
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'e': return 27;
    case 's': return ' ';
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case 'x': {
      int base = c == 'x' ? 16 : 8;
      long v = c == 'x' ? 0 : c - '0';
      while (digit_value(peek(s)) < base) {
        v = v * base + digit_value(get(s));
        if (v > 0x10FFFF) throw LexError{"undefined_escape"};
      }
      if (peek(s) == '\\') get(s);
      return static_cast<int>(v);
    }
    case '\\': case '\'': case '"': case '`': return c;
    case '\n': return -1;
    default: throw LexError{"undefined_escape"};
  }
}

void append_code(std::string& out, int code) {
  // Codes are written as UTF-8 so that a quoted name keeps its text.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads quoted text after the opening quote q.  A raw line break ends the
// text with an error, so that a missing quote spoils one line, not the rest
// of the input.
std::string read_quoted(ReadSource& s, int q) {
  std::string out;
  for (;;) {
    int c = get(s);
    if (c == EOF || c == '\n') throw LexError{"unterminated_quoted"};
    if (c == q) {
      if (peek(s) == q) {
        get(s);
        out += static_cast<char>(q);
        continue;
      }
      return out;
    }
    if (c == '\\') {
      int e = read_escape(s);
      if (e >= 0) append_code(out, e);
      continue;
    }
    out += static_cast<char>(c);
  }
}

void read_number(ReadSource& s, Token& t, TokenList& out) {
  std::string digits;
  if (peek(s) == '0' && peek(s, 1) == '\'') {
    get(s);
    get(s);
    int c = get(s);
    if (c == EOF) throw LexError{"illegal_number"};
    if (c == '\\') {
      c = read_escape(s);
      if (c < 0) throw LexError{"illegal_number"};
    } else if (c == '\'' && peek(s) == '\'') {
      get(s);
    } else if (c >= 0x80) {
      // A UTF-8 sequence: decode it into its code point.
      int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      int code = c & (0x3F >> extra);
      for (int i = 0; i < extra && (peek(s) & 0xC0) == 0x80; ++i) code = (code << 6) | (get(s) & 0x3F);
      c = code;
    }
    t.kind = TokKind::integer;
    t.number = out.ints.size();
    out.ints.emplace_back(c);
    return;
  }
  if (peek(s) == '0' && (peek(s, 1) == 'x' || peek(s, 1) == 'o' || peek(s, 1) == 'b')) {
    int base = peek(s, 1) == 'x' ? 16 : peek(s, 1) == 'o' ? 8 : 2;
    if (digit_value(peek(s, 2)) < base) {
      get(s);
      get(s);
      while (digit_value(peek(s)) < base) digits += static_cast<char>(get(s));
      t.kind = TokKind::integer;
      t.number = out.ints.size();
      out.ints.emplace_back(digits, base);
      return;
    }
  }
  while (is_digit(peek(s))) digits += static_cast<char>(get(s));
  if (!(peek(s) == '.' && is_digit(peek(s, 1)))) {
    t.kind = TokKind::integer;
    t.number = out.ints.size();
    out.ints.emplace_back(digits, 10);
    return;
  }
  get(s);
  std::string frac;
  while (is_digit(peek(s))) frac += static_cast<char>(get(s));
  long exp = 0;
  std::string exp_text;
  int e = peek(s);
  if ((e == 'e' || e == 'E') &&
      (is_digit(peek(s, 1)) || ((peek(s, 1) == '+' || peek(s, 1) == '-') && is_digit(peek(s, 2))))) {
    get(s);
    if (peek(s) == '+' || peek(s) == '-') exp_text += static_cast<char>(get(s));
    while (is_digit(peek(s))) exp_text += static_cast<char>(get(s));
    if (exp_text.size() > 9) throw LexError{"illegal_number"};
    exp = std::stol(exp_text);
  }
  std::string text = digits + "." + frac + (exp_text.empty() ? "" : "e" + exp_text);
  double nearest = std::strtod(text.c_str(), nullptr);
  // Exact value: (digits frac) * 10^(exp - |frac|).
  long scale = exp - static_cast<long>(frac.size());
  if (scale > 100000 || scale < -100000) throw LexError{"illegal_number"};
  mpz_class mant(digits + frac, 10), pow10;
  mpz_ui_pow_ui(pow10.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
  mpq_class exact = scale >= 0 ? mpq_class(mant * pow10) : mpq_class(mant, pow10);
  exact.canonicalize();
  t.kind = TokKind::flt;
  t.number = out.floats.size();
  out.floats.push_back(nearest);
  out.exact.push_back(exact);
}

// Reads the next token.  Lexical errors come back as a `bad` token after
// the offending characters have been consumed.
Token next_token(ReadSource& s, TokenList& out) {
  Token t{TokKind::eof, {}, 0, false};
  try {
    t.layout_before = skip_layout(s);
    int c = peek(s);
    if (c == EOF) return t;
    if (is_digit(c)) {
      read_number(s, t, out);
    } else if (c == '_' || (c >= 'A' && c <= 'Z')) {
      t.kind = TokKind::var;
      while (is_alnum_char(peek(s))) t.text += static_cast<char>(get(s));
    } else if (is_alnum_char(c)) {
      t.kind = TokKind::name;
      while (is_alnum_char(peek(s))) t.text += static_cast<char>(get(s));
    } else if (c == '\'') {
      get(s);
      t.kind = TokKind::name;
      t.text = read_quoted(s, '\'');
    } else if (c == '"') {
      get(s);
      t.kind = TokKind::str;
      t.text = read_quoted(s, '"');
    } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '|') {
      t.kind = TokKind::punct;
      t.text = std::string(1, static_cast<char>(get(s)));
    } else if (c == '!' || c == ';') {
      t.kind = TokKind::name;
      t.text = std::string(1, static_cast<char>(get(s)));
    } else if (is_symbol_char(c)) {
      if (c == '.') {
        int n = peek(s, 1);
        if (n == EOF || is_layout(n) || n == '%') {
          get(s);
          if (is_layout(peek(s))) get(s);
          t.kind = TokKind::end;
          return t;
        }
      }
      t.kind = TokKind::name;
      while (is_symbol_char(peek(s))) t.text += static_cast<char>(get(s));
    } else {
      get(s);
      throw LexError{"illegal_character"};
    }
  } catch (const LexError& e) {
    t.kind = TokKind::bad;
    t.text = e.message;
  }
  return t;
}

// ---- parser ----------------------------------------------------------------

struct SyntaxError {
  std::string message;  // error message atom text
};

struct Parser {
  const TokenList& list;                 // the term's tokens and number values
  const std::vector<Token>& toks;        // list.toks, ending with `end`
  std::size_t pos = 0;                   // next token
  std::map<std::string, Term> vars;      // named variables of this term
  int depth = 0;                         // current nesting of parse calls
};

const Token& peek_tok(Parser& p) { return p.toks[p.pos]; }

bool is_punct(const Token& t, char c) { return t.kind == TokKind::punct && t.text.size() == 1 && t.text[0] == c; }

// Whether a token cannot start a term (so a prefix operator before it is an atom).
bool ends_operand(const Token& t) {
  if (t.kind == TokKind::end || t.kind == TokKind::eof) return true;
  if (t.kind != TokKind::punct) return false;
  return t.text == ")" || t.text == "]" || t.text == "}" || t.text == "," || t.text == "|";
}

// The infix definition of the token when it can act as an infix operator.
OpDef token_infix(const Token& t, Atom& name) {
  if (t.kind == TokKind::punct && t.text == ",") {
    name = atoms::comma;
    return infix_op(atoms::comma);
  }
  if (t.kind != TokKind::name) return OpDef{0, OpType::xfx};
  name = intern(t.text);
  return infix_op(name);
}

Term parse(Parser& p, int max_prec, int stop_xfy, int& prec);

void expect(Parser& p, char c) {
  if (!is_punct(peek_tok(p), c)) {
    const Token& t = peek_tok(p);
    throw SyntaxError{t.kind == TokKind::end || t.kind == TokKind::eof ? "unexpected_end_of_clause"
                                                                        : "operator_expected"};
  }
  ++p.pos;
}

Term parse_arg(Parser& p) {
  int prec = 0;
  return parse(p, 999, -1, prec);
}

Term parse_primary(Parser& p, int max_prec, int& prec) {
  prec = 0;
  const Token& t = peek_tok(p);
  switch (t.kind) {
    case TokKind::integer:
      ++p.pos;
      return mk_int(p.list.ints[t.number]);
    case TokKind::flt:
      ++p.pos;
      return mk_float_exact(p.list.floats[t.number], p.list.exact[t.number]);
    case TokKind::var: {
      ++p.pos;
      if (t.text == "_") return new_var();
      auto it = p.vars.find(t.text);
      if (it == p.vars.end()) it = p.vars.emplace(t.text, new_var()).first;
      return it->second;
    }
    case TokKind::str: {
      ++p.pos;
      std::vector<Term> codes;
      for (std::size_t i = 0; i < t.text.size();) {
        unsigned char c = static_cast<unsigned char>(t.text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        long code = extra ? (c & (0x3F >> extra)) : c;
        ++i;
        for (int k = 0; k < extra && i < t.text.size(); ++k, ++i)
          code = (code << 6) | (static_cast<unsigned char>(t.text[i]) & 0x3F);
        codes.push_back(mk_int(code));
      }
      return mk_list(codes);
    }
    case TokKind::punct: {
      char c = t.text[0];
      ++p.pos;
      if (c == '(') {
        int inner = 0;
        Term x = parse(p, 1200, -1, inner);
        expect(p, ')');
        return x;
      }
      if (c == '[') {
        if (is_punct(peek_tok(p), ']')) {
          ++p.pos;
          return mk_atom(atoms::nil);
        }
        std::vector<Term> elems{parse_arg(p)};
        while (is_punct(peek_tok(p), ',')) {
          ++p.pos;
          elems.push_back(parse_arg(p));
        }
        Term tail = nullptr;
        if (is_punct(peek_tok(p), '|')) {
          ++p.pos;
          tail = parse_arg(p);
        }
        expect(p, ']');
        return mk_list(elems, tail);
      }
      if (c == '{') {
        if (is_punct(peek_tok(p), '}')) {
          ++p.pos;
          return mk_atom(atoms::curly);
        }
        int inner = 0;
        Term x = parse(p, 1200, -1, inner);
        expect(p, '}');
        return mk_compound(atoms::curly, {x});
      }
      throw SyntaxError{"expression_expected"};
    }
    case TokKind::name: {
      ++p.pos;
      Atom name = intern(t.text);
      const Token& n = peek_tok(p);
      if (t.text == "-" && (n.kind == TokKind::integer || n.kind == TokKind::flt) && !n.layout_before) {
        ++p.pos;
        if (n.kind == TokKind::integer) return mk_int(-p.list.ints[n.number]);
        return mk_float_exact(-p.list.floats[n.number], -p.list.exact[n.number]);
      }
      if (is_punct(n, '(') && !n.layout_before) {
        ++p.pos;
        std::vector<Term> args{parse_arg(p)};
        while (is_punct(peek_tok(p), ',')) {
          ++p.pos;
          args.push_back(parse_arg(p));
        }
        expect(p, ')');
        return mk_compound(name, args);
      }
      OpDef op = prefix_op(name);
      if (op.priority == 0 || ends_operand(n)) return mk_atom(name);
      Atom next_name{0};
      if (n.kind == TokKind::name && token_infix(n, next_name).priority > 0 && prefix_op(next_name).priority == 0)
        return mk_atom(name);  // the operator is itself the left operand: - = x
      int arg_max = right_max(op);
      prec = op.priority;
      if (prec > max_prec) {
        // Written where a lower priority is expected: read it at that priority.
        prec = max_prec;
        if (arg_max > max_prec) arg_max = max_prec;
      }
      int inner = 0;
      Term x = parse(p, arg_max, -1, inner);
      return mk_compound(name, {x});
    }
    case TokKind::end:
    case TokKind::eof:
      throw SyntaxError{"unexpected_end_of_clause"};
    case TokKind::bad:
      throw SyntaxError{t.text};
  }
  throw SyntaxError{"expression_expected"};
}

Term parse(Parser& p, int max_prec, int stop_xfy, int& prec) {
  if (++p.depth > max_read_depth) throw SyntaxError{"nesting_too_deep"};
  Term left = parse_primary(p, max_prec, prec);
  for (;;) {
    Atom name{0};
    OpDef op = token_infix(peek_tok(p), name);
    if (op.priority == 0 || op.priority > max_prec) break;
    if (op.type == OpType::xfy && op.priority == stop_xfy) break;
    if (prec > left_max(op)) break;
    ++p.pos;
    if (op.type != OpType::xfy) {
      int rp = 0;
      Term right = parse(p, right_max(op), -1, rp);
      left = mk_compound(name, {left, right});
      prec = op.priority;
      continue;
    }
    // A chain a op b op c ... of right-associative operators of one priority:
    // read the operands in a loop, then fold from the right.
    std::vector<Term> operands{left};
    std::vector<Atom> ops{name};
    for (;;) {
      int rp = 0;
      operands.push_back(parse(p, op.priority, op.priority, rp));
      Atom more{0};
      OpDef next = token_infix(peek_tok(p), more);
      if (next.priority != op.priority || next.type != OpType::xfy) break;
      ++p.pos;
      ops.push_back(more);
    }
    Term folded = operands.back();
    for (std::size_t i = ops.size(); i-- > 0;) folded = mk_compound(ops[i], {operands[i], folded});
    left = folded;
    prec = op.priority;
  }
  --p.depth;
  return left;
}

Term syntax_error_term(const std::string& message, int line) {
  return mk_compound("syntax_error", {mk_atom(message), mk_compound("line", {mk_int(static_cast<long>(line))})});
}

// Reads past the rest of a term whose reading ran out of memory, so that
// the next read starts after it.  Token by token while memory allows; when
// even that runs out, character by character up to a full stop that
// follows no symbol character and comes before layout, a comment or the
// end of input, which needs no memory (a full stop of that form inside
// quotes or a comment ends the skip early: the next read may then report
// a syntax error for the rest).
void skip_term(ReadSource& src) {
  try {
    for (;;) {
      TokenList scratch;  // dropped token by token: nothing accumulates
      TokKind k = next_token(src, scratch).kind;
      if (k == TokKind::end || k == TokKind::eof) return;
    }
  } catch (const std::bad_alloc&) {
  }
  int before = ' ';  // the character before the one looked at
  for (int c = get(src); c != EOF; before = c, c = get(src)) {
    if (c != '.' || is_symbol_char(before)) continue;
    int n = peek(src);
    if (n == EOF || n == '%') return;
    if (is_layout(n)) {
      get(src);
      return;
    }
  }
}

}  // namespace

Term read_term(ReadSource& src) {
  TokenList list;
  std::vector<Token>& toks = list.toks;
  std::optional<std::string> lex_error;
  bool at_end = false;  // whether the term's last token has been taken from the input
  try {
    for (;;) {
      Token t = next_token(src, list);
      if (t.kind == TokKind::bad) {
        if (!lex_error) lex_error = t.text;
        continue;
      }
      at_end = t.kind == TokKind::end || t.kind == TokKind::eof;
      toks.push_back(std::move(t));
      if (at_end) break;
    }
  } catch (const std::bad_alloc&) {
    list = TokenList{};  // its memory back first
    if (!at_end) skip_term(src);
    throw;
  }
  int line = src.line;
  if (toks.size() == 1 && toks[0].kind == TokKind::eof && !lex_error) return mk_atom(atoms::end_of_file);
  if (lex_error) throw TermException{syntax_error_term(*lex_error, line)};
  if (toks.back().kind == TokKind::eof) throw TermException{syntax_error_term("end_of_file_in_term", line)};
  Parser p{list, toks, 0, {}, 0};
  try {
    int prec = 0;
    Term t = parse(p, 1200, -1, prec);
    if (peek_tok(p).kind != TokKind::end) throw SyntaxError{"operator_expected"};
    return t;
  } catch (const SyntaxError& e) {
    throw TermException{syntax_error_term(e.message, line)};
  }
}

Term read_term_from_string(std::string_view text) {
  std::istringstream in{std::string(text)};
  ReadSource src{in, {}, 1};
  return read_term(src);
}

}  // namespace plat
