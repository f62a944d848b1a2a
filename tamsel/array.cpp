// Array reduction and integer negation.  See array.h.
#include "array.h"

#include "GlobalStore.h"
#include "liuif.h"
#include "ostrel_utils.h"

#include <algorithm>
#include <functional>

namespace tamsel {

using namespace plat;

namespace {

// Interns `name` on every call, then tests for a compound with that functor name and arity n.
bool is(Term t, const char* name, std::uint32_t n) { return is_functor(t, intern(name), n); }

// Rebuilds t bottom up: every compound is rebuilt over its rewritten
// arguments and handed to f with the original; variables and atomic terms
// stay as they are.
Term rewrite(Term root, const std::function<Term(Term original, Term rebuilt)>& f) {
  // `t` is the compound being rebuilt and `next` is its next argument to enter. `base` is the size
  // of `done` when `t` was entered, so the results for its arguments are exactly the entries above
  // `base`.
  struct Frame {
    Term t;
    std::uint32_t next;
    std::size_t base;
  };
  std::vector<Frame> stack;
  std::vector<Term> done;
  auto enter = [&](Term t) {
    t = deref(t);
    if (!is_compound(t)) {
      done.push_back(t);
      return;
    }
    stack.push_back({t, 0, done.size()});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (fr.next < arity(fr.t)) {
      Term a = arg(fr.t, fr.next++);
      enter(a);
      continue;
    }
    // Copied first, because `pop_back` would leave `fr` dangling.
    const Frame f0 = fr;
    stack.pop_back();
    std::vector<Term> args(done.begin() + static_cast<long>(f0.base), done.end());
    done.resize(f0.base);
    bool same = true;
    // Compares each result with the original argument by identity. When no argument changed, the
    // original cell is kept, so unchanged subterms stay shared.
    for (std::uint32_t i = 0; i < args.size(); ++i) same = same && args[i] == deref(arg(f0.t, i));
    Term rebuilt = same ? f0.t : mk_compound(atom_of(f0.t), args);
    // `f` is only ever called on compounds. Its result becomes this node's value among its
    // parent's arguments.
    done.push_back(f(f0.t, rebuilt));
  }
  // A non-compound root was pushed straight onto `done` and the loop never ran, so it comes back
  // unchanged and `f` is never called on it.
  return done.back();
}

// t with each variable of `from` replaced by the term at the same place of
// `to` (by identity); everything else shared.
Term subst_vars(Term t, const Vec& from, const Vec& to) {
  // `to` needs at least `from.size()` entries. If a variable occurs twice in `from`, the first
  // position wins.
  auto swap_var = [&](Term x) -> Term {
    x = deref(x);
    if (!is_var(x)) return x;
    for (std::size_t i = 0; i < from.size(); ++i)
      if (identical(x, from[i])) return to[i];
    return x;
  };
  // The root itself may be one of the variables, and `rewrite` never hands variables to its
  // callback, so it is swapped here.
  Term r = swap_var(t);
  if (!is_compound(r)) return r;
  // Variable arguments are swapped at their parent's level. Substituted terms are not rewritten
  // again, so a term from `to` that holds a `from` variable keeps it.
  return rewrite(r, [&](Term, Term rebuilt) {
    std::vector<Term> args;
    bool changed = false;
    for (std::uint32_t i = 0; i < arity(rebuilt); ++i) {
      Term a = arg(rebuilt, i);
      Term b = swap_var(a);
      changed = changed || b != deref(a);
      args.push_back(b);
    }
    return changed ? mk_compound(atom_of(rebuilt), args) : rebuilt;
  });
}

// Throws `bad_index_list(T)` whenever `list_elements` rejects `t`.
Vec list_of(Term t) {
  Vec v;
  if (!list_elements(t, v)) throw TermException{mk_compound("bad_index_list", {t})};
  return v;
}

Term read_at(Term a, Term i) {
  Term p = mk_compound("pos", {i});
  return mk_compound("read", {a, p});
}

Term forall_term(const Vec& is, Term cond, Term then) {
  Term l = mk_list(is);
  Term p = mk_compound("pos", {l});
  Term c = mk_compound("if", {cond});
  Term t = mk_compound("then", {then});
  return mk_compound("forall", {p, c, t});
}

Term conj(Term a, Term b) { return op2(",", a, b); }
Term disj(Term a, Term b) { return op2(";", a, b); }
Term plus1(Term a) { return op2("+", a, mk_int(1L)); }

}  // namespace

// Atoms contribute their names and compounds their functor names. Other terms add nothing, though
// their arguments are still walked.
std::unordered_set<std::string> names_in(Term f) {
  std::unordered_set<std::string> out;
  std::vector<Term> stack{f};
  while (!stack.empty()) {
    Term t = deref(stack.back());
    stack.pop_back();
    if (is_atom(t)) out.insert(name_of(atom_of(t)));
    if (!is_compound(t)) continue;
    out.insert(name_of(atom_of(t)));
    for (std::uint32_t i = 0; i < arity(t); ++i) stack.push_back(arg(t, i));
  }
  return out;
}

// Example: the counter holds 3 and `taken` has `a_3`. The loop tries `a_3` and skips it, then
// returns `a_4`. The store now holds 5, one past the name returned, and is written only when a
// name is returned.
std::string atom_append_inc_counter(const std::string& prefix, const char* key,
                                    const std::unordered_set<std::string>& taken) {
  const Atom k = intern(key);
  mpz_class n = 1;
  if (auto v = store_get(Scope::user, k); v && is_int(*v)) n = int_value(*v);
  for (;;) {
    std::string name = prefix + "_" + n.get_str();
    n += 1;
    if (taken.count(name)) continue;
    store_put(Scope::user, k, mk_int(n));
    return name;
  }
}

Term eq_arrays(Term a1, Term a2) {
  Term i = new_var();
  Term one = mk_int(1L);
  // `1 = 1` always holds, so the forall ranges over every index; `remove_forall` later
  // instantiates `i` with each collected index.
  Term cond = op2("=", one, mk_int(1L));
  Term r1 = read_at(a1, i);
  Term r2 = read_at(a2, i);
  return forall_term({i}, cond, op2("=", r1, r2));
}

Term bounded_eq_arrays(Term l, Term u, Term a1, Term a2) {
  Term i = new_var();
  Term lo = op2("=<", l, i);
  Term hi = op2("=<", i, u);
  Term r1 = read_at(a1, i);
  Term r2 = read_at(a2, i);
  return forall_term({i}, conj(lo, hi), op2("=", r1, r2));
}

Term sorted_array(Term l, Term u, Term a) {
  Term i = new_var();
  Term j = new_var();
  Term c1 = op2("=<", l, i);
  Term c2 = op2("=<", i, j);
  Term c3 = op2("=<", j, u);
  // The conjunction nests to the right: `l =< i` and then `(i =< j, j =< u)`.
  Term cond = conj(c1, conj(c2, c3));
  Term ri = read_at(a, i);
  Term rj = read_at(a, j);
  return forall_term({i, j}, cond, op2("=<", ri, rj));
}

Term negate_int_full(Term root) {
  // Post-order over the conjunction/disjunction skeleton (and the body of a
  // forall); each comparison is negated where it stands.
  struct Frame {
    Term t;
    bool expanded;
  };
  // `expanded` marks a skeleton node whose parts are already on the stack. On its second visit,
  // the results of those parts are on top of `done`.
  std::vector<Frame> stack{{root, false}};
  std::vector<Term> done;
  while (!stack.empty()) {
    Frame fr = stack.back();
    stack.pop_back();
    Term t = deref(fr.t);
    const bool pair = is(t, ",", 2) || is(t, ";", 2);
    const bool all = is(t, "forall", 3) && is(arg(t, 1), "if", 1) && is(arg(t, 2), "then", 1);
    if (pair || all) {
      if (!fr.expanded) {
        stack.push_back({t, true});
        if (pair) {
          // `arg(t, 1)` is pushed first, so `arg(t, 0)` is handled first and its result lies below
          // the other one's in `done`.
          stack.push_back({arg(t, 1), false});
          stack.push_back({arg(t, 0), false});
        } else {
          stack.push_back({arg(arg(t, 2), 0), false});
        }
        continue;
      }
      if (pair) {
        Term b = done.back();
        done.pop_back();
        Term a = done.back();
        done.pop_back();
        // The negation of a conjunction is the disjunction of the negated parts, and the negation
        // of a disjunction is their conjunction.
        done.push_back(is(t, ",", 2) ? disj(a, b) : conj(a, b));
      } else {
        Term nt = done.back();
        done.pop_back();
        // Only the `then` body is negated. The condition is kept as a conjunct, and the `pos` list
        // of the forall becomes that of the `exist`.
        Term body = conj(arg(arg(t, 1), 0), nt);
        Term form = mk_compound("formula", {body});
        done.push_back(mk_compound("exist", {arg(t, 0), form}));
      }
      continue;
    }
    // Leaves of the skeleton must be binary comparisons. An atom or any other arity raises
    // `negate_int_full(T)`.
    if (!is_compound(t) || arity(t) != 2) throw TermException{mk_compound("negate_int_full", {t})};
    Term a = arg(t, 0), b = arg(t, 1);
    const std::string& op = name_of(atom_of(t));
    Term r;
    // Integer negation moves strictness by one. `x =< 3` becomes `x >= 3+1`, and `x = y` becomes
    // `x+1 =< y ; x >= y+1`.
    if (op == "<")
      r = op2(">=", a, b);
    else if (op == ">")
      r = op2("=<", a, b);
    else if (op == "=<")
      r = op2(">=", a, plus1(b));
    else if (op == ">=")
      r = op2("=<", plus1(a), b);
    else if (op == "=" || op == "=:=") {
      Term lt = op2("=<", plus1(a), b);
      Term gt = op2(">=", a, plus1(b));
      r = disj(lt, gt);
    } else if (op == "=\\=")
      r = op2("=", a, b);
    else
      throw TermException{mk_compound("negate_int_full", {t})};
    done.push_back(r);
  }
  return done.back();
}

// Bottom up, so `sneg(eq(A, B))` first expands the `eq` into a forall, then negates it into an
// `exist` that `remove_exist` later skolemises.
Term remove_defined(Term f) {
  return rewrite(f, [](Term, Term t) {
    if (is(t, "eq", 2)) return eq_arrays(arg(t, 0), arg(t, 1));
    if (is(t, "beq", 4) && is(arg(t, 0), "pos", 1) && is(arg(t, 1), "pos", 1))
      return bounded_eq_arrays(arg(arg(t, 0), 0), arg(arg(t, 1), 0), arg(t, 2), arg(t, 3));
    if (is(t, "sorted", 3) && is(arg(t, 0), "pos", 1) && is(arg(t, 1), "pos", 1))
      return sorted_array(arg(arg(t, 0), 0), arg(arg(t, 1), 0), arg(t, 2));
    if (is(t, "sneg", 1)) return negate_int_full(arg(t, 0));
    return t;
  });
}

Term remove_write(Term f, const std::unordered_set<std::string>& taken) {
  Vec sides;  // side constraints, innermost write first
  Term g = rewrite(f, [&](Term, Term t) {
    if (!is(t, "write", 3)) return t;
    Term arr = deref(arg(t, 0)), pos = deref(arg(t, 1)), val = deref(arg(t, 2));
    // Only writes on a named array with `pos` and `val` wrappers are replaced; any other write is
    // left as it is. Inner writes were already replaced by a named array, so nested writes chain.
    if (!is(arr, "array", 1) || !is_atom(arg(arr, 0)) || !is(pos, "pos", 1) || !is(val, "val", 1)) return t;
    const std::string a = name_of(atom_of(arg(arr, 0)));
    const std::string gname = atom_append_inc_counter(a, "next_array_symbol_counter", taken);
    Term garr = mk_compound("array", {mk_atom(gname)});
    Term p = arg(pos, 0);
    Term rd = read_at(garr, p);
    // The fresh array holds `V` at `P`.
    sides.push_back(op2("=", rd, arg(val, 0)));
    Term h = new_var();
    Term above = op2("=<", plus1(p), h);
    Term m1 = op2("-", p, mk_int(1L));
    Term below = op2(">=", m1, h);
    Term old_h = read_at(arr, h);
    Term new_h = read_at(garr, h);
    // At every `H` with `H >= P+1` or `H =< P-1`, the fresh array agrees with the old one.
    sides.push_back(forall_term({h}, disj(above, below), op2("=", old_h, new_h)));
    return garr;
  });
  // With no write replaced, the formula comes back without an added conjunct.
  if (sides.empty()) return g;
  return conj(g, list2tuple(sides));
}

Term remove_exist(Term f, const std::unordered_set<std::string>& taken) {
  return rewrite(f, [&](Term, Term t) {
    if (!is(t, "exist", 2) || !is(arg(t, 0), "pos", 1) || !is(arg(t, 1), "formula", 1)) return t;
    Vec is_vars = list_of(arg(arg(t, 0), 0));
    Vec skolems;
    for (std::size_t i = 0; i < is_vars.size(); ++i)
      skolems.push_back(mk_atom(atom_append_inc_counter("s", "next_skolem_counter", taken)));
    return subst_vars(arg(arg(t, 1), 0), is_vars, skolems);
  });
}

Term get_indices(Term f) {
  Vec found;
  auto note = [&found](Term x) {
    x = deref(x);
    // Variables are skipped, so forall-bound variables never count, while compound positions such
    // as `3+1` do.
    if (!is_var(x)) found.push_back(x);
  };
  std::vector<Term> stack{f};
  while (!stack.empty()) {
    Term t = deref(stack.back());
    stack.pop_back();
    if (!is_compound(t)) continue;
    if (is(t, "read", 2) && is(arg(t, 1), "pos", 1)) note(arg(arg(t, 1), 0));
    // From a write at position 3, the side forall's condition `3+1 =< H ; 3-1 >= H` yields `3+1`
    // and `3-1`. `<` and `>` operands are not collected.
    if (is(t, "forall", 3) && is(arg(t, 1), "if", 1)) {
      std::vector<Term> cs{arg(arg(t, 1), 0)};
      while (!cs.empty()) {
        Term c = deref(cs.back());
        cs.pop_back();
        if (is(c, ",", 2) || is(c, ";", 2)) {
          cs.push_back(arg(c, 1));
          cs.push_back(arg(c, 0));
        } else if (is(c, "=<", 2) || is(c, ">=", 2) || is(c, "=", 2) || is(c, "=:=", 2)) {
          note(arg(c, 0));
          note(arg(c, 1));
        }
      }
    }
    // Arguments are pushed in reverse, so the walk visits them left to right.
    for (std::uint32_t i = arity(t); i-- > 0;) stack.push_back(arg(t, i));
  }
  // Sorted by `compare` so that `std::unique` can drop every duplicate.
  std::sort(found.begin(), found.end(), [](Term a, Term b) { return compare(a, b) < 0; });
  found.erase(std::unique(found.begin(), found.end(), [](Term a, Term b) { return compare(a, b) == 0; }),
              found.end());
  // Never empty, so `remove_forall` always has a value to substitute.
  if (found.empty()) found.push_back(mk_int(0L));
  return mk_list(found);
}

Term remove_forall(Term f, Term indices) {
  const Vec idx = list_of(indices);
  return rewrite(f, [&](Term, Term t) {
    if (!is(t, "forall", 3) || !is(arg(t, 0), "pos", 1) || !is(arg(t, 1), "if", 1) || !is(arg(t, 2), "then", 1))
      return t;
    const Vec vars = list_of(arg(arg(t, 0), 0));
    Term cond = arg(arg(t, 1), 0), then = arg(arg(t, 2), 0);
    Vec clauses;
    // Every assignment of indices to the variables, the last varying fastest.
    std::vector<std::size_t> at(vars.size(), 0);
    // Reachable only with an empty `indices` argument. A forall without variables still yields
    // exactly one clause and reads no index.
    if (idx.empty() && !vars.empty()) throw TermException{mk_compound("list2tuple", {mk_atom("empty_list")})};
    for (;;) {
      Vec values;
      for (std::size_t k : at) values.push_back(idx[k]);
      Term c = subst_vars(cond, vars, values);
      Term b = subst_vars(then, vars, values);
      // Each clause says the condition fails or the body holds. `negate_int_full` throws on a
      // condition leaf it does not know.
      clauses.push_back(disj(negate_int_full(c), b));
      std::size_t j = at.size();
      while (j > 0 && ++at[j - 1] == idx.size()) at[--j] = 0;
      if (j == 0) break;
    }
    return list2tuple(clauses);
  });
}

Term remove_read(Term f) {
  return rewrite(f, [](Term, Term t) {
    if (!is(t, "read", 2)) return t;
    Term arr = deref(arg(t, 0)), pos = deref(arg(t, 1));
    if (!is(arr, "array", 1) || !is_atom(arg(arr, 0)) || !is(pos, "pos", 1)) return t;
    // `read(array(a), pos(P))` becomes `a(P)`.
    return mk_compound(atom_of(arg(arr, 0)), {arg(pos, 0)});
  });
}

Term array2liuif(Term f) {
  // Taken once from the input, before any step adds names.
  const std::unordered_set<std::string> taken = names_in(f);
  Term g = remove_defined(f);
  g = remove_write(g, taken);
  g = remove_exist(g, taken);
  // Collected after skolemising, so skolem atoms used as positions count. The forall clauses
  // produced by writes are expanded next, and reads go last because the steps before them match on
  // `read(...)`.
  Term idx = get_indices(g);
  g = remove_forall(g, idx);
  return remove_read(g);
}

namespace {

// Accepted when `partition_lt_le_eq` succeeds on the one-element list.
bool readable(Term c) { return partition_lt_le_eq(mk_list(std::vector<Term>{c})).has_value(); }

// The alternatives of a disjunction, nested disjunctions opened, left to right.
Vec disjuncts(Term t) {
  // Conjunctions inside an alternative stay whole; `take` opens them later.
  Vec out;
  std::vector<Term> stack{t};
  while (!stack.empty()) {
    Term x = deref(stack.back());
    stack.pop_back();
    if (is_functor(x, atoms::semicolon, 2)) {
      stack.push_back(arg(x, 1));
      stack.push_back(arg(x, 0));
    } else {
      out.push_back(x);
    }
  }
  return out;
}

// Throws unsat_liuif(cannot_read(C)) for the first leaf of the
// conjunction/disjunction skeleton of g that the readers cannot read.
void check_readable(Term g) {
  std::vector<Term> stack{g};
  while (!stack.empty()) {
    Term x = deref(stack.back());
    stack.pop_back();
    // `.` opens list cells, and `[]` ends them without being checked.
    if (is_functor(x, atoms::comma, 2) || is_functor(x, atoms::semicolon, 2) || is_functor(x, atoms::dot, 2)) {
      stack.push_back(arg(x, 1));
      stack.push_back(arg(x, 0));
    } else if (!is_atom(x, atoms::nil) && !readable(x)) {
      Term what = mk_compound("cannot_read", {x});
      throw TermException{mk_compound("unsat_liuif", {what})};
    }
  }
}

// A point of the case analysis: the disjunction disjs[at] is being split.
struct Choice {
  std::size_t chosen;  // size of `chosen` before the split
  std::size_t disjs;   // size of `disjs` before the split
  std::size_t at;      // the disjunction split here (the next one is at + 1)
  Vec alts;            // its alternatives
  std::size_t next;    // the alternative to try next
};

}  // namespace

bool unsat_cases(Term g) {
  // Runs before the search, so no unreadable leaf reaches `unsat_liuif`.
  check_readable(g);
  // Depth first over the choices.  `chosen` and `disjs` only grow between
  // two splits, so going back to a split truncates them to their sizes
  // there; the disjunctions are split in the order they were met.
  Vec chosen;  // the readable constraints of the current branch
  Vec disjs;   // the disjunctions met on the current branch
  std::vector<Choice> path;
  // Conjuncts that are disjunctions wait in `disjs` to be split. All others join `chosen`.
  auto take = [&](Term t) {
    for (Term m : conjunction_members(t)) {
      if (is_functor(deref(m), atoms::semicolon, 2))
        disjs.push_back(m);
      else
        chosen.push_back(m);
    }
  };
  take(g);
  std::size_t at = 0;  // the next disjunction to split
  for (;;) {
    // Branch closed when what it chose so far is unsat; sat when nothing is
    // left to split.
    const bool closed = unsat_liuif(mk_list(chosen));
    if (!closed && at == disjs.size()) return false;
    if (!closed) {
      // Splits the next disjunction on this branch. Because the sizes recorded are the current
      // ones, the resizes below change nothing here.
      path.push_back({chosen.size(), disjs.size(), at, disjuncts(disjs[at]), 0});
    } else {
      while (!path.empty() && path.back().next == path.back().alts.size()) path.pop_back();
      if (path.empty()) return true;
    }
    Choice& c = path.back();
    chosen.resize(c.chosen);
    disjs.resize(c.disjs);
    at = c.at + 1;
    // The alternative may add new disjunctions after `c.disjs`, and these are split later in the
    // order they were met.
    take(c.alts[c.next++]);
  }
}

bool sat_liuif(Term f) { return !unsat_liuif(f); }
// Exceptions from the reduction or from `check_readable` propagate to the caller.
bool sat_array(Term f) { return !unsat_cases(array2liuif(f)); }
bool unsat_array(Term f) { return unsat_cases(array2liuif(f)); }

}  // namespace tamsel
