// The rendered text of a fatal error, for tests that check how a call fails.
#pragma once

#include <string>

#include "VornFail.h"

// Runs f and returns the rendered failure, or "" when nothing was thrown.
template <class F>
std::string failure_of(F&& f) {
  try {
    f();
  } catch (const VornFail::Fatal& e) {
    return e.render();
  }
  return "";
}
