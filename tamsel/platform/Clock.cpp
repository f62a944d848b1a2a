// Processor time rather than wall time: a stopwatch then measures the work
// done, not how long the process waited for its input.
#include "Clock.h"

#include <ctime>

namespace plat {

namespace {

std::int64_t ns_of(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

std::int64_t runtime_ms() { return ns_of(CLOCK_PROCESS_CPUTIME_ID) / 1000000; }

std::int64_t runtime_ms(CpuClock& c) {
  const std::int64_t wall = ns_of(CLOCK_MONOTONIC);
  if (c.cpu_ns >= 0 && wall >= c.wall_ns) {
    // The most processor time used since the reading: the wall time passed,
    // with room for the two clocks' rates to differ slightly.
    const std::int64_t passed = wall - c.wall_ns;
    const std::int64_t most = c.cpu_ns + passed + passed / 256 + 10000;
    if (most / 1000000 == c.cpu_ns / 1000000) return c.cpu_ns / 1000000;
  }
  c.wall_ns = wall;
  c.cpu_ns = ns_of(CLOCK_PROCESS_CPUTIME_ID);
  return c.cpu_ns / 1000000;
}

}  // namespace plat
