// Lemma loop of the default driver: from a SAT model to lemma clauses.
//
// Each model of the clause set is turned into a cube: the theory literals of
// its blocking clause, plus the current values of the case-split atoms.
// Negated inequalities are rewritten first, because the arithmetic solvers
// take only a <= b: over the integers not(a <= b) is b + 1 <= a, over the
// rationals it is b <= a together with not(a = b).  Every cube literal keeps
// its origin, the blocking-clause literal it came from, so that lemmas are
// written in the clause set's own atoms.
//
// When formulas share symbols, a refutation of the whole cube becomes a chain
// of lemma clauses, one per partition, linked by definitional literals of
// the theory interpolants of the cuts.  Resolving the chain gives back the
// full lemma, and each link mentions only its own partition's literals and
// the interpolants on either side, so the SAT layer can interpolate through
// it; the lemma leaves carry the theory interpolants for the extraction.
// When the formulas share nothing, each partition's part of the cube is
// refuted on its own and its proof becomes ordinary clauses of that
// partition, one per proof step; that walk over the proof is shared with
// the incremental driver, which links hypotheses and adds clauses its own way.
//
// A consistent cube ends the run with the satisfiable outcome, carrying the
// propositional literals of the model and the refuter's model of the cube.
#include <algorithm>
#include <cstdio>
#include <new>

#include "VornBstats.h"
#include "Vorn.h"
#include "VornDebug.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "VornInterpolate2.h"
#include "VornLinear.h"
#include "VornSimplify.h"
#include "VornTheoremProver.h"

namespace Vorn {

using VornDag::ExprKind;
using VornDag::Num;
using VornDag::PredKind;
using VornDag::pNot;
using VornDag::pOr;
using VornProof::Rule;

namespace {

using PTable = VornDag::PredicateOps::Table<Predicate>;
using Cex = std::vector<std::pair<Expression, Num>>;

bool isNotFound(const VornFail::Fatal& f) { return f.is("Not_found"); }

// Options rows of the cube refuter.
VornTheoremProver::QueryOptions withModel(bool limitConstants = false) {
  VornTheoremProver::QueryOptions o;
  o.limit_constants = limitConstants;
  o.keep_model = true;
  o.skip_model = false;
  o.integer_solver = state().integer_mode;
  return o;
}

VornTheoremProver::QueryOptions withoutModel() {
  VornTheoremProver::QueryOptions o = withModel();
  o.skip_model = true;
  return o;
}

std::vector<Predicate> elimNegLeqInt(Predicate cube, PTable& origin) {
  if (cube.kind() != PredKind::And) throw matchFailure(312, 4);
  std::vector<Predicate> out;
  for (Predicate x : cube.list()) {
    if (x.kind() == PredKind::Not && x.operand().kind() == PredKind::Leq) {
      Predicate leq = x.operand();
      Expression one = VornDag::eConstant(Num(1));
      Expression lhs = VornBstats::time("elimNegLeq:comb", [&] { return VornLinear::comb(1, leq.right(), 1, one); });
      Predicate y = VornDag::pLeq(lhs, leq.left());
      origin.add(y, x);
      out.push_back(y);
    } else {
      origin.add(x, x);
      out.push_back(x);
    }
  }
  return out;
}

std::vector<Predicate> elimNegLeqRat(Predicate cube, PTable& origin) {
  if (cube.kind() != PredKind::And) throw matchFailure(356, 23);
  std::vector<Predicate> out;
  for (Predicate x : cube.list()) {
    if (x.kind() == PredKind::Not && x.operand().kind() == PredKind::Leq) {
      Predicate leq = x.operand();
      Predicate ge = VornDag::pLeq(leq.right(), leq.left());
      Predicate eq = VornDag::pEquality(leq.left(), leq.right());
      Predicate ne = pNot(eq);
      origin.add(ge, x);
      origin.add(ne, x);
      out.push_back(ge);
      out.push_back(ne);
    } else {
      origin.add(x, x);
      out.push_back(x);
    }
  }
  return out;
}

}  // namespace

Cube get_cube(Run& run, const std::vector<int>& blocking, const std::vector<Predicate>* splitLits) {
  DriverState& S = state();
  Cube c;
  VornBstats::time("get_cube", [&] {
    Predicate raw = VornBstats::time("satClauseToCube", [&] {
      std::vector<Predicate> lits;
      for (int l : blocking) {
        Predicate a = S.var_atom.find(l < 0 ? -l : l);
        if (a.kind() == PredKind::Atom) continue;
        if (l > 0) {
          Predicate n = pNot(a);
          lits.push_back(n);
        } else {
          lits.push_back(a);
        }
      }
      if (splitLits) lits.insert(lits.end(), splitLits->begin(), splitLits->end());
      for (size_t k = splitLits ? 0 : S.case_splits.size(); k-- > 0;) {
        int32_t v = S.case_splits[k];
        Predicate a = S.var_atom.find(v);
        if (ml_sat_intf::ml_sat_instance_value(run.sat, v)) {
          lits.push_back(a);
        } else {
          Predicate n = pNot(a);
          lits.push_back(n);
        }
      }
      return VornDag::pAnd(lits);
    });
    c.cube = VornBstats::time("elimNegLeq", [&] {
      std::vector<Predicate> l = S.integer_mode ? elimNegLeqInt(raw, c.origin) : elimNegLeqRat(raw, c.origin);
      return VornDag::pAnd(l);
    });
  });
  return c;
}

int32_t partOf(Run& run, const Cube& c, Predicate x) { return run.atomPartition.find(litAtom(c.origin.find(x))); }

namespace {

template <class F>
Proof refuteCube(Predicate cube, int32_t k, F&& f, const VornTheoremProver::QueryOptions& opts) {
  if (cube.kind() != PredKind::And) throw matchFailure(291, 6);
  VornDag::PredicateOps::Table<int> index(251);
  for (Predicate x : cube.list()) {
    int32_t p;
    try {
      p = f(x);
    } catch (const VornFail::Fatal& e) {
      if (isNotFound(e)) throw VornFail::failure("refuteCube: unknown atom");
      throw;
    }
    index.add(x, p);
  }
  Predicate no = VornDag::pFalse();
  Predicate imp = VornDag::pImplies(cube, no);
  try {
    return VornBstats::time("query", [&] { return VornTheoremProver::query(imp, {k, index}, opts); });
  } catch (const VornTheoremProver::Failed&) {
    throw TheorySAT{VornTheoremProver::counterexample()};
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in THeoremProver.query");
    throw;
  }
}

// The propositional literals of the model behind a blocking clause.
std::vector<Predicate> satClauseToAPCube(const std::vector<int>& blocking) {
  DriverState& S = state();
  std::vector<Predicate> r;
  for (int l : blocking) {
    Predicate a = S.var_atom.find(l < 0 ? -l : l);
    if (a.kind() != PredKind::Atom) continue;
    if (l > 0) {
      Predicate n = pNot(a);
      r.push_back(n);
    } else {
      r.push_back(a);
    }
  }
  return r;
}

// The refuter checks the model of a consistent cube against every cube
// literal (and for integrality in integer mode) before it reports the cube
// consistent, and fails plainly when no model holds; so the outcome raised
// here always comes with a model of the cube.  Each driver raises its own.
[[noreturn]] void raiseSAT(Run& run, const std::vector<int>& blocking, const Cex& cex) {
  run.satisfiable = true;
  std::vector<Predicate> lits = satClauseToAPCube(blocking);
  VornDag::Model model = concretizeModel(cex);
  policy().satisfiable(std::move(lits), std::move(model));
  throw VornFail::failure("satisfiable outcome not raised");
}

// The distinct hypotheses of a proof, premises first to last, depth first.
std::vector<Predicate> hypotheses(Proof root) {
  VornProof::ProofTable<bool> seen(251);
  VornDag::PredicateOps::Table<bool> listed(251);
  std::vector<Predicate> r;
  std::vector<Proof> stack{root};
  while (!stack.empty()) {
    Proof p = stack.back();
    stack.pop_back();
    if (seen.mem(p)) continue;
    seen.add(p, true);
    if (p.rule() == Rule::NegLeqInt) throw matchFailure(452, 5);
    if (p.rule() == Rule::Hypothesis) {
      if (!listed.mem(p.literal())) {
        listed.add(p.literal(), true);
        r.push_back(p.literal());
      }
      continue;
    }
    auto ps = p.premises();
    for (size_t i = ps.size(); i-- > 0;) stack.push_back(ps[i]);
  }
  return r;
}

void printAll(const std::vector<Predicate>& clits) {
  Predicate all = VornDag::pAnd(clits);
  std::fflush(stdout);
  std::printf("all literals: \n%s\n", VornDag::string_of_predicate(all).c_str());
  std::fflush(stdout);
}

// An interpolant that is a literal (or the negation of one) is wrapped, so
// that it too gets a definitional atom of its own.
Predicate protect(Predicate itp) {
  Predicate q = itp.kind() == PredKind::Not ? itp.operand() : itp;
  bool atom = q.kind() != PredKind::True && q.kind() != PredKind::False && q.kind() != PredKind::And &&
              q.kind() != PredKind::Or && q.kind() != PredKind::Not;
  if (atom || q.kind() == PredKind::Not) return VornDag::pAnd({itp});
  return itp;
}

}  // namespace

std::vector<Predicate> lemmaLiterals(Run& run, const Cube& c, const std::vector<Predicate>& clits) {
  std::vector<Predicate> lemma;
  for (Predicate x : clits) {
    const Predicate* o = c.origin.find_opt(x);
    if (!o) {
      std::fflush(stdout);
      std::printf("bad literal: \n%s\n", VornDag::string_of_predicate(x).c_str());
      printAll(clits);
      throw VornFail::failure("Not_found in Vorn.queryClause:itps:localLits:v");
    }
    Predicate a = litAtom(*o);
    if (!run.atomPartition.mem(a)) {
      std::fflush(stdout);
      std::printf("bad literal: \n%s\n", VornDag::string_of_predicate(a).c_str());
      printAll(clits);
      throw VornFail::failure("Not_found in Vorn.queryClause:itps:localLits: <= j ");
    }
    Predicate l = litNot(*o);
    lemma.push_back(l);
  }
  return lemma;
}

namespace {

// The lemma literals and the theory interpolants of every cut of a
// refutation of the whole cube.
Refutation refutation(Run& run, const Cube& c, Proof proof) {
  DriverState& S = state();
  int32_t n = S.formula_count;
  std::vector<Predicate> clits;
  try {
    clits = hypotheses(proof);
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in Vorn.queryClause:clits");
    throw;
  }
  std::vector<Predicate> lemma = lemmaLiterals(run, c, clits);
  std::vector<int32_t> parts;
  for (Predicate l : lemma) parts.push_back(run.atomPartition.find(litAtom(l)));
  std::vector<Predicate> itps;
  try {
    // Cut t puts the hypotheses of partitions <= t on the A side; one
    // interpolator serves every cut.  The interpolants of neighbouring cuts
    // share most of their parts, so the cuts share one simplifier memo.
    if (n > 1) {
      // The whole cube, for a proof through a term none of its hypotheses holds.
      auto cube = [&run, &c] {
        std::vector<std::pair<Predicate, int>> lits;
        for (Predicate x : c.cube.list()) lits.emplace_back(x, partOf(run, c, x));
        return lits;
      };
      VornInterpolate2::Interpolator ctx =
          VornInterpolate2::create_cuts(clits, std::vector<int>(parts.begin(), parts.end()), proof, cube);
      VornSimplify::Memo simplified;
      itps = VornInterpolate2::interpolate_cuts(ctx, n - 1,
                                                [&](Predicate raw) { return VornSimplify::simplify(raw, simplified); });
    }
  } catch (const VornFail::Fatal& e) {
    if (!isNotFound(e)) throw;
    printAll(clits);
    throw VornFail::failure("Not_found in Vorn.queryClause:itps");
  }
  return Refutation{std::move(lemma), std::move(itps), std::move(parts)};
}

// A failure of machine-integer arithmetic ("<where>: integer overflow").
bool isOverflow(const VornFail::Fatal& f) {
  return f.is("Failure") && f.args.ends_with(": integer overflow\")");
}

// A refutation of the whole cube, with or without the limit on constants.
Proof refuteWhole(Run& run, const Cube& c, bool limitConstants) {
  return refuteCube(c.cube, state().formula_count, [&](Predicate x) { return partOf(run, c, x); },
                    withModel(limitConstants));
}

// With limited constants, a pass may refute the cube through bounds it had
// to clamp: the refutation then rests on the bounds' full constants, and
// reading interpolants off it can take sums beyond the machine integers,
// where a later pass could have found one with small constants.  Such a
// cube is refuted once more without a limit, as the default driver refutes
// it, and the interpolants are read off that refutation.  When that does not
// give them either, the first failure stands.
Refutation refutationUnlimited(Run& run, const Cube& c, const VornFail::Fatal& first) {
  try {
    Proof proof = refuteWhole(run, c, false);
    return refutation(run, c, proof);
  } catch (const std::bad_alloc&) {
    throw;  // memory runs out: the run's memory answer, not the first failure
  } catch (...) {
    throw first;
  }
}

}  // namespace

// The lemma chain of a refutation of the whole cube: one blocking clause per
// partition, linked by definitional literals of the interpolants.
void lemmaChain(Run& run, const Refutation& r) {
  int32_t n = state().formula_count;
  const std::vector<Predicate>& lemma = r.lemma;
  std::vector<Predicate> itps = r.itps;
  itps.push_back(VornDag::pFalse());
  Predicate prev = VornDag::pTrue();
  for (int32_t p = 0; p < n; p++) {
    std::vector<Predicate> local;
    for (Predicate l : lemma)
      if (run.atomPartition.find(litAtom(l)) == p) local.push_back(l);
    Predicate lit = VornDag::pFalse();
    if (itps[p].kind() != PredKind::False) {
      Predicate guarded = protect(itps[p]);
      auto [l, defs] = toCNF(guarded);
      addClauses(run, defs, p + 1);
      lit = l;
    }
    std::vector<Predicate> lits;
    if (prev.kind() != PredKind::True) {
      Predicate np = litNot(prev);
      lits.push_back(np);
    }
    if (lit.kind() != PredKind::False) lits.push_back(lit);
    lits.insert(lits.end(), local.begin(), local.end());
    Predicate clause = pOr(lits);
    int id = addClause(run, clause, p);
    ml_sat_intf::ml_sat_instance_set_clause_blocking(run.sat, id);
    run.lemmaInfo.add(id, LemmaEntry{p, itps[p], p == 0 ? VornDag::pTrue() : itps[p - 1], local, {}, {}});
    prev = lit;
  }
}

namespace {

// Disjoint mode: a clause is added once per run and recorded for -t.
void add_clause(Run& run, int32_t j, const std::vector<Predicate>& lits) {
  Predicate clause = pOr(lits);
  DriverState& S = state();
  if (S.theory_lemmas.mem(clause)) return;
  S.theory_lemmas.add(clause, j);
  addClause(run, clause, j);
}

// Disjoint mode: one clause per step of a refutation of partition j's
// sub-cube; a hypothesis is linked to the blocking-clause literal it came from.
void pf_to_clauses2(Run& run, const Cube& c, int32_t j, Proof root) {
  StepClauses to{[&](Predicate d) {
                   const Predicate* o = c.origin.find_opt(d);
                   if (!o) throw VornFail::failure("pf_to_clauses2");
                   if (!(*o == d)) {
                     Predicate no = litNot(*o);
                     add_clause(run, j, {no, d});
                   }
                   return d;
                 },
                 [&](const std::vector<Predicate>& lits) { add_clause(run, j, lits); }};
  proofStepClauses(root, to);
}

// The partition of a case split on e1 <= e2.
int32_t splitPartition(Run& run, const Cube& c, Predicate atom) {
  if (atom.kind() != PredKind::Leq) throw matchFailure(710, 6);
  Expression e1 = atom.left(), e2 = atom.right();
  Predicate swapped = VornDag::pLeq(e2, e1);
  if (const Predicate* o = c.origin.find_opt(swapped)) {
    const int32_t* p = run.atomPartition.find_opt(litAtom(*o));
    if (!p) throw VornFail::failure("case split on atom in unknown partition");
    return *p;
  }
  Predicate eq21 = VornDag::pEquality(e2, e1);
  if (const int32_t* p = run.atomPartition.find_opt(eq21)) return *p;
  Predicate eq12 = VornDag::pEquality(e1, e2);
  if (const int32_t* p = run.atomPartition.find_opt(eq12)) return *p;
  throw VornFail::failure("case split on unknown atom");
}

void queryShared(Run& run, const std::vector<int>& blocking, const Cube& c) {
  Proof proof;
  try {
    proof = refuteWhole(run, c, policy().limitSharedConstants);
  } catch (const TheorySAT& m) {
    raiseSAT(run, blocking, m.counterexample);
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in Vorn.refuteCube");
    throw;
  }
  Refutation r;
  try {
    r = refutation(run, c, proof);
  } catch (const VornFail::Fatal& e) {
    if (!policy().limitSharedConstants || !isOverflow(e)) throw;
    r = refutationUnlimited(run, c, e);
  }
  policy().lemma(run, r);
}

void queryDisjoint(Run& run, const std::vector<int>& blocking, const Cube& c) {
  DriverState& S = state();
  int32_t n = S.formula_count;
  std::vector<std::vector<Predicate>> parts(static_cast<size_t>(n));
  VornBstats::time("partition_lits", [&] {
    if (c.cube.kind() != PredKind::And) throw matchFailure(683, 52);
    // Each part lists its literals latest first: appended, then reversed.
    for (Predicate x : c.cube.list()) parts[static_cast<size_t>(partOf(run, c, x))].push_back(x);
    for (auto& l : parts) std::reverse(l.begin(), l.end());
  });
  bool refuted = false;
  for (int32_t j = 0; j < n; j++) {
    std::vector<Predicate> sorted = parts[static_cast<size_t>(j)];
    std::stable_sort(sorted.begin(), sorted.end(), [](Predicate a, Predicate b) { return a.id() < b.id(); });
    Predicate key = VornDag::pAnd(sorted);
    if (S.consistent_cubes.mem(key)) continue;
    Predicate sub = VornDag::pAnd(parts[static_cast<size_t>(j)]);
    try {
      Proof proof = refuteCube(sub, 1, [](Predicate) { return 0; }, withoutModel());
      VornBstats::time("pf_to_clauses", [&] { pf_to_clauses2(run, c, j, proof); });
      refuted = true;
    } catch (const TheorySAT&) {
      S.consistent_cubes.add(key, true);
    }
  }
  if (refuted) return;
  try {
    refuteCube(c.cube, n, [&](Predicate x) { return partOf(run, c, x); }, withModel());
  } catch (const TheorySAT& m) {
    raiseSAT(run, blocking, m.counterexample);
  }
  throw VornFail::failure("should have been consistent");
}

}  // namespace

void proofStepClauses(Proof root, const StepClauses& to) {
  VornProof::ProofTable<Predicate> derived(251);
  auto eqShape = [](Predicate r, int line, int col) {
    if (r.kind() != PredKind::Equality) throw matchFailure(line, col);
  };
  std::vector<std::pair<Proof, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [p, ready] = stack.back();
    stack.pop_back();
    if (derived.mem(p)) continue;
    auto ps = p.premises();
    if (!ready) {
      if (p.rule() == Rule::NegLeqInt) throw matchFailure(600, 4);
      // Every premise is walked, the disequality of a contradiction too: in
      // rational mode it may stand for a rewritten not (a <= b), and meeting
      // it adds the clause that ties it to the model's literal.  Without
      // that clause nothing blocks the model, which comes back for ever.
      stack.push_back({p, true});
      for (size_t i = ps.size(); i-- > 0;)
        if (!derived.mem(ps[i])) stack.push_back({ps[i], false});
      continue;
    }
    auto r = [&](size_t i) { return derived.find(ps[i]); };
    Predicate d;
    switch (p.rule()) {
      case Rule::Hypothesis: d = to.hypothesis(p.literal()); break;
      case Rule::EqRefl:
        d = VornDag::pEquality(p.expr(), p.expr());
        to.add({d});
        break;
      case Rule::EqSymm: {
        Predicate r1 = r(0);
        eqShape(r1, 612, 11);
        d = VornDag::pEquality(r1.right(), r1.left());
        Predicate n1 = litNot(r1);
        to.add({n1, d});
        break;
      }
      case Rule::EqTrans: {
        Predicate r1 = r(0), r2 = r(1);
        eqShape(r1, 616, 11);
        eqShape(r2, 617, 11);
        if (!(r1.right() == r2.left())) throw VornFail::failure("proof error");
        d = VornDag::pEquality(r1.left(), r2.right());
        Predicate n1 = litNot(r1);
        Predicate n2 = litNot(r2);
        to.add({n1, n2, d});
        break;
      }
      case Rule::EqCong: {
        std::vector<Expression> as, bs;
        for (size_t i = 0; i < ps.size(); i++) {
          Predicate ri = r(i);
          eqShape(ri, 623, 27);
          as.push_back(ri.left());
          bs.push_back(ri.right());
        }
        Expression fa = VornDag::eApplication(p.symbol(), as);
        Expression fb = VornDag::eApplication(p.symbol(), bs);
        d = VornDag::pEquality(fa, fb);
        std::vector<Predicate> lits{d};
        for (size_t i = 0; i < ps.size(); i++) {
          Predicate ni = litNot(r(i));
          lits.push_back(ni);
        }
        to.add(lits);
        break;
      }
      case Rule::Contra: d = VornDag::pFalse(); break;
      case Rule::LeqRefl: {
        Expression z = VornDag::eZero();
        d = VornDag::pLeq(z, z);
        to.add({d});
        break;
      }
      case Rule::LeqLinear: {
        Predicate r1 = r(0), r2 = r(1);
        if (r1.kind() != PredKind::Leq || r2.kind() != PredKind::Leq) throw VornFail::failure("foo!");
        Expression d1 = VornLinear::comb(1, r1.right(), -1, r1.left());
        Expression d2 = VornLinear::comb(1, r2.right(), -1, r2.left());
        Expression s = VornLinear::comb(p.c1(), d1, p.c2(), d2);
        Expression z = VornDag::eZero();
        d = VornDag::pLeq(z, s);
        Predicate n1 = litNot(r1);
        Predicate n2 = litNot(r2);
        to.add({n1, n2, d});
        break;
      }
      case Rule::LeqRewrite: {
        Predicate r1 = r(0);
        d = p.literal();
        if (!(r1 == d)) {
          Predicate n1 = litNot(r1);
          to.add({n1, d});
        }
        break;
      }
      case Rule::EqLeq: {
        Predicate r1 = r(0), r2 = r(1);
        if (r1.kind() != PredKind::Leq) throw matchFailure(644, 11);
        if (r2.kind() != PredKind::Leq) throw matchFailure(645, 11);
        d = VornDag::pEquality(r1.right(), r1.left());
        Predicate n1 = litNot(r1);
        Predicate n2 = litNot(r2);
        to.add({n1, n2, d});
        break;
      }
      case Rule::ContraLeq: {
        d = r(0);
        Predicate n1 = litNot(d);
        to.add({n1});
        break;
      }
      case Rule::LeqEq: {
        Predicate r1 = r(0);
        eqShape(r1, 652, 11);
        d = VornDag::pLeq(r1.left(), r1.right());
        Predicate n1 = litNot(r1);
        to.add({n1, d});
        break;
      }
      case Rule::NegLeqInt: throw matchFailure(600, 4);
    }
    derived.add(p, d);
  }
  // A refutation whose root derives a literal (an inequality restated as
  // 0 <= -1, or a hypothesis that contradicts itself, such as z <= z - 2)
  // says that literal is false, whatever the root's rule: without the unit
  // clause nothing would block the model, which would come back for ever.
  Predicate top = derived.find(root);
  if (top.kind() != PredKind::False) {
    Predicate nr = litNot(top);
    to.add({nr});
  }
}

bool holdsIte(Predicate p) {
  // The rewrite rebuilds every node from the same parts, so it creates none.
  bool found = false;
  VornDag::PredicateOps::map([](Predicate q) { return q; },
                             [&](Expression e) {
                               if (e.kind() == ExprKind::Ite) found = true;
                               return e;
                             },
                             p);
  return found;
}

void queryClause(Run& run, const std::vector<int>& blocking) {
  Cube c = get_cube(run, blocking);
  try {
    if (state().theory_disjoint) queryDisjoint(run, blocking, c);
    else queryShared(run, blocking, c);
  } catch (const VornTheoremProver::Split& s) {
    int32_t p = splitPartition(run, c, s.atom);
    throw SplitPart{s.atom, p};
  }
}

void caseSplit(Run& run, Predicate atom, int32_t p) {
  int32_t* part = run.atomPartition.find_opt(atom);
  if (!part) run.atomPartition.add(atom, p);
  else if (*part < p) *part = p;
  int32_t* low = run.atomLowest.find_opt(atom);
  if (!low) run.atomLowest.add(atom, p);
  else if (*low > p) *low = p;
  int32_t v = varOf(atom);
  auto& cs = state().case_splits;
  cs.insert(cs.begin(), v);
}

VornDag::Model concretizeModel(const Cex& cex) {
  VornDag::ExpressionOps::Table<Num> values(251);
  for (const auto& [t, v] : cex) values.add(t, v);
  VornDag::ModelTermOps::Table<bool> produced(251);
  VornDag::Model r;
  for (const auto& [t, v] : cex) {
    VornDag::ModelTerm m;
    if (t.kind() == ExprKind::Variable) {
      m.kind = VornDag::ModelTerm::Symbol;
      m.name = t.name();
    } else if (t.kind() == ExprKind::Application) {
      m.kind = VornDag::ModelTerm::App;
      m.name = t.name();
      for (Expression a : t.args()) m.values.push_back(VornDag::eval(values, a));
    } else {
      throw matchFailure(264, 14);
    }
    if (produced.mem(m)) continue;
    produced.add(m, true);
    r.emplace_back(std::move(m), v);
  }
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace Vorn
