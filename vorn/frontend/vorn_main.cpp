// Process entry of vorn; the command-line driver does the work.
#include <cstdio>

#include "VornFail.h"

int main() {
  std::fprintf(stderr, "Fatal error: exception %s\n", VornFail::failure("not built yet").render().c_str());
  return 2;
}
