// Equality solver: conjunctions of equalities and disequalities between
// terms with uninterpreted functions, with a proof for every contradiction.
//
// One congruence closure per instance; terms map to node ids (arithmetic
// terms are opaque atoms whose variables and applications are registered as
// well).  A disequality a != b is watched by two fresh applications k(a) and
// k(b) of a symbol k that nothing else uses: they merge by congruence exactly
// when a and b become equal.  Contradictions are proved from the closure's
// explanations with Hypothesis, EqRefl, EqSymm, EqTrans, EqCong and Contra.
// Every union is reported back so that the caller can pass equalities on.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornProof.h"

namespace VornEq {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

// The solver gave up (only `query` raises it).
struct Failed {};

// The literals contradict what is known; `proof` refutes them.
struct Inconsistent {
  Proof proof;  // a proof of contradiction
};

struct State;

// An instance.  Copies share the same solver state.
struct EqProcedure {
  std::shared_ptr<State> state;  // private state of the instance
};

// A new instance over literals Equality(a, b), Not(Equality(a, b)) and
// Leq(a, b): registers their terms and watches their disequalities.
EqProcedure make(const std::vector<Predicate>& literals);

// Unions of classes, oldest first, as (term of the new root, term of the
// absorbed root).
using Unions = std::vector<std::pair<Expression, Expression>>;

// Asserts the literals (equalities and disequalities over registered terms).
// Returns the unions since the previous call.  Raises Inconsistent.
Unions add_list(EqProcedure& inst, const std::vector<Predicate>& literals);
Unions add(EqProcedure& inst, Predicate literal);

// Like add, but a contradiction is returned instead of raised: false with
// its proof in `refutation`, else true with the unions in `unions` (cleared
// first).  For callers that meet a contradiction on nearly every use.
bool add_checked(EqProcedure& inst, Predicate literal, Unions& unions, Proof& refutation);

// The term of e's class root; e itself when e was never registered.
Expression rep(EqProcedure& inst, Expression e);

// A proof of a = b for an equality that holds; the terms are registered first
// if they are new.
Proof prove(EqProcedure& inst, Predicate equality);

// Every registered term, in structural order.
std::vector<Expression> list_terms(EqProcedure& inst);

// Frees the congruence closure; the instance must not be used afterwards.
void destroy(EqProcedure& inst);

// The number of distinct hypothesis literals of an equality proof.
int count_hyps(Proof p);

// For Implies(And(literals), False): the proof carried by Inconsistent when
// building an instance over the literals raises it; otherwise raises Failed.
Proof query(Predicate p);

// The solver's model: always empty.
VornDag::Model counterexample();

}  // namespace VornEq
