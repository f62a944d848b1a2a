// The incremental driver: interpolants judged by z3 on fresh and reused
// instances (push, pop, solving again), its satisfiable outcome, the cache
// of consistent cubes, the lemma clauses of proof steps with their
// constant-comparison cleaning, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Vorn2.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornProof.h"
#include "VornTheoremProver.h"
#include "dag_terms.h"
#include "stdout_capture.h"
#include "failure_text.h"
#include "z3_itp.h"

namespace {

using namespace VornDag;
using namespace VornProof;
using Preds = std::vector<Predicate>;

using dagterms::app;
using dagterms::eq;
using dagterms::mul;
using dagterms::ne;
using dagterms::num;
using dagterms::sum;
using dagterms::var;
using dagterms::leq;
using stdoutcapture::captured;

size_t entries(const VornDag::PredicateOps::Table<int32_t>& t) {
  size_t n = 0;
  t.iter([&](Predicate, int32_t) { n++; });
  return n;
}

// Before any solve has finished there are no theory clauses to give; this
// test must run first in the process.
TEST(Vorn2, TheoryClausesBeforeAnySolveFail) {
  EXPECT_EQ(failure_of([] { Vorn2::theoryClauses(); }), "Match_failure(\"vorn2\", 379, 2)");
}

struct Problem {
  const char* name;
  Preds formulas;
  bool symmetric;  // symmetric interpolants (formulas share nothing)
};

std::vector<Problem> problems() {
  Expression x = var("wx"), y = var("wy"), z = var("wz"), a = var("wa"), b = var("wb"), c = var("wc"),
             d = var("wd");
  Predicate p = pAtom("wp"), q = pAtom("wq");
  Expression x1 = sum({x, num(1)}), z1 = sum({z, num(1)});
  // 2a + b <= 1 beside z <= z - 2: the refutation is the second literal alone.
  Expression twice = mul(2, a);
  Expression lhs = sum({twice, b});
  Expression one = num(1);
  Predicate bound = leq(lhs, one);
  Expression minusTwo = num(-2);
  Expression z2 = sum({z, minusTwo});
  Predicate self = leq(z, z2);
  Predicate boundAndSelf = pAnd({bound, self});
  Predicate xy = leq(x, y);
  return {
      {"congruence across a cut", {pAnd({eq(x, y), eq(app("wf", {x}), a)}), ne(app("wf", {y}), a)}, false},
      {"difference cycle over three formulas", {leq(x, y), leq(y, z), leq(z1, x)}, false},
      {"negated inequality", {pNot(leq(x, num(3))), leq(x, num(3))}, false},
      {"propositional atom across cuts", {pAnd({p, leq(x, y)}), pOr({pNot(p), leq(y, z)}), leq(z1, x)}, false},
      {"equalities over four formulas", {eq(a, b), eq(app("wg", {b}), c), eq(app("wg", {a}), d), ne(c, d)}, false},
      {"several models", {pOr({leq(x, num(0)), leq(num(5), x)}), pAnd({leq(num(1), x), leq(x, num(4))})}, false},
      {"integer case split", {pAnd({leq(x, y), leq(y, x1)}), pAnd({ne(x, y), ne(y, x1)})}, false},
      {"equality from bounds", {pAnd({leq(x, y), leq(y, x)}), ne(x, y)}, false},
      {"disjoint, contradiction in one formula", {pAnd({leq(x, num(0)), leq(num(1), x)}), leq(a, b)}, true},
      // Only the unit clause of the literal's negation blocks the model.
      {"disjoint, a literal that contradicts itself", {boundAndSelf, xy}, true},
      {"disjoint, propositional only", {pAnd({p, pOr({pNot(p), q})}), pNot(q)}, false},
      {"implications", {pImplies(p, leq(x, num(0))), pAnd({p, pImplies(q, p), leq(num(1), x)})}, false},
      {"disjoint, symmetric", {pAnd({p, leq(x, num(0))}), pAnd({pNot(p), leq(num(2), a)})}, true},
      // A constant comparison that is an atom of the clause set: the clause
      // that tells its value must not be cleaned away.
      {"constant comparison atom, false", {leq(num(0), num(-1)), leq(a, b)}, false},
      {"constant comparison atom, negated true", {pNot(leq(num(0), num(3))), p}, false},
  };
}

TEST(Vorn2, InterpolantsPassZ3) {
  for (const Problem& pr : problems()) {
    Preds itps;
    captured([&] { itps = pr.symmetric ? Vorn2::interpolateN_symm(pr.formulas) : Vorn2::interpolateN(pr.formulas); });
    std::string verdict = pr.symmetric ? z3itp::checkSymmetric(pr.formulas, itps)
                                       : z3itp::checkSequence(pr.formulas, itps);
    EXPECT_EQ(verdict, "") << pr.name;
  }
}

TEST(Vorn2, SharedSymbolNoticeAndInterpolantCount) {
  Expression x = var("nx"), y = var("ny"), a = var("na");
  Preds shared{leq(x, y), leq(sum({y, num(1)}), x)};
  Preds itps;
  EXPECT_EQ(captured([&] { itps = Vorn2::interpolateN(shared); }), "Symbol ny occurs formulas 0 and 1\n");
  EXPECT_EQ(itps.size(), 1u);
  Predicate one;
  captured([&] { one = Vorn2::interpolate(shared[0], shared[1]); });
  EXPECT_EQ(z3itp::checkSequence(shared, {one}), "");
  Preds disjoint{pAnd({leq(x, num(0)), leq(num(1), x)}), leq(a, num(0))};
  EXPECT_EQ(captured([&] { itps = Vorn2::interpolateN_symm(disjoint); }), "");
  EXPECT_EQ(itps.size(), 2u);
}

// Interpolants of one instance solved again and again: each solve is judged
// against what is asserted at that moment, after pops that retracted units.
TEST(Vorn2, PushPopAndSolvingAgain) {
  Expression x = var("ix"), y = var("iy"), z = var("iz");
  Predicate base = pAnd({leq(x, y), leq(y, z)});
  auto inst = Vorn2::new_instance(2, false, false);
  Vorn2::add(*inst, 0, base);
  struct Step {
    Predicate unit;  // asserted in partition 1 between push and pop
    bool unsat;      // base and unit contradict
  };
  Predicate u1 = leq(sum({z, num(1)}), x), u2 = leq(z, sum({x, num(-5)})), u3 = leq(z, sum({x, num(2)}));
  for (const Step& s : std::vector<Step>{{u1, true}, {u3, false}, {u2, true}, {u1, true}}) {
    Vorn2::push(*inst);
    Vorn2::add(*inst, 1, s.unit);
    Preds itps;
    bool sat = false;
    try {
      captured([&] { itps = Vorn2::solve(*inst); });
    } catch (const Vorn2::SAT&) {
      sat = true;
    }
    EXPECT_EQ(sat, !s.unsat) << string_of_predicate(s.unit);
    if (!sat) {
      EXPECT_EQ(z3itp::checkSequence({base, s.unit}, itps), "") << string_of_predicate(s.unit);
    }
    Vorn2::pop(*inst);
  }
  // Without a unit the instance is satisfiable again; a permanent formula
  // then makes it unsatisfiable for good.
  EXPECT_THROW(captured([&] { Vorn2::solve(*inst); }), Vorn2::SAT);
  Predicate perm = pOr({leq(sum({z, num(3)}), x), leq(sum({z, num(1)}), y)});
  Vorn2::add(*inst, 1, perm);
  Vorn2::push(*inst);
  Vorn2::pop(*inst);
  Preds itps;
  captured([&] { itps = Vorn2::solve(*inst); });
  EXPECT_EQ(z3itp::checkSequence({base, perm}, itps), "");
  // A pop with no push left is a failure the host catches; the instance
  // answers as before.
  EXPECT_EQ(failure_of([&] { Vorn2::pop(*inst); }), "Invalid_argument(\"VornBoolean.pop: no push to match\")");
  captured([&] { itps = Vorn2::solve(*inst); });
  EXPECT_EQ(z3itp::checkSequence({base, perm}, itps), "");
}

// Contradictions among formulas asserted before a push are found again
// after the pop, wherever the outermost level left them: a unit clause
// meeting its negation, a unit through a clause, a refutation found before
// the push or inside it, nested scopes.  Every solve of a row must refute,
// and its interpolants pass z3 against the formulas.  Operations: '+' push,
// '-' pop, 's' solve.
TEST(Vorn2, PopKeepsRefutationsOfTheFormulasBefore) {
  Expression x = var("ux"), y = var("uy");
  Predicate p = pAtom("up"), q = pAtom("uq");
  Predicate notp = pNot(p), notq = pNot(q);
  Predicate same = eq(x, y), differ = ne(x, y);
  Predicate xle0 = leq(x, num(0)), onele = leq(num(1), x);
  Predicate pq = pOr({notp, q});
  Predicate both = pAnd({p, notp});
  Predicate viaTheory = pOr({differ, xle0});
  struct Row {
    const char* name;
    Preds formulas;  // formula i in partition i
    const char* ops;
  };
  const std::vector<Row> rows{
      {"unit and its negation", {p, notp}, "+-s"},
      {"solved, then push and pop", {p, notp}, "s+-s"},
      {"theory atom and its negation", {same, differ}, "+-s"},
      {"unit through a clause", {p, pq, notq}, "+-s"},
      {"contradiction inside one formula", {both, pTrue()}, "+-s"},
      {"refuted inside the scope", {p, notp}, "+s-s"},
      {"nested scopes", {p, pq, notq}, "++s-s-s"},
      {"contradiction through a theory step", {same, viaTheory, onele}, "+-s"},
  };
  for (const Row& row : rows) {
    auto inst = Vorn2::new_instance(static_cast<int32_t>(row.formulas.size()), false, false);
    for (size_t i = 0; i < row.formulas.size(); i++) Vorn2::add(*inst, static_cast<int32_t>(i), row.formulas[i]);
    int solves = 0;
    for (const char* op = row.ops; *op; op++) {
      if (*op == '+') Vorn2::push(*inst);
      if (*op == '-') Vorn2::pop(*inst);
      if (*op != 's') continue;
      solves++;
      Preds itps;
      try {
        captured([&] { itps = Vorn2::solve(*inst); });
      } catch (const Vorn2::SAT&) {
        ADD_FAILURE() << row.name << ": satisfiable at solve " << solves;
        continue;
      }
      EXPECT_EQ(z3itp::checkSequence(row.formulas, itps), "") << row.name << ", solve " << solves;
    }
  }
}

TEST(Vorn2, SatisfiableOutcomeCarriesAtomsAndModel) {
  Expression x = var("sx"), y = var("sy"), a = var("sa");
  Predicate p = pAtom("sp");
  // Shared symbols: the whole cube's model.
  try {
    captured([&] { Vorn2::interpolateN({pAnd({p, leq(x, y)}), ne(x, y)}); });
    ADD_FAILURE() << "no outcome";
  } catch (const Vorn2::SAT& s) {
    EXPECT_EQ(s.literals, Preds{p});
    EXPECT_FALSE(s.model.empty());
  }
  // Disjoint formulas whose parts are all consistent: the models of the
  // parts together (the model lists them in reverse).
  try {
    captured([&] { Vorn2::interpolateN({leq(x, num(3)), eq(a, num(7))}); });
    ADD_FAILURE() << "no outcome";
  } catch (const Vorn2::SAT& s) {
    ASSERT_EQ(s.model.size(), 2u);
    EXPECT_EQ(s.model[1].first.name, "sx");
    EXPECT_EQ(s.model[0].first.name, "sa");
    EXPECT_EQ(s.model[0].second, 7);
  }
}

// A consistent sub-cube is remembered with its model and answered from the
// cache when it comes back: solving again and again stores each once.
TEST(Vorn2, ConsistentCubesAreCached) {
  Expression x = var("cx"), a = var("ca");
  Predicate p = pAtom("cp");
  auto inst = Vorn2::new_instance(2, false, true);
  Vorn2::add(*inst, 0, pOr({leq(x, num(0)), p}));
  Vorn2::add(*inst, 1, leq(a, num(2)));
  for (int k = 0; k < 4; k++) {
    Vorn2::push(*inst);
    if (k % 2) Vorn2::add(*inst, 0, p);
    EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT);
    Vorn2::pop(*inst);
  }
  std::vector<int32_t> keys;
  inst->sat_cubes.iter([&](Predicate key, const Vorn2::Counterexample&) { keys.push_back(key.id()); });
  EXPECT_GE(keys.size(), 2u);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a consistent cube stored twice";
  // A refuted part is learned as clauses and the search goes on.
  Vorn2::add(*inst, 1, leq(num(3), a));
  Preds itps = Vorn2::solve(*inst);
  EXPECT_EQ(itps.size(), 1u);
}

TEST(Vorn2, ConstantComparisons) {
  Expression x = var("kx");
  struct Case {
    Predicate lit;
    bool otherwise;  // passed for literals that are no constant comparison
    bool want;
  };
  Expression three = num(3), zero = num(0);
  Expression s3 = sum({three});
  std::vector<Case> cases{
      {leq(zero, three), false, true},     {leq(zero, s3), false, true},
      {leq(zero, num(-1)), true, false},   {leq(zero, zero), false, true},
      {pNot(leq(zero, num(-1))), false, true}, {pNot(leq(zero, num(2))), true, false},
      {leq(num(1), three), false, false},  {leq(num(1), three), true, true},
      {leq(zero, x), false, false},        {leq(x, three), true, true},
      {eq(zero, three), true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Vorn2::taut_lit(c.otherwise, c.lit), c.want) << string_of_predicate(c.lit);
  Predicate a = leq(x, zero);
  EXPECT_EQ(Vorn2::filt_clause({a, leq(zero, num(-2)), pNot(leq(zero, num(2))), leq(zero, three)}),
            (Preds{a, leq(zero, three)}));
}

// The steps of a real refutation become clauses: once per instance, cleaned
// of constant comparisons, and a literal not (a <= b) linked to b + 1 <= a.
TEST(Vorn2, StepClausesOfARefutation) {
  Expression x = var("rx"), y = var("ry");
  Predicate l1 = leq(x, y), l2 = pNot(leq(num(0), sum({y, mul(-1, x)})));
  VornTheoremProver::QueryOptions o;
  Proof proof = VornTheoremProver::refute({l1, l2}, {1, [](Predicate) { return 0; }}, o);
  auto inst = Vorn2::new_instance(1, false, true);
  Vorn2::proof_to_clauses(*inst, 0, proof);
  size_t first = entries(*inst->lemmas);
  EXPECT_GT(first, 0u);
  Vorn2::proof_to_clauses(*inst, 0, proof);
  EXPECT_EQ(entries(*inst->lemmas), first);
  bool linked = false;
  inst->lemmas->iter([&](Predicate clause, int32_t part) {
    EXPECT_EQ(part, 0);
    for (Predicate l : clause.list()) {
      EXPECT_TRUE(Vorn2::taut_lit(true, l)) << "false constant comparison in " << string_of_predicate(clause);
      EXPECT_FALSE(Vorn2::taut_lit(false, l)) << "true constant comparison in " << string_of_predicate(clause);
    }
    if (!clause.list().empty() && clause.list()[0] == l2.operand()) linked = true;
  });
  EXPECT_TRUE(linked);
  // The clauses refute the cube: nothing else is asserted, so asserting the
  // cube leaves the instance unsatisfiable.
  Vorn2::add(*inst, 0, l1);
  Vorn2::add(*inst, 0, l2);
  EXPECT_NO_THROW(Vorn2::solve(*inst));
}

// Proofs of the wrong shape end in the failures that name this driver.
TEST(Vorn2, MalformedProofSteps) {
  Expression a = var("ma"), b = var("mb"), c = var("mc"), d = var("md");
  Proof le = prHypothesis(leq(a, b));
  Proof eab = prHypothesis(eq(a, b));
  Proof ecd = prHypothesis(eq(c, d));
  struct Case {
    const char* what;
    Proof proof;
    std::string failure;
  };
  auto mf = [](int line, int col) {
    return "Match_failure(\"vorn2\", " + std::to_string(line) + ", " + std::to_string(col) + ")";
  };
  std::vector<Case> cases{
      {"EqSymm of an inequality", prEqSymm(le), mf(136, 11)},
      {"EqTrans, first premise", prEqTrans(le, eab), mf(140, 11)},
      {"EqTrans, second premise", prEqTrans(eab, le), mf(141, 11)},
      {"EqTrans, middle terms differ", prEqTrans(eab, ecd), "Failure(\"proof error\")"},
      {"EqCong of an inequality", prEqCong("mf", {le}), mf(147, 27)},
      {"LeqLinear of an equality", prLeqLinear(1, eab, 1, le), "Failure(\"foo!\")"},
      {"EqLeq, first premise", prEqLeq(eab, le), mf(168, 11)},
      {"EqLeq, second premise", prEqLeq(le, eab), mf(169, 11)},
      {"LeqEq of an inequality", prLeqEq(le), mf(176, 11)},
      {"NegLeqInt", internal::prNegLeqInt(le), mf(124, 4)},
  };
  for (const Case& k : cases) {
    auto inst = Vorn2::new_instance(1, false, true);
    EXPECT_EQ(failure_of([&] { Vorn2::proof_to_clauses(*inst, 0, k.proof); }), k.failure) << k.what;
  }
}

// The simplifier turns a read of an array write into an if-then-else term;
// an interpolant of that shape goes back into the clauses in a form the
// cube refuter takes.
TEST(Vorn2, InterpolantWithAReadOfAWrite) {
  Expression m = var("am"), i = var("ai"), k = var("ak"), v = var("av");
  Expression st = app("store", {m, i, v});
  Expression rd = app("select", {st, k});
  // Two ways to satisfy the first formula: the search goes on after the
  // first lemma, with the interpolant's atoms in every later cube.
  Preds fs{pOr({leq(num(7), rd), leq(num(8), rd)}), pAnd({leq(rd, var("aw")), leq(var("aw"), num(6))})};
  Preds itps;
  captured([&] { itps = Vorn2::interpolateN(fs); });
  ASSERT_EQ(itps.size(), 1u);
  // z3 reads select and store as uninterpreted, so the read-over-write
  // instance that the simplifier used is given to it as a fact, and the
  // interpolant's if-then-else terms as fresh variables with their
  // defining constraints.
  Predicate same = eq(k, i);
  Predicate to_v = pOr({pNot(same), eq(rd, v)});
  Predicate to_m = pOr({same, eq(rd, app("select", {m, k}))});
  Predicate axiom = pAnd({to_v, to_m});
  Predicate e = PredicateOps::elim_ite(itps[0]);
  Predicate body = e.list()[0];
  Preds defs(e.list().begin() + 1, e.list().end());
  Predicate sides = pAnd(defs);
  EXPECT_EQ(z3itp::verdict({{fs[0], false}, {axiom, false}, {sides, false}, {body, true}}), "unsat")
      << string_of_predicate(itps[0]);
  EXPECT_EQ(z3itp::verdict({{fs[1], false}, {axiom, false}, {sides, false}, {body, false}}), "unsat")
      << string_of_predicate(itps[0]);
}

}  // namespace
