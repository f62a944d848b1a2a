// The query loop in process: an error that escapes the loop (here a failing
// input stream) is printed with a newline and gives exit status 1, and no
// query leaves a binding, a posting or a heap cell behind.  The answers
// themselves are covered end to end by the transcripts under tests/e2e/tamsel/.
// Output that is refused ends the run; GMP's allocations are the program's.
#include "main.h"

#include <gmp.h>

#include "Term.h"
#include "Trail.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

// An allocation far beyond the address space is answered with a null
// pointer under the address sanitizer too, as it is by the C library.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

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

// A stream buffer that takes `room` characters and refuses the rest, like
// a full device.
struct FullBuf : std::streambuf {
  std::string taken;  // what was written
  size_t room;        // how much it takes
  explicit FullBuf(size_t r) : room(r) {}
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() >= room) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }
};

// Output that is refused (the banner, or the first answer) ends the run
// there with status 1 and a line on standard error; the next query is not
// read.
TEST(QueryLoopGuard, RefusedOutputEndsTheRunWithStatusOne) {
  const std::string banner = "Tamsel (v. 0.21 May-03-2007)\nFeedback is welcome!\n";
  struct Case {
    size_t room;       // what the output takes
    std::string rest;  // the input left unread
  } cases[] = {{0, "sat([x =< 0]).\nfoo.\n"}, {banner.size(), "foo.\n"}};
  for (const Case& c : cases) {
    std::istringstream in("sat([x =< 0]).\nfoo.\n");
    FullBuf buf(c.room);
    std::ostream out(&buf);
    testing::internal::CaptureStderr();
    int status = tamsel::runtime_entry({}, in, out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.rfind("! Could not write to standard output: ", 0), 0u) << err;
    EXPECT_EQ(buf.taken, banner.substr(0, c.room));
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, c.rest);
  }
}

// Every kind of query, answered or not: afterwards the trail and the heap
// are where they were before the loop started.
TEST(QueryLoop, EachQueryIsTakenBackAfterItsAnswer) {
  std::istringstream in(
      "unsat([x < 0, x > 0]).\n"
      "sat([f(X) = 1, f(Y) = 2, X = Y]).\n"
      "interpolate([x = 1, f(x) = 1], [y = 1, f(y) = 2]).\n"
      "interpolate([a = s, f(a) = 1], [b = s, f(b) = 2]).\n"
      "interpolate([x =< 0], [x >= 0]).\n"
      "interpolate([x*y = 1], [x = 0]).\n"
      "interpolate([x =\\= 0], [x > 0]).\n"
      "print_interpolant_ast.\n"
      "interpolate([x < y, y < z], [z < x]).\n"
      "sat([x <]).\n"
      "foo(X, Y).\n");
  std::ostringstream out;
  const Trail::Mark trail = Trail::mark();
  const plat::HeapMark heap = plat::heap_mark();
  tamsel::select_action({}, in, out);
  EXPECT_EQ(Trail::mark(), trail);
  const plat::HeapMark after = plat::heap_mark();
  EXPECT_EQ(after.cells, heap.cells);
  EXPECT_EQ(after.args, heap.args);
  EXPECT_EQ(after.ints, heap.ints);
  EXPECT_EQ(after.exact, heap.exact);
  // All eleven queries were answered, then the end of input.
  const std::string text = out.str();
  EXPECT_NE(text.find("unsat\nunsat\nInterpolant: "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 24), "input_error\ninput_error\n") << text;
}

}  // namespace

// GMP's allocation functions are the program's: an allocation that cannot be
// had raises std::bad_alloc (the resource_error(memory) answer) instead of
// aborting; a failed reallocation leaves the block as it was.
TEST(GmpAllocation, FailureRaisesOutOfMemory) {
  tamsel::install_gmp_allocation();
  void* (*allocate)(size_t);
  void* (*reallocate)(void*, size_t, size_t);
  void (*release)(void*, size_t);
  mp_get_memory_functions(&allocate, &reallocate, &release);
  const size_t huge = size_t{1} << 46;
  EXPECT_THROW(allocate(huge), std::bad_alloc);
  char* p = static_cast<char*>(allocate(16));
  p[15] = 'x';
  EXPECT_THROW(reallocate(p, 16, huge), std::bad_alloc);
  EXPECT_EQ(p[15], 'x');
  release(p, 16);
}
