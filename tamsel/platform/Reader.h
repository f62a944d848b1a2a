// The term reader: standard operator syntax, one term per full stop.
//
// A term is first cut out of the input as a sequence of tokens up to its end
// (a full stop followed by layout, a comment or the end of input), and only
// then parsed.  So a syntax error always leaves the input just after the bad
// term and the next read starts cleanly with the term after it.
//
// Errors are raised as TermException carrying syntax_error(Message, line(N))
// where N is the line on which the bad term ends.  Memory exhaustion while a
// term is read raises std::bad_alloc after reading past the rest of that
// term (see skip_term in Reader.cpp).  When the input holds no further term
// the result is the atom end_of_file, which is also what the text
// "end_of_file." reads as.
//
// Floats keep the exact decimal they were written as (number_value(1.1) is
// 11/10), besides their nearest double.  A minus sign written directly before
// a number in argument position makes a negative number ("- 1" and "-(1)" are
// the compound -(1)).  Variables of the same name within one term are the same
// variable; "_" is a fresh variable at each occurrence.
//
// Nesting of parentheses, arguments and prefix operators is limited to
// `max_read_depth` levels (a read error beyond it); long lists and chains of
// infix operators are read by loops and are not limited.
#pragma once

#include "Term.h"

#include <istream>
#include <string>
#include <string_view>

namespace plat {

constexpr int max_read_depth = 2000;

// Characters waiting to be read as terms.
struct ReadSource {
  std::istream& in;   // where characters come from
  std::string ahead;  // characters taken from `in` but not yet consumed
  int line = 1;       // line of the next character to consume
};

// Reads the next term; end_of_file at the end of input.  Throws TermException.
Term read_term(ReadSource& src);
// Reads the first term of text.
Term read_term_from_string(std::string_view text);

}  // namespace plat
