// Position bookkeeping and error messages of the query-file reader.
//
// One process-wide record says which file is being read, which line the lexer
// has reached and at which character offset that line began.  Every message
// has the form "<message> at <file>: <line>.<column>", the line and column of
// the offset it is about.  That offset is mostly on the lexer's current line,
// where the column is the offset minus the line's start; a syntax error is
// reported at the start of the last complete phrase, which may lie lines
// back, so the line and column of an earlier offset are found by counting the
// newlines of the text between it and the current line.  The lexer counts
// every newline it passes (a quoted name holds none), so the count agrees
// with its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Print "%s at %s: %d.%d\n" on standard error for an error at `offset` of
// `text`, the file being read, with the offset's line and column.
void error(std::string_view text, int64_t offset, const std::string& message);

}  // namespace VornErrormsg
