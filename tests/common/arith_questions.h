// Questions to z3 about the answers of an arithmetic solver, each with the
// verdict it should get and what it checks, asked in one batch at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith_terms.h"
#include "z3_batch.h"

namespace arithterms {

struct Questions {
  std::vector<std::string> text;     // the SMT-LIB questions
  std::vector<std::string> verdict;  // what z3 should answer to each
  std::vector<std::string> what;     // what each one checks

  void ask(const std::string& q, const std::string& v, const std::string& w) {
    text.push_back(q);
    verdict.push_back(v);
    what.push_back(w);
  }

  // The model vals of terms keeps the context, and two terms share a value
  // only when the context forces them equal.
  void model(const std::string& context, const std::vector<Expression>& terms, const std::vector<mpq_class>& vals) {
    std::string m;
    for (size_t i = 0; i < terms.size(); i++) m += "(assert (= " + smt(terms[i]) + " " + smt_num(vals[i]) + "))";
    ask(context + m, "sat", "model");
    for (size_t i = 0; i < terms.size(); i++)
      for (size_t j = i + 1; j < terms.size(); j++)
        if (vals[i] == vals[j])
          ask(context + "(assert (not (= " + smt(terms[i]) + " " + smt(terms[j]) + ")))", "unsat", "shared value");
  }

  // Asks z3 every question and compares the verdicts.
  void check() const {
    auto got = z3batch::check_all("", text);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], verdict[i]) << what[i] << "\n" << text[i];
  }
};

}  // namespace arithterms
