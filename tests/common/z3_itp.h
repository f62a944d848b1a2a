// Interpolants of the drivers judged by z3 (integer arithmetic).
//
// The interpolant I of a range lo..hi: Flo & ... & Fhi implies I, I and the
// other formulas are unsatisfiable together, and I names only symbols
// (variables, functions, atoms) of both sides.
// Sequence interpolants I0 ... I(n-2) of F0 ... F(n-1): Ii is the interpolant
// of the range 0..i.
// Symmetric interpolants I0 ... I(n-1): Fi implies Ii, the Ii together are
// unsatisfiable, and Ii names only symbols of Fi.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "dag_smt.h"
#include "z3_run.h"

namespace z3itp {

using VornDag::Predicate;

// z3's verdict on the formulas together, each negated where asked.
inline std::string verdict(const std::vector<std::pair<Predicate, bool>>& fs) {
  dagsmt::Symbols s;
  for (auto& [p, n] : fs) s.add(p);
  return z3test::check(s.declarations() + dagsmt::assert_all(fs) + "(check-sat)\n");
}

// Variables, functions and atoms of the formulas, tagged by kind.
inline std::set<std::string> symbols(const std::vector<Predicate>& fs) {
  dagsmt::Symbols s;
  for (Predicate p : fs) s.add(p);
  std::set<std::string> r;
  for (const std::string& n : s.names()) r.insert("t:" + n);
  for (const std::string& a : s.atoms) r.insert("p:" + a);
  return r;
}

// "" when itp passes as the interpolant of formulas lo..hi against the rest,
// else what fails.
inline std::string checkRange(const std::vector<Predicate>& fs, size_t lo, size_t hi, Predicate itp) {
  std::vector<Predicate> a, b;
  for (size_t j = 0; j < fs.size(); j++) (j >= lo && j <= hi ? a : b).push_back(fs[j]);
  std::vector<std::pair<Predicate, bool>> qa{{itp, true}}, qb{{itp, false}};
  for (Predicate p : a) qa.push_back({p, false});
  for (Predicate p : b) qb.push_back({p, false});
  std::string at = " at " + std::to_string(lo) + ".." + std::to_string(hi) + ": " +
                   VornDag::string_of_predicate(itp);
  if (verdict(qa) != "unsat") return "not implied by A" + at;
  if (verdict(qb) != "unsat") return "consistent with B" + at;
  std::set<std::string> sa = symbols(a), sb = symbols(b);
  for (const std::string& s : symbols({itp}))
    if (!sa.count(s) || !sb.count(s)) return "symbol " + s + " not shared" + at;
  return "";
}

// "" when the sequence interpolants pass, else what fails.
inline std::string checkSequence(const std::vector<Predicate>& fs, const std::vector<Predicate>& itps) {
  if (itps.size() + 1 != fs.size()) return "wrong number of interpolants";
  for (size_t i = 0; i < itps.size(); i++) {
    std::string r = checkRange(fs, 0, i, itps[i]);
    if (!r.empty()) return r;
  }
  return "";
}

// "" when the symmetric interpolants pass, else what fails.
inline std::string checkSymmetric(const std::vector<Predicate>& fs, const std::vector<Predicate>& itps) {
  if (itps.size() != fs.size()) return "wrong number of interpolants";
  std::vector<std::pair<Predicate, bool>> all;
  for (size_t i = 0; i < fs.size(); i++) {
    std::string at = " at " + std::to_string(i) + ": " + VornDag::string_of_predicate(itps[i]);
    if (verdict({{fs[i], false}, {itps[i], true}}) != "unsat") return "not implied" + at;
    std::set<std::string> own = symbols({fs[i]});
    for (const std::string& s : symbols({itps[i]}))
      if (!own.count(s)) return "symbol " + s + " not of its formula" + at;
    all.push_back({itps[i], false});
  }
  if (verdict(all) != "unsat") return "interpolants consistent together";
  return "";
}

}  // namespace z3itp
