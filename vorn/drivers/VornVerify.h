// Checking interpolants against the formulas they were computed for.
//
// Every proof obligation is decided by a complete run of the default driver:
// the run returning means the obligation's formulas are jointly
// unsatisfiable, its satisfiable outcome means they are not.  A failed check
// ends the run with a failure that names the step.
#pragma once

#include <utility>
#include <vector>

#include "VornDag.h"

namespace VornVerify {

using VornDag::Predicate;

// The elements of l at positions i to j inclusive (from 0); empty when
// j < i, cut short at the end of l.
std::vector<Predicate> sublist(const std::vector<Predicate>& l, int i, int j);

// Checks sequence interpolants I0 ... I(n-2) of formulas A0 ... A(n-1): every
// Ak & I(k-1) implies Ik (with true before the first and false after the
// last), then every Ik names only symbols of A0 ... Ak and of A(k+1) ...
// A(n-1).  Prints "interpolant(s) verified!" when every check passes.
void verify(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants);

// Checks symmetric interpolants I0 ... I(n-1): every Ak implies Ik, and the
// interpolants together are unsatisfiable.  Silent when every check passes.
void verify_symm(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants);

// `verify` of the split mode's interpolants, whose names carry a meaning
// of their own: the "&" names are pairwise unequal and count as shared by
// every cut, and each definition (fresh variable = term, formula h) is
// added to formula h, its variable counting as occurring in formulas 0 ... h.
// "select" and "store" are array reads and writes: each obligation is
// decided together with the read-over-write instances of its terms, and the
// two functions count as shared by every cut.
void verify_split(const std::vector<Predicate>& formulas, const std::vector<Predicate>& interpolants,
                  const std::vector<std::pair<Predicate, int>>& definitions);
// The check of "-v" in the split mode: nothing for one formula or none,
// `verify_split` otherwise.
void check_split(const std::vector<Predicate>& formulas, const std::vector<Predicate>& results,
                 const std::vector<std::pair<Predicate, int>>& definitions);

// The check of "-v" on the results of a mode: nothing for one formula or
// none, `verify_symm` when the mode computed symmetric interpolants,
// `verify` otherwise.
void check(const std::vector<Predicate>& formulas, const std::vector<Predicate>& results, bool symmetric);

}  // namespace VornVerify
