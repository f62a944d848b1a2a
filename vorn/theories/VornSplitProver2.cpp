// The partition-splitting prover: ranges, legality and the refutation core.
//
// One refutation owns its state: a copy of the range table, the producers and
// proofs of facts, the fact queue and the two theory instances.  The proof
// emitter it hands back keeps only what emission needs (the table copy, the
// bound and the driver's emitter), so it stays valid after the theories are
// gone.  The fresh map's hook reaches the run through a weak reference: once
// the run is over the hook does nothing.
#include "VornSplitProver2.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <ostream>

#include "Int31.h"
#include "VornBstats.h"
#include "VornFormat.h"
#include "VornSplitArith2.h"
#include "VornSplitEquality2.h"

namespace VornSplitProver2 {

using VornDag::ExprKind;
using VornDag::PredKind;
namespace SE = VornSplitEquality2;
namespace SA = VornSplitArith2;

// ---- Ranges.

PartitionRange range_bottom() { return PartitionRange{Int31::min, Int31::max}; }
PartitionRange range_top() { return PartitionRange{Int31::max, Int31::min}; }

void range_join(PartitionRange& a, const PartitionRange& b) {
  a.lo = std::min(a.lo, b.lo);
  a.hi = std::max(a.hi, b.hi);
}

void range_meet(PartitionRange& a, const PartitionRange& b) {
  a.lo = std::max(a.lo, b.lo);
  a.hi = std::min(a.hi, b.hi);
}

PartitionRange& range_hash_find(RangeTable& t, const std::string& s) {
  auto it = t.find(s);
  if (it != t.end()) return it->second;
  return t.emplace(s, range_bottom()).first->second;
}

void range_hash_join(RangeTable& t, const std::string& s, const PartitionRange& r) {
  range_join(range_hash_find(t, s), r);
}

void build_range(RangeTable& t, const Cube& cube) {
  int32_t n = static_cast<int32_t>(cube.size());
  const PartitionRange full{n - 1, 0};
  for (int32_t i = 0; i < n; i++)
    for (Predicate l : cube[i])
      for (const std::string& s : VornDag::PredicateOps::support(l))
        range_hash_join(t, s, !s.empty() && s[0] == '&' ? full : PartitionRange{i, i});
}

namespace {

// Meets the records of the symbols into r; a symbol without a record leaves
// it as it is.
void meet_symbols(const RangeTable& t, const std::vector<std::string>& syms, PartitionRange& r) {
  for (const std::string& s : syms) {
    auto it = t.find(s);
    if (it != t.end()) range_meet(r, it->second);
  }
}

}  // namespace

Range get_range(const RangeTable& t, Expression e) {
  PartitionRange r = range_top();
  meet_symbols(t, VornDag::ExpressionOps::support(e), r);
  return {r.lo, r.hi};
}

Range get_range_pred(const RangeTable& t, Predicate p) {
  PartitionRange r = range_top();
  meet_symbols(t, VornDag::PredicateOps::support(p), r);
  return {r.lo, r.hi};
}

int32_t get_hi_range_of_list(const RangeTable& t, int32_t n, const std::vector<Predicate>& literals) {
  PartitionRange r = range_top();
  for (Predicate l : literals) meet_symbols(t, VornDag::PredicateOps::support(l), r);
  return r.hi == Int31::max ? n - 1 : r.hi;
}

// ---- Legality.

bool is_legal_expr(int32_t N, Expression root) {
  const VornDag::Num lo(-static_cast<long>(N)), hi(static_cast<long>(N));
  std::vector<Expression> stack{root};
  while (!stack.empty()) {
    Expression e = stack.back();
    stack.pop_back();
    switch (e.kind()) {
      case ExprKind::Constant:
        if (e.num() < lo || e.num() > hi) return false;
        break;
      case ExprKind::Variable:
      case ExprKind::Ite: break;
      case ExprKind::Application:
      case ExprKind::Sum:
        for (Expression a : e.args()) stack.push_back(a);
        break;
      case ExprKind::Coeff: stack.push_back(e.operand()); break;
    }
  }
  return true;
}

bool is_legal_literal(int32_t N, Predicate lit) {
  Predicate p = lit;
  while (p.kind() == PredKind::Not) p = p.operand();
  switch (p.kind()) {
    case PredKind::False: return true;
    case PredKind::Equality:
    case PredKind::Leq: return is_legal_expr(N, p.left()) && is_legal_expr(N, p.right());
    default: {
      std::ostream& os = VornFormat::std_formatter();
      os << "bad literal: ";
      VornDag::PredicateOps::print(os, p);
      os << "\n";
      os.flush();
      throw VornFail::failure("wha???");
    }
  }
}

bool can_move(const RangeTable& t, int32_t N, const std::vector<Predicate>& literals, int32_t, int32_t context) {
  for (Predicate l : literals) {
    if (!is_legal_literal(N, l)) return false;
    Range r = get_range_pred(t, l);
    if (context < r.first || context > r.second) return false;
  }
  return true;
}

// ---- The core.

namespace {

// What the proof emitter needs; it outlives the run.
struct Emission {
  RangeTable ranges;  // the run's copy of the range table
  int32_t n;          // number of partitions
  int32_t N;          // constant bound
  bool refutation;    // called from `refutation` (clauses never move)
  Emit emit;          // the driver's emitter

  void throw_axiom(int32_t p, const std::vector<Predicate>& clause) const {
    if (!refutation) {
      bool legal = true;
      for (Predicate l : clause) legal = legal && is_legal_literal(N, l);
      if (!legal) p = get_hi_range_of_list(ranges, n, clause);
    }
    emit(p, clause);
  }
};

struct Run {
  std::shared_ptr<Emission> out;                          // ranges and emission
  FactQueue<SE::ProofFn> facts;                           // facts for the theories and their producers
  VornDag::PredicateOps::Table<SplitProof> proof_cache{251};  // fact -> proof produced
  std::unique_ptr<SE::SplitEqInstance> eq;                // equality and arrays
  SA::Instance ar;                                        // integer arithmetic
  int proof_depth = 0;                                    // producers running inside each other
  int max_proof_depth = 2000;                             // beyond it the walk gives up as a stack overflow

  // A fact's proof, produced once.  Producers of the two theories call each
  // other through here, as deep as facts depend on facts across the
  // theories; that depth is bounded before it can exhaust the C stack.
  SplitProof prove_hyp(Predicate p) {
    if (const SplitProof* c = proof_cache.find_opt(p)) return *c;
    SE::ProofFn f = facts.producers.find(p);
    if (proof_depth >= max_proof_depth) throw VornFail::stack_overflow();
    struct Depth {
      int& d;
      explicit Depth(int& x) : d(x) { ++d; }
      ~Depth() { --d; }
    } guard(proof_depth);
    SplitProof r = f(p);
    proof_cache.add(p, r);
    return r;
  }

  void new_fact(int kind, int32_t p, Predicate pred, SE::ProofFn producer) {
    facts.new_fact(kind, p, pred, std::move(producer));
  }

  void new_hyp(int32_t p, Predicate lit) {
    new_fact(0, p, lit, [lit, p](Predicate) { return VornSplitProof::make_hyp(lit, p); });
  }

  // An equality with a sum on one side reaches the theories as two
  // inequalities, each deduced from the equality.
  void new_hyp_fix(int32_t p, Predicate lit) {
    if (lit.kind() == PredKind::Equality &&
        (lit.left().kind() == ExprKind::Sum || lit.right().kind() == ExprKind::Sum)) {
      Expression a = lit.left(), b = lit.right();
      for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        const Predicate le = VornDag::pLeq(x, y);
        SplitProof h = VornSplitProof::make_hyp(lit, p);
        SplitProof d = VornSplitProof::make_deduc({h}, le, p);
        new_fact(0, p, le, [d](Predicate) { return d; });
      }
      return;
    }
    new_hyp(p, lit);
  }

  void grind() { facts.grind<SE::add, SA::add_hyp, SA::add>(*eq, *ar); }

  // A fresh variable v now names t: v lives from partition 0 to the lowest
  // partition of t, and t = v holds there.  The map names a term once, and
  // the array axioms ask it only for index terms already registered, so the
  // fresh variables of one run are finitely many.
  void fresh_term(Expression v, Expression t) {
    if (v.kind() != ExprKind::Variable) throw VornFail::match_failure("vornSplitProver2", 146, 4);
    int32_t h = get_range(out->ranges, t).first;
    h = std::clamp(h, 0, std::max(out->n - 1, 0));  // a term without symbols fits every partition
    range_hash_join(out->ranges, v.name(), PartitionRange{h, 0});
    const Predicate tv = VornDag::pEquality(t, v);
    // The definition is proved by itself, in its partition, when a chain uses it.
    if (!facts.producers.mem(tv)) {
      SplitProof def = VornSplitProof::make_deduc({}, tv, h);
      facts.producers.add(tv, [def](Predicate) { return def; });
    }
    SE::add(*eq, h, tv);
    const Predicate vt = VornDag::pEquality(v, t);
    out->throw_axiom(h, {vt});
  }
};

}  // namespace

std::pair<ProofEmitter, SplitProof> refute_int(const Cube& cube, int32_t N, const Emit& emit,
                                               VornFreshMap::FreshMap* fm, const LegalConsts& consts,
                                               const RangeTable& table, bool refutation_flag) {
  int32_t n = static_cast<int32_t>(cube.size());
  auto out = std::make_shared<Emission>(Emission{table, n, N, refutation_flag, emit});
  build_range(out->ranges, cube);
  auto run = std::make_shared<Run>();
  run->out = out;
  Run* r = run.get();
  const RangeTable* ranges = &out->ranges;
  auto range_of = [ranges](Expression e) { return get_range(*ranges, e); };
  auto axiom = [r](int32_t p, const std::vector<Predicate>& c) { r->out->throw_axiom(p, c); };
  auto hyp = [r](Predicate p) { return r->prove_hyp(p); };

  run->eq = SE::new_instance(
      range_of, [r](int32_t p, Predicate l, SE::ProofFn f) { r->new_fact(1, p, l, std::move(f)); }, hyp, axiom, N);
  run->ar = SA::new_instance(
      n, range_of, [r](int32_t p, Predicate l, SA::ProofFn f) { r->new_fact(2, p, l, std::move(f)); }, hyp, axiom,
      N, consts);
  if (fm) {
    std::weak_ptr<Run> weak = run;
    VornFreshMap::set_hook(*fm, [weak](Expression v, Expression t) {
      if (auto live = weak.lock()) live->fresh_term(v, t);
    });
  }

  ProofEmitter emitter = [out](const SplitProof& p) {
    VornSplitProof::split_proof(
        p,
        [out](const std::vector<Predicate>& frontier, int32_t part, int32_t context) {
          return can_move(out->ranges, out->N, frontier, part, context);
        },
        [out](int32_t part, const std::vector<Predicate>& clause) { out->throw_axiom(part, clause); });
  };

  try {
    for (int32_t i = 0; i < n; i++) {
      try {
        for (Predicate l : cube[i]) {
          run->new_hyp_fix(i, l);
          run->grind();
        }
      } catch (const SA::Inconsistent&) {
        throw;
      } catch (const VornFail::Fatal& f) {
        // A proof walk that ran out of depth gives up on the whole cube.
        if (f.is("Stack_overflow")) throw VornFail::failure("foo!");
        throw;
      }
    }
    if (fm) SE::instantiate_axioms2(*run->eq, fm);
    else SE::instantiate_axioms(*run->eq);
    std::vector<SA::CaseSplit> splits;
    for (const SE::CaseSplit& s : SE::equality_case_splits(*run->eq))
      splits.emplace_back(s.partition, s.index_eq, s.foreign_eq);
    SA::instantiate_axioms(*run->ar, splits, refutation_flag);
    throw Failed();
  } catch (const SE::Inconsistent& c) {
    return {emitter, c.proof};
  } catch (const SA::Inconsistent& c) {
    return {emitter, c.proof};
  } catch (const VornSplitArithData::OutOfWork&) {
    // Past the work limits nothing more is derived, and no axiom is emitted.
    throw Failed();
  }
}

SplitProof refutation(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm,
                      const LegalConsts& consts, const RangeTable& table) {
  return refute_int(cube, N, emit, fm, consts, table, true).second;
}

bool refute(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm, const LegalConsts& consts) {
  std::pair<ProofEmitter, SplitProof> r;
  try {
    r = refute_int(cube, N, emit, fm, consts, RangeTable(7), false);
  } catch (const Failed&) {
    return false;
  }
  r.first(r.second);
  return true;
}

}  // namespace VornSplitProver2
