// Runs of the default driver and the extraction of their interpolants.
//
// A run resets the module state, encodes the formulas (VornEncode.cpp) and
// alternates SAT solving with theory queries (VornLemmas.cpp) until the
// clause set is unsatisfiable.  The interpolant of a cut is then read off
// the SAT solver's proof as a graph of OR gates over SAT variables and lemma
// leaves.  A lemma leaf stands for a blocking lemma clause: it contributes
// that clause's theory interpolant where the clause's partition is the cut,
// and the lemma literals visible from the cut otherwise.  The gate graph can
// be as deep as the proof is long, so it is translated with an explicit stack.
//
// Gate literals and variables share one number line: the SAT layer numbers
// its gates from its own count of variable entries on.  The driver may have
// numbered atoms that never entered a clause (case splits), so the count of
// the instance, not the driver's, tells a gate from a variable.
//
// Finally the prefix literals are made true (an interpolant may mention the
// prefix literal of its own cut, whose meaning is the whole A side) and the
// result is simplified.
#include "Vorn.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "VornBstats.h"
#include "VornDebug.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "VornIntern.h"
#include "VornSimplify.h"
#include "sat_instance.h"

namespace Vorn {

using VornDag::PredKind;

namespace {

bool isNotFound(const VornFail::Fatal& f) { return f.is("Not_found"); }

// Destroys the run's SAT instance on every way out of the run.
struct InstanceGuard {
  Run& run;
  ~InstanceGuard() {
    if (run.sat) ml_sat_intf::ml_sat_instance_destroy(run.sat);
    run.sat = nullptr;
  }
};

void failInterp(const char* what, int n) {
  std::fflush(stdout);
  std::printf(what, n);
  std::fflush(stdout);
  throw VornFail::failure("interpolateCNF");
}

// A lemma leaf seen from the symmetric cut [i, i].  The clause of
// partition p is (not l(p-1)) or l(p) or its local literals, l(k) standing
// for the theory interpolant of cut k.  Seen from i, a clause of another
// partition is a B clause and counts as true.  The clause of partition i is
// an A clause: it keeps the literals that the B side also holds, which are
// its local literals whose atom occurs in another partition and the two
// interpolant literals, read as the interpolants they stand for.  Those are
// valid in the leaf only when they name no symbol, since the symbols of the
// cuts before and after i need not be shared by formula i and the rest; the
// symmetric mode needs formulas sharing no symbol, so every refutation gives
// such interpolants, and anything else is refused rather than read off wrong.
Predicate symmetricLeaf(Run& run, const LemmaEntry& e, int g, int32_t i) {
  if (e.part != i) return g < 0 ? VornDag::pFalse() : VornDag::pTrue();
  std::vector<Predicate> lits;
  for (Predicate side : {e.before, e.itp})
    if (!VornDag::PredicateOps::support(side).empty())
      throw VornFail::failure("symmetric interpolation: a lemma interpolant of partition " + std::to_string(i) +
                              " names a symbol");
  Predicate notBefore = VornDag::pNot(e.before);
  lits.push_back(notBefore);
  lits.push_back(e.itp);
  for (Predicate l : e.localLits) {
    Predicate a = litAtom(l);
    if (run.atomPartition.find(a) > i || run.atomLowest.find(a) < i) lits.push_back(l);
  }
  Predicate r = VornDag::pOr(lits);
  if (g < 0) r = VornDag::pNot(r);
  return r;
}

// The predicate of the interpolant of cut i.
Predicate nthInterp(Run& run, int32_t i) {
  DriverState& S = state();
  int32_t lo = S.symmetric ? i : policy().firstPartition;
  int root = ml_sat_intf::ml_sat_instance_pfpart(run.sat, lo, i);
  int zero = ml_sat_intf::ml_sat_instance_zero(run.sat);
  int one = ml_sat_intf::ml_sat_instance_one(run.sat);
  int64_t vars = static_cast<int64_t>(run.sat->variables.size());
  // The gates of this cut are numbered vars, vars + 1, ...: the memo is an
  // array with one slot per gate and sign.
  std::vector<Predicate>& memo = run.gateMemo;
  memo.assign(2 * run.sat->gates_array.size(), Predicate{});
  auto slot = [&](int g) -> Predicate& {
    int64_t v = g < 0 ? -static_cast<int64_t>(g) : g;
    return memo[static_cast<size_t>(2 * (v - vars) + (g < 0 ? 1 : 0))];
  };
  // The atoms of the variables and the partitions of the lemmas' local
  // literals no longer change once the clause set is unsatisfiable: they are
  // read into arrays at the first cut.
  if (run.atoms.size() != static_cast<size_t>(vars)) {
    run.atoms.assign(static_cast<size_t>(vars), Predicate{});
    for (int64_t v = 1; v < vars; v++)
      if (const Predicate* a = S.var_atom.find_opt(static_cast<int32_t>(v))) run.atoms[static_cast<size_t>(v)] = *a;
  }
  // Leaves repeat from cut to cut: the negation of a leaf, and the empty
  // disjunction, are built once per run and then taken from the run's
  // tables (building them again would only find the same nodes).
  auto negation = [&](Predicate p) {
    size_t k = static_cast<size_t>(p.id());
    if (k >= run.negations.size()) run.negations.resize(k + 1);
    Predicate& n = run.negations[k];
    if (n.is_null()) n = VornDag::pNot(p);
    return n;
  };
  auto disjunction = [&](const std::vector<Predicate>& l) {
    if (!l.empty()) return VornDag::pOr(l);
    if (run.emptyOr.is_null()) run.emptyOr = VornDag::pOr(l);
    return run.emptyOr;
  };

  // Literal of a variable or constant, translated at once; nullopt for a gate.
  auto leaf = [&](int g) -> std::optional<Predicate> {
    if (g == zero) return VornDag::pFalse();
    if (g == one) return VornDag::pTrue();
    int v = g < 0 ? -g : g;
    if (v >= vars) return std::nullopt;
    Predicate a = run.atoms[static_cast<size_t>(v)];
    if (a.is_null()) failInterp("Unrecognized variable: %d\n", v);
    if (g < 0) return negation(a);
    return a;
  };
  // A lemma leaf seen from cut i.
  auto lemmaLeaf = [&](int g, int clause) -> Predicate {
    LemmaEntry* e = run.lemmaInfo.find_opt(clause);
    if (!e) failInterp("Unrecognized blocking clause: %d\n", clause);
    if (S.symmetric && policy().symmetricLeaves) return symmetricLeaf(run, *e, g, i);
    if (e->part < 0) {
      // A lemma of no partition carries the theory interpolant of every cut.
      // A literal that the interpolant read on the A side of this cut, but
      // whose atom a later lemma placed after it, is shared here: the leaf
      // keeps it, as the leaf of a lemma chain keeps its shared literals.
      Predicate r = e->itps.at(static_cast<size_t>(i));
      std::vector<Predicate> late;
      for (size_t k = 0; k < e->localLits.size(); k++)
        if (e->localParts[k] <= i && run.noted.find(litAtom(e->localLits[k])) > i) late.push_back(e->localLits[k]);
      if (!late.empty()) {
        late.insert(late.begin(), r);
        r = VornDag::pOr(late);
      }
      if (g < 0) r = VornDag::pNot(r);
      return r;
    }
    if (e->part > i) {  // a B clause: true
      Predicate t = VornDag::pTrue();
      return g < 0 ? negation(t) : t;
    }
    if (e->localParts.size() != e->localLits.size()) {
      e->localParts.clear();
      for (Predicate l : e->localLits) e->localParts.push_back(run.atomPartition.find(litAtom(l)));
    }
    std::vector<Predicate> loc;
    for (size_t k = 0; k < e->localLits.size(); k++)
      if (e->localParts[k] > i) loc.push_back(e->localLits[k]);
    Predicate r;
    if (e->part < i) {
      r = disjunction(loc);
    } else {  // the clause of partition i
      loc.insert(loc.begin(), e->itp);
      r = VornDag::pOr(loc);
    }
    if (g < 0) r = negation(r);
    return r;
  };
  // The translation of g when its inputs are done; nullopt after pushing them.
  std::vector<int> stack;
  auto value = [&](int g) -> std::optional<Predicate> {
    if (auto l = leaf(g)) return l;
    if (Predicate m = slot(g); !m.is_null()) return m;
    return std::nullopt;
  };
  if (auto l = leaf(root)) return *l;
  stack.push_back(root);
  while (!stack.empty()) {
    int g = stack.back();
    if (!slot(g).is_null()) {
      stack.pop_back();
      continue;
    }
    int v = g < 0 ? -g : g;
    int left = ml_sat_intf::ml_sat_instance_left_arg(run.sat, v);
    int right = ml_sat_intf::ml_sat_instance_right_arg(run.sat, v);
    Predicate r;
    if (left == 0) {
      r = lemmaLeaf(g, right);
    } else {
      int sl = g < 0 ? -left : left;
      int sr = g < 0 ? -right : right;
      std::optional<Predicate> tr = value(sr);
      std::optional<Predicate> tl = value(sl);
      if (!tr || !tl) {
        if (!tl) stack.push_back(sl);
        if (!tr) stack.push_back(sr);
        continue;
      }
      // Leaves are rebuilt here, right input first, as the translation reads them.
      Predicate pr = *value(sr);
      Predicate pl = *value(sl);
      r = g < 0 ? VornDag::pAnd({pl, pr}) : VornDag::pOr({pl, pr});
    }
    slot(g) = r;
    stack.pop_back();
  }
  return slot(root);
}

// I with the literal p made true: the term layer's map with q -> (q = atom ?
// by : q) on predicates and the identity on expressions.
Predicate atomSubstMap(Predicate itp, Predicate atom, Predicate by) {
  return VornDag::PredicateOps::map([&](Predicate q) { return q == atom ? by : q; },
                                    [](VornDag::Expression e) { return e; }, itp);
}

struct IdHash {
  uint64_t operator()(int32_t k) const { return VornIntern::mix(0x55, static_cast<uint32_t>(k)); }
};

// The same rewrite for the interpolants of one run, done directly: the map
// rebuilds every node bottom-up, predicates in their list order, the
// conclusion of an implication before its premise, and only an atom can
// turn into the constant.  An expression without if-then-else holds no
// predicate, so it maps to itself and is not walked; a node whose children
// come back unchanged is itself.  Anything else (a quantifier, an
// if-then-else) is left to the map, which reads the whole interpolant again
// and meets the nodes made here first, in the same order.
struct PrefixSubst {
  VornIntern::FlatMap<int32_t, Predicate, IdHash> memo;  // predicate id -> its rewrite, for one interpolant
  VornIntern::FlatMap<int32_t, bool, IdHash> ites;       // expression id -> whether it holds an if-then-else
  struct Frame {
    Predicate p;    // the node being rebuilt
    uint32_t next;  // its next child
    size_t base;    // where its rewritten children start in `done`
  };
  std::vector<Frame> stack;
  std::vector<Predicate> done;

  bool holdsIte(VornDag::Expression root) {
    if (bool* known = ites.find(root.id())) return *known;
    bool found = false;
    std::vector<VornDag::Expression> st{root};
    while (!st.empty() && !found) {
      VornDag::Expression e = st.back();
      st.pop_back();
      if (bool* known = ites.find(e.id())) {
        found = *known;
        continue;
      }
      switch (e.kind()) {
        case VornDag::ExprKind::Ite: found = true; break;
        case VornDag::ExprKind::Application:
        case VornDag::ExprKind::Sum:
          for (VornDag::Expression a : e.args()) st.push_back(a);
          break;
        case VornDag::ExprKind::Coeff: st.push_back(e.operand()); break;
        default: break;
      }
    }
    ites.insert(root.id(), found);
    return found;
  }

  static uint32_t children(Predicate p) {
    switch (p.kind()) {
      case PredKind::And:
      case PredKind::Or: return static_cast<uint32_t>(p.list().size());
      case PredKind::Not: return 1;
      case PredKind::Implies: return 2;
      default: return 0;
    }
  }
  static Predicate child(Predicate p, uint32_t i) {
    switch (p.kind()) {
      case PredKind::Not: return p.operand();
      case PredKind::Implies: return i == 0 ? p.conclusion() : p.premise();
      default: return p.list()[i];
    }
  }

  // The rewrite of a node without predicate children; false when the map must do it.
  bool leaf(Predicate q, Predicate atom, Predicate by, Predicate* r) {
    switch (q.kind()) {
      case PredKind::Forall: return false;
      case PredKind::Equality:
      case PredKind::Leq:
        if (holdsIte(q.right()) || holdsIte(q.left())) return false;
        *r = q;
        return true;
      default: *r = q == atom ? by : q; return true;
    }
  }

  Predicate apply(Predicate itp, Predicate p) {
    Predicate atom = litAtom(p);
    Predicate by = p.kind() == PredKind::Not ? VornDag::pFalse() : VornDag::pTrue();
    memo.reset();
    stack.clear();
    done.clear();
    Predicate r;
    if (children(itp) == 0) {
      if (!leaf(itp, atom, by, &r)) return atomSubstMap(itp, atom, by);
      return r;
    }
    stack.push_back(Frame{itp, 0, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < children(f.p)) {
        Predicate c = child(f.p, f.next++);
        if (Predicate* known = memo.find(c.id())) {
          done.push_back(*known);
        } else if (children(c) == 0) {
          if (!leaf(c, atom, by, &r)) return atomSubstMap(itp, atom, by);
          memo.insert(c.id(), r);
          done.push_back(r);
        } else {
          stack.push_back(Frame{c, 0, done.size()});
        }
        continue;
      }
      Predicate q = f.p;
      size_t base = f.base;
      const Predicate* k = done.data() + base;
      size_t nk = done.size() - base;
      r = q;
      switch (q.kind()) {
        case PredKind::And:
        case PredKind::Or: {
          auto own = q.list();
          if (!std::equal(own.begin(), own.end(), k, k + nk)) {
            std::span<const Predicate> l(k, nk);
            r = q.kind() == PredKind::And ? VornDag::pAnd(l) : VornDag::pOr(l);
          }
          break;
        }
        case PredKind::Not:
          if (!(k[0] == q.operand())) r = VornDag::pNot(k[0]);
          break;
        default:  // Implies: conclusion first
          if (!(k[1] == q.premise() && k[0] == q.conclusion())) r = VornDag::pImplies(k[1], k[0]);
          break;
      }
      stack.pop_back();
      done.resize(base);
      memo.insert(q.id(), r);
      done.push_back(r);
    }
    return done.back();
  }
};

std::vector<Predicate> interpolateCNF(const Chain& chain) {
  DriverState& S = state();
  Run run;
  InstanceGuard guard{run};
  run.sat = ml_sat_intf::ml_sat_instance_new(S.var_count);
  try {
    VornBstats::time("setup", [&] { setup(run, chain); });
    if (policy().loaded) policy().loaded(run);
    for (;;) {
      bool model = VornBstats::time("solve", [&] { return ml_sat_intf::ml_sat_instance_solve(run.sat); });
      if (!model) break;
      run.prover_calls++;
      std::vector<int> blocking = ml_sat_intf::ml_sat_instance_blocking_clause(run.sat);
      try {
        VornBstats::time("queryClause", [&] { policy().query(run, blocking); });
      } catch (const SplitPart& sp) {
        caseSplit(run, sp.atom, sp.part);
      } catch (const VornFail::Fatal& e) {
        if (isNotFound(e)) throw VornFail::failure("Not_found in Vorn.queryClause");
        throw;
      }
    }
    int proved = ml_sat_intf::ml_sat_instance_get_proved_clause_id(run.sat);
    ml_sat_intf::ml_sat_instance_get_clause(run.sat, proved);
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in InterpolateCNF");
    throw;
  } catch (...) {
    // The driver's satisfiable outcome leaves here.
    if (run.satisfiable && !policy().noStats && (VornDebug::flag || policy().alwaysStats)) {
      std::fflush(stdout);
      std::printf("SAT! Prover calls: %d \n", run.prover_calls);
      std::fflush(stdout);
    }
    throw;
  }
  if (!policy().noStats && (VornDebug::flag || policy().alwaysStats)) {
    std::fflush(stdout);
    std::printf("UNSAT! Prover calls: %d \n", run.prover_calls);
    std::fflush(stdout);
    std::printf("case splits: %d\n", static_cast<int>(S.case_splits.size()));
    std::fflush(stdout);
  }
  int32_t m = S.symmetric ? S.formula_count : S.formula_count - 1;
  std::vector<Predicate> itps;
  for (int32_t i = 0; i < m; i++) {
    Predicate t = VornBstats::time("nthInterp", [&] { return nthInterp(run, i); });
    Predicate itp = VornDag::pAnd({t});
    itps.push_back(itp);
  }
  return itps;
}

void reset(const std::vector<Predicate>& formulas, bool symm, bool ints) {
  DriverState& S = state();
  S.var_count = 0;
  S.atom_var.clear();
  S.var_atom.clear();
  S.case_splits.clear();
  S.theory_lemmas.clear();
  S.theory_disjoint = is_theory_disjoint(formulas, !policy().silentSharing);
  S.symmetric = symm;
  S.consistent_cubes.clear();
  S.formula_count = static_cast<int32_t>(formulas.size());
  S.integer_mode = ints;
}

// The default driver's state.
DriverState& defaultState() {
  static DriverState S;
  return S;
}
int32_t defaultFreshCounter = 0;  // its "$" counter: never reset, names grow over all runs

// The default driver raises `Vorn.SAT`.
void raiseDefault(std::vector<Predicate> literals, VornDag::Model model) {
  throw SAT{std::move(literals), std::move(model)};
}

std::pair<int, int> samePlace(int line, int col) { return {line, col}; }

const Policy defaultPolicy{.state = defaultState,
                           .freshCounter = &defaultFreshCounter,
                           .limitSharedConstants = false,
                           .alwaysStats = false,
                           .firstPartition = 0,
                           .source = "vorn",
                           .place = samePlace,
                           .satisfiable = raiseDefault,
                           .lemma = lemmaChain,
                           .query = queryClause,
                           .loaded = nullptr,
                           .nameTaken = nullptr,
                           .silentSharing = false,
                           .noStats = false,
                           .symmetricLeaves = false};

const Policy* active = &defaultPolicy;  // the driver of the run in progress

}  // namespace

const Policy& policy() { return *active; }

Running::Running(const Policy& p) : previous(active) { active = &p; }
Running::~Running() { active = previous; }

VornFail::Fatal matchFailure(int line, int col) {
  auto [l, c] = policy().place(line, col);
  return VornFail::match_failure(policy().source, l, c);
}

std::vector<Predicate> interpolateN_in_theory(const std::vector<Predicate>& formulas, bool symmetric, bool integer) {
  return run(defaultPolicy, formulas, symmetric, integer);
}

std::vector<Predicate> run(const Policy& driver, const std::vector<Predicate>& formulas, bool symmetric,
                           bool integer) {
  Running running(driver);
  try {
    reset(formulas, symmetric, integer);
    DriverState& S = state();
    if (symmetric && !S.theory_disjoint)
      throw VornFail::failure("symmetric interpolation allowed only for disjoint formulas");
    Chain chain = prefixChain(formulas);
    std::vector<Predicate> itps = VornBstats::time("interpCNF", [&] { return interpolateCNF(chain); });
    size_t n = formulas.size();
    PrefixSubst subst;
    for (size_t i = 0; i < itps.size(); i++) {
      if (!symmetric) {
        itps[i] = subst.apply(itps[i], chain.prefix[i]);
      } else {
        if (i + 1 < n) itps[i] = subst.apply(itps[i], chain.prefix[i]);
        if (i > 0) itps[i] = subst.apply(itps[i], chain.prefix[i - 1]);
      }
    }
    // Neighbouring interpolants share parts: each is simplified with the
    // memo of the one before at hand.  Two memos take turns, so their
    // storage, grown to the largest interpolant, is reused.
    VornSimplify::Memo memos[2];
    for (size_t i = 0; i < itps.size(); i++) {
      VornSimplify::Memo& cur = memos[i % 2];
      cur.reset();
      Predicate s = VornSimplify::simplify(itps[i], cur, i > 0 ? &memos[(i + 1) % 2] : nullptr);
      itps[i] = s;
    }
    return itps;
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in Vorn.interpolateN");
    throw;
  }
}

std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas) {
  return VornBstats::time("interp", [&] { return interpolateN_in_theory(formulas, false, true); });
}

std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas) {
  return VornBstats::time("interp", [&] { return interpolateN_in_theory(formulas, true, true); });
}

Predicate interpolate(Predicate a, Predicate b) {
  std::vector<Predicate> r = interpolateN({a, b});
  return r.at(0);
}

std::vector<std::vector<Predicate>> theoryClauses() { return theoryClausesOf(defaultState()); }

std::vector<std::vector<Predicate>> theoryClausesOf(const DriverState& S) {
  return theoryClausesOf(S.formula_count, S.theory_lemmas);
}

std::vector<std::vector<Predicate>> theoryClausesOf(int32_t n, const VornDag::PredicateOps::Table<int32_t>& lemmas) {
  std::vector<std::vector<Predicate>> lists(static_cast<size_t>(n));
  // Each list holds its clauses latest in iteration order first: appended, then reversed.
  lemmas.iter([&](Predicate clause, int32_t p) { lists[static_cast<size_t>(p)].push_back(clause); });
  for (auto& l : lists) std::reverse(l.begin(), l.end());
  return lists;
}

}  // namespace Vorn
