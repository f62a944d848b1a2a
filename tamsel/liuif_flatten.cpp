// Flattening walks the term with its own stack: a compound is finished only
// after all its arguments, so its definition is looked up among the
// definitions that existed before its arguments were flattened (which is
// where an earlier identical application would be), and new definitions
// go to the front of the list in the order the walk completes them.
//
// Instance lists are built by prepending, as the definitions are compared;
// the vectors here hold them in list order (front first).
#include "liuif_flatten.h"

#include <algorithm>

namespace tamsel {

using namespace plat;

namespace {

bool interpreted(Term t) {
  static const char* names[] = {"=", "=:=", "=\\=", "<", ">", "=<", ">=", "+", "-", "*", "/"};
  const std::string& n = name_of(atom_of(t));
  for (const char* x : names)
    if (n == x) return true;
  return false;
}

bool relation(Term t) { return relation_of(t).has_value(); }

// Rejects an argument or a constraint side that is not linear arithmetic.
// Variables and numbers are always accepted.
void check_linear(Term t) {
  Term d = deref(t);
  if (is_var(d) || is_number(d)) return;
  term_linear(d);
}

bool args_identical(const Vec& a, const Vec& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!identical(a[i], b[i])) return false;
  return true;
}

// A hash of the symbol and the arguments that identical arguments share:
// a variable by its number, a number by its value, a compound by its name.
std::size_t def_key(Atom name, std::uint32_t arity, const Vec& args) {
  std::size_t h = std::hash<std::uint64_t>()((std::uint64_t(name.id) << 32) | arity);
  for (Term a : args) {
    Term d = deref(a);
    std::size_t x = 0;
    if (is_var(d)) x = std::hash<std::uint64_t>()(var_number(d));
    else if (is_int(d)) x = std::hash<std::string>()(int_value(d).get_str());
    else if (is_float(d)) x = std::hash<double>()(float_value(d));
    else x = std::hash<std::uint64_t>()((std::uint64_t(atom_of(d).id) << 8) | 1);
    h = h * 1000003u ^ x;
  }
  return h;
}

Term define(DefList& defs, std::size_t limit, Atom name, std::uint32_t arity, Vec args) {
  if (Term v = find_def(defs, limit, name, arity, args)) return v;
  for (Term a : args) check_linear(a);
  Term v = new_var();
  defs.index[def_key(name, arity, args)].push_back(defs.items.size());
  defs.items.push_back({v, name, arity, std::move(args)});
  return v;
}

// The definitions grouped by symbol, each group in list order.
std::unordered_map<std::uint64_t, std::vector<const Def*>> by_symbol(const std::vector<const Def*>& order) {
  std::unordered_map<std::uint64_t, std::vector<const Def*>> g;
  for (const Def* d : order) g[(std::uint64_t(d->name.id) << 32) | d->arity].push_back(d);
  return g;
}

std::uint64_t symbol_key(const Def& d) { return (std::uint64_t(d.name.id) << 32) | d.arity; }

}  // namespace

Term find_def(const DefList& defs, std::size_t limit, Atom name, std::uint32_t arity, const Vec& args) {
  auto it = defs.index.find(def_key(name, arity, args));
  if (it == defs.index.end()) return nullptr;
  for (std::size_t k = it->second.size(); k-- > 0;) {
    std::size_t i = it->second[k];
    if (i >= limit) continue;
    const Def& d = defs.items[i];
    if (d.name == name && d.arity == arity && args_identical(d.args, args)) return d.fresh;
  }
  return nullptr;
}

Term flatten_term(Term t, DefList& defs) {
  struct Frame {
    Term t;            // the compound being flattened
    std::size_t base;  // slot of its first flattened argument on `vals`
    std::size_t defs;  // number of definitions before its arguments
  };
  std::vector<Frame> frames;
  std::vector<Term> vals, todo{t};
  while (!todo.empty()) {
    Term x = todo.back();
    todo.pop_back();
    if (!x) {
      Frame f = frames.back();
      frames.pop_back();
      std::uint32_t n = arity(f.t);
      Vec args(vals.begin() + f.base, vals.end());
      vals.resize(f.base);
      if (interpreted(f.t)) {
        vals.push_back(mk_compound(atom_of(f.t), args));
      } else {
        vals.push_back(define(defs, f.defs, atom_of(f.t), n, std::move(args)));
      }
      continue;
    }
    Term d = deref(x);
    if (is_var(d) || is_number(d)) {
      vals.push_back(d);
    } else if (is_functor(d, atoms::rat, 2)) {
      mpq_class q;
      if (!number_value(d, q)) throw_unknown_input(d);
      vals.push_back(d);
    } else if (is_atom(d)) {
      vals.push_back(define(defs, defs.items.size(), atom_of(d), 0, {}));
    } else if (is_compound(d)) {
      frames.push_back({d, vals.size(), defs.items.size()});
      todo.push_back(nullptr);
      for (std::uint32_t i = arity(d); i-- > 0;) todo.push_back(arg(d, i));
    } else {
      throw_unknown_input(d);
    }
  }
  return vals.back();
}

Term flatten_terms(Term formula, DefList& defs) {
  // Formula structure (lists, {}, ',' and ';') is rebuilt around the
  // flattened constraints; `todo` holds formulas to flatten and null marks
  // where the wrapper on top of `frames` is finished.
  struct Frame {
    Term t;            // the wrapper
    std::size_t base;  // slot of its first flattened part on `vals`
  };
  std::vector<Frame> frames;
  std::vector<Term> vals, todo{formula};
  while (!todo.empty()) {
    Term x = todo.back();
    todo.pop_back();
    if (!x) {
      Frame f = frames.back();
      frames.pop_back();
      Vec parts(vals.begin() + f.base, vals.end());
      vals.resize(f.base);
      vals.push_back(mk_compound(atom_of(f.t), parts));
      continue;
    }
    Term d = deref(x);
    if (is_atom(d, atoms::nil)) {
      vals.push_back(d);
    } else if (is_functor(d, atoms::dot, 2) || is_functor(d, atoms::curly, 1) || is_functor(d, atoms::comma, 2) ||
               is_functor(d, atoms::semicolon, 2)) {
      frames.push_back({d, vals.size()});
      todo.push_back(nullptr);
      if (arity(d) == 2) todo.push_back(arg(d, 1));
      // A list element is a constraint, not a formula.  A conjunction or
      // disjunction there is an application of the uninterpreted symbol
      // ',' or ';', which stands for a fresh variable: no list holding one
      // is accepted, so the answer fails silently before that variable is
      // used, and the relations among its arguments are not looked into.
      if (is_functor(d, atoms::dot, 2)) {
        Term first = deref(arg(d, 0));
        if (is_functor(first, atoms::comma, 2) || is_functor(first, atoms::semicolon, 2)) {
          vals.push_back(new_var());
          continue;
        }
        Term el = flatten_term(first, defs);
        if (relation(el)) {
          check_linear(arg(el, 0));
          check_linear(arg(el, 1));
        }
        vals.push_back(el);
      } else {
        todo.push_back(arg(d, 0));
      }
    } else {
      Term el = flatten_term(d, defs);
      if (relation(el)) {
        check_linear(arg(el, 0));
        check_linear(arg(el, 1));
      }
      vals.push_back(el);
    }
  }
  return vals.back();
}

std::vector<const Def*> list_order(const DefList& defs) {
  std::vector<const Def*> out;
  for (std::size_t i = defs.items.size(); i-- > 0;) out.push_back(&defs.items[i]);
  return out;
}

void mk_axiom_instances_loop(const std::vector<const Def*>& others, const Def& d, std::deque<Instance>& insts) {
  for (const Def* e : others) {
    if (e->name != d.name || e->arity != d.arity) continue;
    if (args_identical(d.args, e->args)) {
      unify(d.fresh, e->fresh);
      continue;
    }
    Instance in{{}, d.fresh, e->fresh, d.name, d.arity};
    for (std::size_t i = d.args.size(); i-- > 0;) in.eqs.push_back({d.args[i], e->args[i]});
    insts.push_front(std::move(in));
  }
}

// Only definitions of the same symbol are compared, so each definition is
// compared with the later ones of its own group, in list order: the same
// instances in the same order as comparing it with every later definition.
void mk_axiom_instances_one_side(const DefList& defs, std::deque<Instance>& insts) {
  auto groups = by_symbol(list_order(defs));
  std::unordered_map<std::uint64_t, std::size_t> seen;
  std::vector<const Def*> later;
  for (const Def* d : list_order(defs)) {
    const std::vector<const Def*>& g = groups[symbol_key(*d)];
    std::size_t pos = ++seen[symbol_key(*d)];
    later.assign(g.begin() + static_cast<std::ptrdiff_t>(pos), g.end());
    mk_axiom_instances_loop(later, *d, insts);
  }
}

void mk_axiom_instances_two_sides(const DefList& a, const DefList& b, std::deque<Instance>& insts) {
  auto groups = by_symbol(list_order(b));
  for (const Def* d : list_order(a)) {
    auto it = groups.find(symbol_key(*d));
    if (it != groups.end()) mk_axiom_instances_loop(it->second, *d, insts);
  }
}

bool apply_defs(const std::vector<const Def*>& defs) {
  for (const Def* d : defs) {
    Term app = d->args.empty() ? mk_atom(d->name) : mk_compound(d->name, std::span<const Term>(d->args));
    if (!unify(d->fresh, app)) return false;
  }
  return true;
}

Term premise_term(const Instance& i) {
  Vec eqs;
  for (auto& [a, b] : i.eqs) eqs.push_back(op2("=", a, b));
  return list2tuple(eqs);
}

}  // namespace tamsel
