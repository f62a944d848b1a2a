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
  Tag tag;              // kind of the node
  Atom name;            // atom, or the name of a compound
  std::uint32_t arity;  // number of arguments of a compound (they follow in prefix order)
  std::size_t index;    // variable: its number within the term; integer: slot in `ints`;
                        // float: slot in `exact`, or no_index
  double fl;            // float value
};

// A term kept outside the heap.
struct Frozen {
  std::vector<Node> nodes;       // the term in prefix order
  std::vector<mpz_class> ints;   // values of the integer nodes
  std::vector<mpq_class> exact;  // exact values of floats read from text
  std::size_t var_count = 0;     // number of distinct variables
};

Frozen freeze(Term t) {
  Frozen out;
  std::unordered_map<Term, std::size_t> vars;  // variable to its number within the term
  std::vector<Term> todo{t};
  while (!todo.empty()) {
    Term x = deref(todo.back());
    todo.pop_back();
    Node n{x->tag, Atom{0}, 0, no_index, 0.0};
    switch (x->tag) {
      case Tag::Var:
        n.index = vars.emplace(x, vars.size()).first->second;
        break;
      case Tag::Atom:
        n.name = x->name;
        break;
      case Tag::Int:
        n.index = out.ints.size();
        out.ints.push_back(int_value(x));
        break;
      case Tag::Float:
        n.fl = x->fl;
        if (x->index != no_index) {
          n.index = out.exact.size();
          out.exact.emplace_back();
          number_value(x, out.exact.back());
        }
        break;
      case Tag::Compound:
        n.name = x->name;
        n.arity = x->arity;
        for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back(arg(x, i));
        break;
    }
    out.nodes.push_back(n);
  }
  out.var_count = vars.size();
  return out;
}

Term thaw(const Frozen& f) {
  // Fresh variables in order of first occurrence, like a copy.
  std::vector<Term> vars(f.var_count);
  for (Term& v : vars) v = new_var();
  // Build bottom-up: walk the prefix sequence backwards, keeping finished
  // subterms on a stack; a compound takes its arguments off the top.
  std::vector<Term> done;
  std::vector<Term> args;
  for (std::size_t i = f.nodes.size(); i-- > 0;) {
    const Node& n = f.nodes[i];
    switch (n.tag) {
      case Tag::Var:
        done.push_back(vars[n.index]);
        break;
      case Tag::Atom: done.push_back(mk_atom(n.name)); break;
      case Tag::Int: done.push_back(mk_int(f.ints[n.index])); break;
      case Tag::Float:
        done.push_back(n.index != no_index ? mk_float_exact(n.fl, f.exact[n.index]) : mk_float(n.fl));
        break;
      case Tag::Compound:
        args.assign(done.rbegin(), done.rbegin() + n.arity);
        done.resize(done.size() - n.arity);
        done.push_back(mk_compound(n.name, args));
        break;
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
