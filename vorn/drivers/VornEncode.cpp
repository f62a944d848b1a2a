// Clause encoding of the default driver.
//
// Formulas become clauses by definitional encoding: every conjunction,
// disjunction and implication node gets a fresh atom "$k" equivalent to it,
// so the clause set grows linearly with the formula and keeps all of its
// sharing (a node met twice in one encoding gets one atom).  An implication
// a -> b is encoded as the disjunction of not a and b rather than left as an
// opaque atom: an opaque implication would reach the theory solvers, which
// know nothing of it.  The walk keeps its own stack, so formulas nested
// arbitrarily deep are encoded without touching the C stack.  A connective
// too wide for one clause of the SAT layer is defined through atoms for
// slices of its arguments; every narrower one is encoded by its own group.
//
// The formulas are chained by prefix literals: p_i is defined in partition i
// as p_(i-1) & F_i & true, so p_(n-1) stands for the whole conjunction and
// the goal is its negation.  Because p_i is the only thing partition i+1
// learns of the partitions before it, the propositional interpolant of a
// cut can mention p_i, and the extraction later makes it true.
//
// The driver numbers SAT variables itself, in the order clauses meet their
// atoms, and remembers for every atom the highest partition of a clause that
// holds it: the lemma loop uses that to place cube literals in partitions.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "VornBstats.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "satsolvercore.h"

namespace Vorn {

using VornDag::PredKind;
using VornDag::pNot;
using VornDag::pOr;

DriverState& state() { return policy().state(); }

// A name that already names something of the graph (an atom of the input,
// say) is skipped, as the if-then-else variables skip theirs: the fresh atom
// would otherwise be that atom, and its definition would constrain it.  A
// driver whose counter restarts with each run names again the atoms of its
// earlier runs, which are in the graph too; it skips only the names its
// policy says are taken (those of the run's input).
Predicate freshVar() {
  const Policy& p = policy();
  int32_t& counter = *p.freshCounter;
  std::string name = "$" + std::to_string(counter);
  while (p.nameTaken ? p.nameTaken(name) : VornDag::name_used(name)) {
    counter++;
    name = "$" + std::to_string(counter);
  }
  Predicate v = VornDag::pAtom(name);
  counter++;
  return v;
}

Predicate litNot(Predicate p) { return p.kind() == PredKind::Not ? p.operand() : pNot(p); }

Predicate litAtom(Predicate p) { return p.kind() == PredKind::Not ? p.operand() : p; }

namespace {

// The longest clause the SAT layer records.
constexpr size_t kMaxClause = SAT_INSTANCE_MAX_CLAUSE_LENGTH;

// Number of sub-formulas the encoding opens in a node.
size_t opened(Predicate x) {
  switch (x.kind()) {
    case PredKind::And:
    case PredKind::Or: return x.list().size();
    case PredKind::Implies: return 2;
    case PredKind::Not: return 1;
    default: return 0;
  }
}

Predicate openedAt(Predicate x, size_t i) {
  switch (x.kind()) {
    case PredKind::And:
    case PredKind::Or: return x.list()[i];
    case PredKind::Implies: return i == 0 ? x.premise() : x.conclusion();
    default: return x.operand();
  }
}

// One definitional encoding: the memo and the clause groups of one call.
struct Encoder {
  VornDag::PredicateOps::Table<Predicate> memo{251};  // node -> its definitional atom
  std::vector<std::vector<Predicate>> groups;         // clause groups in order of completion

  struct Frame {
    Predicate x;                  // node being encoded
    std::vector<Predicate> lits;  // literals of the sub-formulas encoded so far
  };
  std::vector<Frame> stack;

  // The literal of x when it is known at once; otherwise x is opened.
  std::optional<Predicate> enter(Predicate x) {
    switch (x.kind()) {
      case PredKind::True: {
        Predicate v = freshVar();
        Predicate c = pOr({v});
        groups.push_back({c});
        return v;
      }
      case PredKind::False: {
        Predicate v = freshVar();
        Predicate nv = pNot(v);
        Predicate c = pOr({nv});
        groups.push_back({c});
        return v;
      }
      case PredKind::And:
      case PredKind::Or:
      case PredKind::Implies:
        if (const Predicate* v = memo.find_opt(x)) return *v;
        stack.push_back(Frame{x, {}});
        return std::nullopt;
      case PredKind::Not:
        stack.push_back(Frame{x, {}});
        return std::nullopt;
      default: return x;
    }
  }

  // The literal of a node whose sub-formulas are all encoded.
  Predicate finish(const Frame& f) {
    if (f.x.kind() == PredKind::Not) return litNot(f.lits[0]);
    Predicate v = define(f.x.kind() == PredKind::And, f.lits);
    memo.add(f.x, v);
    return v;
  }

  // A fresh atom equivalent to the conjunction (or disjunction) of lits, with
  // its group of clauses.  The group's first clause holds every literal and
  // the atom; when that is longer than the SAT layer records, the literals
  // are defined in slices by atoms of their own first, and the atom is
  // defined over those, so that no clause is too long and the atom means the
  // same.
  Predicate define(bool conjunction, const std::vector<Predicate>& lits) {
    if (lits.size() + 1 > kMaxClause) {
      const size_t slice = kMaxClause - 1;
      std::vector<Predicate> parts;
      for (size_t i = 0; i < lits.size(); i += slice) {
        std::vector<Predicate> part(lits.begin() + static_cast<long>(i),
                                    lits.begin() + static_cast<long>(std::min(lits.size(), i + slice)));
        Predicate u = define(conjunction, part);
        parts.push_back(u);
      }
      return define(conjunction, parts);
    }
    Predicate v = freshVar();
    std::vector<Predicate> group;
    std::vector<Predicate> big;
    if (conjunction) {
      big.push_back(v);
      for (Predicate xj : lits) {
        Predicate n = litNot(xj);
        big.push_back(n);
      }
      Predicate c = pOr(big);
      group.push_back(c);
      for (Predicate xj : lits) {
        Predicate nv = litNot(v);
        Predicate cj = pOr({nv, xj});
        group.push_back(cj);
      }
    } else {  // Or, and Implies read as Or [not premise; conclusion]
      Predicate nv = litNot(v);
      big.push_back(nv);
      for (Predicate xj : lits) big.push_back(xj);
      Predicate c = pOr(big);
      group.push_back(c);
      for (Predicate xj : lits) {
        Predicate n = litNot(xj);
        Predicate cj = pOr({v, n});
        group.push_back(cj);
      }
    }
    groups.push_back(std::move(group));
    return v;
  }

  Predicate encode(Predicate root) {
    std::optional<Predicate> ret = enter(root);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (ret) {
        // The premise of an implication enters negated.
        Predicate l = *ret;
        if (f.x.kind() == PredKind::Implies && f.lits.empty()) l = litNot(l);
        f.lits.push_back(l);
        ret.reset();
      }
      if (f.lits.size() < opened(f.x)) {
        Predicate c = openedAt(f.x, f.lits.size());
        ret = enter(c);  // may open c: f is not used after this
        continue;
      }
      Predicate lit = finish(f);
      stack.pop_back();
      ret = lit;
    }
    return *ret;
  }

  // The clauses, the group completed last first.
  std::vector<Predicate> clauses() const {
    std::vector<Predicate> r;
    for (size_t g = groups.size(); g-- > 0;) r.insert(r.end(), groups[g].begin(), groups[g].end());
    return r;
  }
};

}  // namespace

std::pair<std::vector<Predicate>, std::vector<Predicate>> toCNFlist(const std::vector<Predicate>& l) {
  Encoder enc;
  std::vector<Predicate> lits;
  for (Predicate p : l) {
    Predicate lit = enc.encode(p);
    lits.push_back(lit);
  }
  return {lits, enc.clauses()};
}

std::pair<Predicate, std::vector<Predicate>> toCNF(Predicate p) {
  auto [lits, clauses] = toCNFlist({p});
  if (lits.size() != 1) throw matchFailure(152, 6);
  return {lits[0], clauses};
}

Predicate impliesAsOr(Predicate p) {
  bool found = false;
  VornDag::iter_predicate([&](Predicate q) { found = found || q.kind() == PredKind::Implies; }, p);
  if (!found) return p;
  return VornDag::PredicateOps::map(
      [](Predicate q) {
        if (q.kind() != PredKind::Implies) return q;
        Predicate np = pNot(q.premise());
        return pOr({np, q.conclusion()});
      },
      [](VornDag::Expression e) { return e; }, p);
}

std::vector<Predicate> listAtoms(Predicate p) {
  VornDag::PredicateOps::Table<bool> seen(251);
  std::vector<Predicate> found;
  std::vector<Predicate> stack{p};
  while (!stack.empty()) {
    Predicate q = stack.back();
    stack.pop_back();
    if (seen.mem(q)) continue;
    seen.add(q, true);
    switch (q.kind()) {
      case PredKind::True:
      case PredKind::False: break;
      case PredKind::And:
      case PredKind::Or:
      case PredKind::Implies:
      case PredKind::Not:
        for (size_t i = opened(q); i-- > 0;) stack.push_back(openedAt(q, i));
        break;
      default: found.push_back(q);
    }
  }
  return std::vector<Predicate>(found.rbegin(), found.rend());
}

std::optional<std::pair<std::string, int>> sharedSymbol(const SymbolOwners& owners,
                                                        const std::vector<std::string>& symbols, int k) {
  for (const std::string& s : symbols) {
    auto it = owners.find(s);
    if (it != owners.end() && it->second != k) return std::make_pair(s, it->second);
  }
  return std::nullopt;
}

void giveSymbols(SymbolOwners& owners, const std::vector<std::string>& symbols, int k) {
  for (const std::string& s : symbols) owners[s] = k;
}

bool is_theory_disjoint(const std::vector<Predicate>& formulas, bool notice) {
  SymbolOwners where;
  for (size_t i = 0; i < formulas.size(); i++) {
    int k = static_cast<int>(i);
    std::vector<std::string> sup = VornDag::PredicateOps::support(formulas[i]);
    if (std::optional<std::pair<std::string, int>> shared = sharedSymbol(where, sup, k)) {
      if (!notice) return false;
      std::fflush(stdout);
      std::printf("Symbol %s occurs formulas %d and %d\n", shared->first.c_str(), shared->second, k);
      return false;
    }
    giveSymbols(where, sup, k);
  }
  return true;
}

int32_t varOf(Predicate atom) {
  DriverState& S = state();
  if (const int32_t* v = S.atom_var.find_opt(atom)) return *v;
  S.var_count++;
  S.atom_var.add(atom, S.var_count);
  S.var_atom.add(S.var_count, atom);
  return S.var_count;
}

int addClause(Run& run, Predicate clause, int32_t p) {
  if (clause.kind() != PredKind::Or) throw matchFailure(372, 4);
  std::vector<int> lits;
  for (Predicate l : clause.list()) {
    Predicate a = litAtom(l);
    int32_t v;
    if (p < 0) {
      // A clause of no partition places no atom and numbers none: its atoms
      // already have their variables.
      v = state().atom_var.find(a);
    } else {
      int32_t* part = run.atomPartition.find_opt(a);
      if (!part) run.atomPartition.add(a, p);
      else if (*part < p) *part = p;
      int32_t* low = run.atomLowest.find_opt(a);
      if (!low) run.atomLowest.add(a, p);
      else if (*low > p) *low = p;
      v = varOf(a);
    }
    lits.push_back(l.kind() == PredKind::Not ? -v : v);
  }
  int id = ml_sat_intf::ml_sat_instance_add_clause(run.sat, lits);
  ml_sat_intf::ml_sat_instance_set_clause_partition(run.sat, id, p);
  return id;
}

void addClauses(Run& run, const std::vector<Predicate>& clauses, int32_t p) {
  for (Predicate c : clauses) addClause(run, c, p);
}

Chain prefixChain(const std::vector<Predicate>& formulas) {
  size_t n = formulas.size();
  if (n == 0) throw VornFail::failure("interpolateN: no formulas");
  Chain ch;
  std::vector<Predicate> g;
  for (Predicate f : formulas) {
    Predicate t = VornDag::pTrue();
    Predicate gi = VornDag::pAnd({f, t});
    g.push_back(gi);
  }
  Predicate p = VornDag::pTrue();
  for (size_t i = 0; i < n; i++) {
    Predicate conj = VornDag::pAnd({p, g[i]});
    auto [lit, clauses] = toCNF(conj);
    ch.clauses.push_back(std::move(clauses));
    ch.prefix.push_back(lit);
    p = lit;
  }
  Predicate all = VornDag::pAnd(g);
  ch.inputs = listAtoms(all);
  ch.goal = litNot(ch.prefix.back());
  return ch;
}

void setup(Run& run, const Chain& ch) {
  DriverState& S = state();
  for (size_t i = 0; i < ch.clauses.size(); i++) addClauses(run, ch.clauses[i], static_cast<int32_t>(i));
  for (Predicate a : ch.inputs) ml_sat_intf::ml_sat_instance_set_input(run.sat, S.atom_var.find(a));
  int32_t last = S.atom_var.find(litAtom(ch.goal));
  int id = ml_sat_intf::ml_sat_instance_set_pliteral(run.sat, ch.goal.kind() == PredKind::Not ? -last : last);
  ml_sat_intf::ml_sat_instance_set_clause_partition(run.sat, id, static_cast<int32_t>(ch.clauses.size()) - 1);
}

}  // namespace Vorn
