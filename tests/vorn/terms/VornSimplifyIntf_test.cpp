// The validity-checker bridge: the S-expression text, and a conversation
// with a stand-in checker that this test writes and puts first on PATH.  The
// stand-in logs every line it receives, answers lines naming "valid" or
// "invalid" after a line without a verdict, floods its standard error when
// a line names "noisy", and exits without an answer when one names "quit".
// The checker runs once per process, so the conversation is one test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "VornAst.h"
#include "VornSimplifyIntf.h"
#include "failure_text.h"

namespace A = VornAst;
namespace S = VornSimplifyIntf;
using VornDag::Num;

namespace {

A::Expression V(const std::string& n) { return A::eVariable(n); }
A::Expression K(long k) { return A::eConstant(Num(k)); }

std::string text(const A::Predicate& p) { return S::convertToSimplifySyntax(0, p); }

const char* kStandIn = R"(#!/bin/sh
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$STANDIN_LOG"
  case "$line" in
    *quit*) exit 0 ;;
  esac
  case "$line" in
    *noisy*) head -c 1000000 /dev/zero | tr '\0' 'e' >&2 ;;
  esac
  case "$line" in
    *invalid*) echo "1: working"; echo "Invalid." ;;
    *valid*) echo "1: working"; echo "Valid." ;;
  esac
done
)";

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> r;
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

}  // namespace

TEST(VornSimplifyIntf, Syntax) {
  A::Predicate a = A::pAtom("a"), b = A::pAtom("b");
  A::Expression x = V("x"), y = V("y");
  struct Case {
    A::Predicate p;
    std::string text;
  } cases[] = {
      {A::pTrue(), "TRUE"},
      {A::pAnd({}), "TRUE"},
      {A::pOr({}), "FALSE"},
      {A::pAnd({a, b}), "(AND b (AND a TRUE))"},
      {A::pOr({a}), "(OR a FALSE)"},
      {A::pNot(A::pImplies(a, b)), "(NOT (IMPLIES a b))"},
      {A::pEquality(A::eApplication("f", {x, y}), K(3)), "(EQ (f y x) 3)"},
      {A::pLeq(A::eSum({x, A::eCoeff(Num(-2), y), K(-5)}), A::eSum({})), "(<= (+ x (+ (* (- 0 2) y) (- 0 5))) 0)"},
      {A::pLeq(A::eSum({x}), K(-1073741824)), "(<= x (- 0 1073741824))"},
      {A::pForall({"x", "y"}, A::pLeq(x, y)), "(FORALL ( y x) (<= x y))"},
      // Names that are not plain identifiers, or spell a protocol word, are quoted.
      {A::pLeq(V("x_1"), V("$$$0")), "(<= x_1 |$$$0|)"},
      {A::pOr({A::pAtom("TRUE"), A::pAtom("a|b\\c")}), "(OR |a\\|b\\\\c| (OR |TRUE| FALSE))"},
      {A::pAtom("x) (BG_POP"), "|x) (BG_POP|"},
      {A::pAtom("two\nlines"), "|two\\x0alines|"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.p), c.text + "\n");
  A::Predicate ite = A::pLeq(A::eIte(a, x, y), x);
  EXPECT_EQ(failure_of([&] { text(ite); }).substr(0, 33), "Match_failure(\"vornSimplifyIntf\",");
}

TEST(VornSimplifyIntf, ConversationWithAStandIn) {
  char tmpl[] = "/tmp/standinXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, log = dir + "/log";
  {
    std::ofstream f(dir + "/Simplify");
    f << kStandIn;
  }
  ASSERT_EQ(chmod((dir + "/Simplify").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  setenv("PATH", (dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  setenv("STANDIN_LOG", log.c_str(), 1);

  auto ask = [](const A::Predicate& p, std::string* out) {
    testing::internal::CaptureStdout();
    try {
      bool r = S::query(p);
      *out = testing::internal::GetCapturedStdout();
      return r;
    } catch (...) {
      *out = testing::internal::GetCapturedStdout();
      throw;
    }
  };
  std::string out;
  // Valid and invalid, the verdict after a line without one.
  EXPECT_TRUE(ask(A::pAtom("valid"), &out));
  EXPECT_EQ(out, "To Simplify: valid\n\nSimplify finished\n");
  EXPECT_FALSE(ask(A::pAtom("invalid"), &out));
  // Axioms go out as they are; assumptions are pushed and popped.
  S::addAxioms({"(DEFPRED (p x))", "(BG_PUSH weird)"});
  S::simplify_assume(0, A::pAtom("a"));
  S::simplify_pop();
  // A name that would be a command is sent quoted and stays a name.
  A::Predicate sneaky = A::pOr({A::pAtom("x) (BG_POP"), A::pAtom("valid")});
  EXPECT_TRUE(ask(sneaky, &out));
  // A flood on the checker's standard error does not block the bridge.
  EXPECT_TRUE(ask(A::pAtom("noisy_valid"), &out));
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{"valid", "invalid", "(DEFPRED (p x))", "(BG_PUSH weird)",
                                                     "(BG_PUSH a", " )", "(BG_POP)", "(OR valid (OR |x) (BG_POP| FALSE))",
                                                     "noisy_valid"}));
  // The checker exits without a verdict: the failure names the query.
  EXPECT_EQ(failure_of([&] { ask(A::pAtom("quit"), &out); }),
            "Failure(\"Simplify raised exception End_of_file for 'quit'\")");
  // Writing to the checker that has gone away is a failure, not a signal.
  // (Wait until it has exited, without reaping it, so the write meets a
  // closed channel rather than a checker still on its way out.)
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(S::getServer().pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(failure_of([&] { ask(A::pAtom("valid"), &out); }),
            R"(Failure("Simplify raised exception Sys_error(\"Broken pipe\") for 'valid'"))");
  EXPECT_EQ(failure_of([] { S::simplify_pop(); }), "Sys_error(\"Broken pipe\")");
  std::filesystem::remove_all(dir);
}
