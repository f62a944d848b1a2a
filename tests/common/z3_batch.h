// Many satisfiability questions to z3 in one run: a shared prelude, then each
// question between (push) and (pop).  One process for a whole table of cases
// keeps the differential tests fast.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "z3_run.h"

namespace z3batch {

// The verdicts ("sat", "unsat", "unknown") of the questions, in order.
inline std::vector<std::string> check_all(const std::string& prelude,
                                          const std::vector<std::string>& questions) {
  std::string script = prelude;
  for (const std::string& q : questions) script += "(push)\n" + q + "\n(check-sat)\n(pop)\n";
  std::vector<std::string> verdicts;
  for (const std::string& l : z3test::run(script))
    if (l == "sat" || l == "unsat" || l == "unknown") verdicts.push_back(l);
    else throw std::runtime_error("z3batch: unexpected output: " + l);
  if (verdicts.size() != questions.size()) throw std::runtime_error("z3batch: missing verdicts");
  return verdicts;
}

// An exact rational as an SMT-LIB real term.
inline std::string real(const std::string& num, const std::string& den = "1") {
  auto lit = [](const std::string& s) {
    return s[0] == '-' ? "(- " + s.substr(1) + ".0)" : s + ".0";
  };
  return den == "1" ? lit(num) : "(/ " + lit(num) + " " + lit(den) + ")";
}

}  // namespace z3batch
