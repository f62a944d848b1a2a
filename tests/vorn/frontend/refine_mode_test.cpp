// The refinement mode's end-to-end cases judged by z3.  Every case under
// e2e/vorn/refine_* that writes refinement predicates is read back (query
// and states files through our reader, the predicates through the printed
// syntax), and for each step i with transition formula Ti and the literals
// of the simplified states Si and S(i+1):
//   - a result true: Ti and the literals are consistent;
//   - any other result: it is the negation of a conjunction of some of those
//     literals, Ti implies it, and it is inconsistent with the literals, so
//     it refutes the spurious step.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VornDasDill.h"
#include "itp_check.h"

namespace {

using namespace itpcheck;

std::vector<std::string> refinementCases() {
  std::string root = std::string(TEST_SOURCE_DIR) + "/e2e/vorn";
  std::vector<std::string> r;
  DIR* d = opendir(root.c_str());
  if (!d) return r;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    std::string dir = root + "/" + name;
    if (name.rfind("refine_", 0) == 0 && !slurp(dir + "/expect.out.txt").empty()) r.push_back(dir);
  }
  closedir(d);
  std::sort(r.begin(), r.end());
  return r;
}

// A literal as printed, with the elements of conjunctions and disjunctions
// sorted: the simplifier orders them by node ids, which differ between the
// program's run and this process, and the printer writes a product by 1 as
// its operand.
std::string canon(Predicate p) {
  if (p.kind() == PredKind::Not) return "~" + canon(p.operand());
  if (p.kind() != PredKind::And && p.kind() != PredKind::Or) return VornDag::string_of_predicate(p);
  std::vector<std::string> l;
  for (Predicate q : p.list()) l.push_back(canon(q));
  std::sort(l.begin(), l.end());
  std::string r = p.kind() == PredKind::And ? "&[" : "|[";
  for (const std::string& x : l) r += x + " ";
  return r + "]";
}

TEST(RefineMode, EveryStepJudgedByZ3) {
  std::vector<std::string> dirs = refinementCases();
  ASSERT_FALSE(dirs.empty());
  std::vector<Question> qs;
  for (const std::string& dir : dirs) {
    std::vector<Predicate> ts = Main::read_formulas(dir + "/q.txt");
    std::vector<Predicate> ss = Main::read_formulas(dir + "/states.txt");
    std::vector<std::string> ls = lines(slurp(dir + "/expect.out.txt"));
    ASSERT_EQ(ss.size(), ts.size() + 1) << dir;
    ASSERT_EQ(ls.size(), ts.size()) << dir;
    for (size_t i = 0; i < ts.size(); i++) {
      Predicate si = VornDasDill::fix_cube(ss[i]), sj = VornDasDill::fix_cube(ss[i + 1]);
      std::vector<Predicate> cube(si.list().begin(), si.list().end());
      cube.insert(cube.end(), sj.list().begin(), sj.list().end());
      Predicate r = read_printed(ls[i]);
      std::string what = dir + " step " + std::to_string(i) + ": " + ls[i];
      Smt smt;
      std::string t = smt.pred(ts[i]);
      std::vector<std::string> lits;
      for (Predicate l : cube) lits.push_back(smt.pred(l));
      std::string step = smt.nary("and", lits, "true");
      if (r.kind() == PredKind::True) {
        std::string rs = smt.prelude();
        qs.push_back({rs + assert_(t) + assert_(step), "sat", what + ": the step is consistent"});
        continue;
      }
      ASSERT_EQ(r.kind(), PredKind::Not) << what;
      ASSERT_EQ(r.operand().kind(), PredKind::And) << what;
      std::vector<std::string> printed;
      for (Predicate l : cube) printed.push_back(canon(l));
      for (Predicate l : r.operand().list()) {
        std::string text = canon(l);
        EXPECT_NE(std::find(printed.begin(), printed.end(), text), printed.end())
            << what << ": " << text << " is no literal of the step";
      }
      std::string rs = smt.pred(r);
      std::string decls = smt.prelude();
      qs.push_back({decls + assert_(t) + assert_("(not " + rs + ")"), "unsat", what + ": not implied by the formula"});
      qs.push_back({decls + assert_(step) + assert_(rs), "unsat", what + ": does not refute the step"});
    }
  }
  settle(qs);
}

}  // namespace
