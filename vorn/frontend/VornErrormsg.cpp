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

void error(int64_t offset, const std::string& message) {
  std::string line = message + " at " + pos.file + ": " + std::to_string(pos.line) + "." +
                     std::to_string(offset - pos.lineStart) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace VornErrormsg
