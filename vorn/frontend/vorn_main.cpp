// Process entry of vorn and vorn-portable: the command-line frame does the work.
#include <string>
#include <vector>

#include "Main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Main::run(args);
}
