// Process entry of vorn and vorn-portable: the command-line frame does the work.
//
// Descriptors 0, 1 and 2 that are closed when the program starts are opened
// on /dev/null first, so that the interpolant file can never become the
// standard output and receive the banner, notices and statistics.  They are
// opened for reading only: writing to a standard stream that was closed
// still fails as it would have, and the frame reports that failure.
//
// A standard output whose reader has gone (a pipe into a program that has
// ended) is a failed write like a full device: SIGPIPE is ignored, so the
// write fails with EPIPE instead of killing the process, the interpolant file
// is still written, and the frame reports the failure with status 2.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Main.h"

int main(int argc, char** argv) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so this one is the lowest free one.
    if (open("/dev/null", O_RDONLY) != fd) return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return Main::run(args);
}
