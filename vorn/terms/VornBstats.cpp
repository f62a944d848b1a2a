// Timer tree and its printing.  Timers are kept in a deque for the whole run
// (a timer on the running path must outlive a `reset`), the running path is a
// vector whose first element is the root.
#include "VornBstats.h"

#include <sys/resource.h>

#include <deque>

namespace VornBstats {
namespace {

struct State {
  std::deque<TimerNode> nodes;    // every timer ever made; nodes[0] is the root
  std::vector<TimerNode*> path;   // running timers, the root first, never empty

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
  t0 = user_time();
}

Scope::~Scope() {
  node->time += user_time() - t0;
  state().path.resize(depth);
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
