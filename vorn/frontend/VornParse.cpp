// The parser; see VornParse.h.
//
// One loop drives an explicit stack of open productions.  A production that
// begins with a fixed head ("&" "[", "->", "=", "*" k, "f(" ...) pushes a
// frame; a leaf (a keyword, a name, a numeral, "@" n) is a finished value at
// once.  A finished value is handed to the frame on top, which either asks
// for its next child (a formula or a term), closes on its closing token, or
// is complete: then its node is built from the children collected so far and
// handed on in turn.  Children wait on two shared value stacks, and each
// frame remembers where its own children begin there.
#include "VornParse.h"

#include <span>

#include "Int31.h"

#include "VornErrormsg.h"

namespace VornParse {

using VornDag::Expression;
using VornDag::Predicate;
using VornLex::Tok;
using VornLex::Token;

std::unordered_map<int32_t, Predicate> pred_defs(251);
std::unordered_map<int32_t, Expression> term_defs(251);

void parse_error(std::string_view text, int64_t offset, const std::string& message) {
  VornErrormsg::error(text, offset, message);
  throw parse_failure();
}

namespace {

// Productions that take children.
enum class Prod : uint8_t {
  And,      // "&" "[" preds "]"
  Or,       // "|" "[" preds "]"
  Not,      // "~" pred
  Implies,  // "->" pred pred
  Iff,      // "<->" pred pred
  Paren,    // "(" pred ")"
  Eq,       // "=" term term
  Leq,      // "<=" term term
  PredDef,  // "#" Num pred
  Coeff,    // "*" ["-"] Num term
  App,      // Id "(" terms ")"  or  Id "[" terms "]"
  Sum,      // "+" "[" terms "]"
  TermDef,  // "#" Num term
  Ite,      // "?" pred term term
};

struct Frame {
  Prod prod;              // the production being read
  int64_t start;          // offset of its first token
  int32_t num;            // definition number or coefficient
  Tok close;              // closing token of an application
  std::string_view name;  // function name of an application
  size_t predBase;        // where its formula children begin on the formula stack
  size_t termBase;        // where its term children begin on the term stack
};

enum class Need : uint8_t { Pred, Term, Done };

struct Parser {
  VornLex::LexBuf& lb;         // the input
  Token look{};                // the lookahead token, when hasLook
  bool hasLook = false;        // whether `look` holds an unread token
  int64_t lastPhrase = -1;     // start of the most recently completed phrase, -1 before any
  std::vector<Frame> frames;   // open productions, innermost last
  std::vector<Predicate> preds;     // finished formulas waiting for their parent
  std::vector<Expression> terms;    // finished terms waiting for their parent

  explicit Parser(VornLex::LexBuf& b) : lb(b) {}

  const Token& peek() {
    if (!hasLook) {
      look = VornLex::token(lb);
      hasLook = true;
    }
    return look;
  }
  Token next() {
    peek();
    hasLook = false;
    return look;
  }

  [[noreturn]] void syntax_error(const Token& at) {
    parse_error(lb.text, lastPhrase >= 0 ? lastPhrase : at.start, "syntax error");
  }
  Token expect(Tok kind) {
    Token t = next();
    if (t.kind != kind) syntax_error(t);
    return t;
  }
  void push(Prod prod, int64_t start, int32_t num = 0, Tok close = Tok::EOF_, std::string_view name = {}) {
    frames.push_back(Frame{prod, start, num, close, name, preds.size(), terms.size()});
  }

  Predicate read_pred();
  void start_pred();
  void start_term();
  Need advance(Frame& f);
  void complete(const Frame& f);
};

// Reads the head of a formula: a leaf is pushed onto the formula stack,
// anything else opens a frame.
void Parser::start_pred() {
  Token t = next();
  switch (t.kind) {
    case Tok::TRUE: preds.push_back(VornDag::pTrue()); break;
    case Tok::FALSE: preds.push_back(VornDag::pFalse()); break;
    case Tok::Id: {
      Predicate p = VornDag::pAtom(t.name);
      preds.push_back(p);
      break;
    }
    case Tok::REF: {
      Token n = expect(Tok::Num);
      auto it = pred_defs.find(n.num);
      if (it == pred_defs.end()) throw parse_failure();
      preds.push_back(it->second);
      break;
    }
    case Tok::AND: expect(Tok::LB); push(Prod::And, t.start); return;
    case Tok::OR: expect(Tok::LB); push(Prod::Or, t.start); return;
    case Tok::NOT: push(Prod::Not, t.start); return;
    case Tok::IMPL: push(Prod::Implies, t.start); return;
    case Tok::IFF: push(Prod::Iff, t.start); return;
    case Tok::LPAREN: push(Prod::Paren, t.start); return;
    case Tok::EQ: push(Prod::Eq, t.start); return;
    case Tok::LEQ: push(Prod::Leq, t.start); return;
    case Tok::DEF: {
      Token n = expect(Tok::Num);
      push(Prod::PredDef, t.start, n.num);
      return;
    }
    default: syntax_error(t);
  }
  lastPhrase = t.start;
}

// Reads the head of a term, like start_pred.
void Parser::start_term() {
  Token t = next();
  switch (t.kind) {
    case Tok::Id: {
      Tok after = peek().kind;
      if (after == Tok::LPAREN || after == Tok::LB) {
        next();
        push(Prod::App, t.start, 0, after == Tok::LPAREN ? Tok::RPAREN : Tok::RB, t.name);
        return;
      }
      Expression e = VornDag::eVariable(t.name);
      terms.push_back(e);
      break;
    }
    case Tok::Num: {
      Expression e = VornDag::eConstant(VornDag::Num(t.num));
      terms.push_back(e);
      break;
    }
    case Tok::MINUS: {
      Token n = expect(Tok::Num);
      Expression e = VornDag::eConstant(VornDag::Num(Int31::neg_wrap(n.num)));
      terms.push_back(e);
      break;
    }
    case Tok::REF: {
      Token n = expect(Tok::Num);
      auto it = term_defs.find(n.num);
      if (it == term_defs.end()) throw parse_failure();
      terms.push_back(it->second);
      break;
    }
    case Tok::MUL: {
      Token n = next();
      bool negative = n.kind == Tok::MINUS;
      if (negative) n = next();
      if (n.kind != Tok::Num) syntax_error(n);
      // Never wraps: the lexer keeps numerals within 0 .. Int31::max.
      push(Prod::Coeff, t.start, negative ? Int31::neg_wrap(n.num) : n.num);
      return;
    }
    case Tok::PLUS: expect(Tok::LB); push(Prod::Sum, t.start); return;
    case Tok::DEF: {
      Token n = expect(Tok::Num);
      push(Prod::TermDef, t.start, n.num);
      return;
    }
    case Tok::ITE: push(Prod::Ite, t.start); return;
    default: syntax_error(t);
  }
  lastPhrase = t.start;
}

// What the frame on top needs next; consumes its closing token when it has one.
Need Parser::advance(Frame& f) {
  size_t np = preds.size() - f.predBase;
  size_t nt = terms.size() - f.termBase;
  switch (f.prod) {
    case Prod::And:
    case Prod::Or:
      if (peek().kind == Tok::RB) {
        next();
        return Need::Done;
      }
      return Need::Pred;
    case Prod::App:
    case Prod::Sum: {
      Tok close = f.prod == Prod::Sum ? Tok::RB : f.close;
      if (peek().kind == close) {
        next();
        return Need::Done;
      }
      return Need::Term;
    }
    case Prod::Not:
    case Prod::PredDef: return np < 1 ? Need::Pred : Need::Done;
    case Prod::Implies:
    case Prod::Iff: return np < 2 ? Need::Pred : Need::Done;
    case Prod::Paren:
      if (np < 1) return Need::Pred;
      expect(Tok::RPAREN);
      return Need::Done;
    case Prod::Eq:
    case Prod::Leq: return nt < 2 ? Need::Term : Need::Done;
    case Prod::Coeff:
    case Prod::TermDef: return nt < 1 ? Need::Term : Need::Done;
    case Prod::Ite:
      if (np < 1) return Need::Pred;
      return nt < 2 ? Need::Term : Need::Done;
  }
  return Need::Done;
}

// Builds the node of a complete frame from its children, which are removed
// from the value stacks, and pushes the result.  One statement per node, so
// ids follow the order written here.
void Parser::complete(const Frame& f) {
  const Predicate* cp = preds.data() + f.predBase;
  const Expression* ct = terms.data() + f.termBase;
  size_t np = preds.size() - f.predBase;
  size_t nt = terms.size() - f.termBase;
  switch (f.prod) {
    case Prod::And:
    case Prod::Or: {
      std::span<const Predicate> list(cp, np);
      Predicate p = f.prod == Prod::And ? VornDag::pAnd(list) : VornDag::pOr(list);
      preds.resize(f.predBase);
      preds.push_back(p);
      break;
    }
    case Prod::Not: {
      Predicate p = VornDag::pNot(cp[0]);
      preds.resize(f.predBase);
      preds.push_back(p);
      break;
    }
    case Prod::Implies: {
      Predicate p = VornDag::pImplies(cp[0], cp[1]);
      preds.resize(f.predBase);
      preds.push_back(p);
      break;
    }
    case Prod::Iff: {
      // And [Or [Not a; b]; Or [a; Not b]], built as: Not b, Or [a; Not b],
      // Not a, Or [Not a; b], And.
      Predicate a = cp[0];
      Predicate b = cp[1];
      preds.resize(f.predBase);
      Predicate not_b = VornDag::pNot(b);
      Predicate right = VornDag::pOr({a, not_b});
      Predicate not_a = VornDag::pNot(a);
      Predicate left = VornDag::pOr({not_a, b});
      Predicate p = VornDag::pAnd({left, right});
      preds.push_back(p);
      break;
    }
    case Prod::Paren: break;  // the inner formula itself
    case Prod::PredDef: pred_defs.insert_or_assign(f.num, cp[0]); break;
    case Prod::Eq:
    case Prod::Leq: {
      Predicate p = f.prod == Prod::Eq ? VornDag::pEquality(ct[0], ct[1]) : VornDag::pLeq(ct[0], ct[1]);
      terms.resize(f.termBase);
      preds.push_back(p);
      break;
    }
    case Prod::Coeff: {
      Expression e = VornDag::eCoeff(VornDag::Num(f.num), ct[0]);
      terms.resize(f.termBase);
      terms.push_back(e);
      break;
    }
    case Prod::App:
    case Prod::Sum: {
      std::span<const Expression> list(ct, nt);
      Expression e = f.prod == Prod::Sum ? VornDag::eSum(list) : VornDag::eApplication(f.name, list);
      terms.resize(f.termBase);
      terms.push_back(e);
      break;
    }
    case Prod::TermDef: term_defs.insert_or_assign(f.num, ct[0]); break;
    case Prod::Ite: {
      Expression e = VornDag::eIte(cp[0], ct[0], ct[1]);
      preds.resize(f.predBase);
      terms.resize(f.termBase);
      terms.push_back(e);
      break;
    }
  }
  lastPhrase = f.start;
}

// Reads one formula.
Predicate Parser::read_pred() {
  Need need = Need::Pred;
  for (;;) {
    if (need == Need::Pred) {
      start_pred();
    } else {
      start_term();
    }
    // A leaf was finished or a frame opened: ask the innermost open frame
    // what it needs next, closing every frame that is complete.
    for (;;) {
      if (frames.empty()) {
        Predicate p = preds.back();
        preds.pop_back();
        return p;
      }
      need = advance(frames.back());
      if (need != Need::Done) break;
      Frame f = frames.back();
      frames.pop_back();
      complete(f);
    }
  }
}

}  // namespace

std::vector<Predicate> predlist(VornLex::LexBuf& lb) {
  Parser ps(lb);
  std::vector<Predicate> result;
  for (;;) {
    Predicate p = ps.read_pred();
    result.push_back(p);
    Token t = ps.next();
    if (t.kind == Tok::EOF_) break;
    if (t.kind != Tok::SEMI) ps.syntax_error(t);
  }
  if (lb.errors > 0) throw VornFail::failure("lexical errors in " + VornErrormsg::pos.file);
  return result;
}

static std::pair<Predicate, Predicate> read_pair(Parser& ps) {
  Predicate a = ps.read_pred();
  ps.expect(Tok::SEMI);
  Predicate b = ps.read_pred();
  return {a, b};
}

std::pair<Predicate, Predicate> pred2(VornLex::LexBuf& lb) {
  Parser ps(lb);
  std::pair<Predicate, Predicate> r = read_pair(ps);
  if (lb.errors > 0) throw VornFail::failure("lexical errors in " + VornErrormsg::pos.file);
  return r;
}

std::vector<std::pair<Predicate, Predicate>> pred2list(VornLex::LexBuf& lb) {
  Parser ps(lb);
  std::vector<std::pair<Predicate, Predicate>> result;
  do {
    result.push_back(read_pair(ps));
  } while (ps.peek().kind != Tok::EOF_);
  if (lb.errors > 0) throw VornFail::failure("lexical errors in " + VornErrormsg::pos.file);
  return result;
}

}  // namespace VornParse
