// Tests of the older split equality solver with recording callbacks in place
// of the prover: contradictions proved by emitted lemma clauses (judged by
// z3: each clause valid and local to its partition, and the clauses with the
// input literals unsatisfiable), congruence lemmas, hand-over of foreign
// equalities, merge callbacks that stay with their instance, the failures,
// array axioms and the older index case splits.
#include "VornSplitEquality.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Int31.h"
#include "VornBoolean.h"
#include "VornSplitEquality2.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "split_check.h"
#include "split_eq_recorder.h"
#include "z3_batch.h"

namespace {

using namespace dagterms;
using VornDag::Expression;
using VornDag::Predicate;
namespace SE = VornSplitEquality;

using Cube = std::vector<std::vector<Predicate>>;
using Clause = std::pair<int32_t, std::vector<Predicate>>;

// One older instance with recording callbacks; received literals used as
// premises are recorded too.
struct Fake : spliteqrecorder::Recorder<SE::SplitEqInstance, SE::ProofFn> {
  std::vector<Predicate> premises;      // hyp_proof calls, in order

  explicit Fake(const Cube& cube) : Recorder(cube) {
    start(SE::new_instance, [this](Predicate l) { premises.push_back(l); });
  }
  // Adds the cube partition by partition; true when Inconsistent was raised.
  bool run(const Cube& cube) {
    try {
      for (size_t i = 0; i < cube.size(); i++)
        for (Predicate l : cube[i]) SE::add(*inst, static_cast<int32_t>(i), l);
    } catch (const SE::Inconsistent&) {
      return true;
    }
    return false;
  }
};

// "" when every recorded clause is valid and local to its partition.
std::string sound_clauses(const Fake& f) {
  std::vector<std::string> qs;
  for (auto& [p, c] : f.clauses) {
    std::string l = splitcheck::local_to(f.ranges, p, c);
    if (!l.empty()) return l;
    qs.push_back(splitcheck::clause_question(c));
  }
  std::vector<std::string> v = z3batch::check_all("", qs);
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] != "unsat") return "clause " + std::to_string(i) + " is not valid";
  return "";
}

// The verdict on the cube's literals together with the emitted clauses.
std::string with_clauses(const Fake& f, const Cube& cube) {
  std::vector<Predicate> all;
  for (auto& part : cube) all.insert(all.end(), part.begin(), part.end());
  for (auto& [p, c] : f.clauses) all.push_back(VornDag::pOr(c));
  return z3batch::check_all("", {splitcheck::question(all, VornDag::pFalse())})[0];
}

TEST(OlderSplitEquality, ContradictionsAreProvedByEmittedClauses) {
  // Without theory reasoning the literals are consistent as propositions;
  // the emitted lemmas make them inconsistent.
  Expression a = var("a"), b = var("b"), c = var("c"), d = var("d"), fa = app("f", {a}), fb = app("f", {b});
  Expression gac = app("g", {a, c}), gbd = app("g", {b, d});
  struct Case {
    const char* name;
    Cube cube;
  } cases[] = {
      {"transitivity in one partition", {{eq(a, c), eq(c, b), ne(a, b)}}},
      {"transitivity across partitions", {{eq(a, c)}, {eq(c, b), ne(b, a)}}},
      {"congruence", {{eq(a, b)}, {ne(fa, fb)}}},
      {"congruence of two arguments", {{eq(a, b), eq(c, d)}, {ne(gac, gbd)}}},
      {"reversed assertion", {{eq(b, c)}, {eq(c, a), ne(a, b)}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Fake f(k.cube);
    EXPECT_TRUE(f.run(k.cube));
    EXPECT_FALSE(f.clauses.empty());
    EXPECT_EQ(sound_clauses(f), "");
    EXPECT_EQ(with_clauses(f, k.cube), "unsat");
  }
}

TEST(OlderSplitEquality, CongruenceLemmaNegatesEveryArgumentPosition) {
  Expression x = var("x"), a = var("a"), b = var("b"), fxa = app("f", {x, a}), fxb = app("f", {x, b});
  Cube cube{{eq(a, b), eq(x, x)}, {ne(fxa, fxb)}};
  Fake f(cube);
  EXPECT_TRUE(f.run(cube));
  const Predicate ab = eq(a, b), xx = eq(x, x), ff = eq(fxa, fxb);
  const Predicate nxx = VornDag::pNot(xx), nab = VornDag::pNot(ab);
  bool cong = false, refl = false;
  for (auto& [p, c] : f.clauses) {
    cong = cong || c == std::vector<Predicate>{ff, nxx, nab};
    refl = refl || c == std::vector<Predicate>{xx};
  }
  EXPECT_TRUE(cong);
  EXPECT_TRUE(refl);  // the identical argument's chain is a reflexivity
  EXPECT_EQ(sound_clauses(f), "");
}

// The lemmas must refute the literals as propositions, as the SAT layer reads
// them.  The congruence lemma of f(x, a) = f(x, b) negates x = x, so only the
// reflexivity clause [x = x] of the unchanged argument makes it bite: without
// it, x = x false satisfies the lemma and the literals stand.
TEST(OlderSplitEquality, UnchangedArgumentGetsItsReflexivityClause) {
  Expression x = var("x");
  Expression a = var("a");
  Expression b = var("b");
  Expression fxa = app("f", {x, a});
  Expression fxb = app("f", {x, b});
  Predicate ab = eq(a, b);
  Predicate differ = ne(fxa, fxb);
  Predicate xx = eq(x, x);
  Cube cube{{ab}, {differ}};
  Fake f(cube);
  EXPECT_TRUE(f.run(cube));
  auto propositionally_sat = [&](bool with_refl) {
    std::shared_ptr<VornBoolean::BoolInstance> b = VornBoolean::make(2);
    for (size_t i = 0; i < cube.size(); i++)
      for (Predicate l : cube[i]) VornBoolean::assertPred(*b, static_cast<int32_t>(i), l);
    for (auto& [p, c] : f.clauses) {
      if (!with_refl && c == std::vector<Predicate>{xx}) continue;
      VornBoolean::addClause(*b, p, c);
    }
    return VornBoolean::solve(*b);
  };
  EXPECT_FALSE(propositionally_sat(true));
  EXPECT_TRUE(propositionally_sat(false));
}

TEST(OlderSplitEquality, ReceivedEqualitiesArePremisesThroughHypProof) {
  Expression a = var("a"), b = var("b"), c = var("c");
  Cube cube{{eq(a, c), eq(b, c)}};
  Fake f(cube);
  EXPECT_FALSE(f.run(cube));
  SE::prove_eq(*f.inst, eq(a, b));
  // Each asserted equality is a premise once, in the direction asserted; the
  // clauses end in a = b.
  std::set<int> got, want{eq(a, c).id(), eq(b, c).id()};
  for (Predicate p : f.premises) got.insert(p.id());
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.premises.size(), 2u);
  ASSERT_FALSE(f.clauses.empty());
  EXPECT_EQ(f.clauses.back().second.back(), eq(a, b));
  EXPECT_EQ(sound_clauses(f), "");
}

TEST(OlderSplitEquality, AmpersandNamesAreOrdinaryVariables) {
  Expression a = var("&a"), b = var("&b");
  Cube cube{{eq(a, b)}};
  Fake f(cube);
  EXPECT_FALSE(f.run(cube));
  EXPECT_TRUE(f.clauses.empty());
}

TEST(OlderSplitEquality, ForeignClassesHandOverTheChainBetweenTheirRoots) {
  // x and w are foreign (they occur in arithmetic); x = f(y), f(y) = z and
  // z = w in partitions 0, 1 and 2 join their classes.
  Expression x = var("x"), y = var("y"), z = var("z"), w = var("w"), fy = app("f", {y});
  Cube cube{{leq(x, num(5)), eq(x, fy)}, {eq(fy, z)}, {leq(w, num(3)), eq(z, w)}};
  Fake f(cube);
  EXPECT_FALSE(f.run(cube));
  ASSERT_FALSE(f.facts.empty());
  std::vector<std::string> qs;
  for (auto& fact : f.facts) {
    EXPECT_EQ(splitcheck::local_to(f.ranges, fact.partition, {fact.pred}), "");
    fact.proof(fact.pred);  // emits the clauses behind the link
  }
  // Every link follows from the input literals.
  std::vector<Predicate> inputs;
  for (auto& part : cube) inputs.insert(inputs.end(), part.begin(), part.end());
  for (auto& fact : f.facts) qs.push_back(splitcheck::question(inputs, fact.pred));
  for (const std::string& v : z3batch::check_all("", qs)) EXPECT_EQ(v, "unsat");
  EXPECT_EQ(sound_clauses(f), "");
}

TEST(OlderSplitEquality, MergesStayWithTheirOwnInstance) {
  // A newer instance, then two older ones, the last of which is gone again:
  // each live instance's merges reach that instance alone, and nothing
  // reaches the one that is gone.
  Expression a = var("a"), b = var("b");
  Cube cube{{eq(a, b), ne(a, b)}};
  auto newer = VornSplitEquality2::new_instance(
      [](Expression) { return SE::Range{0, 0}; }, [](int32_t, Predicate, VornSplitEquality2::ProofFn) {},
      [](Predicate l) { return VornSplitProof::make_hyp(l, 0); }, [](int32_t, const std::vector<Predicate>&) {},
      0);
  Fake older(cube);
  auto gone = std::make_unique<Fake>(cube);
  gone.reset();
  VornSplitEquality2::add(*newer, 0, eq(a, b));
  EXPECT_EQ(newer->pending_merges.size(), 0u);  // processed by the newer instance itself
  EXPECT_TRUE(older.inst->pending_merges.empty());
  bool newer_refuted = false;
  try {
    VornSplitEquality2::add(*newer, 0, ne(a, b));
  } catch (const VornSplitEquality2::Inconsistent&) {
    newer_refuted = true;
  }
  EXPECT_TRUE(newer_refuted);
  size_t left = newer->pending_merges.size();
  EXPECT_TRUE(older.run(cube));
  EXPECT_EQ(newer->pending_merges.size(), left);
}

TEST(OlderSplitEquality, EndlessChainsEndAsStackOverflow) {
  // A long chain runs on an explicit stack; past the step limit it ends as
  // the stack overflow the older prover lets pass.
  const int n = 50000;
  std::vector<Expression> xs;
  Cube cube = spliteqrecorder::chain_cube(n, xs);
  Fake f(cube);
  EXPECT_FALSE(f.run(cube));
  std::vector<int> chain = SE::equality_chain_noprove(*f.inst, f.node(xs[0]), f.node(xs[n]));
  EXPECT_EQ(chain.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(chain.front(), f.node(xs[n]));
  f.inst->chain_step_limit = 1000;
  EXPECT_EQ(failure_of([&] { SE::equality_chain_noprove(*f.inst, f.node(xs[0]), f.node(xs[n])); }),
            "Stack_overflow");

  // A congruence step whose argument link lies outside the application's
  // range cannot move: asked again it would never end.
  Expression x = var("x"), y = var("y"), fx = app("f", {x}), fy = app("f", {y});
  std::map<int32_t, SE::Range> r{{x.id(), {0, 1}}, {y.id(), {2, 3}}, {fx.id(), {0, 0}}, {fy.id(), {3, 3}}};
  auto inst = SE::new_instance(
      spliteqrecorder::range_by_term(r),
      [](int32_t, Predicate, SE::ProofFn) {}, [](Predicate) {}, [](int32_t, const std::vector<Predicate>&) {}, 0);
  int nfx = SE::find_var(*inst, fx), nfy = SE::find_var(*inst, fy);
  SE::add(*inst, 1, eq(x, y));
  EXPECT_EQ(failure_of([&] { SE::equality_chain_noprove(*inst, nfx, nfy); }), "Stack_overflow");
}

TEST(OlderSplitEquality, FailuresNameTheirPlace) {
  Expression x = var("x"), y = var("y"), i = var("i"), j = var("j"), a = var("a");
  Expression ite = VornDag::eIte(eq(x, y), x, y);
  Cube cube{{eq(x, y)}, {eq(a, i)}};
  struct Case {
    const char* name;
    std::function<void(Fake&)> run;
    std::string failure;
  } cases[] = {
      {"if-then-else term", [&](Fake& f) { SE::add(*f.inst, 0, eq(ite, x)); },
       "Match_failure(\"vornSplitEquality\", 116, 2)"},
      {"if-then-else in arithmetic", [&](Fake& f) { SE::add(*f.inst, 0, leq(sum({ite, x}), num(1))); },
       "Match_failure(\"vornSplitEquality\", 116, 2)"},
      {"proof of a non-equality", [&](Fake& f) { SE::prove_eq(*f.inst, leq(x, y)); },
       "Match_failure(\"vornSplitEquality\", 273, 2)"},
      {"no common partition", [&](Fake& f) { SE::common_part(*f.inst, {f.node(x), f.node(a)}); },
       "Failure(\"error in vornSplitEquality\")"},
      {"two-argument store, axioms",
       [&](Fake& f) {
         SE::add(*f.inst, 0, eq(a, app("store", {x, i})));
         SE::instantiate_axioms(*f.inst);
       },
       "Match_failure(\"vornSplitEquality\", 390, 30)"},
      {"two-argument store, axioms with reads",
       [&](Fake& f) {
         SE::add(*f.inst, 0, eq(x, select(app("store", {a, i}), j)));
         SE::instantiate_axioms2(*f.inst, nullptr);
       },
       "Match_failure(\"vornSplitEquality\", 545, 1)"},
      {"two-argument store, final reads",
       [&](Fake& f) {
         SE::add(*f.inst, 0, eq(a, app("store", {x, i})));
         SE::instantiate_axioms2(*f.inst, nullptr);
       },
       "Match_failure(\"vornSplitEquality\", 573, 14)"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Fake f(cube);
    EXPECT_EQ(failure_of([&] { k.run(f); }), k.failure);
  }
}

TEST(OlderSplitEqualityArrays, StoreAxiomsAreValidAndLocal) {
  Expression a = var("a"), b = var("b"), i = var("i"), j = var("j"), v = var("v"), w = var("w");
  Expression t1 = store(a, i, v), t2 = store(t1, j, w);
  Cube cube{{eq(b, t2)}, {ne(select(b, i), v)}};
  for (int op = 0; op < 2; op++) {
    SCOPED_TRACE(op == 0 ? "instantiate_axioms" : "instantiate_axioms2");
    Fake f(cube);
    EXPECT_FALSE(f.run(cube));
    if (op == 0) SE::instantiate_axioms(*f.inst);
    else SE::instantiate_axioms2(*f.inst, nullptr);
    // select(store(a, i, v), i) = v once per store, in the store's top partition.
    int reads = 0;
    for (auto& [p, c] : f.clauses)
      if (c.size() == 1 && (c[0] == eq(select(t1, i), v) || c[0] == eq(select(t2, j), w))) {
        reads++;
        EXPECT_EQ(p, 0);
      }
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(sound_clauses(f), "");
  }
  Fake none({{eq(a, b)}});
  SE::instantiate_axioms(*none.inst);
  SE::instantiate_axioms2(*none.inst, nullptr);
  EXPECT_TRUE(none.clauses.empty());
}

TEST(OlderSplitEqualityArrays, CaseSplitsPairLatestMembersOrFreshVariables) {
  Expression m = var("m"), x = var("x"), y = var("y"), r = var("r"), s = var("s");
  Expression mx = select(m, x), my = select(m, y);
  // Index ranges that meet: x in 0..1, y in 1..2; the pair goes to partition 1
  // without any foreign term.
  Cube meet{{eq(mx, r)}, {ne(x, y)}, {eq(my, s)}};
  {
    Fake f(meet);
    EXPECT_FALSE(f.run(meet));
    auto splits = SE::equality_case_splits(*f.inst, nullptr);
    ASSERT_EQ(splits.size(), 1u);
    EXPECT_EQ(splits[0].first, 1);
  }
  // Disjoint index ranges: nothing without a fresh map; with one, the latest
  // member of the earlier class is paired with the variable naming the other.
  Cube apart{{eq(mx, r)}, {eq(m, m)}, {eq(my, s)}};
  {
    Fake f(apart);
    EXPECT_FALSE(f.run(apart));
    EXPECT_TRUE(SE::equality_case_splits(*f.inst, nullptr).empty());
    VornFreshMap::FreshMap fm = VornFreshMap::new_instance();
    std::vector<std::pair<Expression, Expression>> named;
    VornFreshMap::set_hook(fm, [&](Expression v, Expression t) { named.emplace_back(v, t); });
    auto splits = SE::equality_case_splits(*f.inst, &fm);
    ASSERT_EQ(splits.size(), 1u);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].second, y);
    EXPECT_EQ(splits[0].first, 0);
    Expression v = named[0].first;
    Predicate want = x.id() <= v.id() ? eq(x, v) : eq(v, x);
    EXPECT_EQ(splits[0].second, want);
  }
}

}  // namespace
