// Printing of machine-integer combinations; the operations themselves are
// templates in VornComb.h.
#include "VornComb.h"

#include <ostream>

#include "VornFormat.h"

namespace VornComb {

void show_comb(const IntComb::term& t) {
  std::ostream& os = VornFormat::std_formatter();
  os << t.k;
  IntComb::iter_term([&](int32_t x, int32_t v) { os << "+" << v << "*[" << x << "]"; }, t);
}

}  // namespace VornComb
