// Farkas interpolation of linear constraint lists, the value search, the
// projection, and the row and template readers it is built from.
#include "li.h"
#include "linear_template.h"
#include "matrix.h"

#include "GlobalStore.h"
#include "interp_check.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tamsel;
using namespace plat;
using interp_check::parse;

namespace {

struct Li : ::testing::Test {
  std::ostringstream out;
  QueryState q{Store::Solver{}, &out};
  Trail::Mark mark = Trail::mark();
  void TearDown() override { Trail::undo_to(mark); }

  // Parses "A # B" with the variables shared between the two lists.
  std::pair<Term, Term> sides(const std::string& text) {
    Term t = parse("p(" + text + ")");
    return {arg(t, 0), arg(t, 1)};
  }
};

std::string p(Term t) { return print_form(t); }

TEST_F(Li, InterpolantsAreCheckedByZ3) {
  // Each case: A and B over shared and local variables; the strictness
  // comes from A, from B, or from the bound alone.
  const char* cases[] = {
      "[X =< 0], [X >= 1]",
      "[X < 0], [X >= 0]",
      "[X =< 0], [X > 0]",
      "[X = 0], [X = 1]",
      "[X = Y + 1, Y >= 2], [X =< 2]",
      "[X + Y =< 3, Y - Z >= 1, Z >= 0], [X >= 3, Z = W, W >= 1]",
      "[2*X - 3*Y > 1, Y >= X], [X > -1]",
      "[X =< Y, Y =< Z], [Z < X]",
      "[X / 2 + 1/2 >= 3], [X =< 4.5]",
      "[A - B = 0, B =< 1, -A < -2], [C > 0]",
  };
  interp_check::Batch batch;
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    auto [a, b] = sides(c);
    auto i = interpolate_li(q, a, b);
    ASSERT_TRUE(i.has_value());
    batch.add(a, b, *i);
  }
  batch.check();
}

TEST_F(Li, StrictnessFollowsTheSideThatCarriesIt) {
  struct Case {
    const char* sides;
    const char* op;
  };
  const Case cases[] = {
      {"[X =< 0], [X >= 1]", "=<"},  // the bound alone separates
      {"[X < 0], [X >= 0]", "<"},    // only A's strict row does
      {"[X =< 0], [X > 0]", "=<"},   // only B's strict row does
  };
  for (auto& c : cases) {
    auto [a, b] = sides(c.sides);
    auto i = interpolate_li(q, a, b);
    ASSERT_TRUE(i);
    EXPECT_EQ(name_of(atom_of(*i)), c.op) << c.sides << " gave " << p(*i);
  }
}

TEST_F(Li, PrintedFormIsCanonical) {
  auto [a, b] = sides("[X =< 0], [X >= 1]");
  EXPECT_EQ(p(*interpolate_li(q, a, b)), "_" + std::to_string(var_number(term_variables(a)[0])) + "=<0");
  // Variables in creation order on the left, a coefficient 1 left out,
  // the constant on the right.
  auto [c, d] = sides("[X - 2*Y =< 0], [X >= 1, Y =< 0]");
  Term i = *interpolate_li(q, c, d);
  Vec v = term_variables(c);
  EXPECT_EQ(p(i), p(v[0]) + "+ -2*" + p(v[1]) + "=<0");
  interp_check::expect_interpolant(c, d, i);
}

TEST_F(Li, TrivialAnswersWhenOneSideSufficesOrIsEmpty) {
  struct Case {
    const char* sides;
    const char* answer;
  };
  const Case cases[] = {
      {"[1 =< 0], [X >= 1]", "1=<0"},     // A alone is inconsistent
      {"[X =< 0], [0 >= 1]", "1=<1"},     // B alone is inconsistent
      {"[], [X < X]", "1=<1"},            // A is empty
      {"[X > X], []", "1=<0"},            // B is empty
      {"[X < 0, X > 0], [Y = 1]", "1=<0"},
  };
  interp_check::Batch batch;
  for (auto& c : cases) {
    auto [a, b] = sides(c.sides);
    auto i = interpolate_li(q, a, b);
    ASSERT_TRUE(i) << c.sides;
    EXPECT_EQ(p(*i), c.answer) << c.sides;
    batch.add(a, b, *i);
  }
  batch.check();
}

TEST_F(Li, NoInterpolantForConsistentOrUnacceptedInput) {
  const char* cases[] = {
      "[X =< 0], [X >= 0]",     // consistent together
      "[], [X >= 0]",           // empty side, other consistent
      "[X =\\= 0], [X = 0]",    // relation outside <, >, =<, >=, =
      "[foo], [X = 0]",         // not a constraint
  };
  for (const char* c : cases) {
    auto [a, b] = sides(c);
    EXPECT_FALSE(interpolate_li(q, a, b).has_value()) << c;
  }
}

TEST_F(Li, NonLinearTermsAreRejectedNotDropped) {
  const char* cases[] = {"[X*Y =< 0], [X >= 1]", "[X / Y =< 0], [X >= 1]", "[X / 0 =< 0], [X >= 1]",
                         "[rat(1,0) =< X], [X < 0]"};
  for (const char* c : cases) {
    auto [a, b] = sides(c);
    try {
      interpolate_li(q, a, b);
      ADD_FAILURE() << c << " was accepted";
    } catch (const TermException& e) {
      EXPECT_EQ(name_of(atom_of(e.term)), "flatten_term_uknown_input") << c;
    }
  }
}

TEST_F(Li, FindValPrefersZeroThenAVertex) {
  Term x = new_var(), y = new_var(), z = new_var();
  ASSERT_TRUE(post_term(q, op2(">=", op2("+", x, y), mk_int(2L))));
  ASSERT_TRUE(post_term(q, op2("=<", x, mk_int(5L))));
  ASSERT_TRUE(post_term(q, op2(">=", y, mk_int(0L))));
  ASSERT_TRUE(cube_find_val(q, {x, y, z, mk_int(7L)}));
  // x = 0 is admitted first, then y must be at least 2: the all-plus pattern
  // minimises y at 2; z is free and 0.
  EXPECT_EQ(p(x), "0");
  EXPECT_EQ(p(y), "2");
  EXPECT_EQ(p(z), "0");
  EXPECT_EQ(out.str(), "");
}

TEST_F(Li, FindValTriesSignsInTurn) {
  Term x = new_var();
  // x =< -1 has no minimum of +x; -x is minimised at the vertex x = -1.
  ASSERT_TRUE(post_term(q, op2("=<", x, mk_int(-1L))));
  ASSERT_TRUE(cube_find_val(q, {x}));
  EXPECT_EQ(p(x), " -1");

  // A strict bound has no vertex that satisfies it except by leaving the
  // variable out of the sum: then any point of the store does.
  Term y = new_var();
  ASSERT_TRUE(post_term(q, op2("<", y, mk_int(-1L))));
  ASSERT_TRUE(cube_find_val(q, {y}));
  mpq_class v;
  ASSERT_TRUE(number_value(deref(y), v));
  EXPECT_LT(v, -1);
}

TEST_F(Li, FindValIsBoundedOnManyVariables) {
  // Twelve variables that cannot be 0 and are unbounded in both directions
  // together with a strict constraint: 3^12 patterns would be tried without
  // the bound.
  Vec vs = fresh_vars(12);
  Term sum = mk_int(0L);
  for (Term v : vs) sum = op2("+", sum, v);
  ASSERT_TRUE(post_term(q, op2(">", sum, mk_int(1L))));
  for (std::size_t i = 0; i + 1 < vs.size(); ++i) ASSERT_TRUE(post_term(q, op2("<", vs[i], vs[i + 1])));
  ASSERT_TRUE(cube_find_val(q, vs));
  for (Term v : vs) EXPECT_FALSE(is_var(deref(v)));
}

TEST_F(Li, SimplifyProjectsOntoTheConstraintsVariables) {
  Term x = new_var(), y = new_var();
  auto s = simplify(q, {op2("=<", op2("+", op2("*", mk_int(2L), x), mk_int(0L)), mk_int(4L))});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(p(s->front()), p(op2("=<", x, mk_rat(2))));
  // A fixed variable comes first as v = value.
  s = simplify(q, {op2("=", x, mk_int(3L)), op2("=<", y, x)});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ(p((*s)[0]), p(x) + "=3");
  EXPECT_EQ(p((*s)[1]), p(y) + "=<3");
  // Inconsistent with the store: nothing.
  ASSERT_TRUE(post_term(q, op2(">=", x, mk_int(10L))));
  EXPECT_FALSE(simplify(q, {op2("=<", x, mk_int(0L))}));
  // A trivially true constraint projects to no constraint.
  s = simplify(q, {op2("=<", op2("*", mk_int(0L), y), mk_int(1L))});
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->empty());
}

TEST_F(Li, RowsAndTemplates) {
  Term x = new_var(), y = new_var(), pv = new_var(), p0 = new_var();
  Vec xs{x, y};
  auto r = pred2coeffs(xs, op2(">=", op2("*", mk_int(2L), x), op2("+", y, mk_int(3L))));
  ASSERT_TRUE(r);
  // 2x >= y + 3 is read as y - 2x =< -3.
  EXPECT_EQ(p(r->coeffs[0]), " -2");
  EXPECT_EQ(p(r->coeffs[1]), "1");
  EXPECT_EQ(p(r->constant), " -3");
  EXPECT_EQ(r->rel, Store::Rel::Le);
  EXPECT_THROW(pred2coeffs(xs, op2("=<", op2("*", x, y), mk_int(0L))), TermException);
  EXPECT_FALSE(pred2coeffs(xs, mk_atom("foo")));

  // x =< p*y + p0: coefficients 1 and -p, free term p0.
  auto t = parse_linear_template(xs, op2("=<", x, op2("+", op2("*", pv, y), p0)));
  ASSERT_TRUE(t);
  EXPECT_EQ(p(t->coeffs[0]), "1");
  EXPECT_EQ(p(t->coeffs[1]), " -1*" + p(pv));
  EXPECT_EQ(p(t->free), p(p0));
  // Turned around for >=: 3*x >= p0 reads p0 - 3x =< 0.
  t = parse_linear_template(xs, op2(">=", op2("*", mk_int(3L), x), p0));
  EXPECT_EQ(p(t->coeffs[0]), " -3");
  EXPECT_EQ(p(t->coeffs[1]), "0");
  EXPECT_EQ(p(t->free), " -1*" + p(p0));
}

TEST_F(Li, VectorBuilders) {
  Term a = mk_atom("a"), b = mk_atom("b"), c = mk_atom("c"), d = mk_atom("d");
  EXPECT_EQ(p(vector_eq_vector({a, b}, {c, d})), "b=d,a=c");
  EXPECT_EQ(p(vector_eq_vector({}, {})), "1=1");
  EXPECT_EQ(p(vector_geq_0({a, b})), "b>=0,a>=0");
  EXPECT_EQ(p(vector_geq_0({})), "1=1");
  EXPECT_EQ(p(*dot_product({a, b, c}, {b, c, d})), "c*d+b*c+a*b");
  EXPECT_FALSE(dot_product({}, {}));
  EXPECT_EQ(p(sum_vector({a, b})), "a+(b+0)");
  EXPECT_EQ(p(sum_vector({})), "0");
  EXPECT_EQ(p(vector_uminus({a})[0]), "-a");
  auto m = transpose({{a, b}, {c, d}});
  ASSERT_TRUE(m);
  EXPECT_EQ(p((*m)[0][1]), "c");
  EXPECT_EQ(transpose({Vec{}})->size(), 1u);
  EXPECT_FALSE(transpose({}));
  EXPECT_EQ(p(matrix_times_vector({{a, b}}, {c, d})[0]), "b*d+a*c");
  EXPECT_EQ(p(mk_omit_constraint({a, b}, {c, d}, {b})), "d=0,1=1");
}

}  // namespace
