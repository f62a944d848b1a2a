// Refutation and interpolation with uninterpreted functions: flattening,
// instance construction, saturation, the two interpolation paths and the
// assembly of interpolants across the sides.  Every interpolant is checked
// by z3.
#include "liuif.h"

#include "enric_simplify.h"
#include "liuif_flatten.h"
#include "liuif_split.h"
#include "linear_template.h"
#include "matrix.h"

#include "GlobalStore.h"
#include "interp_check.h"
#include "seeded_rng.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tamsel;
using namespace plat;
using interp_check::parse;

namespace {

std::string p(Term t) { return print_form(t); }

// Undoes what a test posted directly, before its store goes away.
struct UndoAll {
  Trail::Mark mark = Trail::mark();  // the trail when the test began
  ~UndoAll() { Trail::undo_to(mark); }
};

struct Liuif : interp_check::QueryTest {
  // The exception term's print form, or "" when none was raised.
  template <class F>
  std::string raised(F f) {
    try {
      f();
    } catch (const TermException& e) {
      return p(e.term);
    }
    return "";
  }
};

TEST_F(Liuif, FlatteningSharesAnApplicationWithinOneSide) {
  DefList defs;
  Term flat = flatten_terms(parse("[f(x) = 1, g(f(x), 2) =< f(x) + y, rat(1,2) < f(y)]"), defs);
  // Definitions in order of completion: x, f(x), g(..), y, f(y).
  ASSERT_EQ(defs.items.size(), 5u);
  const char* names[] = {"x", "f", "g", "y", "f"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(name_of(defs.items[i].name), names[i]);
  Term fx = defs.items[1].fresh;
  EXPECT_TRUE(identical(defs.items[2].args[0], fx));
  std::vector<Term> els;
  ASSERT_TRUE(list_elements(flat, els));
  EXPECT_TRUE(identical(arg(els[0], 0), fx));
  EXPECT_TRUE(identical(arg(arg(els[1], 1), 0), fx));
  EXPECT_EQ(p(arg(els[2], 0)), "1/2");
}

TEST_F(Liuif, FlatteningRejectsTermsThatAreNotLinear) {
  const char* cases[] = {"[x*y = 1]", "[f(x*y) = 1]", "[x / y = 1]", "[x / 0 = 1]", "[x = rat(1,0)]",
                         "[x + (y < z) = 1]"};
  for (const char* c : cases) {
    DefList defs;
    EXPECT_EQ(raised([&] { flatten_terms(parse(c), defs); }).rfind("flatten_term_uknown_input(", 0), 0u) << c;
  }
  DefList defs;
  EXPECT_EQ(raised([&] { flatten_terms(parse("[2*x = x/2, 1*2*x < (x + 1)*3]"), defs); }), "");
}

TEST_F(Liuif, InstancesInConstructionOrder) {
  DefList da, db;
  flatten_terms(parse("[f(a) = f(b)]"), da);
  flatten_terms(parse("[f(a) = 1, f(c) = 2]"), db);
  std::deque<Instance> first, second;
  mk_axiom_instances_one_side(da, first);
  mk_axiom_instances_one_side(db, first);
  mk_axiom_instances_two_sides(da, db, second);
  // One side of A (1), one side of B (1), prepended: B's first.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(identical(first[0].x, db.items[3].fresh));  // f(c), newest of B
  EXPECT_TRUE(identical(first[1].x, da.items[3].fresh));  // f(b), newest of A
  // The constant a, used on both sides, is one variable at once.
  EXPECT_TRUE(identical(da.items[0].fresh, db.items[0].fresh));
  // A x B: f(b) with f(c) and f(a), then f(a) with f(c) and f(a): four,
  // prepended.
  ASSERT_EQ(second.size(), 4u);
  EXPECT_TRUE(identical(second[3].x, da.items[3].fresh));
  EXPECT_TRUE(identical(second[3].y, db.items[3].fresh));
  EXPECT_TRUE(identical(second[0].x, da.items[1].fresh));
  EXPECT_TRUE(identical(second[0].y, db.items[1].fresh));
}

TEST_F(Liuif, PremisesRunFromTheLastArgument) {
  DefList d;
  flatten_terms(parse("[g(1, 2) = g(3, 4)]"), d);
  std::deque<Instance> is;
  mk_axiom_instances_one_side(d, is);
  ASSERT_EQ(is.size(), 1u);
  EXPECT_EQ(p(premise_term(is[0])), "4=2,3=1");
}

TEST_F(Liuif, Unsat) {
  struct Case {
    const char* f;
    bool unsat;
  };
  const Case cases[] = {
      {"[x < 0, x > 0]", true},
      {"[x =< 0]", false},
      {"[x =\\= 0]", false},                  // relation not accepted
      {"[f(x) = 1, f(y) = 2, x = y]", true},  // one instance refutes
      {"[f(x) = 1, f(y) = 2]", false},        // nothing applies
      {"[f(f(x)) = 1, f(x) = x, f(x) =< 0]", true},
      {"[f(x) = x, f(f(x)) =\\= x]", false},
      {"[f(x) = x, f(f(x)) > x]", true},     // needs two passes
      {"[x*y = 1, x < 0, x > 0]", false},     // not linear: answered as not refuted
      {"[X = 1, f(X) = 2, f(1) = 3]", true},  // query variables
      {"[]", false},
      {"[x / 0 = 1, x < 0, x > 0]", false},    // division by zero
      {"[rat(1,0) = x, x < 0, x > 0]", false},
      {"X", false},                           // not a list
      {"[x < 0, x > 0 | T]", false},          // a partial list
      {"[x < 0, foo, x > 0]", false},          // an element that is no constraint
      {"{[x < 0, x > 0]}", false},
  };
  for (auto& c : cases) EXPECT_EQ(unsat_liuif(parse(c.f)), c.unsat) << c.f;
}

TEST_F(Liuif, InterpolantsAreCheckedByZ3) {
  const char* cases[] = {
      "[x =< 0], [x >= 1]",                                      // linear only
      "[x = 1, f(x) = 1], [y = 1, f(y) = 2]",                    // across the sides
      "[f(x) = 1, f(y) = 2], [x = y]",                           // moved to A
      "[x = y], [f(x) = 1, f(y) = 2]",                           // moved to B
      "[x = 0, f(x) = z, f(0) =< 5], [f(0) = 1, z = 2]",        // a shared application
      "[f(a) = 1, a = b], [f(c) = 2, b = c]",                   // new shared term
      "[f(x) = x, y = f(f(x))], [y > x]",                       // nested applications
      "[g(a, b) = 1, a = c, b = d], [g(c, d) = 2]",             // binary: argument order
      "[x < 1, f(x) = 2, x > -1, y = x], [y = 0, f(0) >= 3]",
      "[X =< 0], [X >= 1]",                                      // query variables
      "[X = 1, f(X) = 1], [f(Y) = 2, Y = 1]",
      "[x < x], [y = 1]",                                        // A alone inconsistent
      "[f(x) = 1], [x = y, f(y) = 2, z = x, f(z) = 3]",
      "[f(x + 1) = 1, f(y) = 2], [x = y - 1]",                  // arguments that are sums
      "[f(X) = 1, f(Y) = 2], [X = Y, f(X) =< 5, f(Y) >= 0]",   // two shared applications
      "[f(a) = 1, f(b) = 2], [a = b, f(a) =< 5, f(b) >= 0]",
      "[h(a) = 1, a = b, c = 0], [h(b) = 2, c = 0]",
      "[f(a) = 1, a =< s, a >= t], [f(c) = 2, c >= s, c =< t]",  // templates differ
      "[f(a) = 1, a = s, f(t) = 3], [f(c) = 2, c = s, t = s]",
  };
  interp_check::Batch batch;
  for (const char* c : cases) {
    // Named copies, not structured bindings: the lambda below captures them.
    const auto ab = sides(c);
    const auto& a = ab.first;
    const auto& b = ab.second;
    std::ostringstream out;
    std::optional<Term> i;
    EXPECT_EQ(raised([&] { i = interpolate_liuif(a, b, out); }), "") << c;
    ASSERT_TRUE(i) << c;
    batch.add(a, b, *i);
  }
  batch.check();
}

TEST_F(Liuif, EndsWithoutAnInterpolant) {
  struct Case {
    const char* sides;
    const char* raised;  // "" when the computation just fails
  };
  const Case cases[] = {
      {"[x =< 0], [x >= 0]", "satisfiable_input"},
      {"[f(x) = 1], [f(y) = 2]", "satisfiable_input"},
      {"[X =< 0], [Y >= 1]", "satisfiable_input"},
      {"[x =\\= 0], [x = 0]", ""},
      {"[x * y = 1], [x = 0]", "flatten_term_uknown_input(_)"},
      {"[x = 1], [x = rat(2, 0)]", "flatten_term_uknown_input(_)"},
      {"[x < 0 | T], [x > 0]", ""},
      {"[x < 0], X", ""},
  };
  for (auto& c : cases) {
    // Named copies, not structured bindings: the lambda below captures them.
    const auto ab = sides(c.sides);
    const auto& a = ab.first;
    const auto& b = ab.second;
    std::ostringstream out;
    std::optional<Term> i = mk_atom("untouched");
    std::string r = raised([&] { i = interpolate_liuif(a, b, out); });
    if (std::string(c.raised).find('(') != std::string::npos)
      EXPECT_EQ(r.substr(0, r.find('(')), std::string(c.raised).substr(0, r.find('('))) << c.sides;
    else
      EXPECT_EQ(r, c.raised) << c.sides;
    if (!*c.raised) {
      EXPECT_FALSE(i) << c.sides;
    }
  }
}

TEST_F(Liuif, ACallLeavesNoBindingOrConstraintBehind) {
  auto [a, b] = sides("[X = 1, f(X) = 1], [f(Y) = 2, Y = 1]");
  Trail::Mark before = Trail::mark();
  std::ostringstream out;
  auto i = interpolate_liuif(a, b, out);
  ASSERT_TRUE(i);
  EXPECT_EQ(Trail::mark(), before);
  EXPECT_TRUE(is_var(term_variables(a)[0]));
  // The result stands on its own: no variable of it is bound.
  for (Term v : term_variables(*i)) EXPECT_TRUE(is_var(v));
}

TEST_F(Liuif, GroundQueriesAreSimplified) {
  // The two templates coincide: no disjunct, and 1*b+0 is cleaned to b.
  auto [a, b] = sides("[f(a) = 1, a = b], [f(c) = 2, b = c]");
  std::ostringstream out;
  auto i = interpolate_liuif(a, b, out);
  ASSERT_TRUE(i);
  EXPECT_EQ(p(*i), "f(b)=<1");
  // Templates that differ add T1 > T2 as a disjunct.
  auto [c, d] = sides("[f(a) = 1, a =< s, a >= t], [f(c) = 2, c >= s, c =< t]");
  i = interpolate_liuif(c, d, out);
  ASSERT_TRUE(i);
  EXPECT_TRUE(is_functor(*i, atoms::semicolon, 2)) << p(*i);
  EXPECT_FALSE(step(*i)) << p(*i);
}

// The Farkas condition as the matrix builders write it, read by the store:
// the reference that the numeric rows must reproduce constraint for
// constraint.  Each part is a side list with its multipliers; trivially
// true members are left out, as the numeric form leaves them out.
std::vector<Store::Constraint> condition_by_terms(const Vec& all, const std::vector<std::pair<Vec, Vec>>& parts,
                                                  const Vec& coeffs, Term free) {
  Matrix cols(all.size());
  Vec consts, mult, nonneg;
  for (auto& [side, m] : parts) {
    auto pt = partition_lt_le_eq(mk_list(std::span<const Term>(side)));
    Vec cs = pt->lt;
    cs.insert(cs.end(), pt->le.begin(), pt->le.end());
    cs.insert(cs.end(), pt->eq.begin(), pt->eq.end());
    auto rm = conj2matrix(all, cs);
    for (std::size_t i = 0; i < cs.size(); ++i)
      for (std::size_t j = 0; j < all.size(); ++j) cols[j].push_back(rm->rows[i][j]);
    consts.insert(consts.end(), rm->constants.begin(), rm->constants.end());
    mult.insert(mult.end(), m.begin(), m.end());
    nonneg.insert(nonneg.end(), m.begin(), m.begin() + static_cast<std::ptrdiff_t>(pt->lt.size() + pt->le.size()));
  }
  auto d = dot_product(mult, consts);
  Term cond = op2(",", vector_geq_0(nonneg),
                  op2(",", vector_eq_vector(matrix_times_vector(cols, mult), coeffs), op2("=<", d ? *d : mk_int(0L), free)));
  std::vector<Store::Constraint> out;
  for (auto& c : constraints_of(cond))
    if (!(Lin::is_constant(c.e) && c.e.constant == 0)) out.push_back(c);
  return out;
}

// "k*_N + ... + c rel 0" per constraint, for a readable failure.
std::string show(const std::vector<Store::Constraint>& cs) {
  static const char* rels[] = {"<", "=<", "=", ">=", ">", "=\\="};
  std::string s;
  for (auto& c : cs) {
    for (auto& [v, k] : c.e.coef) s += k.get_str() + "*_" + std::to_string(v) + " + ";
    s += c.e.constant.get_str() + " " + rels[static_cast<int>(c.rel)] + " 0; ";
  }
  return s;
}

TEST_F(Liuif, FarkasRowsAreTheConstraintsOfTheConditionTerms) {
  std::ostringstream out;
  QueryState q{Store::Solver{}, &out};
  UndoAll undo;
  struct Case {
    const char* a;     // the first side list
    const char* b;     // a second side list, or "" for one side
    const char* con;   // the constraint to imply (a template for one side)
  };
  const Case cases[] = {
      // Strict, non-strict and equality rows; a template over X and Y.
      {"[X =< Y, Y < 3, Z >= 1, X = Z + 1]", "", "A =< P*X + (Q*Y + R)"},
      {"[X > Y, 2*X + Y = 4, Y >= Z]", "", "P*X + (Q*Z + R) >= A"},
      // Only equality rows: no multiplier is bounded.
      {"[X = Y, Z = 2]", "", "A - 1 =< P*Y + R"},
      // No rows: the coefficients themselves must vanish.
      {"[]", "", "A =< P*X + R"},
      // A variable without rows but with a coefficient: a false constant.
      {"[X =< 1]", "", "A =< 3*Z + R"},
      // Two sides with numeric coefficients, as for an instance on one side.
      {"[X =< Y, A = Z + 1]", "[Y < Z, 2*A >= X]", "X >= Z"},
      {"[A = X]", "[]", "Y - A =< 2*X + 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b + " / " + c.con);
    Term t = parse("p(" + std::string(c.a) + ", " + (*c.b ? c.b : "[]") + ", " + c.con + ", [X, Y, Z, A])");
    Vec a_list, b_list, all;
    list_elements(arg(t, 0), a_list);
    list_elements(arg(t, 1), b_list);
    list_elements(arg(t, 3), all);
    auto index = position_index(all);
    auto ra = side_rows(index, a_list);
    auto rb = side_rows(index, b_list);
    ASSERT_TRUE(ra && rb);
    Vec ma = fresh_vars(a_list.size()), mb = fresh_vars(b_list.size());
    std::vector<Store::Constraint> numeric, by_terms;
    if (*c.b) {
      auto row = num_row(index, arg(t, 2));
      auto ref = pred2coeffs(all, arg(t, 2));
      ASSERT_TRUE(row && ref);
      std::vector<std::pair<std::size_t, Lin::Expr>> coeffs;
      for (auto& [j, k] : row->coef) coeffs.emplace_back(j, Lin::constant(k));
      for (auto& c : farkas_constraints(all.size(), {{&*ra, &ma}, {&*rb, &mb}}, coeffs, Lin::constant(row->constant)))
        numeric.push_back(Store::as_constraint(c));
      by_terms = condition_by_terms(all, {{a_list, ma}, {b_list, mb}}, ref->coeffs, ref->constant);
    } else {
      auto form = linear_template_form(index, arg(t, 2));
      auto ref = parse_linear_template(all, arg(t, 2));
      ASSERT_TRUE(form && ref);
      EXPECT_TRUE(form->linear);
      for (auto& c : farkas_constraints(all.size(), {{&*ra, &ma}}, form->coeffs, form->free))
        numeric.push_back(Store::as_constraint(c));
      by_terms = condition_by_terms(all, {{a_list, ma}}, ref->coeffs, ref->free);
    }
    EXPECT_EQ(show(numeric), show(by_terms));
    ASSERT_EQ(numeric.size(), by_terms.size());
    for (std::size_t i = 0; i < numeric.size(); ++i) {
      EXPECT_TRUE(numeric[i].e == by_terms[i].e) << i;
      EXPECT_EQ(numeric[i].rel, by_terms[i].rel) << i;
    }
  }
  // A template whose coefficient is a product of two unknowns is not
  // linear: it is flagged, and its terms are what the store rejects.
  Term t = parse("p(A =< P*Q*X + R, [X, A])");
  Vec all;
  list_elements(arg(t, 1), all);
  auto form = linear_template_form(position_index(all), arg(t, 0));
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->linear);
  EXPECT_FALSE(linear_template_form(position_index(all), parse("foo")));
}

TEST_F(Liuif, AssemblyGuardsRaiseErrorTerms) {
  std::ostringstream out;
  QueryState q{Store::Solver{}, &out};
  UndoAll undo;
  // An instance whose first application is B's and second A's is never
  // built; handing one over is an error, not a silent move to A.
  Term x = new_var(), y = new_var(), bx = new_var(), ay = new_var();
  VarSets sets{{y, ay}, {x, bx}, {x, y, bx, ay}, {}};
  std::vector<Instance> insts{Instance{{{bx, ay}}, x, y, intern("f"), 1}};
  DefList nd;
  EXPECT_EQ(raised([&] { split_axiom_instances(q, insts, sets, {op2("=", y, mk_int(1L))}, {op2("=", x, mk_int(2L))}, nd, {}); }),
            "split_axiom_instances(b_local_first)");
  SplitContext ctx{};
  EXPECT_EQ(raised([&] { mk_intermediate_split(q, x, y, ctx, 'c'); }), "mk_intermediate_split(unknown_side(c))");
  EXPECT_EQ(raised([&] { list2tuple({}); }), "list2tuple(empty_list)");
}

TEST_F(Liuif, TemplatePolynomialIsTheOneOfItsTerm) {
  UndoAll undo;
  const Term x = new_var(), y = new_var(), z = new_var();
  const Term three = mk_int(3L);
  bind(z, three);  // a bound variable is read as its value
  const Vec lists[] = {{}, {x}, {y, x}, {x, y, x}, {x, z}};
  for (const Vec& xs : lists) {
    CommonExp c = common_exp_over(xs);
    EXPECT_TRUE(template_poly(c, xs).terms == term_poly(c.t, false).terms) << p(c.t);
  }
}

TEST_F(Liuif, PrintsTheInstancesWhenAsked) {
  store_put(Scope::user, intern("print_instances"), mk_int(1L));
  struct Case {
    const char* sides;
    const char* lines;
  };
  const Case cases[] = {
      // An A-local instance prints its premise with the applications.
      {"[f(x) = 1, f(y) = 2], [x = y]", "if(y=x)-then(f(y)=f(x))\n"},
      // A B-local one prints nothing.
      {"[x = y], [f(x) = 1, f(y) = 2]", ""},
      // One across the sides prints the new shared term.
      {"[f(a) = 1, a = b], [f(c) = 2, b = c]", "if([a=1*b+0])-then(f(a)=f(1*b+0))\n"},
  };
  for (auto& c : cases) {
    // Named copies, not structured bindings: the lambda below captures them.
    const auto ab = sides(c.sides);
    const auto& a = ab.first;
    const auto& b = ab.second;
    std::ostringstream out;
    ASSERT_TRUE(interpolate_liuif(a, b, out)) << c.sides;
    EXPECT_EQ(out.str(), c.lines) << c.sides;
  }
  store_put(Scope::user, intern("print_instances"), mk_int(2L));
  auto [a, b] = sides("[f(x) = 1, f(y) = 2], [x = y]");
  std::ostringstream out;
  ASSERT_TRUE(interpolate_liuif(a, b, out));
  EXPECT_EQ(out.str(), "");
}

TEST_F(Liuif, DeepInputsDoNotExhaustTheStack) {
  const int depth = 50000;
  // x + (x + (... + x)) > 0 with x < 0.
  Term x = mk_atom("x");
  Term sum = x;
  for (int i = 1; i < depth; ++i) sum = op2("+", x, sum);
  Term f = mk_list(std::vector<Term>{op2(">", sum, mk_int(0L)), op2("<", x, mk_int(0L))});
  EXPECT_TRUE(unsat_liuif(f));

  // An application nested through distinct symbols on A's side.
  Term app = x;
  for (int i = 0; i < depth; ++i) app = mk_compound(("g" + std::to_string(i)).c_str(), {app, mk_int(static_cast<long>(i))});
  Term a = mk_list(std::vector<Term>{op2("=", app, mk_int(1L)), op2("<", x, mk_int(0L))});
  Term b = mk_list(std::vector<Term>{op2(">=", x, mk_int(0L))});
  std::ostringstream out;
  auto i = interpolate_liuif(a, b, out);
  ASSERT_TRUE(i);
  EXPECT_EQ(p(*i), "x<0");
}

TEST_F(Liuif, EnricSimplify) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"(x =< 3 ; 1 =< 0)", "x=<3"},
      {"(1 =< 1, (rat(0,1)*y + x =< 2))", "x=<2"},
      {"(1 =< 1 ; x =< 2)", "1=<1;x=<2"},
      {"(x =< rat(1,1) * y + rat(0,1), 1 =< 1)", "x=<y"},
      {"(1 =< 0 ; (f(0 + a) = rat(1,1)*b, 1 =< 1))", "f(a)=b"},
      {"x * rat(0,1) + 1 =< 1", "0+1=<1"},  // the integer 0 only goes at the next step
      {"1 + 0 =< 1", "1=<1"},
  };
  for (auto& c : cases) {
    Term t = parse(c.in);
    Term r = enric_simplify(t);
    if (std::string(c.out) == "0+1=<1") {
      EXPECT_EQ(p(*step(t)), c.out);
      EXPECT_EQ(p(r), "1=<1");
    } else {
      EXPECT_EQ(p(r), c.out) << c.in;
    }
  }
  // One step at a time: the root first, then the leftmost place.
  Term twice = *step(*step(parse("(1 =< 1, (rat(0,1)*y + x =< 2))")));
  EXPECT_EQ(p(twice), "0+x=<2");
  EXPECT_FALSE(step(parse("rat(1,1)")));
}

// The steps one by one, as the rules are stated.
Term by_steps(Term t) {
  while (auto s = step(t)) t = *s;
  return t;
}

TEST_F(Liuif, EnricSimplifyEndsWhereTheStepsEnd) {
  // The order matters: the inner sum becomes rat(0,1), which the product by
  // rat(1,1) keeps when the outer rule goes first, and turns into the
  // integer 0 when the sum is simplified first.
  for (const char* in : {"((rat(0,1) + rat(0,1)) * rat(1,1)) * y =< 1", "(rat(0,1) + rat(0,1)) * rat(1,1) =< 1",
                         "((1 =< 0 ; 1 =< 0), 1 =< 1 + 0 * rat(1,1))", "f(0 + rat(0,1) * rat(1,1), x) + 0 =< 1"}) {
    Term t = parse(in);
    EXPECT_EQ(p(enric_simplify(t)), p(by_steps(t))) << in;
  }
  // Random terms over the rules' shapes, with shared subterms.
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    SeededRng r(seed, 29);
    Vec made;
    auto leaf = [&]() -> Term {
      switch (r.below(8)) {
        case 0: return mk_int(0L);
        case 1: return mk_int(1L);
        case 2: return mk_rat(0);
        case 3: return mk_rat(1);
        case 4: return op2("=<", mk_int(1L), mk_int(1L));
        case 5: return op2("=<", mk_int(1L), mk_int(0L));
        case 6: return mk_atom("x");
        default: return mk_atom("y");
      }
    };
    const char* ops[] = {",", ";", "+", "*", "=<", "f"};
    for (int k = 0; k < 30; ++k) {
      auto pick = [&]() { return made.empty() || r.chance(30) ? leaf() : made[static_cast<std::size_t>(r.below(static_cast<int>(made.size())))]; };
      Term a = pick();
      Term b = pick();
      made.push_back(mk_compound(ops[r.below(6)], {a, b}));
    }
    Term t = made.back();
    ASSERT_EQ(p(enric_simplify(t)), p(by_steps(t))) << "seed " << seed << ": " << p(t);
  }
}

TEST_F(Liuif, EnricSimplifyOfDeepAndSharedTerms) {
  // 100,000 nested applications with a zero summand at the bottom, on a
  // small stack.
  smallstack::run([] {
    const Term zero = mk_rat(0), s = mk_atom("s");
    Term t = op2("+", zero, s);
    for (int i = 0; i < 100000; ++i) t = mk_compound("f", {t});
    const Term bound = mk_int(0L);
    Term r = enric_simplify(op2("=<", t, bound));
    for (int i = 0; i <= 100000; ++i) r = arg(r, 0);  // under =< and the applications
    EXPECT_EQ(p(r), "s");
  });
  // Each level holds the one below twice, under a zero factor and a unit
  // one: a tree of 2^200 nodes in 600 cells.
  Term t = mk_atom("s");
  const Term zero = mk_rat(0), one = mk_rat(1);
  for (int i = 0; i < 200; ++i) {
    const Term dropped = op2("*", zero, t);
    const Term kept = op2("*", one, t);
    const Term sum = op2("+", dropped, kept);
    t = mk_compound("f", {sum});
  }
  Term r = enric_simplify(t);
  for (int i = 0; i < 200; ++i) r = arg(r, 0);
  EXPECT_EQ(p(r), "s");
}

}  // namespace
