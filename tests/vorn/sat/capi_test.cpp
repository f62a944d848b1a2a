// The solver is reachable through its C header alone: this file includes
// nothing of the solver but satsolvercore.h, and a C program using the same
// header is compiled as C99, linked against the solver library and run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "satsolvercore.h"

TEST(CApi, UsableFromCxxThroughTheHeaderOnly) {
  sat_instance* s = sat_instance_new(2, 0);
  int c1[] = {1, 2, 0}, c2[] = {-1, 0}, c3[] = {-2, 0};
  sat_instance_add_clause(s, c1);
  sat_instance_add_clause(s, c2);
  EXPECT_TRUE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_value(s, 2), 1);
  sat_instance_add_clause(s, c3);
  EXPECT_FALSE(sat_instance_solve(s));
  sat_instance_destroy(s);
}

TEST(CApi, CHostProgramLinksAndRuns) {
  std::string src = std::string(TEST_SOURCE_DIR) + "/vorn/sat/c_host/host.c";
  std::string inc = std::string(TEST_SOURCE_DIR) + "/../vorn/sat";
  std::string lib = std::string(TEST_BINARY_DIR) + "/vorn/libvorn_sat.a";
  std::string exe = std::string(TEST_BINARY_DIR) + "/tests/sat_c_host";
  std::string flags = "-std=c99 -pedantic -Wall -Wextra -Werror";
#if defined(__SANITIZE_ADDRESS__)
  flags += " -fsanitize=address,undefined";
#endif
  std::string cmd = "cc " + flags + " -I" + inc + " " + src + " " + lib + " -lstdc++ -lm -o " + exe + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  FILE* p = popen(exe.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int st = pclose(p);
  EXPECT_EQ(st, 0) << out;
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
  EXPECT_NE(out.find("ok pigeonhole 3 is unsatisfiable"), std::string::npos) << out;
}
