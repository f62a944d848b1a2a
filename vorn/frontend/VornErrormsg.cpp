// Error messages of the reader; see VornErrormsg.h.  The message is written
// with one fwrite so that a message holding a NUL byte (an illegal character
// can be any byte) is printed whole.
#include "VornErrormsg.h"

#include <cstdio>

namespace VornErrormsg {

ErrorPosition pos{1, 0, ""};

void startFile(const std::string& name) { pos = ErrorPosition{1, 0, name}; }

void startNewline(int64_t offset) {
  pos.line += 1;
  pos.lineStart = offset;
}

void error(std::string_view text, int64_t offset, const std::string& message) {
  int64_t line = pos.line;
  int64_t lineStart = pos.lineStart;
  if (offset >= 0 && offset < lineStart && static_cast<size_t>(lineStart) <= text.size()) {
    // Step back one line per newline between the offset and the current line.
    for (int64_t i = lineStart - 1; i >= offset; i--)
      if (text[static_cast<size_t>(i)] == '\n') line--;
    size_t nl = offset == 0 ? std::string_view::npos : text.rfind('\n', static_cast<size_t>(offset) - 1);
    lineStart = nl == std::string_view::npos ? 0 : static_cast<int64_t>(nl) + 1;
  }
  std::string text_line = message + " at " + pos.file + ": " + std::to_string(line) + "." +
                          std::to_string(offset - lineStart) + "\n";
  std::fwrite(text_line.data(), 1, text_line.size(), stderr);
}

}  // namespace VornErrormsg
