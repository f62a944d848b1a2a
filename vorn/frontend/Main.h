// The command-line program vorn: options, files, reading the query file,
// the interpolant file, failures and the exit status.
//
//   vorn [options] queryfile [interpolantfile [freshmapfile]]
//
// `main` is the frame: it reads the command line and the query file, removes
// if-then-else terms, hands the formulas to `mode_step`, writes the results
// one per line to the interpolant file and runs `report_step`.  Everything a
// mode computes is behind those two calls, so a new mode plugs in there and
// the frame stays as it is.  `run` is the process entry around the frame: it
// turns a failure into "Fatal error: exception ..." and status 2, and prints
// the statistics after a normal end.  Standard output that could not be
// written (a full device, a descriptor that was closed, a pipe whose reader
// has gone) is such a failure too: Sys_error with the system's text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "VornDag.h"

namespace Main {

// The one-line banner printed first on standard output.
extern const char* const banner;

struct Settings {
  bool symmetric = false;       // "-s": symmetric interpolants
  bool verify = false;          // "-v": check the interpolants
  bool theory_clauses = false;  // "-t": print the theory clauses
  bool refine = false;          // "-d": refinement mode
  std::string states_file;      // "-d": its states file
  bool split = false;           // "-p": split mode
  int32_t split_n = 0;          // "-p": its constant bound N
  bool integer = true;          // arithmetic over integers; "-r" selects rationals
  bool fresh_map = false;       // "-u": keep a fresh-variable map (split mode)
  bool non_part = false;        // "-n": non-partitioned mode
};

struct Files {
  std::string query;                        // the query file
  std::optional<std::string> interpolants;  // where the results go, when named
  std::optional<std::string> fresh_map;     // where the fresh map goes, when named
};

struct CommandLine {
  Settings settings;  // from the options
  Files files;        // the file arguments after them
};

// Reads the options and the file arguments (without the program name).
// "-debug" sets the debug flag at once.  Fails with "no input file specified"
// when no file argument is left, with "int_of_string" when "-p" is not
// followed by a machine integer and with "-p: negative bound " and the value
// when the last "-p" is followed by one below 0.
CommandLine read_command_line(const std::vector<std::string>& args);

// Whether two file names lead to one regular file (the same device and
// inode), or, where neither exists yet, to one path: the same resolved folder
// and name.  Devices, pipes, terminals and folders are never the same file,
// nor is a name whose folder does not exist; an empty name leads to no file.
bool same_file(const std::string& a, const std::string& b);

// Whether the run writes a fresh-map file: the split mode with "-u" and a
// third file argument, the refinement mode not asked for.
bool writes_fresh_map(const CommandLine& cl);

// Fails, naming both, when two of the files the run reads or writes (query,
// states file of "-d", interpolant file, fresh-map file of "-p" with "-u")
// are the same file: writing one would destroy the other before it is used.
void check_distinct_files(const CommandLine& cl);

// A machine integer in decimal with an optional leading "-"; anything else,
// or a value outside the 31-bit range, fails with "int_of_string".
int32_t int_of_string(const std::string& s);

// The formulas of a query or states file, in file order.  A file that cannot
// be opened or read fails with Sys_error naming it.
std::vector<VornDag::Predicate> read_formulas(const std::string& file);

// Computes the results of the mode chosen by the settings; `states` are
// those of the states file in the refinement mode.  The split mode with
// "-u" writes its fresh map to `fresh_map_out` when that is given (the
// fresh-map file, opened by the caller; see writes_fresh_map).
std::vector<VornDag::Predicate> mode_step(const Settings& settings, const Files& files,
                                          const std::vector<VornDag::Predicate>& formulas,
                                          const std::vector<VornDag::Predicate>& states = {},
                                          std::ostream* fresh_map_out = nullptr);

// The refinement mode: one refinement predicate per formula against the
// states read from `file`.  Fails with "wrong number of states in " and the
// file name unless there is one state more than formulas; a counterexample
// whose steps are all consistent ends in the failure "VornDasDill.SAT".
std::vector<VornDag::Predicate> dd(const std::vector<VornDag::Predicate>& formulas, const std::string& file,
                                   const std::vector<VornDag::Predicate>& states);

// The reports that follow the results: theory clauses ("-t"), verification ("-v").
void report_step(const Settings& settings, const std::vector<VornDag::Predicate>& formulas,
                 const std::vector<VornDag::Predicate>& results);

// The whole run up to its normal end; a failure leaves it with both standard
// streams flushed.
void main(const std::vector<std::string>& args);

// Process entry: `main`, then the statistics and status 0, or the failure on
// standard error and status 2.
int run(const std::vector<std::string>& args);

// Routes GMP's allocations through functions that raise std::bad_alloc when
// memory runs out, which `run` reports as "Out_of_memory" (status 2), in
// place of GMP's own abort.  `run` calls it first.
void install_gmp_allocation();

}  // namespace Main
