// Runs the independent solver z3 on an SMT-LIB script and returns the lines
// it prints ("sat", "unsat", model text, ...).  Tests check our answers with
// it instead of with our own code.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace z3test {

inline std::vector<std::string> run(const std::string& smt2) {
  char path[] = "/tmp/z3testXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("z3test: cannot create a temporary file");
  close(fd);
  {
    std::ofstream out(path);
    out << smt2;
  }
  std::string cmd = std::string("z3 -smt2 ") + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("z3test: cannot run z3");
  std::vector<std::string> lines;
  std::string cur;
  for (int c; (c = fgetc(p)) != EOF;) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  pclose(p);
  std::remove(path);
  return lines;
}

// The verdict of the first (check-sat) in the script: "sat", "unsat" or "unknown".
inline std::string check(const std::string& smt2) {
  for (auto& l : run(smt2))
    if (l == "sat" || l == "unsat" || l == "unknown") return l;
  throw std::runtime_error("z3test: no verdict for:\n" + smt2);
}

}  // namespace z3test
