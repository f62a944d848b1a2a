// The guard around the query loop: an error that escapes the loop (here a
// failing input stream) is printed on the output with a newline after the
// banner, and the entry returns exit status 1.  Every other path of the loop
// is covered end to end by the transcripts under tests/e2e/tamsel/.
#include "main.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// A stream buffer that delivers some text and then fails like a broken
// device.
struct FailingBuf : std::streambuf {
  std::string text;  // what is delivered before the failure
  bool given = false;  // whether text has been handed out
  explicit FailingBuf(std::string t) : text(std::move(t)) {}
  int_type underflow() override {
    if (given) throw std::runtime_error("device_lost");
    given = true;
    setg(text.data(), text.data(), text.data() + text.size());
    return traits_type::to_int_type(text[0]);
  }
};

TEST(QueryLoopGuard, AnEscapingErrorIsPrintedAndGivesStatusOne) {
  FailingBuf buf("sat([x =\\= 0]).\nfoo.\nsat(");
  std::istream in(&buf);
  in.exceptions(std::ios::badbit);  // let the device error through
  std::ostringstream out;
  EXPECT_EQ(tamsel::runtime_entry({}, in, out), 1);
  EXPECT_EQ(out.str(),
            "Tamsel (v. 0.21 May-03-2007)\nFeedback is welcome!\nsat\ninput_error\n"
            "system_error(device_lost)\n");
}

}  // namespace
