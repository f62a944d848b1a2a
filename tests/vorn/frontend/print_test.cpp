// Reading query files and printing every formula back: each fixture NAME.q
// under print/ is read as vorn reads a query file, and the printed texts, one
// formula per line, must equal NAME.out.  Sharing labels come from one
// counter for the whole process, so each fixture runs in a child process of
// its own and starts from a fresh counter, as a run of vorn does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Main.h"
#include "VornDag.h"
#include "VornFail.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads `query` in a child process and returns what it printed: one line
// per formula, or the failure as vorn reports it.
std::string read_and_print(const std::string& query) {
  char path[] = "/tmp/vorn_print_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "cannot create a temporary file";
  pid_t pid = fork();
  if (pid == 0) {
    std::string out;
    try {
      for (VornDag::Predicate p : Main::read_formulas(query)) out += VornDag::string_of_predicate(p) + "\n";
    } catch (const VornFail::Fatal& f) {
      out += "Fatal error: exception " + f.render() + "\n";
    }
    ssize_t n = write(fd, out.data(), out.size());
    _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  std::string got = slurp(path);
  unlink(path);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) got += "(child ended abnormally)\n";
  return got;
}

}  // namespace

TEST(ReadPrint, Fixtures) {
  std::string dir = std::string(TEST_SOURCE_DIR) + "/vorn/frontend/print";
  std::vector<std::string> queries;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".q") queries.push_back(e.path().string());
  std::sort(queries.begin(), queries.end());
  ASSERT_FALSE(queries.empty());
  for (const std::string& q : queries) {
    SCOPED_TRACE(q);
    std::string want = slurp(q.substr(0, q.size() - 2) + ".out");
    EXPECT_EQ(read_and_print(q), want);
  }
}
