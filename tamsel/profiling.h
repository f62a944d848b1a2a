// Counters and stopwatches, kept in the global store under scope `profiling`
// so that they outlive every query, and the report printed on "exit".
//
// Each kind has a list of (id, label) entries, newest first; registering an
// entry puts it at the front and resets its id's value to 0, also when the
// id is listed already.  All entries of one id share its single value, so an
// id registered twice is reported twice with the same figure.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

namespace tamsel {

// One registration: the id under which values are kept, and the report label.
struct ProfileEntry {
  std::string_view id;     // stopwatch or counter id
  std::string_view label;  // text printed in the report
};

// Creates the stopwatch list when there is none, then registers the entries.
void init_stopwatch(std::span<const ProfileEntry> entries);
// Registers each entry in order: value := 0, entry put at the front of the list.
void add_stopwatch(std::span<const ProfileEntry> entries);
void init_statcounter(std::span<const ProfileEntry> entries);
void add_statcounter(std::span<const ProfileEntry> entries);

// The run time in milliseconds, to be passed back to `stopwatch`.
std::int64_t start_stopwatch();
std::int64_t startwatch();
// Charges id with the run time since start; returns the run time after that.
std::int64_t stopwatch(std::string_view id, std::int64_t start);
// The same two, with the clock read through c (for loops of short charges).
std::int64_t startwatch(plat::CpuClock& c);
std::int64_t stopwatch(std::string_view id, std::int64_t start, plat::CpuClock& c);
// Adds n to the counter id.  An id that was never registered starts at 0.
void statcount(std::string_view id, long n = 1);

// "Number of <label>:\t<value>.\n" for each counter entry, in list order.
void print_statcounter(std::ostream& out);
// "Time on <label>:\t<value> ms.\n" for each stopwatch entry, in list order.
void print_stopwatch(std::ostream& out);
// Deletes both lists.
void clear_profiling();

// Registers the five stopwatches of the Farkas interpolation.
void init_tam_profiling();

}  // namespace tamsel
