// The older integer difference-bound solver, kept in the library beside
// VornIDB2 with the same operations.
//
// Instead of all-pairs distances kept up to date, it keeps one potential per
// variable: `make` adds every given inequality as an edge and relaxes the
// edges in passes until nothing changes, so that the potentials solve the
// constraints.  A cycle in the links that last lowered each potential is a
// negative cycle, and its hypotheses refute the constraints.  Equalities,
// proofs and models are then read off the edges that are tight under the
// potentials (x_b - x_a = c for the edge (a, c, b)); edges added later by
// `add` are only recorded and do not move the potentials.
//
// The all-pairs matrix that the case splits need is computed on first use by
// Bellman-Ford from every row, bounded by n passes: a row still changing
// after that is a negative cycle, reported as a failure instead of relaxing
// for ever.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace VornIDB {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
using VornProof::Proof;

constexpr int64_t max_int = 1073741823;  // "no bound" in the matrix

// Outcomes.
struct Inconsistent { Proof proof; };                // a negative cycle, refuted by its hypotheses
struct Consistent {};                                // declared, never raised
struct Failed {};                                    // no model found / query gave up
struct Split { Predicate atom; Predicate reason; };  // split on atom, asked for by reason
struct Continue { int32_t limit; };                  // declared, never raised

// x_to - x_from <= weight, from the hypothesis hyp.
struct Edge {
  int32_t from;    // a
  int32_t weight;  // c
  int32_t to;      // b
  Predicate hyp;   // the input inequality
};

// The link that last lowered a potential.
struct Link {
  int32_t from;    // source of the edge
  Predicate hyp;   // its hypothesis
};

struct State {
  int32_t n;                                           // number of atoms + 1
  std::vector<Expression> vars;                        // atoms in order of first occurrence, then make's terms
  std::vector<int64_t> potential;                      // per variable: a solution after make
  std::vector<std::optional<Link>> pred;               // per variable: the edge that last lowered it
  std::vector<Edge> edges;                             // all edges, in order of adding (read latest first)
  VornDag::ExpressionOps::Table<int32_t> var_of{251};  // atom -> its number
  std::vector<Expression> expr_of;                     // number -> atom (entry 0 unused)
  std::vector<std::vector<Expression>> terms_of;       // per variable: make's terms on it
  std::optional<std::vector<int64_t>> matrix;          // n*n all-pairs bounds, max_int none; made on first use

  int64_t m(int i, int j) const { return (*matrix)[static_cast<size_t>(i) * n + j]; }
};

State make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t limit);
void add(State& s, Predicate p);
std::vector<Predicate> extract_equalities(State& s);
Proof prove(State& s, Predicate p);
std::vector<Num> diversify(State& s, const std::vector<Expression>& terms, const std::vector<Predicate>& diseqs);
std::vector<Expression> vars(const State& s);

// The model value of e: each atom v takes potential[v] - potential[0].
Num eval_expr(const State& s, Expression e);

// The all-pairs bounds (computed once and kept; not refreshed by later adds).
const std::vector<int64_t>& matrix(State& s);

// Further operations of the module.
Proof query(Predicate q);  // the proof of an inconsistent conjunction, else Failed
void counterexample();
int64_t max_sep_vars(State& s, int i, int j);
int64_t max_sep_terms(State& s, Expression t1, Expression t2);

}  // namespace VornIDB
