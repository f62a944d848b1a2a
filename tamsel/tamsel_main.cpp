// Process entry of tamsel.
#include <cstdio>

int main() {
  std::puts("Tamsel (v. 0.21 May-03-2007)");
  return 1;
}
