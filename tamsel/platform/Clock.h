// The run-time clock: processor time used by this process, in milliseconds.
// Stopwatches charge differences of it, so only its rate matters.
//
// Reading the processor clock is a system call.  A loop that charges many
// intervals of a few microseconds reads it through a `CpuClock`, which
// answers from its last reading while no millisecond boundary can have been
// crossed since: the wall clock (read without a system call) bounds the
// processor time a single-threaded process can have used in between.  Its
// answers are those of `runtime_ms` read at the same moments.
#pragma once

#include <cstdint>

namespace plat {

std::int64_t runtime_ms();

// The last exact reading of the processor clock and when it was taken.
struct CpuClock {
  std::int64_t cpu_ns = -1;  // processor time at the last reading; -1 before the first
  std::int64_t wall_ns = 0;  // the wall clock just before that reading
};

// runtime_ms(), read through c.
std::int64_t runtime_ms(CpuClock& c);

}  // namespace plat
