// A bridge to an outside validity checker ("Simplify -nosc").
//
// The checker is started once, on first use, through the system shell with
// the program's environment, and lives until the process ends; an exit
// handler closes its channels and waits for it.  Formulas go to it in its
// S-expression syntax, one per line, and each query reads lines back until
// one holds a capital V (valid) or a capital I (invalid).
//
// The checker's standard error is read and dropped while the bridge writes
// and reads, so a chatty checker cannot block.  Its standard input is one end
// of a socket pair written with MSG_NOSIGNAL: writing to a checker that has
// gone away is an ordinary failure, not a SIGPIPE, and the host's signal
// handling is never touched.  Names that are not plain identifiers (or that
// spell a word of the protocol) are sent between vertical bars with "|",
// "\" and control characters escaped, so no name can inject a command.
//
// The checker is not part of this system: using the bridge needs it
// installed and on the search path.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "VornAst.h"

namespace VornSimplifyIntf {

// The running checker: its channels and pending text.
struct Server {
  int from_checker = -1;  // its standard output
  int to_checker = -1;    // its standard input (a socket)
  int errors = -1;        // its standard error
  pid_t pid = -1;         // the shell running it
  std::string out;        // written but not yet flushed
  std::string in;         // read but not yet consumed
};

// Starts the checker on first call.
Server& getServer();

// The predicate in the checker's syntax, followed by a newline.
std::string convertToSimplifySyntax(int ignored, const VornAst::Predicate& p);

// Writes each string and a newline to the checker, unflushed.
void addAxioms(const std::vector<std::string>& axioms);
// "(BG_PUSH " + p + " )", flushed.
void simplify_assume(int ignored, const VornAst::Predicate& p);
// "(BG_POP)", flushed.
void simplify_pop();

// Reads lines from the checker until one decides: true for valid.
bool isValid(Server& s);

// Whether p is valid under the pushed assumptions and axioms; prints the
// text sent ("To Simplify: ...") and "Simplify finished" on standard output.
bool query(const VornAst::Predicate& p);

}  // namespace VornSimplifyIntf
