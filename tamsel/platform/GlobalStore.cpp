// Frozen terms are flat prefix sequences of nodes; freezing and thawing walk
// them with explicit stacks, so deep values are stored like any other.
#include "GlobalStore.h"

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

namespace {

// One node of a frozen term, in prefix order.
struct Node {
  Tag tag;               // kind of the node
  Atom name;             // atom, or the name of a compound
  std::uint32_t arity;   // number of arguments of a compound (they follow in prefix order)
  std::size_t var;       // variable: index among the frozen term's distinct variables
  mpz_class big;         // integer value
  double fl;             // float value
  bool has_exact;        // float: whether it carries an exact decimal value
  mpq_class exact;       // float: that exact value
};

using Frozen = std::vector<Node>;

Frozen freeze(Term t) {
  Frozen out;
  std::unordered_map<Term, std::size_t> vars;  // variable to its index
  std::vector<Term> todo{t};
  while (!todo.empty()) {
    Term x = deref(todo.back());
    todo.pop_back();
    Node n{x->tag, Atom{0}, 0, 0, 0, 0.0, false, 0};
    switch (x->tag) {
      case Tag::Var:
        n.var = vars.emplace(x, vars.size()).first->second;
        break;
      case Tag::Atom:
        n.name = x->name;
        break;
      case Tag::Int:
        n.big = int_value(x);
        break;
      case Tag::Float:
        n.fl = x->fl;
        if (x->index != no_index) {
          n.has_exact = true;
          number_value(x, n.exact);
        }
        break;
      case Tag::Compound:
        n.name = x->name;
        n.arity = x->arity;
        for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back(arg(x, i));
        break;
    }
    out.push_back(std::move(n));
  }
  return out;
}

Term thaw(const Frozen& f) {
  std::vector<Term> vars;
  // Build bottom-up: walk the prefix sequence backwards, keeping finished
  // subterms on a stack; a compound takes its arguments off the top.
  std::vector<Term> done;
  for (std::size_t i = f.size(); i-- > 0;) {
    const Node& n = f[i];
    switch (n.tag) {
      case Tag::Var:
        while (vars.size() <= n.var) vars.push_back(nullptr);
        if (!vars[n.var]) vars[n.var] = new_var();
        done.push_back(vars[n.var]);
        break;
      case Tag::Atom: done.push_back(mk_atom(n.name)); break;
      case Tag::Int: done.push_back(mk_int(n.big)); break;
      case Tag::Float: done.push_back(n.has_exact ? mk_float_exact(n.fl, n.exact) : mk_float(n.fl)); break;
      case Tag::Compound: {
        std::vector<Term> args(n.arity);
        for (std::uint32_t k = 0; k < n.arity; ++k) {
          args[k] = done.back();
          done.pop_back();
        }
        done.push_back(mk_compound(n.name, args));
        break;
      }
    }
  }
  return done.back();
}

std::map<std::pair<Scope, std::uint32_t>, Frozen>& entries() {
  static std::map<std::pair<Scope, std::uint32_t>, Frozen> m;  // (scope, key id) to frozen value
  return m;
}

}  // namespace

void store_put(Scope scope, Atom key, Term value) { entries()[{scope, key.id}] = freeze(value); }

std::optional<Term> store_get(Scope scope, Atom key) {
  auto it = entries().find({scope, key.id});
  if (it == entries().end()) return std::nullopt;
  return thaw(it->second);
}

bool store_delete(Scope scope, Atom key) { return entries().erase({scope, key.id}) > 0; }

void store_clear() { entries().clear(); }

}  // namespace plat
