// Debug output, gated by user:debug.
#include "debug.h"

#include "GlobalStore.h"
#include "Print.h"

#include <ostream>

namespace tamsel {

using namespace plat;

// Read from the store on every call. Only the integer 1 turns output on; an unset flag or any
// other value leaves it off.
bool debug_on() {
  auto v = store_get(Scope::user, intern("debug"));
  return v && is_int(*v) && int_value(*v) == 1;
}

// The format is only built when the flag is on.
void dformat(std::string_view fmt, std::span<const Term> args, std::ostream& out) {
  if (debug_on()) out << format(fmt, args);
}

void dprint(Term t, std::ostream& out) {
  if (debug_on()) out << print_form(t);
}

}  // namespace tamsel
