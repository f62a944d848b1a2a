// Storage of the global debug flag.
#include "VornDebug.h"

namespace VornDebug {
bool flag = false;
}  // namespace VornDebug
