// Cube refuter: decides a conjunction of equalities, disequalities and
// less-or-equal literals over uninterpreted functions and linear arithmetic.
//
// The equality solver and an arithmetic solver run side by side, each on the
// literals of its own theory.  Equalities the arithmetic solver derives go to
// the equality solver; a union of two equality classes that both hold a term
// the arithmetic solver knows goes to the arithmetic solver as two opposite
// inequalities.  A contradiction in either solver ends in a proof whose
// hypotheses are all literals of the cube: every fact that crossed between
// the solvers is justified inside the proof by the solver that found it.
//
// A consistent cube ends in `Failed`.  Unless told to skip it, a model is
// built first and checked by evaluation against every literal of the cube,
// so `Failed` never stands for a cube the model does not satisfy.  A needed
// case split ends in `Split`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornProof.h"

namespace VornTheoremProver {

using VornDag::Expression;
using VornDag::Num;
using VornDag::Predicate;
using VornProof::Proof;

// How the drivers call the refuter.
struct QueryOptions {
  bool limit_constants = false;  // first pass gives the arithmetic solver a constant limit of 0
  bool keep_model = true;        // store a consistent cube's model in last_counterexample
  bool skip_model = false;       // build no model for a consistent cube (diversify is not run)
  bool integer_solver = true;    // difference-bound solver instead of the rational one
};

// Cube literal -> the int the caller chose for it (the drivers: its partition).
using LiteralIndex = VornDag::PredicateOps::Table<int32_t>;

// Literal order of `query`.
struct LiteralOrder {
  int32_t partition_count;             // 1: the cube keeps its given order
  const LiteralIndex& literal_index;   // orders the cube, names the literal behind a split
};

// Literal order of `refute`: the index as a function of the caller's literal.
struct RefuteOrder {
  int32_t partition_count;                        // 1: every literal gets index 0
  std::function<int32_t(Predicate)> index_of;     // caller's literal -> its index
};

// Outcomes.  Inconsistent and Consistent are declared for callers that name
// them; the refuter never raises them.
struct Inconsistent {};
struct Consistent {};
// The cube was found consistent (no refutation).
struct Failed {};
// A case split is needed.
struct Split {
  Predicate atom;         // the inequality atom to split on
  int32_t literal_index;  // literal_index of the cube literal that asked for it
};

// A model: (term, value) pairs of the variables and applications of the cube.
using Counterexample = std::vector<std::pair<Expression, Num>>;

// The model of the last consistent cube queried with keep_model and without
// skip_model; empty at start, and kept by every other call.
extern Counterexample last_counterexample;

// Refutes the cube p = Implies(And(literals), False): a proof whose
// hypotheses are cube literals.  Raises Failed or Split.
Proof query(Predicate p, const LiteralOrder& order, const QueryOptions& options);

// The contents of last_counterexample.
Counterexample counterexample();

// The failure `query` ends with when a cube holds over the rationals but the
// integer solver finds no integer model for it; it is marked `undecided`.
VornFail::Fatal beyond_integer_solver();

// Result of elim_neg_leq.
struct NegLeqElim {
  std::vector<Predicate> literals;                          // the mapped literals, in order
  VornDag::PredicateOps::Table<Proof> hyps{251};            // rewritten literal -> Hypothesis(original)
  LiteralIndex index{251};                                  // output literal -> its index
};

// Rewrites every Not(Leq(x, y)) to Leq(Sum[y; 1], x), the integer negation;
// other literals stay.  Indexes are 0 when partition_count is 1, else
// index_of of the literal each came from.
NegLeqElim elim_neg_leq(const std::vector<Predicate>& literals, int32_t partition_count,
                        const std::function<int32_t(Predicate)>& index_of);

// Refutes the literals (negated inequalities allowed): a proof whose
// hypotheses are the given literals.  Raises like query.
Proof refute(const std::vector<Predicate>& literals, const RefuteOrder& order, const QueryOptions& options);

// The terms of arithmetic type that also occur in an equality context (a
// side of an equality or disequality, an argument of an application), most
// recently recorded first.
std::vector<Expression> find_arith(const std::vector<Predicate>& literals);

// ---------------------------------------------------------------------------
// Small utilities.

// The distinct values x with f(element) = x (f returns an optional), in
// first-seen order.
template <class T, class F>
auto list_image(F&& f, const std::vector<T>& l)
    -> std::vector<typename std::invoke_result_t<F&, const T&>::value_type> {
  using U = typename std::invoke_result_t<F&, const T&>::value_type;
  std::vector<U> r;
  std::unordered_set<U> seen;
  for (const T& x : l) {
    std::optional<U> y = f(x);
    if (y && seen.insert(*y).second) r.push_back(*y);
  }
  return r;
}

// A hash set of the elements.
template <class T>
std::unordered_set<T> hashSetOfList(const std::vector<T>& l) {
  return std::unordered_set<T>(l.begin(), l.end());
}

// a if present, else b.
template <class T>
std::optional<T> option_merge(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

// f(x, y) when a = x and b = y are both present, else nothing.
template <class T, class U, class F>
auto option_if_both(const std::optional<T>& a, const std::optional<U>& b, F&& f)
    -> std::optional<decltype(f(*a, *b))> {
  if (a && b) return f(*a, *b);
  return std::nullopt;
}

}  // namespace VornTheoremProver
