// The print form of terms: what "~p" writes, and so everything tamsel prints.
//
// Operator syntax with the standard table, no quotes, no blanks around
// operators, parentheses only where an operand's priority exceeds what its
// position admits (and around arguments above 999).  A blank separates two
// tokens only where they would otherwise fuse into one: both alphanumeric or
// both made of symbol characters (1- -1).  Before the generic rules, a few
// forms are portrayed: rat(N, D) as N or N/D (a blank first when N is
// negative), array reads and writes as A[P] and A[P:=V], and the quantified
// forms of array interpolants.
//
// So that what is printed reads back as the same term (or, for N/D, the same
// value), four cases that the rules above would leave ambiguous get a blank
// or parentheses: a prefix minus before a digit ("- 1" is -(1), "-1" the
// number), a prefix operator before a parenthesised comma term ("- (a,b)",
// not the binary "-(a,b)"), an operator atom standing as an operand ("(-)-a",
// not "- -a"), and N/D where only a priority below 400 is admitted, other than
// right of * ("x/(1/2)", not "x/1/2"; but "x*1/2").
//
// The printer keeps an explicit stack of pending tokens and subterms, so deep
// terms print without recursion.
#pragma once

#include "Term.h"

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// The print form of t.
std::string print_form(Term t);
void print(std::ostream& out, Term t);

// Shortest decimal text that reads back as v, always with a fractional part
// (0.5, 1.0, 1.0e22).
std::string float_text(double v);

// Expands a format string: "~p" takes the next argument in print form, "~~"
// is a tilde; every other character is copied.  A missing argument or an
// unknown directive raises TermException with format(...).
std::string format(std::string_view fmt, std::span<const Term> args);
std::string format(std::string_view fmt, std::initializer_list<Term> args);

}  // namespace plat
