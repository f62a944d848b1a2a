// What a call prints on standard output, for the tests of the drivers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace stdoutcapture {

// The standard output of f; when f throws, the capture is ended and the
// exception goes on.
inline std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

}  // namespace stdoutcapture
