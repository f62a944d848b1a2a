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

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "dag_smt.h"
#include "z3_run.h"

namespace z3itp {

using VornDag::Predicate;

// The read-over-write axioms of "select" and "store", for the split mode,
// whose prover knows them; empty unless both functions are declared.
inline std::string arrayAxioms(const dagsmt::Symbols& s) {
  auto sel = s.funcs.find("select"), st = s.funcs.find("store");
  if (sel == s.funcs.end() || st == s.funcs.end() || sel->second != 2 || st->second != 3) return "";
  std::string f = dagsmt::fun_name("select"), g = dagsmt::fun_name("store");
  return "(assert (forall ((a Int) (i Int) (v Int)) (! (= (" + f + " (" + g + " a i v) i) v) :pattern ((" + g +
         " a i v)))))\n(assert (forall ((a Int) (i Int) (j Int) (v Int)) (! (or (= i j) (= (" + f + " (" + g +
         " a i v) j) (" + f + " a j))) :pattern ((" + f + " (" + g + " a i v) j)))))\n";
}

// The SMT-LIB question of the formulas together, each negated where asked:
// declarations and assertions, without (check-sat).
inline std::string question(const std::vector<std::pair<Predicate, bool>>& fs) {
  dagsmt::Symbols s;
  for (auto& [p, n] : fs) s.add(p);
  return s.declarations() + dagsmt::assert_all(fs);
}

// z3's verdict on the formulas together, each negated where asked; with
// `arrays`, under the read-over-write axioms.  Those are quantified, and z3
// can search for ever for a model of a satisfiable question with them: it
// answers "unknown" after 20 seconds instead.
inline std::string verdict(const std::vector<std::pair<Predicate, bool>>& fs, bool arrays = false) {
  dagsmt::Symbols s;
  for (auto& [p, n] : fs) s.add(p);
  std::string axioms = arrays ? arrayAxioms(s) : "";
  std::string limit = axioms.empty() ? "" : "(set-option :timeout 20000)\n";
  return z3test::check(limit + s.declarations() + axioms + dagsmt::assert_all(fs) + "(check-sat)\n");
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

// The two questions that judge itp as the interpolant of formulas lo..hi
// against the rest; both must be unsatisfiable: A and not I, then I and B.
inline std::pair<std::vector<std::pair<Predicate, bool>>, std::vector<std::pair<Predicate, bool>>> rangeQuestions(
    const std::vector<Predicate>& fs, size_t lo, size_t hi, Predicate itp) {
  std::vector<std::pair<Predicate, bool>> qa{{itp, true}}, qb{{itp, false}};
  for (size_t j = 0; j < fs.size(); j++) (j >= lo && j <= hi ? qa : qb).push_back({fs[j], false});
  return {qa, qb};
}

// The first symbol of itp that formulas lo..hi do not share with the rest,
// "" when there is none.
inline std::string unsharedSymbol(const std::vector<Predicate>& fs, size_t lo, size_t hi, Predicate itp) {
  std::vector<Predicate> a, b;
  for (size_t j = 0; j < fs.size(); j++) (j >= lo && j <= hi ? a : b).push_back(fs[j]);
  std::set<std::string> sa = symbols(a), sb = symbols(b);
  for (const std::string& s : symbols({itp}))
    if (!sa.count(s) || !sb.count(s)) return s;
  return "";
}

// "" when itp passes as the interpolant of formulas lo..hi against the rest,
// else what fails.
inline std::string checkRange(const std::vector<Predicate>& fs, size_t lo, size_t hi, Predicate itp) {
  auto [qa, qb] = rangeQuestions(fs, lo, hi, itp);
  std::string at = " at " + std::to_string(lo) + ".." + std::to_string(hi) + ": " +
                   VornDag::string_of_predicate(itp);
  if (verdict(qa) != "unsat") return "not implied by A" + at;
  if (verdict(qb) != "unsat") return "consistent with B" + at;
  std::string s = unsharedSymbol(fs, lo, hi, itp);
  if (!s.empty()) return "symbol " + s + " not shared" + at;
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

// The meaning of the split mode's names.  Variables named "&..." are
// distinct constants: pairwise unequal without a literal saying so, and
// shared by every cut.  A fresh variable "%k" is defined by an equality
// (%k = t) stated in formula h: the equality is added to formula h, and %k
// counts as occurring in formulas 0 ... h.  The prover knows the
// read-over-write axioms of "select" and "store", so the check does too.
struct SplitMeaning {
  std::vector<std::pair<Predicate, int>> definitions;  // (%k = t, h)
};

inline bool isDistinct(const std::string& tagged) { return tagged.rfind("t:&", 0) == 0; }

// "" when the split mode's sequence interpolants pass, else what fails.
inline std::string checkSequenceSplit(const std::vector<Predicate>& fs, const std::vector<Predicate>& itps,
                                      const SplitMeaning& m) {
  if (itps.size() + 1 != fs.size()) return "wrong number of interpolants";
  std::vector<Predicate> defined(fs);
  std::map<std::string, int> last;  // "t:%k" -> h
  for (const auto& [d, h] : m.definitions) {
    if (h < 0 || h >= static_cast<int>(fs.size())) return "definition outside the formulas";
    Predicate both = VornDag::pAnd({defined[static_cast<size_t>(h)], d});
    defined[static_cast<size_t>(h)] = both;
    VornDag::Expression v = d.left();
    last["t:" + std::string(v.name())] = h;
  }
  std::vector<Predicate> all(fs);
  all.insert(all.end(), itps.begin(), itps.end());
  dagsmt::Symbols names;
  for (Predicate p : all) names.add(p);
  std::vector<std::string> amps;
  for (const std::string& v : names.vars)
    if (!v.empty() && v[0] == '&') amps.push_back(v);
  std::vector<Predicate> unequal;
  for (size_t i = 0; i < amps.size(); i++)
    for (size_t j = i + 1; j < amps.size(); j++) {
      Predicate e = VornDag::pEquality(VornDag::eVariable(amps[i]), VornDag::eVariable(amps[j]));
      Predicate n = VornDag::pNot(e);
      unequal.push_back(n);
    }
  Predicate distinct = VornDag::pAnd(unequal);
  for (size_t i = 0; i < itps.size(); i++) {
    std::vector<std::pair<Predicate, bool>> qa{{itps[i], true}, {distinct, false}}, qb{{itps[i], false}, {distinct, false}};
    std::vector<Predicate> a, b;
    for (size_t j = 0; j < fs.size(); j++) {
      (j <= i ? qa : qb).push_back({defined[j], false});
      (j <= i ? a : b).push_back(fs[j]);
    }
    std::string at = " at 0.." + std::to_string(i) + ": " + VornDag::string_of_predicate(itps[i]);
    if (verdict(qa, true) != "unsat") return "not implied by A" + at;
    if (verdict(qb, true) != "unsat") return "consistent with B" + at;
    std::set<std::string> sa = symbols(a), sb = symbols(b);
    for (const std::string& s : symbols({itps[i]})) {
      // Distinct constants and the array functions the axioms interpret
      // belong to no side.
      if (isDistinct(s) || s == "t:select" || s == "t:store") continue;
      auto it = last.find(s);
      bool inA = it != last.end() || sa.count(s);
      bool inB = it != last.end() ? static_cast<int>(i) < it->second : sb.count(s) > 0;
      if (!inA || !inB) return "symbol " + s + " not shared" + at;
    }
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
