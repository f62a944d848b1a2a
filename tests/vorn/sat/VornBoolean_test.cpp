// The partition-tagged encoding: variable numbering and clause order of the
// definitions, atom sharing, push and pop, models, interpolants of every
// partition range judged by z3, checked partition numbers, and depth.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornBoolean.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "sat_instance.h"
#include "z3_itp.h"

using namespace VornBoolean;
using VornDag::Predicate;
using VornDag::PredKind;

namespace {

using Tagged = std::pair<int, std::vector<int>>;  // (partition, literals)

// The clauses of the instance from clause id `from` on, in id order.
std::vector<Tagged> clauses(const BoolInstance& b, size_t from = 0) {
  std::vector<Tagged> r;
  for (size_t id = from; id < b.sat->clauses.size(); ++id) {
    std::vector<int> lits;
    for (const int* p = sat_instance_get_clause(b.sat, static_cast<int>(id)); *p; ++p) lits.push_back(*p);
    r.push_back({sat_instance_get_clause_partition(b.sat, static_cast<int>(id)), lits});
  }
  return r;
}

using dagterms::atom;
using dagterms::eqv;
using dagterms::leqv;

}  // namespace

TEST(BoolEncoding, MakeDefinesFalseAndTrueOfEachPartition) {
  auto b = make(3);
  EXPECT_EQ(b->var_counter, 6);
  EXPECT_EQ(clauses(*b), (std::vector<Tagged>{{0, {-1}}, {0, {2}}, {1, {-3}}, {1, {4}}, {2, {-5}}, {2, {6}}}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(getDef(*b, i, VornDag::pFalse()), 2 * i + 1);
    EXPECT_EQ(getDef(*b, i, VornDag::pTrue()), 2 * i + 2);
  }
  EXPECT_EQ(clauses(*b).size(), 6u);  // memoised: nothing added
  auto none = make(0);
  EXPECT_EQ(none->var_counter, 0);
}

TEST(BoolEncoding, DefinitionClausesAndLiteralOrder) {
  // Each case on a fresh make 2 (variables 1..4 taken): the formula, its
  // partition, the literal getDef returns and the clauses it adds.
  Predicate a = atom("a"), b = atom("b");
  Predicate na = VornDag::pNot(a), nb = VornDag::pNot(b);
  Predicate ab = VornDag::pAnd({a, b});
  Predicate a_or_nb = VornDag::pOr({a, nb});
  Predicate and_a = VornDag::pAnd({a});
  Predicate not_and_a = VornDag::pNot(and_a);
  Predicate nna = VornDag::pNot(na);
  Predicate empty_and = VornDag::pAnd(std::vector<Predicate>{});
  Predicate empty_or = VornDag::pOr(std::vector<Predicate>{});
  Predicate imp = VornDag::pImplies(a, b);
  Predicate nested = VornDag::pOr({ab, a});
  struct Case {
    const char* name;
    Predicate p;
    int part;
    int lit;
    std::vector<Tagged> added;
  } cases[] = {
      {"and", ab, 1, 7, {{1, {7, -5, -6}}, {1, {-7, 5}}, {1, {-7, 6}}}},
      {"or with a negated child", a_or_nb, 0, 7, {{0, {-7, 5, -6}}, {0, {7, -5}}, {0, {7, 6}}}},
      {"negation of a conjunction", not_and_a, 0, -6, {{0, {6, -5}}, {0, {-6, 5}}}},
      {"double negation", nna, 1, 5, {}},
      {"empty conjunction", empty_and, 1, 5, {{1, {5}}}},
      {"empty disjunction", empty_or, 0, 5, {{0, {-5}}}},
      {"implication is an atom", imp, 0, 5, {}},
      {"children before parent", nested, 0, 8,
       {{0, {7, -5, -6}}, {0, {-7, 5}}, {0, {-7, 6}}, {0, {-8, 7, 5}}, {0, {8, -7}}, {0, {8, -5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = make(2);
    EXPECT_EQ(getDef(*inst, c.part, c.p), c.lit);
    EXPECT_EQ(clauses(*inst, 4), c.added);
  }
}

TEST(BoolEncoding, AtomsAreSharedAndDefinitionsArePerPartition) {
  Predicate p = atom("p");
  Predicate e = eqv("x", "y");
  Predicate l = leqv("x", "three");
  Predicate conj = VornDag::pAnd({p, e});
  auto b = make(3);
  int c0 = getDef(*b, 0, conj);
  int c2 = getDef(*b, 2, conj);
  EXPECT_NE(c0, c2);
  EXPECT_EQ(b->atom_vars.find(e), 8);  // after 1..6 and p = 7
  EXPECT_EQ(b->var_counter, 10);       // two atoms, two definitions
  EXPECT_EQ(getDef(*b, 1, e), 8);
  // The conjunction's clauses sit in partitions 0 and 2 only.
  for (const Tagged& t : clauses(*b, 6)) EXPECT_TRUE(t.first == 0 || t.first == 2);
  EXPECT_EQ(getDef(*b, 2, conj), c2);  // memoised per partition
  // The atom map keeps the highest partition, and ignores propositional atoms.
  getDef(*b, 0, l);
  EXPECT_EQ(leastPart(*b, e), 2);
  EXPECT_EQ(leastPart(*b, l), 0);
  update_atom_map(*b, 1, l);
  update_atom_map(*b, 0, l);
  EXPECT_EQ(leastPart(*b, l), 1);
  EXPECT_EQ(failure_of([&] { leastPart(*b, p); }), "Not_found");
  EXPECT_EQ(list_atoms(*b), (std::vector<Predicate>{l, e}));
  EXPECT_EQ(b->prop_atoms, std::vector<Predicate>{p});
}

TEST(BoolEncoding, ClauseShapesOfAddAndAssert) {
  Predicate x = atom("x"), y = atom("y"), z = atom("z"), w = atom("w");
  Predicate nw = VornDag::pNot(w);
  Predicate yz = VornDag::pOr({y, z});
  Predicate all = VornDag::pAnd({x, yz, nw});
  Predicate or_x = VornDag::pOr({x});
  struct Case {
    const char* name;
    std::function<void(BoolInstance&)> run;
    std::vector<Tagged> added;  // on make 2: x..w are 5..8 in the order met
  } cases[] = {
      {"addClause of one predicate has false first",
       [&](BoolInstance& b) { addClause(b, 1, std::vector<Predicate>{x}); }, {{1, {3, 5}}}},
      {"addClause1 of one predicate is a unit",
       [&](BoolInstance& b) { addClause1(b, 0, std::vector<Predicate>{x}); }, {{0, {5}}}},
      {"addClause of two keeps their order",
       [&](BoolInstance& b) { addClause(b, 0, std::vector<Predicate>{y, x}); }, {{0, {5, 6}}}},
      {"assertPred opens conjunctions in order",
       [&](BoolInstance& b) { assertPred(b, 1, all); }, {{1, {5}}, {1, {6, 7}}, {1, {-8}}}},
      {"assertPred of a one-element disjunction",
       [&](BoolInstance& b) { assertPred(b, 0, or_x); }, {{0, {1, 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = make(2);
    c.run(*b);
    EXPECT_EQ(clauses(*b, 4), c.added);
  }
}

TEST(BoolEncoding, PopRetractsOnlyUnitsAddedSincePush) {
  Predicate x = atom("x"), y = atom("y"), z = atom("z");
  Predicate nx = VornDag::pNot(x), ny = VornDag::pNot(y), nz = VornDag::pNot(z);
  Predicate or_ny = VornDag::pOr({ny});
  auto b = make(2);
  assertPred(*b, 0, nz);  // before the push: stays
  push(*b);
  assertPred(*b, 0, nx);  // unit: retracted by the pop
  EXPECT_TRUE(solve(*b));
  pop(*b);
  assertPred(*b, 1, x);
  EXPECT_TRUE(solve(*b));
  assertPred(*b, 1, z);
  EXPECT_FALSE(solve(*b));

  auto c = make(2);
  push(*c);
  assertPred(*c, 1, or_ny);  // [false; not y]: not a unit, stays
  EXPECT_TRUE(solve(*c));
  pop(*c);
  assertPred(*c, 0, y);
  EXPECT_FALSE(solve(*c));
}

// A pop with no push left to match is a failure the caller can catch; the
// instance goes on as before it.
TEST(BoolEncoding, PopWithoutPushFailsAndChangesNothing) {
  const std::string want = "Invalid_argument(\"VornBoolean.pop: no push to match\")";
  auto pop_failure = [](BoolInstance& b) { return failure_of([&] { pop(b); }); };
  Predicate x = atom("x");
  auto b = make(1);
  EXPECT_EQ(pop_failure(*b), want);
  push(*b);
  push(*b);
  assertPred(*b, 0, VornDag::pNot(x));
  EXPECT_EQ(pop_failure(*b), "");
  EXPECT_EQ(pop_failure(*b), "");
  EXPECT_EQ(pop_failure(*b), want);
  assertPred(*b, 0, x);
  EXPECT_TRUE(solve(*b));
  assertPred(*b, 0, VornDag::pNot(x));
  EXPECT_FALSE(solve(*b));
}

TEST(BoolEncoding, AssignmentsReadTheModelNewestFirst) {
  Predicate p = atom("p"), q = atom("q");
  Predicate e = eqv("x", "y");
  Predicate l = leqv("x", "z");
  Predicate nq = VornDag::pNot(q);
  Predicate ne_ = VornDag::pNot(e);
  Predicate or1 = VornDag::pOr({e, nq});
  Predicate f0 = VornDag::pAnd({p, or1});
  Predicate f1 = VornDag::pOr({ne_, l});
  auto b = make(2);
  assertPred(*b, 0, f0);
  assertPred(*b, 1, f1);
  assertPred(*b, 1, ne_);
  ASSERT_TRUE(solve(*b));
  std::vector<Predicate> th = getTheoryAsgn(*b);
  ASSERT_EQ(th.size(), 2u);
  EXPECT_EQ(th[1], ne_);  // e met first, so last
  bool l_true = ml_sat_intf::ml_sat_instance_value(b->sat, b->atom_vars.find(l));
  Predicate nl = VornDag::pNot(l);
  EXPECT_EQ(th[0], l_true ? l : nl);
  Predicate nq2 = VornDag::pNot(q);
  EXPECT_EQ(getNonTheoryAsgn(*b), (std::vector<Predicate>{nq2, p}));
  EXPECT_EQ(getAsgn(*b, std::vector<Predicate>{p, e}), (std::vector<Predicate>{p, ne_}));
  EXPECT_EQ(failure_of([&] { getAsgn(*b, std::vector<Predicate>{atom("never")}); }), "Not_found");
}

TEST(BoolEncoding, InterpolantsOfEveryRangeOfRandomFormulas) {
  // Partition i speaks of its own atoms, of atoms shared with its neighbours
  // and of one atom of all partitions; theory atoms mix with propositional
  // ones.  Formulas are random nestings of conjunctions, disjunctions and
  // negations; the unsatisfiable ones are kept.
  std::mt19937 rng(20261214);
  int kept = 0;
  for (int attempt = 0; kept < 8 && attempt < 400; ++attempt) {
    int n = 2 + static_cast<int>(rng() % 3);
    std::vector<std::vector<Predicate>> pool(static_cast<size_t>(n));
    Predicate g = atom("g");
    std::vector<Predicate> border;  // border[i]: shared by i and i+1
    for (int i = 0; i + 1 < n; ++i) {
      if (i % 2) border.push_back(atom("s" + std::to_string(i)));
      else border.push_back(eqv("u" + std::to_string(i), "w"));
    }
    for (int i = 0; i < n; ++i) {
      auto& pl = pool[static_cast<size_t>(i)];
      pl.push_back(g);
      pl.push_back(atom("l" + std::to_string(i)));
      pl.push_back(leqv("v" + std::to_string(i), "k"));
      if (i > 0) pl.push_back(border[static_cast<size_t>(i - 1)]);
      if (i + 1 < n) pl.push_back(border[static_cast<size_t>(i)]);
    }
    std::function<Predicate(int, int)> rnd = [&](int i, int depth) -> Predicate {
      auto& pl = pool[static_cast<size_t>(i)];
      int r = static_cast<int>(rng() % 10);
      if (depth == 0 || r < 4) {
        Predicate x = pl[rng() % pl.size()];
        if (rng() % 2) return x;
        return VornDag::pNot(x);
      }
      std::vector<Predicate> kids;
      int k = 1 + static_cast<int>(rng() % 3);
      for (int j = 0; j < k; ++j) kids.push_back(rnd(i, depth - 1));
      if (r < 6) return VornDag::pOr(kids);
      if (r < 9) {
        Predicate c = VornDag::pAnd(kids);
        if (r == 8) return VornDag::pNot(c);
        return c;
      }
      return VornDag::pAnd(kids);
    };
    std::vector<Predicate> fs;
    for (int i = 0; i < n; ++i) {
      std::vector<Predicate> conj;
      for (int j = 0; j < 4; ++j) conj.push_back(rnd(i, 3));
      Predicate f = VornDag::pAnd(conj);
      fs.push_back(f);
    }
    auto b = make(n);
    for (int i = 0; i < n; ++i) assertPred(*b, i, fs[static_cast<size_t>(i)]);
    if (solve(*b)) continue;
    ++kept;
    for (int lo = 0; lo < n; ++lo)
      for (int hi = lo; hi < n; ++hi) {
        Predicate itp = interpolate(*b, lo, hi);
        EXPECT_EQ(z3itp::checkRange(fs, static_cast<size_t>(lo), static_cast<size_t>(hi), itp), "");
      }
  }
  EXPECT_EQ(kept, 8);
}

TEST(BoolEncoding, NegativeGateBecomesConjunctionOfNegatedInputs) {
  // A = {a}, {b}; B = {not a or not b}: the interpolant is a and b, which the
  // gate graph holds as the negation of (not a or not b).
  Predicate a = atom("a"), b = atom("b");
  Predicate na = VornDag::pNot(a), nb = VornDag::pNot(b);
  Predicate f0 = VornDag::pAnd({a, b});
  Predicate f1 = VornDag::pOr({na, nb});
  auto inst = make(2);
  assertPred(*inst, 0, f0);
  assertPred(*inst, 1, f1);
  ASSERT_FALSE(solve(*inst));
  Predicate itp = interpolate(*inst, 0, 0);
  ASSERT_EQ(itp.kind(), PredKind::And);
  ASSERT_EQ(itp.list().size(), 2u);
  EXPECT_EQ(z3itp::checkRange({f0, f1}, 0, 0, itp), "");
  // The other side's interpolant over the same proof.
  Predicate itp1 = interpolate(*inst, 1, 1);
  EXPECT_EQ(z3itp::checkRange({f0, f1}, 1, 1, itp1), "");
}

TEST(BoolEncoding, DefinitionVariableInAnInterpolantIsUnrecognized) {
  // A definition made in partition 0 and, by hand, denied in partition 1: the
  // definition variable is shared, which a well-formed encoding never does.
  Predicate p = atom("p"), q = atom("q");
  Predicate pq = VornDag::pAnd({p, q});
  auto b = make(2);
  addClause1(*b, 0, std::vector<Predicate>{pq});
  int v = getDef(*b, 0, pq);
  int id = ml_sat_intf::ml_sat_instance_add_clause(b->sat, {-v});
  ml_sat_intf::ml_sat_instance_set_clause_partition(b->sat, id, 1);
  ASSERT_FALSE(solve(*b));
  EXPECT_EQ(failure_of([&] { interpolate(*b, 0, 0); }),
            "Failure(\"Unrecognized variable: " + std::to_string(v) + "\")");
}

TEST(BoolEncoding, PartitionNumbersOutsideTheInstanceAreRefused) {
  Predicate x = atom("x");
  std::vector<Predicate> one{x};
  struct Op {
    const char* name;
    std::function<void(BoolInstance&, int)> run;
  } ops[] = {
      {"VornBoolean.getDef", [&](BoolInstance& b, int i) { getDef(b, i, x); }},
      {"VornBoolean.addClause1", [&](BoolInstance& b, int i) { addClause1(b, i, one); }},
      {"VornBoolean.addClause", [&](BoolInstance& b, int i) { addClause(b, i, one); }},
      {"VornBoolean.assertPred", [&](BoolInstance& b, int i) { assertPred(b, i, x); }},
      {"VornBoolean.update_atom_map", [&](BoolInstance& b, int i) { update_atom_map(b, i, x); }},
      {"VornBoolean.interpolate", [&](BoolInstance& b, int i) { interpolate(b, i, 1); }},
      {"VornBoolean.interpolate", [&](BoolInstance& b, int i) { interpolate(b, 0, i); }},
  };
  for (const Op& op : ops)
    for (int bad : {-1, 3, Int31::min, Int31::max}) {
      SCOPED_TRACE(std::string(op.name) + " " + std::to_string(bad));
      auto b = make(3);
      Predicate nx = VornDag::pNot(x);
      assertPred(*b, 0, x);
      assertPred(*b, 2, nx);
      ASSERT_FALSE(solve(*b));
      size_t before = b->sat->clauses.size();
      std::string f = failure_of([&] { op.run(*b, bad); });
      EXPECT_EQ(f.rfind(std::string("Invalid_argument(\"") + op.name + ":", 0), 0u) << f;
      EXPECT_EQ(b->sat->clauses.size(), before);
    }
  EXPECT_EQ(failure_of([] { make(-1); }).rfind("Invalid_argument(\"VornBoolean.make", 0), 0u);
}

namespace {

// p0, p_j -> p_(j+1) in partition j mod 2, not p_n: a refutation whose proof,
// and so the interpolant's gate graph, is as deep as the chain is long.
std::vector<Predicate> implication_chain(BoolInstance& b, int n) {
  std::vector<Predicate> fs(2);
  std::vector<std::vector<Predicate>> parts(2);
  Predicate prev = atom("c0");
  parts[0].push_back(prev);
  for (int j = 0; j < n; ++j) {
    Predicate next = atom("c" + std::to_string(j + 1));
    Predicate np = VornDag::pNot(prev);
    Predicate link = VornDag::pOr({np, next});
    parts[static_cast<size_t>(j % 2)].push_back(link);
    prev = next;
  }
  Predicate last = VornDag::pNot(prev);
  parts[static_cast<size_t>(n % 2)].push_back(last);
  for (int i = 0; i < 2; ++i) {
    fs[static_cast<size_t>(i)] = VornDag::pAnd(parts[static_cast<size_t>(i)]);
    assertPred(b, i, fs[static_cast<size_t>(i)]);
  }
  return fs;
}

}  // namespace

TEST(BoolEncoding, DeepFormulasAndDeepInterpolantsStayOffTheCallStack) {
  const int deep = 100000;
  Predicate a = atom("a");
  Predicate nots = a;
  Predicate ands = a;
  for (int j = 0; j < deep; ++j) {
    nots = VornDag::pNot(nots);
    Predicate other = atom("d" + std::to_string(j % 7));
    ands = VornDag::pAnd({ands, other});
  }
  auto b = make(1);
  int va = getDef(*b, 0, a);
  EXPECT_EQ(getDef(*b, 0, nots), va);  // an even number of negations
  int v = getDef(*b, 0, ands);
  EXPECT_EQ(v, b->var_counter);
  assertPred(*b, 0, ands);
  EXPECT_TRUE(solve(*b));

  // Small enough for z3, then the long chain.
  auto small = make(2);
  std::vector<Predicate> fs = implication_chain(*small, 41);
  ASSERT_FALSE(solve(*small));
  EXPECT_EQ(z3itp::checkRange(fs, 0, 0, interpolate(*small, 0, 0)), "");
  auto big = make(2);
  implication_chain(*big, deep);
  ASSERT_FALSE(solve(*big));
  Predicate itp = interpolate(*big, 0, 0);
  EXPECT_TRUE(itp.kind() == PredKind::And || itp.kind() == PredKind::Or);
}
