// Predicates that no query calls: the cut-constraint systems (checked by
// posting them with and without a Farkas certificate), the integer
// saturation variant, the projection entry that ends in an undefined
// predicate, the congruence-map printer and the debug output.
#include "debug.h"
#include "li.h"
#include "linear_template.h"
#include "matrix.h"
#include "ostrel_utils.h"
#include "liuif.h"
#include "uf_printing.h"

#include "GlobalStore.h"
#include "Print.h"
#include "Trail.h"
#include "interp_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace tamsel;
using namespace plat;
using interp_check::parse;

namespace {

// The query state writes the solver's messages into out. SolvingHelpers checks the trace text
// there, and ValuesFromTheSolver checks that it stays empty.
struct Uncalled : interp_check::QueryTest {
  std::ostringstream out;
  QueryState q{Store::Solver{}, &out};
};

}  // namespace

// The system has a solution exactly when the two lists are inconsistent.
TEST_F(Uncalled, CutConstraintHasASolutionExactlyForInconsistentSides) {
  struct Case {
    const char* ab;
    bool solvable;
  } cases[] = {
      {"[X=<0],[X>=1]", true},
      {"[X+Y=<2],[X>=2,Y>=1]", true},
      {"[X=<0],[X=<1]", false},
      {"[X=<0],[Y>=1]", false},
  };
  for (const Case& c : cases) {
    auto [a, b] = sides(c.ab);
    auto cut = prepare_cut_constraint(a, b, term_variables(a));
    ASSERT_TRUE(cut.has_value()) << c.ab;
    // Six constraints in every case, including the one with two elements in B, so the system's
    // size does not follow the list lengths.
    EXPECT_EQ(cut->cs.size(), 6u);
    // [X=<0],[Y>=1] are consistent together because X and Y are unrelated, so that system has no
    // solution.
    EXPECT_EQ(can_post(q, list2tuple(cut->cs)), c.solvable) << c.ab;
  }
  // A data variable outside both lists has the coefficient 0.
  auto [a, b] = sides("[X=<0],[X>=1]");
  Term z = new_var();
  // The data variables are given explicitly here; z occurs in neither list, so the second data
  // coefficient prints as 0.
  auto cut = prepare_cut_constraint(a, b, {term_variables(a)[0], z});
  EXPECT_EQ(print_form(cut->data_coeffs[1]), "0");
  // A list element that is not a constraint gives no system.
  EXPECT_FALSE(prepare_cut_constraint(parse("[f(x)]"), b, {}).has_value());
}

TEST_F(Uncalled, ConjunctiveCutsCombineWithB) {
  // With m1 = 1 and m2 = 0 the products are linear: the first cut alone
  // must refute B.
  auto fixed = [&](const char* ab) {
    auto [a, b] = sides(ab);
    auto p = prepare_cut_constraint_conjunctive(a, b, term_variables(a));
    EXPECT_TRUE(p.has_value());
    EXPECT_TRUE(unify(p->m1, mk_int(1L)));
    EXPECT_TRUE(unify(p->m2, mk_int(0L)));
    return can_post(q, list2tuple(p->cs));
  };
  EXPECT_TRUE(fixed("[X=<0],[X>=1]"));
  EXPECT_FALSE(fixed("[X=<0],[X=<5]"));
}

TEST_F(Uncalled, SaturationOverTheIntegers) {
  // a is in [0, 1) and b = 0: over the rationals a = b is not entailed, over
  // the integers it is, so f(a) = f(b) is applied; f(a) = f(c) is not.
  Term a = new_var(), b = new_var(), c = new_var(), fa = new_var(), fb = new_var(), fc = new_var();
  ASSERT_TRUE(post_term(q, op2(">=", a, mk_int(0L))));
  ASSERT_TRUE(post_term(q, op2("<", a, mk_int(1L))));
  ASSERT_TRUE(post_term(q, op2("=", b, mk_int(0L))));
  Atom f = intern("f");
  // The first instance links a with b and fa with fb under f; the second links a with c. Only the
  // a = b premise follows from a in [0, 1) and b = 0, and only when integers are assumed.
  std::vector<Instance> insts{{{{a, b}}, fa, fb, f, 1}, {{{a, c}}, fa, fc, f, 1}};
  disj_apply_axiom_instances(insts, q);
  EXPECT_FALSE(can_post(q, op2("<", fa, fb)));
  EXPECT_TRUE(can_post(q, op2("<", fa, fc)));
}

TEST_F(Uncalled, ProjectionEntryIsUndefined) {
  auto [a, b] = sides("[X=<Y],[Y=<0]");
  try {
    fast_interpolate_li(q, a, b);
    FAIL() << "no exception";
  } catch (const TermException& e) {
    // The error term names the procedure interpolate_projections/3 with arity 3 and the entry that
    // called it.
    EXPECT_EQ(print_form(e.term), "error(existence_error(procedure,interpolate_projections/3),fast_interpolate_li)");
  }
}

TEST_F(Uncalled, CongruenceMapAndDebugOutput) {
  Term map = parse(
      "[symbol(f,1)-info(rules([rule(head(f(x)),tail(v1))]),axioms([axiom(goal(v1=v2),cond(x=y))])),"
      "symbol(g,0)-info(rules([]),axioms([]))]");
  std::ostringstream os;
  // Each symbol prints as name/arity; a rule prints tail before head, and an axiom prints cond
  // before goal. Symbol g with empty lists still gets both headers.
  print_congruence_map(map, os);
  EXPECT_EQ(os.str(),
            "Congruence map:\nFunction symbol f/1:\nDefs:\n\tv1 -> f(x)\nAxioms:\n\tx=y -> v1=v2\n"
            "Function symbol g/0:\nDefs:\nAxioms:\n");
  std::ostringstream dbg;
  Term t = parse("x=1");
  dformat("value ~p\n", {&t, 1}, dbg);
  dprint(t, dbg);
  // With no debug flag in the store, neither call writes anything.
  EXPECT_EQ(dbg.str(), "");
  store_put(Scope::user, intern("debug"), mk_int(1L));
  dformat("value ~p\n", {&t, 1}, dbg);
  dprint(t, dbg);
  // Once the user-scope debug value is 1, ~p is replaced by the term, and dprint writes the term
  // with no newline.
  EXPECT_EQ(dbg.str(), "value x=1\nx=1");
}

namespace {

std::string list_text(const Vec& v) { return print_form(mk_list(v)); }

Vec elems(const std::string& text) {
  Vec v;
  list_elements(parse(text), v);
  return v;
}

}  // namespace

TEST_F(Uncalled, Normalisation) {
  // filter_preds splits = and =:= into a pair of bounds and drops =\= (y=\=2 is gone).
  // filter_preds_eq_neq instead turns y=\=2 into an integer disjunction, y+1=<2 ; y>=2+1, keeping
  // list order.
  EXPECT_EQ(list_text(filter_preds(elems("[x=1,y=\\=2,z=:=3,w<4]"))), "[x=<1,x>=1,z=<3,z>=3,w<4]");
  EXPECT_EQ(list_text(filter_preds_eq_neq(elems("[y=\\=2,x=1]"))), "[(y+1=<2;y>=2+1),x=<1,x>=1]");
  // orient_preds makes each relation =<, taking 1 off for strictness: x<1 becomes x=<1-1 and x>y
  // becomes y=<x-1. qr_orient_preds keeps < and only flips >= and >.
  EXPECT_EQ(list_text(orient_preds(elems("[x<1,x>=y,x>y,x=<2]"))), "[x=<1-1,y=<x,y=<x-1,x=<2]");
  EXPECT_EQ(list_text(qr_orient_preds(elems("[x<1,x>=y,x>y]"))), "[x<1,y=<x,y<x]");
  struct Bad {
    Term (*f)(Term);
    const char* in;
    const char* error;
  } bad[] = {
      {orient_pred, "x=1", "bad_normalization_input(x=1)"},
      {qr_orient_pred, "x=\\=1", "qr_orient_bad_normalization_input(x=\\=1)"},
      {negate, "f(x)", "negate(f(x))"},
  };
  // Each function throws for input it does not handle; the thrown term wraps the input under a
  // name of its own, checked below.
  for (const Bad& b : bad) {
    try {
      b.f(parse(b.in));
      ADD_FAILURE() << b.in;
    } catch (const TermException& e) {
      EXPECT_EQ(print_form(e.term), b.error);
    }
  }
  Vec nat = normalize2inequalities(elems("[X>=1]"), "nat");
  ASSERT_EQ(nat.size(), 2u);
  // Under "nat" the bound [X>=1] yields two elements, and both have X as their second operand: the
  // extra one bounds X from below by 0.
  EXPECT_TRUE(identical(arg(nat[1], 1), arg(nat[0], 1)));  // 0 =< X for its variable
  EXPECT_EQ(list_text(normalize2inequalities(elems("[x>1]"), "rat")), "[1<x]");
  // The denominators 2 and 3 give the factor 6, and strict < becomes =< with 1 taken off the right
  // side before scaling.
  EXPECT_EQ(print_form(scale_pred(parse("rat(1,2)*x<rat(1,3)"))), "6*(1/2*x)=<6*(1/3-1)");
  EXPECT_EQ(lcm(4, 6), 12);
  EXPECT_EQ(print_form(negate(parse("x=y"))), "x<y;x>y");
  EXPECT_EQ(print_form(negate_int(parse("x=<y"))), "x>=y+1");
}

TEST_F(Uncalled, MonomialsOfASum) {
  Term c = parse("p(X-Y=<3,X)");
  std::vector<std::pair<Term, Term>> m;
  try {
    m = fast_pred2coeffs(arg(c, 0));
  } catch (const TermException& e) {
    FAIL() << print_form(e.term);
  }
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(identical(m[0].first, arg(c, 1)));
  EXPECT_EQ(print_form(m[0].second), "1");
  // The constant is moved to the left: X - Y - 3 =< 0 gives X:1, Y:-1 and the key free with -3.
  EXPECT_EQ(print_form(m[1].second), " -1");  // the print form of a negative number
  EXPECT_EQ(print_form(m[2].first) + " " + print_form(m[2].second), "free  -3");
  // The free number met again, on the right side.
  try {
    // The constant 2 on the left has already filled free, so reading 3 on the right finds the key
    // taken, and the error names free and the first value, 2.
    fast_pred2coeffs(parse("X+2=<3"));
    ADD_FAILURE() << "no exception";
  } catch (const TermException& e) {
    EXPECT_EQ(print_form(e.term), "parse_tmpl_sum(map_contains(free,2))");
  }
}

TEST_F(Uncalled, VectorsAndTemplates) {
  Vec u = elems("[a,b]"), w = elems("[c,d]");
  // Conjunctions are built from the last element back, so [a,b] gives b=0,a=0. Two empty vectors
  // give the trivially true 1=1.
  EXPECT_EQ(print_form(vector_eq_0(u)), "b=0,a=0");
  EXPECT_EQ(print_form(vector_lt_vector(u, w)), "b<d,a<c");
  EXPECT_EQ(print_form(vector_leq_vector({}, {})), "1=1");
  EXPECT_EQ(list_text(vector_diff(u, w)), "[a-c,b-d]");
  EXPECT_EQ(list_text(vector_scal_product(mk_int(2L), u)), "[2*a,2*b]");
  Matrix m{u, w};
  // Row i of m times [x,y] equals element i of [1,2]; these rows, too, come out in reverse.
  EXPECT_EQ(print_form(matrix_times_vector_eq_vector(m, elems("[x,y]"), elems("[1,2]"))), "d*y+c*x=2,b*y+a*x=1");
  Matrix s = matrix_sum(m, matrix_scal_product(mk_int(3L), m));
  EXPECT_EQ(list_text(s[1]), "[c+3*c,d+3*d]");
  Matrix fresh = matrix_create(2, 3);
  // matrix_create gives 2 × 3 distinct fresh variables, since the six are counted across both
  // rows.
  EXPECT_EQ(term_variables(std::vector<Term>{mk_list(fresh[0]), mk_list(fresh[1])}).size(), 6u);
  EXPECT_EQ(print_form(*scal_product(u, w)), "b*d+a*c");
  Term t = parse("p(X,Y,[A=<P1*X+P0,B>=Y])");
  Vec vs{arg(t, 0), arg(t, 1)};
  Vec cons;
  list_elements(arg(t, 2), cons);
  std::optional<std::vector<LinearTemplate>> ts;
  try {
    ts = parse_linear_templates(vs, cons);
  } catch (const TermException& e) {
    FAIL() << print_form(e.term);
  }
  ASSERT_TRUE(ts.has_value());
  EXPECT_EQ(ts->size(), 2u);
  // A constraint that is no template gives no result at all, not a shorter list.
  EXPECT_FALSE(parse_linear_templates(vs, elems("[foo]")).has_value());
}

TEST_F(Uncalled, TermsAndLists) {
  EXPECT_EQ(list_text(tuple2list(parse("(a,(b,c))"))), "[a,b,c]");
  // tuple2list follows only the right nesting of commas; tuple2flatlist also flattens left-nested
  // pairs. A single term becomes a list of one.
  EXPECT_EQ(list_text(tuple2flatlist(parse("((a,b),(c,d))"))), "[a,b,c,d]");
  EXPECT_EQ(list_text(tuple2list(parse("a"))), "[a]");
  EXPECT_EQ(print_form(list2constraint({})), "1=1");
  EXPECT_EQ(print_form(subst(parse("f(g(a),a,b)"), parse("a"), parse("z"))), "f(g(z),z,b)");
  EXPECT_EQ(var_count(parse("f(X,Y,X)")), 2u);
  Vec l = elems("[a,b]");
  EXPECT_TRUE(member_nb(parse("b"), l));
  EXPECT_EQ(list_text(merge_nb(l, elems("[b,c]"))), "[a,b,c]");
  EXPECT_TRUE(sublist_nb(elems("[b]"), l));
  EXPECT_FALSE(members(elems("[c]"), l));
  // interleave puts one element of the second list after each element of the first until the
  // second runs out: a, x, then b, c.
  EXPECT_EQ(list_text(interleave(elems("[a,b,c]"), elems("[x]"))), "[a,x,b,c]");
  init_counter("k");
  increment("k");
  // increment returns the new value, so the second call after init_counter gives 2.
  EXPECT_EQ(increment("k"), 2);
}

TEST_F(Uncalled, SolvingHelpers) {
  Term x = new_var();
  Vec lo{op2(">=", x, mk_rat(mpq_class(1, 2)))};
  Vec hi{op2("<", x, mk_int(1L))};
  EXPECT_TRUE(sat(q, lo));
  EXPECT_TRUE(unsat(q, {op2(">", x, mk_int(1L)), op2("<", x, mk_int(0L))}));
  EXPECT_TRUE(entails(q, lo, op2(">", x, mk_int(0L))));
  // x > 0 is entailed by lo only while lo is posted; entails left nothing behind, so here x > 0 is
  // not valid.
  EXPECT_FALSE(valid(q, op2(">", x, mk_int(0L))));  // the trials left nothing posted
  EXPECT_TRUE(blackbox([&] { return unify(x, mk_int(3L)); }));
  // blackbox ran a goal that binds x, yet x is still unbound afterwards.
  EXPECT_TRUE(is_var(deref(x)));
  ignore([] { return false; });
  EXPECT_EQ(list_text(zeros(2)), "[0,0]");
  EXPECT_EQ(list_text(scale_list(mk_int(2L), elems("[a]"))), "[2*a]");
  // Over the rationals x lies in [1/2, 1) and y in [2.5, 3]: the integer
  // search finds no x but y = 3.
  Term y = new_var();
  ASSERT_TRUE(post_term(q, op2(">=", y, mk_rat(mpq_class(5, 2)))));
  ASSERT_TRUE(post_term(q, op2("=<", y, mk_int(3L))));
  // y lies in [5/2, 3], so 3 is its only integer value, and it gets bound.
  EXPECT_TRUE(find_int_val(q, {y}));
  EXPECT_EQ(print_form(deref(y)), "3");
  ASSERT_TRUE(inject_constraints(q, {lo[0], hi[0]}));
  EXPECT_FALSE(find_int_val(q, {x}));
  // Each call writes a line on entry; the failing call also writes an empty line and then its
  // failure notice.
  EXPECT_EQ(out.str(), "in find_int_val\nin find_int_val\n\nfind_int_val/1 fails\n");
}

namespace {

// If the term is not a number, the failure is recorded and the default rational, 0, is returned so
// the test can go on.
mpq_class num(Term t) {
  mpq_class q;
  EXPECT_TRUE(number_value(t, q)) << print_form(t);
  return q;
}

// Returns the printed error term of f, or "no exception" when f returns normally.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const TermException& e) {
    return print_form(e.term);
  }
  return "no exception";
}

}  // namespace

// Every reading of a constraint over [X, Y] gives the same row, and the row
// read back as coeffs.[X,Y] rel constant is equivalent to the constraint in
// the store.
TEST_F(Uncalled, CoefficientReading) {
  struct Case {
    const char* c;
    mpq_class x, y, k;  // the row and its constant
    // Each row is read in the form coeffs.[X,Y] rel constant. For example, 2*X+Y/2>=1 becomes -2X
    // - Y/2 =< -1, and -Y+4=X becomes -X - Y = -4.
    bool fast;          // within the sums the fast reader takes
  } cases[] = {
      {"X-Y=<3", 1, -1, 3, true},
      {"X<2*Y+1", 1, -2, 1, false},
      {"-Y+4=X", -1, -1, -4, true},
      {"2*X+Y/2>=1", -2, mpq_class(-1, 2), -1, false},
  };
  for (const Case& c : cases) {
    Term t = parse("p(X,Y," + std::string(c.c) + ")");
    Vec xs{arg(t, 0), arg(t, 1)};
    Term con = arg(t, 2);
    auto row = pred2coeffs(xs, con);
    ASSERT_TRUE(row.has_value()) << c.c;
    auto coeffs = coeffs_from_pred(xs, con);
    ASSERT_TRUE(coeffs.has_value()) << c.c;
    EXPECT_EQ(num((*coeffs)[0]), c.x) << c.c;
    EXPECT_EQ(num((*coeffs)[1]), c.y) << c.c;
    EXPECT_EQ(num(*get_coeff(con, xs[1])), c.y) << c.c;
    EXPECT_EQ(num(*get_const(con)), c.k) << c.c;
    // A variable absent from the constraint has coefficient 0, not a missing value.
    EXPECT_EQ(num(*get_coeff(con, new_var())), 0) << c.c;
    if (c.fast) {
      auto [fc, fk] = fast_take_coeffs_from_map(xs, fast_pred2coeffs(con));
      EXPECT_EQ(num(fc[0]), c.x) << c.c;
      EXPECT_EQ(num(fc[1]), c.y) << c.c;
      EXPECT_EQ(num(fk), c.k) << c.c;
    }
    // Any relation other than Lt and Le is rebuilt as =, which covers the equality case.
    const char* rel = row->rel == Store::Rel::Lt ? "<" : row->rel == Store::Rel::Le ? "=<" : "=";
    Term back = op2(rel, *dot_product(*coeffs, xs), row->constant);
    EXPECT_TRUE(entails(q, {con}, back) && entails(q, {back}, con)) << c.c;
  }
  // A conjunction read as a matrix.
  Term g = parse("p(X,Y,{X-Y=<3,(X>=1,Y=2)})");
  auto m = command2matrix({arg(g, 0), arg(g, 1)}, arg(g, 2));
  ASSERT_TRUE(m.has_value());
  // Each element gives one row. Row 1 is X>=1 read as -X =< -1, which gives the -1; row 2 is Y=2,
  // which gives the constant 2.
  ASSERT_EQ(m->rows.size(), 3u);
  EXPECT_EQ(num(m->rows[1][0]), -1);
  EXPECT_EQ(num(m->constants[2]), 2);
  EXPECT_FALSE(command2matrix({}, parse("(1=<2,foo)")).has_value());
  // The parts of the fast reader one by one.
  Term s = parse("p(X,Y,X-(Y-3))");
  CoeffMap map;
  // With sign -1, X-(Y-3) is read as -X + Y - 3, so free holds -3, and taking the coefficients
  // moves it right as the constant 3.
  my_parse_exp(arg(s, 2), -1, map);
  auto [sc, sk] = fast_take_coeffs_from_map({arg(s, 0), arg(s, 1)}, map);
  EXPECT_EQ(num(sc[0]), -1);
  EXPECT_EQ(num(sc[1]), 1);
  EXPECT_EQ(num(sk), 3);
  // Taking only X leaves Y in the map unused, which is an error; reading X again into a map that
  // already holds X collides. rfind(..., 0) == 0 checks only the prefix of the error.
  EXPECT_EQ(error_of([&] { fast_take_coeffs_from_map({arg(s, 0)}, map); }).rfind("flatten_term_uknown_input(", 0), 0u);
  EXPECT_EQ(error_of([&] { my_parse_exp(arg(s, 0), 1, map); }).rfind("parse_tmpl_sum(map_contains(", 0), 0u);
  // Terms.
  Term e = parse("p(X,Y,2*X-(Y-5)/2)");
  EXPECT_EQ(num(term_get_coeff(arg(e, 2), arg(e, 0))), 2);
  // 2*X-(Y-5)/2 is 2X - Y/2 + 5/2, so Y has -1/2 and the constant is 5/2; X*X is not linear and
  // raises the error.
  EXPECT_EQ(num(term_get_coeff(arg(e, 2), arg(e, 1))), mpq_class(-1, 2));
  EXPECT_EQ(num(term_get_const(arg(e, 2))), mpq_class(5, 2));
  EXPECT_EQ(error_of([&] { term_get_const(parse("p(X,X*X)")); }).rfind("flatten_term_uknown_input(", 0), 0u);
}

TEST_F(Uncalled, SignsAndDifferences) {
  struct Case {
    Term (*f)(Term);
    const char* in;
    const char* out;
  } cases[] = {
      {mk_geq_0, "x=<y", "y-x>=0"},
      {mk_geq_0, "x>=2", "x-2>=0"},
      {mk_geq_0, "x<y", "y-1-x>=0"},
      {neg_sign, "-(x+1)", "x+1"},
      {neg_sign, "x*y", "-(x*y)"},
  };
  for (const Case& c : cases) EXPECT_EQ(print_form(c.f(parse(c.in))), c.out) << c.in;
  // neg_sign removes a leading unary minus, wraps any other term in one, and negates a number
  // directly, so rat(-1,2) gives 1/2 and 0.1 gives -1/10.
  EXPECT_EQ(num(neg_sign(parse("3"))), -3);
  EXPECT_EQ(num(neg_sign(parse("rat(-1,2)"))), mpq_class(1, 2));
  EXPECT_EQ(num(neg_sign(parse("0.1"))), mpq_class(-1, 10));
  EXPECT_EQ(error_of([] { mk_geq_0(parse("x=1")); }), "bad_normalization_input(x=1)");
  // The lists are paired element by element up to the shorter one: 1-3 = -2 and 1/2-1 = -1/2,
  // while 7 is dropped.
  Vec d = my_diff_coeffs(elems("[1,rat(1,2),7]"), elems("[3,1]"));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(num(d[0]), -2);
  EXPECT_EQ(num(d[1]), mpq_class(-1, 2));
  EXPECT_EQ(error_of([] { my_diff_coeffs(elems("[a]"), elems("[1]")); }), "flatten_term_uknown_input(a)");
}

// Values read from the solver are a solution of the store and bind nothing;
// the bound read for a variable is entailed by the store.
TEST_F(Uncalled, ValuesFromTheSolver) {
  Term t = parse("p(X,Y,Z,W,[X>=rat(1,2),X<1,X+Y=3,Y>Z,W=<4])");
  Vec vs{arg(t, 0), arg(t, 1), arg(t, 2), arg(t, 3)};
  Vec cs;
  list_elements(arg(t, 4), cs);
  ASSERT_TRUE(inject_constraints(q, cs));
  Term fresh = new_var();
  vs.push_back(fresh);
  // The fresh variable occurs in no constraint and gets 0; no variable is bound by the reading.
  Vec vals = get_solution(q, vs);
  ASSERT_EQ(vals.size(), 5u);
  Vec eqs;
  for (std::size_t i = 0; i < vs.size(); ++i) eqs.push_back(op2("=", vs[i], vals[i]));
  EXPECT_TRUE(sat(q, eqs)) << list_text(vals);
  EXPECT_EQ(num(vals[4]), 0);
  EXPECT_TRUE(is_var(deref(vs[0])));
  EXPECT_EQ(count_integer(elems("[1,rat(1,2),rat(4,2),2.0,a]")), 2u);
  struct Bound {
    std::size_t var;
    const char* rel;  // nullptr: no bound of its own
  } bounds[] = {{0, ">="}, {3, "=<"}, {4, nullptr}};
  for (const Bound& b : bounds) {
    auto sb = select_bound(q, vs[b.var]);
    ASSERT_EQ(sb.has_value(), b.rel != nullptr) << b.var;
    if (!sb) continue;
    EXPECT_EQ(name_of(atom_of(*sb)), b.rel) << b.var;
    EXPECT_TRUE(valid(q, *sb)) << print_form(*sb);
  }
  // 2*(3-1/2) = 2 * 5/2 = 5.
  EXPECT_EQ(num(norm_ground_expr(parse("2*(3-1/2)"))), 5);
  EXPECT_EQ(error_of([] { norm_ground_expr(parse("p(X)")); }).rfind("flatten_term_uknown_input(", 0), 0u);
  // The integer search, silent: X lies in [1/2, 1), so it has no integer.
  Term y = new_var();
  ASSERT_TRUE(post_term(q, op2(">=", y, mk_rat(mpq_class(5, 2)))));
  // y has only the lower bound 5/2 here, and the value found is 3. X lies in [1/2, 1), so no
  // integer exists for it, and this search writes nothing to out.
  EXPECT_TRUE(enum_int_vector(q, {y}));
  EXPECT_EQ(num(deref(y)), 3);
  EXPECT_FALSE(enum_int_vector(q, {vs[0]}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(Uncalled, MatchingCountingAndFiniteDomainForms) {
  struct Match {
    const char* tp;    // p(T, P), sharing variables by name
    bool matches;
    const char* after; // P afterwards
  } matches[] = {
      {"p(f(a,g(b)),f(X,g(Y)))", true, "f(a,g(b))"},
      {"p(f(a,b),f(X,X))", false, nullptr},
      {"p(f(A,A),f(X,X))", true, nullptr},
      {"p(f(A),f(g(X)))", false, nullptr},
      {"p(f(g(X)),f(X))", false, nullptr},  // binding X would change T
      {"p(f(X),f(X))", true, nullptr},
  };
  for (const Match& m : matches) {
    Term t = parse(m.tp);
    Term before = copy_term(t);
    EXPECT_EQ(term_match(arg(t, 0), arg(t, 1)), m.matches) << m.tp;
    if (m.after) {
      EXPECT_EQ(print_form(resolve(arg(t, 1))), m.after) << m.tp;
    }
    if (m.matches) {
      EXPECT_TRUE(identical(resolve(arg(t, 0)), resolve(arg(t, 1)))) << m.tp;
    } else {
      // When matching fails, the number of unbound variables is unchanged, so no partial binding
      // remains.
      EXPECT_EQ(term_variables(t).size(), term_variables(before).size()) << m.tp;  // nothing bound
    }
  }
  Term c = parse("p(X,Y,f(X,g(Y,X),X))");
  // X occurs three times in f(X,g(Y,X),X); a fresh variable occurs 0 times. In the per-variable
  // list, Y comes second with one occurrence.
  EXPECT_EQ(var_count(arg(c, 2), arg(c, 0)), 3u);
  EXPECT_EQ(var_count(arg(c, 2), new_var()), 0u);
  std::vector<std::pair<Term, std::size_t>> counts;
  var_count(arg(c, 2), counts);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_TRUE(identical(counts[1].first, arg(c, 1)));
  EXPECT_EQ(counts[1].second, 1u);
  struct Fd {
    const char* in;
    const char* op;
  } fds[] = {{"x=<rat(3,1)", "#=<"}, {"x>=y", "#>="}, {"x=:=1", "#="}, {"x=1", "#="},
             {"x=\\=1", "#\\="},     {"x<y", "#<"},   {"x>y", "#>"}};
  for (const Fd& f : fds) {
    Term r = pred_clpq2clpfd(parse(f.in));
    EXPECT_EQ(name_of(atom_of(r)), f.op) << f.in;
  }
  Vec fd = preds_clpq2clpfd(elems("[x+rat(4,2)=<3]"));
  EXPECT_EQ(print_form(arg(fd[0], 0)), "x+2");
  // A rat with denominator 1 becomes an integer and passes, but 1/2 is refused with the printed
  // predicate. A non-relation is refused the same way, even inside a list.
  EXPECT_EQ(error_of([] { pred_clpq2clpfd(parse("x=<rat(1,2)")); }), "pred_clpq2clpfd(x=<1/2)");
  EXPECT_EQ(error_of([] { preds_clpq2clpfd(elems("[f(x)]")); }), "pred_clpq2clpfd(f(x))");
}
