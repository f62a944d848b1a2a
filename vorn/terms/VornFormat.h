// The standard formatter: the stream on which the term printer writes when no
// stream is named.  It is standard output unless a caller redirects it (the
// command-line program points it at the fresh-map file for a while and then
// back).
#pragma once

#include <iostream>

namespace VornFormat {

// The stream the standard formatter currently writes to.
inline std::ostream*& std_formatter_target() {
  static std::ostream* target = &std::cout;
  return target;
}

// The standard formatter.
inline std::ostream& std_formatter() { return *std_formatter_target(); }

// Points the standard formatter at `os` (nullptr: back to standard output).
inline void set_std_formatter(std::ostream* os) { std_formatter_target() = os ? os : &std::cout; }

}  // namespace VornFormat
