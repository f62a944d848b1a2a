// Memory exhaustion by fault injection: the query loop runs a few queries
// while the k-th allocation after the first read fails, for every k up to
// the number of allocations the whole run makes.  Allocations are counted
// and failed in the replaceable global operator new of this executable
// (which is why this test has an executable of its own) and in GMP's
// allocation functions.
//
// Two ways to fail:
//   once     only the k-th allocation fails;
//   lasting  every allocation from the k-th on fails, as when memory is
//            really exhausted, until the next line is written: the answer
//            to the failing query, which must therefore need no memory,
//            and so must everything the unwinding does before it.
// Either way the run ends normally (never an abort), and its output is the
// output of a run without failure in which one query's lines are cut short
// by that query's memory answer, or nothing changed at all.  Since every
// query that follows is answered as in that run, nothing the failed query
// left behind (bindings, postings, store entries) disturbs it.
//
// The output goes to a buffer of fixed size, so that writing an answer
// takes no memory.  Under the address sanitizer the allocations still go to
// its malloc, so its checks stay in force.
#include "main.h"

#include <gmp.h>

#include "GlobalStore.h"
#include "Term.h"
#include "Trail.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// GMP's blocks lost when an operation is cut short by a failing allocation
// are leaks of the failed query, not of the program; they are not reported.
// Short allocation stacks keep the tens of thousands of runs quick.
// ASAN_OPTIONS in the environment overrides these defaults, so the test
// also stops leak tracking while it runs.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:malloc_context_size=2"; }
#if defined(__SANITIZE_ADDRESS__)
#define TAMSEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMSEL_ASAN 1
#endif
#endif
#ifdef TAMSEL_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The allocation counter and the failure plan.
struct Faults {
  long made = 0;        // allocations asked for since the counter was armed
  bool armed = false;   // whether allocations are counted (and may fail)
  long fail_at = -1;    // the allocation (counted from 0) that fails, or -1
  bool lasting = false; // whether every later allocation fails too
  bool failing = false; // a lasting failure is in force
};

Faults faults;

// True when the allocation being asked for is to fail.
bool refuse() {
  if (!faults.armed) return false;
  if (faults.failing) return true;
  if (faults.made++ != faults.fail_at) return false;
  faults.failing = faults.lasting;
  return true;
}

void* gmp_allocate(std::size_t n) {
  if (refuse()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* gmp_reallocate(void* p, std::size_t, std::size_t n) {
  if (refuse()) throw std::bad_alloc();
  if (void* q = std::realloc(p, n ? n : 1)) return q;
  throw std::bad_alloc();
}

void gmp_free(void* p, std::size_t) { std::free(p); }

}  // namespace

void* operator new(std::size_t n) {
  if (refuse()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// The blocks come from malloc above, which g++ cannot see from here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Input that arms the counter when the loop first reads, so that the
// allocations of the start-up are not counted.  Each query is on a line of
// its own and is handed out alone; the output length at each hand-out
// marks where the lines of one query end and the next query's begin.
struct ArmingInput : std::streambuf {
  std::vector<std::string> lines;     // the queries, each with its newline
  std::size_t next = 0;               // the next line to hand out
  const std::string* written;         // the output so far
  std::vector<std::size_t> bounds;    // output length at each hand-out
  ArmingInput(std::vector<std::string> l, const std::string* w) : lines(std::move(l)), written(w) {
    bounds.reserve(64);  // noting a bound must not allocate once armed
  }
  int_type underflow() override {
    if (bounds.size() < bounds.capacity()) bounds.push_back(written->size());
    faults.armed = true;
    if (next == lines.size()) return traits_type::eof();
    std::string& l = lines[next++];
    setg(l.data(), l.data(), l.data() + l.size());
    return traits_type::to_int_type(l[0]);
  }
};

// Output kept in room reserved beforehand, so writing takes no memory; a
// newline ends a lasting failure.
struct FixedOutput : std::streambuf {
  std::string text;  // what was written
  FixedOutput() { text.reserve(1 << 16); }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (text.size() == text.capacity()) return traits_type::eof();
    text.push_back(traits_type::to_char_type(c));
    if (c == '\n') faults.failing = false;
    return c;
  }
};

// One run of the loop over the queries with the given failure plan.
struct Outcome {
  int status;                        // what runtime_entry returned
  std::string out;                   // everything written
  long allocations;                  // allocations counted
  std::vector<std::size_t> bounds;   // where each query's lines begin in out
};

// The flags set in the global store before the run (a flag query would
// itself be swept, and a failed one changes every later answer).
Outcome run(const std::vector<std::string>& queries, const std::vector<const char*>& flags, long fail_at, bool lasting) {
  plat::store_clear();
  for (const char* f : flags) plat::store_put(plat::Scope::user, plat::intern(f), plat::mk_int(1L));
  FixedOutput out_buf;
  std::vector<std::string> lines;
  for (const std::string& q : queries) lines.push_back(q + "\n");
  ArmingInput in_buf(lines, &out_buf.text);
  std::istream in(&in_buf);
  std::ostream out(&out_buf);
  faults = Faults{0, false, fail_at, lasting, false};
  int status = tamsel::runtime_entry({}, in, out);
  const long made = faults.made;
  faults = Faults{};
  return Outcome{status, out_buf.text, made, in_buf.bounds};
}

bool is_memory_answer(const std::string& line) {
  return line == "resource_error(memory)\n" || line == "unknown_exception resource_error(memory)\n" ||
         line == "error(resource_error(memory))\n";
}

// Whether got is want with the lines of one query cut short by a memory
// answer: a prefix of that query's lines (bounds[j] to bounds[j + 1] of
// want, the last query's running to the end), the memory answer, and then
// want from the next query on.
bool cut_short(const std::string& want, std::vector<std::size_t> bounds, const std::string& got) {
  if (got == want) return true;
  std::size_t same = 0;  // the common prefix, back to a line start
  while (same < want.size() && same < got.size() && want[same] == got[same]) ++same;
  while (same > 0 && got[same - 1] != '\n') --same;
  std::size_t eol = got.find('\n', same);
  if (eol == std::string::npos || !is_memory_answer(got.substr(same, eol + 1 - same))) return false;
  bounds.push_back(want.size());
  for (std::size_t j = 0; j + 1 < bounds.size(); ++j)
    if (bounds[j] <= same && same <= bounds[j + 1] && got.compare(eol + 1, std::string::npos, want, bounds[j + 1]) == 0)
      return true;
  return false;
}

struct Case {
  const char* name;                  // what the queries exercise
  std::vector<std::string> queries;  // one per line
  std::vector<const char*> flags;    // flags set before the run
};

// The sweep: every allocation of the run fails once, and from every
// allocation on they all fail, in turn.
TEST(MemoryExhaustion, EveryFailingAllocationGivesTheMemoryAnswerAndTheLoopGoesOn) {
#ifdef TAMSEL_ASAN
  __lsan_disable();
#endif
  mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free);
  const Case cases[] = {
      {"congruence across the sides with its instance line and token tree, an uninterpreted refutation, "
       "a read error, a plain refutation",
       {"interpolate([a = s, f(a) = 1], [b = s, f(b) = 2]).", "sat([f(X) = 1, f(Y) = 2, X = Y]).", "sat([x <]).",
        "unsat([x<0,x>0])."},
       {"print_instances", "print_interpolant_ast"}},
      {"two congruence steps across the sides, each taken back before the next",
       {"interpolate([a = s, f(f(a)) = 1], [b = s, f(f(b)) = 2]).", "sat([x =< 1])."},
       {}},
      {"an error, no interpolant, a consistent pair",
       {"interpolate([1/0 = x], [x = 1]).", "interpolate([x =\\= 0], [x > 0]).", "interpolate([x =< 0], [x >= 0]).",
        "sat([x =< 1])."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.queries, c.flags, -1, false);  // interns the atoms of the run once and for all
    const Outcome ref = run(c.queries, c.flags, -1, false);
    ASSERT_EQ(ref.status, 0);
    ASSERT_GE(ref.bounds.size(), c.queries.size() + 1);
    ASSERT_GT(ref.allocations, 0);
    long answered_short = 0;
    for (bool lasting : {false, true}) {
      for (long k = 0; k < ref.allocations; ++k) {
        const Outcome r = run(c.queries, c.flags, k, lasting);
        ASSERT_EQ(r.status, 0) << "failing allocation " << k << (lasting ? " on" : "") << "\n" << r.out;
        ASSERT_TRUE(cut_short(ref.out, ref.bounds, r.out))
            << "failing allocation " << k << (lasting ? " on" : "") << "\nwant:\n" << ref.out << "got:\n" << r.out;
        answered_short += r.out != ref.out;
      }
    }
    // The memory answer was given (the sweep reached the queries).
    EXPECT_GT(answered_short, 0);
  }
  // No binding made by a failed query is left behind.
  EXPECT_EQ(Trail::mark(), 0u);
}

}  // namespace
