// The rules match ground patterns: true is `1 =< 1`, false `1 =< 0` with
// integer literals, and the rational zero and one are rat(0,1) and
// rat(1,1), distinct from the integers 0 and 1.  The search for the first
// place a rule applies is a pre-order walk with an explicit stack, so deep
// interpolants are handled without recursion.
#include "enric_simplify.h"

#include <vector>

namespace tamsel {

using namespace plat;

namespace {

bool is_int_value(Term t, long v) { return is_int(t) && int_value(t) == v; }

bool is_rat_value(Term t, long n) {
  return is_functor(t, atoms::rat, 2) && is_int_value(arg(t, 0), n) && is_int_value(arg(t, 1), 1);
}

bool is_le(Term t, long a, long b) {
  return is_functor(t, intern("=<"), 2) && is_int_value(arg(t, 0), a) && is_int_value(arg(t, 1), b);
}

// The rules at the root, in order.
std::optional<Term> root_rule(Term t) {
  t = deref(t);
  if (!is_compound(t) || arity(t) != 2) return std::nullopt;
  Term l = deref(arg(t, 0)), r = deref(arg(t, 1));
  if (is_functor(t, atoms::comma, 2)) {
    if (is_le(l, 1, 1)) return r;
    if (is_le(r, 1, 1)) return l;
  } else if (is_functor(t, atoms::semicolon, 2)) {
    if (is_le(l, 1, 0)) return r;
    if (is_le(r, 1, 0)) return l;
  } else if (is_functor(t, atoms::plus, 2)) {
    if (is_int_value(l, 0)) return r;
    if (is_int_value(r, 0)) return l;
    if (is_rat_value(l, 0)) return r;
    if (is_rat_value(r, 0)) return l;
  } else if (is_functor(t, intern("*"), 2)) {
    if (is_rat_value(l, 0) || is_rat_value(r, 0)) return mk_int(0L);
    if (is_rat_value(l, 1)) return r;
    if (is_rat_value(r, 1)) return l;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Term> step(Term t) {
  struct Node {
    Term t;               // the subterm
    std::ptrdiff_t parent;  // index of its parent node, -1 for the root
    std::uint32_t index;  // its argument position in the parent
  };
  std::vector<Node> nodes;
  std::vector<std::size_t> todo;
  nodes.push_back({deref(t), -1, 0});
  todo.push_back(0);
  while (!todo.empty()) {
    std::size_t i = todo.back();
    todo.pop_back();
    Term x = nodes[i].t;
    if (auto r = root_rule(x)) {
      // Rebuild the path from the rewritten node up to the root.
      Term cur = *r;
      for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i); nodes[j].parent >= 0;) {
        Node& n = nodes[j];
        Term p = nodes[n.parent].t;
        std::vector<Term> args;
        for (std::uint32_t k = 0; k < arity(p); ++k) args.push_back(k == n.index ? cur : arg(p, k));
        cur = mk_compound(atom_of(p), args);
        j = n.parent;
      }
      return cur;
    }
    if (!is_compound(x)) continue;
    for (std::uint32_t k = arity(x); k-- > 0;) {
      nodes.push_back({deref(arg(x, k)), static_cast<std::ptrdiff_t>(i), k});
      todo.push_back(nodes.size() - 1);
    }
  }
  return std::nullopt;
}

Term enric_simplify(Term t) {
  while (auto s = step(t)) t = *s;
  return t;
}

}  // namespace tamsel
