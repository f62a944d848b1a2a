// CPU-time statistics: a tree of named timers.
//
// Every phase of the prover runs inside `time(name, f)`.  The timer of that
// name below the running one (made on first use) becomes the running timer
// while f runs and is charged f's user CPU time (read from a cached clock, see
// VornBstats.cpp) whether f returns or throws;
// a scope guard does the charging, so no exit path can skip it or leave the
// path of running timers out of step.  A timer's time includes the times of
// the timers started inside it.  `print` writes the tree, children most
// recently created first, with the root's time set to the sum of its
// children's.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace VornBstats {

// One named timer.
struct TimerNode {
  std::string name;                  // the timer's name
  double time = 0;                   // user CPU seconds charged to it
  std::vector<TimerNode*> children;  // timers started directly inside it, in order of creation
};

// Current user CPU time of the process in seconds.
double user_time();

// Guard that runs the timer `name` below the running timer for its lifetime.
struct Scope {
  explicit Scope(const std::string& name);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  TimerNode* node;  // the timer being charged
  double t0;        // user CPU time at the start
  size_t depth;     // length of the path before this timer was pushed
};

// Runs f() under the timer `name` and returns its result.
template <class F>
auto time(const std::string& name, F&& f) -> decltype(f()) {
  Scope s(name);
  return f();
}

// Runs f(x) under the timer `name` and returns its result.
template <class F, class X>
auto time(const std::string& name, F&& f, X&& x) -> decltype(f(std::forward<X>(x))) {
  Scope s(name);
  return f(std::forward<X>(x));
}

// Writes the prefix, then the timer tree, one line per timer.
void print(std::FILE* out, const std::string& prefix);

// Drops every timer below the root.
void reset();

// The root timer "TOTAL".
TimerNode& root();

}  // namespace VornBstats
