// Command line: options, their values, the file arguments and the failures
// of a missing query file and a "-p" value that is not a machine integer or
// is negative; file names that lead to one file; reading a query file that
// cannot be opened; GMP's allocations.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "Main.h"
#include "VornDebug.h"
#include "VornFail.h"

// An allocation far beyond the address space is answered with a null
// pointer under the address sanitizer too, as it is by the C library.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The settings and files as one line, or the rendered failure.
std::string summary(const std::vector<std::string>& args) {
  try {
    Main::CommandLine cl = Main::read_command_line(args);
    const Main::Settings& s = cl.settings;
    std::string r;
    if (s.symmetric) r += "s ";
    if (s.verify) r += "v ";
    if (s.theory_clauses) r += "t ";
    if (s.refine) r += "d[" + s.states_file + "] ";
    if (s.split) r += "p" + std::to_string(s.split_n) + " ";
    if (!s.integer) r += "r ";
    if (s.fresh_map) r += "u ";
    if (s.non_part) r += "n ";
    r += "query[" + cl.files.query + "]";
    if (cl.files.interpolants) r += " out[" + *cl.files.interpolants + "]";
    if (cl.files.fresh_map) r += " map[" + *cl.files.fresh_map + "]";
    return r;
  } catch (const VornFail::Fatal& f) {
    return f.render();
  }
}

}  // namespace

TEST(CommandLine, OptionsAndFiles) {
  const std::string none = "Failure(\"no input file specified\")";
  const std::string bad_int = "Failure(\"int_of_string\")";
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, none},
      {{"-s"}, none},
      {{"-p"}, none},
      {{"-s", "-d"}, none},
      {{"q"}, "query[q]"},
      {{"-p", "3", "q", "o"}, "p3 query[q] out[o]"},
      {{"-p", "-7", "-p", "3", "q"}, "p3 query[q]"},
      // A negative bound is refused, the last "-p" deciding; also when "-d" wins.
      {{"-p", "3", "-p", "-7", "q"}, "Failure(\"-p: negative bound -7\")"},
      {{"-p", "-1073741824", "q"}, "Failure(\"-p: negative bound -1073741824\")"},
      {{"-d", "s", "-p", "-1", "q"}, "Failure(\"-p: negative bound -1\")"},
      {{"-p", "-0", "q"}, "p0 query[q]"},
      {{"-p", "x", "q"}, bad_int},
      {{"-p", "", "q"}, bad_int},
      {{"-s", "-v", "-t", "-r", "-u", "-n", "q", "i", "m", "extra"}, "s v t r u n query[q] out[i] map[m]"},
      // "-d" and "-p" take the next argument whatever it is.
      {{"-d", "-s", "q"}, "d[-s] query[q]"},
      {{"-d", "a", "-d", "b", "-p", "1", "q"}, "d[b] p1 query[q]"},
      // Unknown options, a lone "-" and near misses are skipped.
      {{"-x", "-", "-debugx", "-S", "--s", "q"}, "query[q]"},
      // Options end at the first argument that is empty or not an option.
      {{"", "-s"}, "query[] out[-s]"},
      {{"q", "-s"}, "query[q] out[-s]"},
      {{"-s", "", "q"}, "s query[] out[q]"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "<" + a + ">";
    SCOPED_TRACE(shown);
    EXPECT_EQ(summary(c.args), c.want);
  }
}

TEST(CommandLine, DebugFlagIsSetWhileReadingOptions) {
  VornDebug::flag = false;
  EXPECT_EQ(summary({"-debug"}), "Failure(\"no input file specified\")");
  EXPECT_TRUE(VornDebug::flag);
  VornDebug::flag = false;
}

TEST(CommandLine, IntOfString) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},          {"-0", true, 0},        {"007", true, 7},
      {"1073741823", true, 1073741823},                {"-1073741824", true, -1073741824},
      {"1073741824", false, 0}, {"-1073741825", false, 0}, {"99999999999999999999", false, 0},
      {"", false, 0},          {"-", false, 0},        {"+3", false, 0},
      {"3x", false, 0},        {" 3", false, 0},       {"--3", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(Main::int_of_string(c.text), c.value);
    } else {
      try {
        Main::int_of_string(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const VornFail::Fatal& f) {
        EXPECT_EQ(f.render(), "Failure(\"int_of_string\")");
      }
    }
  }
}

TEST(CommandLine, UnreadableQueryFileIsASysError) {
  for (const std::string name : {"/nonexistent/q.txt", ""}) {
    try {
      Main::read_formulas(name);
      ADD_FAILURE() << "read " << name;
    } catch (const VornFail::Fatal& f) {
      EXPECT_EQ(f.render(), "Sys_error(\"" + name + ": No such file or directory\")");
    }
  }
  try {
    Main::read_formulas("/");
    ADD_FAILURE() << "read a directory";
  } catch (const VornFail::Fatal& f) {
    EXPECT_EQ(f.render(), "Sys_error(\"/: Is a directory\")");
  }
}

namespace {

// A scratch folder, removed with everything in it at the end of the scope.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    char tmpl[] = "/tmp/vorn_main_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

}  // namespace

TEST(CommandLine, SameFileFollowsSpellingsAndLinks) {
  namespace fs = std::filesystem;
  ScratchDir d;
  fs::create_directory(d / "sub");
  std::ofstream(d / "q.txt") << "true\n";
  std::ofstream(d / "other.txt") << "true\n";
  fs::create_hard_link(d / "q.txt", d / "hard.txt");
  fs::create_symlink("q.txt", d / "soft.txt");
  fs::create_symlink("sub", d / "subdir");
  fs::create_symlink("new.txt", d / "dangling.txt");
  // A link through a folder that does not exist leads nowhere, even though
  // its text would shorten to q.txt.
  fs::create_symlink("nosub/../q.txt", d / "weird.txt");
  fs::create_symlink("/dev/null", d / "null");
  ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {d / "q.txt", d / "q.txt", true},
      {d / "q.txt", d / "./q.txt", true},
      {d / "q.txt", d / "sub/../q.txt", true},
      {d / "q.txt", d / "hard.txt", true},
      {d / "soft.txt", d / "q.txt", true},
      {d / "q.txt", d / "other.txt", false},
      // Names of files not made yet: the path they would be made at.
      {d / "out.txt", d / "sub/../out.txt", true},
      {d / "sub/out.txt", d / "subdir/out.txt", true},
      {d / "dangling.txt", d / "new.txt", true},
      {d / "out.txt", d / "map.txt", false},
      {d / "out.txt", d / "q.txt", false},
      // Only a folder that exists makes a path of a file not made yet.
      {d / "weird.txt", d / "q.txt", false},
      {d / "nosub/../q.txt", d / "q.txt", false},
      {d / "nosub/out.txt", d / "nosub/out.txt", false},
      // Devices, terminals and folders: writing them twice destroys nothing.
      {"/dev/null", "/dev/null", false},
      {"/dev/null", d / "null", false},
      {d / "pipe", d / "pipe", false},
      {d / "sub", d / "subdir", false},
      {"", "", false},
      {"", d / "q.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(Main::same_file(c.a, c.b), c.same);
    EXPECT_EQ(Main::same_file(c.b, c.a), c.same);
  }
}

TEST(CommandLine, DistinctFilesCountOnlyTheFilesARunUses) {
  ScratchDir d;
  const std::string q = d / "q.txt";
  std::ofstream(q) << "true\n";
  const std::string same = "Failure(\"the ";
  const struct {
    std::vector<std::string> args;
    std::string want;  // start of the failure, empty when the files pass
  } cases[] = {
      {{q, q}, same + "query file " + q + " and the interpolant file " + q + " are the same file\")"},
      {{"-d", q, q}, same + "query file " + q + " and the states file " + q + " are the same file\")"},
      {{"-d", d / "s.txt", q, d / "s.txt"},
       same + "states file " + d / "s.txt" + " and the interpolant file " + d / "s.txt" + " are the same file\")"},
      {{"-p", "2", "-u", q, d / "o.txt", q},
       same + "query file " + q + " and the fresh-map file " + q + " are the same file\")"},
      {{"-p", "2", "-u", q, d / "o.txt", d / "o.txt"},
       same + "interpolant file " + d / "o.txt" + " and the fresh-map file " + d / "o.txt" + " are the same file\")"},
      // The map is written only with "-p" and "-u", and not when "-d" wins.
      {{q, d / "o.txt", q}, ""},
      {{"-u", q, d / "o.txt", q}, ""},
      {{"-p", "2", q, d / "o.txt", d / "o.txt"}, ""},
      {{"-d", d / "s.txt", "-p", "2", "-u", q, d / "o.txt", d / "s.txt"}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "<" + a + ">";
    SCOPED_TRACE(shown);
    std::string got;
    try {
      Main::check_distinct_files(Main::read_command_line(c.args));
    } catch (const VornFail::Fatal& f) {
      got = f.render();
    }
    EXPECT_EQ(got, c.want);
  }
}

// GMP's allocation functions are the program's: an allocation that cannot
// be had raises std::bad_alloc (reported as Out_of_memory) instead of
// aborting; a failed reallocation leaves the block as it was.
TEST(GmpAllocation, FailureRaisesOutOfMemory) {
  Main::install_gmp_allocation();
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
  p = static_cast<char*>(reallocate(p, 16, 32));
  EXPECT_EQ(p[15], 'x');
  release(p, 32);
  mpz_class big = 1;
  big <<= 1000;
  EXPECT_EQ(mpz_sizeinbase(big.get_mpz_t(), 2), 1001u);
}
