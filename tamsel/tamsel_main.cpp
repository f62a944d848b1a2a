// Process entry of tamsel: the program's logic is ordinary code linked into
// the executable, so the entry goes straight to the start-up of that logic.
//
// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null
// first, for reading only: no descriptor the program opens later can take
// the place of a standard stream, and writing to a standard output that was
// closed still fails, which the query loop reports.  So does writing to a
// pipe whose reader has gone: SIGPIPE is ignored, so that write fails with
// EPIPE instead of killing the process.
//
// A start with too little memory to go on fails at once: the C++ run time
// sets aside a reserve at load time for raising exceptions when memory is
// short, and when even that could not be had, a memory failure could not be
// raised, let alone reported.  So the entry first makes sure that a block
// far larger than that reserve and the start-up's own needs can be had.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "main.h"

namespace {

// What the start-up must be able to allocate at once (bytes).
constexpr std::size_t start_room = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so this one is the lowest free one.
    if (open("/dev/null", O_RDONLY) != fd) return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  void* room = std::malloc(start_room);
  if (!room) return tamsel::failed_start_no_memory();
  *static_cast<volatile char*>(room) = 0;  // used, so the compiler keeps the allocation
  std::free(room);
  return tamsel::user_main(argc, argv);
}
