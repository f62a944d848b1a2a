// tamsel's answers against z3: a table of chosen queries and a few hundred
// random ones from fixed seeds, all run through the real binary and checked
// by answer_check.h (sat/unsat agree with z3, "satisfiable_input" only for
// consistent A and B, every interpolant implied by A, inconsistent with B and
// over shared symbols only).
#include "answer_check.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using anscheck::Node;
using anscheck::Query;

const std::string kTamsel = TEST_BINARY_DIR "/tamsel/tamsel";

std::vector<Node> parse_all(const std::vector<std::string>& cs) {
  std::vector<Node> out;
  for (const std::string& c : cs) out.push_back(anscheck::parse_answer(c));
  return out;
}

void expect_no_faults(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " wrong answers:\n" << all;
}

// The checker's reading of the print form must be right, or it checks the
// wrong formula.  Each text is read and written back as SMT-LIB.
TEST(AnswerCheck, ReadsThePrintForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"x=< -3", "(<= |x| (- 3.0))"},
      {"1- -1>=0", "(>= (- 1.0 (- 1.0)) 0.0)"},
      {"- 1<x", "(< (- 1.0) |x|)"},
      {"f(x,2)+y<3", "(< (+ (|fn f| |x| 2.0) |y|) 3.0)"},
      {"a-b-c=0", "(= (- (- |a| |b|) |c|) 0.0)"},
      {"a-(b-c)=0", "(= (- |a| (- |b| |c|)) 0.0)"},
      {"1/2*x>y", "(> (* (/ 1.0 2.0) |x|) |y|)"},
      {"(a=b,c=<d;e<f)", "(or (and (= |a| |b|) (<= |c| |d|)) (< |e| |f|))"},
      {"a=b,(c=<d;e<f)", "(and (= |a| |b|) (or (<= |c| |d|) (< |e| |f|)))"},
      {"x=\\=y", "(not (= |x| |y|))"},
  };
  for (const auto& [text, smt] : cases) EXPECT_EQ(anscheck::smt(anscheck::parse_answer(text)), smt) << text;
  EXPECT_THROW(anscheck::parse_answer("a=b=c"), std::runtime_error);
  EXPECT_THROW(anscheck::parse_answer("f(a"), std::runtime_error);
}

TEST(AnswerCheck, ChosenQueries) {
  struct Case {
    bool interpolate;
    std::vector<std::string> a, b;
  };
  const Case cases[] = {
      // linear arithmetic alone, strict and non-strict
      {true, {"x=<0"}, {"x>=1"}},
      {true, {"x<y", "y<z"}, {"z<x"}},
      {true, {"a0+s0=<3", "a0>=s1"}, {"s0+s1>=4"}},
      {true, {"x=<0"}, {"x>=0"}},
      {false, {"x<0"}, {"x>0"}},
      {false, {"x=<0"}, {}},
      // A alone, or B alone, inconsistent
      {true, {"x<0", "x>0"}, {"y=1"}},
      {true, {"y=1"}, {"x<0", "x>0"}},
      // congruence on one side, across sides, and through a new shared term
      {false, {"f(x)=1", "f(y)=2"}, {"x=y"}},
      {true, {"x=1", "f(x)=1"}, {"y=1", "f(y)=2"}},
      {true, {"a0=s0", "f(a0)=s1"}, {"b0=s0", "f(b0)=s2", "s1<s2"}},
      {true, {"a0=<s0", "s0=<a0", "f(a0)=s1"}, {"b0=s0", "f(b0)=s2", "s2>s1"}},
      {true, {"a0=a1", "f(a0)=0", "f(a1)=1"}, {"s0=0"}},
      {true, {"g(a0,s0)=1", "a0=s1"}, {"g(b0,s0)=2", "b0=s1"}},
      {true, {"f(f(a0))=a0", "f(a0)=a0"}, {"f(f(s0))<s0", "s0=a0"}},
      // an application shared through identical arguments
      {true, {"x=0", "f(x)=z", "f(0)=<5"}, {"f(0)=1", "z=2"}},
      // a query variable in both sides stays one variable
      {true, {"X=1", "f(X)=a0"}, {"f(X)=b0", "b0<a0"}},
      {true, {"X=<0"}, {"X>=1"}},
      {false, {"X=<0", "f(X)=1"}, {"X>=0", "f(0)=2"}},
  };
  std::vector<Query> qs;
  for (const Case& c : cases) qs.push_back({c.interpolate, false, parse_all(c.a), parse_all(c.b)});
  // The congruence families of the speed benchmarks at small sizes: one
  // split step per level or per argument pair, each taken back before the
  // next.  f^n(x), nested bounds and values, and a sum of n applications.
  auto nest = [](int n, const std::string& x) {
    std::string t = x;
    for (int i = 0; i < n; ++i) t = "f(" + t + ")";
    return t;
  };
  qs.push_back({true, false, parse_all({"a0=s0", nest(7, "a0") + "=<0"}), parse_all({"b0=s0", nest(7, "b0") + ">=1"})});
  qs.push_back({true, false, parse_all({"a0=s0", nest(9, "a0") + "=1"}), parse_all({"b0=s0", nest(9, "b0") + "=2"})});
  {
    std::vector<std::string> a, b;
    std::string sum;
    for (int i = 1; i <= 5; ++i) {
      const std::string k = std::to_string(i);
      a.push_back("a" + k + "=s" + k);
      b.push_back("b" + k + "=s" + k);
      b.push_back("f(b" + k + ")=<0");
      sum += (i > 1 ? "+f(a" : "f(a") + k + ")";
    }
    a.push_back(sum + ">=1");
    qs.push_back({true, false, parse_all(a), parse_all(b)});
  }
  anscheck::Tally tally;
  expect_no_faults(anscheck::check_queries(kTamsel, qs, tally));
  EXPECT_EQ(tally.no_answer, 0);
}

TEST(AnswerCheck, RandomQueries) {
  for (unsigned seed : {11u, 12u, 13u, 14u, 15u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    anscheck::Generator gen(seed);
    std::vector<Query> qs;
    for (int i = 0; i < 100; ++i) qs.push_back(gen.query());
    anscheck::Tally t;
    expect_no_faults(anscheck::check_queries(kTamsel, qs, t));
    std::cout << "seed " << seed << ": " << t.unsat << " unsat, " << t.sat << " sat, " << t.interpolants
              << " interpolants (" << t.unchecked_text << " over query variables), " << t.satisfiable
              << " satisfiable_input, " << t.no_answer << " without answer\n";
  }
}

}  // namespace
