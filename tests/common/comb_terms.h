// Integer combinations built term by term, for the tests of the arithmetic
// combinations and the split arithmetic solvers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "VornComb.h"

namespace combterms {

// k + sum of c * [x], built by adding single-variable terms in the given order.
inline VornComb::IntComb::term comb(int32_t k, std::vector<std::pair<int32_t, int32_t>> xs) {
  using C = VornComb::IntComb;
  C::term t = C::term_of_num(k);
  for (auto [x, c] : xs) {
    C::term v = C::term_of_var(x);
    C::term s = C::mult_term(c, v);
    t = C::add_term(t, s);
  }
  return t;
}

}  // namespace combterms
