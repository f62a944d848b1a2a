// The run-time clock: processor time used by this process, in milliseconds.
// Stopwatches charge differences of it, so only its rate matters.
#pragma once

#include <cstdint>

namespace plat {

std::int64_t runtime_ms();

}  // namespace plat
