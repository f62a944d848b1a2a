// Printer: one loop over a stack of pending items, each a token to write, a
// piece of literal text, or a subterm to print at a maximum priority.  Items
// are pushed in reverse so they pop in writing order.
//
// A token is checked against the last character written to decide whether a
// separating blank is needed.  Literal text (the text of a portrayal format)
// resets that check, because each "~p" of a format prints on its own.
//
// Two additions to the blank rule, for the same reason of fusing tokens: a
// prefix operator whose argument is a parenthesised comma term gets a blank,
// since "-(a,b)" would read as the binary term, and so does a prefix minus
// followed by a digit, since "-1" would read as the number rather than -(1).
#include "Print.h"

#include "Operators.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>
#include <vector>

namespace plat {

namespace {

enum class CharClass { alnum, symbol, other };

CharClass class_of(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u) || c == '_') return CharClass::alnum;
  switch (c) {
    case '+': case '-': case '*': case '/': case '\\': case '^': case '<': case '>': case '=':
    case '~': case ':': case '.': case '?': case '@': case '#': case '&': case '$':
      return CharClass::symbol;
    default:
      return CharClass::other;
  }
}

enum class ItemKind { token, literal, term };

// One pending piece of output.
struct Item {
  ItemKind kind;           // what to do with it
  Term term;               // term: the subterm to print
  int max_priority;        // term: highest priority printed without parentheses
  std::string_view text;   // token or literal: the text (static or atom-table storage)
  bool after_prefix_op;    // token: a prefix operator
  bool before_comma_arg;   // token: a prefix operator whose argument is a parenthesised comma term
  bool operand;            // term: an operand of an operator term
  bool right_of_times;     // term: the right operand of *
};

struct Writer {
  std::string out;               // text written so far
  bool fuse_check = false;       // whether the next token is checked against the last character
  bool prefix_pending = false;   // the last token was a prefix operator
  bool comma_pending = false;    // ... and its argument is a parenthesised comma term

  void token(std::string_view t) {
    if (t.empty()) return;
    if (fuse_check && !out.empty()) {
      CharClass a = class_of(out.back()), b = class_of(t.front());
      bool fuse = a == b && a != CharClass::other;
      // After a prefix operator, "(" would make it a functor and a digit after
      // a minus would make a negative number: both need the blank.
      bool prefix_apart = (comma_pending && t.front() == '(') ||
                          (prefix_pending && out.back() == '-' && std::isdigit(static_cast<unsigned char>(t.front())));
      if (fuse || prefix_apart) out += ' ';
    }
    out += t;
    fuse_check = true;
    prefix_pending = false;
    comma_pending = false;
  }
  void literal(std::string_view t) {
    out += t;
    fuse_check = false;
    prefix_pending = false;
    comma_pending = false;
  }
};

Item tok(std::string_view t) { return Item{ItemKind::token, nullptr, 0, t, false, false, false, false}; }
Item lit(std::string_view t) { return Item{ItemKind::literal, nullptr, 0, t, false, false, false, false}; }
Item sub(Term t, int p) { return Item{ItemKind::term, t, p, {}, false, false, false, false}; }
Item operand(Term t, int p) { return Item{ItemKind::term, t, p, {}, false, false, true, false}; }

bool negative_number(Term t) {
  t = deref(t);
  if (t->tag == Tag::Int) return sgn(int_value(t)) < 0;
  if (t->tag == Tag::Float) return std::signbit(t->fl) && !std::isnan(t->fl);
  return false;
}

bool is_one(Term t) {
  t = deref(t);
  return t->tag == Tag::Int && int_value(t) == 1;
}

// Matches f(X) for the atom f and returns X.
bool unwrap(Term t, Atom f, Term& x) {
  if (!is_functor(t, f, 1)) return false;
  x = arg(t, 0);
  return true;
}

// Pushes the items of a portrayal when t has one of the portrayed forms; `at`
// is the item that asked for t.
bool portray(Term t, const Item& at, std::vector<Item>& stack) {
  static const Atom read_a = intern("read"), write_a = intern("write"), forall_a = intern("forall"),
                    exist_a = intern("exist"), pos = intern("pos"), array = intern("array"), val = intern("val"),
                    if_a = intern("if"), then_a = intern("then"), formula = intern("formula");
  Term a, p, v, c, th, f;
  if (is_functor(t, atoms::rat, 2) && !is_var(arg(t, 0)) && !is_var(arg(t, 1))) {
    Term n = arg(t, 0), d = arg(t, 1);
    // N/D reads as a quotient of priority 400.  Where a lower priority is
    // admitted it is parenthesised, since x/1/2 would read as (x/1)/2; the
    // right operand of * is the exception, x*1/2 having the same value.
    bool paren = !is_one(d) && at.max_priority < 400 && !at.right_of_times;
    if (paren) stack.push_back(tok(")"));
    if (!is_one(d)) {
      stack.push_back(sub(d, 0));
      stack.push_back(tok("/"));
    }
    stack.push_back(sub(n, 0));
    if (negative_number(n)) stack.push_back(lit(" "));
    if (paren) stack.push_back(tok("("));
    return true;
  }
  if (is_functor(t, read_a, 2) && unwrap(arg(t, 1), pos, p)) {
    if (!unwrap(arg(t, 0), array, a)) a = arg(t, 0);
    for (Item i : {lit("]"), sub(p, 1200), lit("["), sub(a, 1200), lit("")}) stack.push_back(i);
    return true;
  }
  if (is_functor(t, write_a, 3) && unwrap(arg(t, 0), array, a) && unwrap(arg(t, 1), pos, p) &&
      unwrap(arg(t, 2), val, v)) {
    for (Item i : {lit("]"), sub(v, 1200), lit(":="), sub(p, 1200), lit("["), sub(a, 1200), lit("")})
      stack.push_back(i);
    return true;
  }
  if (is_functor(t, forall_a, 3) && unwrap(arg(t, 0), pos, p) && unwrap(arg(t, 1), if_a, c) &&
      unwrap(arg(t, 2), then_a, th)) {
    for (Item i : {sub(th, 1200), lit("->"), sub(c, 1200), lit(": "), sub(p, 1200), lit("forall ")})
      stack.push_back(i);
    return true;
  }
  if (is_functor(t, exist_a, 2) && unwrap(arg(t, 0), pos, p) && unwrap(arg(t, 1), formula, f)) {
    for (Item i : {sub(f, 1200), lit(": "), sub(p, 1200), lit("exists ")}) stack.push_back(i);
    return true;
  }
  return false;
}

}  // namespace

std::string float_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  std::size_t e = s.find('e');
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  std::string exp = e == std::string::npos ? "" : s.substr(e + 1);
  if (mant.find('.') == std::string::npos) mant += ".0";
  if (exp.empty()) return mant;
  bool neg = exp[0] == '-';
  std::size_t k = (exp[0] == '-' || exp[0] == '+') ? 1 : 0;
  while (k + 1 < exp.size() && exp[k] == '0') ++k;
  return mant + "e" + (neg ? "-" : "") + exp.substr(k);
}

std::string print_form(Term root) {
  Writer w;
  std::vector<Item> stack{sub(root, 1200)};
  std::vector<Term> elems;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.kind == ItemKind::token) {
      w.token(it.text);
      w.prefix_pending = it.after_prefix_op;
      w.comma_pending = it.before_comma_arg;
      continue;
    }
    if (it.kind == ItemKind::literal) {
      w.literal(it.text);
      continue;
    }
    Term t = deref(it.term);
    switch (t->tag) {
      case Tag::Var:
        w.token(("_" + std::to_string(t->number)));
        continue;
      case Tag::Atom:
        if (it.operand && (infix_op(t->name).priority > 0 || prefix_op(t->name).priority > 0)) {
          // An operator standing as an operand would be read as an operator.
          w.token("(");
          w.token(name_of(t->name));
          w.token(")");
        } else {
          w.token(name_of(t->name));
        }
        continue;
      case Tag::Int:
        w.token((int_value(t).get_str()));
        continue;
      case Tag::Float:
        w.token((float_text(t->fl)));
        continue;
      case Tag::Compound:
        break;
    }
    if (portray(t, it, stack)) continue;
    if (is_functor(t, atoms::dot, 2)) {
      elems.clear();
      Term tail = t;
      while (is_functor(tail, atoms::dot, 2)) {
        elems.push_back(arg(tail, 0));
        tail = deref(arg(tail, 1));
      }
      stack.push_back(tok("]"));
      if (!is_atom(tail, atoms::nil)) {
        stack.push_back(sub(tail, 999));
        stack.push_back(tok("|"));
      }
      for (std::size_t i = elems.size(); i-- > 0;) {
        stack.push_back(sub(elems[i], 999));
        if (i > 0) stack.push_back(tok(","));
      }
      stack.push_back(tok("["));
      continue;
    }
    if (is_functor(t, atoms::curly, 1)) {
      for (Item i : {tok("}"), sub(arg(t, 0), 1200), tok("{")}) stack.push_back(i);
      continue;
    }
    const std::string& name = name_of(t->name);
    if (t->arity == 2) {
      OpDef op = infix_op(t->name);
      if (op.priority > 0) {
        bool paren = op.priority > it.max_priority;
        if (paren) stack.push_back(tok(")"));
        Item right = operand(arg(t, 1), right_max(op));
        right.right_of_times = name == "*";
        stack.push_back(right);
        stack.push_back(tok(name));
        stack.push_back(operand(arg(t, 0), left_max(op)));
        if (paren) stack.push_back(tok("("));
        continue;
      }
    }
    if (t->arity == 1) {
      OpDef op = prefix_op(t->name);
      if (op.priority > 0) {
        bool paren = op.priority > it.max_priority;
        if (paren) stack.push_back(tok(")"));
        stack.push_back(operand(arg(t, 0), right_max(op)));
        Item o = tok(name);
        o.after_prefix_op = true;
        o.before_comma_arg = is_functor(arg(t, 0), atoms::comma, 2) && infix_op(atoms::comma).priority > right_max(op);
        stack.push_back(o);
        if (paren) stack.push_back(tok("("));
        continue;
      }
    }
    stack.push_back(tok(")"));
    for (std::uint32_t i = t->arity; i-- > 0;) {
      stack.push_back(sub(arg(t, i), 999));
      if (i > 0) stack.push_back(tok(","));
    }
    stack.push_back(tok("("));
    stack.push_back(tok(name));
  }
  return std::move(w.out);
}

void print(std::ostream& out, Term t) { out << print_form(t); }

std::string format(std::string_view fmt, std::span<const Term> args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '~') {
      out += fmt[i];
      continue;
    }
    char d = i + 1 < fmt.size() ? fmt[i + 1] : '\0';
    ++i;
    if (d == '~') {
      out += '~';
    } else if (d == 'p' && next < args.size()) {
      out += print_form(args[next++]);
    } else {
      Term why = d == 'p' ? mk_atom("not_enough_arguments") : mk_atom("unknown_directive");
      throw TermException{mk_compound("format", {mk_atom(std::string(fmt)), why})};
    }
  }
  return out;
}

std::string format(std::string_view fmt, std::initializer_list<Term> args) {
  return format(fmt, std::span<const Term>(args.begin(), args.size()));
}

}  // namespace plat
