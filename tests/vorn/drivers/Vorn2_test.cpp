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
#include "chain_queries.h"
#include "dag_terms.h"
#include "stdout_capture.h"
#include "failure_text.h"
#include "seeded_rng.h"
#include "z3_batch.h"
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

template <class T>
size_t entries(const VornDag::PredicateOps::Table<T>& t) {
  size_t n = 0;
  t.iter([&](Predicate, const T&) { n++; });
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
  // Symmetric interpolants of formulas that share a symbol are refused, as
  // on the command line, after the notice.
  std::string failure;
  EXPECT_EQ(captured([&] { failure = failure_of([&] { Vorn2::interpolateN_symm(shared); }); }),
            "Symbol ny occurs formulas 0 and 1\n");
  EXPECT_EQ(failure,
            "Failure(\"Vorn2.add: symmetric interpolation allowed only for disjoint formulas (symbol ny occurs in "
            "partitions 0 and 1)\")");
}

// The flags of new_instance on x <= 0 in partition 0 and 1 <= x in partition
// 1: the interpolant without them; with either, the add that shares x fails
// and leaves the instance as it was.  The refused formula also contradicts
// itself, so had any of it been asserted, the solve would refute instead of
// answering satisfiable.
TEST(Vorn2, FlagsOnFormulasThatShareASymbol) {
  Expression x = var("fx"), a = var("fa");
  Predicate first = leq(x, num(0));
  Predicate second = leq(num(1), x);
  Predicate aNeg = leq(a, num(-1)), aPos = leq(num(1), a);
  Predicate refused = pAnd({aNeg, aPos, second});
  const std::string symmetric =
      "Failure(\"Vorn2.add: symmetric interpolation allowed only for disjoint formulas (symbol fx occurs in "
      "partitions 0 and 1)\")";
  const std::string disjoint =
      "Failure(\"Vorn2.add: the disjoint mode allowed only for disjoint formulas (symbol fx occurs in partitions 0 "
      "and 1)\")";
  struct Row {
    bool symm, disjoint;
    std::string failure;  // of the second add; "" for the interpolant
  };
  const std::vector<Row> rows{{false, false, ""}, {false, true, disjoint}, {true, true, symmetric},
                              {true, false, symmetric}};
  for (const Row& row : rows) {
    std::string at = std::string("symm ") + (row.symm ? "true" : "false") + ", disjoint " +
                     (row.disjoint ? "true" : "false");
    auto inst = Vorn2::new_instance(2, row.symm, row.disjoint);
    Vorn2::add(*inst, 0, first);
    if (row.failure.empty()) {
      Vorn2::add(*inst, 1, second);
      Preds itps = Vorn2::solve(*inst);
      EXPECT_EQ(z3itp::checkSequence({first, second}, itps), "") << at;
      continue;
    }
    EXPECT_EQ(failure_of([&] { Vorn2::add(*inst, 1, refused); }), row.failure) << at;
    EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT) << at;
  }
}

// A partition out of range is reported as such on every pair of flags, also
// when the formula names a symbol another partition holds.  The refused
// formula contradicts itself and names a, so the instance is unchanged when
// it still answers satisfiable and a in partition 1 is not taken as shared.
TEST(Vorn2, PartitionOutOfRangeWhateverTheFlags) {
  Expression x = var("ox"), a = var("oa");
  Predicate first = leq(x, num(0));
  Predicate aNeg = leq(a, num(-1));
  Predicate refused = pAnd({aNeg, leq(num(1), a), leq(num(1), x)});
  for (bool symm : {false, true})
    for (bool disjoint : {false, true}) {
      std::string at = std::string("symm ") + (symm ? "true" : "false") + ", disjoint " + (disjoint ? "true" : "false");
      auto inst = Vorn2::new_instance(2, symm, disjoint);
      Vorn2::add(*inst, 0, first);
      for (int part : {2, 5, -1})
        EXPECT_EQ(failure_of([&] { Vorn2::add(*inst, part, refused); }),
                  "Invalid_argument(\"VornBoolean.assertPred: partition " + std::to_string(part) + " outside 0..1\")")
            << at << ", partition " << part;
      Vorn2::add(*inst, 1, aNeg);
      EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT) << at;
    }
}

// A formula with an if-then-else term: a flagged instance refuses it at once
// and is unchanged (the formula contradicts itself before the term, and its
// symbol a is free for partition 0 afterwards); an unflagged one takes it and
// fails in the solve, whose theory check takes no such term.
TEST(Vorn2, IfThenElseTermOnEachFlagPair) {
  Expression x = var("tx"), y = var("ty"), a = var("ta");
  Predicate first = leq(x, num(0));
  Predicate aNeg = leq(a, num(-1));
  Predicate withIte = pAnd({aNeg, leq(num(1), a), eq(y, eIte(pAtom("tc"), a, num(2)))});
  for (bool symm : {false, true})
    for (bool disjoint : {false, true}) {
      std::string at = std::string("symm ") + (symm ? "true" : "false") + ", disjoint " + (disjoint ? "true" : "false");
      auto inst = Vorn2::new_instance(2, symm, disjoint);
      Vorn2::add(*inst, 0, first);
      if (!symm && !disjoint) {
        EXPECT_EQ(failure_of([&] { Vorn2::add(*inst, 1, withIte); }), "") << at;
        EXPECT_THROW(Vorn2::solve(*inst), VornFail::Fatal) << at;
        continue;
      }
      EXPECT_EQ(failure_of([&] { Vorn2::add(*inst, 1, withIte); }), "Failure(\"ite not supported\")") << at;
      Vorn2::add(*inst, 0, aNeg);
      EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT) << at;
    }
}

// What the promise of a disjoint instance counts, on the last add of each
// row: variables and function names, also those of popped assertions, not
// propositional atoms.  '+' push, '-' pop.
TEST(Vorn2, WhatADisjointInstanceCountsAsShared) {
  Expression x = var("dx"), y = var("dy");
  Expression fx = app("df", {x}), fy = app("df", {y});
  Predicate p = pAtom("dp");
  Predicate xle = leq(x, num(0)), yle = leq(y, num(0));
  Predicate px = pAnd({p, xle});
  Predicate py = pOr({pNot(p), yle});
  Predicate fxz = eq(fx, num(0));
  Predicate fyz = eq(fy, num(1));
  struct Add {
    int part;         // -1: push, -2: pop
    Predicate f;
  };
  struct Row {
    const char* name;
    std::vector<Add> adds;
    std::string failure;  // of the last add
  };
  auto shared = [](const char* s, int i, int j) {
    return "Failure(\"Vorn2.add: the disjoint mode allowed only for disjoint formulas (symbol " + std::string(s) +
           " occurs in partitions " + std::to_string(i) + " and " + std::to_string(j) + ")\")";
  };
  const std::vector<Row> rows{
      {"a propositional atom in two partitions", {{0, px}, {1, py}}, ""},
      {"a symbol twice in one partition", {{0, xle}, {1, yle}, {0, fxz}}, ""},
      {"a function name", {{0, fxz}, {1, fyz}}, shared("df", 0, 1)},
      {"a later partition first", {{2, xle}, {0, px}}, shared("dx", 2, 0)},
      {"a symbol of a popped assertion", {{-1, xle}, {1, xle}, {-2, xle}, {0, xle}}, shared("dx", 1, 0)},
  };
  for (const Row& row : rows) {
    auto inst = Vorn2::new_instance(3, false, true);
    std::string failure;
    for (const Add& k : row.adds) {
      if (k.part == -1) Vorn2::push(*inst);
      else if (k.part == -2) Vorn2::pop(*inst);
      else failure = failure_of([&] { Vorn2::add(*inst, k.part, k.f); });
    }
    EXPECT_EQ(failure, row.failure) << row.name;
  }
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

// Random formulas for push/add/solve/pop sequences: literals over a few
// integer variables and propositional atoms, alone or two in a conjunction or
// a disjunction.  Arithmetic literals are difference bounds; with `euf` the
// literals also include equalities between variables and through a function
// symbol.  With `suffix` each partition names symbols of its own.
struct ScopedGen {
  SeededRng r;
  bool euf = false;       // equalities and a function symbol among the literals
  bool disjoint = false;  // each partition its own symbols

  explicit ScopedGen(uint64_t seed) : r(seed, 38) {}

  std::string own(int part) { return disjoint ? "_" + std::to_string(part) : ""; }
  Expression variable(int part) {
    static const char* vs[] = {"rx", "ry", "rz"};
    int k = r.below(3);
    return var(vs[k] + own(part));
  }
  Predicate literal(int part) {
    Predicate l;
    int kind = r.below(euf ? 7 : 5);
    if (kind == 0) {
      static const char* as[] = {"rp", "rq"};
      int k = r.below(2);
      l = pAtom(as[k] + own(part));
    } else if (kind <= 2) {
      // a <= b + c
      Expression a = variable(part);
      Expression b = variable(part);
      Expression c = num(r.below(3) - 1);
      Expression bc = sum({b, c});
      l = leq(a, bc);
    } else if (kind == 3) {
      Expression a = variable(part);
      Expression c = num(r.below(3) - 1);
      l = r.chance(50) ? leq(a, c) : leq(c, a);
    } else if (kind == 4) {
      Expression a = variable(part);
      Expression b = variable(part);
      l = leq(a, b);
    } else if (kind == 5) {
      Expression a = variable(part);
      Expression b = variable(part);
      l = eq(a, b);
    } else {
      Expression a = variable(part);
      Expression fa = app("rf" + own(part), {a});
      Expression b = variable(part);
      l = eq(fa, b);
    }
    if (r.chance(30)) l = pNot(l);
    return l;
  }
  Predicate formula(int part) {
    int shape = r.below(4);
    Predicate a = literal(part);
    if (shape < 2) return a;
    Predicate b = literal(part);
    return shape == 2 ? pAnd({a, b}) : pOr({a, b});
  }
};

// Seeded random sequences of push, add, solve and pop on one instance, each
// solve judged by z3 against the formulas in force at that moment.  What a
// pop retracts: the conjuncts of the assertions made after its push that are
// not disjunctions (those are unit clauses); disjunctions stay.  A
// satisfiable answer must be satisfiable for z3.  Interpolants must be
// implied by the formulas in force before the cut and refute those after it;
// their symbols are judged against everything ever asserted on each side,
// the documented limit after pops (see Vorn2.h).  All questions go to one
// z3 process.
TEST(Vorn2, RandomPushPopSequencesJudgedByZ3) {
  struct Piece {
    Predicate p;   // a conjunct of an assertion
    int part;      // its partition
    int level;     // the push depth whose pop retracts it, 0 for none
  };
  struct Question {
    std::string text;  // SMT-LIB question
    std::string want;  // z3's verdict it must get
    std::string what;  // where it comes from
  };
  std::vector<Question> questions;
  int solves = 0, refutedAfterPop = 0;
  for (uint64_t seed = 1; seed <= 300; seed++) {
    ScopedGen g(seed);
    g.euf = seed % 4 == 0;
    g.disjoint = seed % 5 == 1;
    int n = 2 + g.r.below(2);
    auto inst = Vorn2::new_instance(n, false, g.disjoint);
    std::vector<Piece> pieces, ever;
    int depth = 0;
    bool popped = false;
    auto add = [&](int part, Predicate f) {
      Vorn2::add(*inst, part, f);
      std::vector<Predicate> todo{f};
      while (!todo.empty()) {
        Predicate c = todo.back();
        todo.pop_back();
        if (c.kind() == PredKind::And) {
          for (Predicate k : c.list()) todo.push_back(k);
          continue;
        }
        pieces.push_back({c, part, c.kind() == PredKind::Or ? 0 : depth});
        ever.push_back({c, part, 0});
      }
    };
    auto side = [&](const std::vector<Piece>& ps) {
      std::vector<Preds> parts(static_cast<size_t>(n));
      for (const Piece& k : ps) parts[static_cast<size_t>(k.part)].push_back(k.p);
      Preds fs;
      for (const Preds& l : parts) {
        Predicate f = pAnd(l);
        fs.push_back(f);
      }
      return fs;
    };
    for (int i = 0; i < n; i++) {
      Predicate f = g.formula(i);
      add(i, f);
    }
    for (int step = 0; step < 10; step++) {
      int op = step == 9 ? 3 : g.r.below(4);
      std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      if (op == 0 && depth < 3) {
        Vorn2::push(*inst);
        depth++;
      } else if (op == 1 && depth > 0) {
        Vorn2::pop(*inst);
        std::erase_if(pieces, [&](const Piece& k) { return k.level >= depth; });
        depth--;
        popped = true;
      } else if (op == 2) {
        int part = g.r.below(n);
        Predicate f = g.formula(part);
        add(part, f);
      } else {
        Preds fs = side(pieces), named = side(ever);
        std::vector<std::pair<Predicate, bool>> all;
        for (Predicate f : fs) all.push_back({f, false});
        solves++;
        try {
          Preds itps;
          captured([&] { itps = Vorn2::solve(*inst); });
          ASSERT_EQ(itps.size(), static_cast<size_t>(n - 1)) << what;
          refutedAfterPop += popped;
          questions.push_back({z3itp::question(all), "unsat", what + ": refuted"});
          for (size_t i = 0; i < itps.size(); i++) {
            std::string at = what + ", cut " + std::to_string(i) + ": " + string_of_predicate(itps[i]);
            auto [qa, qb] = z3itp::rangeQuestions(fs, 0, i, itps[i]);
            questions.push_back({z3itp::question(qa), "unsat", at + " not implied by A"});
            questions.push_back({z3itp::question(qb), "unsat", at + " consistent with B"});
            EXPECT_EQ(z3itp::unsharedSymbol(named, 0, i, itps[i]), "") << at;
          }
        } catch (const Vorn2::SAT&) {
          questions.push_back({z3itp::question(all), "sat", what + ": satisfiable"});
        }
      }
    }
  }
  std::vector<std::string> texts;
  for (const Question& q : questions) texts.push_back(q.text);
  std::vector<std::string> verdicts = z3batch::check_all("", texts);
  for (size_t i = 0; i < questions.size(); i++) EXPECT_EQ(verdicts[i], questions[i].want) << questions[i].what;
  // The sequences reach refutations after pops.
  EXPECT_GT(refutedAfterPop, 100) << solves << " solves";
}

// Equality chains spread over several formulas, whose refutations pass
// through terms that mix the sides of their hypotheses (f of one formula at
// a variable of another) or derive an equality from two bounds that need
// facts of both sides (the reduced files of chain_queries.h); every cut
// judged by z3.
TEST(Vorn2, ChainQueriesGiveInterpolants) {
  for (const std::string& text : chainqueries::reduced) {
    Preds fs = chainqueries::formulas(text);
    Preds itps;
    captured([&] { itps = Vorn2::interpolateN(fs); });
    EXPECT_EQ(z3itp::checkSequence(fs, itps), "") << text;
  }
}

// The limit written in Vorn2.h: an atom asserted into a later partition and
// popped again keeps counting as shared, so the interpolant may name a
// symbol that only the popped assertion shared (here y).  It still holds for
// the formulas in force and names only symbols of everything ever asserted
// on each side; also when the scope was solved before the pop.
TEST(Vorn2, PoppedAssertionsStillCountForSharedSymbols) {
  Expression x = var("lx"), y = var("ly"), z = var("lz");
  Predicate xy = leq(x, y), yz = leq(y, z);
  Predicate a = pAnd({xy, yz});
  Expression z1 = sum({z, num(1)});
  Predicate b = leq(z1, x);
  Predicate bAndPopped = pAnd({b, xy});
  for (bool solvedInside : {false, true}) {
    auto inst = Vorn2::new_instance(2, false, false);
    Vorn2::add(*inst, 0, a);
    Vorn2::add(*inst, 1, b);
    Vorn2::push(*inst);
    Vorn2::add(*inst, 1, xy);
    if (solvedInside) captured([&] { Vorn2::solve(*inst); });
    Vorn2::pop(*inst);
    Preds itps;
    captured([&] { itps = Vorn2::solve(*inst); });
    ASSERT_EQ(itps.size(), 1u);
    auto [qa, qb] = z3itp::rangeQuestions({a, b}, 0, 0, itps[0]);
    EXPECT_EQ(z3itp::verdict(qa), "unsat") << string_of_predicate(itps[0]);
    EXPECT_EQ(z3itp::verdict(qb), "unsat") << string_of_predicate(itps[0]);
    EXPECT_EQ(z3itp::unsharedSymbol({a, bAndPopped}, 0, 0, itps[0]), "");
    EXPECT_EQ(z3itp::unsharedSymbol({a, b}, 0, 0, itps[0]), "t:ly") << string_of_predicate(itps[0]);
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

// Formulas that share nothing, one of which holds over the rationals but not
// over the integers (the integer solver finds no model for it), beside one
// that contradicts itself: the contradiction is found whichever formula comes
// first, on an instance of either mode, and the interpolants pass z3.  Beside
// a consistent formula nothing is refuted and the integer failure stays.  A
// disjoint instance remembers the part it gave up on.
TEST(Vorn2, PartBeyondTheIntegerSolverBesideARefutedOne) {
  Expression t = var("gt"), b = var("gb"), v = var("gv"), n = var("gn"), a = var("ga");
  Expression t2 = mul(2, t);
  Expression b2 = mul(2, b);
  Expression one = num(1);
  Expression odd = sum({b2, one});
  Predicate half = eq(t2, odd);
  Expression v3 = mul(3, v);
  Expression two = num(2);
  Predicate above = leq(one, v3);
  Predicate below = leq(v3, two);
  Predicate third = pAnd({above, below});
  Predicate self = ne(n, n);
  Expression zero = num(0);
  Predicate consistent = leq(a, zero);
  struct Row {
    const char* name;
    Preds formulas;  // formula i in partition i
    bool refuted;    // else the solve fails as the integer solver gives up
  };
  const std::vector<Row> rows{
      {"2t = 2b + 1, then n != n", {half, self}, true},
      {"n != n, then 2t = 2b + 1", {self, half}, true},
      {"1 <= 3v <= 2, then n != n", {third, self}, true},
      {"2t = 2b + 1 between a consistent formula and n != n", {consistent, half, self}, true},
      {"2t = 2b + 1, then a consistent formula", {half, consistent}, false},
  };
  const std::string beyond =
      "Failure(\"cube refuter: the input is beyond what the integer solver decides (no integer model found for a "
      "consistent cube)\")";
  for (const Row& row : rows)
    for (bool disjoint : {true, false}) {
      std::string at = std::string(row.name) + (disjoint ? ", disjoint" : ", shared");
      auto inst = Vorn2::new_instance(static_cast<int32_t>(row.formulas.size()), false, disjoint);
      for (size_t i = 0; i < row.formulas.size(); i++) Vorn2::add(*inst, static_cast<int32_t>(i), row.formulas[i]);
      Preds itps;
      std::string failure;
      bool undecided = false;
      try {
        itps = Vorn2::solve(*inst);
      } catch (const VornFail::Fatal& f) {
        failure = f.render();
        undecided = f.undecided;
      }
      if (disjoint) {
        EXPECT_EQ(entries(inst->undecided_cubes), 1u) << at;
      }
      if (!row.refuted) {
        EXPECT_EQ(failure, beyond) << at;
        EXPECT_TRUE(undecided) << at;
        continue;
      }
      ASSERT_EQ(failure, "") << at;
      EXPECT_EQ(z3itp::checkSequence(row.formulas, itps), "") << at;
    }
}

// The README's case of the integer failure after a pop: the popped
// assertions' atoms stay, and the first model after the pop makes both true,
// a cube with a rational but no integer solution.  Without the push the
// instance answers satisfiable.
TEST(Vorn2, IntegerFailureAfterAPop) {
  Preds fs = chainqueries::formulas(
      "& [h2 <-> h1 (<= +[* 3 w * -2 $v] 4)];\n"
      "& [(<= +[$v * -2 y] -1) h1 <-> h2 ~ (<= +[w * 2 $v * -2 y] 6)];\n"
      "true\n");
  Preds popped = chainqueries::formulas("~ (<= $v w); ~ (<= y w)");
  for (bool pushed : {false, true}) {
    auto inst = Vorn2::new_instance(3, false, false);
    for (int32_t i = 0; i < 3; i++) Vorn2::add(*inst, i, fs[static_cast<size_t>(i)]);
    if (pushed) {
      Vorn2::push(*inst);
      Vorn2::add(*inst, 1, popped[0]);
      Vorn2::add(*inst, 2, popped[1]);
      EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT);
      Vorn2::pop(*inst);
      try {
        Vorn2::solve(*inst);
        ADD_FAILURE() << "no failure after the pop";
      } catch (const VornFail::Fatal& f) {
        EXPECT_TRUE(f.undecided) << f.render();
      }
    } else {
      EXPECT_THROW(Vorn2::solve(*inst), Vorn2::SAT);
    }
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
