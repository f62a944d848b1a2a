// The smallest complete host of the installed prover library.  It builds
// three formulas with the term constructors, asks for their sequence
// interpolants and prints them, one per cut.  It needs nothing but the
// installed headers and libraries: build it with the CMakeLists.txt beside it
// or with pkg-config (c++ -std=c++20 host.cpp $(pkg-config --cflags --libs vorn)).
//
// Nodes take their ids in the order they are made, and the printed
// interpolants follow those ids, so every node is made in a statement of its
// own, never inside another call's arguments.  The prover keeps process-wide
// state: call it from one thread.
#include <vorn/Vorn.h>
#include <vorn/VornDag.h>
#include <vorn/VornFail.h>

#include <cstdio>
#include <vector>

using VornDag::Expression;
using VornDag::Predicate;

int main() {
  // The integer variables a, b, x, y and the terms f(a), f(b).
  const Expression a = VornDag::eVariable("a");
  const Expression b = VornDag::eVariable("b");
  const Expression x = VornDag::eVariable("x");
  const Expression y = VornDag::eVariable("y");
  const Expression fa = VornDag::eApplication("f", {a});
  const Expression fb = VornDag::eApplication("f", {b});

  // F0: a <= b & x = f(a)
  const Predicate a_le_b = VornDag::pLeq(a, b);
  const Predicate x_is_fa = VornDag::pEquality(x, fa);
  const Predicate f0 = VornDag::pAnd({a_le_b, x_is_fa});
  // F1: b <= a & y = f(b)
  const Predicate b_le_a = VornDag::pLeq(b, a);
  const Predicate y_is_fb = VornDag::pEquality(y, fb);
  const Predicate f1 = VornDag::pAnd({b_le_a, y_is_fb});
  // F2: x != y
  const Predicate x_is_y = VornDag::pEquality(x, y);
  const Predicate f2 = VornDag::pNot(x_is_y);
  const std::vector<Predicate> formulas{f0, f1, f2};

  try {
    // Interpolant i follows from F0 ... Fi, contradicts the formulas after
    // them and names only symbols that both sides have.
    const std::vector<Predicate> itps = Vorn::interpolateN(formulas);
    for (size_t i = 0; i < itps.size(); i++)
      std::printf("interpolant %zu: %s\n", i, VornDag::string_of_predicate(itps[i]).c_str());
  } catch (const Vorn::SAT&) {
    // The formulas hold together (the outcome carries a model): nothing to
    // interpolate.
    std::fprintf(stderr, "host: the formulas are satisfiable, there are no interpolants\n");
    return 1;
  } catch (const VornFail::Fatal& f) {
    std::fprintf(stderr, "host: the prover failed: %s\n", f.render().c_str());
    return 2;
  }
  return 0;
}
