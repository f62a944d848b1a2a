// The non-generic helpers: joining, digits, sums and regular-expression
// splitting.  Searches run on the whole text with match_prev_avail, so that
// anchors and word boundaries see the character before the search position.
// GCC 12 warns, at -O1 only, that std::function inside the std::regex
// automaton may be used uninitialised; the warning is about library code and
// is a known false alarm, so it is silenced for this file alone (clang has
// no such warning and would warn about the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "VornMisc.h"

#include <regex>

#include "Int31.h"

namespace VornMisc {

std::string strList(const std::vector<std::string>& l) {
  std::string r;
  for (size_t i = 0; i < l.size(); i++) {
    if (i > 0) r += ", ";
    r += l[i];
  }
  return r;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int32_t list_add(const std::vector<int32_t>& l) {
  int32_t s = 0;
  for (int32_t x : l) s = Int31::add_or_fail(s, x, "VornMisc.list_add");
  return s;
}

namespace {

std::regex compile(const std::string& re) {
  try {
    return std::regex(re, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    throw VornFail::failure("malformed regular expression " + re + ": " + e.what());
  }
}

// The match of re that starts at `from` or later: (start, end).  An empty
// match at `from` itself does not count, so a caller always makes progress.
std::optional<std::pair<size_t, size_t>> search_forward(const std::regex& re, const std::string& text,
                                                        size_t from) {
  for (size_t at = from; at <= text.size(); at++) {
    std::smatch m;
    auto flags = at > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
    if (!std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(at), text.cend(), m, re, flags))
      return std::nullopt;
    size_t s = static_cast<size_t>(m.position(0)) + at;
    size_t e = s + static_cast<size_t>(m.length(0));
    if (e > from) return std::make_pair(s, e);
    // empty match at `from`: look again one character later
  }
  return std::nullopt;
}

// The length of a match of re at the very start of text, if any.
std::optional<size_t> match_at_start(const std::regex& re, const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, re, std::regex_constants::match_continuous)) return std::nullopt;
  return static_cast<size_t>(m.length(0));
}

}  // namespace

std::vector<std::string> bounded_chop(const std::string& text, const std::string& re, int n) {
  std::regex r = compile(re);
  std::vector<std::string> pieces;
  size_t start = match_at_start(r, text).value_or(0);
  for (int left = n;; left--) {
    if (start >= text.size()) break;
    if (left == 1) {
      pieces.push_back(text.substr(start));
      break;
    }
    auto m = search_forward(r, text, start);
    if (!m) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, m->first - start));
    start = m->second;
  }
  return pieces;
}

std::vector<std::string> chop(const std::string& text, const std::string& re) { return bounded_chop(text, re, 0); }

bool is_prefix(const std::string& re, const std::string& text) {
  return match_at_start(compile(re), text).has_value();
}

std::string chop_after_prefix(const std::string& re, const std::string& text) {
  std::vector<std::string> pieces = bounded_chop(text, re, 1);
  if (pieces.empty()) throw VornFail::failure("hd");
  return pieces.front();
}

}  // namespace VornMisc
