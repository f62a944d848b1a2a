// The incremental driver; see Vorn2.h.
//
// Every model of the clause set is checked as a whole: the values of all
// theory atoms form a cube for the cube refuter.  The refuter takes negated
// inequalities itself and keeps them as hypotheses of the proof, so a step
// clause links such a hypothesis to its integer reading b + 1 <= a.
//
// Formulas that share symbols get the lemma as a chain: partition i's clause
// holds its own negated hypotheses and the theory interpolants of the cuts
// on either side, so the propositional interpolant of a cut can pass
// through the lemma.  Formulas that share nothing get each partition's part
// of the cube refuted alone, and every step of that proof becomes a clause
// of the partition; a sub-cube found consistent is remembered with its
// model, so it is never refuted twice.  A part that holds over the
// rationals but gets no integer model from the refuter does not stop the
// other parts from being tried: when one of them is refuted the search goes
// on, as it does when the part is consistent.  Such a part is remembered with
// the refuter's failure as a consistent one is with its model: the same part
// comes back in every later model, and the refuter spends its whole search
// for an integer model on it each time.  Step clauses whose literals are
// constant comparisons are cleaned: a true one makes the clause useless, a
// false one is dropped from it.  A comparison that is an atom of the clause
// set is the exception: the SAT search does not know its value, so the
// clause that tells it must stay.
//
// Implications are asserted as the disjunctions they stand for, as the
// default driver encodes them: as opaque atoms they would reach the cube
// refuter, which knows nothing of them.
//
// An interpolant put back into clauses becomes atoms that later cubes hold.
// The simplifier resolves reads of array writes into if-then-else terms,
// which the cube refuter does not take, so such an interpolant goes back in
// its unsimplified form, which means the same and holds no such term.
//
// The driver runs the shared proof walk and failure naming of the default
// driver through its own policy record.
#include "Vorn2.h"

#include <algorithm>
#include <optional>

#include "VornBstats.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "VornInterpolate2.h"
#include "VornLinear.h"
#include "VornSimplify.h"
#include "VornTheoremProver.h"

namespace Vorn2 {

using VornDag::ExprKind;
using VornDag::PredKind;
using VornProof::Proof;

namespace {

using BoolInstance = VornBoolean::BoolInstance;
using LemmaTable = VornDag::PredicateOps::Table<int32_t>;

// A consistent cube: its model.
struct TheorySAT {
  Counterexample counterexample;  // the refuter's model of the cube
};

// The number of partitions and the lemmas of the last finished solve.
std::optional<std::pair<int32_t, std::shared_ptr<LemmaTable>>> last_run;

// The policy record: the shared steps' state (unused: an instance carries
// its own), failure places and outcome.
Vorn::DriverState& vorn2State() {
  static Vorn::DriverState S;
  return S;
}
int32_t unusedCounter = 0;  // no "$" atoms: the clause set numbers its definitions

[[noreturn]] void raise(std::vector<Predicate> literals, VornDag::Model model) {
  throw SAT{std::move(literals), std::move(model)};
}

// Places of the default driver's proof walk as this driver names them.
std::pair<int, int> place(int line, int col) {
  struct Moved {
    int line, col;    // place in the default driver
    int nline, ncol;  // place here
  };
  static const Moved moved[] = {{600, 4, 124, 4},   {612, 11, 136, 11}, {616, 11, 140, 11},
                                {617, 11, 141, 11}, {623, 27, 147, 27}, {624, 27, 148, 27},
                                {644, 11, 168, 11}, {645, 11, 169, 11}, {652, 11, 176, 11}};
  for (const Moved& m : moved)
    if (m.line == line && m.col == col) return {m.nline, m.ncol};
  return {line, col};
}

// No lemma step of a run: this driver's lemmas go into its instance.
const Vorn::Policy policy{.state = vorn2State,
                          .freshCounter = &unusedCounter,
                          .limitSharedConstants = false,
                          .alwaysStats = false,
                          .firstPartition = 0,
                          .source = "vorn2",
                          .place = place,
                          .satisfiable = raise,
                          .lemma = nullptr,
                          .query = nullptr,
                          .loaded = nullptr,
                          .nameTaken = nullptr,
                          .silentSharing = false,
                          .noStats = false,
                          .symmetricLeaves = false};

BoolInstance& boolOf(IncrementalInstance& inst) { return *inst.bool_instance; }

std::vector<std::vector<Predicate>> partition_lits(IncrementalInstance& inst, const std::vector<Predicate>& lits) {
  return Vorn2::partition_lits(boolOf(inst), inst.num_parts, lits);
}

Proof refute_cube(IncrementalInstance& inst, const std::vector<Predicate>& cube) {
  BoolInstance& b = boolOf(inst);
  VornTheoremProver::QueryOptions o;
  o.limit_constants = !inst.disjoint;
  o.keep_model = true;
  o.skip_model = false;
  o.integer_solver = true;
  VornTheoremProver::RefuteOrder order{inst.num_parts,
                                       [&b](Predicate l) { return b.atom_parts.find(litAtom(l)); }};
  try {
    return VornBstats::time("refute", [&] { return VornTheoremProver::refute(cube, order, o); });
  } catch (const VornTheoremProver::Failed&) {
    throw TheorySAT{VornTheoremProver::counterexample()};
  }
}

Proof refute_cube_cached(IncrementalInstance& inst, const std::vector<Predicate>& cube) {
  std::vector<Predicate> sorted = cube;
  std::stable_sort(sorted.begin(), sorted.end(), [](Predicate a, Predicate b) { return a.id() < b.id(); });
  Predicate key = VornDag::pAnd(sorted);
  if (const Counterexample* m = inst.sat_cubes.find_opt(key)) throw TheorySAT{*m};
  if (const VornFail::Fatal* f = inst.undecided_cubes.find_opt(key)) throw *f;
  try {
    return refute_cube(inst, cube);
  } catch (const TheorySAT& m) {
    inst.sat_cubes.add(key, m.counterexample);
    throw;
  } catch (const VornFail::Fatal& f) {
    if (f.undecided) inst.undecided_cubes.add(key, f);
    throw;
  }
}

// A clause made useless by a true constant comparison that the clause set
// does not hold as an atom.
bool is_taut(BoolInstance& b, const std::vector<Predicate>& lits) {
  for (Predicate l : lits)
    if (!b.atom_vars.mem(litAtom(l)) && taut_lit(false, l)) return true;
  return false;
}

void add_good_clause(IncrementalInstance& inst, int32_t part, const std::vector<Predicate>& lits) {
  Predicate clause = VornDag::pOr(lits);
  if (inst.lemmas->mem(clause)) return;
  inst.lemmas->add(clause, part);
  VornBoolean::addClause(boolOf(inst), part, lits);
}

void add_clause(IncrementalInstance& inst, int32_t part, const std::vector<Predicate>& lits) {
  if (is_taut(boolOf(inst), lits)) return;
  add_good_clause(inst, part, filt_clause(lits));
}

// The theory interpolants of the cuts 0 .. n-2 of a refutation of `cube`.
// Cut i puts the hypotheses of partitions <= i on the A side; the cube's
// literals range the symbols when the proof rests on a straddling term, one
// whose symbols no one partition of its hypotheses holds together.
std::vector<Predicate> theory_itps(IncrementalInstance& inst, const std::vector<Predicate>& cube,
                                   const std::vector<Predicate>& hyps, Proof proof) {
  BoolInstance& b = boolOf(inst);
  std::vector<std::vector<Predicate>> parts = partition_lits(inst, hyps);
  std::vector<Predicate> all;
  std::vector<int> allParts;
  for (size_t p = 0; p < parts.size(); p++)
    for (Predicate l : parts[p]) {
      all.push_back(l);
      allParts.push_back(static_cast<int>(p));
    }
  auto context = [&b, &cube] {
    std::vector<std::pair<Predicate, int>> lits;
    for (Predicate l : cube) lits.emplace_back(l, b.atom_parts.find(litAtom(l)));
    return lits;
  };
  VornInterpolate2::Interpolator ip = VornInterpolate2::create_cuts(all, allParts, proof, context);
  return VornInterpolate2::interpolate_cuts(ip, inst.num_parts - 1, [](Predicate raw) {
    Predicate itp = VornSimplify::simplify(raw);
    return Vorn::holdsIte(itp) ? raw : itp;
  });
}

// One chain of lemma clauses for a refutation of the whole cube.
void gen_blocking_clause_non_disjoint(IncrementalInstance& inst, const std::vector<Predicate>& cube) {
  BoolInstance& b = boolOf(inst);
  Proof proof = refute_cube(inst, cube);
  std::vector<Predicate> hyps = VornProof::list_of_hyps(proof);
  std::vector<Predicate> itps = theory_itps(inst, cube, hyps, proof);
  std::vector<Predicate> nhyps;
  for (Predicate h : hyps) {
    Predicate n = litNot(h);
    nhyps.push_back(n);
  }
  std::vector<std::vector<Predicate>> negs = partition_lits(inst, nhyps);
  int32_t n = inst.num_parts;
  for (int32_t i = 0; i < n; i++) {
    std::vector<Predicate> clause;
    if (i > 0) {
      Predicate prev = VornDag::pNot(itps[static_cast<size_t>(i - 1)]);
      clause.push_back(prev);
    }
    if (i + 1 < n) clause.push_back(itps[static_cast<size_t>(i)]);
    const auto& own = negs[static_cast<size_t>(i)];
    clause.insert(clause.end(), own.begin(), own.end());
    VornBoolean::addClause(b, i, clause);
  }
}

// Each partition's part of the cube refuted alone.  A part on which the
// integer solver gives up decides nothing about the others, so the rest are
// still tried; its failure ends the solve only when no part is refuted.
void gen_blocking_clause_disjoint(IncrementalInstance& inst, const std::vector<Predicate>& cube) {
  std::vector<std::vector<Predicate>> parts = partition_lits(inst, cube);
  std::vector<std::optional<Counterexample>> found(parts.size());
  std::optional<VornFail::Fatal> undecided;
  bool refuted = false;
  for (size_t i = 0; i < parts.size(); i++) {
    try {
      Proof proof = refute_cube_cached(inst, parts[i]);
      proof_to_clauses(inst, static_cast<int32_t>(i), proof);
      refuted = true;
    } catch (const TheorySAT& m) {
      found[i] = m.counterexample;
    } catch (const VornFail::Fatal& f) {
      if (!f.undecided) throw;
      if (!undecided) undecided = f;
    }
  }
  if (refuted) return;
  if (undecided) throw *undecided;
  Counterexample all;
  for (const auto& m : found)
    if (m) all.insert(all.end(), m->begin(), m->end());
  throw TheorySAT{std::move(all)};
}

// The clause [p; not p] makes p an atom whose value every later model gives.
void case_split(IncrementalInstance& inst, Predicate p, int32_t part) {
  Predicate np = litNot(p);
  VornBoolean::addClause(boolOf(inst), part, std::vector<Predicate>{p, np});
}

void gen_blocking_clause(IncrementalInstance& inst) {
  BoolInstance& b = boolOf(inst);
  std::vector<Predicate> cube = VornBoolean::getTheoryAsgn(b);
  try {
    if (inst.disjoint) gen_blocking_clause_disjoint(inst, cube);
    else gen_blocking_clause_non_disjoint(inst, cube);
  } catch (const TheorySAT& m) {
    std::vector<Predicate> lits = VornBoolean::getNonTheoryAsgn(b);
    VornDag::Model model = VornDag::concretize(m.counterexample);
    Vorn::policy().satisfiable(std::move(lits), std::move(model));
    throw VornFail::failure("satisfiable outcome not raised");
  } catch (const VornTheoremProver::Split& s) {
    case_split(inst, s.atom, s.literal_index);
  }
}

}  // namespace

bool taut_lit(bool otherwise, Predicate l) {
  bool negated = l.kind() == PredKind::Not;
  Predicate a = negated ? l.operand() : l;
  if (a.kind() != PredKind::Leq) return otherwise;
  Expression z = a.left(), k = a.right();
  if (z.kind() != ExprKind::Constant || z.num() != 0) return otherwise;
  if (k.kind() == ExprKind::Sum && k.args().size() == 1) k = k.args()[0];
  if (k.kind() != ExprKind::Constant || k.num().get_den() != 1) return otherwise;
  bool holds = k.num() >= 0;
  return negated ? !holds : holds;
}

std::vector<Predicate> filt_clause(const std::vector<Predicate>& lits) {
  std::vector<Predicate> r;
  for (Predicate l : lits)
    if (taut_lit(true, l)) r.push_back(l);
  return r;
}

void proof_to_clauses(IncrementalInstance& inst, int32_t part, Proof proof) {
  Vorn::Running running(policy);
  Vorn::StepClauses to{[&](Predicate l) {
                         if (l.kind() != PredKind::Not || l.operand().kind() != PredKind::Leq) return l;
                         // not (a <= b) is read as b + 1 <= a.
                         Predicate leq = l.operand();
                         Expression one = VornDag::eConstant(VornDag::Num(1));
                         Expression lhs = VornLinear::comb(1, leq.right(), 1, one);
                         Predicate r = VornDag::pLeq(lhs, leq.left());
                         add_clause(inst, part, {leq, r});
                         return r;
                       },
                       [&](const std::vector<Predicate>& lits) { add_clause(inst, part, lits); }};
  Vorn::proofStepClauses(proof, to);
}

Predicate litNot(Predicate p) { return Vorn::litNot(p); }

Predicate litAtom(Predicate p) { return Vorn::litAtom(p); }

std::vector<std::vector<Predicate>> partition_lits(VornBoolean::BoolInstance& b, int32_t num_parts,
                                                   const std::vector<Predicate>& lits) {
  std::vector<std::vector<Predicate>> parts(static_cast<size_t>(num_parts));
  for (Predicate l : lits) {
    auto& part = parts.at(static_cast<size_t>(b.atom_parts.find(litAtom(l))));
    part.insert(part.begin(), l);
  }
  return parts;
}

std::shared_ptr<IncrementalInstance> new_instance(int32_t n, bool symm, bool disjoint) {
  auto inst = std::make_shared<IncrementalInstance>();
  inst->bool_instance = VornBoolean::make(n);
  inst->lemmas = std::make_shared<LemmaTable>(251);
  inst->disjoint = disjoint;
  inst->symm = symm;
  inst->num_parts = n;
  return inst;
}

void add(IncrementalInstance& inst, int32_t part, Predicate p) {
  // A partition out of range is that, not a symbol shared with it: checked
  // first, as the assertion below would check it on an unflagged instance.
  VornBoolean::check_part(boolOf(inst), part, "VornBoolean.assertPred");
  // One partition shares nothing: nothing to hold to the promise.
  bool promised = (inst.symm || inst.disjoint) && inst.num_parts > 1;
  std::vector<std::string> symbols;
  if (promised) {
    symbols = VornDag::PredicateOps::support(p);
    if (std::optional<std::pair<std::string, int>> shared = Vorn::sharedSymbol(inst.symbol_parts, symbols, part))
      throw VornFail::failure("Vorn2.add: " + std::string(inst.symm ? "symmetric interpolation" : "the disjoint mode") +
                              " allowed only for disjoint formulas (symbol " + shared->first + " occurs in partitions " +
                              std::to_string(shared->second) + " and " + std::to_string(part) + ")");
  }
  Predicate q = Vorn::impliesAsOr(p);
  VornBoolean::assertPred(boolOf(inst), part, q);
  if (promised) Vorn::giveSymbols(inst.symbol_parts, symbols, part);
}

void push(IncrementalInstance& inst) { VornBoolean::push(boolOf(inst)); }

void pop(IncrementalInstance& inst) { VornBoolean::pop(boolOf(inst)); }

std::vector<Predicate> interpolants(VornBoolean::BoolInstance& b, int32_t n, bool symm) {
  std::vector<Predicate> itps;
  int32_t m = symm ? n : n - 1;
  for (int32_t i = 0; i < m; i++) {
    Predicate raw = VornBoolean::interpolate(b, symm ? i : 0, i);
    Predicate itp = VornSimplify::simplify(raw);
    itps.push_back(itp);
  }
  return itps;
}

std::vector<Predicate> solve(IncrementalInstance& inst) {
  Vorn::Running running(policy);
  BoolInstance& b = boolOf(inst);
  while (VornBoolean::solve(b)) gen_blocking_clause(inst);
  last_run = std::make_pair(inst.num_parts, inst.lemmas);
  return interpolants(b, inst.num_parts, inst.symm);
}

std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, bool symm) {
  int32_t n = static_cast<int32_t>(formulas.size());
  bool disjoint = Vorn::is_theory_disjoint(formulas);
  std::shared_ptr<IncrementalInstance> inst = new_instance(n, symm, disjoint);
  for (int32_t i = 0; i < n; i++) add(*inst, i, formulas[static_cast<size_t>(i)]);
  return solve(*inst);
}

std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, false); });
}

std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, true); });
}

Predicate interpolate(Predicate a, Predicate b) {
  std::vector<Predicate> r = interpolateN({a, b});
  return r.at(0);
}

std::vector<std::vector<Predicate>> theoryClauses() {
  if (!last_run) throw VornFail::match_failure("vorn2", 379, 2);
  return Vorn::theoryClausesOf(last_run->first, *last_run->second);
}

}  // namespace Vorn2
