// A host program of the installed prover library.  It sees the library only
// through its installed headers and package: it builds formulas with the term
// constructors, asks the drivers for interpolants, has the library's own
// checker verify them, and has z3 confirm each one (A implies I, I and B are
// unsatisfiable, I names only shared symbols).  It prints every interpolant
// and ends with "host: all checks passed", or names what failed and exits 1.
// The incremental driver is exercised wherever the library has it.
#include <vorn/Vorn.h>
#include <vorn/VornBstats.h>
#include <vorn/VornDag.h>
#include <vorn/VornFail.h>
#include <vorn/VornNonPart.h>
#include <vorn/VornVerify.h>
#if __has_include(<vorn/Vorn2.h>)
#include <vorn/Vorn2.h>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "z3_itp.h"

using VornDag::Expression;
using VornDag::Predicate;

namespace {

int failures = 0;

void fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  failures++;
}

void show(const std::string& title, const std::vector<Predicate>& itps) {
  std::printf("%s:\n", title.c_str());
  for (Predicate p : itps) std::printf("  %s\n", VornDag::string_of_predicate(p).c_str());
}

// Runs one case; a failure of the prover counts as a failed check.
void run(const std::string& title, const std::function<void()>& body) {
  try {
    body();
  } catch (const VornFail::Fatal& f) {
    fail(title + ": " + f.render());
  } catch (const Vorn::SAT&) {
    fail(title + ": the formulas were found satisfiable");
  }
}

Expression var(const char* name) { return VornDag::eVariable(name); }
Expression num(long k) { return VornDag::eConstant(VornDag::Num(k)); }

}  // namespace

int main() {
  const Expression a = var("a");
  const Expression b = var("b");
  const Expression x = var("x");
  const Expression y = var("y");
  const Expression z = var("z");
  const Expression fa = VornDag::eApplication("f", {a});
  const Expression fb = VornDag::eApplication("f", {b});
  const Expression one = num(1);
  const Expression z1 = VornDag::eSum({z, one});

  // a <= b & x = f(a);  b <= a & y = f(b);  x != y
  const Predicate le_ab = VornDag::pLeq(a, b);
  const Predicate x_fa = VornDag::pEquality(x, fa);
  const Predicate f0 = VornDag::pAnd({le_ab, x_fa});
  const Predicate le_ba = VornDag::pLeq(b, a);
  const Predicate y_fb = VornDag::pEquality(y, fb);
  const Predicate f1 = VornDag::pAnd({le_ba, y_fb});
  const Predicate x_y = VornDag::pEquality(x, y);
  const Predicate f2 = VornDag::pNot(x_y);
  const std::vector<Predicate> euf{f0, f1, f2};

  // x <= y;  y <= z;  z + 1 <= x
  const Predicate c0 = VornDag::pLeq(x, y);
  const Predicate c1 = VornDag::pLeq(y, z);
  const Predicate c2 = VornDag::pLeq(z1, x);
  const std::vector<Predicate> chain{c0, c1, c2};

  run("sequence interpolants, integer", [&] {
    std::vector<Predicate> itps = Vorn::interpolateN(euf);
    show("Vorn::interpolateN", itps);
    VornVerify::verify(euf, itps);
    if (std::string e = z3itp::checkSequence(euf, itps); !e.empty()) fail("Vorn::interpolateN: " + e);
  });

  run("sequence interpolants, rational", [&] {
    std::vector<Predicate> itps = Vorn::interpolateN_in_theory(chain, false, false);
    show("Vorn::interpolateN_in_theory (rational)", itps);
    VornVerify::verify(chain, itps);
    if (std::string e = z3itp::checkSequence(chain, itps); !e.empty()) fail("rational: " + e);
  });

  run("non-partitioned driver", [&] {
    std::vector<Predicate> itps = VornNonPart::interpolateN_in_theory(euf, false, true);
    show("VornNonPart::interpolateN_in_theory", itps);
    if (std::string e = z3itp::checkSequence(euf, itps); !e.empty()) fail("VornNonPart: " + e);
  });

  run("one cut", [&] {
    const Predicate a_side = VornDag::pAnd({c0, c1});
    Predicate itp = Vorn::interpolate(a_side, c2);
    show("Vorn::interpolate", {itp});
    if (std::string e = z3itp::checkSequence({a_side, c2}, {itp}); !e.empty()) fail("Vorn::interpolate: " + e);
  });

  run("symmetric interpolants", [&] {
    // 1 <= a & a <= 0 is inconsistent on its own; the other formula shares nothing.
    const Predicate ge1 = VornDag::pLeq(one, a);
    const Expression zero = num(0);
    const Predicate le0 = VornDag::pLeq(a, zero);
    const Predicate s0 = VornDag::pAnd({ge1, le0});
    const Predicate s1 = VornDag::pLeq(y, z);
    const std::vector<Predicate> disjoint{s0, s1};
    std::vector<Predicate> itps = Vorn::interpolateN_symm(disjoint);
    show("Vorn::interpolateN_symm", itps);
    VornVerify::verify_symm(disjoint, itps);
    if (std::string e = z3itp::checkSymmetric(disjoint, itps); !e.empty()) fail("symmetric: " + e);
  });

  // Without x != y the formulas hold together: the satisfiable outcome.
  try {
    Vorn::interpolateN({f0, f1});
    fail("satisfiable formulas gave interpolants");
  } catch (const Vorn::SAT& s) {
    std::printf("satisfiable, model of %zu values\n", s.model.size());
    if (s.model.empty()) fail("satisfiable outcome without a model");
  } catch (const VornFail::Fatal& f) {
    fail("satisfiable formulas: " + f.render());
  }

#if __has_include(<vorn/Vorn2.h>)
  run("incremental driver with push and pop", [&] {
    // f0 and f1 stay; the last partition's unit assertions come and go.
    auto inst = Vorn2::new_instance(3, false, false);
    Vorn2::add(*inst, 0, f0);
    Vorn2::add(*inst, 1, f1);
    Vorn2::push(*inst);
    Vorn2::add(*inst, 2, f2);
    std::vector<Predicate> itps = Vorn2::solve(*inst);
    show("Vorn2::solve after push", itps);
    if (std::string e = z3itp::checkSequence(euf, itps); !e.empty()) fail("Vorn2 after push: " + e);
    Vorn2::pop(*inst);
    try {
      Vorn2::solve(*inst);
      fail("Vorn2: x != y still in force after the pop");
    } catch (const Vorn2::SAT&) {
      std::printf("Vorn2::solve after pop: satisfiable\n");
    }
    Vorn2::push(*inst);
    const Expression x1 = VornDag::eSum({x, one});
    const Predicate lt_xy = VornDag::pLeq(x1, y);
    Vorn2::add(*inst, 2, lt_xy);
    itps = Vorn2::solve(*inst);
    show("Vorn2::solve after a second push", itps);
    if (std::string e = z3itp::checkSequence({f0, f1, lt_xy}, itps); !e.empty()) fail("Vorn2 second push: " + e);
    Vorn2::pop(*inst);
  });
  run("incremental driver: a refutation made before a push outlives its pop", [&] {
    const Predicate p = VornDag::pAtom("p");
    const Predicate not_p = VornDag::pNot(p);
    auto inst = Vorn2::new_instance(2, false, false);
    Vorn2::add(*inst, 0, p);
    Vorn2::add(*inst, 1, not_p);
    Vorn2::push(*inst);
    Vorn2::pop(*inst);
    try {
      std::vector<Predicate> itps = Vorn2::solve(*inst);
      show("Vorn2::solve of p and ~ p after push and pop", itps);
      if (std::string e = z3itp::checkSequence({p, not_p}, itps); !e.empty()) fail("Vorn2 after pop: " + e);
    } catch (const Vorn2::SAT&) {
      fail("Vorn2: p and ~ p satisfiable after a push and its pop");
    }
  });
#else
  std::printf("Vorn2: not in this library\n");
#endif

  VornBstats::print(stdout, "");
  if (failures > 0) return 1;
  std::printf("host: all checks passed\n");
  return 0;
}
