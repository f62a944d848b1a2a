// Checks a run of vorn with an independent solver.
//
// `run_vorn` runs the real program on a query text.  `check_run` reads the
// query back (the query language, through our reader) and the interpolant
// file (the printer's syntax, through a small reader of its own here), writes
// both as SMT-LIB and asks z3:
//   - unsatisfiable input, for every cut i: F0 & ... & Fi implies I_i;
//     I_i & F(i+1) & ... & F(n-1) is unsatisfiable; I_(i-1) & F_i implies
//     I_i; I_i names only symbols of both sides;
//   - symmetric interpolants (-s): F_i implies I_i, the conjunction of all
//     I_i is unsatisfiable, I_i names only symbols F_i shares with the rest;
//   - "Satisfiable:": z3 finds the input satisfiable, and the printed
//     literals and model imply it.
// The split mode ("-p") gives its names a meaning of their own: variables
// named "&..." are pairwise unequal constants shared by every cut, "select"
// and "store" obey the read-over-write axioms and belong to no side, and
// the variables %k of the fresh-map file ("-u"), each standing for the term
// t of its line (= %k t), are read universally: the formulas before a cut
// imply the interpolant for every value of %k, and the interpolant with
// %k = t is inconsistent with the formulas after it.  (Which formula states
// a definition depends on the models met on the way, so the file cannot
// tell; this reading needs no formula.)  With fresh variables, the step
// from one interpolant to the next is not asked, as it may need another
// instance.
// "Undecided" is an answer of its own in that mode.
// Symbols are checked by kind: variables, function symbols with their arity,
// and propositional atoms.  Arithmetic is over Int, or over Real with "-r".
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Main.h"
#include "VornDag.h"
#include "z3_batch.h"

namespace itpcheck {

using VornDag::Expression;
using VornDag::ExprKind;
using VornDag::Predicate;
using VornDag::PredKind;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One run of the program (or of the driver in this process).
struct Run {
  std::string query;      // the query file's text
  std::string dir;        // scratch folder holding q.txt and out.txt
  std::string out;        // standard output
  std::string err;        // standard error
  int status = -1;        // exit status
  std::string itps;       // contents of out.txt
  std::vector<std::string> args;  // the options given
  bool integer = true;    // no "-r"
  bool symmetric = false; // "-s"
  bool split = false;     // "-p"
  std::string map;        // "-u": contents of map.txt
};

inline Run run_vorn(const std::string& query, const std::vector<std::string>& opts) {
  Run r;
  r.query = query;
  char tmpl[] = "/tmp/vorn_itpXXXXXX";
  r.dir = mkdtemp(tmpl);
  spit(r.dir + "/q.txt", query);
  // A run that does not end within a minute is a fault (status 124).
  std::string cmd = "cd " + r.dir + " && timeout 60 " TEST_BINARY_DIR "/vorn/vorn";
  for (const std::string& o : opts) {
    cmd += " " + o;
    if (o == "-r") r.integer = false;
    if (o == "-s") r.symmetric = true;
    if (o == "-p") r.split = true;
  }
  r.args = opts;
  if (r.split) r.symmetric = false;  // "-s" does not reach the split driver
  cmd += " q.txt out.txt map.txt > stdout.txt 2> stderr.txt";
  int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(r.dir + "/stdout.txt");
  r.err = slurp(r.dir + "/stderr.txt");
  r.itps = slurp(r.dir + "/out.txt");
  r.map = slurp(r.dir + "/map.txt");
  return r;
}

inline void cleanup(const Run& r) {
  std::string cmd = "rm -rf " + r.dir;
  if (std::system(cmd.c_str()) != 0) {}
}

// A question for z3: a self-contained script part (its own declarations),
// the verdict it must get, and what it stands for.
struct Question {
  std::string smt;     // declarations and assertions
  std::string expect;  // "sat" or "unsat"
  std::string what;    // the property, with the query and answer for the report
};

// Asks z3 all pending questions in one process and checks the verdicts.
inline void settle(std::vector<Question>& qs) {
  if (qs.empty()) return;
  std::vector<std::string> texts;
  for (const Question& q : qs) texts.push_back(q.smt);
  std::vector<std::string> v = z3batch::check_all("", texts);
  for (size_t k = 0; k < qs.size(); k++) EXPECT_EQ(v[k], qs[k].expect) << qs[k].what;
  qs.clear();
}

// ---- Reader of the printer's syntax

struct PrintReader {
  std::string s;
  size_t i = 0;
  std::map<int, Predicate> labels;

  explicit PrintReader(std::string text) : s(std::move(text)) {}

  [[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error("cannot read printed formula (" + why + ") at " + std::to_string(i) + ": " + s);
  }
  void blank() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t')) i++;
  }
  bool at(const char* t) {
    blank();
    return s.compare(i, std::strlen(t), t) == 0;
  }
  void eat(const char* t) {
    if (!at(t)) fail(std::string("expected ") + t);
    i += std::strlen(t);
  }
  static bool namech(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
  bool at_name() {
    blank();
    return i < s.size() && (s[i] == '\'' || std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                            s[i] == '$');
  }
  std::string name() {
    blank();
    if (s[i] == '\'') {
      size_t j = s.find('\'', i + 1);
      if (j == std::string::npos) fail("quote");
      std::string n = s.substr(i + 1, j - i - 1);
      i = j + 1;
      return n;
    }
    size_t j = i;
    while (j < s.size() && namech(s[j])) j++;
    std::string n = s.substr(i, j - i);
    i = j;
    return n;
  }
  VornDag::Num number() {
    blank();
    size_t j = i;
    if (j < s.size() && s[j] == '-') j++;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '/')) j++;
    std::string t = s.substr(i, j - i);
    if (t.empty() || t == "-") fail("number");
    i = j;
    VornDag::Num n(t);
    n.canonicalize();
    return n;
  }
  int label() {
    i++;  // '#' or '@'
    size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) j++;
    int k = std::stoi(s.substr(i, j - i));
    i = j;
    return k;
  }
  Expression expr() {
    blank();
    if (at("+[")) {
      eat("+[");
      std::vector<Expression> l;
      while (!at("]")) l.push_back(expr());
      eat("]");
      return VornDag::eSum(l);
    }
    if (at("(*")) {
      eat("(*");
      VornDag::Num k = number();
      Expression e = expr();
      eat(")");
      return VornDag::eCoeff(k, e);
    }
    if (at("?")) {
      eat("?");
      Predicate c = pred();
      Expression a = expr();
      Expression b = expr();
      return VornDag::eIte(c, a, b);
    }
    if (at_name()) {
      std::string n = name();
      if (i < s.size() && s[i] == '[') {
        eat("[");
        std::vector<Expression> l;
        while (!at("]")) l.push_back(expr());
        eat("]");
        return VornDag::eApplication(n, l);
      }
      return VornDag::eVariable(n);
    }
    return VornDag::eConstant(number());
  }
  Predicate pred() {
    blank();
    if (i >= s.size()) fail("end");
    if (s[i] == '#') {
      int k = label();
      Predicate p = pred();
      labels[k] = p;
      return p;
    }
    if (s[i] == '@') {
      int k = label();
      auto it = labels.find(k);
      if (it == labels.end()) fail("label");
      return it->second;
    }
    if (at("& [") || at("| [")) {
      bool conj = s[i] == '&';
      i++;
      eat("[");
      std::vector<Predicate> l;
      while (!at("]")) l.push_back(pred());
      eat("]");
      return conj ? VornDag::pAnd(l) : VornDag::pOr(l);
    }
    if (at("~")) {
      eat("~");
      eat("(");
      Predicate p = pred();
      eat(")");
      return VornDag::pNot(p);
    }
    if (at("(= ") || at("(<= ")) {
      bool eq = s[i + 1] == '=';
      eat(eq ? "(=" : "(<=");
      Expression a = expr();
      Expression b = expr();
      eat(")");
      return eq ? VornDag::pEquality(a, b) : VornDag::pLeq(a, b);
    }
    if (at("(")) {
      eat("(");
      Predicate a = pred();
      eat("->");
      Predicate b = pred();
      eat(")");
      return VornDag::pImplies(a, b);
    }
    std::string n = name();
    if (n == "true") return VornDag::pTrue();
    if (n == "false") return VornDag::pFalse();
    if (n.empty()) fail("formula");
    return VornDag::pAtom(n);
  }
};

inline Predicate read_printed(const std::string& line) {
  PrintReader r(line);
  Predicate p = r.pred();
  r.blank();
  if (r.i != line.size()) r.fail("trailing text");
  return p;
}

// ---- SMT-LIB writer

struct Smt {
  bool integer = true;
  std::map<std::string, std::string> decls;  // symbol -> declaration

  std::string sort() const { return integer ? "Int" : "Real"; }
  std::string num(const VornDag::Num& n) const {
    std::string a = n.get_num().get_str(), b = n.get_den().get_str();
    if (integer) return a[0] == '-' ? "(- " + a.substr(1) + ")" : a;
    return z3batch::real(a, b);
  }
  static std::string var(const std::string& n) { return "|v!" + n + "|"; }
  static std::string fun(const std::string& n, size_t k) { return "|f!" + n + "!" + std::to_string(k) + "|"; }
  static std::string atom(const std::string& n) { return "|a!" + n + "|"; }

  std::string nary(const char* op, const std::vector<std::string>& l, const char* unit) {
    if (l.empty()) return unit;
    if (l.size() == 1) return l[0];
    std::string r = std::string("(") + op;
    for (auto& x : l) r += " " + x;
    return r + ")";
  }
  std::string expr(Expression e, std::set<std::string>* syms) {
    switch (e.kind()) {
      case ExprKind::Constant: return num(e.num());
      case ExprKind::Variable: {
        std::string v = var(e.name());
        decls[v] = "(declare-const " + v + " " + sort() + ")";
        if (syms) syms->insert(v);
        return v;
      }
      case ExprKind::Application: {
        std::string f = fun(e.name(), e.args().size());
        std::string d = e.args().empty() ? "(declare-const " + f + " " + sort() + ")" : "(declare-fun " + f + " (";
        if (!e.args().empty()) {
          for (size_t k = 0; k < e.args().size(); k++) d += (k ? " " : "") + sort();
          d += ") " + sort() + ")";
        }
        decls[f] = d;
        if (syms) syms->insert(f);
        if (e.args().empty()) return f;
        std::string r = "(" + f;
        for (Expression a : e.args()) r += " " + expr(a, syms);
        return r + ")";
      }
      case ExprKind::Sum: {
        std::vector<std::string> l;
        for (Expression a : e.args()) l.push_back(expr(a, syms));
        return nary("+", l, integer ? "0" : "0.0");
      }
      case ExprKind::Coeff: return "(* " + num(e.num()) + " " + expr(e.operand(), syms) + ")";
      case ExprKind::Ite:
        return "(ite " + pred(e.cond(), syms) + " " + expr(e.then_e(), syms) + " " + expr(e.else_e(), syms) + ")";
    }
    return "";
  }
  std::string pred(Predicate p, std::set<std::string>* syms = nullptr) {
    switch (p.kind()) {
      case PredKind::True: return "true";
      case PredKind::False: return "false";
      case PredKind::And:
      case PredKind::Or: {
        std::vector<std::string> l;
        for (Predicate q : p.list()) l.push_back(pred(q, syms));
        return p.kind() == PredKind::And ? nary("and", l, "true") : nary("or", l, "false");
      }
      case PredKind::Not: return "(not " + pred(p.operand(), syms) + ")";
      case PredKind::Implies: return "(=> " + pred(p.premise(), syms) + " " + pred(p.conclusion(), syms) + ")";
      case PredKind::Equality: return "(= " + expr(p.left(), syms) + " " + expr(p.right(), syms) + ")";
      case PredKind::Leq: return "(<= " + expr(p.left(), syms) + " " + expr(p.right(), syms) + ")";
      case PredKind::Atom: {
        std::string a = atom(p.name());
        decls[a] = "(declare-const " + a + " Bool)";
        if (syms) syms->insert(a);
        return a;
      }
      case PredKind::Forall: throw std::runtime_error("quantifiers are not checked");
    }
    return "";
  }
  std::string prelude() const {
    std::string r;
    for (auto& [k, d] : decls) r += d + "\n";
    return r;
  }
};

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) r.push_back(l);
  return r;
}

inline std::string conj(Smt& smt, const std::vector<Predicate>& fs, size_t lo, size_t hi,
                        std::set<std::string>* syms) {
  std::vector<std::string> l;
  for (size_t k = lo; k < hi; k++) l.push_back(smt.pred(fs[k], syms));
  return smt.nary("and", l, "true");
}

inline std::string assert_(const std::string& s) { return "(assert " + s + ")"; }

// ---- The split mode's names

// The fresh-map file: each line (= %k t).
inline std::vector<Predicate> fresh_definitions(const Run& r) {
  std::vector<Predicate> defs;
  for (const std::string& l : lines(r.map)) {
    Predicate d = read_printed(l);
    EXPECT_EQ(d.kind(), PredKind::Equality) << l;
    if (d.kind() != PredKind::Equality) continue;
    EXPECT_EQ(d.left().kind(), ExprKind::Variable) << l;
    EXPECT_EQ(d.left().name().substr(0, 1), "%") << l;
    defs.push_back(d);
  }
  return defs;
}

// The read-over-write axioms, when both array functions are declared.
inline std::string array_axioms(const Smt& smt) {
  std::string f = Smt::fun("select", 2), g = Smt::fun("store", 3), S = smt.sort();
  if (!smt.decls.count(f) || !smt.decls.count(g)) return "";
  return "(assert (forall ((a " + S + ") (i " + S + ") (v " + S + ")) (! (= (" + f + " (" + g + " a i v) i) v) :pattern ((" +
         g + " a i v)))))\n(assert (forall ((a " + S + ") (i " + S + ") (j " + S + ") (v " + S + ")) (! (or (= i j) (= (" +
         f + " (" + g + " a i v) j) (" + f + " a j))) :pattern ((" + f + " (" + g + " a i v) j)))))\n";
}

// The distinct constants of the declarations, pairwise unequal.
inline std::string distinct_constants(const Smt& smt) {
  std::vector<std::string> amps;
  for (auto& [k, d] : smt.decls)
    if (k.rfind("|v!&", 0) == 0) amps.push_back(k);
  if (amps.size() < 2) return "";
  std::string r = "(assert (distinct";
  for (auto& a : amps) r += " " + a;
  return r + "))\n";
}

// The interpolants of an unsatisfiable run: the questions for z3 (symbols are
// checked at once).
inline void interpolant_questions(const Run& r, const std::vector<Predicate>& fs, std::vector<Question>& out) {
  size_t n = fs.size();
  std::vector<std::string> ls = lines(r.itps);
  size_t want = r.symmetric ? n : n - 1;
  ASSERT_EQ(ls.size(), want) << r.itps;
  std::vector<Predicate> is;
  for (auto& l : ls) is.push_back(read_printed(l));
  Smt smt;
  smt.integer = r.integer;
  std::vector<std::set<std::string>> fsyms(n);
  std::vector<std::string> f;
  for (size_t k = 0; k < n; k++) f.push_back(smt.pred(fs[k], &fsyms[k]));
  // Split mode: the fresh variables are read universally (see the top); the
  // B side may instantiate them at their terms.
  std::vector<std::string> defs;
  if (r.split)
    for (Predicate d : fresh_definitions(r)) defs.push_back(smt.pred(d, nullptr));
  std::string allDefs = smt.nary("and", defs, "true");
  auto exempt = [&](const std::string& s) {
    return r.split && (s.rfind("|v!&", 0) == 0 || s.rfind("|v!%", 0) == 0 || s == Smt::fun("select", 2) ||
                       s == Smt::fun("store", 3));
  };
  std::vector<std::set<std::string>> isyms(is.size());
  std::vector<std::string> it;
  for (size_t k = 0; k < is.size(); k++) it.push_back(smt.pred(is[k], &isyms[k]));
  auto all = [&](size_t lo, size_t hi) {
    std::vector<std::string> l(f.begin() + static_cast<long>(lo), f.begin() + static_cast<long>(hi));
    return smt.nary("and", l, "true");
  };
  std::vector<std::pair<std::string, std::string>> qs;  // (assertions, property)
  auto I = [](size_t i) { return "I" + std::to_string(i); };
  auto F = [](size_t i) { return "F" + std::to_string(i); };
  if (!r.symmetric) {
    for (size_t i = 0; i + 1 < n; i++) {
      qs.push_back({assert_(all(0, i + 1)) + assert_("(not " + it[i] + ")"), "F0..F" + std::to_string(i) + " implies " + I(i)});
      qs.push_back({assert_(it[i]) + assert_(all(i + 1, n)) + assert_(allDefs), I(i) + " & the rest unsat"});
      if (i > 0 && defs.empty())
        qs.push_back({assert_(it[i - 1]) + assert_(f[i]) + assert_("(not " + it[i] + ")"),
                      I(i - 1) + " & " + F(i) + " implies " + I(i)});
      std::set<std::string> a, b;
      for (size_t k = 0; k <= i; k++) a.insert(fsyms[k].begin(), fsyms[k].end());
      for (size_t k = i + 1; k < n; k++) b.insert(fsyms[k].begin(), fsyms[k].end());
      for (const std::string& s : isyms[i]) {
        if (exempt(s)) continue;
        EXPECT_TRUE(a.count(s) && b.count(s)) << I(i) << " names " << s << " not shared: " << ls[i] << "\n" << r.query << "\nmap:\n"
                            << r.map;
      }
    }
  } else {
    for (size_t i = 0; i < n; i++) {
      qs.push_back({assert_(f[i]) + assert_("(not " + it[i] + ")"), F(i) + " implies " + I(i)});
      std::set<std::string> rest;
      for (size_t k = 0; k < n; k++)
        if (k != i) rest.insert(fsyms[k].begin(), fsyms[k].end());
      for (const std::string& s : isyms[i])
        EXPECT_TRUE(fsyms[i].count(s) && rest.count(s))
            << I(i) << " names " << s << " not shared\n" << r.query;
    }
    qs.push_back({assert_(smt.nary("and", it, "true")), "the symmetric interpolants together unsat"});
  }
  std::string decls = smt.prelude();
  // A question that z3 cannot settle within the limit counts as failed.
  if (r.split) decls = "(set-option :timeout 20000)\n" + decls + array_axioms(smt) + distinct_constants(smt);
  for (auto& [a, what] : qs)
    out.push_back({decls + a, "unsat", what + "\nquery:\n" + r.query + "\ninterpolants:\n" + r.itps +
                                           (r.map.empty() ? "" : "\nmap:\n" + r.map)});
}

// The "Satisfiable:" block of a satisfiable run: z3 must find the input
// satisfiable, and the printed literals and model must imply it.
inline void model_questions(const Run& r, const std::vector<Predicate>& fs, std::vector<Question>& out) {
  std::vector<std::string> ls = lines(r.err);
  ASSERT_FALSE(ls.empty());
  ASSERT_EQ(ls[0], "Satisfiable:");
  Smt smt;
  smt.integer = r.integer;
  std::string input = conj(smt, fs, 0, fs.size(), nullptr);
  std::vector<std::string> facts;
  for (size_t k = 1; k < ls.size(); k++) {
    const std::string& l = ls[k];
    size_t eq = l.rfind(" = ");
    if (eq == std::string::npos) {
      facts.push_back(smt.pred(read_printed(l)));
      continue;
    }
    // A model line: a symbol or f[v1 ... vk ] = value.
    PrintReader pr(l.substr(0, eq));
    std::string name = pr.name();
    PrintReader vr(l.substr(eq + 3));
    std::string value = smt.num(vr.number());
    pr.blank();
    if (pr.i < pr.s.size() && pr.s[pr.i] == '[') {
      pr.eat("[");
      std::vector<std::string> args;
      while (!pr.at("]")) args.push_back(smt.num(pr.number()));
      std::string f = Smt::fun(name, args.size());
      if (!smt.decls.count(f)) continue;  // a function the input does not use
      std::string app = args.empty() ? f : "(" + f;
      for (auto& a : args) app += " " + a;
      if (!args.empty()) app += ")";
      facts.push_back("(= " + app + " " + value + ")");
    } else {
      // The symbol may be a variable or a constant application f[] of the input.
      std::string v = Smt::var(name);
      std::string f0 = Smt::fun(name, 0);
      if (!smt.decls.count(v) && smt.decls.count(f0)) v = f0;
      smt.decls.emplace(v, "(declare-const " + v + " " + smt.sort() + ")");
      facts.push_back("(= " + v + " " + value + ")");
    }
  }
  std::string given = smt.nary("and", facts, "true");
  std::string decls = smt.prelude();
  out.push_back({decls + assert_(input), "sat", "z3 finds the input unsatisfiable:\n" + r.query});
  out.push_back({decls + assert_(given) + assert_("(not " + input + ")"), "unsat",
                 "the printed model does not satisfy the input:\n" + r.query + "\n" + r.err});
}

// The outcome of a run, checked: "unsat" (interpolants), "sat" (model) or
// "fail" (status 2, with the failure line in `why`), and in the split mode
// "undecided".  The questions for z3
// are added to `out`; `settle` asks them.
inline std::string check_outcome(const Run& r, const std::vector<Predicate>& fs, std::vector<Question>& out,
                                 std::string* why = nullptr) {
  if (r.status == 2) {
    if (why) *why = r.err;
    return "fail";
  }
  EXPECT_EQ(r.status, 0) << r.err << "\n" << r.query;
  if (r.split) {
    // No model in this mode; giving up leaves the interpolant file empty.
    if (r.err == "Undecided\n") {
      EXPECT_EQ(r.itps, "") << r.query;
      return "undecided";
    }
    EXPECT_EQ(r.err, "") << r.query;
    interpolant_questions(r, fs, out);
    return "unsat";
  }
  if (r.err.rfind("Satisfiable:", 0) == 0) {
    model_questions(r, fs, out);
    return "sat";
  }
  EXPECT_EQ(r.err, "") << r.query;
  interpolant_questions(r, fs, out);
  return "unsat";
}

// A run of the real program, checked at once.
inline std::string check_run(const Run& r, std::string* why = nullptr) {
  std::vector<Predicate> fs = Main::read_formulas(r.dir + "/q.txt");
  std::vector<Question> qs;
  std::string outcome = check_outcome(r, fs, qs, why);
  settle(qs);
  return outcome;
}

}  // namespace itpcheck
