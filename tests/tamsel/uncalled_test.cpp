// Predicates that no query calls: the cut-constraint systems (checked by
// posting them with and without a Farkas certificate), the integer
// saturation variant, the projection entry that ends in an undefined
// predicate, the congruence-map printer and the debug output.
#include "debug.h"
#include "li.h"
#include "liuif.h"
#include "uf_printing.h"

#include "GlobalStore.h"
#include "Print.h"
#include "Trail.h"
#include "interp_check.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tamsel;
using namespace plat;
using interp_check::parse;

namespace {

struct Uncalled : ::testing::Test {
  Trail::Mark mark = Trail::mark();
  std::ostringstream out;
  QueryState q{Store::Solver{}, &out};
  void SetUp() override { store_clear(); }
  void TearDown() override {
    Trail::undo_to(mark);
    store_clear();
  }
  std::pair<Term, Term> sides(const std::string& text) {
    Term t = parse("p(" + text + ")");
    return {arg(t, 0), arg(t, 1)};
  }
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
    EXPECT_EQ(cut->cs.size(), 6u);
    EXPECT_EQ(can_post(q, list2tuple(cut->cs)), c.solvable) << c.ab;
  }
  // A data variable outside both lists has the coefficient 0.
  auto [a, b] = sides("[X=<0],[X>=1]");
  Term z = new_var();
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
    EXPECT_EQ(print_form(e.term), "error(existence_error(procedure,interpolate_projections/3),fast_interpolate_li)");
  }
}

TEST_F(Uncalled, CongruenceMapAndDebugOutput) {
  Term map = parse(
      "[symbol(f,1)-info(rules([rule(head(f(x)),tail(v1))]),axioms([axiom(goal(v1=v2),cond(x=y))])),"
      "symbol(g,0)-info(rules([]),axioms([]))]");
  std::ostringstream os;
  print_congruence_map(map, os);
  EXPECT_EQ(os.str(),
            "Congruence map:\nFunction symbol f/1:\nDefs:\n\tv1 -> f(x)\nAxioms:\n\tx=y -> v1=v2\n"
            "Function symbol g/0:\nDefs:\nAxioms:\n");
  std::ostringstream dbg;
  Term t = parse("x=1");
  dformat("value ~p\n", {&t, 1}, dbg);
  dprint(t, dbg);
  EXPECT_EQ(dbg.str(), "");
  store_put(Scope::user, intern("debug"), mk_int(1L));
  dformat("value ~p\n", {&t, 1}, dbg);
  dprint(t, dbg);
  EXPECT_EQ(dbg.str(), "value x=1\nx=1");
}
