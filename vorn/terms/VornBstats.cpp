// Timer tree and its printing.  Timers are kept in a deque for the whole run
// (a timer on the running path must outlive a `reset`), the running path is a
// vector whose first element is the root.
//
// Reading the process's CPU time is a system call, and a prover call opens
// dozens of timers.  So the timers read a cached CPU time, refreshed only
// when the monotonic clock (read without entering the kernel) shows that at
// least kRefresh seconds have passed since the last reading.  A timer is
// charged the CPU time between the readings at its start and at its end:
// every CPU second is still charged to the timers running when it is read,
// and the figures stay processor time, each exact to about kRefresh.
#include "VornBstats.h"

#include <sys/resource.h>
#include <time.h>

#include <deque>

namespace VornBstats {
namespace {

struct State {
  std::deque<TimerNode> nodes;    // every timer ever made; nodes[0] is the root
  std::vector<TimerNode*> path;   // running timers, the root first, never empty

  double cpu = 0;   // the cached CPU time
  double mono = -1; // monotonic clock at the last reading of it; < 0: none yet

  State() {
    nodes.push_back(TimerNode{"TOTAL", 0, {}});
    path.push_back(&nodes.front());
  }
};

State& state() {
  static State S;
  return S;
}

}  // namespace

double user_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
}

namespace {

constexpr double kRefresh = 2e-4;  // seconds between readings of the CPU time

double monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The CPU time of the process as last read, read again when stale.
double cached_user_time(State& S) {
  double now = monotonic();
  if (S.mono < 0 || now - S.mono >= kRefresh) {
    S.cpu = user_time();
    S.mono = now;
  }
  return S.cpu;
}

}  // namespace

TimerNode& root() { return state().nodes.front(); }

Scope::Scope(const std::string& name) {
  State& S = state();
  TimerNode* parent = S.path.back();
  node = nullptr;
  for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it)
    if ((*it)->name == name) {
      node = *it;
      break;
    }
  if (!node) {
    node = &S.nodes.emplace_back(TimerNode{name, 0, {}});
    parent->children.push_back(node);
  }
  depth = S.path.size();
  S.path.push_back(node);
  t0 = cached_user_time(S);
}

Scope::~Scope() {
  State& S = state();
  node->time += cached_user_time(S) - t0;
  S.path.resize(depth);
}

void print(std::FILE* out, const std::string& prefix) {
  TimerNode& r = root();
  double sum = 0;
  for (auto it = r.children.rbegin(); it != r.children.rend(); ++it) sum += (*it)->time;
  r.time = sum;
  std::fputs(prefix.c_str(), out);
  std::vector<std::pair<const TimerNode*, size_t>> stack{{&r, 0}};  // (timer, indentation)
  while (!stack.empty()) {
    auto [t, indent] = stack.back();
    stack.pop_back();
    std::fprintf(out, "%s%-20s          %6.3f s\n", std::string(indent, ' ').c_str(), t->name.c_str(), t->time);
    // Children print most recently created first, so push them oldest first.
    for (const TimerNode* c : t->children) stack.push_back({c, indent + 2});
  }
}

void reset() { root().children.clear(); }

}  // namespace VornBstats
