// Position bookkeeping and error messages of the query-file reader.
//
// One process-wide record says which file is being read, which line the lexer
// has reached and at which character offset that line began.  Every message
// has the form "<message> at <file>: <line>.<column>", where the column is an
// offset minus the start of the current line.  The offset of a syntax error
// may lie on an earlier line than the one the lexer has reached, so a column
// can be negative; that is printed as it is.
#pragma once

#include <cstdint>
#include <string>

namespace VornErrormsg {

struct ErrorPosition {
  int64_t line;         // current line number, from 1
  int64_t lineStart;    // offset (from 0, over the whole file) where the current line begins
  std::string file;     // name of the file being read, as given on the command line
};

// The position of the file being read; replaced as a whole by startFile.
extern ErrorPosition pos;

// Start reading a new file: line 1, line start 0.
void startFile(const std::string& name);

// A newline ends just before `offset`: count the line, the next one starts there.
void startNewline(int64_t offset);

// Print "%s at %s: %d.%d\n" on standard error for an error at `offset`.
void error(int64_t offset, const std::string& message);

}  // namespace VornErrormsg
