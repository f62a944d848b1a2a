// Older split prover: ranges, legality and `refute`.
//
// One call owns its state: the range table, the producers of facts, the fact
// queue and the two theory instances.  The fresh map's hook reaches the call
// through a weak reference, so once the call is over the hook does nothing.
#include "VornSplitProver.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <ostream>

#include "VornBstats.h"
#include "VornFail.h"
#include "VornFormat.h"

namespace VornSplitProver {

using VornDag::ExprKind;
using VornDag::PredKind;
namespace SE = VornSplitEquality;
namespace SA = VornSplitArith;

RangeTable build_range(const Cube& cube) {
  RangeTable t(251);
  int32_t n = static_cast<int32_t>(cube.size());
  for (int32_t i = 0; i < n; i++)
    for (Predicate l : cube[i])
      for (const std::string& s : VornDag::PredicateOps::support(l)) range_hash_join(t, s, PartitionRange{i, i});
  return t;
}

bool is_legal_literal(int32_t N, Predicate lit) {
  Predicate p = lit;
  while (p.kind() == PredKind::Not) p = p.operand();
  switch (p.kind()) {
    case PredKind::Equality:
    case PredKind::Leq: return is_legal_expr(N, p.left()) && is_legal_expr(N, p.right());
    default: throw VornFail::match_failure("vornSplitProver", 61, 39);
  }
}

namespace {

using Producer = std::function<void(Predicate)>;

struct Run {
  RangeTable ranges;                                   // the call's symbol ranges
  int32_t n = 0;                                       // number of partitions
  int32_t N = 0;                                       // constant bound
  Emit emit;                                           // the driver's emitter
  VornSplitProver2::FactQueue<Producer> facts;         // facts for the theories, producers of their clauses
  std::unique_ptr<SE::SplitEqInstance> eq;             // equality and arrays
  SA::Instance ar;                                     // integer arithmetic
  int proof_depth = 0;                                 // producers running inside each other
  int max_proof_depth = 2000;                          // beyond it the call gives up as a stack overflow

  // An illegal clause may not stay where it was derived: it goes to the
  // highest partition its symbols allow.
  void throw_axiom(int32_t p, const std::vector<Predicate>& clause) {
    bool legal = true;
    for (Predicate l : clause) legal = legal && is_legal_literal(N, l);
    if (!legal) p = get_hi_range_of_list(ranges, n, clause);
    emit(p, clause);
  }

  // The first use of a fact as a premise emits the clauses behind it.  The
  // producers of the two theories call each other through here, as deep as
  // facts depend on facts across the theories; that depth is bounded before
  // it can exhaust the C stack.
  void prove_hyp(Predicate p) {
    Producer* f = facts.producers.find_opt(p);
    if (!f) return;
    Producer run = std::move(*f);
    facts.producers.remove(p);
    if (proof_depth >= max_proof_depth) throw VornFail::stack_overflow();
    ++proof_depth;
    struct Depth {
      int& d;
      ~Depth() { --d; }
    } guard{proof_depth};
    run(p);
  }

  void new_fact(int kind, int32_t p, Predicate pred, Producer producer) {
    facts.new_fact(kind, p, pred, std::move(producer));
  }

  void new_hyp(int32_t p, Predicate lit) {
    new_fact(0, p, lit, [](Predicate) {});
  }

  void grind() { facts.grind<SE::add, SA::add_hyp, SA::add>(*eq, *ar); }

  // A fresh variable v now names t: v lives from partition 0 to the lowest
  // partition of t, where v = t is emitted.  The equality solver is not told.
  void fresh_term(Expression v, Expression t) {
    if (v.kind() != ExprKind::Variable) throw VornFail::match_failure("vornSplitProver", 107, 4);
    int32_t h = get_range(ranges, t).first;
    h = std::clamp(h, 0, std::max(n - 1, 0));  // a term without symbols fits every partition
    range_hash_join(ranges, v.name(), PartitionRange{h, 0});
    const Predicate vt = VornDag::pEquality(v, t);
    throw_axiom(h, {vt});
  }
};

}  // namespace

bool refute(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm,
            const Arith::LegalConsts& consts) {
  auto run = std::make_shared<Run>();
  Run* r = run.get();
  r->n = static_cast<int32_t>(cube.size());
  r->N = N;
  r->emit = emit;
  r->ranges = build_range(cube);
  auto range_of = [r](Expression e) { return get_range(r->ranges, e); };
  auto axiom = [r](int32_t p, const std::vector<Predicate>& c) { r->throw_axiom(p, c); };
  auto hyp = [r](Predicate p) { r->prove_hyp(p); };

  r->eq = SE::new_instance(
      range_of, [r](int32_t p, Predicate l, SE::ProofFn f) { r->new_fact(1, p, l, std::move(f)); }, hyp, axiom, N);
  r->ar = SA::new_instance(
      r->n, range_of, [r](int32_t p, Predicate l, SA::Policy::FactProof f) { r->new_fact(2, p, l, std::move(f)); },
      hyp, axiom, N, consts);
  if (fm) {
    std::weak_ptr<Run> weak = run;
    VornFreshMap::set_hook(*fm, [weak](Expression v, Expression t) {
      if (auto live = weak.lock()) live->fresh_term(v, t);
    });
  }

  std::ostream& os = VornFormat::std_formatter();
  os << "starting refutation\n";
  os.flush();
  try {
    for (int32_t i = 0; i < r->n; i++)
      for (Predicate l : cube[static_cast<size_t>(i)]) {
        r->new_hyp(i, l);
        r->grind();
      }
    if (fm) {
      SE::instantiate_axioms2(*r->eq, fm);
    } else {
      SE::instantiate_axioms(*r->eq);
      std::vector<std::pair<int32_t, Predicate>> splits = SE::equality_case_splits(*r->eq, nullptr);
      SA::instantiate_axioms(*r->ar, splits);
    }
  } catch (const SE::Inconsistent&) {
    return true;
  } catch (const SA::Inconsistent&) {
    return true;
  } catch (const VornSplitArithData::OutOfWork&) {
    return false;  // past the work limits: no refutation found
  }
  return false;
}

}  // namespace VornSplitProver
