// The trail: one undo log for every change that a query makes to the term
// bindings and to the constraint store.
//
// A logic program tries things and takes them back.  Every destructive change
// (binding a variable, posting a constraint, entering a pivot) records how to
// undo itself here; `mark` remembers the current length and `undo_to` runs the
// undo actions newest first back to a mark.  Trial postings, entailment tests
// and "try, else undo" steps are therefore exact: nothing survives an undo but
// what was there at the mark.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace Trail {

using Mark = std::size_t;

struct Log {
  std::vector<std::function<void()>> undo;  // undo actions, oldest first
};

// The one trail of the process (the program is single-threaded).
inline Log& global() {
  static Log log;
  return log;
}

inline Mark mark(Log& t = global()) { return t.undo.size(); }

inline void push(std::function<void()> f, Log& t = global()) { t.undo.push_back(std::move(f)); }

inline void undo_to(Mark m, Log& t = global()) {
  while (t.undo.size() > m) {
    auto f = std::move(t.undo.back());
    t.undo.pop_back();
    f();
  }
}

}  // namespace Trail
