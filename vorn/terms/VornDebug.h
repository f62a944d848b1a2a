// The global debug flag: set once by the command line's "-debug", before any
// prover code runs; modules test it before printing trace output.
#pragma once

namespace VornDebug {
extern bool flag;  // true under "-debug"
}  // namespace VornDebug
