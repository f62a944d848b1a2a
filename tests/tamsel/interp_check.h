// Checks interpolants with z3, independently of our own arithmetic:
// A implies I, I and B are inconsistent, and I uses only symbols that A and
// B share.  Query terms are translated to SMT-LIB over the reals: atoms are
// constants, other non-arithmetic compounds are uninterpreted functions,
// query variables are constants of their own.
#pragma once

#include "GlobalStore.h"
#include "Print.h"
#include "Reader.h"
#include "Term.h"
#include "Trail.h"
#include "z3_batch.h"
#include "z3_run.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace interp_check {

using namespace plat;

inline Term parse(const std::string& text) { return read_term_from_string(text + " ."); }

// A test that posts and binds freely: undone to the trail it began with,
// and the global store emptied before and after.
struct QueryTest : ::testing::Test {
  Trail::Mark mark = Trail::mark();  // the trail when the test began
  void SetUp() override { store_clear(); }
  void TearDown() override {
    Trail::undo_to(mark);
    store_clear();
  }
  // The two arguments of "p(text)", for a pair of sides written "A, B".
  std::pair<Term, Term> sides(const std::string& text) {
    Term t = parse("p(" + text + ")");
    return {arg(t, 0), arg(t, 1)};
  }
};

struct Smt {
  std::map<std::string, int> funs;  // declared name -> arity
  std::set<std::string> symbols;    // symbols in the input sense: name/arity or variable
};

inline std::string num(const mpq_class& q) {
  auto z = [](const mpz_class& v) { return v < 0 ? "(- " + mpz_class(-v).get_str() + ")" : v.get_str(); };
  if (q.get_den() == 1) return z(q.get_num());
  return "(/ " + z(q.get_num()) + " " + q.get_den().get_str() + ")";
}

inline std::string smt(Term t, Smt& s) {
  t = deref(t);
  mpq_class q;
  if (is_var(t)) {
    std::string n = "v" + std::to_string(var_number(t));
    s.funs[n] = 0;
    s.symbols.insert(n);
    return n;
  }
  if ((is_number(t) || is_functor(t, atoms::rat, 2)) && number_value(t, q)) return num(q);
  if (is_atom(t)) {
    if (is_atom(t, atoms::nil)) return "true";
    std::string n = "c_" + name_of(atom_of(t));
    s.funs[n] = 0;
    s.symbols.insert(name_of(atom_of(t)) + "/0");
    return n;
  }
  const std::string& f = name_of(atom_of(t));
  std::uint32_t n = arity(t);
  auto a = [&](std::size_t i) { return smt(arg(t, i), s); };
  static const std::map<std::string, std::string> ops2 = {
      {"+", "+"}, {"-", "-"}, {"*", "*"}, {"/", "/"},   {"=", "="},    {"=:=", "="},
      {"<", "<"}, {">", ">"}, {"=<", "<="}, {">=", ">="}, {",", "and"}, {";", "or"}};
  if (n == 2 && f == "=\\=") return "(not (= " + a(0) + " " + a(1) + "))";
  if (n == 2 && f == ".") {
    std::vector<Term> es;
    list_elements(t, es);
    std::string r = "(and true";
    for (Term e : es) r += " " + smt(e, s);
    return r + ")";
  }
  if (n == 2 && ops2.count(f)) return "(" + ops2.at(f) + " " + a(0) + " " + a(1) + ")";
  if (n == 1 && f == "-") return "(- " + a(0) + ")";
  if (n == 1 && f == "+") return a(0);
  std::string name = "f_" + f + "_" + std::to_string(n);
  s.funs[name] = static_cast<int>(n);
  s.symbols.insert(f + "/" + std::to_string(n));
  std::string r = "(" + name;
  for (std::uint32_t i = 0; i < n; ++i) r += " " + a(i);
  return r + ")";
}

inline std::string decls(const Smt& s) {
  std::string d = "(set-logic QF_UFLRA)\n";
  for (auto& [n, k] : s.funs) {
    d += "(declare-fun " + n + " (";
    for (int i = 0; i < k; ++i) d += i ? " Real" : "Real";
    d += ") Real)\n";
  }
  return d;
}

// z3's verdict on the conjunction of the given formulas (each a term,
// asserted as it is or negated).
inline std::string verdict(std::initializer_list<std::pair<Term, bool>> parts) {
  Smt s;
  std::string body;
  for (auto& [t, positive] : parts) {
    std::string f = smt(t, s);
    body += positive ? "(assert " + f + ")\n" : "(assert (not " + f + "))\n";
  }
  return z3test::check(decls(s) + body + "(check-sat)\n");
}

inline std::set<std::string> symbols_of(Term t) {
  Smt s;
  smt(t, s);
  return s.symbols;
}

// Interpolants to check, all in one run of z3: A implies I, I and B are
// inconsistent, and I uses only symbols both A and B have.
struct Batch {
  Smt smt_state;                     // declarations of every case
  std::vector<std::string> questions;  // two per case
  std::vector<std::string> labels;     // one per case

  void add(Term a, Term b, Term i) {
    std::string label = "I = " + print_form(i) + " for A = " + print_form(a) + ", B = " + print_form(b);
    std::string sa = smt(a, smt_state), sb = smt(b, smt_state), si = smt(i, smt_state);
    questions.push_back("(assert " + sa + ")(assert (not " + si + "))");
    questions.push_back("(assert " + si + ")(assert " + sb + ")");
    labels.push_back(label);
    std::set<std::string> ya = symbols_of(a), yb = symbols_of(b);
    for (const std::string& x : symbols_of(i))
      EXPECT_TRUE(ya.count(x) && yb.count(x)) << "symbol " << x << " is not shared: " << label;
  }

  void check() {
    if (questions.empty()) return;
    std::vector<std::string> v = z3batch::check_all(decls(smt_state), questions);
    for (std::size_t k = 0; k < labels.size(); ++k) {
      EXPECT_EQ(v[2 * k], "unsat") << "A does not imply I: " << labels[k];
      EXPECT_EQ(v[2 * k + 1], "unsat") << "I is consistent with B: " << labels[k];
    }
    questions.clear();
    labels.clear();
  }
};

inline void expect_interpolant(Term a, Term b, Term i) {
  Batch batch;
  batch.add(a, b, i);
  batch.check();
}

}  // namespace interp_check
