// The reduced equality chains: three small queries, in the query language,
// whose refutations run congruences and transitivity chains across formulas
// through terms that belong to one side of a cut only.  Each was once
// answered with a formula that was no interpolant.  The texts live here
// once: the end-to-end chain test runs them through the program, the tests
// of the incremental driver and of the theory interpolator read them into
// formulas with `formulas`, as the program reads a query file.
#pragma once

#include <string>
#include <vector>

#include "VornDag.h"
#include "VornErrormsg.h"
#include "VornLex.h"
#include "VornParse.h"

namespace chainqueries {

// The queries, one file each.
inline const std::vector<std::string> reduced = {
    // f[x0] is a term that only the unused (= f[x0] x4) holds; the first
    // interpolant once named a variable of the second formula only.
    "& [~ (= f[x5] f[x3]) (= f[x5] f[x2])];\n"
    "& [(= x3 x5) (= x5 x2) (= x2 x4) (= x4 x0) (= f[x0] x4)]\n",
    // The first interpolant once named a symbol of the formulas after the
    // first cut only.
    "& [~ (= f[x] f[z]) (= x y)];\n"
    "(= y u);\n"
    "& [(= f[u] f[y]) (= u z)]\n",
    // x5 = x4 = x3 only through bounds of both formulas; the interpolant
    // once failed to contradict the last formula and built f[f[x4]], a term
    // of neither side.
    "& [(<= x4 x5) (<= x3 x4) (= x3 x1) (= f[x4] x1)];\n"
    "& [(<= x5 x4) (<= x4 x3) (<= f[x4] f[x3])];\n"
    "~ (= x5 f[x4])\n",
};

// The formulas of a query text, read as the program reads a file.
inline std::vector<VornDag::Predicate> formulas(const std::string& text) {
  VornErrormsg::startFile("chain query");
  VornLex::LexBuf lb = VornLex::fromString(text);
  return VornParse::predlist(lb);
}

}  // namespace chainqueries
