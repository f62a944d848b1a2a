// Integer difference-bound solver with refutation proofs.
//
// Decides conjunctions of difference constraints x - y <= c, x <= c and
// -x <= c.  Variable 0 is the zero variable; atoms are numbered from 1.  The
// state keeps the matrix of least known bounds dist[i][j] on x_j - x_i, each
// with a proof, and updates it incrementally for every added edge: relaxing
// all sources through the new edge costs O(n^2) at worst.  A negative
// diagonal entry is a negative cycle and ends in `Inconsistent` with a proof
// of 0 <= -1.
//
// Distances are held, added and compared in 64 bits, and "no bound" is a
// value no distance can take (`none`).  A shortest distance sums at most n
// edge weights of 31 bits, so every bound, also one of exactly the largest
// prover integer or beyond it, is kept as it is: nothing wraps, no bound is
// mistaken for "no bound", and models are valued in the same width.
//
// A `limit` below the largest prover integer bounds the stored magnitudes:
// a distance above it is dropped, which only weakens what is known, and one
// below -limit is clamped to -limit; the smallest magnitude that went beyond
// the limit is kept as `next_limit`, and `diversify` then asks the caller to
// start again with it (`Continue`); only exact distances are noted (see
// `within_limit`).  A clamped entry's proof proves a lower bound than the
// entry says, and so does every entry derived from it: such entries are
// marked inexact.  Equalities are taken only from exact pairs, whose proofs
// prove exactly the two opposite bounds, as the interpolation of an equality
// reads them.  An inexact pair that looks tight is really a negative cycle,
// and ends in `Inconsistent`.
//
// Equalities: the watched terms are kept under canonical keys (their linear
// normal forms).  When two variables become tightly linked, one is
// substituted out of every key that mentions it, carrying the proofs along;
// two terms that end up under one key are equal, and both inequalities of
// the equality are kept with their proofs for `prove`.  Keys are normal
// forms of prover integers: a link whose difference is none is not
// substituted, and a key whose rewrite would leave that range stays as it
// is; such terms only miss equalities, which the caller's model check covers.
//
// Models: strongly connected components of the edge graph are valued in the
// order they complete, each component's terms sorted by a hand-written stable
// merge sort (the comparator need not be a strict weak order), each term
// taking the least value that no untied term holds.  When that fails, a case
// split on a disequality or on a non-tight edge is asked for.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornProof.h"

namespace VornIDB2 {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
using VornProof::Proof;

constexpr int32_t max_int = Int31::max;                     // as a limit: no limit
constexpr int64_t none = std::numeric_limits<int64_t>::max();  // as a distance: no bound

// Outcomes.
struct Inconsistent { Proof proof; };          // negative cycle; proof of 0 <= -1
struct Consistent {};                          // never raised
struct Failed {};                              // no model found / query gave up
struct Split { Predicate atom; Predicate reason; };  // split on atom, asked for by reason
struct Continue { int32_t limit; };            // start again with this limit
struct Not_separation_formula {};              // internal

// x_to - x_from <= weight, from the hypothesis hyp.
struct DiffEdge {
  int32_t from;    // a
  int32_t weight;  // c
  int32_t to;      // b
  Predicate hyp;   // the input inequality
};

// A watched term under its canonical key.
struct CanonEntry {
  Expression term;  // the term
  Proof le;         // proof of term <= key
  Proof ge;         // proof of key <= term
};

struct DiffBoundState {
  int32_t n;                                           // number of atoms + 1
  std::vector<Expression> vars;                        // atoms in order, then the separation terms
  std::vector<int64_t> dist;                           // n*n, row-major: bound on x_j - x_i, `none` for no bound
  std::vector<Proof> proofs;                           // n*n: proof of x_j - x_i <= dist[i][j]
  std::vector<uint8_t> inexact;                        // n*n with a limit, else empty: 1 where the proof is below dist (clamped)
  std::vector<DiffEdge> edges;                         // added constraints, in order of adding
  VornDag::ExpressionOps::Table<int32_t> var_of{251};  // atom -> its number
  std::vector<Expression> expr_of;                     // number -> atom (entry 0 unused)
  std::vector<std::vector<Expression>> watch;          // per variable, keys mentioning it, in order of adding
  int32_t limit;                                       // bound on stored magnitudes; max_int: none
  int64_t next_limit;                                  // least magnitude beyond limit seen, or `none`
  std::vector<Predicate> eqs;                          // equalities found since the last extraction
  VornDag::ExpressionOps::Table<CanonEntry> canon{7};  // canonical key -> watched term
  VornDag::PredicateOps::Table<Proof> leq_proofs{7};   // both inequalities of each reported equality
  Proof trivial;                                       // prLeqRefl(zero)
  Proof placeholder;                                   // prHypothesis(True): no proof
  std::vector<std::pair<int32_t, int64_t>> row;        // add: the finite (j, dist[b][j]) of the new edge's head b

  int64_t d(int i, int j) const { return dist[static_cast<size_t>(i) * n + j]; }
  int64_t& d(int i, int j) { return dist[static_cast<size_t>(i) * n + j]; }
  Proof& pf(int i, int j) { return proofs[static_cast<size_t>(i) * n + j]; }
  bool loose(int i, int j) const { return !inexact.empty() && inexact[static_cast<size_t>(i) * n + j]; }
};

DiffBoundState make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t limit);
void add(DiffBoundState& s, Predicate p);
std::vector<Predicate> extract_equalities(DiffBoundState& s);
Proof prove(DiffBoundState& s, Predicate p);
std::vector<Num> diversify(DiffBoundState& s, const std::vector<Expression>& terms,
                           const std::vector<Predicate>& diseqs);
std::vector<Expression> vars(const DiffBoundState& s);

// The value of e when each atom v takes dist[src][v].
Num eval_expr(const DiffBoundState& s, Expression e, int src);

// Strongly connected components over 0..n-1, in the order they complete;
// each component lists its root first.
std::vector<std::vector<int>> tarjan(int n, const std::vector<std::pair<int, int>>& pairs);

// Further operations of the module.
Proof query(Predicate q);  // always ends in Failed, see the .cpp
void counterexample();
template <class T, class F>
void for_all_pairs(F&& f, const std::vector<T>& l) {
  for (size_t i = 0; i < l.size(); i++)
    for (size_t j = i + 1; j < l.size(); j++) f(l[i], l[j]);
}
int64_t max_sep_vars(const DiffBoundState& s, int i, int j);
int64_t max_sep_terms(const DiffBoundState& s, Expression t1, Expression t2);
Expression canon_term(Expression t);

}  // namespace VornIDB2
