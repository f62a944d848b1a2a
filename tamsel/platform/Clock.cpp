// Processor time rather than wall time: a stopwatch then measures the work
// done, not how long the process waited for its input.
#include "Clock.h"

#include <ctime>

namespace plat {

std::int64_t runtime_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace plat
