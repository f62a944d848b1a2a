// Cubes of equalities and disequalities for the tests of the equality solver
// and of what consumes its proofs: random terms over a unary f and a binary
// g, towers of g, and refutation by the solver.  Each builder makes its
// nodes one statement at a time.
#pragma once

#include <utility>
#include <vector>

#include "VornEq.h"
#include "dag_terms.h"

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

// A random cube of 3 + (a number below `spread`) literals between random
// terms of depth 2: one in three a disequality, the others equalities.
template <class Rng>
std::vector<Predicate> random_cube(Rng& rng, const std::vector<Expression>& vars, unsigned spread) {
  std::vector<Predicate> cube;
  int n = 3 + static_cast<int>(rng() % spread);
  for (int i = 0; i < n; i++) {
    Expression a = random_term(rng, vars, 2);
    Expression b = random_term(rng, vars, 2);
    cube.push_back(rng() % 3 == 0 ? dagterms::ne(a, b) : dagterms::eq(a, b));
  }
  return cube;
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
