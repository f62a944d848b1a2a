// Interpolation of theory proofs.
//
// Given the hypotheses of a theory refutation and a window lo..hi of their
// positions (the A side; all other hypotheses are the B side), returns a
// formula that A implies and that contradicts B, built from terms that occur
// on the B side.  Every step of the proof is annotated bottom-up: an equality
// step s = t with (a, b, c, d), an inequality step 0 <= t with (x, gamma,
// rho); the annotation of the root, a contradiction, gives the interpolant
// Or[Not gamma; And[0 <= x; rho]].
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace VornInterpolate2 {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

// The literals of a refuted cube with their partitions, made on demand.
using Context = std::function<std::vector<std::pair<Predicate, int>>()>;

// What one interpolator keeps between the windows it reads: normal forms
// and conjunctions already built, and (for the cuts of `create_cuts`) the
// annotations of the proof steps with the windows they hold for.
struct CutCache;

// Symbol ranges: each symbol with the (lowest, highest) position of the
// literals that hold it.
using SymRange = std::unordered_map<std::string, std::pair<int, int>>;

struct Interpolator {
  VornDag::PredicateOps::Table<int> hyp_index{251};  // literal -> position in the list
  SymRange sym_range;  // over the hypotheses: symbol -> (lowest, highest) position
  Proof proof;         // the refutation
  bool by_part = false;  // made by create_cuts: positions are partitions, windows start at 0
  Context context;  // create_cuts: the refuted cube's literals and partitions, or none
  std::shared_ptr<CutCache> cache;  // shared by the windows read from this interpolator
};

// Numbers the hypotheses in list order (a literal listed twice: the later
// position wins) and records the positions at which each symbol occurs.
Interpolator create(const std::vector<Predicate>& hypotheses, Proof proof);

// For every cut of a refutation whose hypothesis i lies in partition
// parts[i] (parts >= 0): the window (0, t) then gives, for the cut after
// partition t, the interpolant that `create` gives for the window (0, na - 1)
// of the list of the hypotheses in partitions <= t (na of them) followed by
// the others, both groups in list order.  The supports are read once for all
// cuts.
//
// `context` gives the literals of the refuted cube and their partitions; it
// is called only when a proof rests on a straddling term.  The proof may run
// through a term that none of its hypotheses holds (the congruence closure
// knows every term of the cube), and whose symbols no one partition of the
// hypotheses holds together: f of one side applied to x of the other.  No
// rule can give such a straddling term a side, and reading the proof with
// it gives formulas that are no interpolants.  Where two congruences meet
// in a straddling term, they are read as one congruence over the chained
// arguments, which passes no such term.  When the root's annotation still
// rests on one, the term's symbols are ranged over the context as well: the
// term then lies in the partition of a literal that holds it, and the
// interpolant, whose symbols the formulas of both sides then share, is read
// again.  A proof resting on no straddling term is read from its hypotheses
// alone.
Interpolator create_cuts(const std::vector<Predicate>& hypotheses, const std::vector<int>& parts, Proof proof,
                         Context context = {});

// The interpolant of the window (lo, hi), both inclusive.  Fails with
// "interpolate: unknown equality rule" or "interpolate: unknown inequality
// rule" on a proof of the wrong shape, and with "interpolate: term of no
// side" when the root rests on a term that straddles even with its symbols
// ranged over the context.
Predicate interpolate(const Interpolator& it, std::pair<int, int> window);

// The interpolants of the windows (0, 0) ... (0, count - 1) of an
// interpolator made by `create_cuts`, each passed through `simplify` as
// soon as it is read.  Every cut is read with the same symbol ranges, as
// consecutive interpolants of one proof must be for each to follow from the
// one before: the first cut ranges over the context every symbol that any
// cut would, and should a later cut range more, the cuts are read again.
std::vector<Predicate> interpolate_cuts(const Interpolator& it, int count,
                                        const std::function<Predicate(Predicate)>& simplify);

Expression term_of_int(int32_t n);          // the constant n
Expression sub_term(Expression a, Expression b);  // a - b, in normal form
Expression add_term(Expression a, Expression b);  // a + b, in normal form
Expression minus_term(Expression a);        // 0 - a, in normal form
Predicate conj(Predicate a, Predicate b);   // And[a; b]
Predicate conj_list(const std::vector<Predicate>& l);  // And(l)
Predicate implies(Predicate a, Predicate b);  // Or[Not a; b]
Predicate eq(Expression a, Expression b);   // true when a and b are one term, else a = b

}  // namespace VornInterpolate2
