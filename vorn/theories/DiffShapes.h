// Shapes of difference constraints and separation terms, read off linear
// normal forms; shared by the two difference-bound solvers.
//
// An inequality e1 <= e2 is a difference constraint when the normal form of
// e2 - e1 is c plus at most two unit terms of opposite sign; it is then the
// edge (a, c, b), saying x_b - x_a <= c, with variable 0 standing for the
// constant zero.  A separation term is a constant or an atom plus a constant.
// The solvers differ in how they number atoms and in what they do with other
// shapes, so the readers take the numbering as a function and report a shape
// they do not know as nullopt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ArithAtoms.h"
#include "VornDag.h"
#include "VornLinear.h"

namespace DiffShapes {

using VornDag::ExprKind;
using VornDag::Expression;

inline bool unit(Expression x, int sign) {
  return x.kind() == ExprKind::Coeff && x.num() == sign && ArithAtoms::is_atom(x.operand());
}

// The edge {a, c, b} of a normal form d = c + rest (d a sum led by its
// constant, which the caller checks); number_of(atom) gives an atom's number.
template <class NumberOf>
std::optional<std::array<int32_t, 3>> edge(Expression d, const char* where, NumberOf number_of) {
  auto l = d.args();
  const int32_t c = VornLinear::machine(l[0].num(), where);
  if (l.size() == 1) return std::array<int32_t, 3>{0, c, 0};
  if (l.size() == 2) {
    if (unit(l[1], -1)) return std::array<int32_t, 3>{0, c, number_of(l[1].operand())};
    if (unit(l[1], 1)) return std::array<int32_t, 3>{number_of(l[1].operand()), c, 0};
    return std::nullopt;
  }
  if (l.size() == 3) {
    if (unit(l[1], -1) && unit(l[2], 1))
      return std::array<int32_t, 3>{number_of(l[2].operand()), c, number_of(l[1].operand())};
    if (unit(l[1], 1) && unit(l[2], -1))
      return std::array<int32_t, 3>{number_of(l[1].operand()), c, number_of(l[2].operand())};
  }
  return std::nullopt;
}

// A separation term's atom (null for a constant) and offset, read off its
// normal form k; nullopt for any other shape.
inline std::optional<std::pair<Expression, int32_t>> separation(Expression k, const char* where) {
  auto l = k.args();
  if (k.kind() != ExprKind::Sum || l.empty() || l[0].kind() != ExprKind::Constant) return std::nullopt;
  if (l.size() == 1) return std::make_pair(Expression{}, VornLinear::machine(l[0].num(), where));
  if (l.size() == 2 && unit(l[1], 1))
    return std::make_pair(l[1].operand(), VornLinear::machine(l[0].num(), where));
  return std::nullopt;
}

// Numbers the atoms of a difference-bound state's inputs from 1 in order of
// first occurrence (0 stands for the constant zero): both solvers keep
// `var_of` (atom to number), `expr_of` (number to atom) and `vars`.
template <class State>
void number_atoms(State& s, const std::vector<VornDag::Predicate>& ineqs, const std::vector<Expression>& terms,
                  const char* source, int line) {
  s.expr_of.push_back(Expression{});
  ArithAtoms::for_each_input_atom(ineqs, terms, source, line, [&s](Expression a) {
    if (s.var_of.mem(a)) return;
    s.var_of.add(a, static_cast<int32_t>(s.expr_of.size()));
    s.expr_of.push_back(a);
    s.vars.push_back(a);
  });
}

}  // namespace DiffShapes
