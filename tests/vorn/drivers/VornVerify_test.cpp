// Interpolant checks: interpolants of the default driver pass, wrong ones
// fail with the message of the step, and z3 confirms independently, for
// every case, whether the obligation really holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Vorn.h"
#include "VornDag.h"
#include "dag_terms.h"
#include "VornFail.h"
#include "VornFreshMap.h"
#include "VornOptimize.h"
#include "VornSplit3.h"
#include "VornVerify.h"
#include "seeded_rng.h"
#include "z3_batch.h"
#include "z3_itp.h"
#include "z3_run.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::num;
using dagterms::var;
using dagterms::leq;

using z3itp::verdict;

// z3: every Ak & I(k-1) implies Ik (true before the first, false after the last).
bool z3Implications(const Preds& fs, const Preds& itps) {
  for (size_t k = 0; k < fs.size(); k++) {
    std::vector<std::pair<Predicate, bool>> q{{fs[k], false}};
    if (k > 0) q.push_back({itps[k - 1], false});
    if (k < itps.size()) q.push_back({itps[k], true});
    if (verdict(q) != "unsat") return false;
  }
  return true;
}

// Runs f; its standard output and the rendered failure, if any.
struct Outcome {
  std::string out;                    // standard output
  std::optional<std::string> failure;  // rendered failure
};
Outcome capture(const std::function<void()>& f) {
  Outcome o;
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const VornFail::Fatal& e) {
    o.failure = e.render();
  }
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

std::string fails(const std::string& msg) { return VornFail::failure(msg).render(); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Sublist, Ranges) {
  Predicate a = pAtom("sa"), b = pAtom("sb"), c = pAtom("sc");
  Preds l{a, b, c};
  struct Case {
    int i, j;
    Preds want;
  };
  std::vector<Case> cases = {{1, 5, {b, c}}, {2, 1, {}}, {0, 0, {a}}, {0, 2, {a, b, c}}, {3, 4, {}}};
  for (const Case& k : cases) EXPECT_EQ(VornVerify::sublist(l, k.i, k.j), k.want) << k.i << " " << k.j;
}

TEST(Verify, InterpolantsOfTheDriverPass) {
  Expression x = var("vx"), y = var("vy"), z = var("vz"), a = var("va");
  std::vector<Preds> problems = {
      // congruence across the cut
      {pAnd({eq(x, y), eq(app("vf", {x}), a)}), pNot(eq(app("vf", {y}), a))},
      // a difference cycle over three formulas
      {leq(x, y), leq(y, z), leq(eSum({z, num(1)}), x)},
      // propositional structure around arithmetic
      {pOr({leq(x, num(0)), pAtom("vp")}), pAnd({pNot(pAtom("vp")), leq(num(1), x)})},
  };
  for (const Preds& fs : problems) {
    Preds itps = Vorn::interpolateN(fs);
    ASSERT_EQ(itps.size(), fs.size() - 1);
    ASSERT_EQ(z3itp::checkSequence(fs, itps), "");
    Outcome o = capture([&] { VornVerify::verify(fs, itps); });
    EXPECT_FALSE(o.failure) << *o.failure;
    EXPECT_TRUE(endsWith(o.out, "interpolant(s) verified!\n")) << o.out;
    // The last check run is the record that theoryClauses reports: a pair.
    EXPECT_EQ(Vorn::theoryClauses().size(), 2u);
  }
}

// Two formulas over x and y: A0 = x <= 0 & y = x, A1 = 1 <= y.
struct Failing {
  const char* name;
  Preds formulas;
  Preds itps;
  std::string out;      // what the check prints after the driver's own lines
  std::string failure;  // rendered failure
  bool implied;         // z3: do the implications hold?
};

TEST(Verify, FailuresNameTheStep) {
  Expression x = var("fx"), y = var("fy"), z = var("fz");
  Predicate xle0 = leq(x, num(0)), yle0 = leq(y, num(0)), yeqx = eq(y, x);
  Predicate a0 = pAnd({xle0, yeqx}), a1 = leq(num(1), y);
  Predicate zsplit = pOr({leq(z, num(0)), leq(num(1), z)});
  Predicate onlyA = pAnd({yle0, xle0});
  Predicate neither = pAnd({yle0, zsplit});
  Predicate unsat0 = pAnd({xle0, leq(num(1), x)});
  std::vector<Failing> cases = {
      {"not implied by A0", {a0, a1}, {leq(y, num(-1))}, "", fails("interpolant failed at step 0"), false},
      {"does not refute A1", {a0, a1}, {leq(y, num(5))}, "", fails("interpolant failed at step 1"), false},
      {"true after an unsatisfiable A0", {unsat0, a1}, {pTrue()}, "", fails("interpolant failed at step 1"), false},
      {"symbol only in A", {a0, a1}, {onlyA}, "symbol fx does not occur in B",
       fails("interpolant has bad support at step 0"), true},
      {"symbol in neither side", {a0, a1}, {neither}, "symbol fz does not occur in Asymbol fz does not occur in B",
       fails("interpolant has bad support at step 0"), true},
      // The implication pass comes first, whatever the support.
      {"implication before support", {a0, a1}, {pAnd({onlyA, leq(y, num(-1))})}, "",
       fails("interpolant failed at step 0"), false},
  };
  for (const Failing& c : cases) {
    EXPECT_EQ(z3Implications(c.formulas, c.itps), c.implied) << c.name;
    Outcome o = capture([&] { VornVerify::verify(c.formulas, c.itps); });
    EXPECT_EQ(o.failure.value_or("none"), c.failure) << c.name;
    EXPECT_TRUE(endsWith(o.out, c.out)) << c.name << ": " << o.out;
    EXPECT_EQ(o.out.find("verified"), std::string::npos) << c.name;
  }
}

TEST(Verify, WrongNumberOfInterpolants) {
  Expression x = var("nx");
  Predicate a = leq(x, num(0)), b = leq(num(1), x), c = pAtom("nq");
  // The pairs that exist are checked first: a wrong interpolant is reported.
  Outcome wrong = capture([&] { VornVerify::verify({a, b, c}, {pFalse()}); });
  EXPECT_EQ(wrong.failure.value_or("none"), fails("interpolant failed at step 0"));
  // Correct pairs, then the count mismatch.
  struct Case {
    Preds formulas, itps;
  };
  for (const Case& k : {Case{{a, b, c}, {a}}, Case{{a, b}, {a, pFalse(), pFalse()}}}) {
    Outcome o = capture([&] { VornVerify::verify(k.formulas, k.itps); });
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(o.failure->rfind("Invalid_argument", 0), 0u) << *o.failure;
  }
  Outcome symm = capture([&] { VornVerify::verify_symm({a, b}, {a}); });
  ASSERT_TRUE(symm.failure);
  EXPECT_EQ(symm.failure->rfind("Invalid_argument", 0), 0u) << *symm.failure;
}

// Interpolants with if-then-else terms, as the simplifier writes them.
TEST(Verify, IfThenElseInInterpolants) {
  Expression x = var("ix"), w = var("iw");
  Predicate a0 = pAnd({leq(x, num(0)), eq(w, num(0))}), a1 = leq(num(1), x);
  // ite(x <= 0, x, 5) <= 0 is x <= 0: valid.
  Predicate xle0 = leq(x, num(0)), wle0 = leq(w, num(0));
  Expression five = num(5);
  Expression t = eIte(xle0, x, five);
  Predicate good = leq(t, num(0));
  // ite(x <= 0, 5, x) <= 0 is false: A0 does not imply it.
  Expression t2 = eIte(xle0, five, x);
  Predicate bad = leq(t2, num(0));
  // ite(w <= 0, x, 5) <= 0: implied and refuting, but w is A's alone.
  Expression t3 = eIte(wle0, x, five);
  Predicate local = leq(t3, num(0));

  std::string decl = "(declare-const x Int)(declare-const w Int)";
  std::string ctx = "(assert (<= x 0))(assert (= w 0))";
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= x 0) x 5) 0)))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + "(assert (>= x 1))(assert (<= (ite (<= x 0) x 5) 0))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= x 0) 5 x) 0)))(check-sat)"), "sat");
  EXPECT_EQ(z3test::check(decl + ctx + "(assert (not (<= (ite (<= w 0) x 5) 0)))(check-sat)"), "unsat");
  EXPECT_EQ(z3test::check(decl + "(assert (>= x 1))(assert (<= (ite (<= w 0) x 5) 0))(check-sat)"), "unsat");

  Outcome ok = capture([&] { VornVerify::verify({a0, a1}, {good}); });
  EXPECT_FALSE(ok.failure) << *ok.failure;
  EXPECT_TRUE(endsWith(ok.out, "interpolant(s) verified!\n")) << ok.out;

  Outcome no = capture([&] { VornVerify::verify({a0, a1}, {bad}); });
  EXPECT_EQ(no.failure.value_or("none"), fails("interpolant failed at step 0"));

  // Symbols inside the term count; the variable standing for it does not.
  Outcome sup = capture([&] { VornVerify::verify({a0, a1}, {local}); });
  EXPECT_EQ(sup.failure.value_or("none"), fails("interpolant has bad support at step 0"));
  EXPECT_TRUE(endsWith(sup.out, "symbol iw does not occur in B")) << sup.out;

  Outcome symm = capture([&] { VornVerify::verify_symm({a0, a1}, {good, a1}); });
  EXPECT_FALSE(symm.failure) << *symm.failure;
}

TEST(VerifySymm, PassesSilentlyOrNamesTheFailure) {
  Expression x = var("sx"), y = var("sy");
  Predicate a0 = pAnd({leq(x, num(0)), leq(num(1), x)}), a1 = leq(y, num(3));
  Preds fs{a0, a1};
  Preds itps = Vorn::interpolateN_symm(fs);
  ASSERT_EQ(itps.size(), 2u);
  ASSERT_EQ(z3itp::checkSymmetric(fs, itps), "");
  Outcome ok = capture([&] { VornVerify::verify_symm(fs, itps); });
  EXPECT_FALSE(ok.failure) << *ok.failure;
  EXPECT_EQ(ok.out.find("verified"), std::string::npos);

  struct Case {
    Preds itps;
    std::string failure;
  };
  std::vector<Case> cases = {
      {{pFalse(), leq(y, num(2))}, fails("interpolant 1 not implied by formula 1")},
      // Each implied, jointly satisfiable.
      {{pTrue(), pTrue()}, fails("interpolants not inconsistent")},
  };
  for (const Case& c : cases) {
    Outcome o = capture([&] { VornVerify::verify_symm(fs, c.itps); });
    EXPECT_EQ(o.failure.value_or("none"), c.failure);
  }
}

TEST(Check, ChoosesTheCheckOfTheMode) {
  Expression x = var("cx");
  Predicate a = leq(x, num(0)), b = leq(num(1), x);
  // One formula: nothing is checked, whatever the results.
  Outcome one = capture([&] { VornVerify::check({a}, {pTrue(), pTrue(), pTrue()}, false); });
  EXPECT_FALSE(one.failure);
  EXPECT_EQ(one.out, "");
  // Sequence interpolants: the message of verify.
  Outcome seq = capture([&] { VornVerify::check({a, b}, {a}, false); });
  EXPECT_FALSE(seq.failure) << *seq.failure;
  EXPECT_TRUE(endsWith(seq.out, "interpolant(s) verified!\n"));
  // Symmetric interpolants: n results, silent.
  Outcome sym = capture([&] { VornVerify::check({a, b}, {a, b}, true); });
  EXPECT_FALSE(sym.failure) << *sym.failure;
  EXPECT_EQ(sym.out.find("verified"), std::string::npos);
}

}  // namespace

namespace {

// The split mode's names: distinct constants are unequal and shared by every
// cut; a fresh variable is defined in formula h and occurs in formulas
// 0 ... h.  Each case is checked with that meaning and, for contrast,
// without it.
TEST(VerifySplit, DistinctConstantsAndFreshVariables) {
  Expression x = var("vx"), a = var("&va"), b = var("&vb"), c = var("&vc"), f0 = var("%0");
  Predicate xle0 = leq(x, num(0)), onele = leq(num(1), x);
  Predicate def = eq(f0, x);
  Predicate viaFresh = pOr({xle0, pNot(def)});
  Predicate never = pNot(eq(f0, f0));
  struct Case {
    const char* name;
    Preds formulas;
    Preds itps;
    std::vector<std::pair<Predicate, int>> defs;
    std::string split;  // the failure with the split meaning ("none": passes)
    std::string plain;  // the failure of the plain check
  };
  std::vector<Case> cases = {
      {"distinct constants", {eq(x, a), eq(x, b)}, {eq(x, a)}, {}, "none", fails("interpolant failed at step 1")},
      {"a distinct constant of neither formula", {eq(x, a), eq(x, b)}, {pAnd({eq(x, a), pNot(eq(a, c))})}, {},
       "none", fails("interpolant failed at step 0")},
      {"fresh variable defined after the cut", {xle0, onele}, {viaFresh}, {{def, 1}}, "none",
       fails("interpolant failed at step 1")},
      {"fresh variable defined before the cut", {xle0, onele}, {viaFresh}, {{def, 0}},
       fails("interpolant failed at step 1"), fails("interpolant failed at step 1")},
      {"fresh variable not shared", {xle0, onele}, {pOr({xle0, never})}, {{def, 0}},
       fails("interpolant has bad support at step 0"), fails("interpolant has bad support at step 0")},
  };
  for (const Case& k : cases) {
    Outcome s = capture([&] { VornVerify::verify_split(k.formulas, k.itps, k.defs); });
    EXPECT_EQ(s.failure.value_or("none"), k.split) << k.name << ": " << s.out;
    if (!s.failure) {
      EXPECT_TRUE(endsWith(s.out, "interpolant(s) verified!\n")) << k.name;
    }
    Outcome p = capture([&] { VornVerify::verify(k.formulas, k.itps); });
    EXPECT_EQ(p.failure.value_or("none"), k.plain) << k.name;
    // z3 agrees with the split meaning.
    z3itp::SplitMeaning m{k.defs};
    EXPECT_EQ(z3itp::checkSequenceSplit(k.formulas, k.itps, m).empty(), k.split == "none") << k.name;
  }
  // One formula: nothing is checked.
  Outcome one = capture([&] { VornVerify::check_split({xle0}, {}, {}); });
  EXPECT_FALSE(one.failure.has_value());
  EXPECT_EQ(one.out, "");
}

}  // namespace

namespace {

// An independent judge of array results: the question in z3's own theory of
// arrays, which decides it without quantifiers, so that a satisfiable
// question gets its model.  The variables named in `arrays` and the writes
// are arrays, every other term an integer.
struct ArraySmt {
  std::set<std::string> arrays;                 // names of the array variables
  std::map<std::string, std::string> decls;     // declarations by name

  static std::string quoted(const std::string& n) { return "|" + n + "|"; }
  bool isArray(Expression e) const {
    return (e.kind() == ExprKind::Variable && arrays.count(e.name())) ||
           (e.kind() == ExprKind::Application && e.name() == "store");
  }
  std::string expr(Expression e) {
    switch (e.kind()) {
      case ExprKind::Constant: {
        std::string n = e.num().get_str();
        return n[0] == '-' ? "(- " + n.substr(1) + ")" : n;
      }
      case ExprKind::Variable: {
        std::string v = quoted(e.name());
        decls[v] = "(declare-const " + v + (isArray(e) ? " (Array Int Int))" : " Int)");
        return v;
      }
      case ExprKind::Application: {
        std::string r = e.name() == "select" || e.name() == "store" ? "(" + e.name() : "(" + quoted("f " + e.name());
        if (r[1] == '|') {
          std::string d = "(declare-fun " + r.substr(1) + " (";
          for (size_t k = 0; k < e.args().size(); k++) d += k ? " Int" : "Int";
          decls[r.substr(1)] = d + ") Int)";
        }
        for (Expression a : e.args()) r += " " + expr(a);
        return r + ")";
      }
      case ExprKind::Sum: {
        std::string r = "(+ 0";
        for (Expression a : e.args()) r += " " + expr(a);
        return r + ")";
      }
      case ExprKind::Coeff: return "(* " + e.num().get_str() + " " + expr(e.operand()) + ")";
      case ExprKind::Ite: return "(ite " + pred(e.cond()) + " " + expr(e.then_e()) + " " + expr(e.else_e()) + ")";
    }
    return "";
  }
  std::string pred(Predicate p) {
    switch (p.kind()) {
      case PredKind::True: return "true";
      case PredKind::False: return "false";
      case PredKind::And:
      case PredKind::Or: {
        std::string r = p.kind() == PredKind::And ? "(and true" : "(or false";
        for (Predicate q : p.list()) r += " " + pred(q);
        return r + ")";
      }
      case PredKind::Not: return "(not " + pred(p.operand()) + ")";
      case PredKind::Implies: return "(=> " + pred(p.premise()) + " " + pred(p.conclusion()) + ")";
      case PredKind::Equality: return "(= " + expr(p.left()) + " " + expr(p.right()) + ")";
      case PredKind::Leq: return "(<= " + expr(p.left()) + " " + expr(p.right()) + ")";
      case PredKind::Atom: {
        std::string a = quoted("p " + p.name());
        decls[a] = "(declare-const " + a + " Bool)";
        return a;
      }
      case PredKind::Forall: break;
    }
    throw std::runtime_error("no quantifiers here");
  }
};

// The questions whose answer "sat" shows one of the split interpolants wrong
// for arrays: a formula side that does not imply it, or a side consistent
// with it.  Each definition (%k = t, h) joins formula h.
std::vector<std::string> arrayQuestions(const std::set<std::string>& arrays, const Preds& fs, const Preds& itps,
                                        const std::vector<std::pair<Predicate, int>>& defs) {
  Preds defined = fs;
  for (const auto& [d, h] : defs) {
    Predicate both = pAnd({defined[static_cast<size_t>(h)], d});
    defined[static_cast<size_t>(h)] = both;
  }
  std::vector<std::string> qs;
  for (size_t i = 0; i < itps.size(); i++) {
    for (int side = 0; side < 2; side++) {
      ArraySmt smt{arrays, {}};
      std::string itp = smt.pred(itps[i]);
      std::string body = side == 0 ? "(assert (not " + itp + "))\n" : "(assert " + itp + ")\n";
      for (size_t j = 0; j < fs.size(); j++)
        if ((j <= i) == (side == 0)) body += "(assert " + smt.pred(defined[j]) + ")\n";
      std::string decls;
      for (auto& [n, d] : smt.decls) decls += d + "\n";
      qs.push_back(decls + body);
    }
  }
  return qs;
}

bool wrongForArrays(const std::set<std::string>& arrays, const Preds& fs, const Preds& itps,
                    const std::vector<std::pair<Predicate, int>>& defs) {
  std::vector<std::string> v = z3batch::check_all("", arrayQuestions(arrays, fs, itps, defs));
  return std::find(v.begin(), v.end(), "sat") != v.end();
}

// A split interpolant that rests on read-over-write passes the split check,
// and a wrong one still fails; the plain check knows no arrays.
TEST(VerifySplit, ReadOverWrite) {
  Expression a = var("ra"), b = var("rb"), i = var("ri"), j = var("rj"), k = var("rk"), v = var("rv");
  Expression w = var("rw"), f0 = var("%0");
  Expression st = app("store", {b, i, v}), stk = app("store", {a, k, v});
  Expression readAi = app("select", {a, i});
  Expression readB0 = app("select", {b, f0}), readA0 = app("select", {a, f0});
  Expression readBj = app("select", {b, j}), readAj = app("select", {a, j});
  struct Case {
    const char* name;
    Preds formulas;
    Preds itps;
    std::vector<std::pair<Predicate, int>> defs;
    std::string split;  // the failure of the split check ("none": passes)
  };
  std::vector<Case> cases = {
      {"read at the written index", {eq(a, st), pNot(eq(readAi, v))}, {eq(readAi, v)}, {}, "none"},
      {"read at the written index, wrong value", {eq(a, st), pNot(eq(readAi, v))}, {eq(readAi, w)}, {},
       fails("interpolant failed at step 0")},
      {"read at another index through a fresh variable",
       {eq(b, stk), pAnd({pNot(eq(j, k)), pNot(eq(readBj, readAj))})},
       {pOr({eq(readB0, readA0), eq(f0, k)})}, {{eq(f0, j), 1}}, "none"},
      {"read at another index, the index case left out",
       {eq(b, stk), pAnd({pNot(eq(j, k)), pNot(eq(readBj, readAj))})},
       {eq(readB0, readA0)}, {{eq(f0, j), 1}}, fails("interpolant failed at step 0")},
  };
  for (const Case& c : cases) {
    Outcome s = capture([&] { VornVerify::check_split(c.formulas, c.itps, c.defs); });
    EXPECT_EQ(s.failure.value_or("none"), c.split) << c.name << ": " << s.out;
    if (!s.failure) {
      EXPECT_TRUE(endsWith(s.out, "interpolant(s) verified!\n")) << c.name;
    }
    // z3 agrees: the passing ones are valid, the failing ones wrong for arrays.
    if (c.split == "none") {
      z3itp::SplitMeaning m{c.defs};
      EXPECT_EQ(z3itp::checkSequenceSplit(c.formulas, c.itps, m), "") << c.name;
    } else {
      EXPECT_TRUE(wrongForArrays({"ra", "rb"}, c.formulas, c.itps, c.defs)) << c.name;
    }
  }
}

// Random array queries through the split mode with a fresh map: every result
// z3 finds valid passes the split check as "-v" runs it (on the optimised
// interpolants), and the same result with one interpolant negated, when z3
// finds that wrong, fails it.  (z3's arrays are extensional, which makes more
// interpolants valid; the split mode never reasons by extensionality, so a
// result of it that needed it would be a fault as well.)  Most queries hold a
// planted contradiction: a write, links of equal arrays or indices, and a
// read that contradicts it.
TEST(VerifySplit, RandomArrayResults) {
  Expression arrays[] = {var("xa"), var("xb"), var("xc")};
  Expression indices[] = {var("xi"), var("xj"), var("xk")};
  Expression values[] = {var("xv"), var("xw"), num(0), num(1)};
  Expression a = arrays[0], b = arrays[1], c = arrays[2], i = indices[0], j = indices[1], v = values[0];
  const std::set<std::string> arrayNames{"xa", "xb", "xc"};
  // One result, checked and corrupted; z3 is asked about all of them at once.
  struct Result {
    std::string where;                     // seed, bound and query
    std::optional<std::string> passed;     // the split check of the result: its failure, if any
    std::optional<std::string> negated;    // the same with interpolant k negated
    size_t k;                              // the negated interpolant
    size_t first, mid, end;                // its questions: [first, mid) the result, [mid, end) the corruption
  };
  std::vector<Result> results;
  std::vector<std::string> questions;
  for (uint64_t seed = 1; seed <= 40; seed++) {
    SeededRng r(seed, 11);
    auto literal = [&]() -> Predicate {
      Predicate l;
      switch (r.below(4)) {
        case 0: {
          Expression s = app("store", {arrays[r.below(3)], indices[r.below(3)], values[r.below(4)]});
          l = eq(arrays[r.below(3)], s);
          break;
        }
        case 1: l = eq(app("select", {arrays[r.below(3)], indices[r.below(3)]}), values[r.below(4)]); break;
        case 2: l = eq(indices[r.below(3)], indices[r.below(3)]); break;
        default: l = leq(indices[r.below(3)], num(r.below(3))); break;
      }
      return r.chance(25) ? pNot(l) : l;
    };
    int n = 2 + r.below(2);
    Preds fs;
    for (int k = 0; k < n; k++) {
      Preds f;
      if (r.chance(80)) {
        if (k == 0) {
          Expression st = app("store", {a, i, v});
          f.push_back(eq(b, st));
        } else if (k + 1 < n) {
          f.push_back(r.chance(50) ? eq(c, b) : eq(j, i));
        } else if (r.chance(50)) {
          f.push_back(eq(i, j));
          f.push_back(pNot(eq(app("select", {b, j}), v)));
        } else {
          f.push_back(pNot(eq(j, i)));
          f.push_back(pNot(eq(app("select", {b, j}), app("select", {a, j}))));
        }
      }
      for (int e = r.below(3); e > 0; e--) f.push_back(literal());
      fs.push_back(pAnd(f));
    }
    for (int N : {1, 4}) {
      std::string where = "seed " + std::to_string(seed) + " N " + std::to_string(N) + ": ";
      for (Predicate f : fs) where += string_of_predicate(f) + "; ";
      VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
      Preds itps;
      Outcome run = capture([&] {
        try {
          itps = VornSplit3::interpolateN_int(fs, N, false, &fm);
        } catch (const VornSplit3::Failed&) {
          itps.clear();
        }
      });
      ASSERT_FALSE(run.failure) << where << *run.failure;
      if (itps.empty()) continue;
      for (Predicate& p : itps) {
        Predicate o = VornOptimize::simplify(p);
        p = o;
      }
      std::vector<std::pair<Predicate, int>> defs = VornSplit3::definitions();
      Result res{where, {}, {}, seed % itps.size(), questions.size(), 0, 0};
      res.passed = capture([&] { VornVerify::check_split(fs, itps, defs); }).failure;
      for (const std::string& q : arrayQuestions(arrayNames, fs, itps, defs)) questions.push_back(q);
      res.mid = questions.size();
      Preds bad = itps;
      bad[res.k] = pNot(itps[res.k]);
      res.negated = capture([&] { VornVerify::check_split(fs, bad, defs); }).failure;
      for (const std::string& q : arrayQuestions(arrayNames, fs, bad, defs)) questions.push_back(q);
      res.end = questions.size();
      results.push_back(res);
    }
  }
  std::vector<std::string> verdicts = z3batch::check_all("", questions);
  auto wrong = [&](size_t from, size_t to) {
    return std::find(verdicts.begin() + static_cast<long>(from), verdicts.begin() + static_cast<long>(to), "sat") !=
           verdicts.begin() + static_cast<long>(to);
  };
  int valid = 0, corrupted = 0;
  for (const Result& res : results) {
    // The split driver's own tests judge its results; a wrong one is of no
    // use here.
    if (wrong(res.first, res.mid)) continue;
    valid++;
    EXPECT_FALSE(res.passed) << res.where << *res.passed;
    if (!wrong(res.mid, res.end)) continue;
    corrupted++;
    EXPECT_TRUE(res.negated) << res.where << "negated interpolant " << res.k << " passed";
  }
  EXPECT_GT(valid, 20);
  EXPECT_GT(corrupted, 10);
}

}  // namespace
