// Process entry of tamsel: the program's logic is ordinary code linked into
// the executable, so the entry goes straight to the start-up of that logic.
//
// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null
// first, for reading only: no descriptor the program opens later can take
// the place of a standard stream, and writing to a standard output that was
// closed still fails, which the query loop reports.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "main.h"

int main(int argc, char** argv) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so this one is the lowest free one.
    if (open("/dev/null", O_RDONLY) != fd) return 1;
  }
  return tamsel::user_main(argc, argv);
}
