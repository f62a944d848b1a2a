// The split-mode driver on the default driver's steps.
//
// The run, the encoding, the loop and the extraction are the default
// driver's (Vorn.cpp), under this driver's policy: its own state and "$"
// counter, no shared-symbol notice and no statistics lines, the legal
// constants mined once the formulas are loaded, and its own theory check of
// a model, below.
//
// The cube of a model holds the theory literals of its blocking clause and,
// for every case-split clause the prover asked for, each literal as it
// stands when the model makes it true and negated otherwise: the prover must
// see which way each of its splits went.  Its literals are grouped by the
// partition of their atoms and refuted with the split prover.  The
// hypotheses of the split proof give the lemma, the proof's own interpolants
// give the theory interpolants of the cuts, and the default driver's lemma
// chain turns both into clauses.
//
// A clause the prover emits is added once per run, in the partition the
// prover names, and counted for the query in progress; a query in which the
// prover fails after adding a clause lets the loop solve again, one in which
// it added nothing gives up.
//
// The run's state (its tables, the input names, the caller's fresh map and
// the "$" counter) is cleared when the run leaves, by a guard, so a run that
// fails in any way leaves nothing for the next one.
#include "VornSplit3.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "VornBstats.h"
#include "VornDebug.h"
#include "VornDriver.h"
#include "VornFormat.h"
#include "VornScopes.h"
#include "VornSplitArith.h"
#include "VornSplitProof.h"
#include "VornSplitProver2.h"
#include "ml_sat_intf.h"

namespace VornSplit3 {

namespace {

using VornDag::PredKind;

bool isNotFound(const VornFail::Fatal& f) { return f.is("Not_found"); }

// The driver's state: the fields the shared steps read, then its own.
struct State {
  Vorn::DriverState base;                               // atoms, variables, flags and n, as the shared steps keep them
  std::vector<std::vector<Predicate>> case_splits;      // case-split clauses, newest first
  VornDag::PredicateOps::Table<bool> split_clauses{251};  // case-split clauses added in this run
  int32_t bound = 0;                                    // the N of "-p"
  VornSplitProver2::LegalConsts constants;              // legal constants mined in this run
  VornFreshMap::FreshMap* fresh_map = nullptr;          // the caller's map, or none
  VornSplitProver2::RangeTable scopes = VornScopes::ssa_scopes({});  // symbol ranges; never changed
  std::unordered_set<std::string> input_names;          // names of the run's formulas: no "$" name takes one
  int32_t new_clauses = 0;                              // case-split clauses added by the query in progress
  std::vector<std::pair<Predicate, int>> definitions;   // fresh variable = term, with its partition
};

State& split() {
  static State S;
  return S;
}
Vorn::DriverState& baseState() { return split().base; }
int32_t freshCounter = 0;  // this driver's "$" counter, restarted by every run

bool nameTaken(const std::string& name) { return split().input_names.count(name) > 0; }

// The names of the formulas: their symbols and their propositional atoms.
std::unordered_set<std::string> namesOf(const std::vector<Predicate>& formulas) {
  std::unordered_set<std::string> r;
  for (Predicate f : formulas) {
    for (const std::string& s : VornDag::PredicateOps::support(f)) r.insert(s);
    for (Predicate a : Vorn::listAtoms(f))
      if (a.kind() == PredKind::Atom) r.insert(std::string(a.name()));
  }
  return r;
}

// Places of the default driver's match failures in this driver.
std::pair<int, int> place(int line, int col) {
  struct Moved {
    int line, col;    // place in the default driver
    int nline, ncol;  // place here
  };
  static const std::array<Moved, 4> moved{{{152, 6, 161, 6}, {372, 4, 369, 4}, {394, 6, 391, 6}, {312, 4, 338, 4}}};
  for (const Moved& m : moved)
    if (m.line == line && m.col == col) return {m.nline, m.ncol};
  return {line, col};
}

// There is no satisfiable outcome here: the split prover never calls a cube
// consistent, so the shared steps never raise one.
void noSatisfiable(std::vector<Predicate>, VornDag::Model) {
  throw VornFail::failure("split mode: no satisfiable outcome");
}

// The legal constants, from the atoms of the loaded formulas.
void mine(Vorn::Run&) {
  State& S = split();
  std::vector<Predicate> atoms;
  for (int32_t v = 1; v <= S.base.var_count; v++) atoms.push_back(S.base.var_atom.find(v));
  S.constants = VornSplitArith::mine_constants(atoms, S.bound);
}

// A clause the prover asks for, added once per run in partition p.
void caseSplit(Vorn::Run& run, int32_t p, const std::vector<Predicate>& literals) {
  State& S = split();
  Predicate clause = VornDag::pOr(literals);
  if (S.split_clauses.mem(clause)) return;
  if (VornDebug::flag) {
    std::ostream& os = VornFormat::std_formatter();
    os << "case split " << p << ": " << VornDag::string_of_predicate(clause) << "\n";
    os.flush();
  }
  S.split_clauses.add(clause, true);
  Vorn::addClause(run, clause, p);
  // A fresh variable is stated once, as the unit clause (variable = term)
  // in the partition where it lives longest.
  if (S.fresh_map && literals.size() == 1 && literals[0].kind() == PredKind::Equality) {
    VornDag::Expression v = literals[0].left();
    if (S.fresh_map->var_terms.mem(v)) S.definitions.emplace_back(literals[0], p);
  }
  S.case_splits.insert(S.case_splits.begin(), literals);
  S.new_clauses++;
}

// The case-split literals of the current model, in cube order.
std::vector<Predicate> splitLiterals(Vorn::Run& run) {
  State& S = split();
  std::vector<Predicate> listing;
  for (const std::vector<Predicate>& clause : S.case_splits) {
    for (Predicate l : clause) {
      bool value = ml_sat_intf::ml_sat_instance_value(run.sat, S.base.atom_var.find(Vorn::litAtom(l)));
      if (l.kind() == PredKind::Not) value = !value;
      Predicate m = value ? l : Vorn::litNot(l);
      listing.push_back(m);
    }
  }
  std::reverse(listing.begin(), listing.end());
  return listing;
}

VornSplitProof::SplitProof refuteCube(Vorn::Run& run, const Vorn::Cube& c) {
  State& S = split();
  if (c.cube.kind() != PredKind::And) throw VornFail::match_failure("vornSplit3", 312, 6);
  VornSplitProver2::Cube parts(static_cast<size_t>(S.base.formula_count));
  for (Predicate x : c.cube.list()) {
    int32_t p;
    try {
      p = Vorn::partOf(run, c, x);
    } catch (const VornFail::Fatal& e) {
      if (isNotFound(e)) throw VornFail::failure("refuteCube: unknown atom");
      throw;
    }
    auto& l = parts.at(static_cast<size_t>(p));
    l.insert(l.begin(), x);
  }
  VornSplitProver2::Emit emit = [&run](int32_t p, const std::vector<Predicate>& clause) { caseSplit(run, p, clause); };
  try {
    return VornBstats::time("query", [&] {
      return VornSplitProver2::refutation(parts, S.bound, emit, S.fresh_map, S.constants, S.scopes);
    });
  } catch (const VornSplitProver2::Failed&) {
    throw Failed();
  } catch (const VornFail::Fatal& e) {
    if (isNotFound(e)) throw VornFail::failure("Not_found in TheoremProver.query");
    throw;
  }
}

// The theory check of one model.
void queryClause(Vorn::Run& run, const std::vector<int>& blocking) {
  State& S = split();
  std::vector<Predicate> lits = splitLiterals(run);
  Vorn::Cube c = Vorn::get_cube(run, blocking, &lits);
  S.new_clauses = 0;
  try {
    VornSplitProof::SplitProof proof;
    try {
      proof = refuteCube(run, c);
    } catch (const Failed&) {
      throw;
    } catch (const VornFail::Fatal& e) {
      if (isNotFound(e)) throw VornFail::failure("Not_found in Vorn.refuteCube");
      throw;
    }
    std::vector<Predicate> clits;
    for (const auto& [l, p] : VornSplitProof::gather_hyps(proof)) clits.push_back(l);
    std::vector<Predicate> itps = VornSplitProof::interpolate(S.base.formula_count, proof);
    std::vector<Predicate> lemma = Vorn::lemmaLiterals(run, c, clits);
    Vorn::lemmaChain(run, Vorn::Refutation{std::move(lemma), std::move(itps), {}});
  } catch (const Failed&) {
    if (S.new_clauses == 0) throw;
  }
}

const Vorn::Policy policy{.state = baseState,
                          .freshCounter = &freshCounter,
                          .limitSharedConstants = false,
                          .alwaysStats = false,
                          .firstPartition = 0,
                          .source = "vornSplit3",
                          .place = place,
                          .satisfiable = noSatisfiable,
                          .lemma = Vorn::lemmaChain,
                          .query = queryClause,
                          .loaded = mine,
                          .nameTaken = nameTaken,
                          .silentSharing = true,
                          .noStats = true,
                          .symmetricLeaves = true};

// The reset at the end of a run, however it ends.
void resetEnd() {
  State& S = split();
  freshCounter = 0;
  S.base.var_count = 0;
  S.base.atom_var.clear();
  S.base.var_atom.clear();
  S.case_splits.clear();
  S.split_clauses.clear();
  S.base.theory_lemmas.clear();
  S.fresh_map = nullptr;
  S.input_names.clear();
}

// Runs `resetEnd` when a run leaves, on every way out: a host that catches
// any failure of a run and calls again finds none of its tables, names or
// map pointer left behind.
struct EndOfRun {
  EndOfRun() = default;
  ~EndOfRun() { resetEnd(); }
  EndOfRun(const EndOfRun&) = delete;
  EndOfRun& operator=(const EndOfRun&) = delete;
};

}  // namespace

std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, int32_t N, bool symmetric,
                                        VornFreshMap::FreshMap* fm) {
  EndOfRun end;
  freshCounter = 0;
  State& S = split();
  S.case_splits.clear();
  S.split_clauses.clear();
  S.bound = N;
  S.constants = VornSplitProver2::LegalConsts();
  S.fresh_map = fm;
  S.input_names = namesOf(formulas);
  S.definitions.clear();
  return Vorn::run(policy, formulas, symmetric, true);
}

std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas, int32_t N) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, N, false, nullptr); });
}

std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas, int32_t N) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, N, true, nullptr); });
}

std::vector<std::pair<Predicate, int>> definitions() { return split().definitions; }

std::vector<std::vector<Predicate>> theoryClauses() { return Vorn::theoryClausesOf(split().base); }

}  // namespace VornSplit3
