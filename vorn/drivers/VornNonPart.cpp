// The non-partitioned driver: the default driver's run under another policy.
//
// A refutation of a whole cube becomes one lemma clause, the negated
// hypotheses, in no partition.  Since the SAT layer treats a blocking clause
// as a leaf of every interpolant, that leaf stands for the lemma's theory
// interpolant of whichever cut is being read, so the entry keeps one
// interpolant per cut.  The clause's atoms all have SAT variables already
// (they come from the model's blocking clause or from case splits) and it
// places no atom in any partition.
//
// The lemma clauses stand outside the partitions (partition -1), and the
// SAT layer counts that partition in the span of every atom they hold.  A
// cut is therefore read with partitions -1 to i as its A side: an atom then
// counts as shared exactly when a clause of a formula after the cut holds
// it, as its theory interpolants assume.  Read from partition 0, every atom
// of a lemma would count as shared, and the interpolants would name symbols
// of one side only or fail to follow from the formulas before the cut.
//
// Whole cubes are refuted with limited constants (a refutation whose
// interpolants would need sums beyond the machine integers is replaced by
// one found without a limit, see `queryShared`), and the statistics lines
// are printed on every run.  Internal match failures name this driver's
// source with its own places.
#include "VornNonPart.h"

#include <array>

#include "VornBstats.h"
#include "VornDriver.h"
#include "VornFail.h"
#include "ml_sat_intf.h"

namespace VornNonPart {

namespace {

// This driver's state.
Vorn::DriverState& nonPartState() {
  static Vorn::DriverState S;
  return S;
}
int32_t freshCounter = 0;  // its "$" counter: never reset

void raise(std::vector<Predicate> literals, VornDag::Model model) {
  throw SAT{std::move(literals), std::move(model)};
}

// Places of the default driver that sit elsewhere in this one.
std::pair<int, int> place(int line, int col) {
  struct Moved {
    int line, col;    // place in the default driver
    int nline, ncol;  // place here
  };
  static const std::array<Moved, 14> moved{{{372, 4, 373, 6},
                                            {394, 6, 395, 6},
                                            {452, 5, 453, 5},
                                            {683, 52, 663, 52},
                                            {710, 6, 690, 6},
                                            {600, 4, 580, 4},
                                            {612, 11, 592, 11},
                                            {616, 11, 596, 11},
                                            {617, 11, 597, 11},
                                            {623, 27, 603, 27},
                                            {624, 27, 604, 27},
                                            {644, 11, 624, 11},
                                            {645, 11, 625, 11},
                                            {652, 11, 632, 11}}};
  for (const Moved& m : moved)
    if (m.line == line && m.col == col) return {m.nline, m.ncol};
  return {line, col};
}

// One blocking clause of no partition for the whole refutation.
void lemma(Vorn::Run& run, const Vorn::Refutation& r) {
  Predicate clause = VornDag::pOr(r.lemma);
  int id = Vorn::addClause(run, clause, -1);
  ml_sat_intf::ml_sat_instance_set_clause_blocking(run.sat, id);
  for (size_t k = 0; k < r.lemma.size(); k++) {
    Predicate a = Vorn::litAtom(r.lemma[k]);
    int32_t p = r.parts[k];
    ml_sat_intf::ml_sat_instance_note_partition(run.sat, Vorn::varOf(a), p);
    int32_t* known = run.noted.find_opt(a);
    if (!known) run.noted.add(a, p);
    else if (*known < p) *known = p;
  }
  run.lemmaInfo.add(id, Vorn::LemmaEntry{-1, VornDag::pFalse(), VornDag::pTrue(), r.lemma, r.itps, r.parts});
}

const Vorn::Policy policy{.state = nonPartState,
                          .freshCounter = &freshCounter,
                          .limitSharedConstants = true,
                          .alwaysStats = true,
                          .firstPartition = -1,
                          .source = "vornNonPart",
                          .place = place,
                          .satisfiable = raise,
                          .lemma = lemma,
                          .query = Vorn::queryClause,
                          .loaded = nullptr,
                          .nameTaken = nullptr,
                          .silentSharing = false,
                          .noStats = false,
                          .symmetricLeaves = false};

}  // namespace

std::vector<Predicate> interpolateN_in_theory(const std::vector<Predicate>& formulas, bool symmetric, bool integer) {
  return Vorn::run(policy, formulas, symmetric, integer);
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

std::vector<std::vector<Predicate>> theoryClauses() { return Vorn::theoryClausesOf(nonPartState()); }

std::vector<Predicate> mode(const std::vector<Predicate>& formulas, bool symmetric, bool integer) {
  try {
    return interpolateN_in_theory(formulas, symmetric, integer);
  } catch (const SAT&) {
    throw VornFail::Fatal("VornNonPart.SAT", "(_, _)");
  }
}

}  // namespace VornNonPart
