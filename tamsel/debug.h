// Debug output that no query reaches: written only while the global flag
// user:debug is 1 (nothing in the program sets it).
#pragma once

#include "Term.h"

#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string_view>

namespace tamsel {

bool debug_on();
// format(fmt, args) on out, when debugging.
void dformat(std::string_view fmt, std::span<const plat::Term> args, std::ostream& out);
// The term's print form on out, when debugging.
void dprint(plat::Term t, std::ostream& out);

}  // namespace tamsel
