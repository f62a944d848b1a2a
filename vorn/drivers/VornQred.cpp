// Quantifier reduction by identifying bound variables.  See VornQred.h.
//
// The cuts of the bound-variable list are produced without recursion, as
// cut positions counted down in lexicographic order, which is the order in
// which "first run longest first" lists them; lists of bound names may be as
// long as the input makes them.
#include "VornQred.h"

#include <cstdio>
#include <set>

#include "Vorn.h"
#include "VornFail.h"
#include "VornFormat.h"
#include "VornSimplify.h"

namespace VornQred {

using VornDag::Expression;
using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

// Calls f with each cut of l into k runs, in the order of list_partitions.
template <class F>
void for_each_cut(int k, const std::vector<std::string>& l, F&& f) {
  const int m = static_cast<int>(l.size());
  if (k < 1) throw VornFail::invalid_argument("VornQred.list_partitions: no run");
  if (k == 1) {
    f(std::vector<std::vector<std::string>>{l});
    return;
  }
  if (k > m) return;
  // cut[i] (i = 1 .. k-1) is where run i starts; cut[0] = 0, cut[k] = m.
  std::vector<int> cut(k + 1);
  cut[0] = 0;
  cut[k] = m;
  for (int i = 1; i < k; i++) cut[i] = m - k + i;
  for (;;) {
    std::vector<std::vector<std::string>> split;
    for (int i = 0; i < k; i++) split.emplace_back(l.begin() + cut[i], l.begin() + cut[i + 1]);
    f(split);
    // The next smaller cut vector: lower the rightmost cut that can move
    // left, and put every later cut as far right as it goes.
    int j = k - 1;
    while (j >= 1 && cut[j] - 1 <= cut[j - 1]) j--;
    if (j < 1) return;
    cut[j]--;
    for (int i = j + 1; i < k; i++) cut[i] = m - k + i;
  }
}

// The k new bound names: qvar 0, 1, ... without the names in `taken`.
std::vector<std::string> fresh_qvars(int k, const std::set<std::string>& taken) {
  std::vector<std::string> out;
  for (int i = 0; static_cast<int>(out.size()) < k; i++) {
    std::string v = qvar(i);
    if (!taken.count(v)) out.push_back(std::move(v));
  }
  return out;
}

// The names of variables, functions and atoms in p, if-then-else terms and
// nested quantifiers included (their bound names too: skipping more names
// than needed is harmless).
std::set<std::string> names_in(Predicate root) {
  std::set<std::string> out;
  std::vector<Predicate> ps{root};
  std::vector<Expression> es;
  while (!ps.empty() || !es.empty()) {
    if (!es.empty()) {
      const Expression e = es.back();
      es.pop_back();
      switch (e.kind()) {
        case ExprKind::Constant: break;
        case ExprKind::Variable: out.insert(e.name()); break;
        case ExprKind::Application:
          out.insert(e.name());
          for (Expression a : e.args()) es.push_back(a);
          break;
        case ExprKind::Sum:
          for (Expression a : e.args()) es.push_back(a);
          break;
        case ExprKind::Coeff: es.push_back(e.operand()); break;
        case ExprKind::Ite:
          ps.push_back(e.cond());
          es.push_back(e.then_e());
          es.push_back(e.else_e());
          break;
      }
      continue;
    }
    const Predicate p = ps.back();
    ps.pop_back();
    switch (p.kind()) {
      case PredKind::True:
      case PredKind::False: break;
      case PredKind::And:
      case PredKind::Or:
        for (Predicate q : p.list()) ps.push_back(q);
        break;
      case PredKind::Not: ps.push_back(p.operand()); break;
      case PredKind::Implies:
        ps.push_back(p.premise());
        ps.push_back(p.conclusion());
        break;
      case PredKind::Equality:
      case PredKind::Leq:
        es.push_back(p.left());
        es.push_back(p.right());
        break;
      case PredKind::Atom: out.insert(p.name()); break;
      case PredKind::Forall:
        for (const std::string* n : p.bound()) out.insert(*n);
        ps.push_back(p.body());
        break;
    }
  }
  return out;
}

}  // namespace

std::vector<std::vector<std::vector<std::string>>> list_partitions(int k, const std::vector<std::string>& l) {
  std::vector<std::vector<std::vector<std::string>>> out;
  for_each_cut(k, l, [&](const std::vector<std::vector<std::string>>& s) { out.push_back(s); });
  return out;
}

std::vector<int> range(int a, int b) {
  std::vector<int> r;
  for (int i = a; i < b; i++) r.push_back(i);
  return r;
}

std::string qvar(int i) { return "v__" + std::to_string(i); }

std::vector<std::string> qvars(int k) {
  std::vector<std::string> r;
  for (int i : range(0, k)) r.push_back(qvar(i));
  return r;
}

Renaming partition_to_map(const std::vector<std::vector<std::string>>& split, const std::vector<std::string>& names) {
  Renaming m(251);
  for (size_t i = 0; i < split.size(); i++)
    for (const std::string& n : split[i]) m.add(n, names.at(i));
  return m;
}

Renaming partition_to_map(const std::vector<std::vector<std::string>>& split) {
  return partition_to_map(split, qvars(static_cast<int>(split.size())));
}

Predicate subst_pred(const Renaming& map, Predicate p) {
  auto fe = [&map](Expression e) {
    if (e.kind() != ExprKind::Variable) return e;
    const std::string* to = map.find_opt(e.name());
    return to ? VornDag::eVariable(*to) : e;
  };
  auto fp = [](Predicate q) { return q; };
  return VornDag::PredicateOps::map(fp, fe, p);
}

bool satisfiable(Predicate p) {
  // The simplifier may leave if-then-else terms (a read over a write); the
  // cube refuter takes none, so they become fresh variables with their
  // defining side constraints.
  const Predicate q = VornDag::PredicateOps::elim_ite(p);
  const Predicate t = VornDag::pTrue();
  try {
    Vorn::interpolate(q, t);
  } catch (const Vorn::SAT&) {
    return true;
  }
  return false;
}

Predicate quant_reduce(int k, Predicate p) {
  if (p.kind() != PredKind::Forall) throw VornFail::match_failure("vornQred", 44, 2);
  const std::vector<std::string> names = p.names();
  if (k >= static_cast<int>(names.size())) return p;
  std::printf("got here!");
  std::fflush(stdout);
  const Predicate body = p.body();
  // Names free in the body: its symbols less the bound ones.
  std::set<std::string> free;
  {
    const std::set<std::string> bound(names.begin(), names.end());
    for (const std::string& s : names_in(body))
      if (!bound.count(s)) free.insert(s);
  }
  const std::vector<std::string> fresh = fresh_qvars(k, free);
  std::vector<Predicate> kept;  // newest first
  for_each_cut(k, names, [&](const std::vector<std::vector<std::string>>& split) {
    const Renaming map = partition_to_map(split, fresh);
    const Predicate inst = subst_pred(map, body);
    const Predicate q = VornSimplify::simplify(inst);
    std::printf("reduced: ------------------\n");
    std::fflush(stdout);
    std::ostream& os = VornFormat::std_formatter();
    os << VornDag::string_of_predicate(q) << "\n";
    os.flush();
    const Predicate nq = VornDag::pNot(q);
    std::vector<Predicate> l{nq};
    l.insert(l.end(), kept.begin(), kept.end());
    const Predicate test = VornDag::pAnd(l);
    if (satisfiable(test)) kept.insert(kept.begin(), q);
  });
  const Predicate all = VornDag::pAnd(kept);
  return VornDag::pForall(fresh, all);
}

}  // namespace VornQred
