// Both answers flatten the input, build the congruence instances, and post
// fresh copies of the formulas and instances taken in one joint renaming
// (so a variable that A and B share stays one variable), keeping the
// uncopied ones free for the interpolant assembly, which posts its own
// Farkas conditions next to them.  Everything a call posts or binds is on
// the trail from its start mark, and the guard below takes it all back on
// every way out; the result is resolved into a term of its own first.
#include "liuif.h"

#include "enric_simplify.h"
#include "li.h"
#include "liuif_flatten.h"
#include "liuif_split.h"
#include "profiling.h"
#include "array.h"

#include <algorithm>
#include <iostream>

namespace tamsel {

using namespace plat;

namespace {

// Takes back what a query did, on every way out.  The store dies with the
// query, so it is discarded rather than undone: only the bindings are
// taken back, which needs no memory, so this destructor cannot fail (an
// undo of the store may allocate, also while a failure unwinds).
struct QueryGuard {
  Store::Solver& store;              // the query's store, declared before the guard
  Trail::Mark mark = Trail::mark();  // the trail at the start of the query
  ~QueryGuard() {
    Store::discard(store);
    Trail::undo_to(mark);
  }
};

bool is_error(const TermException& e, const char* name) {
  Term t = deref(e.term);
  return (is_atom(t) || is_compound(t)) && name_of(atom_of(t)) == name;
}

// Flattened formulas and instances, and their joint copy.  The copies of
// the instances stay terms, each instance's in one run of `terms` (x, y,
// then a_i, b_i for each premise equality), and their store constraints are
// made when saturation tests or applies them: a query may have millions of
// instances, and a constraint costs several hundred bytes.
struct Copied {
  Vec formulas;                 // the copied formulas, in input order
  Vec terms;                    // the copied instances' terms, one run per instance
  std::vector<std::size_t> at;  // where each instance's run begins in `terms`
};

Copied copy_jointly(const Vec& formulas, const std::vector<Instance>& insts) {
  Vec pack = formulas;
  for (const Instance& i : insts) {
    pack.push_back(i.x);
    pack.push_back(i.y);
    for (auto& [a, b] : i.eqs) {
      pack.push_back(a);
      pack.push_back(b);
    }
  }
  Vec copy = copy_terms(pack);
  pack = Vec();
  Copied c;
  const std::size_t n = formulas.size();
  c.formulas.assign(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(n));
  c.terms.assign(copy.begin() + static_cast<std::ptrdiff_t>(n), copy.end());
  c.at.reserve(insts.size());
  std::size_t k = 0;
  for (const Instance& i : insts) {
    c.at.push_back(k);
    k += 2 + 2 * i.eqs.size();
  }
  return c;
}

// t0 = t1 in the store's form.  The arguments of the instances are mostly
// plain variables after flattening: two of them give their form at once,
// the one reading them as linear terms would give; anything else is read.
Store::Sparse equality_of(Term t0, Term t1) {
  Term a = deref(t0), b = deref(t1);
  if (!is_var(a) || !is_var(b))
    return Store::as_sparse(Store::compare(term_linear(a), Store::Rel::Eq, term_linear(b)));
  return Store::equal(var_id(a), var_id(b));
}

// The premise a_i = b_i of copied instance i, in the store's form.
void premise_of(const Copied& c, const std::vector<Instance>& insts, std::size_t i, std::vector<Store::Sparse>& out) {
  out.clear();
  const Term* t = c.terms.data() + c.at[i] + 2;
  for (std::size_t j = 0; j < insts[i].eqs.size(); ++j, t += 2) out.push_back(equality_of(t[0], t[1]));
}

// Its conclusion X = Y.
Store::Sparse conclusion_of(const Copied& c, std::size_t i) {
  const Term* t = c.terms.data() + c.at[i];
  return equality_of(t[0], t[1]);
}

// Posts the groups in the order given; false when one is rejected.
bool post_groups(QueryState& q, std::initializer_list<const Vec*> groups) {
  for (const Vec* g : groups)
    if (!inject_constraints(q, *g)) return false;
  return true;
}

[[noreturn]] void satisfiable_input() { throw TermException{mk_atom("satisfiable_input")}; }

// Indices of the applied instances, in application order (the list the
// saturation builds, most recent first, read from its end).  Throws
// satisfiable_input when a pass applies nothing.
std::vector<std::size_t> saturate_axiom_instances(QueryState& q, const Copied& copies,
                                                  const std::vector<Instance>& insts) {
  std::vector<std::size_t> applied;
  std::vector<std::size_t> pending(copies.at.size());
  for (std::size_t i = 0; i < pending.size(); ++i) pending[i] = i;
  std::vector<Store::Sparse> premise;  // the premise of the instance at hand
  CpuClock clock;  // each test is charged: read the clock cheaply
  for (;;) {
    bool progress = false;
    std::vector<std::size_t> next;  // built by prepending: reversed below
    for (std::size_t i : pending) {
      std::int64_t mark = startwatch(clock);
      premise_of(copies, insts, i, premise);
      bool entailed = Store::entailed_all(q.store, premise);
      stopwatch("tamuf_inst", mark, clock);
      if (!entailed) {
        next.push_back(i);
        continue;
      }
      applied.push_back(i);
      if (!Store::post(q.store, conclusion_of(copies, i))) return applied;
      progress = true;
    }
    if (!progress) satisfiable_input();
    std::reverse(next.begin(), next.end());
    pending = std::move(next);
  }
}

// Moves the instances of d to the end of out, freeing d's blocks as they
// empty, so that the instances are held once at a time.
void take_all(std::deque<Instance>& d, std::vector<Instance>& out) {
  while (!d.empty()) {
    out.push_back(std::move(d.front()));
    d.pop_front();
  }
}

// Variables of a side: its flattened formula and its definitions.
Vec side_vars(Term formula, const DefList& defs) {
  Vec ts{formula};
  for (const Def& d : defs.items) {
    ts.push_back(d.fresh);
    ts.insert(ts.end(), d.args.begin(), d.args.end());
  }
  return term_variables(ts);
}

Vec elements(Term list) {
  Vec out;
  list_elements(list, out);
  return out;
}

}  // namespace

bool unsat_liuif(Term f) {
  QueryState q{Store::Solver{}, &std::cout};
  QueryGuard guard{q.store};  // declared after q: the undo runs while the store exists
  try {
    DefList defs;
    Term flat = flatten_terms(f, defs);
    std::deque<Instance> list;
    mk_axiom_instances_one_side(defs, list);
    std::vector<Instance> insts;
    insts.reserve(list.size());
    take_all(list, insts);
    Copied c = copy_jointly({flat}, insts);
    auto p = partition_lt_le_eq(c.formulas[0]);
    if (!p) return false;
    if (!post_groups(q, {&p->eq, &p->le, &p->lt})) return true;
    saturate_axiom_instances(q, c, insts);
    return true;
  } catch (const TermException& e) {
    if (is_error(e, "satisfiable_input") || is_error(e, "flatten_term_uknown_input")) return false;
    throw TermException{resolve(e.term)};
  }
}

std::optional<Term> interpolate_liuif(Term a, Term b, std::ostream& out) {
  QueryState q{Store::Solver{}, &out};
  QueryGuard guard{q.store};
  try {
    DefList da, db;
    Term fa = flatten_terms(a, da);
    Term fb = flatten_terms(b, db);
    std::deque<Instance> first, second;
    mk_axiom_instances_one_side(da, first);
    mk_axiom_instances_one_side(db, first);
    mk_axiom_instances_two_sides(da, db, second);
    std::vector<Instance> insts;
    insts.reserve(first.size() + second.size());
    take_all(first, insts);
    take_all(second, insts);

    VarSets sets = var_sets(side_vars(fa, da), side_vars(fb, db));
    Copied c = copy_jointly({fa, fb}, insts);
    std::vector<const Def*> all_defs = list_order(da);
    for (const Def* d : list_order(db)) all_defs.push_back(d);
    store_defs(sets.all, all_defs);

    auto pa = partition_lt_le_eq(c.formulas[0]);
    auto pb = partition_lt_le_eq(c.formulas[1]);
    if (!pa || !pb) return std::nullopt;

    std::int64_t mark = startwatch();
    std::optional<Term> i0;
    if (!post_groups(q, {&pa->le, &pa->lt, &pa->eq})) {
      stopwatch("tamuf_inst", mark);
      i0 = op2("=<", mk_int(1L), mk_int(0L));
    } else {
      Trail::Mark before = Trail::mark();
      if (post_groups(q, {&pb->le, &pb->lt, &pb->eq})) {
        stopwatch("tamuf_inst", mark);
        std::vector<std::size_t> applied = saturate_axiom_instances(q, c, insts);
        std::vector<Instance> order;
        for (std::size_t k : applied) order.push_back(insts[k]);
        DefList new_defs;
        i0 = split_axiom_instances(q, order, sets, elements(fa), elements(fb), new_defs, all_defs);
      }
      if (!i0) {
        Trail::undo_to(before);
        stopwatch("tamuf_inst", mark);
        i0 = interpolate_li(q, fa, fb);
        if (!i0) return std::nullopt;
      }
    }
    if (!apply_defs(all_defs)) return std::nullopt;
    Term i = resolve(*i0);
    if (term_variables(std::vector<Term>{a, b}).empty()) i = enric_simplify(i);
    return i;
  } catch (const TermException& e) {
    throw TermException{resolve(e.term)};
  }
}

}  // namespace tamsel

namespace tamsel {

bool can_post(QueryState& q, Term f) {
  // Depth-first over the choices of the disjunctions: a choice point keeps
  // the trail mark and the goals left when it was made.
  struct Choice {
    Trail::Mark mark;
    std::vector<Term> goals;
  };
  const Trail::Mark start = Trail::mark();
  std::vector<Choice> choices;
  std::vector<Term> goals{f};  // the next goal last
  auto is = [](Term t, const char* n) { return is_functor(t, intern(n), 2); };
  for (;;) {
    if (goals.empty()) {
      Trail::undo_to(start);
      return true;
    }
    Term g = deref(goals.back());
    goals.pop_back();
    bool ok = true;
    if (is(g, ",")) {
      goals.push_back(arg(g, 1));
      goals.push_back(arg(g, 0));
    } else if (is(g, ";")) {
      std::vector<Term> alt = goals;
      alt.push_back(arg(g, 1));
      choices.push_back({Trail::mark(), std::move(alt)});
      goals.push_back(arg(g, 0));
    } else {
      ok = post_term(q, g);
    }
    if (ok) continue;
    if (choices.empty()) {
      Trail::undo_to(start);
      return false;
    }
    Trail::undo_to(choices.back().mark);
    goals = std::move(choices.back().goals);
    choices.pop_back();
  }
}

void disj_apply_axiom_instances(const std::vector<Instance>& insts, QueryState& q) {
  std::vector<const Instance*> pending;
  for (const Instance& i : insts) pending.push_back(&i);
  for (;;) {
    bool progress = false;
    std::vector<const Instance*> next;
    for (const Instance* i : pending) {
      Term negated = i->eqs.empty() ? op2("=<", mk_int(1L), mk_int(0L)) : negate_int_full(premise_term(*i));
      if (can_post(q, negated)) {
        next.push_back(i);
        continue;
      }
      Term concl = op2("=", i->x, i->y);
      if (!can_post(q, concl)) return;  // the store is refuted: nothing more to apply
      post_term(q, concl);
      progress = true;
    }
    if (!progress || next.empty()) return;
    pending = std::move(next);
  }
}

}  // namespace tamsel
