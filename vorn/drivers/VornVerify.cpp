// Interpolant checks by runs of the default driver.
//
// Each obligation "X implies Y" is posed to the default driver as the pair
// (X, not Y): a normal return means the pair is unsatisfiable, so the
// implication holds, and the driver's satisfiable outcome means it does not.
// The interpolant it computes on the way is of no interest and dropped.
//
// An interpolant may hold if-then-else terms (the simplifier writes them for
// reads over writes), which the driver's symbol test cannot read.  Every
// formula handed to the driver is therefore rewritten without them, each
// such term becoming a fresh variable with side constraints that fix its
// value.  The rewrite is applied to the formula as the driver receives it,
// after any negation: the side constraints must hold positively, since
// negating them along with the interpolant would let the driver escape
// through a wrong value of the fresh variable and report a valid
// interpolant as failed.
//
// The symbol check compares names as strings.  Symbols inside if-then-else
// terms count, and the fresh variables of the rewrite do not.
//
// The split mode reads "select" and "store" as array reads and writes, and
// its interpolants rest on read-over-write, which the default driver does not
// know: to it they are uninterpreted functions.  The split check therefore
// hands the driver, with each obligation, the read-over-write instances the
// obligation's terms need: every write met, read at every index term met.
// Reading a write at the index terms of the formulas suffices: a read of an
// array equal to a write reaches the write's instance by congruence, and the
// instances make no new index terms, so the set is finite.  The instances
// hold for any arrays, so an interpolant that is wrong for arrays still fails.
#include "VornVerify.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "Vorn.h"
#include "VornFail.h"

namespace VornVerify {

using VornDag::Expression;
using VornDag::PredKind;

namespace {

// True when the driver finds the formulas of `run` satisfiable together.
bool satisfiable(const std::function<void()>& run) {
  try {
    run();
  } catch (const Vorn::SAT&) {
    return true;
  }
  return false;
}

// The symbols of p in order of first occurrence, read through if-then-else
// terms.  The rewrite returns And [p'; side constraints], each side
// constraint Or [c; v = branch] for a fresh variable v; those variables are
// left out.
std::vector<std::string> symbols(Predicate p) {
  Predicate q = VornDag::PredicateOps::elim_ite(p);
  std::vector<std::string> all = VornDag::PredicateOps::support(q);
  std::set<std::string> temps;
  if (q.kind() == PredKind::And) {
    auto l = q.list();
    for (size_t i = 1; i < l.size(); i++) {
      Predicate c = l[i];
      if (c.kind() != PredKind::Or || c.list().size() != 2) continue;
      Predicate eq = c.list()[1];
      if (eq.kind() != PredKind::Equality || eq.left().kind() != VornDag::ExprKind::Variable) continue;
      temps.insert(std::string(eq.left().name()));
    }
  }
  std::vector<std::string> r;
  for (const std::string& s : all)
    if (!temps.count(s)) r.push_back(s);
  return r;
}

bool isStore(Expression e) {
  return e.kind() == VornDag::ExprKind::Application && e.name() == "store" && e.args().size() == 3;
}
bool isSelect(Expression e) {
  return e.kind() == VornDag::ExprKind::Application && e.name() == "select" && e.args().size() == 2;
}

// The writes store(a, i, v) and the index terms (the second argument of every
// read and write) of the predicates, each once, in order of first occurrence
// in a left-to-right walk.  Quantified formulas are not entered: their
// terms may name bound variables.
struct ArrayTerms {
  std::vector<Expression> stores;   // the writes
  std::vector<Expression> indices;  // the index terms
};

ArrayTerms arrayTerms(const std::vector<Predicate>& preds) {
  ArrayTerms r;
  VornDag::PredicateOps::Table<bool> seenP(61);
  VornDag::ExpressionOps::Table<bool> seenE(61), seenIndex(61);
  // Work items, the next one at the back: a predicate or an expression.
  struct Item {
    Predicate p;   // a predicate to walk, or null
    Expression e;  // else the expression to walk
  };
  std::vector<Item> stack;
  for (size_t k = preds.size(); k-- > 0;) stack.push_back({preds[k], Expression{}});
  auto pushP = [&](Predicate q) { stack.push_back({q, Expression{}}); };
  auto pushE = [&](Expression x) { stack.push_back({Predicate{}, x}); };
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (!it.p.is_null()) {
      Predicate q = it.p;
      if (seenP.mem(q)) continue;
      seenP.add(q, true);
      switch (q.kind()) {
        case PredKind::And:
        case PredKind::Or: {
          auto l = q.list();
          for (size_t k = l.size(); k-- > 0;) pushP(l[k]);
          break;
        }
        case PredKind::Not: pushP(q.operand()); break;
        case PredKind::Implies:
          pushP(q.conclusion());
          pushP(q.premise());
          break;
        case PredKind::Equality:
        case PredKind::Leq:
          pushE(q.right());
          pushE(q.left());
          break;
        default: break;
      }
      continue;
    }
    Expression e = it.e;
    if (seenE.mem(e)) continue;
    seenE.add(e, true);
    if (isStore(e)) r.stores.push_back(e);
    if (isStore(e) || isSelect(e)) {
      Expression i = e.args()[1];
      if (!seenIndex.mem(i)) {
        seenIndex.add(i, true);
        r.indices.push_back(i);
      }
    }
    switch (e.kind()) {
      case VornDag::ExprKind::Application:
      case VornDag::ExprKind::Sum: {
        auto l = e.args();
        for (size_t k = l.size(); k-- > 0;) pushE(l[k]);
        break;
      }
      case VornDag::ExprKind::Coeff: pushE(e.operand()); break;
      case VornDag::ExprKind::Ite:
        pushE(e.else_e());
        pushE(e.then_e());
        pushP(e.cond());
        break;
      default: break;
    }
  }
  return r;
}

// The read-over-write instances of the predicates' writes at their index
// terms: for store(a, i, v) read at j, i = j gives select(store(a, i, v), j)
// = v and i /= j gives select(store(a, i, v), j) = select(a, j).  True when
// there is no write.
Predicate readOverWrite(const std::vector<Predicate>& preds) {
  ArrayTerms t = arrayTerms(preds);
  std::vector<Predicate> inst;
  for (Expression w : t.stores) {
    Expression a = w.args()[0], i = w.args()[1], v = w.args()[2];
    for (Expression j : t.indices) {
      const Expression read = VornDag::eApplication("select", {w, j});
      const Predicate hit = VornDag::pEquality(read, v);
      if (j == i) {
        inst.push_back(hit);
        continue;
      }
      const Predicate same = VornDag::pEquality(i, j);
      const Predicate differ = VornDag::pNot(same);
      const Predicate whenSame = VornDag::pOr({differ, hit});
      inst.push_back(whenSame);
      const Expression below = VornDag::eApplication("select", {a, j});
      const Predicate pass = VornDag::pEquality(read, below);
      const Predicate whenDiffer = VornDag::pOr({same, pass});
      inst.push_back(whenDiffer);
    }
  }
  if (inst.empty()) return VornDag::pTrue();
  return VornDag::pAnd(inst);
}

void flushed(const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::vector<Predicate> sublist(const std::vector<Predicate>& l, int i, int j) {
  std::vector<Predicate> r;
  for (int k = std::max(i, 0); k <= j && k < static_cast<int>(l.size()); k++) r.push_back(l[static_cast<size_t>(k)]);
  return r;
}

namespace {

// The meaning the split mode gives to its names: the distinct constants
// ("&" names) are pairwise unequal and count as shared by every cut, and so
// do the array functions "select" and "store", whose meaning the theory
// gives; a fresh variable is defined in one formula and counts as occurring
// in the formulas up to that one.
struct Conventions {
  std::vector<std::vector<Predicate>> defined;  // per formula: the definitions added to it
  Predicate distinct = VornDag::pTrue();        // the "&" names pairwise unequal
  std::map<std::string, int> last;              // fresh variable -> the formula defining it
};

bool distinctName(const std::string& s) { return !s.empty() && s[0] == '&'; }
bool arrayFunction(const std::string& s) { return s == "select" || s == "store"; }

void verifyWith(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants,
                const Conventions* cv) {
  int n = static_cast<int>(formulas.size());
  std::vector<Predicate> prev{VornDag::pTrue()};
  prev.insert(prev.end(), interpolants.begin(), interpolants.end());
  std::vector<Predicate> next(interpolants);
  next.push_back(VornDag::pFalse());

  // Implication pass: Ak & I(k-1) implies Ik.
  size_t paired = std::min(formulas.size(), prev.size());
  for (size_t k = 0; k < paired; k++) {
    Predicate before = VornDag::PredicateOps::elim_ite(prev[k]);
    Predicate a = VornDag::pAnd({formulas[k], before});
    if (cv) {
      std::vector<Predicate> more{formulas[k], before, cv->distinct};
      for (Predicate d : cv->defined[k]) more.push_back(d);
      a = VornDag::pAnd(more);
    }
    Predicate notAfter = VornDag::pNot(next[k]);
    Predicate b = VornDag::PredicateOps::elim_ite(notAfter);
    if (cv) {
      // The read-over-write instances of the pair's terms go after the
      // second formula, whose own symbols then come first.
      Predicate rows = readOverWrite({a, b});
      if (rows.kind() != PredKind::True) b = VornDag::pAnd({b, rows});
    }
    if (satisfiable([&] { Vorn::interpolate(a, b); }))
      throw VornFail::failure("interpolant failed at step " + std::to_string(k));
  }
  if (static_cast<int>(interpolants.size()) != n - 1)
    throw VornFail::invalid_argument("verify: " + std::to_string(interpolants.size()) + " interpolants for " +
                                     std::to_string(n) + " formulas");

  // Support pass: Ik names only symbols of both sides of cut k.
  for (int k = 0; k < static_cast<int>(interpolants.size()); k++) {
    std::vector<Predicate> left = sublist(formulas, 0, k);
    Predicate a = VornDag::pAnd(left);
    std::vector<Predicate> right = sublist(formulas, k + 1, n - 1);
    Predicate b = VornDag::pAnd(right);
    std::vector<std::string> symA = symbols(a);
    std::vector<std::string> symB = symbols(b);
    std::vector<std::string> symI = symbols(interpolants[static_cast<size_t>(k)]);
    std::set<std::string> inA(symA.begin(), symA.end()), inB(symB.begin(), symB.end());
    if (cv) {
      // Distinct constants and the array functions count as shared; a fresh
      // variable occurs in the formulas up to the one defining it.
      for (const std::string& s : symI) {
        auto it = cv->last.find(s);
        if (distinctName(s) || arrayFunction(s) || (it != cv->last.end() && k < it->second)) {
          inA.insert(s);
          inB.insert(s);
        } else if (it != cv->last.end()) {
          inA.insert(s);
          inB.erase(s);
        }
      }
    }
    bool good = std::all_of(symI.begin(), symI.end(), [&](const std::string& s) { return inA.count(s) && inB.count(s); });
    if (good) continue;
    for (const std::string& s : symI) {
      if (!inA.count(s)) flushed("symbol " + s + " does not occur in A");
      if (!inB.count(s)) flushed("symbol " + s + " does not occur in B");
    }
    throw VornFail::failure("interpolant has bad support at step " + std::to_string(k));
  }
  flushed("interpolant(s) verified!\n");
}

}  // namespace

void verify(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants) {
  verifyWith(formulas, interpolants, nullptr);
}

void verify_split(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants,
                  const std::vector<std::pair<Predicate, int>>& definitions) {
  Conventions cv;
  cv.defined.resize(formulas.size());
  for (const auto& [d, h] : definitions) {
    if (h < 0 || h >= static_cast<int>(formulas.size()) || d.kind() != PredKind::Equality)
      throw VornFail::invalid_argument("verify_split: bad definition " + VornDag::string_of_predicate(d));
    cv.defined[static_cast<size_t>(h)].push_back(d);
    VornDag::Expression v = d.left().kind() == VornDag::ExprKind::Variable ? d.left() : d.right();
    cv.last.emplace(std::string(v.name()), h);
  }
  std::vector<Predicate> all(formulas);
  all.insert(all.end(), interpolants.begin(), interpolants.end());
  std::set<std::string> names;
  for (Predicate p : all)
    for (const std::string& s : symbols(p))
      if (distinctName(s)) names.insert(s);
  std::vector<Predicate> unequal;
  for (auto i = names.begin(); i != names.end(); ++i)
    for (auto j = std::next(i); j != names.end(); ++j) {
      VornDag::Expression x = VornDag::eVariable(*i);
      VornDag::Expression y = VornDag::eVariable(*j);
      Predicate e = VornDag::pEquality(x, y);
      Predicate ne = VornDag::pNot(e);
      unequal.push_back(ne);
    }
  cv.distinct = VornDag::pAnd(unequal);
  verifyWith(formulas, interpolants, &cv);
}

void verify_symm(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants) {
  // Each formula implies its interpolant.
  size_t paired = std::min(formulas.size(), interpolants.size());
  for (size_t k = 0; k < paired; k++) {
    Predicate notI = VornDag::pNot(interpolants[k]);
    Predicate b = VornDag::PredicateOps::elim_ite(notI);
    Predicate f = VornDag::pAnd({formulas[k], b});
    if (satisfiable([&] { Vorn::interpolateN({f}); }))
      throw VornFail::failure("interpolant " + std::to_string(k) + " not implied by formula " + std::to_string(k));
  }
  if (interpolants.size() != formulas.size())
    throw VornFail::invalid_argument("verify_symm: " + std::to_string(interpolants.size()) + " interpolants for " +
                                     std::to_string(formulas.size()) + " formulas");
  // The interpolants contradict each other.
  std::vector<Predicate> all;
  for (Predicate i : interpolants) {
    Predicate e = VornDag::PredicateOps::elim_ite(i);
    all.push_back(e);
  }
  if (satisfiable([&] { Vorn::interpolateN(all); })) throw VornFail::failure("interpolants not inconsistent");
}

void check_split(const std::vector<Predicate>& formulas, const std::vector<Predicate>& results,
                 const std::vector<std::pair<Predicate, int>>& definitions) {
  if (formulas.size() <= 1) return;
  verify_split(formulas, results, definitions);
}

void check(const std::vector<Predicate>& formulas, const std::vector<Predicate>& results, bool symmetric) {
  if (formulas.size() <= 1) return;
  if (symmetric) verify_symm(formulas, results);
  else verify(formulas, results);
}

}  // namespace VornVerify
