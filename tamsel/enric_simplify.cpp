// The rules match ground patterns: true is `1 =< 1`, false `1 =< 0` with
// integer literals, and the rational zero and one are rat(0,1) and
// rat(1,1), distinct from the integers 0 and 1.  The search for the first
// place a rule applies is a pre-order walk with an explicit stack, so deep
// interpolants are handled without recursion.
//
// The rules are not confluent (rat(0,1) + rat(0,1) under a product by
// rat(1,1) ends as rat(0,1) or as 0 depending on which rule goes first), so
// `enric_simplify` must end where the steps end.  It does so without taking
// them one by one, which would rebuild the path to the root at every step
// and search again from the root: a term that admits a step is never one of
// the constants the rules look for (those admit none), so while the steps
// work inside one argument, no rule above it can apply until that argument
// admits no step.  The steps therefore normalise a node as follows: apply
// the rules at the node until none applies; then normalise the arguments
// from left to right, each to the end, and after each argument that
// changed, try the rules at the node again (when one applies, start over on
// its result).  The result depends only on the term, so it is kept per
// cell, and an interpolant whose subterms are shared (applications nested
// in the arguments of other applications) is normalised in the number of
// its cells, not the size of its tree.
#include "enric_simplify.h"

#include <unordered_map>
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
  // The normal form of each cell met, and each normal form as its own.
  std::unordered_map<Term, Term> memo;
  // The rules at the root until none applies.
  auto settle = [](Term x) {
    x = deref(x);
    while (auto r = root_rule(x)) x = deref(*r);
    return x;
  };
  struct Frame {
    Term key;         // the cell this frame normalises
    Term t;           // its current form, no rule applying at the root
    std::uint32_t i;  // the next argument to normalise
  };
  std::vector<Frame> frames;
  Term start = deref(t);
  frames.push_back({start, settle(start), 0});
  Term done = nullptr;  // the normal form of the frame just finished
  for (;;) {
    Frame& f = frames.back();
    if (done) {
      // The normal form of argument f.i arrived.
      Term old = deref(arg(f.t, f.i));
      if (done != old) {
        std::vector<Term> args;
        for (std::uint32_t k = 0; k < arity(f.t); ++k) args.push_back(k == f.i ? done : arg(f.t, k));
        f.t = mk_compound(atom_of(f.t), args);
        if (auto r = root_rule(f.t)) {
          f.t = settle(*r);
          f.i = 0;
          done = nullptr;
          continue;
        }
      }
      ++f.i;
      done = nullptr;
    }
    if (!is_compound(f.t) || f.i == arity(f.t)) {
      memo[f.key] = f.t;
      memo[f.t] = f.t;
      done = f.t;
      frames.pop_back();
      if (frames.empty()) return done;
      continue;
    }
    Term c = deref(arg(f.t, f.i));
    auto it = memo.find(c);
    if (it != memo.end()) {
      done = it->second;
      continue;
    }
    frames.push_back({c, settle(c), 0});
  }
}

}  // namespace tamsel
