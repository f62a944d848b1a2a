// Every walk here keeps its own stack, so terms nested arbitrarily deep (a
// long chain of sums, a big conjunction) never exhaust the call stack.
#include "ostrel_utils.h"

#include "Print.h"

#include <climits>
#include <stdexcept>
#include <unordered_map>

namespace tamsel {

using namespace plat;

// The error term's name is kept as callers match it, spelling included.
void throw_unknown_input(Term t) {
  throw TermException{mk_compound("flatten_term_uknown_input", {t})};
}

void throw_error(const char* name, const char* a) { throw TermException{mk_compound(name, {mk_atom(a)})}; }

Term op2(const char* op, Term a, Term b) { return mk_compound(op, {a, b}); }

// Store ids are limited to the int range; a larger variable number throws rather than wrapping.
Lin::Var var_id(Term v) {
  std::uint64_t n = var_number(v);
  if (n > static_cast<std::uint64_t>(INT_MAX)) throw std::overflow_error("too many variables for the constraint store");
  return static_cast<Lin::Var>(n);
}

namespace {

enum class ArOp { Add, Sub, Neg, Pos, Mul, Div };

// op is set only when true is returned.
bool arith_op(Term t, ArOp& op) {
  if (!is_compound(t)) return false;
  const std::string& n = name_of(atom_of(t));
  std::uint32_t a = arity(t);
  if (a == 2 && n == "+") op = ArOp::Add;
  else if (a == 2 && n == "-") op = ArOp::Sub;
  else if (a == 1 && n == "-") op = ArOp::Neg;
  else if (a == 1 && n == "+") op = ArOp::Pos;
  else if (a == 2 && n == "*") op = ArOp::Mul;
  else if (a == 2 && n == "/") op = ArOp::Div;
  else return false;
  return true;
}

}  // namespace

// Operands are pushed in reverse, so vals ends up with the first operand below the second. For
// example, 2*(X+1) leaves 2 and then X+1 on vals, and the Mul step makes them 2X+2. With
// linear_only, a product throws unless one factor is constant. Division is accepted only by a
// non-zero constant.
Lin::Poly term_poly(Term t, bool linear_only) {
  // `todo` holds terms still to read and, as null entries, the points where
  // the operator on top of `ops` takes its operands' values from `vals`.
  std::vector<Term> todo{t};
  std::vector<std::pair<Term, ArOp>> ops;
  std::vector<Lin::Poly> vals;
  mpq_class q, c0, c1;  // scratch, reused: a number read, the constant of each operand
  while (!todo.empty()) {
    Term x = todo.back();
    todo.pop_back();
    if (x) {
      x = deref(x);
      ArOp op;
      if (is_var(x)) {
        vals.push_back(Lin::poly_var(var_id(x)));
      } else if (is_number(x) || is_functor(x, atoms::rat, 2)) {
        if (!number_value(x, q)) throw_unknown_input(x);
        vals.push_back(Lin::poly_constant(q));
      } else if (arith_op(x, op)) {
        ops.push_back({x, op});
        todo.push_back(nullptr);
        for (std::uint32_t i = arity(x); i-- > 0;) todo.push_back(arg(x, i));
      } else {
        throw_unknown_input(x);
      }
      continue;
    }
    auto [term, op] = ops.back();
    ops.pop_back();
    if (op == ArOp::Neg || op == ArOp::Pos) {
      // A unary operator works in place on the top value; a unary plus leaves it as it is.
      if (op == ArOp::Neg) Lin::poly_negate(vals.back());
      continue;
    }
    Lin::Poly b = std::move(vals.back());
    vals.pop_back();
    Lin::Poly& a = vals.back();
    switch (op) {
      case ArOp::Add: Lin::poly_add_into(a, std::move(b)); break;
      case ArOp::Sub: Lin::poly_sub_into(a, std::move(b)); break;
      case ArOp::Mul:
        if (linear_only && !Lin::poly_is_constant(a, c0) && !Lin::poly_is_constant(b, c1)) throw_unknown_input(term);
        a = Lin::poly_mul(a, b);
        break;
      case ArOp::Div:
        if (!Lin::poly_is_constant(b, c1) || c1 == 0) throw_unknown_input(term);
        a = Lin::poly_div(a, c1);
        break;
      default: break;
    }
  }
  return vals.back();
}

Lin::Expr term_linear(Term t) {
  // A variable or a number, the common case, needs no polynomial.
  Term d = deref(t);
  // Skips term_poly for a bare variable or number. Anything else must reduce to a linear
  // polynomial or it throws.
  if (is_var(d)) return Lin::var(var_id(d));
  mpq_class q;
  if ((is_number(d) || is_functor(d, atoms::rat, 2)) && number_value(d, q)) return Lin::constant(q);
  Lin::Expr e;
  if (!Lin::poly_to_linear(term_poly(t, true), e)) throw_unknown_input(t);
  return e;
}

// Only the functor is looked at; the operands are not checked here.
std::optional<Store::Rel> relation_of(Term c) {
  c = deref(c);
  if (!is_compound(c) || arity(c) != 2) return std::nullopt;
  const std::string& n = name_of(atom_of(c));
  if (n == "=" || n == "=:=") return Store::Rel::Eq;
  if (n == "<") return Store::Rel::Lt;
  if (n == ">") return Store::Rel::Gt;
  if (n == "=<") return Store::Rel::Le;
  if (n == ">=") return Store::Rel::Ge;
  if (n == "=\\=") return Store::Rel::Ne;
  return std::nullopt;
}

// Opens conjunctions and {...} wrappers left to right, and turns each relation into a store
// comparison of two linear sides. A disjunction or any other term throws.
std::vector<Store::Constraint> constraints_of(Term c) {
  std::vector<Store::Constraint> out;
  std::vector<Term> todo{c};
  while (!todo.empty()) {
    Term t = deref(todo.back());
    todo.pop_back();
    if (is_functor(t, atoms::comma, 2)) {
      todo.push_back(arg(t, 1));
      todo.push_back(arg(t, 0));
    } else if (is_functor(t, atoms::curly, 1)) {
      todo.push_back(arg(t, 0));
    } else if (auto rel = relation_of(t)) {
      out.push_back(Store::compare(term_linear(arg(t, 0)), *rel, term_linear(arg(t, 1))));
    } else {
      throw_unknown_input(t);
    }
  }
  return out;
}

bool post_term(QueryState& q, Term c) { return Store::post_all(q.store, constraints_of(c)); }

// Strict and non-strict relations are turned to < and =< by swapping operands. =:=, =\=, a
// non-relation or an improper list gives nothing.
std::optional<Partition> partition_lt_le_eq(Term cs) {
  std::vector<Term> elems;
  if (!list_elements(cs, elems)) return std::nullopt;
  Partition p;
  for (Term e : elems) {
    e = deref(e);
    if (!is_compound(e) || arity(e) != 2) return std::nullopt;
    const std::string& n = name_of(atom_of(e));
    Term l = arg(e, 0), r = arg(e, 1);
    if (n == "<") p.lt.push_back(e);
    else if (n == ">") p.lt.push_back(op2("<", r, l));
    else if (n == "=<") p.le.push_back(e);
    else if (n == ">=") p.le.push_back(op2("=<", r, l));
    else if (n == "=") p.eq.push_back(e);
    else return std::nullopt;
  }
  return p;
}

// Stops at the first failing posting; postings already made stay in the store, and sat and entails
// take them back through the trail.
bool inject_constraints(QueryState& q, const Vec& cs) {
  for (Term c : cs)
    if (!post_term(q, c)) return false;
  return true;
}

// Nests to the right, so [a,b,c] gives (a,(b,c)); an empty list throws.
Term list2tuple(const Vec& xs) {
  if (xs.empty()) throw_error("list2tuple", "empty_list");
  Term t = xs.back();
  for (std::size_t i = xs.size() - 1; i-- > 0;) t = mk_compound(atoms::comma, {xs[i], t});
  return t;
}

Term resolve(Term t) {
  // Post-order rebuild: a compound is rebuilt only when an argument changed,
  // and each shared subterm once (bindings make terms share subterms, and
  // rebuilding them as trees could take exponential time).
  struct Frame {
    Term t;            // compound being rebuilt
    std::size_t base;  // its first argument's slot on `vals`
  };
  std::vector<Frame> stack;
  std::vector<Term> vals;
  std::unordered_map<Term, Term> done;
  std::vector<Term> todo{t};
  // Each todo entry is a term to resolve, or null meaning "finish the
  // compound on top of `stack`".
  while (!todo.empty()) {
    Term x = todo.back();
    todo.pop_back();
    if (!x) {
      Frame f = stack.back();
      stack.pop_back();
      std::uint32_t n = arity(f.t);
      bool changed = false;
      // Compared with the raw argument, so an argument that is a bound variable counts as changed
      // and is replaced by its value.
      for (std::uint32_t i = 0; i < n; ++i) changed |= vals[f.base + i] != arg(f.t, i);
      Term r = changed ? mk_compound(atom_of(f.t), std::span<const Term>(vals.data() + f.base, n)) : f.t;
      vals.resize(f.base);
      vals.push_back(r);
      done.emplace(f.t, r);
      continue;
    }
    Term d = deref(x);
    if (!is_compound(d)) {
      vals.push_back(d);
      continue;
    }
    if (auto it = done.find(d); it != done.end()) {
      vals.push_back(it->second);
      continue;
    }
    stack.push_back({d, vals.size()});
    todo.push_back(nullptr);
    for (std::uint32_t i = arity(d); i-- > 0;) todo.push_back(arg(d, i));
  }
  return vals.back();
}

// Writes the coefficients in the map's order and moves the constant to the right. For example,
// coefficients X:2, Y:1 with constant -3 under Le give 2*X + Y =< 3. A coefficient of 1 is written
// as the bare variable, and an empty expression as 0. Only <, =< and = are accepted.
Term constraint_term(const Store::Constraint& c, const Vec& vars) {
  std::unordered_map<Lin::Var, Term> by_id;
  for (Term v : vars) {
    Term d = deref(v);
    if (is_var(d)) by_id.emplace(var_id(d), d);
  }
  Term left = nullptr;
  for (auto& [id, k] : c.e.coef) {
    auto it = by_id.find(id);
    if (it == by_id.end()) throw std::logic_error("constraint over an unknown variable");
    Term m = k == 1 ? it->second : op2("*", mk_rat(k), it->second);
    left = left ? op2("+", left, m) : m;
  }
  if (!left) left = mk_rat(0);
  const char* rel = "=";
  switch (c.rel) {
    case Store::Rel::Lt: rel = "<"; break;
    case Store::Rel::Le: rel = "=<"; break;
    case Store::Rel::Eq: rel = "="; break;
    default: throw std::logic_error("projection returned an unexpected relation");
  }
  return op2(rel, left, mk_rat(-c.e.constant));
}

}  // namespace tamsel

namespace tamsel {

// > and >= are swapped into < and =<, and the row is left - right over xs. For example, xs = [X,Y]
// and X >= 2*Y + 1 give coefficients [-1, 2], constant -1 and Le, that is -X + 2Y =< -1.
std::optional<RowForm> pred2coeffs(const Vec& xs, Term c) {
  auto rel = relation_of(c);
  if (!rel) return std::nullopt;
  c = deref(c);
  Term l = arg(c, 0), r = arg(c, 1);
  if (*rel == Store::Rel::Gt || *rel == Store::Rel::Ge) {
    std::swap(l, r);
    rel = *rel == Store::Rel::Gt ? Store::Rel::Lt : Store::Rel::Le;
  }
  Lin::Expr d = Lin::sub(term_linear(l), term_linear(r));
  RowForm row;
  row.rel = *rel;
  row.coeffs.reserve(xs.size());
  std::size_t used = 0;
  for (Term x : xs) {
    Term v = deref(x);
    auto it = is_var(v) ? d.coef.find(var_id(v)) : d.coef.end();
    if (it == d.coef.end()) {
      row.coeffs.push_back(mk_rat(0));
    } else {
      row.coeffs.push_back(mk_rat(it->second));
      ++used;
    }
  }
  // Throws when a variable of c is missing from xs; a variable listed twice in xs is counted twice
  // and also throws.
  if (used != d.coef.size()) throw_unknown_input(c);
  row.constant = mk_rat(-d.constant);
  return row;
}

}  // namespace tamsel
