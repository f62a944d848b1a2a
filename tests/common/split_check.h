// Test-only checks of split proofs and split-mode clauses, judged by z3.
//
// A split proof is sound and local when every deduction follows from the
// consequences of its premises (z3 finds premises and not-conclusion
// unsatisfiable) and every symbol it names has a range that holds the
// deduction's partition; a symbol that cancels within its own (in)equality
// is not named by it.  Clauses emitted by the split solvers are judged the
// same way: valid (their negation is unsatisfiable) and local to the partition
// they are emitted in.  Reads and writes of arrays are the functions "select"
// and "store", axiomatised by read-over-write; names beginning with "&" are
// pairwise distinct.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornSplitProof.h"
#include "dag_smt.h"
#include "proof_check.h"
#include "z3_batch.h"

namespace splitcheck {

using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;

// Symbol -> (lo, hi) as the prover computes it: the hull of the partitions
// whose literals mention the symbol; "&" names cover every partition.
using SymbolRanges = std::map<std::string, std::pair<int, int>>;

inline SymbolRanges ranges_of(const std::vector<std::vector<Predicate>>& cube) {
  SymbolRanges r;
  int n = static_cast<int>(cube.size());
  for (int i = 0; i < n; i++)
    for (Predicate l : cube[i])
      for (const std::string& s : VornDag::PredicateOps::support(l)) {
        std::pair<int, int> add = s[0] == '&' ? std::pair<int, int>{0, n - 1} : std::pair<int, int>{i, i};
        auto it = r.find(s);
        if (it == r.end()) r[s] = add;
        else it->second = {std::min(it->second.first, add.first), std::max(it->second.second, add.second)};
      }
  return r;
}

// The meet of the ranges of e's symbols; a symbol of no literal does not
// narrow it.
inline std::pair<int32_t, int32_t> range_in(const SymbolRanges& ranges, Expression e) {
  int32_t lo = Int31::min, hi = Int31::max;
  for (const std::string& s : VornDag::ExpressionOps::support(e)) {
    auto it = ranges.find(s);
    if (it == ranges.end()) continue;
    lo = std::max(lo, it->second.first);
    hi = std::min(hi, it->second.second);
  }
  return {lo, hi};
}

// The symbols an (in)equality depends on: those of the summands of
// left - right whose coefficients do not cancel (x + y <= y names x only);
// every symbol for any other shape.
inline std::vector<std::string> named_symbols(Predicate q) {
  while (q.kind() == VornDag::PredKind::Not) q = q.operand();
  if (q.kind() != VornDag::PredKind::Leq && q.kind() != VornDag::PredKind::Equality)
    return VornDag::PredicateOps::support(q);
  std::vector<std::string> r;
  for (auto& [id, ek] : proofcheck::difference(q.left(), q.right()).t)
    for (const std::string& s : VornDag::ExpressionOps::support(ek.first)) r.push_back(s);
  return r;
}

// "" when every symbol the predicates name (`named_symbols`) has a range
// holding partition p.  The array functions belong to the theory, like + and
// <=: they may appear anywhere.  A symbol without a range is not in the
// input: it has the full range, as the prover gives it.
inline std::string local_to(const SymbolRanges& ranges, int p, const std::vector<Predicate>& preds) {
  for (Predicate q : preds)
    for (const std::string& s : named_symbols(q)) {
      if (s == "select" || s == "store") continue;
      auto it = ranges.find(s);
      if (it == ranges.end()) continue;
      if (p < it->second.first || p > it->second.second)
        return "symbol " + s + " is not in partition " + std::to_string(p) + ": " +
               VornDag::PredicateOps::toString(q);
    }
  return "";
}

// Every deduction of the proof once, and every hypothesis occurrence.
inline void walk(const SplitProof& root, const std::function<void(const SplitProof&)>& on_deduc,
                 const std::function<void(const SplitProof&)>& on_hyp) {
  std::set<int32_t> seen;
  std::vector<SplitProof> stack{root};
  while (!stack.empty()) {
    SplitProof p = stack.back();
    stack.pop_back();
    if (p.is_hyp()) {
      on_hyp(p);
      continue;
    }
    if (!seen.insert(p.id()).second) continue;
    on_deduc(p);
    for (const SplitProof& q : p.premises()) stack.push_back(q);
  }
}

// Prelude of every batch: questions with array axioms are quantified, and a
// satisfiable one could keep z3 searching; it answers "unknown" instead.
inline const std::string prelude = "(set-option :timeout 10000)\n";

// The question "facts and not goal" (goal False: the facts alone), with the
// declarations, the array axioms and the distinctness of "&" names it needs.
inline std::string question(const std::vector<Predicate>& facts, Predicate goal) {
  dagsmt::Symbols syms;
  for (Predicate f : facts) syms.add(f);
  syms.add(goal);
  bool arrays = syms.funcs.count("select") || syms.funcs.count("store");
  if (arrays) {
    syms.funcs["select"] = 2;
    syms.funcs["store"] = 3;
  }
  std::string q = syms.declarations();
  if (arrays) {
    std::string sel = dagsmt::fun_name("select"), st = dagsmt::fun_name("store");
    q += "(assert (forall ((a Int) (i Int) (v Int)) (= (" + sel + " (" + st + " a i v) i) v)))\n";
    q += "(assert (forall ((a Int) (i Int) (j Int) (v Int)) (or (= i j) (= (" + sel + " (" + st +
         " a i v) j) (" + sel + " a j)))))\n";
  }
  std::vector<std::string> distinct;
  for (const std::string& v : syms.vars)
    if (v[0] == '&') distinct.push_back(dagsmt::var_name(v));
  if (distinct.size() > 1) {
    q += "(assert (distinct";
    for (auto& d : distinct) q += " " + d;
    q += "))\n";
  }
  std::vector<std::pair<Predicate, bool>> as;
  for (Predicate f : facts) as.emplace_back(f, false);
  if (goal.kind() != VornDag::PredKind::False) as.emplace_back(goal, true);
  return q + dagsmt::assert_all(as);
}

// The question whether a clause is valid: its literals all false.
inline std::string clause_question(const std::vector<Predicate>& clause) {
  std::vector<Predicate> negs;
  for (Predicate l : clause) negs.push_back(VornSplitProof::neg_lit(l));
  return question(negs, VornDag::pFalse());
}

// "" when the proof is sound and local, its root concludes False, and each
// hypothesis satisfies `is_input(literal, partition)`; otherwise the first
// fault found.
inline std::string check_refutation(const SplitProof& root, const SymbolRanges& ranges,
                                    const std::function<bool(Predicate, int)>& is_input) {
  if (VornSplitProof::conseq_of_proof(root).kind() != VornDag::PredKind::False) return "root is not False";
  std::string fault;
  std::vector<std::string> questions;
  std::vector<std::string> what;
  walk(
      root,
      [&](const SplitProof& d) {
        std::vector<Predicate> prem;
        for (const SplitProof& q : d.premises()) prem.push_back(VornSplitProof::conseq_of_proof(q));
        std::vector<Predicate> all = prem;
        all.push_back(d.conseq());
        std::string l = local_to(ranges, d.partition(), all);
        if (!l.empty() && fault.empty()) fault = "deduction " + std::to_string(d.id()) + ": " + l;
        questions.push_back(question(prem, d.conseq()));
        what.push_back(VornDag::PredicateOps::toString(d.conseq()));
      },
      [&](const SplitProof& h) {
        if (fault.empty() && !is_input(h.lit(), h.partition()))
          fault = "hypothesis is not an input: " + VornDag::PredicateOps::toString(h.lit());
      });
  if (!fault.empty()) return fault;
  auto verdicts = z3batch::check_all(prelude, questions);
  for (size_t i = 0; i < verdicts.size(); i++)
    if (verdicts[i] != "unsat") return "deduction does not follow: " + what[i];
  return "";
}

}  // namespace splitcheck
