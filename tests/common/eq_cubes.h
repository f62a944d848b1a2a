// Cubes of equalities and disequalities for the tests of the equality solver
// and of what consumes its proofs: random terms over a unary f and a binary
// g, towers of g, and refutation by the solver.  Each builder makes its
// nodes one statement at a time.
#pragma once

#include <utility>
#include <vector>

#include "VornEq.h"

namespace eqcubes {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

// Runs make and add_list over the cube; the proof raised, or null.
inline Proof refute(const std::vector<Predicate>& cube) {
  VornEq::EqProcedure inst = VornEq::make(cube);
  try {
    VornEq::add_list(inst, cube);
  } catch (const VornEq::Inconsistent& c) {
    VornEq::destroy(inst);
    return c.proof;
  }
  VornEq::destroy(inst);
  return Proof{};
}

// A random term over vars with applications of f and g nested at most depth
// deep.
template <class Rng>
Expression random_term(Rng& rng, const std::vector<Expression>& vars, int depth) {
  int r = rng() % 6;
  if (depth == 0 || r < 3) return vars[rng() % vars.size()];
  if (r < 5) {
    Expression a = random_term(rng, vars, depth - 1);
    return VornDag::eApplication("f", {a});
  }
  Expression a = random_term(rng, vars, depth - 1);
  Expression b = random_term(rng, vars, depth - 1);
  return VornDag::eApplication("g", {a, b});
}

// g(t, t) nested n deep over x and over y, built a level of each at a time.
inline std::pair<Expression, Expression> g_towers(Expression x, Expression y, int n) {
  Expression t = x, u = y;
  for (int i = 0; i < n; i++) {
    t = VornDag::eApplication("g", {t, t});
    u = VornDag::eApplication("g", {u, u});
  }
  return {t, u};
}

}  // namespace eqcubes
