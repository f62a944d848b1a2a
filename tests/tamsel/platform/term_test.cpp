// Terms: unification and the trail, identity, standard order, joint copying,
// numbers, the global store, the heap, and walks over deep terms.
#include "Term.h"

#include "Clock.h"
#include "GlobalStore.h"
#include "Reader.h"
#include "Trail.h"
#include "term_canon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace plat;

namespace {

Term rd(const std::string& text) { return read_term_from_string(text + " ."); }
Term at(const char* a) { return mk_atom(a); }

}  // namespace

TEST(Unify, BindsAndTheTrailUndoesExactly) {
  Term t = rd("f(X, g(Y), Y)");
  Term u = rd("f(a, g(b), Z)");
  Trail::Mark m = Trail::mark();
  ASSERT_TRUE(unify(t, u));
  EXPECT_EQ(canon(t), "f(a,g(b),b)");
  EXPECT_EQ(canon(u), "f(a,g(b),b)");
  Trail::undo_to(m);
  EXPECT_EQ(canon(t), "f(V0,g(V1),V1)");
  EXPECT_EQ(canon(u), "f(a,g(b),V0)");
}

TEST(Unify, FailureLeavesNoBinding) {
  struct Case {
    const char* a;  // left term
    const char* b;  // right term
  };
  // Each fails only after binding something on the way.
  for (Case c : {Case{"f(X, Y, a)", "f(1, 2, b)"}, Case{"f(X, X)", "f(1, 2)"}, Case{"g(X, 1)", "g(2, 1.0)"},
                 Case{"h(X, Y)", "h(Y, f(X))"}}) {
    SCOPED_TRACE(c.a);
    // Read together so that equal names are the same variables.
    Term both = rd(std::string("p(") + c.a + ", " + c.b + ")");
    Term a = arg(both, 0), b = arg(both, 1);
    std::string before = canon(mk_compound("p", {a, b}));
    Trail::Mark m = Trail::mark();
    EXPECT_FALSE(unify(a, b));
    EXPECT_EQ(Trail::mark(), m);
    EXPECT_EQ(canon(mk_compound("p", {a, b})), before);
  }
}

TEST(Unify, OccursCheckRefusesCyclicTerms) {
  Term x = new_var();
  EXPECT_FALSE(unify(x, mk_compound("f", {x})));
  EXPECT_TRUE(is_var(x));
  Term both = rd("p(g(X, f(Y)), g(Y, X))");
  EXPECT_FALSE(unify(arg(both, 0), arg(both, 1)));
  EXPECT_EQ(canon(both), "p(g(V0,f(V1)),g(V1,V0))");
}

TEST(Unify, AliasedVariablesShareTheOldestRepresentative) {
  Term a = new_var(), b = new_var(), c = new_var();
  ASSERT_TRUE(unify(c, b));
  ASSERT_TRUE(unify(b, a));
  EXPECT_EQ(deref(c), a);
  EXPECT_EQ(deref(b), a);
  EXPECT_TRUE(unify(c, a));  // already the same
  ASSERT_TRUE(unify(a, mk_int(7)));
  EXPECT_TRUE(is_int(c));
  EXPECT_EQ(int_value(c), 7);
}

TEST(Unify, BindGoesThroughAliasesAndRefusesABoundVariable) {
  Term a = new_var(), b = new_var();
  Trail::Mark m = Trail::mark();
  ASSERT_TRUE(unify(b, a));
  bind(b, at("v"));  // binds the representative a
  EXPECT_TRUE(is_atom(a, intern("v")));
  EXPECT_THROW(bind(a, at("w")), std::invalid_argument);
  EXPECT_TRUE(is_atom(b, intern("v")));
  Trail::undo_to(m);
  EXPECT_TRUE(is_var(a));
  EXPECT_TRUE(is_var(b));
  EXPECT_NE(deref(a), deref(b));
}

TEST(Identity, ComparesWithoutBinding) {
  Term t = rd("f(X, a, 1)");
  Term x = arg(t, 0);
  EXPECT_TRUE(identical(t, mk_compound("f", {x, at("a"), mk_int(1)})));
  EXPECT_FALSE(identical(t, mk_compound("f", {new_var(), at("a"), mk_int(1)})));
  EXPECT_FALSE(identical(mk_int(1), mk_float(1.0)));
  EXPECT_FALSE(identical(mk_int(1), rd("rat(1, 1)")));
  EXPECT_TRUE(identical(rd("g([1, 2.5, \"s\"])"), rd("g([1, 2.5, [0's]])")));
  EXPECT_TRUE(is_var(x));
}

TEST(StandardOrder, OrdersByKindThenContents) {
  // Each term is strictly before the next.
  Term v1 = new_var(), v2 = new_var();
  Term order[] = {v1,         v2,           mk_float(-1.5), mk_int(-1),    mk_float(1.0), mk_int(1),
                  mk_int(2),  mk_float(2.5), mk_int(10),    rd("'B'"),     at("a"),       at("ab"),
                  at("b"),    rd("f(b)"),    rd("g(a)"),    rd("f(X, b)"), rd("f(a, a)"), rd("f(a, b)")};
  const int n = sizeof order / sizeof order[0];
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(compare(order[i], order[i]), 0);
    for (int j = i + 1; j < n; ++j) {
      EXPECT_EQ(compare(order[i], order[j]), -1) << i << " " << j;
      EXPECT_EQ(compare(order[j], order[i]), 1) << i << " " << j;
    }
  }
}

TEST(Copy, OneRenamingForSeveralTerms) {
  Term a = rd("f(X, Y, X)");
  Term x = arg(a, 0), y = arg(a, 1);
  Term b = mk_compound("g", {y, at("c")});
  std::vector<Term> in{a, b};
  std::vector<Term> out = copy_terms(in);
  EXPECT_EQ(canon(mk_compound("p", {out[0], out[1]})), "p(f(V0,V1,V0),g(V1,c))");
  // The copies are new variables, and the shared one is shared between the copies.
  EXPECT_NE(deref(arg(out[0], 0)), deref(x));
  EXPECT_EQ(deref(arg(out[0], 1)), deref(arg(out[1], 0)));
  // Fresh variables are made in order of first occurrence, after the originals.
  EXPECT_LT(var_number(y), var_number(arg(out[0], 0)));
  EXPECT_LT(var_number(arg(out[0], 0)), var_number(arg(out[0], 1)));
  // Binding a copy leaves the original alone; bound variables are copied as their values.
  ASSERT_TRUE(unify(arg(out[0], 0), at("z")));
  EXPECT_TRUE(is_var(x));
  ASSERT_TRUE(unify(y, mk_int(5)));
  EXPECT_EQ(canon(copy_term(b)), "g(5,c)");
}

TEST(Copy, SharedSubtermsStaySharedSoCopyingIsLinear) {
  // A tree of 2^200 leaves held in 200 cells.
  Term x = new_var();
  Term t = mk_compound("f", {x});
  for (int i = 0; i < 200; ++i) t = mk_compound("g", {t, t});
  Term c = copy_term(t);
  EXPECT_EQ(deref(arg(c, 0)), deref(arg(c, 1)));
  Term bottom = c;
  while (arity(bottom) == 2) bottom = arg(bottom, 0);
  EXPECT_NE(deref(arg(bottom, 0)), x);
  std::vector<Term> vs = term_variables(c);
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(vs[0], deref(arg(bottom, 0)));
  // So is keeping it in the global store.
  store_put(Scope::user, intern("shared"), t);
  Term back = *store_get(Scope::user, intern("shared"));
  EXPECT_EQ(deref(arg(back, 0)), deref(arg(back, 1)));
  store_clear();
  // Comparing and unifying the two are linear too.
  EXPECT_EQ(compare(t, c), -1);  // x is older than its copy
  Trail::Mark m = Trail::mark();
  ASSERT_TRUE(unify(t, c));
  EXPECT_TRUE(identical(t, c));
  Trail::undo_to(m);
}

TEST(Variables, InOrderOfFirstOccurrence) {
  Term t = rd("f(Y, g(X, Y), [Z | X])");
  std::vector<Term> vs = term_variables(t);
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_EQ(vs[0], deref(arg(t, 0)));
  EXPECT_EQ(vs[1], deref(arg(arg(t, 1), 0)));
  EXPECT_TRUE(occurs_in(vs[2], t));
  EXPECT_FALSE(occurs_in(new_var(), t));
  Term first = new_var(), second = new_var();
  EXPECT_LT(var_number(first), var_number(second));
}

TEST(Numbers, ExactValues) {
  struct Case {
    Term t;             // a number term
    const char* value;  // its exact value, or "none"
  };
  const Case cases[] = {
      {mk_int(-4), "-4"},
      {rd("rat(6, -4)"), "-3/2"},
      {rd("0.1"), "1/10"},
      {mk_float(0.5), "1/2"},
      {rd("rat(1, 0)"), "none"},
      {rd("rat(a, 2)"), "none"},
      {at("a"), "none"},
      {mk_float(std::numeric_limits<double>::infinity()), "none"},
  };
  for (const Case& c : cases) {
    mpq_class q;
    bool ok = number_value(c.t, q);
    EXPECT_EQ(ok ? q.get_str() : "none", c.value);
  }
  EXPECT_EQ(canon(mk_rat(mpq_class(6, -4))), "rat(-3,2)");
}

TEST(Numbers, NearestDouble) {
  mpz_class two53 = mpz_class(1) << 53;
  mpz_class big = mpz_class(1) << 1074;
  struct Case {
    mpq_class q;  // exact value
    double d;     // nearest double
  };
  const Case cases[] = {
      {mpq_class(1, 3), 1.0 / 3},
      {mpq_class(1, 10), 0.1},
      {mpq_class(-7, 2), -3.5},
      {mpq_class(two53 + 1), 9007199254740992.0},   // tie: to even
      {mpq_class(two53 + 3), 9007199254740996.0},   // tie: to even (upwards)
      {mpq_class(mpz_class(1), big), 5e-324},      // smallest subnormal
      {mpq_class(mpz_class(1), big * 2), 0.0},      // half of it: tie to even zero
      {mpq_class(mpz_class(3), big * 2), 1e-323},  // one and a half: up to two
      {mpq_class(0), 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(to_double(c.q), c.d) << c.q.get_str();
}

TEST(GlobalStore, KeepsCopiesThatSurviveUndoAndRelease) {
  store_clear();
  Atom key = intern("defs");
  Trail::Mark m = Trail::mark();
  HeapMark h = heap_mark();
  Term v = new_var();
  store_put(Scope::user, key, mk_compound("pair", {v, v, rd("[1.5, rat(1,2), 12345678901234567890]")}));
  ASSERT_TRUE(unify(v, at("bound_later")));  // binding after the put changes nothing stored
  Trail::undo_to(m);
  heap_release(h);
  std::optional<Term> got = store_get(Scope::user, key);
  ASSERT_TRUE(got);
  EXPECT_EQ(canon(*got), "pair(V0,V0,.(1.5,.(rat(1,2),.(12345678901234567890,[]))))");
  ASSERT_TRUE(unify(arg(*got, 0), at("x")));  // binding a copy leaves the stored value free
  EXPECT_EQ(canon(*store_get(Scope::user, key)), "pair(V0,V0,.(1.5,.(rat(1,2),.(12345678901234567890,[]))))");
  EXPECT_FALSE(store_get(Scope::profiling, key));  // scopes are apart
  store_put(Scope::profiling, key, mk_int(1));
  EXPECT_EQ(canon(*store_get(Scope::profiling, key)), "1");
  EXPECT_TRUE(store_delete(Scope::user, key));
  EXPECT_FALSE(store_delete(Scope::user, key));
  EXPECT_FALSE(store_get(Scope::user, key));
  EXPECT_TRUE(store_get(Scope::profiling, key));
  // A float read from text keeps its exact value through the store.
  store_put(Scope::user, key, rd("0.1"));
  mpq_class q;
  ASSERT_TRUE(number_value(*store_get(Scope::user, key), q));
  EXPECT_EQ(q, mpq_class(1, 10));
  store_clear();
}

TEST(Heap, ReleaseDropsNewTermsAndKeepsNumberingMonotonic) {
  Term old = rd("f(X, 2)");
  HeapMark h = heap_mark();
  std::uint64_t before = var_number(new_var());
  rd("g(Y, 3, [a, b, 1.5])");
  heap_release(h);
  EXPECT_EQ(heap_mark().cells, h.cells);
  EXPECT_GT(var_number(new_var()), before);
  EXPECT_EQ(canon(old), "f(V0,2)");
}

// Terms made before a mark survive releases and regrowth across many
// blocks of cells, with the mark falling inside a block and on its edge.
TEST(Heap, TermsBeforeAMarkSurviveReleasesAcrossBlocks) {
  for (int extra : {0, 1, 1023, 1024, 1025, 5000}) {
    SCOPED_TRACE(extra);
    std::vector<Term> kept;
    for (int i = 0; i < extra; ++i) kept.push_back(mk_int(static_cast<long>(i)));
    Term list = mk_list(std::span<const Term>(kept));
    HeapMark h = heap_mark();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 3000 + 1000 * round; ++i) mk_atom("junk");
      heap_release(h);
      EXPECT_EQ(heap_mark().cells, h.cells);
    }
    std::vector<Term> back;
    list_elements(list, back);
    ASSERT_EQ(back.size(), kept.size());
    for (int i = 0; i < extra; ++i) ASSERT_EQ(int_value(back[i]), i);
  }
}

TEST(Clock, RunTimeDoesNotGoBack) {
  std::int64_t a = runtime_ms();
  volatile double sink = 0;
  for (int i = 0; i < 1000000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  EXPECT_GE(runtime_ms(), a);
  EXPECT_GE(a, 0);
}

// Read through a CpuClock, the clock answers what it would have answered
// read directly at that moment: between a direct reading before and one
// after, across many millisecond boundaries.
TEST(Clock, CachedReadingsMatchDirectOnes) {
  CpuClock c;
  std::int64_t first = runtime_ms();
  volatile double sink = 0;
  for (int i = 0; runtime_ms() < first + 20; ++i) {
    std::int64_t before = runtime_ms();
    std::int64_t cached = runtime_ms(c);
    std::int64_t after = runtime_ms();
    ASSERT_LE(before, cached) << "reading " << i;
    ASSERT_LE(cached, after) << "reading " << i;
    for (int k = 0; k < 200; ++k) sink = sink + std::sqrt(static_cast<double>(k));
  }
}

TEST(DeepTerms, WalksDoNotRecurse) {
  const int n = 100000;
  Term x = new_var(), y = new_var();
  Term a = x, b = at("end"), k = at("k");
  for (int i = 0; i < n; ++i) {
    a = mk_compound("f", {a, k});
    b = mk_compound("f", {b, k});
  }
  EXPECT_EQ(compare(a, b), -1);  // the variable at the bottom decides
  EXPECT_FALSE(identical(a, b));
  Term c = copy_term(a);
  EXPECT_EQ(term_variables(c).size(), 1u);
  Trail::Mark m = Trail::mark();
  ASSERT_TRUE(unify(a, c));
  EXPECT_TRUE(identical(a, c));
  Trail::undo_to(m);
  EXPECT_FALSE(unify(y, mk_compound("g", {a, y})));  // occurs check over a deep term
  ASSERT_TRUE(unify(a, b));
  EXPECT_TRUE(identical(a, b));
  Trail::undo_to(m);
  store_put(Scope::user, intern("deep"), a);
  EXPECT_EQ(compare(*store_get(Scope::user, intern("deep")), c), 1);  // fresh variable is younger
  store_clear();
}
