// Small helpers on lists used as sets, on triples and options, on printing
// through a printer function, and on splitting text with regular expressions.
//
// Lists are std::vector and keep their order unless said otherwise.  The set
// operations compare with ==, which for the term handles is identity and for
// plain values structural equality; they are quadratic, which suits the short
// symbol lists they serve.  Nothing here holds state.
//
// Regular expressions are std::regex patterns in ECMAScript syntax, compiled
// at each call.  Splitting follows one rule everywhere: a match at the very
// start of the text is skipped, the text is cut at every further match, two
// neighbouring matches leave an empty piece, and nothing follows a match at
// the very end.  An empty match never cuts at the start of the current piece
// (the search moves on by one character), so no pattern can make a split loop.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "VornFail.h"

namespace VornMisc {

template <class A, class B>
std::pair<B, A> swap(const std::pair<A, B>& p) {
  return {p.second, p.first};
}

template <class X, class Y, class Z>
X fst3(const std::tuple<X, Y, Z>& t) {
  return std::get<0>(t);
}
template <class X, class Y, class Z>
Y snd3(const std::tuple<X, Y, Z>& t) {
  return std::get<1>(t);
}
template <class X, class Y, class Z>
Z thd3(const std::tuple<X, Y, Z>& t) {
  return std::get<2>(t);
}

template <class T>
bool member(const T& x, const std::vector<T>& l) {
  for (const T& y : l)
    if (y == x) return true;
  return false;
}

// l itself when x is a member, otherwise x in front of l.
template <class T>
std::vector<T> add(const std::vector<T>& l, const T& x) {
  if (member(x, l)) return l;
  std::vector<T> r;
  r.reserve(l.size() + 1);
  r.push_back(x);
  r.insert(r.end(), l.begin(), l.end());
  return r;
}

// l1 with the elements of l2 added by `add`, first to last: new elements end
// up in front, the last added first.
template <class T>
std::vector<T> union_(const std::vector<T>& l1, const std::vector<T>& l2) {
  std::vector<T> fresh;  // elements of l2 not yet present, in order of addition
  for (const T& x : l2)
    if (!member(x, l1) && !member(x, fresh)) fresh.push_back(x);
  std::vector<T> r(fresh.rbegin(), fresh.rend());
  r.insert(r.end(), l1.begin(), l1.end());
  return r;
}

// Each value once, in reverse order of first occurrence.
template <class T>
std::vector<T> compact(const std::vector<T>& l) {
  return union_(std::vector<T>{}, l);
}

// The elements of l1 that are not members of l2.
template <class T>
std::vector<T> difference(const std::vector<T>& l1, const std::vector<T>& l2) {
  std::vector<T> r;
  for (const T& x : l1)
    if (!member(x, l2)) r.push_back(x);
  return r;
}

// The elements of l1 that are members of l2, as l1 minus (l1 minus l2).
template <class T>
std::vector<T> intersection(const std::vector<T>& l1, const std::vector<T>& l2) {
  return difference(l1, difference(l1, l2));
}

template <class T>
bool subsetOf(const std::vector<T>& l1, const std::vector<T>& l2) {
  for (const T& x : l1)
    if (!member(x, l2)) return false;
  return true;
}

// The strings joined with ", ".
std::string strList(const std::vector<std::string>& l);

// The text that printer p writes for x.
template <class P, class T>
std::string to_string_from_printer(P p, const T& x) {
  std::ostringstream os;
  p(os, x);
  return os.str();
}

// Writes l as "[", the elements separated by ";" and a blank, and "]".  Output
// streams have no line width, so the break hints of a pretty printer always
// render as the blank; an empty list prints "[]".
template <class P, class T>
void list_printer_from_printer(P p, std::ostream& f, const std::vector<T>& l) {
  f << "[";
  for (size_t i = 0; i < l.size(); i++) {
    if (i > 0) f << "; ";
    p(f, l[i]);
  }
  f << "]";
}

bool is_digit(char c);

// f applied to each element in order, leaving out the elements on which f
// fails.  The first argument is ignored.
template <class U, class F, class T>
auto map_exn(const U&, F f, const std::vector<T>& l) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  std::vector<R> r;
  for (const T& x : l) {
    try {
      r.push_back(f(x));
    } catch (const std::exception&) {
      // this element has no image; leave it out
    }
  }
  return r;
}

// (elements satisfying q, the difference of l and those elements)
template <class Q, class T>
std::pair<std::vector<T>, std::vector<T>> filter_cut(Q q, const std::vector<T>& l) {
  std::vector<T> yes;
  for (const T& x : l)
    if (q(x)) yes.push_back(x);
  std::vector<T> rest = difference(l, yes);
  return {yes, rest};
}

// The first n elements; fails when l is shorter than n (or n is negative).
template <class T>
std::vector<T> truncateList(const std::vector<T>& l, int n) {
  if (n < 0 || static_cast<size_t>(n) > l.size()) throw VornFail::failure("truncateList: list too short");
  return std::vector<T>(l.begin(), l.begin() + n);
}

// (elements before the first one satisfying q, the rest from that one on)
template <class Q, class T>
std::pair<std::vector<T>, std::vector<T>> chop_list(Q q, const std::vector<T>& l) {
  size_t i = 0;
  while (i < l.size() && !q(l[i])) i++;
  return {std::vector<T>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i)),
          std::vector<T>(l.begin() + static_cast<std::ptrdiff_t>(i), l.end())};
}

// The text split at the matches of re.
std::vector<std::string> chop(const std::string& text, const std::string& re);
// The same into at most n pieces (0: no bound); the last piece is then the
// whole rest of the text.
std::vector<std::string> bounded_chop(const std::string& text, const std::string& re, int n);
// Whether re matches at the start of text.
bool is_prefix(const std::string& re, const std::string& text);
// The text after a match of re at its start, or the whole text; fails with
// "hd" when nothing is left.
std::string chop_after_prefix(const std::string& re, const std::string& text);

// Adds every binding of t2 to t1, in t2's iteration order.
template <class Table>
void hashtbl_addtable(Table& t1, const Table& t2) {
  t2.iter([&](const auto& k, const auto& v) { t1.add(k, v); });
}

// The first present result of f over l, in order.
template <class F, class T>
auto search_list(F f, const std::vector<T>& l) -> std::invoke_result_t<F&, const T&> {
  for (const T& x : l)
    if (auto r = f(x)) return r;
  return std::nullopt;
}

// The present values, in order.
template <class T>
std::vector<T> list_gather_option(const std::vector<std::optional<T>>& l) {
  std::vector<T> r;
  for (const auto& x : l)
    if (x) r.push_back(*x);
  return r;
}

// The sum of machine integers; fails rather than wrap when it leaves their range.
int32_t list_add(const std::vector<int32_t>& l);

}  // namespace VornMisc
