// Array reduction and integer negation: each step on small formulas, the
// fresh names (which skip names of the input), the whole reduction with the
// satisfiability check behind it, and formulas too deep for recursion.
#include "array.h"

#include "GlobalStore.h"
#include "Print.h"
#include "Trail.h"
#include "interp_check.h"
#include "z3_run.h"

#include <gtest/gtest.h>

#include <string>

using namespace tamsel;
using namespace plat;
using interp_check::parse;

namespace {

// Each test starts from an empty store with both fresh-name counters at 1, which is why the
// expected texts below name fresh arrays and Skolem constants starting from 1 (a_1, s_2 after a
// taken s_1).
struct Array : ::testing::Test {
  // Taken when the fixture is constructed, before SetUp, so TearDown's undo_to takes back every
  // binding the test makes, including those text() puts on its copies.
  Trail::Mark mark = Trail::mark();
  void SetUp() override {
    store_clear();
    // The counters are put back after clearing because store_clear empties them with the rest of
    // the store.
    store_put(Scope::user, intern("next_skolem_counter"), mk_int(1L));
    store_put(Scope::user, intern("next_array_symbol_counter"), mk_int(1L));
  }
  void TearDown() override {
    // Bindings are undone before the store is cleared, mirroring the order SetUp relies on.
    Trail::undo_to(mark);
    store_clear();
  }
  // Print form with variables named by first occurrence (_A, _B, ...).
  static std::string text(Term t) {
    std::vector<Term> vs = term_variables(t);
    std::vector<Term> names;
    // One atom per variable of t; copy_term gives the copy the same number of variables in the
    // same order, so names[i] lines up with cv[i].
    for (std::size_t i = 0; i < vs.size(); ++i) names.push_back(mk_atom("_" + std::string(1, static_cast<char>('A' + i))));
    // Binding a copy leaves the caller's term unbound; for X<Y the copy prints as _A<_B.
    Term c = copy_term(t);
    std::vector<Term> cv = term_variables(c);
    for (std::size_t i = 0; i < cv.size(); ++i) bind(cv[i], names[i]);
    return print_form(c);
  }
};

}  // namespace

TEST_F(Array, IntegerNegation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x<y", "x>=y"},
      {"x>y", "x=<y"},
      {"x=<y", "x>=y+1"},
      {"x>=y", "x+1=<y"},
      {"x=y", "x+1=<y;x>=y+1"},
      {"x=:=y", "x+1=<y;x>=y+1"},
      {"x=\\=y", "x=y"},
      {"(x<1,y>2)", "x>=1;y=<2"},
      {"(x<1;y>2)", "x>=1,y=<2"},
      {"forall(pos([i]),if(i>=0),then(f(i)<1))", "exists [i]: i>=0,f(i)>=1"},
  };
  // Strict relations flip to their non-strict opposite, non-strict ones gain +1 to stay strict
  // over integers (x=<y becomes x>=y+1), equality becomes a two-way disjunction, conjunction and
  // disjunction swap, and a forall becomes an exists with negated body.
  for (const Case& c : cases) EXPECT_EQ(text(negate_int_full(parse(c.in))), c.out) << c.in;
  try {
    // A term outside these forms raises TermException carrying the input wrapped as
    // negate_int_full(...).
    negate_int_full(parse("foo(x)"));
    FAIL() << "no exception";
  } catch (const TermException& e) {
    EXPECT_EQ(print_form(e.term), "negate_int_full(foo(x))");
  }
}

TEST_F(Array, Abbreviations) {
  // eq gets the always-true guard 1=1, beq bounds its single index by the two positions, sorted
  // takes two ordered indices, and an sneg inside a list is replaced by its integer negation.
  EXPECT_EQ(text(remove_defined(parse("eq(array(a),array(b))"))),
            "forall [_A]: 1=1->a[_A]=b[_A]");
  EXPECT_EQ(text(remove_defined(parse("beq(pos(0),pos(n),array(a),array(b))"))),
            "forall [_A]: 0=<_A,_A=<n->a[_A]=b[_A]");
  EXPECT_EQ(text(remove_defined(parse("sorted(pos(0),pos(n),array(a))"))),
            "forall [_A,_B]: 0=<_A,_A=<_B,_B=<n->a[_A]=<a[_B]");
  EXPECT_EQ(text(remove_defined(parse("[sneg(x<1),y=2]"))), "[x>=1,y=2]");
}

TEST_F(Array, WritesGetFreshArrays) {
  // Innermost write first; the side constraints follow the formula.
  Term f = parse("[read(write(write(array(a),pos(1),val(2)),pos(3),val(4)),pos(5))=x]");
  // Each write gets a fresh array named after the array it writes plus the counter (a_1, then
  // a_1_2); the new array holds the value at the index and agrees with the old one elsewhere, the
  // index guard being the integer negation of _A=index.
  EXPECT_EQ(text(remove_write(f, names_in(f))),
            "[a_1_2[5]=x],a_1[1]=2,forall [_A]: 1+1=<_A;1-1>=_A->a[_A]=a_1[_A],"
            "a_1_2[3]=4,forall [_B]: 3+1=<_B;3-1>=_B->a_1[_B]=a_1_2[_B]");
  // A fresh name skips one the input already uses.
  store_put(Scope::user, intern("next_array_symbol_counter"), mk_int(1L));
  // With the counter back at 1, a_1 already occurs in the input, so the write's array becomes a_2.
  Term g = parse("[read(array(a_1),pos(0))=read(write(array(a),pos(1),val(2)),pos(1))]");
  std::string r = text(remove_write(g, names_in(g)));
  // Only the first 25 characters are compared: the reduced read and the write's value constraint.
  EXPECT_EQ(r.substr(0, 25), "[a_1[0]=a_2[1]],a_2[1]=2,");
  // Skolem constants likewise; other variables stay shared.
  Term h = parse("[s_1=0,exist(pos([X]),formula(X<Y)),Y=1]");
  // The bound X becomes s_2 because s_1 is taken, while the free Y stays a variable shared with
  // Y=1.
  EXPECT_EQ(text(remove_exist(h, names_in(h))), "[s_1=0,s_2<_A,_A=1]");
}

TEST_F(Array, ForallsAreInstantiatedWithTheIndices) {
  Term f = parse("[read(array(a),pos(3))=1,forall(pos([I,J]),if(I>=2),then(read(array(a),pos(J))=0))]");
  // Indices come from the guard's bound 2 and the read position 3; a formula with none gets [0].
  Term idx = get_indices(f);
  EXPECT_EQ(text(idx), "[2,3]");
  EXPECT_EQ(text(get_indices(parse("[x=1]"))), "[0]");
  // Each forall variable takes every index, so [I,J] over [2,3] gives four clauses, each the
  // negated guard or the body; I=2, J=3 gives 2+1=<2;a[3]=0.
  EXPECT_EQ(text(remove_forall(f, idx)),
            "[a[3]=1,((2+1=<2;a[2]=0),(2+1=<2;a[3]=0),(3+1=<2;a[2]=0),(3+1=<2;a[3]=0))]");
  // remove_read alone turns a read into the application a(i+1).
  EXPECT_EQ(text(remove_read(parse("[read(array(a),pos(i+1))=x]"))), "[a(i+1)=x]");
}

// The whole reduction with the check behind it, against z3 over integer
// arrays.  A write or a forall (so eq, beq and sorted) reduces to clauses
// (not C ; T), disjunctions, decided by case analysis; a constraint the
// checks cannot read raises unsat_liuif(cannot_read(...)).
TEST_F(Array, WholeReduction) {
  // The pipeline on one read under sneg: the negation x<1 to x>=1, then the read as a(0).
  EXPECT_EQ(text(array2liuif(parse("[sneg(read(array(a),pos(0))<1)]"))), "[a(0)>=1]");
  struct Case {
    const char* what;     // what the formula exercises
    const char* formula;  // the array formula
    const char* smt;      // its assertions for z3 (a, b: Int -> Int arrays), or "" for none
    const char* answer;   // ours: "sat", "unsat" or "error"
  } cases[] = {
      {"reads, one array", "[read(array(a),pos(1))=3,read(array(a),pos(1+0))=4]",
       "(assert (= (select a 1) 3)) (assert (= (select a (+ 1 0)) 4))", "unsat"},
      {"reads, two arrays", "[read(array(a),pos(1))=3,read(array(b),pos(1))=4]",
       "(assert (= (select a 1) 3)) (assert (= (select b 1) 4))", "sat"},
      {"integer negation", "[sneg(read(array(a),pos(0))<1),read(array(a),pos(0))=0]",
       "(assert (not (< (select a 0) 1))) (assert (= (select a 0) 0))", "unsat"},
      {"read over a write, equal index, other value", "[read(write(array(a),pos(1),val(5)),pos(1))=4]",
       "(assert (= (select (store a 1 5) 1) 4))", "unsat"},
      {"read over a write, equal index, same value", "[read(write(array(a),pos(1),val(5)),pos(1))=5]",
       "(assert (= (select (store a 1 5) 1) 5))", "sat"},
      {"read over a write, different index, consistent",
       "[read(write(array(a),pos(1),val(5)),pos(2))=3,read(array(a),pos(2))=3]",
       "(assert (= (select (store a 1 5) 2) 3)) (assert (= (select a 2) 3))", "sat"},
      {"read over a write, different index, inconsistent",
       "[read(write(array(a),pos(1),val(5)),pos(2))=4,read(array(a),pos(2))=3]",
       "(assert (= (select (store a 1 5) 2) 4)) (assert (= (select a 2) 3))", "unsat"},
      {"two writes, the later one read",
       "[read(write(write(array(a),pos(1),val(5)),pos(1),val(6)),pos(1))=5]",
       "(assert (= (select (store (store a 1 5) 1 6) 1) 5))", "unsat"},
      {"forall, violated", "[forall(pos([I]),if((0=<I,I=<2)),then(read(array(a),pos(I))>=0)),read(array(a),pos(1))<0]",
       "(assert (forall ((i Int)) (=> (and (<= 0 i) (<= i 2)) (>= (select a i) 0)))) (assert (< (select a 1) 0))",
       "unsat"},
      {"forall, outside its range", "[forall(pos([I]),if((0=<I,I=<2)),then(read(array(a),pos(I))>=0)),read(array(a),pos(3))<0]",
       "(assert (forall ((i Int)) (=> (and (<= 0 i) (<= i 2)) (>= (select a i) 0)))) (assert (< (select a 3) 0))",
       "sat"},
      {"eq, different elements", "[eq(array(a),array(b)),read(array(a),pos(1))=1,read(array(b),pos(1))=2]",
       "(assert (= a b)) (assert (= (select a 1) 1)) (assert (= (select b 1) 2))", "unsat"},
      {"eq, same elements", "[eq(array(a),array(b)),read(array(a),pos(1))=1,read(array(b),pos(1))=1]",
       "(assert (= a b)) (assert (= (select a 1) 1)) (assert (= (select b 1) 1))", "sat"},
      {"sorted, out of order", "[sorted(pos(0),pos(2),array(a)),read(array(a),pos(0))=2,read(array(a),pos(2))=1]",
       "(assert (forall ((i Int) (j Int)) (=> (and (<= 0 i) (<= i j) (<= j 2)) (<= (select a i) (select a j)))))"
       " (assert (= (select a 0) 2)) (assert (= (select a 2) 1))",
       "unsat"},
      {"sorted, in order", "[sorted(pos(0),pos(2),array(a)),read(array(a),pos(0))=1,read(array(a),pos(2))=2]",
       "(assert (forall ((i Int) (j Int)) (=> (and (<= 0 i) (<= i j) (<= j 2)) (<= (select a i) (select a j)))))"
       " (assert (= (select a 0) 1)) (assert (= (select a 2) 2))",
       "sat"},
      // sneg gives (a[0] < 0 ; (a[0] >= 5, (a[0] < 7 ; a[0] > 9))): an
      // alternative holding a conjunction that holds a disjunction.
      {"nested disjunctions, one branch holds",
       "[sneg((read(array(a),pos(0))>=0,(read(array(a),pos(0))<5;(read(array(a),pos(0))>=7,"
       "read(array(a),pos(0))=<9)))),read(array(a),pos(0))=6]",
       "(assert (not (and (>= (select a 0) 0) (or (< (select a 0) 5) (and (>= (select a 0) 7) (<= (select a 0) 9))))))"
       " (assert (= (select a 0) 6))",
       "sat"},
      {"nested disjunctions, no branch holds",
       "[sneg((read(array(a),pos(0))>=0,(read(array(a),pos(0))<5;(read(array(a),pos(0))>=7,"
       "read(array(a),pos(0))=<9)))),read(array(a),pos(0))=8]",
       "(assert (not (and (>= (select a 0) 0) (or (< (select a 0) 5) (and (>= (select a 0) 7) (<= (select a 0) 9))))))"
       " (assert (= (select a 0) 8))",
       "unsat"},
      {"a disjunct that no check reads (=\\=)",
       "[forall(pos([I]),if(I>=0),then(read(array(a),pos(I))=\\=0)),read(array(a),pos(0))<0]", "", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Where SMT-LIB is given, z3 must first agree with the expected answer, so the table itself is
    // checked; an empty string skips z3.
    if (*c.smt) {
      EXPECT_EQ(z3test::check("(declare-const a (Array Int Int)) (declare-const b (Array Int Int)) " +
                              std::string(c.smt) + " (check-sat)"),
                c.answer);
    }
    // Both entry points must agree: unsat_array directly, and the negation of sat_array.
    for (bool unsat_form : {true, false}) {
      std::string got;
      try {
        const bool unsat = unsat_form ? unsat_array(parse(c.formula)) : !sat_array(parse(c.formula));
        got = unsat ? "unsat" : "sat";
      } catch (const TermException& e) {
        got = "error";
        // rfind at position 0 tests that the error term's printed form starts with
        // unsat_liuif(cannot_read(.
        EXPECT_EQ(print_form(e.term).rfind("unsat_liuif(cannot_read(", 0), 0u) << print_form(e.term);
      }
      EXPECT_EQ(got, c.answer);
    }
  }
}

TEST_F(Array, DeepFormulas) {
  const int n = 100000;
  Term f = parse("x<0");
  // n right-nested conjunctions of n+1 copies of x<0.
  for (int i = 0; i < n; ++i) f = mk_compound(",", {parse("x<0"), f});
  Term g = negate_int_full(f);
  int depth = 0;
  // Negating a right-nested conjunction gives a right-nested disjunction, so the count down the
  // second arguments is n; the last alternative x>=0 is not a ';'.
  for (Term t = g; is_functor(t, intern(";"), 2); t = arg(t, 1)) ++depth;
  EXPECT_EQ(depth, n);
  // g holds no reads, so remove_read must return a term identical to g.
  Term h = remove_read(g);
  EXPECT_TRUE(identical(h, g));
  // A disjunction as deep: its first alternative decides.
  const Term lt = parse("x<0");
  Term d = lt;
  for (int i = 0; i < n; ++i) d = mk_compound(";", {lt, d});
  Term x0 = parse("x=0");
  // x=0 sits in front of n+1 alternatives x<0, each inconsistent with x=0.
  d = mk_compound(";", {x0, d});
  Term both = mk_compound(",", {x0, d});
  // With x=0 as conjunct, the first alternative x=0 is consistent, so unsat_cases returns false.
  EXPECT_FALSE(unsat_cases(both));
}
