// Start-up and the query loop of tamsel.
//
// The process reads one query term at a time from its input and answers it
// on its output: "sat"/"unsat" for sat(F) and unsat(F), an interpolant for
// interpolate(A, B), nothing for the four flag queries, the exit report for
// exit, and "input_error" for anything else.  Everything a query creates
// (bindings, constraint postings, heap terms) is taken back right after its
// answer; only the global store (flags, stopwatches, counters) carries over.
//
// Stop mode ("--stop-on-bad-input" among the arguments) makes bad input, a
// read error and an exception while answering end the loop instead of
// reading on.  The end of input always ends it.  A normal end of the loop is
// exit status 0; an error that escapes the loop is printed and gives 1.
#pragma once

#include "Term.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace tamsel {

// What the loop does after one query.
enum class Next { read_on, stop };

// Settings of the loop, fixed for the whole run.
struct LoopConfig {
  bool stop_mode;     // bad input, read errors and answer exceptions end the loop
  std::ostream* out;  // where answers are written
};

// The argument that turns stop mode on.
inline constexpr const char* stop_on_bad_input = "--stop-on-bad-input";

// Answers the query t by the dispatch table and says whether the loop goes
// on.  The caller discards the per-query state afterwards.
Next dispatch_query(plat::Term t, const LoopConfig& cfg);

// Registers the tam stopwatches again, then reads and answers queries from
// in until the loop ends.  args are the arguments after the program name.
// When out refuses an answer (a full device, a closed descriptor) the loop
// ends at once with an exception that runtime_entry reports.
void select_action(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

// Registers the entry's stopwatches and counter, prints the banner, and runs
// select_action under a guard.  Returns 0 when the loop ends normally; an
// error that escapes it is printed with a newline and gives 1.  Output that
// out refused is reported on standard error instead ("! Could not write to
// standard output: " and the system's text) and gives 1 as well.
int runtime_entry(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

// Routes GMP's allocations through functions that raise std::bad_alloc when
// memory runs out (answered as resource_error(memory)), in place of GMP's
// own abort.
void install_gmp_allocation();

// The process entry: installs those allocation functions, sets up the
// global store's start state, then runs runtime_entry on standard input and
// output with argv[1..].  Memory exhaustion before the loop's guard is a
// failed start (failed_start_no_memory).
int user_main(int argc, char** argv);

// Reports a start that found too little memory, "! Could not start: " and
// the system's text on standard error, without allocating; returns the exit
// status 1.
int failed_start_no_memory();

}  // namespace tamsel
