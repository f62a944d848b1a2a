// Tests of the split equality solver with fake prover callbacks (no
// arithmetic): contradictions and their proofs, hand-over of foreign
// equalities, chains, the failure paths, array axioms and index case splits,
// and random partitioned cubes judged by z3.
#include "VornSplitEquality2.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Int31.h"
#include "VornDebug.h"
#include "VornFormat.h"
#include "dag_terms.h"
#include "eq_cubes.h"
#include "failure_text.h"
#include "ml_alloc.h"
#include "split_check.h"
#include "split_eq_recorder.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
using VornSplitProof::SplitProof;
namespace SE = VornSplitEquality2;

using Cube = std::vector<std::vector<Predicate>>;

// One solver instance with recording callbacks in place of the prover; an
// input literal is proved by a hypothesis in its partition.
struct Fake : spliteqrecorder::Recorder<SE::SplitEqInstance, SE::ProofFn> {
  VornDag::PredicateOps::Table<int32_t> inputs{7};       // input literal -> partition

  explicit Fake(const Cube& cube) : Recorder(cube) {
    start(SE::new_instance, [this](Predicate l) { return VornSplitProof::make_hyp(l, inputs.find(l)); });
  }
  void add(int32_t p, Predicate l) {
    inputs.add(l, p);
    SE::add(*inst, p, l);
  }
  // Adds the cube partition by partition; the proof raised, or null.
  SplitProof run(const Cube& cube) {
    try {
      for (size_t i = 0; i < cube.size(); i++)
        for (Predicate l : cube[i]) add(static_cast<int32_t>(i), l);
    } catch (const SE::Inconsistent& c) {
      return c.proof;
    }
    return SplitProof{};
  }
  std::function<bool(Predicate, int)> is_input() {
    return [this](Predicate l, int p) {
      const int32_t* q = inputs.find_opt(l);
      return q && *q == p;
    };
  }
};

// A deduction of False from [proof of the equality; hypothesis of the disequality].
void expect_diseq_refutation(const SplitProof& p, Predicate diseq, int32_t part) {
  ASSERT_FALSE(p.is_null());
  ASSERT_FALSE(p.is_hyp());
  EXPECT_EQ(p.conseq(), VornDag::pFalse());
  EXPECT_EQ(p.partition(), part);
  ASSERT_EQ(p.premises().size(), 2u);
  EXPECT_EQ(VornSplitProof::conseq_of_proof(p.premises()[0]), diseq.operand());
  ASSERT_TRUE(p.premises()[1].is_hyp());
  EXPECT_EQ(p.premises()[1].lit(), diseq);
  EXPECT_EQ(p.premises()[1].partition(), part);
}

TEST(SplitEquality, MergeCallbackIsRegisteredBeforeAnyInstance) {
  EXPECT_NE(lookup_named_callback("VornSplitEquality.mergeCallback"), nullptr);
}

TEST(SplitEquality, EqualityRegistersItsRightSideFirst) {
  Expression a = var("ra"), b = var("rb"), fa = app("rf", {a});
  Fake f(Cube{{eq(fa, b)}});
  f.add(0, eq(fa, b));
  int nb = f.inst->var_table.find(b), na = f.inst->var_table.find(a), nfa = f.inst->var_table.find(fa);
  EXPECT_EQ(std::vector<int>({nb, na, nfa}), std::vector<int>({0, 1, 2}));
  // Asserted as (left, right): the proof of the literal is its hypothesis.
  SplitProof p = SE::prove_eq(*f.inst, eq(fa, b));
  ASSERT_TRUE(p.is_hyp());
  EXPECT_EQ(p.lit(), eq(fa, b));
}

TEST(SplitEquality, EqualityThenDisequalityIsRefutedInTheDisequalitysPartition) {
  Expression a = var("a"), b = var("b"), c = var("c"), fa = app("f", {a}), fb = app("f", {b});
  struct Case {
    const char* name;
    Cube cube;
    Predicate diseq;
    int32_t part;
  } cases[] = {
      {"same partition", {{eq(a, b), ne(a, b)}}, ne(a, b), 0},
      {"later partition", {{eq(a, b)}, {ne(a, b)}}, ne(a, b), 1},
      {"through a chain", {{eq(a, c)}, {eq(c, b), ne(b, a)}}, ne(b, a), 1},
      {"by congruence", {{eq(a, b)}, {ne(fa, fb)}}, ne(fa, fb), 1},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Fake f(k.cube);
    SplitProof p = f.run(k.cube);
    expect_diseq_refutation(p, k.diseq, k.part);
    EXPECT_EQ(splitcheck::check_refutation(p, f.ranges, f.is_input()), "");
  }
}

TEST(SplitEquality, DisequalityOfEqualTermsFailsBeforeItIsHandedOver) {
  Expression x = var("x"), y = var("y");
  Cube cube{{eq(x, y), leq(x, num(0)), leq(y, num(1))}, {ne(x, y)}};
  Fake f(cube);
  for (Predicate l : cube[0]) f.add(0, l);
  size_t before = f.facts.size();
  bool raised = false;
  try {
    f.add(1, ne(x, y));
  } catch (const SE::Inconsistent& c) {
    raised = true;
    expect_diseq_refutation(c.proof, ne(x, y), 1);
  }
  EXPECT_TRUE(raised);
  for (size_t i = before; i < f.facts.size(); i++) EXPECT_NE(f.facts[i].pred, ne(x, y));
}

TEST(SplitEquality, DistinctConstantsCannotBeEqual) {
  Expression a = var("&a"), b = var("&b"), x = var("x");
  for (Cube cube : {Cube{{eq(a, b)}}, Cube{{eq(a, x)}, {eq(x, b)}}}) {
    Fake f(cube);
    SplitProof p = f.run(cube);
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(p.conseq(), VornDag::pFalse());
    ASSERT_EQ(p.premises().size(), 1u);
    EXPECT_EQ(p.partition(), VornSplitProof::partition(p.premises()[0]));
    EXPECT_EQ(splitcheck::check_refutation(p, f.ranges, f.is_input()), "");
  }
}

TEST(SplitEquality, LiteralsOfOtherShapesChangeNothing) {
  Expression x = var("x"), y = var("y");
  const Predicate e = eq(x, y);
  const Predicate at = VornDag::pAtom("q");
  std::vector<Predicate> lits{VornDag::pTrue(), VornDag::pFalse(), at, VornDag::pAnd({e, at}),
                              VornDag::pOr({e, at}), VornDag::pNot(at), VornDag::pImplies(at, e)};
  Fake f(Cube{lits});
  for (Predicate l : lits) f.add(0, l);
  EXPECT_EQ(f.inst->var_table.length(), 0u);
  EXPECT_TRUE(f.facts.empty());
}

TEST(SplitEquality, ArithmeticLiteralsMarkTheirTermsForeign) {
  Expression x = var("x"), five = num(5);
  {
    Fake f({{leq(x, five)}});
    f.add(0, leq(x, five));
    EXPECT_TRUE(f.inst->foreign_set.mem(SE::find_var(*f.inst, x)));
    EXPECT_FALSE(f.inst->var_table.mem(five));
  }
  {
    Fake f({{eq(x, five)}});
    f.add(0, eq(x, five));
    ASSERT_TRUE(f.inst->var_table.mem(five));
    EXPECT_TRUE(f.inst->foreign_set.mem(f.inst->var_table.find(five)));
    EXPECT_FALSE(f.inst->foreign_set.mem(f.inst->var_table.find(x)));
  }
}

TEST(SplitEquality, ForeignEqualityIsHandedOverLinkByLink) {
  Expression x = var("x"), y = var("y"), z = var("z"), w = var("w"), fy = app("f", {y});
  Cube cube{{eq(x, fy), leq(x, num(0))}, {eq(fy, z)}, {eq(z, w), leq(w, num(0))}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  std::vector<std::pair<int32_t, Predicate>> want{{0, eq(x, fy)}, {1, eq(fy, z)}, {2, eq(z, w)}};
  ASSERT_EQ(f.facts.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(f.facts[i].partition, want[i].first);
    EXPECT_EQ(f.facts[i].pred, want[i].second) << VornDag::PredicateOps::toString(f.facts[i].pred);
    SplitProof p = f.facts[i].proof(f.facts[i].pred);
    EXPECT_EQ(VornSplitProof::conseq_of_proof(p), want[i].second);
  }
}

TEST(SplitEquality, DisequalityBetweenForeignClassesIsHandedOver) {
  Expression x = var("x"), y = var("y"), u = var("u"), v = var("v");
  // Recorded while the classes hold no foreign term, handed over once they do.
  Cube cube{{ne(u, v), eq(u, x)}, {eq(v, y), leq(x, y)}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  bool seen = false;
  for (auto& k : f.facts) seen = seen || k.pred == ne(u, v);
  EXPECT_TRUE(seen);
  for (auto& k : f.facts)
    EXPECT_EQ(splitcheck::local_to(f.ranges, k.partition, {k.pred}), "") << VornDag::PredicateOps::toString(k.pred);
}

TEST(SplitEquality, ChainOfANodeWithItselfIsOneReflexivity) {
  Expression x = var("x");
  Fake f({{eq(x, x)}});
  int n = f.node(x);
  EXPECT_EQ(SE::equality_chain_noprove(*f.inst, n, n), std::vector<int>{n});
  SplitProof p = SE::prove_eq(*f.inst, eq(x, x));
  ASSERT_FALSE(p.is_hyp());
  EXPECT_TRUE(p.premises().empty());
  EXPECT_EQ(p.conseq(), eq(x, x));
}

TEST(SplitEquality, OverlappingChainCollapsesByTransitivity) {
  // Every term is in partition 0, so the chain a .. b keeps only its ends.
  Expression a = var("a"), b = var("b"), c = var("c"), d = var("d");
  Cube cube{{eq(a, c), eq(c, d), eq(d, b)}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  std::vector<int> chain = SE::equality_chain_noprove(*f.inst, f.node(a), f.node(b));
  EXPECT_EQ(chain, (std::vector<int>{f.node(b), f.node(a)}));
  SplitProof p = SE::prove_eq(*f.inst, eq(a, b));
  EXPECT_EQ(p.conseq(), eq(a, b));
  EXPECT_EQ(p.premises().size(), 2u);  // one transitivity step per dropped member
  EXPECT_EQ(splitcheck::check_refutation(VornSplitProof::make_deduc({p, VornSplitProof::make_hyp(ne(a, b), 0)},
                                                                    VornDag::pFalse(), 0),
                                         f.ranges, [&](Predicate l, int) { return l == ne(a, b) || f.inputs.mem(l); }),
            "");
}

TEST(SplitEquality, ChainsStayInsideSharedPartitions) {
  // a = c in 0, c = b in 1: a and b share nothing, so the chain keeps c.
  Expression a = var("a"), b = var("b"), c = var("c");
  Cube cube{{eq(a, c)}, {eq(c, b)}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  EXPECT_EQ(SE::equality_chain_noprove(*f.inst, f.node(a), f.node(b)),
            (std::vector<int>{f.node(b), f.node(c), f.node(a)}));
  EXPECT_EQ(failure_of([&] { SE::prove_eq(*f.inst, eq(a, b)); }), "Not_found");
  EXPECT_EQ(failure_of([&] { SE::common_part(*f.inst, {f.node(a), f.node(b)}); }),
            "Failure(\"error in vornSplitEquality\")");
  EXPECT_EQ(SE::common_part(*f.inst, {f.node(a), f.node(c)}), 0);
  EXPECT_EQ(SE::common_part(*f.inst, {f.node(c), f.node(b)}), 1);
}

TEST(SplitEquality, CongruenceWalksItsArgumentsThroughSharedPartitions) {
  // f(x) = a is in 0 and f(y) = b in 2; x = z in 0 and z = y in 2: the chain
  // from a to b passes through f(z), a new term that lies in both, and the
  // members it bridges (f(x), f(y)) are dropped by transitivity.
  Expression x = var("x"), y = var("y"), z = var("z"), a = var("a"), b = var("b");
  Expression fx = app("f", {x}), fy = app("f", {y}), fz = app("f", {z});
  Cube cube{{eq(x, z), eq(fx, a)}, {}, {eq(z, y), eq(fy, b)}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  std::vector<int> chain = SE::equality_chain_noprove(*f.inst, f.node(a), f.node(b));
  ASSERT_TRUE(f.inst->var_table.mem(fz));
  EXPECT_EQ(chain, (std::vector<int>{f.node(b), f.node(fz), f.node(a)}));
  for (size_t i = 0; i + 1 < chain.size(); i++) {
    Predicate link = SE::equality_of(*f.inst, chain[i], chain[i + 1]);
    SplitProof lp = SE::prove_eq(*f.inst, link);
    EXPECT_EQ(splitcheck::check_refutation(
                  VornSplitProof::make_deduc({lp, VornSplitProof::make_hyp(VornDag::pNot(link), lp.partition())},
                                             VornDag::pFalse(), lp.partition()),
                  f.ranges, [&](Predicate l, int) { return l == VornDag::pNot(link) || f.inputs.mem(l); }),
              "");
  }
}

TEST(SplitEquality, CongruenceThatCannotMoveEndsWithFoo) {
  // Ranges given term by term: the only argument link x = y lies outside the
  // range of f(x), so the congruence step cannot take a single step.
  Expression x = var("x"), y = var("y"), fx = app("f", {x}), fy = app("f", {y});
  std::map<int32_t, SE::Range> r{{x.id(), {0, 1}}, {y.id(), {2, 3}}, {fx.id(), {0, 0}}, {fy.id(), {3, 3}}};
  auto inst = SE::new_instance(
      spliteqrecorder::range_by_term(r),
      [](int32_t, Predicate, SE::ProofFn) {}, [](Predicate l) { return VornSplitProof::make_hyp(l, 0); },
      [](int32_t, const std::vector<Predicate>&) {}, 0);
  int nfx = SE::find_var(*inst, fx), nfy = SE::find_var(*inst, fy);
  SE::add(*inst, 1, eq(x, y));
  EXPECT_EQ(failure_of([&] { SE::equality_chain_noprove(*inst, nfx, nfy); }), "Failure(\"foo!\")");
}

TEST(SplitEquality, LongChainsRunOnAnExplicitStackWithinTheStepLimit) {
  const int n = 100000;
  std::vector<Expression> xs;
  Cube cube = spliteqrecorder::chain_cube(n, xs);
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  std::vector<int> chain = SE::equality_chain_noprove(*f.inst, f.node(xs[0]), f.node(xs[n]));
  EXPECT_EQ(chain.size(), static_cast<size_t>(n) + 1);
  f.inst->chain_step_limit = 1000;
  EXPECT_EQ(failure_of([&] { SE::equality_chain_noprove(*f.inst, f.node(xs[0]), f.node(xs[n])); }),
            "Stack_overflow");
}

TEST(SplitEquality, DebugTracePrintsProvingAndChain) {
  Expression a = var("a"), b = var("b");
  Fake f({{eq(a, b)}});
  f.add(0, eq(a, b));
  std::ostringstream out;
  VornFormat::set_std_formatter(&out);
  VornDebug::flag = true;
  SE::equality_chain_noprove(*f.inst, f.node(a), f.node(b));
  VornDebug::flag = false;
  VornFormat::set_std_formatter(nullptr);
  EXPECT_EQ(out.str(), "Proving a = b\nChain: b  a  \n");
}

TEST(SplitEquality, IteAndOverWideRangesFailAsTheyShould) {
  Expression x = var("x"), y = var("y");
  const Predicate c = eq(x, y);
  Expression ite = VornDag::eIte(c, x, y);
  Fake f({{eq(x, y)}});
  EXPECT_EQ(failure_of([&] { f.add(0, eq(ite, x)); }), "Match_failure(\"vornSplitEquality2\", 124, 2)");
  EXPECT_EQ(failure_of([&] { f.add(0, leq(sum({ite, x}), num(1))); }),
            "Match_failure(\"vornSplitEquality2\", 124, 2)");
}

TEST(SplitEquality, WidthWrapsAndFullRangeTermsJoinAnyChain) {
  // A constant has the full range, whose width hi - lo wraps to -1 in 31
  // bits: the chain is grown from the other end, and the constant shares a
  // partition with every term.
  Expression x = var("x"), k = num(3);
  Cube cube{{}, {eq(x, k), ne(k, x)}};
  Fake f(cube);
  SplitProof p = f.run(cube);
  expect_diseq_refutation(p, ne(k, x), 1);
  EXPECT_EQ(SE::get_var(*f.inst, f.node(k)).range, (SE::Range{Int31::min, Int31::max}));
  EXPECT_EQ(SE::common_part(*f.inst, {f.node(k)}), 0);
}

TEST(SplitEquality, DestroyedInstanceIsNoLongerCurrent) {
  int live = SE::live_instances();
  {
    Fake f(Cube(1));
    EXPECT_EQ(SE::current_instance(), f.inst.get());
    EXPECT_EQ(SE::live_instances(), live + 1);
  }
  EXPECT_EQ(SE::current_instance(), nullptr);
  EXPECT_EQ(SE::live_instances(), live);
  // A late merge notification finds no instance and does nothing.
  invoke_callback2(lookup_named_callback("VornSplitEquality.mergeCallback"), 1, 2);
}

// ---- Arrays.


// Every clause valid under read-over-write and local to its partition.
void expect_sound_axioms(const Fake& f) {
  std::vector<std::string> qs;
  for (auto& [p, c] : f.clauses) {
    EXPECT_EQ(splitcheck::local_to(f.ranges, p, c), "");
    qs.push_back(splitcheck::clause_question(c));
  }
  auto v = z3batch::check_all(splitcheck::prelude, qs);
  for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(v[i], "unsat") << "axiom " << i;
}

TEST(SplitEqualityArrays, WithoutStoresNothingIsEmitted) {
  Expression a = var("a"), i = var("i"), x = var("x");
  Cube cube{{eq(x, i)}, {eq(a, x)}};
  for (int op = 0; op < 2; op++) {
    Fake f(cube);
    f.run(cube);
    if (op == 0) SE::instantiate_axioms(*f.inst);
    else SE::instantiate_axioms2(*f.inst, nullptr);
    EXPECT_TRUE(f.clauses.empty());
    EXPECT_TRUE(SE::equality_case_splits(*f.inst).empty());
  }
}

TEST(SplitEqualityArrays, StoreReadsBackItsValueOnceInItsTopPartition) {
  Expression a = var("a"), b = var("b"), i = var("i"), v = var("v");
  Expression t = store(a, i, v);
  Cube cube{{eq(b, t)}, {ne(b, a)}};
  for (int op = 0; op < 2; op++) {
    Fake f(cube);
    f.run(cube);
    if (op == 0) SE::instantiate_axioms(*f.inst);
    else SE::instantiate_axioms2(*f.inst, nullptr);
    const Expression read = select(t, i);
    ASSERT_EQ(f.clauses.size(), 1u);
    EXPECT_EQ(f.clauses[0].first, 0);
    EXPECT_EQ(f.clauses[0].second, std::vector<Predicate>{eq(read, v)});
  }
}

TEST(SplitEqualityArrays, NestedStoresGetReadOverWriteInstances) {
  // b = store(store(a, i, v), j, w): reading b at i passes the outer store
  // unless j = i.
  Expression a = var("a"), b = var("b"), i = var("i"), j = var("j"), v = var("v"), w = var("w");
  Expression t1 = store(a, i, v), t2 = store(t1, j, w);
  Cube cube{{eq(b, t2)}, {ne(b, a)}};
  Fake f(cube);
  f.run(cube);
  SE::instantiate_axioms(*f.inst);
  const Expression r2 = select(t2, i), r1 = select(t1, i);
  const Predicate want_row = eq(j, i), want_eq = eq(r2, r1);
  bool row = false;
  for (auto& [p, c] : f.clauses) row = row || c == std::vector<Predicate>{want_row, want_eq};
  EXPECT_TRUE(row);
  EXPECT_EQ(f.clauses.size(), 3u);
  expect_sound_axioms(f);
}

TEST(SplitEqualityArrays, ReadsPropagateThroughStoresWithTheirIndex) {
  // select(b, k) with b = store(c, j, w) and c = store(a, i, v): the read
  // goes down both stores, at k in partition 1 where k and both stores meet.
  Expression a = var("a"), b = var("b"), c = var("c"), i = var("i"), j = var("j"), k = var("k");
  Expression v = var("v"), w = var("w"), r = var("r");
  Cube cube{{eq(c, store(a, i, v))}, {eq(b, store(c, j, w)), eq(select(b, k), r), eq(k, i)}, {ne(r, w)}};
  Fake f(cube);
  ASSERT_TRUE(f.run(cube).is_null());
  SE::instantiate_axioms2(*f.inst, nullptr);
  EXPECT_GE(f.clauses.size(), 3u);
  bool down = false;
  for (auto& [p, cl] : f.clauses)
    if (cl.size() == 2 && cl[0] == eq(j, k)) down = true;
  EXPECT_TRUE(down);
  expect_sound_axioms(f);
}

TEST(SplitEqualityArrays, MalformedStoresFailAtTheirPlaces) {
  Expression a = var("a"), i = var("i"), b = var("b");
  Expression bad = app("store", {a, i});
  Cube cube{{eq(b, bad)}};
  Fake f1(cube);
  f1.run(cube);
  EXPECT_EQ(failure_of([&] { SE::instantiate_axioms(*f1.inst); }), "Match_failure(\"vornSplitEquality2\", 473, 30)");
  Fake f2(cube);
  f2.run(cube);
  EXPECT_EQ(failure_of([&] { SE::instantiate_axioms2(*f2.inst, nullptr); }),
            "Match_failure(\"vornSplitEquality2\", 665, 14)");
  // A read of the malformed store meets it first while reads propagate.
  Expression rd = select(b, i);
  Cube read{{eq(b, bad), eq(rd, a)}};
  Fake f3(read);
  f3.run(read);
  EXPECT_EQ(failure_of([&] { SE::instantiate_axioms2(*f3.inst, nullptr); }),
            "Match_failure(\"vornSplitEquality2\", 637, 1)");
}

TEST(SplitEqualityArrays, IndexCaseSplitsNeedForeignTermsAndComeOncePerPair) {
  Expression a = var("a"), x = var("x"), y = var("y"), u = var("u"), w = var("w");
  Expression rx = select(a, x), ry = select(a, y);
  Cube plain{{eq(rx, u)}, {eq(ry, w)}};
  {
    Fake f(plain);
    f.run(plain);
    EXPECT_TRUE(SE::equality_case_splits(*f.inst).empty());
  }
  Cube arith{{eq(rx, u), leq(x, num(3))}, {eq(ry, w), leq(y, num(4))}, {leq(x, y)}};
  Fake f(arith);
  ASSERT_TRUE(f.run(arith).is_null());
  auto splits = SE::equality_case_splits(*f.inst);
  ASSERT_EQ(splits.size(), 1u);
  Expression lo = x.id() < y.id() ? x : y, hi = x.id() < y.id() ? y : x;
  EXPECT_EQ(splits[0].index_eq, eq(lo, hi));
  EXPECT_EQ(splits[0].foreign_eq, eq(lo, hi));
  EXPECT_EQ(splitcheck::local_to(f.ranges, splits[0].partition, {splits[0].index_eq}), "");
}

// ---- Random cubes.

// Random partitioned cubes of equalities and disequalities over f and g:
// every refutation is sound and local, and found only where z3 says unsat;
// every equality handed over is implied by the cube, local, and provable.
TEST(SplitEqualityRandom, RefutationsAndHandOversAreSoundAndLocal) {
  std::mt19937 rng(17);
  std::vector<Expression> vars{var("x"), var("y"), var("z"), var("u"), var("v")};
  int refuted = 0, unsat = 0;
  for (int round = 0; round < 60; round++) {
    int n = 1 + static_cast<int>(rng() % 3);
    Cube cube(n);
    for (int k = 0; k < 6; k++) {
      Expression s = eqcubes::random_term(rng, vars, 2);
      Expression t = eqcubes::random_term(rng, vars, 2);
      Predicate l = rng() % 4 == 0 ? ne(s, t) : rng() % 5 == 0 ? leq(s, num(rng() % 3)) : eq(s, t);
      cube[rng() % n].push_back(l);
    }
    std::vector<Predicate> all;
    for (auto& part : cube)
      for (Predicate l : part) all.push_back(l);
    Fake f(cube);
    SplitProof p = f.run(cube);
    std::string verdict = z3test::check(splitcheck::prelude + splitcheck::question(all, VornDag::pFalse()) + "(check-sat)\n");
    unsat += verdict == "unsat";
    if (!p.is_null()) {
      refuted++;
      EXPECT_EQ(verdict, "unsat") << "round " << round;
      EXPECT_EQ(splitcheck::check_refutation(p, f.ranges, f.is_input()), "") << "round " << round;
    }
    std::vector<std::string> qs;
    for (auto& k : f.facts) {
      EXPECT_EQ(splitcheck::local_to(f.ranges, k.partition, {k.pred}), "") << "round " << round;
      qs.push_back(splitcheck::question(all, k.pred));
      if (k.pred.kind() == VornDag::PredKind::Equality) {
        SplitProof kp = k.proof(k.pred);
        EXPECT_EQ(VornSplitProof::conseq_of_proof(kp), k.pred);
      }
    }
    for (auto& v : z3batch::check_all(splitcheck::prelude, qs)) EXPECT_EQ(v, "unsat") << "round " << round;
  }
  EXPECT_GT(refuted, 0);
  EXPECT_LE(refuted, unsat);
}

}  // namespace
