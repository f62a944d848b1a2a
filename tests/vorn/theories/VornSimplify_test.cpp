// The predicate simplifier: a table of formulas and their printed simplified
// forms, the order in which new nodes are made, deep and heavily shared
// inputs, and an equivalence check of the linear rewrites by z3.
//
// The simplifier lives with the term layer but rewrites through the linear
// normal forms, so its test links the theory library (and names the normal
// forms itself, so that the linker takes them from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornLinear.h"
#include "VornSimplify.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "z3_run.h"

namespace {

using VornDag::ExprKind;
using VornDag::Expression;
using VornDag::Num;
using VornDag::PredKind;
using VornDag::Predicate;
namespace D = VornDag;
namespace S = VornSimplify;

using namespace dagterms;

Predicate conj(std::initializer_list<Predicate> l) { return D::pAnd(l); }
Predicate disj(std::initializer_list<Predicate> l) { return D::pOr(l); }
Predicate neg(Predicate p) { return D::pNot(p); }

// The atoms p, q, r made once, in this order, so that p has the smallest id.
struct Atoms {
  Predicate p, q, r;
};
const Atoms& atoms() {
  static const Atoms a = [] {
    Predicate p = atom("p");
    Predicate q = atom("q");
    Predicate r = atom("r");
    return Atoms{p, q, r};
  }();
  return a;
}

struct Case {
  const char* formula;               // the input, in the printer's syntax (without sharing labels)
  std::function<Predicate()> build;  // builds it
  const char* want;                  // the printed simplified form
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Predicate in = c.build();
    EXPECT_EQ(D::string_of_predicate(S::simplify(in)), c.want) << c.formula;
  }
}

TEST(VornSimplify, ConjunctionsAndDisjunctions) {
  const Atoms& a = atoms();
  Predicate p = a.p, q = a.q, r = a.r;
  run_cases({
      {"& [p & [q r ] p ]", [&] { return conj({p, conj({q, r}), p}); }, "& [r q p ]"},
      {"| [p ~ (p) ]", [&] { return disj({p, neg(p)}); }, "true"},
      {"& [~ (p) q p ]", [&] { return conj({neg(p), q, p}); }, "false"},
      {"& []", [&] { return conj({}); }, "true"},
      {"| []", [&] { return disj({}); }, "false"},
      {"& [p ]", [&] { return conj({p}); }, "p"},
      {"& [q false p ]", [&] { return conj({q, D::pFalse(), p}); }, "false"},
      {"| [q false p ]", [&] { return disj({q, D::pFalse(), p}); }, "| [q p ]"},
      {"| [q true ]", [&] { return disj({q, D::pTrue()}); }, "true"},
      {"& [true true ]", [&] { return conj({D::pTrue(), D::pTrue()}); }, "true"},
      {"| [p | [r & [q ] ] ]", [&] { return disj({p, disj({r, conj({q})}), }); }, "| [r q p ]"},
      {"& [| [p q ] | [q p ] ]", [&] { return conj({disj({p, q}), disj({q, p})}); }, "| [q p ]"},
      {"& [~ (q) ~ (~ (q)) ]", [&] { return conj({neg(q), neg(neg(q))}); }, "false"},
      {"& [~ (r) p ~ (r) ]", [&] { return conj({neg(r), p, neg(r)}); }, "& [~ (r) p ]"},
      {"~ (~ (p))", [&] { return neg(neg(p)); }, "p"},
      {"~ (true)", [&] { return neg(D::pTrue()); }, "false"},
      {"~ (& [])", [&] { return neg(conj({})); }, "false"},
      {"~ (| [])", [&] { return neg(disj({})); }, "true"},
      {"~ (q)", [&] { return neg(q); }, "~ (q)"},
      {"(& [p ]->| [q false ])", [&] { return D::pImplies(conj({p}), disj({q, D::pFalse()})); }, "(p->q)"},
      {":[x ]& [p ]", [&] { return D::pForall({"x"}, conj({p})); }, ":[x ]& [p ]"},
  });
}

TEST(VornSimplify, LinearRows) {
  Expression x = var("x"), y = var("y"), z = var("z");
  run_cases({
      {"(<= x x)", [&] { return leq(x, x); }, "true"},
      {"(<= 1 0)", [&] { return leq(num(1), num(0)); }, "false"},
      {"(= 2 2)", [&] { return eq(num(2), num(2)); }, "true"},
      {"(= 2 3)", [&] { return eq(num(2), num(3)); }, "false"},
      {"(<= 0 0)", [&] { return leq(num(0), num(0)); }, "true"},
      {"(<= x y)", [&] { return leq(x, y); }, "(<= x y)"},
      {"(<= y x)", [&] { return leq(y, x); }, "(<= y x)"},
      {"(<= x 3)", [&] { return leq(x, num(3)); }, "(<= 0 +[3 (* -1 x) ])"},
      {"(<= 0 x)", [&] { return leq(num(0), x); }, "(<= 0 x)"},
      {"(<= 0 (* 2 x))", [&] { return leq(num(0), mul(2, x)); }, "(<= 0 (* 2 x))"},
      {"(<= 4 (* 2 x))", [&] { return leq(num(4), mul(2, x)); }, "(<= 0 +[-2 x ])"},
      {"(<= (* 2 x) (* 3 y))", [&] { return leq(mul(2, x), mul(3, y)); }, "(<= (* -3 y) (* -2 x))"},
      {"(<= x +[y 2 ])", [&] { return leq(x, sum({y, num(2)})); }, "(<= x +[y 2 ])"},
      {"(<= +[x y ] z)", [&] { return leq(sum({x, y}), z); }, "(<= 0 +[(* -1 x) (* -1 y) z ])"},
      {"(= x 5)", [&] { return eq(x, num(5)); }, "(= x 5)"},
      {"(= 5 x)", [&] { return eq(num(5), x); }, "(= x 5)"},
      {"(= (* 2 x) 6)", [&] { return eq(mul(2, x), num(6)); }, "(= x 3)"},
      {"(= (* 2 x) 3)", [&] { return eq(mul(2, x), num(3)); }, "(= (* -2 x) -3)"},
      {"(= 0 (* 2 x))", [&] { return eq(num(0), mul(2, x)); }, "(= (* 2 x) 0)"},
      {"(= x y)", [&] { return eq(x, y); }, "(= x y)"},
      {"(= y x)", [&] { return eq(y, x); }, "(= y x)"},
      {"(= +[x 1 ] y)", [&] { return eq(sum({x, num(1)}), y); }, "(= x +[y -1 ])"},
      {"(= +[y 1 ] x)", [&] { return eq(sum({y, num(1)}), x); }, "(= y +[x -1 ])"},
      {"(= (* 2 x) (* 3 y))", [&] { return eq(mul(2, x), mul(3, y)); }, "(= (* -3 y) (* -2 x))"},
      {"(= +[(* 2 x) 1 ] (* 3 y))", [&] { return eq(sum({mul(2, x), num(1)}), mul(3, y)); },
       "(= (* -3 y) +[(* -2 x) -1 ])"},
      {"(= +[(* 4 x) 2 ] (* 6 y))", [&] { return eq(sum({mul(4, x), num(2)}), mul(6, y)); },
       "(= (* -3 y) +[(* -2 x) -1 ])"},
      {"(= +[x y ] z)", [&] { return eq(sum({x, y}), z); }, "(= +[x y ] z)"},
      {"(= +[0 (* 1 x) y ] z)", [&] { return eq(sum({num(0), mul(1, x), y}), z); }, "(= +[x y ] z)"},
  });
}

TEST(VornSimplify, ReadsOverWrites) {
  Expression b = var("b"), i = var("i"), j = var("j"), v = var("v"), w = var("w");
  run_cases({
      {"(= select[store[b j v ] i ] w)", [&] { return eq(app("select", {app("store", {b, j, v}), i}), w); },
       "(= ? (= i j) v select[b i ] w)"},
      {"(= select[store[b j ] i ] w)", [&] { return eq(app("select", {app("store", {b, j}), i}), w); },
       "(= select[store[b j ] i ] w)"},
  });
  // nested: the outer read sees the rewritten inner one only as an ite
  Expression inner = app("select", {app("store", {b, j, v}), i});
  Expression outer = app("select", {app("store", {app("store", {b, i, w}), j, inner}), i});
  EXPECT_EQ(D::string_of_expression(S::exprSimplify(outer)),
            "? (= i j) ? (= i j) v select[b i ] select[store[b i w ] i ]");
  EXPECT_EQ(D::string_of_expression(S::exprSimplify(app("select", {app("store", {b, j, v})}))),
            "select[store[b j v ] ]");
}

TEST(VornSimplify, SumsAreCleaned) {
  Expression x = var("x"), y = var("y");
  Predicate c = atoms().p;
  struct {
    Expression in;
    const char* want;
  } cases[] = {
      {sum({num(0), mul(1, x), y}), "+[x y ]"},
      {sum({num(0)}), "+[]"},
      {sum({mul(1, sum({num(0), x}))}), "+[+[x ] ]"},
      {mul(1, sum({num(0), x})), "(* 1 +[x ])"},
      {D::eIte(c, sum({num(0), x}), sum({mul(1, y)})), "? p +[x ] +[y ]"},
      {app("f", {sum({num(0), num(0)})}), "f[+[] ]"},
  };
  for (auto& k : cases) EXPECT_EQ(D::string_of_expression(S::exprSimplify(k.in)), k.want);
  EXPECT_EQ(S::sumSimpExpr(sum({num(0), mul(1, x)})), x);
  EXPECT_EQ(S::sumSimpExpr(sum({num(0)})), D::eZero());
  EXPECT_EQ(S::sumSimpExpr(sum({x, mul(2, y)})), sum({x, mul(2, y)}));
  EXPECT_EQ(failure_of([&] { S::sumSimpExpr(x); }), "Failure(\"VornSimplify.sumSimpExpr: not a sum\")");
}

TEST(VornSimplify, ReduceAndOrSortsByIdDescendingStably) {
  const Atoms& a = atoms();
  // an atom and its negation share a key; the stable sort keeps their order
  Predicate nq = neg(a.q);
  std::vector<Predicate> l{a.p, a.r, a.q, a.p};
  EXPECT_EQ(D::string_of_predicate(S::reduceAndOr(D::pFalse(), D::pTrue(), l)), "& [r q p ]");
  EXPECT_EQ(S::reduceAndOr(D::pTrue(), D::pFalse(), {a.q, a.r, nq}), D::pTrue());
  EXPECT_EQ(S::reduceAndOr(D::pFalse(), D::pTrue(), {D::pTrue(), a.r}), a.r);
  EXPECT_EQ(D::string_of_predicate(S::reduceAndOr(D::pTrue(), D::pFalse(), {nq, a.p, neg(a.r)})),
            "| [~ (r) ~ (q) p ]");
  // opening one level reverses the outer order and keeps inner lists in order
  std::vector<Predicate> in{a.p, conj({a.q, a.r}), disj({a.q})};
  std::vector<Predicate> opened = S::expandAnd(in);
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[0], in[2]);
  EXPECT_EQ(opened[1], a.q);
  EXPECT_EQ(opened[2], a.r);
  EXPECT_EQ(opened[3], a.p);
  EXPECT_EQ(S::expandOr(in), (std::vector<Predicate>{a.q, in[1], a.p}));
}

TEST(VornSimplify, NewNodesAreMadeRightSideFirst) {
  // Leq: the right side is simplified before the left one.
  Expression b = var("ord_b"), i = var("ord_i"), j = var("ord_j"), v = var("ord_v");
  Expression l = app("select", {app("store", {b, j, v}), i});
  Expression r = app("select", {app("store", {b, i, v}), j});
  Predicate s = S::simplify(leq(l, r));
  ASSERT_EQ(s.kind(), PredKind::Leq);
  // Leq(ite(i = j, v, select(b, i)), ite(j = i, v, select(b, j))): the
  // right one was made first
  ASSERT_EQ(D::string_of_expression(s.left().else_e()), "select[ord_b ord_i ]");
  ASSERT_EQ(D::string_of_expression(s.right().else_e()), "select[ord_b ord_j ]");
  EXPECT_LT(s.right().id(), s.left().id());
  // Implies: the conclusion before the premise, in a conjunction sorted by id.
  Expression u = var("ord_u"), w = var("ord_w");
  Predicate imp = D::pImplies(leq(u, num(1)), leq(w, num(2)));
  Predicate si = S::simplify(imp);
  ASSERT_EQ(si.kind(), PredKind::Implies);
  EXPECT_GT(si.premise().id(), si.conclusion().id());
  // And: elements first to last, so the sorted result lists the last one first.
  Predicate sa = S::simplify(conj({leq(u, num(5)), leq(w, num(6))}));
  EXPECT_EQ(D::string_of_predicate(sa), "& [(<= 0 +[6 (* -1 ord_w) ]) (<= 0 +[5 (* -1 ord_u) ]) ]");
}

TEST(VornSimplify, OverflowFailsInsteadOfWrapping) {
  Expression x = var("x");
  EXPECT_EQ(failure_of([&] { S::simplify(leq(num(-1073741824), x)); }),
            "Failure(\"VornLinear.coeff: integer overflow\")");
  EXPECT_EQ(failure_of([&] { S::simplify(eq(num(0), sum({x, num(-1073741824)}))); }),
            "Failure(\"VornSimplify.simplify: integer overflow\")");
  EXPECT_EQ(D::string_of_predicate(S::simplify(eq(x, num(-1073741824)))), "(= x -1073741824)");
}

TEST(VornSimplify, SharedSubformulasAreSimplifiedOncePerCall) {
  // 80 levels of a formula that refers to the level below twice: without the
  // memo table this is 2^80 visits.
  Predicate f = leq(var("x"), var("y"));
  for (int i = 0; i < 80; i++) {
    Predicate side = atom("s" + std::to_string(i));
    Predicate both = disj({f, side});
    f = conj({both, f});
  }
  Predicate s = S::simplify(f);
  EXPECT_EQ(s.kind(), PredKind::And);
}

// Short lists are reduced on a small array, long ones through reduceAndOr;
// both must give what reduceAndOr gives for the opened list of simplified
// elements.  A memo shared by many calls, or the memo of the call before,
// must not change any result.
TEST(VornSimplify, ShortAndLongListsAndSharedMemosReduceAlike) {
  const Atoms& a = atoms();
  std::vector<Predicate> pool{a.p, a.q, a.r, neg(a.p), neg(a.q), D::pTrue(), D::pFalse(),
                              conj({a.q, a.r}), disj({a.p, neg(a.r)}), conj({neg(a.q)})};
  std::mt19937 rng(5);
  S::Memo shared;
  S::Memo turns[2];
  for (int round = 0; round < 400; round++) {
    size_t n = rng() % 22;
    std::vector<Predicate> l;
    for (size_t i = 0; i < n; i++) l.push_back(pool[rng() % pool.size()]);
    std::vector<Predicate> done;
    for (Predicate x : l) done.push_back(S::simplify(x));
    bool is_and = round % 2 == 0;
    Predicate in = is_and ? D::pAnd(l) : D::pOr(l);
    Predicate want = is_and ? S::reduceAndOr(D::pFalse(), D::pTrue(), S::expandAnd(done))
                            : S::reduceAndOr(D::pTrue(), D::pFalse(), S::expandOr(done));
    if (n > 0) {
      EXPECT_EQ(S::simplify(in), want) << D::string_of_predicate(in);
    }
    EXPECT_EQ(S::simplify(in, shared), S::simplify(in)) << D::string_of_predicate(in);
    // two memos taking turns, each call reading the other's
    S::Memo& cur = turns[round % 2];
    cur.reset();
    EXPECT_EQ(S::simplify(in, cur, &turns[(round + 1) % 2]), S::simplify(in)) << D::string_of_predicate(in);
  }
}

// The simplifier as the rules say it, plainly: a memo for the call,
// children first to last (an implication's conclusion first), and every
// conjunction or disjunction reduced from the whole opened list.  `made`
// lists the results that a constructor returned, in order: the nodes whose
// ids a fresh run would hand out, where they were new.
struct PlainSimplifier {
  std::map<int32_t, Predicate> memo;  // id -> simplified form
  std::vector<Predicate> made;        // constructor results, in order

  Predicate run(Predicate p) {
    if (auto it = memo.find(p.id()); it != memo.end()) return it->second;
    std::vector<Predicate> done;
    Predicate r = p;
    switch (p.kind()) {
      case PredKind::And:
      case PredKind::Or: {
        for (Predicate c : p.list()) done.push_back(run(c));
        bool is_and = p.kind() == PredKind::And;
        r = is_and ? S::reduceAndOr(D::pFalse(), D::pTrue(), S::expandAnd(done))
                   : S::reduceAndOr(D::pTrue(), D::pFalse(), S::expandOr(done));
        if (r.kind() == p.kind()) made.push_back(r);
        break;
      }
      case PredKind::Not: {
        Predicate s = run(p.operand());
        if (s.kind() == PredKind::True) r = D::pFalse();
        else if (s.kind() == PredKind::False) r = D::pTrue();
        else if (s.kind() == PredKind::Not) r = s.operand();
        else {
          r = D::pNot(s);
          made.push_back(r);
        }
        break;
      }
      case PredKind::Implies: {
        Predicate b = run(p.conclusion());
        Predicate a = run(p.premise());
        r = D::pImplies(a, b);
        made.push_back(r);
        break;
      }
      default: break;  // atoms and constants stay
    }
    memo[p.id()] = r;
    return r;
  }
};

// Random nested chains over atoms, their negations and double negations and
// the constants, mostly binary like an interpolant read off a proof: long
// runs of one connective (so that lists grow past the length where they are
// grown in place), switches of connective, negated and shared levels,
// duplicates and complements.
struct ChainMaker {
  std::mt19937 rng;
  std::vector<Predicate> leaves;  // atoms, negations, double negations, constants
  std::vector<Predicate> built;   // levels made so far, for sharing

  explicit ChainMaker(unsigned seed) : rng(seed) {
    for (int i = 0; i < 60; i++) {
      Predicate a = atom("grow" + std::to_string(i));
      leaves.push_back(a);
      if (i % 3 == 0) leaves.push_back(neg(a));
      if (i % 17 == 0) {
        Predicate n = neg(a);
        leaves.push_back(neg(n));
      }
    }
    leaves.push_back(D::pTrue());
    leaves.push_back(D::pFalse());
  }
  size_t below(size_t n) { return rng() % n; }
  Predicate leaf() {
    // constants and doubled negations are rare, so that most chains get long
    size_t k = below(100);
    if (k == 0) return D::pTrue();
    if (k == 1) return D::pFalse();
    Predicate l = leaves[below(leaves.size() - 2)];
    if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Not && below(4) != 0) return leaves[0];
    return l;
  }
  Predicate chain(size_t depth) {
    PredKind kind = below(2) ? PredKind::Or : PredKind::And;
    Predicate f = leaf();
    for (size_t i = 0; i < depth; i++) {
      size_t k = below(100);
      if (k < 3) kind = kind == PredKind::Or ? PredKind::And : PredKind::Or;
      std::vector<Predicate> l;
      if (k < 6 && !built.empty()) {
        l.push_back(built[below(built.size())]);
      } else if (k < 8) {
        Predicate n = neg(f);
        f = n;
        continue;
      } else {
        for (size_t j = below(10) == 0 ? 2 + below(3) : 1; j > 0; j--) l.push_back(leaf());
      }
      l.insert(l.begin() + static_cast<long>(below(l.size() + 1)), f);
      f = kind == PredKind::Or ? D::pOr(l) : D::pAnd(l);
      if (below(10) == 0) built.push_back(f);
    }
    return f;
  }
};

// The nodes a call made are the constructor results of the plain
// simplifier that were new, in the same order; the results are the same.
void expect_made_as_plainly(Predicate in, Predicate got, size_t before) {
  size_t after = D::PredHashcons::count();
  PlainSimplifier plain;
  Predicate want = plain.run(in);
  ASSERT_EQ(got, want) << D::string_of_predicate(in);
  std::vector<size_t> fresh;
  for (Predicate m : plain.made) {
    size_t id = static_cast<size_t>(m.id());
    if (id >= before && std::find(fresh.begin(), fresh.end(), id) == fresh.end()) fresh.push_back(id);
  }
  ASSERT_EQ(D::PredHashcons::count(), after) << "the plain simplifier made a node the call did not";
  ASSERT_EQ(fresh.size(), after - before) << D::string_of_predicate(in);
  for (size_t i = 0; i < fresh.size(); i++) ASSERT_EQ(fresh[i], before + i) << D::string_of_predicate(in);
}

// Long lists that parents extend are grown in place rather than rebuilt;
// that must give the results and the new nodes, in the same order, that
// rebuilding every list gives, also with the memos shared between calls the
// way the driver shares them, and when a later call extends lists that an
// earlier one made.
TEST(VornSimplify, GrowingListsMakeWhatRebuildingMakes) {
  for (unsigned seed = 1; seed <= 60; seed++) {
    ChainMaker m(seed);
    S::Memo turns[2];
    Predicate prev;
    for (int round = 0; round < 4; round++) {
      Predicate in = m.chain(20 + m.below(120));
      if (round > 0 && m.below(2)) {  // the next cut extends the one before
        Predicate more = m.leaf();
        in = seed % 2 ? D::pOr({more, prev, in}) : D::pAnd({prev, more});
      }
      prev = in;
      size_t before = D::PredHashcons::count();
      S::Memo& cur = turns[round % 2];
      cur.reset();
      Predicate got = S::simplify(in, cur, round > 0 ? &turns[(round + 1) % 2] : nullptr);
      expect_made_as_plainly(in, got, before);
      if (HasFatalFailure()) return;
      // reading it lays the list out as rebuilding would have listed it
      if ((got.kind() == PredKind::And || got.kind() == PredKind::Or) && got.list_size() > 1)
        for (size_t i = 1; i < got.list_size(); i++) {
          auto key = [](Predicate q) { return q.kind() == PredKind::Not ? q.operand().id() : q.id(); };
          ASSERT_GT(key(got.list()[i - 1]), key(got.list()[i]));
        }
    }
  }
}

// A nested chain of binary disjunctions simplifies into one longer list per
// level; the levels share one log of elements, so the term layer lays out a
// number of elements linear in the depth (the final list, when read), not
// one list per level.
TEST(VornSimplify, NestedChainsLayOutLinearlyManyElements) {
  const size_t n = 3000;
  for (bool is_or : {true, false}) {
    std::vector<Predicate> atoms;
    for (size_t i = 0; i < n; i++) atoms.push_back(atom((is_or ? "wide_or" : "wide_and") + std::to_string(i)));
    Predicate f = atoms[0];
    for (size_t i = 1; i < n; i++) {
      Predicate l = i % 2 ? atoms[i] : neg(atoms[i]);
      f = is_or ? D::pOr({l, f}) : D::pAnd({l, f});
    }
    size_t before = D::PredHashcons::elements();
    Predicate s = S::simplify(f);
    ASSERT_EQ(s.list_size(), n);
    // descending ids: the newest level's element first
    EXPECT_EQ(s.list()[0], atoms[n - 1]);
    EXPECT_EQ(s.list()[1], neg(atoms[n - 2]));
    EXPECT_EQ(s.list()[n - 1], atoms[0]);
    EXPECT_LT(D::PredHashcons::elements() - before, 3 * n);
  }
}

TEST(VornSimplify, DeepFormulasNeedNoDeepStack) {
  const int depth = 100000;
  Predicate p = atoms().p;
  Predicate f = p;
  for (int i = 0; i < depth; i++) f = neg(f);
  EXPECT_EQ(S::simplify(f), p);
  Predicate g = leq(var("x"), num(1));
  for (int i = 0; i < depth; i++) g = conj({g});
  EXPECT_EQ(D::string_of_predicate(S::simplify(g)), "(<= 0 +[1 (* -1 x) ])");
  Expression e = var("x");
  for (int i = 0; i < depth; i++) e = sum({e, num(0)});
  Expression s = S::exprSimplify(e);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(s.kind(), ExprKind::Sum);
    ASSERT_EQ(s.args().size(), 1u);
    s = s.args()[0];
  }
}

// ---------------------------------------------------------------------------
// Equivalence of the linear rewrites, decided by z3 over the integers.

std::string smt(Expression e) {
  switch (e.kind()) {
    case ExprKind::Constant: {
      long n = e.num().get_num().get_si();
      return n < 0 ? "(- " + std::to_string(-n) + ")" : std::to_string(n);
    }
    case ExprKind::Variable:
      return e.name();
    case ExprKind::Sum: {
      std::string s = "(+ 0";
      for (Expression a : e.args()) s += " " + smt(a);
      return s + ")";
    }
    case ExprKind::Coeff:
      return "(* " + smt(D::eConstant(e.num())) + " " + smt(e.operand()) + ")";
    default:
      throw std::runtime_error("no SMT form for " + D::string_of_expression(e));
  }
}

std::string smt(Predicate p) {
  switch (p.kind()) {
    case PredKind::True:
      return "true";
    case PredKind::False:
      return "false";
    case PredKind::Equality:
      return "(= " + smt(p.left()) + " " + smt(p.right()) + ")";
    case PredKind::Leq:
      return "(<= " + smt(p.left()) + " " + smt(p.right()) + ")";
    default:
      throw std::runtime_error("no SMT form for " + D::string_of_predicate(p));
  }
}

TEST(VornSimplify, LinearRewritesAreEquivalentByZ3) {
  Expression x = var("x"), y = var("y"), z = var("z");
  std::vector<Expression> sides = {
      num(0), num(-3), x, y, mul(2, x), mul(-3, y), sum({x, num(1)}), sum({mul(4, x), num(2)}),
      sum({mul(6, y), mul(-2, x), num(-8)}), sum({x, y, z}), sum({mul(2, sum({x, mul(-1, y)})), num(4)}),
      sum({mul(-1, x), mul(1, y)}), sum({mul(9, z), num(3)}),
  };
  // sides already in normal form, as the solvers hand them over
  sides.push_back(VornLinear::comb(2, x, -1, sum({y, num(7)})));
  sides.push_back(VornLinear::coeff(3, sum({z, x, num(-1)})));
  std::string script = "(declare-const x Int)(declare-const y Int)(declare-const z Int)\n";
  int checks = 0;
  for (Expression l : sides)
    for (Expression r : sides)
      for (bool is_leq : {false, true}) {
        Predicate in = is_leq ? leq(l, r) : eq(l, r);
        Predicate out = S::simplify(in);
        script += "(push)(assert (not (= " + smt(in) + " " + smt(out) + ")))(check-sat)(pop)\n";
        checks++;
      }
  std::vector<std::string> lines = z3test::run(script);
  int unsat = 0;
  for (auto& line : lines) unsat += line == "unsat";
  EXPECT_EQ(unsat, checks) << "z3 said:\n" << ::testing::PrintToString(lines);
}

}  // namespace
