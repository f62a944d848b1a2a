// Helpers of ostrel_utils that no query calls: normalisation of constraint
// lists, reading a sum into its monomials, and term and list utilities.
// Every walk over a term keeps an explicit stack.
#include "ostrel_utils.h"

#include "GlobalStore.h"
#include "array.h"

#include <unordered_map>

namespace tamsel {

using namespace plat;

namespace {

const std::string& op_of(Term c) { return name_of(atom_of(c)); }
bool binary(Term c) { return is_compound(c) && arity(c) == 2; }
Term minus1(Term a) { return op2("-", a, mk_int(1L)); }

}  // namespace

// Each equality (= or =:=) becomes the pair =< and >= over the same operands, each disequality =\=
// is dropped, and anything else is kept unchanged, in input order. For example, X = 3 gives X =< 3
// and then X >= 3.
Vec filter_preds(const Vec& cs) {
  Vec out;
  for (Term c : cs) {
    c = deref(c);
    if (binary(c) && (op_of(c) == "=" || op_of(c) == "=:=")) {
      out.push_back(op2("=<", arg(c, 0), arg(c, 1)));
      out.push_back(op2(">=", arg(c, 0), arg(c, 1)));
    } else if (!(binary(c) && op_of(c) == "=\\=")) {
      out.push_back(c);
    }
  }
  return out;
}

// A disequality is replaced by negate_int_full of the matching equality. Every other member goes
// through filter_preds on its own, so the output keeps the input order.
Vec filter_preds_eq_neq(const Vec& cs) {
  Vec out;
  for (Term c : cs) {
    c = deref(c);
    if (binary(c) && op_of(c) == "=\\=")
      out.push_back(negate_int_full(op2("=", arg(c, 0), arg(c, 1))));
    else
      for (Term d : filter_preds({c})) out.push_back(d);
  }
  return out;
}

// Brings a relation to =< form under integer reading: a strict relation is tightened by 1. For
// example, X > Y becomes Y =< X - 1. Any other relation, = included, throws
// bad_normalization_input.
Term orient_pred(Term c) {
  c = deref(c);
  if (binary(c)) {
    Term a = arg(c, 0), b = arg(c, 1);
    const std::string& op = op_of(c);
    if (op == "=<") return c;
    if (op == "<") return op2("=<", a, minus1(b));
    if (op == ">=") return op2("=<", b, a);
    if (op == ">") return op2("=<", b, minus1(a));
  }
  throw TermException{mk_compound("bad_normalization_input", {c})};
}

Vec orient_preds(const Vec& cs) {
  Vec out;
  for (Term c : cs) out.push_back(orient_pred(c));
  return out;
}

// The rational counterpart of orient_pred: strictness is kept and only the operands are swapped.
// For example, X > Y becomes Y < X, and X >= Y becomes Y =< X.
Term qr_orient_pred(Term c) {
  c = deref(c);
  if (binary(c)) {
    Term a = arg(c, 0), b = arg(c, 1);
    const std::string& op = op_of(c);
    if (op == "=<" || op == "<") return c;
    if (op == ">=") return op2("=<", b, a);
    if (op == ">") return op2("<", b, a);
  }
  throw TermException{mk_compound("qr_orient_bad_normalization_input", {c})};
}

Vec qr_orient_preds(const Vec& cs) {
  Vec out;
  for (Term c : cs) out.push_back(qr_orient_pred(c));
  return out;
}

// With "rat" strict relations survive. Any other mode orients under integer reading, and "nat"
// also appends 0 =< V for each variable of cs, after all the oriented constraints.
Vec normalize2inequalities(const Vec& cs, const std::string& mode) {
  if (mode == "rat") return qr_orient_preds(cs);
  Vec out = orient_preds(cs);
  if (mode == "nat")
    for (Term v : term_variables(cs)) out.push_back(op2("=<", mk_int(0L), v));
  return out;
}

mpz_class lcm(const mpz_class& a, const mpz_class& b) {
  mpz_class r;
  mpz_lcm(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// Multiplies both sides by the lcm of the denominators of every number in the oriented term, the 1
// added by minus1 included. For example, X =< 1/2*Y + 1/3 gives k = 6 and 6*X =< 6*(1/2*Y + 1/3);
// the products are left unsimplified. When all numbers are integers, k stays 1 and the oriented
// term is returned.
Term scale_pred(Term c) {
  Term o = orient_pred(c);
  mpz_class k = 1;
  std::vector<Term> stack{o};
  while (!stack.empty()) {
    Term t = deref(stack.back());
    stack.pop_back();
    mpq_class q;
    if (number_value(t, q)) {
      k = lcm(k, q.get_den());
      continue;
    }
    if (is_compound(t))
      for (std::uint32_t i = 0; i < arity(t); ++i) stack.push_back(arg(t, i));
  }
  if (k == 1) return o;
  Term kt = mk_int(k);
  return op2("=<", op2("*", kt, arg(o, 0)), op2("*", kt, arg(o, 1)));
}

// Rational negation: an equality becomes the disjunction (a < b ; a > b), and a disequality
// becomes an equality. Any other term throws a negate error.
Term negate(Term c) {
  c = deref(c);
  if (binary(c)) {
    Term a = arg(c, 0), b = arg(c, 1);
    const std::string& op = op_of(c);
    if (op == "<") return op2(">=", a, b);
    if (op == ">") return op2("=<", a, b);
    if (op == "=<") return op2(">", a, b);
    if (op == ">=") return op2("<", a, b);
    if (op == "=" || op == "=:=") return op2(";", op2("<", a, b), op2(">", a, b));
    if (op == "=\\=") return op2("=", a, b);
  }
  throw TermException{mk_compound("negate", {c})};
}

// Refuses conjunctions and disjunctions before handing a single relation to negate_int_full.
Term negate_int(Term c) {
  c = deref(c);
  if (binary(c) && (op_of(c) == "," || op_of(c) == ";")) throw TermException{mk_compound("negate_int", {c})};
  return negate_int_full(c);
}

// Reads a sum of variables and numbers into map, each entry with coefficient ±sign; products are
// refused through throw_unknown_input. All numbers share the key free, so a second number, or a
// variable seen twice, throws parse_tmpl_sum. For example, X - (Y - 3) with sign 1 gives X:1,
// Y:-1, free:3.
void my_parse_exp(Term t0, int sign0, CoeffMap& map) {
  const Term free = mk_atom("free");
  auto put = [&map](Term key, const mpq_class& v) {
    for (auto& [k, held] : map)
      if (identical(k, key)) {
        Term mc = mk_compound("map_contains", {key, held});
        throw TermException{mk_compound("parse_tmpl_sum", {mc})};
      }
    map.emplace_back(key, mk_rat(v));
  };
  std::vector<std::pair<Term, int>> stack{{t0, sign0}};
  while (!stack.empty()) {
    auto [t, sign] = stack.back();
    stack.pop_back();
    t = deref(t);
    mpq_class q;
    if (is_var(t)) {
      put(t, sign);
    } else if (number_value(t, q)) {
      put(free, sign * q);
    } else if (is_functor(t, atoms::plus, 2)) {
      // The right operand is pushed first so the left one is read first, which keeps map in
      // left-to-right order.
      stack.push_back({arg(t, 1), sign});
      stack.push_back({arg(t, 0), sign});
    } else if (is_functor(t, atoms::minus, 2)) {
      stack.push_back({arg(t, 1), -sign});
      stack.push_back({arg(t, 0), sign});
    } else if (is_functor(t, atoms::minus, 1)) {
      stack.push_back({arg(t, 0), -sign});
    } else {
      throw_unknown_input(t);
    }
  }
}

// The left side is read with sign +1 and the right with -1 into one map, so the map holds left -
// right and the relation itself is ignored. For example, X =< Y + 2 gives X:1, Y:-1, free:-2. A
// variable on both sides throws as a duplicate.
std::vector<std::pair<Term, Term>> fast_pred2coeffs(Term c) {
  c = deref(c);
  if (!binary(c)) throw_unknown_input(c);
  CoeffMap map;
  my_parse_exp(arg(c, 0), 1, map);
  my_parse_exp(arg(c, 1), -1, map);
  return map;
}

// The constant is minus the free entry, so the row reads coeffs·xs against constant; with the map
// above it is 2. Variables of xs absent from the map keep 0, and a key not in xs throws.
std::pair<Vec, Term> fast_take_coeffs_from_map(const Vec& xs, const CoeffMap& map) {
  Vec coeffs(xs.size(), mk_rat(0));
  Term constant = mk_rat(0);
  for (auto& [k, v] : map) {
    Term key = deref(k);
    mpq_class q;
    if (!number_value(v, q)) throw_unknown_input(v);
    if (is_atom(key, intern("free"))) {
      constant = mk_rat(-q);
      continue;
    }
    std::size_t i = 0;
    while (i < xs.size() && !identical(deref(xs[i]), key)) ++i;
    if (i == xs.size()) throw_unknown_input(key);
    coeffs[i] = v;
  }
  return {coeffs, constant};
}

// Reads c over its own variables. The coefficient of x is returned when x is one of them, 0
// otherwise, and nothing when c is not a relation.
std::optional<Term> get_coeff(Term c, Term x) {
  auto row = pred2coeffs(term_variables(c), c);
  if (!row) return std::nullopt;
  Vec vs = term_variables(c);
  for (std::size_t i = 0; i < vs.size(); ++i)
    if (identical(vs[i], deref(x))) return row->coeffs[i];
  return mk_rat(0);
}

std::optional<Term> get_const(Term c) {
  auto row = pred2coeffs(term_variables(c), c);
  if (!row) return std::nullopt;
  return row->constant;
}

std::optional<Vec> coeffs_from_pred(const Vec& xs, Term c) {
  auto row = pred2coeffs(xs, c);
  if (!row) return std::nullopt;
  return row->coeffs;
}

// A non-variable x, or a variable absent from t, yields 0.
Term term_get_coeff(Term t, Term x) {
  Lin::Expr e = term_linear(t);
  x = deref(x);
  if (!is_var(x)) return mk_rat(0);
  auto it = e.coef.find(var_id(x));
  return mk_rat(it == e.coef.end() ? mpq_class(0) : it->second);
}

Term term_get_const(Term t) { return mk_rat(term_linear(t).constant); }

// Orients under integer reading, then moves everything right. For example, X < Y becomes (Y - 1) -
// X >= 0.
Term mk_geq_0(Term c) {
  Term o = orient_pred(c);
  return op2(">=", op2("-", arg(o, 1), arg(o, 0)), mk_int(0L));
}

// Runs over the common length only, and throws on any element that is not a number.
Vec my_diff_coeffs(const Vec& u, const Vec& w) {
  Vec out;
  for (std::size_t i = 0; i < u.size() && i < w.size(); ++i) {
    mpq_class a, b;
    if (!number_value(u[i], a)) throw_unknown_input(u[i]);
    if (!number_value(w[i], b)) throw_unknown_input(w[i]);
    out.push_back(mk_rat(a - b));
  }
  return out;
}

// Numbers are negated as numbers (a float keeps its exact rational alongside), a unary minus is
// unwrapped, and anything else is wrapped in a unary minus.
Term neg_sign(Term t) {
  t = deref(t);
  if (is_int(t)) return mk_int(mpz_class(-int_value(t)));
  mpq_class q;
  if (is_float(t) && number_value(t, q)) return mk_float_exact(-float_value(t), -q);
  if (is_functor(t, atoms::rat, 2) && number_value(t, q)) return mk_rat(-q);
  if (is_functor(t, atoms::minus, 1)) return arg(t, 0);
  return mk_compound(atoms::minus, {t});
}

// Follows only the right spine of commas, so ((a,b),c) gives [(a,b), c]; use tuple2flatlist to
// open the left side too.
Vec tuple2list(Term t) {
  Vec out;
  t = deref(t);
  while (is_functor(t, atoms::comma, 2)) {
    out.push_back(arg(t, 0));
    t = deref(arg(t, 1));
  }
  out.push_back(t);
  return out;
}

namespace {

// The members of t, opening every conjunction (and, with lists, every
// list: its elements are members, its end [] is none), left to right.
Vec members_of(Term t, bool lists) {
  Vec out;
  std::vector<Term> stack{t};
  while (!stack.empty()) {
    Term x = deref(stack.back());
    stack.pop_back();
    // The right part is pushed first so the left part is popped first, keeping members left to
    // right.
    if (is_functor(x, atoms::comma, 2) || (lists && is_functor(x, atoms::dot, 2))) {
      stack.push_back(arg(x, 1));
      stack.push_back(arg(x, 0));
    } else if (!(lists && is_atom(x, atoms::nil))) {
      out.push_back(x);
    }
  }
  return out;
}

}  // namespace

Vec tuple2flatlist(Term t) { return members_of(t, false); }
Vec conjunction_members(Term t) { return members_of(t, true); }

// The empty list gives 1 = 1, which always holds; list2tuple would throw on it.
Term list2constraint(const Vec& cs) { return cs.empty() ? op2("=", mk_int(1L), mk_int(1L)) : list2tuple(cs); }
Vec constraint2list(Term t) { return tuple2flatlist(t); }

Term subst(Term t, Term from, Term to) {
  // Post-order rebuild, a compound rebuilt only when an argument changed.
  struct Frame {
    Term t;
    std::uint32_t next;
    std::size_t base;
  };
  std::vector<Frame> stack;
  Vec done;
  auto enter = [&](Term x) {
    x = deref(x);
    // The replacement itself is not walked, so an occurrence of from inside to stays. Shared
    // subterms are walked once per occurrence.
    if (identical(x, from)) return done.push_back(to);
    if (!is_compound(x)) return done.push_back(x);
    stack.push_back({x, 0, done.size()});
  };
  enter(t);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < arity(f.t)) {
      Term a = arg(f.t, f.next++);
      enter(a);
      continue;
    }
    // Copied because pop_back invalidates the reference f.
    const Frame g = f;
    stack.pop_back();
    Vec args(done.begin() + static_cast<long>(g.base), done.end());
    done.resize(g.base);
    bool same = true;
    // Results are compared with the dereferenced original arguments, so a compound whose arguments
    // all come back unchanged is returned as the same term.
    for (std::uint32_t i = 0; i < args.size(); ++i) same = same && args[i] == deref(arg(g.t, i));
    done.push_back(same ? g.t : mk_compound(atom_of(g.t), args));
  }
  return done.back();
}

Vec subst_list(const Vec& ts, Term from, Term to) {
  Vec out;
  for (Term t : ts) out.push_back(subst(t, from, to));
  return out;
}

std::size_t var_count(Term t) { return term_variables(t).size(); }

// Counts occurrences of each variable. Arguments are pushed in reverse so counts lists variables
// in first-seen, left-to-right order.
void var_count(Term t, std::vector<std::pair<Term, std::size_t>>& counts) {
  counts.clear();
  std::unordered_map<Term, std::size_t> at;  // variable -> its entry in counts
  std::vector<Term> stack{t};
  while (!stack.empty()) {
    Term x = deref(stack.back());
    stack.pop_back();
    if (is_var(x)) {
      auto [it, fresh] = at.emplace(x, counts.size());
      if (fresh) counts.emplace_back(x, 0);
      ++counts[it->second].second;
    } else if (is_compound(x)) {
      for (std::uint32_t i = arity(x); i-- > 0;) stack.push_back(arg(x, i));
    }
  }
}

std::size_t var_count(Term t, Term v) {
  std::vector<std::pair<Term, std::size_t>> counts;
  var_count(t, counts);
  for (auto& [x, n] : counts)
    if (identical(x, v)) return n;
  return 0;
}

// One-way matching: only variables of p get bound, a repeated pattern variable must meet identical
// subterms, and nothing is bound unless the whole match succeeds. For example, pattern f(X, X)
// against f(a, a) binds X to a, while against f(a, b) it fails with nothing bound.
bool term_match(Term t, Term p) {
  std::unordered_map<Term, Term> sub;  // pattern variable -> the subterm of t it stands for
  std::vector<std::pair<Term, Term>> stack{{t, p}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    a = deref(a);
    b = deref(b);
    if (is_var(b)) {
      auto [it, fresh] = sub.emplace(b, a);
      if (!fresh && !identical(it->second, a)) return false;
    } else if (is_compound(b)) {
      if (!is_compound(a) || atom_of(a) != atom_of(b) || arity(a) != arity(b)) return false;
      for (std::uint32_t i = 0; i < arity(b); ++i) stack.push_back({arg(a, i), arg(b, i)});
    } else if (!identical(a, b)) {
      return false;
    }
  }
  // Binding a pattern variable that also occurs in t would change t.
  for (auto& [v, s] : sub)
    if (!identical(v, s) && occurs_in(v, t)) return false;
  // A pattern variable matched to itself needs no binding.
  for (auto& [v, s] : sub)
    if (!identical(v, s)) bind(v, s);
  return true;
}

// Maps each relation to its # form; =:= and = both become #=. A term with any other functor, or
// not binary, throws pred_clpq2clpfd.
Term pred_clpq2clpfd(Term c) {
  c = deref(c);
  static const std::pair<const char*, const char*> ops[] = {
      {"=<", "#=<"}, {">=", "#>="}, {"=", "#="}, {"=:=", "#="}, {"=\\=", "#\\="}, {"<", "#<"}, {">", "#>"}};
  const char* fd = nullptr;
  if (binary(c))
    for (auto& [q, f] : ops)
      if (op_of(c) == q) fd = f;
  auto bad = [&c]() { throw TermException{mk_compound("pred_clpq2clpfd", {c})}; };
  if (!fd) bad();
  Term out = op2(fd, arg(c, 0), arg(c, 1));
  // Integral rat(N,1) numbers become integers; any other non-integer is refused.
  std::vector<Term> stack{c};
  while (!stack.empty()) {
    Term x = deref(stack.back());
    stack.pop_back();
    mpq_class q;
    if (is_functor(x, atoms::rat, 2) || is_float(x)) {
      if (!number_value(x, q) || q.get_den() != 1) bad();
      // Replaces every occurrence of that number term in out, not only the one just reached.
      out = subst(out, x, mk_int(q.get_num()));
    } else if (is_compound(x)) {
      for (std::uint32_t i = 0; i < arity(x); ++i) stack.push_back(arg(x, i));
    }
  }
  return out;
}

Vec preds_clpq2clpfd(const Vec& cs) {
  Vec out;
  for (Term c : cs) out.push_back(pred_clpq2clpfd(c));
  return out;
}

// All list helpers here compare by identity, never by unification.
bool member_nb(Term x, const Vec& l) {
  for (Term y : l)
    if (identical(x, y)) return true;
  return false;
}

// Keeps a's order and appends the members of b not yet present, so duplicates within b are dropped
// too.
Vec merge_nb(const Vec& a, const Vec& b) {
  Vec out = a;
  for (Term y : b)
    if (!member_nb(y, out)) out.push_back(y);
  return out;
}

bool sublist_nb(const Vec& a, const Vec& b) {
  for (Term x : a)
    if (!member_nb(x, b)) return false;
  return true;
}

bool members(const Vec& xs, const Vec& l) { return sublist_nb(xs, l); }

// Alternates elements while both lists last, then appends the remainder of the longer list.
Vec interleave(const Vec& a, const Vec& b) {
  Vec out;
  std::size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    out.push_back(a[i]);
    out.push_back(b[i]);
  }
  for (std::size_t j = i; j < a.size(); ++j) out.push_back(a[j]);
  for (std::size_t j = i; j < b.size(); ++j) out.push_back(b[j]);
  return out;
}

void init_counter(const char* key) { store_put(Scope::user, intern(key), mk_int(0L)); }

// A missing or non-integer value counts from 0, so the first increment after init_counter returns
// 1.
long increment(const char* key) {
  long n = 0;
  if (auto v = store_get(Scope::user, intern(key)); v && is_int(*v)) n = int_value(*v).get_si();
  ++n;
  store_put(Scope::user, intern(key), mk_int(n));
  return n;
}

}  // namespace tamsel
