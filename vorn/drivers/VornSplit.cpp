// The incremental split driver; see VornSplit.h.
//
// The legal constants are mined once per solve, from the theory atoms present
// when it starts; atoms that case splits add later do not change them.  A
// theory clause is known by its disjunction: the same literals in the same
// order are added and printed once per instance.  A one-literal clause is
// padded with false by the clause set, so a pop never retracts a lemma.
#include "VornSplit.h"

#include <ostream>

#include "Vorn2.h"
#include "VornBstats.h"
#include "VornDriver.h"
#include "VornFormat.h"
#include "VornSimplify.h"
#include "VornSplitArith.h"
#include "VornSplitProver2.h"

namespace VornSplit {

namespace {

using BoolInstance = VornBoolean::BoolInstance;

BoolInstance& boolOf(SplitInstance& inst) { return *inst.bool_instance; }

}  // namespace

Predicate litNot(Predicate p) { return Vorn::litNot(p); }

Predicate litAtom(Predicate p) { return Vorn::litAtom(p); }

std::unique_ptr<SplitInstance> new_instance(int32_t n, int32_t N, bool symm, bool use_fresh_map) {
  auto inst = std::make_unique<SplitInstance>();
  inst->bool_instance = VornBoolean::make(n);
  inst->symm = symm;
  inst->num_parts = n;
  inst->bound = N;
  if (use_fresh_map) inst->fresh_map = std::make_unique<VornFreshMap::FreshMap>(VornFreshMap::new_instance());
  return inst;
}

void add(SplitInstance& inst, int32_t part, Predicate p) {
  Predicate q = Vorn::impliesAsOr(p);
  // The split theories take no if-then-else term: each becomes a fresh
  // variable, defined by constraints asserted alongside in the same partition.
  if (Vorn::holdsIte(q)) q = VornDag::PredicateOps::elim_ite(q);
  VornBoolean::assertPred(boolOf(inst), part, q);
}

void push(SplitInstance& inst) { VornBoolean::push(boolOf(inst)); }

void pop(SplitInstance& inst) { VornBoolean::pop(boolOf(inst)); }

void mine_constants(SplitInstance& inst) {
  inst.constants = VornSplitArith::mine_constants(boolOf(inst).theory_atoms, inst.bound);
}

void add_theory_clause(SplitInstance& inst, int32_t part, const std::vector<Predicate>& clause) {
  Predicate c = VornDag::pOr(clause);
  if (inst.lemmas.mem(c)) return;
  inst.lemmas.add(c, part);
  VornBoolean::addClause(boolOf(inst), part, clause);
  std::ostream& os = VornFormat::std_formatter();
  os << VornDag::string_of_predicate(c) << ": " << part << "\n";
  os.flush();
  inst.added++;
}

void gen_blocking_clause(SplitInstance& inst) {
  BoolInstance& b = boolOf(inst);
  std::vector<Predicate> cube = VornBoolean::getAsgn(b, b.theory_atoms);
  std::vector<std::vector<Predicate>> parts = Vorn2::partition_lits(boolOf(inst), inst.num_parts, cube);
  SplitInstance* self = &inst;
  VornSplitProver2::Emit emit = [self](int32_t part, const std::vector<Predicate>& clause) {
    add_theory_clause(*self, part, clause);
  };
  bool refuted = VornBstats::time("refute", [&] {
    return VornSplitProver2::refute(parts, inst.bound, emit, inst.fresh_map.get(), inst.constants);
  });
  if (!refuted) throw Failed();
}

void gen_blocking_clause_with_axioms(SplitInstance& inst) {
  int32_t before = inst.added;
  try {
    gen_blocking_clause(inst);
  } catch (const Failed&) {
    if (inst.added == before) throw;
  }
}

void gen_blocking_clause_sanity(SplitInstance& inst) {
  int32_t before = inst.added;
  gen_blocking_clause(inst);
  if (inst.added == before) throw VornFail::failure("theory incompleteness");
}

std::vector<Predicate> solve(SplitInstance& inst) {
  BoolInstance& b = boolOf(inst);
  mine_constants(inst);
  while (VornBoolean::solve(b)) gen_blocking_clause_with_axioms(inst);
  return Vorn2::interpolants(b, inst.num_parts, inst.symm);
}

std::vector<Predicate> interpolateN_int(const std::vector<Predicate>& formulas, int32_t N, bool symm,
                                        bool use_fresh_map) {
  int32_t n = static_cast<int32_t>(formulas.size());
  std::unique_ptr<SplitInstance> inst = new_instance(n, N, symm, use_fresh_map);
  for (int32_t i = 0; i < n; i++) add(*inst, i, formulas[static_cast<size_t>(i)]);
  return solve(*inst);
}

std::vector<Predicate> interpolateN(const std::vector<Predicate>& formulas, int32_t N) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, N, false, false); });
}

std::vector<Predicate> interpolateN_symm(const std::vector<Predicate>& formulas, int32_t N) {
  return VornBstats::time("interp", [&] { return interpolateN_int(formulas, N, true, false); });
}

}  // namespace VornSplit
