// SMT-LIB text of term-layer formulas, for asking z3 about them.
//
// Every term is an Int: variables are Int constants, applications are
// uninterpreted functions over Int, atoms are Bool constants.  Names are
// quoted and prefixed by their kind (v: variable, f: function, p: atom), so
// the three name spaces cannot clash.  Shared sub-terms and sub-formulas are
// named once with define-fun, so heavily shared formulas stay small; the
// definitions go inside the question's push/pop scope.
#pragma once

#include <gmpxx.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "VornDag.h"

namespace dagsmt {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::PredKind;
using VornDag::Predicate;

inline std::string var_name(const std::string& n) { return "|v:" + n + "|"; }
inline std::string fun_name(const std::string& n) { return "|f:" + n + "|"; }
inline std::string atom_name(const std::string& n) { return "|p:" + n + "|"; }

inline std::string num(const mpq_class& q) {
  std::string n = q.get_num().get_str(), d = q.get_den().get_str();
  auto lit = [](const std::string& s) { return s[0] == '-' ? "(- " + s.substr(1) + ")" : s; };
  return d == "1" ? lit(n) : "(/ " + lit(n) + " " + d + ")";
}

// The symbols of a set of formulas, for the declarations.
struct Symbols {
  std::set<std::string> vars;            // variable names
  std::map<std::string, size_t> funcs;   // function name -> arity
  std::set<std::string> atoms;           // atom names

  void add(Predicate root) {
    std::vector<Predicate> ps{root};
    std::vector<Expression> es;
    std::set<int32_t> seen_p, seen_e;
    while (!ps.empty() || !es.empty()) {
      if (!ps.empty()) {
        Predicate p = ps.back();
        ps.pop_back();
        if (!seen_p.insert(p.id()).second) continue;
        switch (p.kind()) {
          case PredKind::And:
          case PredKind::Or:
            for (Predicate q : p.list()) ps.push_back(q);
            break;
          case PredKind::Not: ps.push_back(p.operand()); break;
          case PredKind::Implies:
            ps.push_back(p.premise());
            ps.push_back(p.conclusion());
            break;
          case PredKind::Equality:
          case PredKind::Leq:
            es.push_back(p.left());
            es.push_back(p.right());
            break;
          case PredKind::Atom: atoms.insert(p.name()); break;
          default: break;
        }
        continue;
      }
      Expression e = es.back();
      es.pop_back();
      if (!seen_e.insert(e.id()).second) continue;
      switch (e.kind()) {
        case ExprKind::Variable: vars.insert(e.name()); break;
        case ExprKind::Application:
          funcs[e.name()] = e.args().size();
          for (Expression a : e.args()) es.push_back(a);
          break;
        case ExprKind::Sum:
          for (Expression a : e.args()) es.push_back(a);
          break;
        case ExprKind::Coeff: es.push_back(e.operand()); break;
        case ExprKind::Ite:
          ps.push_back(e.cond());
          es.push_back(e.then_e());
          es.push_back(e.else_e());
          break;
        default: break;
      }
    }
  }

  // The symbols as plain names (variables and functions), for support checks.
  std::set<std::string> names() const {
    std::set<std::string> r(vars);
    for (auto& [f, n] : funcs) r.insert(f);
    return r;
  }

  std::string declarations() const {
    std::string s;
    for (auto& v : vars) s += "(declare-const " + var_name(v) + " Int)\n";
    for (auto& a : atoms) s += "(declare-const " + atom_name(a) + " Bool)\n";
    for (auto& [f, n] : funcs) {
      s += "(declare-fun " + fun_name(f) + " (";
      for (size_t i = 0; i < n; i++) s += i ? " Int" : "Int";
      s += ") Int)\n";
    }
    return s;
  }
};

// Writes define-funs for every node below root into `out` (nodes already in
// the sets are not written again) and returns the name that stands for root.
struct Writer {
  std::set<int32_t> done_p, done_e;  // nodes already defined in this scope
  std::string out;                   // the definitions so far

  static std::string pname(Predicate p) { return "|P" + std::to_string(p.id()) + "|"; }
  static std::string ename(Expression e) { return "|E" + std::to_string(e.id()) + "|"; }

  std::string formula(Predicate root) {
    // (node, children written?) for predicates; expressions are written on demand.
    std::vector<std::pair<Predicate, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [p, ready] = stack.back();
      stack.pop_back();
      if (done_p.count(p.id())) continue;
      if (!ready) {
        stack.emplace_back(p, true);
        switch (p.kind()) {
          case PredKind::And:
          case PredKind::Or:
            for (Predicate q : p.list()) stack.emplace_back(q, false);
            break;
          case PredKind::Not: stack.emplace_back(p.operand(), false); break;
          case PredKind::Implies:
            stack.emplace_back(p.premise(), false);
            stack.emplace_back(p.conclusion(), false);
            break;
          default: break;
        }
        continue;
      }
      std::string body;
      switch (p.kind()) {
        case PredKind::True: body = "true"; break;
        case PredKind::False: body = "false"; break;
        case PredKind::And:
        case PredKind::Or: {
          if (p.list().empty()) {
            body = p.kind() == PredKind::And ? "true" : "false";
            break;
          }
          body = p.kind() == PredKind::And ? "(and" : "(or";
          for (Predicate q : p.list()) body += " " + pname(q);
          body += ")";
          break;
        }
        case PredKind::Not: body = "(not " + pname(p.operand()) + ")"; break;
        case PredKind::Implies: body = "(=> " + pname(p.premise()) + " " + pname(p.conclusion()) + ")"; break;
        case PredKind::Equality: body = "(= " + term(p.left()) + " " + term(p.right()) + ")"; break;
        case PredKind::Leq: body = "(<= " + term(p.left()) + " " + term(p.right()) + ")"; break;
        case PredKind::Atom: body = atom_name(p.name()); break;
        default: throw std::runtime_error("dagsmt: unsupported formula");
      }
      out += "(define-fun " + pname(p) + " () Bool " + body + ")\n";
      done_p.insert(p.id());
    }
    return pname(root);
  }

  std::string term(Expression root) {
    std::vector<std::pair<Expression, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [e, ready] = stack.back();
      stack.pop_back();
      if (done_e.count(e.id())) continue;
      if (!ready) {
        stack.emplace_back(e, true);
        if (e.kind() == ExprKind::Application || e.kind() == ExprKind::Sum)
          for (Expression a : e.args()) stack.emplace_back(a, false);
        if (e.kind() == ExprKind::Coeff) stack.emplace_back(e.operand(), false);
        continue;
      }
      std::string body;
      switch (e.kind()) {
        case ExprKind::Constant: body = num(e.num()); break;
        case ExprKind::Variable: body = var_name(e.name()); break;
        case ExprKind::Application:
          if (e.args().empty()) {
            body = fun_name(e.name());
            break;
          }
          body = "(" + fun_name(e.name());
          for (Expression a : e.args()) body += " " + ename(a);
          body += ")";
          break;
        case ExprKind::Sum:
          if (e.args().empty()) {
            body = "0";
            break;
          }
          body = "(+ 0";
          for (Expression a : e.args()) body += " " + ename(a);
          body += ")";
          break;
        case ExprKind::Coeff: body = "(* " + num(e.num()) + " " + ename(e.operand()) + ")"; break;
        default: throw std::runtime_error("dagsmt: unsupported term");
      }
      out += "(define-fun " + ename(e) + " () Int " + body + ")\n";
      done_e.insert(e.id());
    }
    return ename(root);
  }
};

// A question: the definitions, then (assert f) for each formula (negated
// where asked).
inline std::string assert_all(const std::vector<std::pair<Predicate, bool>>& formulas) {
  Writer w;
  std::string asserts;
  for (auto& [p, negate] : formulas) {
    std::string n = w.formula(p);
    asserts += negate ? "(assert (not " + n + "))\n" : "(assert " + n + ")\n";
  }
  return w.out + asserts;
}

}  // namespace dagsmt
