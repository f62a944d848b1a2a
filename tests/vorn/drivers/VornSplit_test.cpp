// The incremental split driver: interpolants judged by z3 (sequence and
// symmetric, arrays, implications, if-then-else terms from the simplifier,
// the fresh-variable map), the printed theory clauses, the search that goes
// on after new axiom clauses, its give-up outcome, and push and pop.
#include "VornSplit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornDriver.h"
#include "VornFormat.h"
#include "VornSimplify.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "split_check.h"
#include "z3_batch.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using Preds = std::vector<Predicate>;
using dagterms::app;
using dagterms::eq;
using dagterms::ne;
using dagterms::num;
using dagterms::sum;
using dagterms::var;

using dagterms::leq;

// What f writes on the standard formatter.
std::string printed(const std::function<void()>& f) {
  std::ostringstream out;
  VornFormat::set_std_formatter(&out);
  try {
    f();
  } catch (...) {
    VornFormat::set_std_formatter(nullptr);
    throw;
  }
  VornFormat::set_std_formatter(nullptr);
  return out.str();
}

// Interpolants judged by z3 with the read-over-write axioms (select and store
// belong to the theory, like + and <=).  Sequence: I_i follows from F_0..F_i,
// is inconsistent with the rest and names only symbols of both sides.
// Symmetric: F_i implies I_i and the I_i are inconsistent together; split mode
// gives a symbol the hull of the formulas that mention it, so I_i may name a
// symbol of formulas on both sides of i, not only of F_i.
std::string judge(const Preds& fs, const Preds& itps, bool symm) {
  size_t n = fs.size();
  if (itps.size() != (symm ? n : n - 1)) return "wrong number of interpolants";
  std::vector<std::string> qs;
  auto syms = [](const Preds& ps) {
    std::set<std::string> r = z3itp::symbols(ps);
    r.erase("t:select");
    r.erase("t:store");
    return r;
  };
  for (size_t k = 0; k < itps.size(); k++) {
    size_t lo = symm ? k : 0;
    Preds a(fs.begin() + static_cast<long>(lo), fs.begin() + static_cast<long>(k) + 1), before, after;
    for (size_t j = 0; j < n; j++) (j <= k ? before : after).push_back(fs[j]);
    if (symm) after = Preds(fs.begin() + static_cast<long>(k), fs.end());
    qs.push_back(splitcheck::question(a, itps[k]));
    std::set<std::string> left = syms(before), right = syms(after);
    for (const std::string& s : syms({itps[k]}))
      if (!left.count(s) || !right.count(s)) return "symbol " + s + " not shared at " + std::to_string(k);
    if (!symm) {
      Preds b = after;
      b.push_back(itps[k]);
      qs.push_back(splitcheck::question(b, pFalse()));
    }
  }
  if (symm) qs.push_back(splitcheck::question(itps, pFalse()));
  std::vector<std::string> v = z3batch::check_all("", qs);
  for (size_t k = 0; k < v.size(); k++)
    if (v[k] != "unsat") return "question " + std::to_string(k) + " is " + v[k];
  return "";
}

// x holds if-then-else terms that the simplifier made from reads over writes.
Predicate simplified_with_ite(Predicate p) {
  Predicate s = VornSimplify::simplify(p);
  EXPECT_TRUE(Vorn::holdsIte(s)) << VornDag::string_of_predicate(s);
  return s;
}

struct Problem {
  const char* name;
  Preds formulas;
  bool fresh_map;  // run with a fresh-variable map
  Preds judged = {};  // what z3 judges the interpolants against, when not the formulas
};

std::vector<Problem> problems() {
  Expression x = var("sx"), y = var("sy"), z = var("sz"), a = var("sa"), b = var("sb"), c = var("sc"),
             d = var("sd"), i = var("si"), j = var("sj"), v = var("sv");
  Expression fx = app("sf", {x}), fy = app("sf", {y});
  Expression z1 = sum({z, num(1)});
  Expression st = app("store", {a, i, v});
  Expression rd = app("select", {st, i});
  Expression rj = app("select", {st, j});
  Expression aj = app("select", {a, j});
  Predicate p = pAtom("sp");
  return {
      {"congruence across a cut", {pAnd({eq(x, y), eq(fx, c)}), ne(fy, c)}, false},
      {"difference cycle over three formulas", {leq(x, y), leq(y, z), leq(z1, x)}, false},
      {"equalities over four formulas", {eq(a, b), eq(app("sg", {b}), c), eq(app("sg", {a}), d), ne(c, d)}, false},
      {"implication and atom", {pAnd({p, pImplies(p, leq(x, y))}), pAnd({leq(y, z), leq(z1, x)})}, false},
      {"several models", {pOr({leq(x, num(0)), leq(num(5), x)}), pAnd({leq(num(1), x), leq(x, num(4))})}, false},
      {"read over its own write", {eq(b, st), pAnd({eq(rd, c), ne(app("select", {b, i}), v)})}, false},
      {"read over a write, fresh map", {pAnd({eq(b, st), ne(i, j)}), ne(app("select", {b, j}), aj)}, true},
      // The simplifier turns select(store(a, i, v), j) into an if-then-else;
      // z3 judges against the formula it came from, which means the same.
      {"if-then-else from the simplifier",
       {simplified_with_ite(pAnd({ne(i, j), eq(rj, c)})), ne(c, aj)},
       false,
       {pAnd({ne(i, j), eq(rj, c)}), ne(c, aj)}},
  };
}

TEST(VornSplit, InterpolantsPassZ3) {
  for (const Problem& pb : problems()) {
    SCOPED_TRACE(pb.name);
    std::vector<Predicate> seq, sym;
    printed([&] {
      seq = VornSplit::interpolateN_int(pb.formulas, 20, false, pb.fresh_map);
      sym = VornSplit::interpolateN_int(pb.formulas, 20, true, pb.fresh_map);
    });
    EXPECT_EQ(seq.size(), pb.formulas.size() - 1);
    EXPECT_EQ(sym.size(), pb.formulas.size());
    const Preds& judged = pb.judged.empty() ? pb.formulas : pb.judged;
    EXPECT_EQ(judge(judged, seq, false), "");
    EXPECT_EQ(judge(judged, sym, true), "");
  }
}

TEST(VornSplit, TimedEntryPointsGiveOneInterpolantPerCutOrFormula) {
  Expression x = var("tx"), y = var("ty"), z = var("tz");
  Preds fs{eq(x, y), eq(y, z), ne(x, z)};
  std::vector<Predicate> seq, sym;
  printed([&] {
    seq = VornSplit::interpolateN(fs, 5);
    sym = VornSplit::interpolateN_symm(fs, 5);
  });
  EXPECT_EQ(judge(fs, seq, false), "");
  EXPECT_EQ(judge(fs, sym, true), "");
}

TEST(VornSplit, EveryNewTheoryClauseIsPrintedOnceWithItsPartition) {
  Expression x = var("px"), y = var("py"), z = var("pz");
  auto inst = VornSplit::new_instance(2, 5, false, false);
  Preds c1{ne(x, y), eq(y, z)}, c2{eq(y, z), ne(x, y)};
  std::string out = printed([&] {
    VornSplit::add_theory_clause(*inst, 1, c1);
    VornSplit::add_theory_clause(*inst, 0, c1);  // the same disjunction: nothing
    VornSplit::add_theory_clause(*inst, 0, c2);  // other order: a new clause
  });
  Predicate d1 = pOr(c1), d2 = pOr(c2);
  EXPECT_EQ(out, string_of_predicate(d1) + ": 1\n" + string_of_predicate(d2) + ": 0\n");
  EXPECT_EQ(inst->added, 2);
  EXPECT_EQ(inst->lemmas.find(d1), 1);
  EXPECT_EQ(inst->lemmas.find(d2), 0);

  // A whole run: one line per clause added, each "<clause>: <partition>".
  auto run = VornSplit::new_instance(2, 5, false, false);
  VornSplit::add(*run, 0, pAnd({eq(x, y), eq(y, z)}));
  VornSplit::add(*run, 1, ne(x, z));
  std::vector<Predicate> itps;
  std::string lines = printed([&] { itps = VornSplit::solve(*run); });
  ASSERT_EQ(itps.size(), 1u);
  EXPECT_EQ(judge({pAnd({eq(x, y), eq(y, z)}), ne(x, z)}, itps, false), "");
  std::istringstream in(lines);
  std::string line;
  std::set<std::string> seen;
  int count = 0;
  while (std::getline(in, line)) {
    std::string tail = line.size() < 3 ? line : line.substr(line.size() - 3);
    EXPECT_TRUE(tail == ": 0" || tail == ": 1") << line;
    EXPECT_TRUE(seen.insert(line).second) << "printed twice: " << line;
    count++;
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(count, run->added);
}

TEST(VornSplit, UnrefutedModelEndsTheRunOnlyWhenNothingNewWasAdded) {
  Expression x = var("fx"), y = var("fy"), z = var("fz"), a = var("fa"), b = var("fb"), i = var("fi"), v = var("fv");
  // Consistent formulas: no clause, the prover gives up.
  EXPECT_EQ(failure_of([&] { printed([&] { VornSplit::interpolateN({leq(x, y), leq(y, num(3))}, 5); }); }),
            "VornSplit.Failed");

  // The read over a write needs its axiom: the first model only yields
  // clauses, and the search goes on to a refutation.
  Expression st = app("store", {a, i, v});
  Preds fs{eq(b, st), ne(app("select", {b, i}), v)};
  auto inst = VornSplit::new_instance(2, 5, false, false);
  for (int k = 0; k < 2; k++) VornSplit::add(*inst, k, fs[static_cast<size_t>(k)]);
  std::vector<Predicate> itps;
  printed([&] { itps = VornSplit::solve(*inst); });
  EXPECT_EQ(judge(fs, itps, false), "");

  // The stricter step: a model refuted again with only known clauses.
  auto again = VornSplit::new_instance(2, 5, false, false);
  VornSplit::add(*again, 0, eq(x, y));
  VornSplit::add(*again, 1, pAnd({eq(y, z), ne(x, z)}));
  std::string fail = failure_of([&] {
    printed([&] {
      VornSplit::mine_constants(*again);
      ASSERT_TRUE(VornBoolean::solve(*again->bool_instance));
      VornSplit::gen_blocking_clause_sanity(*again);  // new clauses: fine
      VornSplit::gen_blocking_clause_sanity(*again);  // the same model, nothing new
    });
  });
  EXPECT_EQ(fail, "Failure(\"theory incompleteness\")");
}

TEST(VornSplit, PopRetractsUnitsButKeepsTheoryClauses) {
  Expression x = var("qx"), y = var("qy");
  Expression y1 = sum({y, num(1)});
  auto inst = VornSplit::new_instance(2, 5, false, false);
  VornSplit::add(*inst, 0, leq(x, y));
  VornSplit::push(*inst);
  VornSplit::add(*inst, 1, leq(y1, x));
  std::vector<Predicate> itps;
  printed([&] { itps = VornSplit::solve(*inst); });
  EXPECT_EQ(judge({leq(x, y), leq(y1, x)}, itps, false), "");
  int32_t lemmas = inst->added;
  EXPECT_GT(lemmas, 0);
  VornSplit::pop(*inst);
  EXPECT_EQ(failure_of([&] { printed([&] { VornSplit::solve(*inst); }); }), "VornSplit.Failed");
  EXPECT_EQ(inst->added, lemmas);
  // A pop with no push left is a failure the host catches.
  EXPECT_EQ(failure_of([&] { VornSplit::pop(*inst); }), "Invalid_argument(\"VornBoolean.pop: no push to match\")");
}

TEST(VornSplit, ConstantsAreMinedFromTheAtomsPresentAtSolve) {
  Expression x = var("mx"), y = var("my");
  auto inst = VornSplit::new_instance(2, 1, false, false);
  VornSplit::add(*inst, 0, leq(x, num(7)));
  VornSplit::add(*inst, 1, leq(num(9), x));
  VornSplit::add(*inst, 1, leq(x, y));
  VornSplit::mine_constants(*inst);
  EXPECT_EQ(inst->constants, VornSplitArithData::LegalConsts::of_list({0, 1, 6, 7, 8, 9, 10}));
}

}  // namespace
