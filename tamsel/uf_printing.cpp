// Predicates are relations joined by ";" and ","; their operands are
// expressions.  Each form writes its own token, then its operands in order,
// so the walk keeps a stack of pending (term, predicate-or-expression) items
// pushed in reverse and never recurses.
//
// The whole text is built before anything is written: a predicate without a
// token form is found before any of the interpolant's lines reach the output.
#include "uf_printing.h"

#include "Print.h"

#include <ostream>
#include <vector>

namespace tamsel {

namespace {

using namespace plat;

// One pending piece of the walk.
struct Pending {
  Term term;     // what to write
  bool is_pred;  // whether it is read as a predicate (else as an expression)
};

bool is_relation(Atom a) {
  static const Atom rels[] = {intern("=:="), intern("="), intern("<"),   intern(">"),
                              intern("=<"),  intern(">="), intern("=\\=")};
  for (Atom r : rels)
    if (r == a) return true;
  return false;
}

// The token of a two-operand arithmetic operator, or null.
const char* arith_token(Atom a) {
  static const Atom plus = intern("+"), minus = intern("-"), times = intern("*"), div = intern("/");
  if (a == plus) return "++";
  if (a == minus) return "--";
  if (a == times) return "**";
  if (a == div) return "//";
  return nullptr;
}

}  // namespace

std::optional<std::string> interpolant_tokens(Term i) {
  std::string out;
  auto line = [&out](const std::string& s) {
    out += s;
    out += '\n';
  };
  std::vector<Pending> todo{{i, true}};
  while (!todo.empty()) {
    Pending p = todo.back();
    todo.pop_back();
    Term t = deref(p.term);
    if (p.is_pred) {
      if (!is_compound(t) || arity(t) != 2) return std::nullopt;
      Atom f = atom_of(t);
      if (is_relation(f)) {
        line(name_of(f));
        todo.push_back({arg(t, 1), false});
        todo.push_back({arg(t, 0), false});
      } else if (f == atoms::semicolon || f == atoms::comma) {
        line(f == atoms::semicolon ? ";;" : ",,");
        todo.push_back({arg(t, 1), true});
        todo.push_back({arg(t, 0), true});
      } else {
        return std::nullopt;
      }
      continue;
    }
    switch (tag_of(t)) {
      case Tag::Var:
        return std::nullopt;
      case Tag::Int:
        line("integer");
        line(print_form(t));
        continue;
      case Tag::Float:
        line("float");
        line(print_form(t));
        continue;
      case Tag::Atom:
        line("var");
        line(print_form(t));
        continue;
      case Tag::Compound:
        break;
    }
    Atom f = atom_of(t);
    if (arity(t) == 1 && (f == atoms::plus || f == atoms::minus)) {
      line(name_of(f));
      todo.push_back({arg(t, 0), false});
      continue;
    }
    if (arity(t) == 2 && arith_token(f)) {
      line(arith_token(f));
      todo.push_back({arg(t, 1), false});
      todo.push_back({arg(t, 0), false});
      continue;
    }
    if (is_functor(t, atoms::rat, 2) && is_int(arg(t, 0)) && is_int(arg(t, 1)) && sgn(int_value(arg(t, 1))) != 0) {
      const mpz_class& d = int_value(arg(t, 1));
      if (d == 1) {
        line("integer");
        line(print_form(arg(t, 0)));
      } else {
        line("float");
        line(float_text(to_double(mpq_class(int_value(arg(t, 0)), d))));
      }
      continue;
    }
    line("functor");
    line(name_of(f));
    line(std::to_string(arity(t)));
    for (std::size_t k = arity(t); k-- > 0;) todo.push_back({arg(t, k), false});
  }
  return out;
}

bool print_interpolant(Term i, std::ostream& out) {
  std::optional<std::string> text = interpolant_tokens(i);
  if (!text) return false;
  out << *text;
  out.flush();
  return true;
}

}  // namespace tamsel

namespace tamsel {

void print_congruence_map(plat::Term map, std::ostream& out) {
  using namespace plat;
  auto is = [](Term t, const char* name, std::uint32_t n) { return is_functor(t, intern(name), n); };
  auto elements = [](Term l) {
    std::vector<Term> v;
    if (!list_elements(l, v)) throw TermException{mk_compound("print_congruence_map", {l})};
    return v;
  };
  auto bad = [](Term t) { return TermException{mk_compound("print_congruence_map", {t})}; };
  out << "Congruence map:\n";
  for (Term kv : elements(map)) {
    if (!is(kv, "-", 2)) throw bad(kv);
    Term k = deref(arg(kv, 0)), v = deref(arg(kv, 1));
    if (!is(k, "symbol", 2) || !is(v, "info", 2) || !is(arg(v, 0), "rules", 1) || !is(arg(v, 1), "axioms", 1))
      throw bad(kv);
    out << format("Function symbol ~p/~p:\n", {arg(k, 0), arg(k, 1)});
    out << "Defs:\n";
    for (Term r : elements(arg(arg(v, 0), 0))) {
      if (!is(r, "rule", 2) || !is(arg(r, 0), "head", 1) || !is(arg(r, 1), "tail", 1)) throw bad(r);
      out << format("\t~p -> ~p\n", {arg(arg(r, 1), 0), arg(arg(r, 0), 0)});
    }
    out << "Axioms:\n";
    for (Term a : elements(arg(arg(v, 1), 0))) {
      if (!is(a, "axiom", 2) || !is(arg(a, 0), "goal", 1) || !is(arg(a, 1), "cond", 1)) throw bad(a);
      out << format("\t~p -> ~p\n", {arg(arg(a, 1), 0), arg(arg(a, 0), 0)});
    }
  }
}

}  // namespace tamsel
