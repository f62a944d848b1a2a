// The statistics line of the growable arrays.  Storage is released with the
// vector itself, so no vector ever waits for finalisation and the counter
// stays 0; the line is kept because callers print it.
#include "VornVector.h"

#include <cstdio>

namespace VornVector {

namespace {
int unfinalized = 0;  // vectors whose storage awaits release; nothing adds to it
}

void print_stats() { std::printf("unfinalized vectors: %d\n", unfinalized); }

}  // namespace VornVector
