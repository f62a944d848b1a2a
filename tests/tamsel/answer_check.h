// Checks tamsel's answers with z3 (QF_UFLRA), knowing nothing of tamsel's
// own code: queries are built here as small syntax trees, written out as
// query text for tamsel and as SMT-LIB for z3, and each "Interpolant:" line
// is read back by a parser of the print form written for this checker.
//
//   sat/unsat      "unsat" exactly when z3 finds the list unsatisfiable;
//   interpolate    "satisfiable_input" only when A and B are consistent
//                  together; an interpolant I only when they are not, with
//                  A and not I unsatisfiable, I and B unsatisfiable, and
//                  every symbol of I (constant or function) in both A and B.
//
// An interpolate query may also get no answer (the computation found no
// interpolant); that is allowed and only counted.  "unknown_exception" on
// the generated input is a fault.
//
// The generator draws queries from fixed seeds: shared and side-local
// constants, shared unary and binary function symbols and one local unary
// symbol per side, sums, differences, constant multiples and halves, all five
// supported relations, and sometimes a query variable shared by both sides.
#pragma once

#include "z3_batch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace anscheck {

// A term or formula.
struct Node {
  std::string op;          // "num", "sym", "var", "app", "+", "-", "*", "/", "neg", a relation, "," or ";"
  std::string text;        // num: decimal integer; sym, var, app: the name
  std::vector<Node> kids;  // operands or arguments
};

inline Node num(long v) { return {"num", std::to_string(v), {}}; }
inline Node sym(const std::string& s) { return {"sym", s, {}}; }
inline Node bin(const std::string& op, Node a, Node b) { return {op, "", {std::move(a), std::move(b)}}; }

inline bool is_relation(const std::string& op) {
  return op == "<" || op == ">" || op == "=<" || op == ">=" || op == "=" || op == "=:=" || op == "=\\=";
}

// ---- query text --------------------------------------------------------------

inline std::string query_text(const Node& n) {
  if (n.op == "num") return n.text[0] == '-' ? "(" + n.text + ")" : n.text;
  if (n.op == "sym" || n.op == "var") return n.text;
  if (n.op == "app") {
    std::string s = n.text + "(";
    for (size_t i = 0; i < n.kids.size(); ++i) s += (i ? ", " : "") + query_text(n.kids[i]);
    return s + ")";
  }
  if (n.op == "neg") return "-(" + query_text(n.kids[0]) + ")";
  if (is_relation(n.op)) return query_text(n.kids[0]) + " " + n.op + " " + query_text(n.kids[1]);
  return "(" + query_text(n.kids[0]) + " " + n.op + " " + query_text(n.kids[1]) + ")";
}

inline std::string list_text(const std::vector<Node>& cs) {
  std::string s = "[";
  for (size_t i = 0; i < cs.size(); ++i) s += (i ? ", " : "") + query_text(cs[i]);
  return s + "]";
}

// ---- SMT-LIB -------------------------------------------------------------------

// Symbols: constants and variables as Real constants, functions by arity.
struct Symbols {
  std::set<std::string> constants;               // names of constants and query variables
  std::map<std::string, size_t> functions;       // function name -> arity
};

inline void collect(const Node& n, Symbols& s) {
  if (n.op == "sym" || n.op == "var") s.constants.insert(n.text);
  if (n.op == "app") s.functions[n.text] = n.kids.size();
  for (const Node& k : n.kids) collect(k, s);
}

inline std::string smt_name(const std::string& s) { return "|" + s + "|"; }

inline std::string smt(const Node& n) {
  if (n.op == "num") return n.text[0] == '-' ? "(- " + n.text.substr(1) + ".0)" : n.text + ".0";
  if (n.op == "sym" || n.op == "var") return smt_name(n.text);
  auto args = [&] {
    std::string s;
    for (const Node& k : n.kids) s += " " + smt(k);
    return s;
  };
  if (n.op == "app") return "(" + smt_name("fn " + n.text) + args() + ")";
  if (n.op == "neg") return "(-" + args() + ")";
  if (n.op == "=<") return "(<=" + args() + ")";
  if (n.op == "=:=") return "(=" + args() + ")";
  if (n.op == "=\\=") return "(not (=" + args() + "))";
  if (n.op == ",") return "(and" + args() + ")";
  if (n.op == ";") return "(or" + args() + ")";
  return "(" + n.op + args() + ")";  // + - * / < > >= =
}

inline std::string declarations(const Symbols& s) {
  std::string d = "(set-logic QF_UFLRA)\n";
  for (const std::string& c : s.constants) d += "(declare-fun " + smt_name(c) + " () Real)\n";
  for (const auto& [f, k] : s.functions) {
    d += "(declare-fun " + smt_name("fn " + f) + " (";
    for (size_t i = 0; i < k; ++i) d += i ? " Real" : "Real";
    d += ") Real)\n";
  }
  return d;
}

inline std::string assert_all(const std::vector<Node>& cs) {
  std::string s;
  for (const Node& c : cs) s += "(assert " + smt(c) + ")\n";
  return s;
}

// ---- print-form parser -----------------------------------------------------------

struct Token {
  std::string text;     // the token
  char kind;            // 'n' number, 'a' name, 'v' variable, 's' symbol run, 'p' punctuation
  bool paren_follows;   // a name directly followed by "("
};

inline std::vector<Token> tokenize(const std::string& s) {
  static const std::string symch = "+-*/\\^<>=~:.?@#&$";
  std::vector<Token> ts;
  size_t i = 0;
  auto prefix_position = [&] {
    if (ts.empty()) return true;
    const Token& t = ts.back();
    return t.kind == 's' || (t.kind == 'p' && t.text != ")");
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
                prefix_position())) {
      size_t j = i + 1;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == '.' && j + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[j + 1])))
        throw std::runtime_error("float in an answer: " + s);
      ts.push_back({s.substr(i, j - i), 'n', false});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      char kind = std::islower(static_cast<unsigned char>(c)) ? 'a' : 'v';
      ts.push_back({s.substr(i, j - i), kind, j < s.size() && s[j] == '('});
      i = j;
    } else if (symch.find(c) != std::string::npos) {
      size_t j = i;
      while (j < s.size() && symch.find(s[j]) != std::string::npos) ++j;
      ts.push_back({s.substr(i, j - i), 's', false});
      i = j;
    } else if (std::string("(),;|[]{}").find(c) != std::string::npos) {
      ts.push_back({std::string(1, c), 'p', false});
      ++i;
    } else {
      throw std::runtime_error("unexpected character in an answer: " + s);
    }
  }
  return ts;
}

struct Parser {
  std::vector<Token> ts;  // tokens of the text
  size_t at = 0;          // next token

  const Token* peek() const { return at < ts.size() ? &ts[at] : nullptr; }
  [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error("answer text: " + why); }

  // Infix priority and type ('l' yfx, 'r' xfy, 'n' xfx) of a token, 0 if none.
  static int infix(const Token& t, char& type) {
    if (t.kind == 'p' && t.text == ",") return type = 'r', 1000;
    if (t.kind == 'p' && t.text == ";") return type = 'r', 1100;
    if (t.kind != 's') return 0;
    if (t.text == "->") return type = 'r', 1050;
    if (is_relation(t.text)) return type = 'n', 700;
    if (t.text == "+" || t.text == "-") return type = 'l', 500;
    if (t.text == "*" || t.text == "/") return type = 'l', 400;
    return 0;
  }

  Node parse(int maxp) {
    const Token* t = peek();
    if (!t) fail("unexpected end");
    Node left;
    int lp = 0;
    ++at;
    if (t->kind == 's' && (t->text == "-" || t->text == "+")) {
      if (maxp < 200) fail("prefix operator where priority " + std::to_string(maxp) + " is admitted");
      Node operand = parse(200);
      left = t->text == "-" ? Node{"neg", "", {operand}} : operand;
      lp = 200;
    } else if (t->kind == 'p' && t->text == "(") {
      left = parse(1200);
      expect(")");
    } else if (t->kind == 'n') {
      left = num(std::stol(t->text));
    } else if (t->kind == 'v') {
      left = {"var", t->text, {}};
    } else if (t->kind == 'a') {
      if (t->paren_follows) {
        left = {"app", t->text, {}};
        expect("(");
        for (;;) {
          left.kids.push_back(parse(999));
          const Token* u = peek();
          if (u && u->kind == 'p' && u->text == ",") {
            ++at;
            continue;
          }
          expect(")");
          break;
        }
      } else {
        left = sym(t->text);
      }
    } else {
      fail("unexpected token " + t->text);
    }
    for (;;) {
      const Token* u = peek();
      char type = 0;
      int p = u ? infix(*u, type) : 0;
      if (p == 0 || p > maxp) break;
      if (lp > (type == 'l' ? p : p - 1)) break;
      ++at;
      Node right = parse(type == 'r' ? p : p - 1);
      left = bin(u->text, std::move(left), std::move(right));
      lp = p;
    }
    return left;
  }

  void expect(const char* s) {
    const Token* t = peek();
    if (!t || t->text != s) fail(std::string("expected ") + s);
    ++at;
  }
};

inline Node parse_answer(const std::string& text) {
  Parser p{tokenize(text)};
  Node n = p.parse(1200);
  if (p.peek()) p.fail("trailing text in " + text);
  return n;
}

// ---- running tamsel ------------------------------------------------------------

// Standard output of the tamsel binary given input; status gets its
// exit status.
inline std::string run_tamsel(const std::string& binary, const std::string& input, int& status) {
  char path[] = "/tmp/tamselchkXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  {
    std::ofstream f(path);
    f << input;
  }
  std::string cmd = binary + " < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + binary);
  std::string out;
  for (int c; (c = fgetc(p)) != EOF;) out += static_cast<char>(c);
  int rc = pclose(p);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::remove(path);
  return out;
}

// ---- queries and the check -------------------------------------------------------

struct Query {
  bool interpolate;       // interpolate(A, B); else sat/unsat of A followed by B
  bool written_as_unsat;  // unsat(F) rather than sat(F); the answer is the same
  std::vector<Node> a;    // A, or the first part of F
  std::vector<Node> b;    // B, or the rest of F
};

inline std::string text_of(const Query& q) {
  if (q.interpolate) return "interpolate(" + list_text(q.a) + ", " + list_text(q.b) + ")";
  std::vector<Node> f = q.a;
  f.insert(f.end(), q.b.begin(), q.b.end());
  return std::string(q.written_as_unsat ? "unsat(" : "sat(") + list_text(f) + ")";
}

// What the check found, beyond its failures.
struct Tally {
  int unsat = 0, sat = 0;                  // sat/unsat answers
  int interpolants = 0, satisfiable = 0;   // interpolate answers
  int no_answer = 0;                       // interpolate queries answered with nothing
  int unchecked_text = 0;                  // interpolants over query variables (only sat-checked)
};

inline bool has_var(const Node& n) {
  if (n.op == "var") return true;
  for (const Node& k : n.kids)
    if (has_var(k)) return true;
  return false;
}

inline bool has_var(const std::vector<Node>& cs) {
  for (const Node& c : cs)
    if (has_var(c)) return true;
  return false;
}

// Runs all queries through tamsel in one process and checks every answer.
// Returns the list of faults found (empty when all answers are right).
inline std::vector<std::string> check_queries(const std::string& binary, const std::vector<Query>& qs,
                                              Tally& tally) {
  std::string input;
  for (const Query& q : qs) input += text_of(q) + ".\nnext_query.\n";
  int status = 0;
  std::string out = run_tamsel(binary, input, status);
  std::vector<std::string> faults;
  if (status != 0) faults.push_back("exit status " + std::to_string(status));

  std::vector<std::string> lines;
  for (size_t i = 0, j; i < out.size(); i = j + 1) {
    j = out.find('\n', i);
    if (j == std::string::npos) j = out.size();
    lines.push_back(out.substr(i, j - i));
  }
  if (lines.size() < 2 || lines[0] != "Tamsel (v. 0.21 May-03-2007)" || lines[1] != "Feedback is welcome!")
    return {"no banner:\n" + out};
  std::vector<std::vector<std::string>> blocks(1);
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i] == "input_error") blocks.emplace_back();
    else blocks.back().push_back(lines[i]);
  }
  // One block per query, then the empty rest before the end-of-input answer.
  if (blocks.size() != qs.size() + 2 || !blocks[qs.size()].empty())
    return {"answers out of step with the queries:\n" + out};

  Symbols all;
  for (const Query& q : qs) {
    for (const Node& c : q.a) collect(c, all);
    for (const Node& c : q.b) collect(c, all);
  }
  struct Pending {
    size_t query;     // index of the query
    std::string what;  // which claim the question checks
    std::string want;  // the verdict that confirms the answer
  };
  std::vector<std::string> questions;
  std::vector<Pending> pending;
  auto ask = [&](size_t i, std::string smt2, std::string what, std::string want) {
    questions.push_back(std::move(smt2));
    pending.push_back({i, std::move(what), std::move(want)});
  };

  for (size_t i = 0; i < qs.size(); ++i) {
    const Query& q = qs[i];
    const std::vector<std::string>& ans = blocks[i];
    const std::string both = assert_all(q.a) + assert_all(q.b);
    auto fault = [&](const std::string& why) {
      std::string got;
      for (const std::string& l : ans) got += "\n  " + l;
      faults.push_back(why + ": " + text_of(q) + (got.empty() ? "\n  (no answer)" : got));
    };
    if (!q.interpolate) {
      if (ans.size() != 1 || (ans[0] != "sat" && ans[0] != "unsat")) {
        fault("not a sat/unsat answer");
        continue;
      }
      ans[0] == "unsat" ? ++tally.unsat : ++tally.sat;
      ask(i, both, "answer " + ans[0], ans[0]);
      continue;
    }
    if (ans.empty()) {
      ++tally.no_answer;
      continue;
    }
    if (ans.size() != 1) {
      fault("more than one answer line");
      continue;
    }
    if (ans[0] == "satisfiable_input") {
      ++tally.satisfiable;
      ask(i, both, "satisfiable_input", "sat");
      continue;
    }
    const std::string head = "Interpolant: ";
    if (ans[0].compare(0, head.size(), head) != 0) {
      fault("unexpected answer");
      continue;
    }
    ++tally.interpolants;
    Node itp;
    try {
      itp = parse_answer(ans[0].substr(head.size()));
    } catch (const std::exception& e) {
      fault(e.what());
      continue;
    }
    ask(i, both, "an interpolant for consistent A and B", "unsat");
    if (has_var(q.a) || has_var(q.b)) {
      // Query variables print under names of their own: the text cannot be
      // related to the query.
      ++tally.unchecked_text;
      continue;
    }
    Symbols sa, sb, si;
    for (const Node& c : q.a) collect(c, sa);
    for (const Node& c : q.b) collect(c, sb);
    collect(itp, si);
    bool shared_only = !has_var(itp);
    for (const std::string& c : si.constants) shared_only &= sa.constants.count(c) && sb.constants.count(c);
    for (const auto& [f, k] : si.functions) shared_only &= sa.functions.count(f) && sb.functions.count(f);
    if (!shared_only) {
      fault("interpolant over a symbol that A and B do not share");
      continue;
    }
    ask(i, assert_all(q.a) + "(assert (not " + smt(itp) + "))\n", "A does not imply the interpolant", "unsat");
    ask(i, "(assert " + smt(itp) + ")\n" + assert_all(q.b), "the interpolant is consistent with B", "unsat");
  }

  std::vector<std::string> verdicts = z3batch::check_all(declarations(all), questions);
  for (size_t k = 0; k < pending.size(); ++k) {
    if (verdicts[k] == pending[k].want) continue;
    const Query& q = qs[pending[k].query];
    std::string got;
    for (const std::string& l : blocks[pending[k].query]) got += "\n  " + l;
    faults.push_back("z3 says " + verdicts[k] + " against " + pending[k].what + ": " + text_of(q) + got);
  }
  return faults;
}

// ---- random queries -----------------------------------------------------------------

struct Generator {
  std::mt19937 rng;  // the fixed-seed source of every choice

  explicit Generator(unsigned seed) : rng(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // A leaf of side 'a' or 'b': a shared or local constant, the query
  // variable when allowed, or a small number.
  Node leaf(char side, bool with_var) {
    if (with_var && chance(15)) return {"var", "X", {}};
    int r = pick(0, 9);
    if (r < 3) return num(pick(-1, 2));
    if (r < 7) return sym("s" + std::to_string(pick(0, 1)));
    return sym(std::string(1, side) + std::to_string(chance(75) ? 0 : 1));
  }

  Node term(char side, int depth, bool with_var) {
    int r = depth == 0 ? 0 : pick(0, 99);
    if (r < 45) return leaf(side, with_var);
    if (r < 65) return {"app", "f", {term(side, depth - 1, with_var)}};
    if (r < 72) return {"app", "g", {term(side, depth - 1, with_var), term(side, depth - 1, with_var)}};
    if (r < 78) return {"app", side == 'a' ? "p" : "q", {term(side, depth - 1, with_var)}};
    if (r < 86) return bin("+", term(side, depth - 1, with_var), term(side, depth - 1, with_var));
    if (r < 91) return bin("-", term(side, depth - 1, with_var), term(side, depth - 1, with_var));
    if (r < 96) return bin("*", num(pick(0, 1) ? 2 : -1), term(side, depth - 1, with_var));
    return bin("/", term(side, depth - 1, with_var), num(2));
  }

  // A symbol leaf: a shared or local constant, or the query variable.
  Node symbol_leaf(char side, bool with_var) {
    Node n = leaf(side, with_var);
    return n.op == "num" ? sym("s" + std::to_string(pick(0, 1))) : n;
  }

  // Application equalities and identifications of constants, which make
  // congruence instances fire, and general constraints; never two numbers.
  Node constraint(char side, bool with_var) {
    static const char* rels[] = {"=", "=", "=<", "=<", "<", ">=", ">"};
    int r = pick(0, 99);
    if (r < 30) {
      Node app = term(side, 2, with_var);
      while (app.op != "app") app = term(side, 2, with_var);
      return bin("=", app, leaf(side, with_var));
    }
    if (r < 50) return bin(chance(70) ? "=" : "=<", symbol_leaf(side, with_var), symbol_leaf(side, with_var));
    Node l = term(side, 2, with_var), r2 = chance(50) ? leaf(side, with_var) : term(side, 1, with_var);
    if (l.op == "num" && r2.op == "num") l = symbol_leaf(side, with_var);
    return bin(rels[pick(0, 6)], l, r2);
  }

  // A planted refutation of one of a few shapes, so that about half of the
  // queries are inconsistent for a reason that crosses the sides: equal
  // arguments reached through shared constants, nested applications, a
  // binary symbol, bounds that meet, or congruence local to one side.
  void plant(Query& q, bool with_var) {
    Node s = symbol_leaf('s', with_var);  // 's' side: only shared leaves
    Node t = sym(s.text == "s0" ? "s1" : "s0");
    Node a0 = sym("a0"), a1 = sym("a1"), b0 = sym("b0"), b1 = sym("b1");
    Node n = num(pick(-1, 2));
    auto f = [](Node x) { return Node{"app", "f", {std::move(x)}}; };
    auto g = [](Node x, Node y) { return Node{"app", "g", {std::move(x), std::move(y)}}; };
    const char* other = chance(50) ? "<" : ">";
    switch (pick(0, 5)) {
      case 0:  // f(a0) and f(b0) meet through a0 = s = b0
        q.a = {bin("=", a0, s), bin("=", f(a0), n)};
        q.b = {bin("=", b0, s), bin(other, f(b0), n)};
        break;
      case 1:  // nested: f(f(a0)) = n, f(s) = b0, f(b0) differs
        q.a = {bin("=", a0, s), bin("=", f(f(a0)), n)};
        q.b = {bin("=", f(s), b0), bin(other, f(b0), n)};
        break;
      case 2:  // binary symbol with one argument identified across sides
        q.a = {bin("=", g(a0, t), n), bin("=<", a0, s), bin(">=", a0, s)};
        q.b = {bin("=", b0, s), bin(other, g(b0, t), n)};
        break;
      case 3:  // bounds: s =< a0 < t, t =< b0 =< s
        q.a = {bin("=<", s, a0), bin("<", a0, t)};
        q.b = {bin("=<", t, b0), bin("=<", b0, s)};
        break;
      case 4:  // congruence inside A fixes s
        q.a = {bin("=", a0, a1), bin("=", f(a0), n), bin("=", f(a1), s)};
        q.b = {bin(other, s, n)};
        break;
      default:  // congruence inside B contradicts a bound from A
        q.a = {bin("=<", s, n)};
        q.b = {bin("=", b0, b1), bin("=", f(b0), s), bin(">", f(b1), n)};
        break;
    }
  }

  Query query() {
    Query q;
    q.interpolate = chance(70);
    q.written_as_unsat = chance(50);
    bool with_var = chance(10);
    if (chance(50)) plant(q, with_var);
    int na = pick(q.a.empty() ? 2 : 0, 3), nb = pick(q.b.empty() ? 2 : 0, 3);
    for (int i = 0; i < na; ++i) q.a.push_back(constraint('a', with_var));
    for (int i = 0; i < nb; ++i) q.b.push_back(constraint('b', with_var));
    std::shuffle(q.a.begin(), q.a.end(), rng);
    std::shuffle(q.b.begin(), q.b.end(), rng);
    return q;
  }
};

}  // namespace anscheck
