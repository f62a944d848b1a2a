// Frozen terms are flat sequences of nodes, arguments before the compound
// that holds them; freezing walks the term with an explicit stack and
// thawing is one loop, so deep values are stored like any other, and shared
// subterms are stored once.
#include "GlobalStore.h"

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

namespace {

// One node of a frozen term.  Nodes come in post-order: the arguments of a
// compound are earlier nodes, referred to by index, so a subterm shared in
// the stored value is stored once and shared again when it is read back.
struct Node {
  Tag tag;              // kind of the node
  Atom name;            // atom, or the name of a compound
  std::uint32_t arity;  // number of arguments of a compound
  std::size_t index;    // integer: slot in `ints`; float: slot in `exact` or no_index;
                        // compound: first of its argument node numbers in `args`
  double fl;            // float value
};

// A term kept outside the heap.
struct Frozen {
  std::vector<Node> nodes;         // the distinct cells of the term, arguments before their compound
  std::vector<std::size_t> args;   // argument node numbers of the compounds
  std::vector<mpz_class> ints;     // values of the integer nodes
  std::vector<mpq_class> exact;    // exact values of floats read from text
  std::size_t root = 0;            // node number of the whole term
};

Frozen freeze(Term t) {
  Frozen out;
  std::unordered_map<Term, std::size_t> done;  // cell to its node number
  std::vector<std::pair<Term, bool>> todo{{t, false}};  // cell, and whether its arguments are frozen
  while (!todo.empty()) {
    auto [x, args_done] = todo.back();
    todo.pop_back();
    x = deref(x);
    if (done.count(x)) continue;
    if (x->tag == Tag::Compound && !args_done) {
      todo.push_back({x, true});
      for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back({arg(x, i), false});
      continue;
    }
    Node n{x->tag, Atom{0}, 0, no_index, 0.0};
    switch (x->tag) {
      case Tag::Var:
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
        n.index = out.args.size();
        for (std::uint32_t i = 0; i < x->arity; ++i) out.args.push_back(done.at(deref(arg(x, i))));
        break;
    }
    done.emplace(x, out.nodes.size());
    out.nodes.push_back(n);
  }
  out.root = done.at(deref(t));
  return out;
}

Term thaw(const Frozen& f) {
  // Variables come out fresh, in order of first occurrence (post-order keeps
  // the left-to-right order of the leaves).
  std::vector<Term> made(f.nodes.size());
  std::vector<Term> args;
  for (std::size_t i = 0; i < f.nodes.size(); ++i) {
    const Node& n = f.nodes[i];
    switch (n.tag) {
      case Tag::Var: made[i] = new_var(); break;
      case Tag::Atom: made[i] = mk_atom(n.name); break;
      case Tag::Int: made[i] = mk_int(f.ints[n.index]); break;
      case Tag::Float:
        made[i] = n.index != no_index ? mk_float_exact(n.fl, f.exact[n.index]) : mk_float(n.fl);
        break;
      case Tag::Compound:
        args.clear();
        for (std::uint32_t k = 0; k < n.arity; ++k) args.push_back(made[f.args[n.index + k]]);
        made[i] = mk_compound(n.name, args);
        break;
    }
  }
  return made[f.root];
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
