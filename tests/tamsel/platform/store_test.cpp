// The constraint store against z3 on random small systems: posting,
// entailment, infimum, fixed values and projection must agree with z3's
// verdicts; failed postings and undo must leave the store as it was; a
// degenerate problem must terminate with the right answer.
#include "Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "z3_run.h"

using Lin::Expr;
using Store::Constraint;
using Store::Rel;

namespace {

constexpr int kVars = 4;  // random systems use variables 0 .. kVars-1

// ---------------------------------------------------------------------------
// SMT-LIB text.

std::string num(const mpq_class& q) {
  std::string a = mpz_class(abs(q.get_num())).get_str();
  std::string s = q.get_den() == 1 ? a : "(/ " + a + " " + q.get_den().get_str() + ")";
  return q < 0 ? "(- " + s + ")" : s;
}

// Variable v is named prefix+v; variables listed in `bound` use "w" instead
// (the bound copies inside quantifiers).
std::string smt(const Expr& e, const std::string& prefix = "v", const std::vector<int>& bound = {}) {
  std::string s = "(+ " + num(e.constant);
  for (auto& [v, k] : e.coef) {
    bool b = std::find(bound.begin(), bound.end(), v) != bound.end();
    s += " (* " + num(k) + " " + (b ? "w" : prefix) + std::to_string(v) + ")";
  }
  return s + ")";
}

std::string smt(const Constraint& c, const std::string& prefix = "v", const std::vector<int>& bound = {}) {
  std::string e = smt(c.e, prefix, bound);
  switch (c.rel) {
    case Rel::Lt: return "(< " + e + " 0)";
    case Rel::Le: return "(<= " + e + " 0)";
    case Rel::Eq: return "(= " + e + " 0)";
    case Rel::Ge: return "(>= " + e + " 0)";
    case Rel::Gt: return "(> " + e + " 0)";
    case Rel::Ne: return "(not (= " + e + " 0))";
  }
  return "";
}

std::string conj(const std::vector<Constraint>& cs, const std::string& prefix = "v",
                 const std::vector<int>& bound = {}) {
  std::string s = "(and true";
  for (auto& c : cs) s += " " + smt(c, prefix, bound);
  return s + ")";
}

// The closure: strict relations made non-strict.
std::vector<Constraint> closure(std::vector<Constraint> cs) {
  for (auto& c : cs) c.rel = c.rel == Rel::Lt ? Rel::Le : c.rel == Rel::Gt ? Rel::Ge : c.rel;
  return cs;
}

std::string binder(const std::vector<int>& vs, const std::string& prefix) {
  std::string s = "(";
  for (int v : vs) s += "(" + prefix + std::to_string(v) + " Real)";
  return s + ")";
}

// Many satisfiability questions answered by one z3 run.
struct Z3Batch {
  std::vector<std::string> formula;  // asserted formula of each question
  std::vector<std::string> expect;   // expected verdict of each question
  std::vector<std::string> what;     // description shown on a mismatch

  void add(const std::string& f, bool sat, const std::string& w) {
    formula.push_back(f);
    expect.push_back(sat ? "sat" : "unsat");
    what.push_back(w);
  }

  void run() {
    // Quantified questions get a fresh solver: z3's incremental mode can
    // take very long on them.
    std::string decls;
    for (int v = 0; v < 8; ++v)
      decls += "(declare-fun v" + std::to_string(v) + " () Real)(declare-fun w" + std::to_string(v) + " () Real)\n";
    std::string script = decls;
    for (auto& f : formula) {
      if (f.find("forall") != std::string::npos)
        script += "(reset)\n" + decls + "(assert " + f + ")\n(check-sat)\n(reset)\n" + decls;
      else
        script += "(push)\n(assert " + f + ")\n(check-sat)\n(pop)\n";
    }
    std::vector<std::string> got;
    for (auto& l : z3test::run(script)) {
      if (l == "sat" || l == "unsat" || l == "unknown") got.push_back(l);
      else ADD_FAILURE() << "z3: " << l;
    }
    ASSERT_EQ(got.size(), formula.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], expect[i]) << what[i] << "\n" << formula[i];
  }
};

// ---------------------------------------------------------------------------
// Random systems.

struct Gen {
  std::mt19937 rng;
  int wide = 0;  // when not 0, half the numbers are near 2^wide (30: products leave 32-bit parts; 62: they leave 64 bits for GMP)
  explicit Gen(unsigned seed, int wide_bits = 0) : rng(seed), wide(wide_bits) {}
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  mpq_class coef(int lo, int hi) {
    if (wide == 0 || pick(0, 1) == 0) return pick(lo, hi);
    const long p = 1L << wide, h = 1L << (wide - 1);
    const long near[] = {p - 1, p, p + 1, h + 3, 3 * h};
    mpq_class k(near[pick(0, 4)] * (pick(0, 1) ? 1 : -1));
    if (pick(0, 2) == 0) k /= near[pick(0, 4)] + pick(0, 2);
    return k;
  }

  Expr expr(int nvars) {
    Expr e = Lin::constant(coef(-4, 4));
    int terms = pick(1, 3);
    for (int i = 0; i < terms; ++i) Lin::add_to(e, Lin::var(pick(0, nvars - 1), coef(-3, 3)));
    if (pick(0, 5) == 0) e = Lin::scale(e, mpq_class(1, pick(2, 3)));
    return e;
  }

  Rel rel(bool with_ne) {
    static const Rel rels[] = {Rel::Lt, Rel::Le, Rel::Ge, Rel::Gt, Rel::Le, Rel::Ge, Rel::Eq, Rel::Ne};
    return rels[pick(0, with_ne ? 7 : 6)];
  }

  Constraint constraint(int nvars, bool with_ne = false) { return {expr(nvars), rel(with_ne)}; }
};

// A store with a trail of its own, so that an early test exit leaves no undo
// action behind on the global trail.
struct Fresh {
  Trail::Log log;  // the store's trail
  Store::Solver s;
  Fresh() { s.trail = &log; }
};

std::string describe(unsigned seed, const std::string& what) { return "seed " + std::to_string(seed) + ": " + what; }

// Posts random constraints (some as pairs through post_all); returns the
// accepted ones.  Each verdict is checked with z3, and a failed posting must
// leave the accepted list as it was.
std::vector<Constraint> build(Store::Solver& s, Gen& g, unsigned seed, int n, Z3Batch& z3,
                              std::vector<Constraint> acc = {}, int nvars = kVars) {
  for (int i = 0; i < n; ++i) {
    std::vector<Constraint> cs{g.constraint(nvars)};
    if (g.pick(0, 3) == 0) cs.push_back(g.constraint(nvars));
    size_t before = s.posted.size(), vars = s.col_of.size(), slacks = s.slack_of.size();
    bool ok = cs.size() == 1 ? Store::post(s, cs[0]) : Store::post_all(s, cs);
    std::vector<Constraint> with = acc;
    with.insert(with.end(), cs.begin(), cs.end());
    z3.add(conj(with), ok, describe(seed, "post #" + std::to_string(i)));
    if (ok) {
      acc = with;
    } else {
      EXPECT_EQ(s.posted.size(), before) << describe(seed, "failed post changed the store");
      EXPECT_EQ(s.col_of.size(), vars) << describe(seed, "failed post left a variable");
      EXPECT_EQ(s.slack_of.size(), slacks) << describe(seed, "failed post left a slack");
    }
  }
  return acc;
}

std::vector<int> all_vars() {
  std::vector<int> vs;
  for (int v = 0; v < kVars; ++v) vs.push_back(v);
  return vs;
}

// Entailment questions on the current store, checked with z3 against acc.
void check_entailment(Store::Solver& s, Gen& g, unsigned seed, const std::vector<Constraint>& acc, Z3Batch& z3,
                      int n, int nvars = kVars) {
  for (int i = 0; i < n; ++i) {
    Constraint c = g.constraint(nvars, true);
    bool ent = Store::entailed(s, c);
    z3.add("(and " + conj(acc) + " (not " + smt(c) + "))", !ent, describe(seed, "entailed " + smt(c)));
  }
}

// ---------------------------------------------------------------------------

TEST(StoreRandom, PostAndEntailmentAgreeWithZ3) {
  Z3Batch z3;
  for (unsigned seed = 0; seed < 120; ++seed) {
    Gen g(seed);
    Fresh f;
    Store::Solver& s = f.s;
    auto acc = build(s, g, seed, g.pick(2, 8), z3);
    // Constant constraints are checked, not kept.
    EXPECT_EQ(s.posted.size(), size_t(std::count_if(acc.begin(), acc.end(), [](auto& c) { return !c.e.coef.empty(); })));
    check_entailment(s, g, seed, acc, z3, 6);
    EXPECT_TRUE(Store::entailed_all(s, std::vector<Constraint>{}));  // the empty conjunction holds
  }
  z3.run();
}

// The tableau's own bookkeeping, or "" when it is intact: rows in column
// order without zero coefficients, over non-basic columns only; the counts
// and lists of rows holding each column; the assignment satisfying every
// row; every column outside its bounds noted for check (a non-basic one in
// `unchecked`, any one among the suspects).
std::string broken_invariant(const Store::Solver& s) {
  const size_t n = s.val.size();
  std::vector<Store::DeltaQ> val(n);  // the assignment as GMP rationals
  for (size_t j = 0; j < n; ++j) Num::get(val[j].r, s.val[j].r), Num::get(val[j].d, s.val[j].d);
  auto less = [](const Store::Val& a, const Store::Val& b) {
    return Num::cmp(a.r, b.r) < 0 || (Num::cmp(a.r, b.r) == 0 && Num::cmp(a.d, b.d) < 0);
  };
  auto listed = [](const std::vector<int>& l, int x) { return std::find(l.begin(), l.end(), x) != l.end(); };
  std::vector<int> occ(n, 0);
  for (size_t r = 0; r < s.rows.size(); ++r) {
    const Store::Row& row = s.rows[r];
    const std::string at = "row " + std::to_string(r);
    const size_t held = row.den > 0 ? row.num.size() : row.val.size(), other = row.den > 0 ? row.val.size() : row.num.size();
    if (row.col.size() != held || other != 0) return at + ": columns and numbers differ in length";
    if (s.row_of[s.basic[r]] != static_cast<int>(r)) return at + ": its basic column points elsewhere";
    if (row.den < 0) return at + ": a negative denominator";
    if (row.den > 0) {  // one common denominator: integer numerators, reduced together
      mpz_class g = row.den;
      for (const std::int64_t n : row.num) {
        if (n == INT64_MIN) return at + ": a numerator of INT64_MIN";
        g = gcd(g, mpz_class(static_cast<long>(n)));
      }
      if (g != 1) return at + ": numbers not reduced together";
    }
    Store::DeltaQ sum{0, 0};
    for (size_t i = 0; i < row.col.size(); ++i) {
      const int x = row.col[i];
      if (i > 0 && row.col[i - 1] >= x) return at + ": columns out of order";
      const Num::Q k = Store::coefficient(row, i);
      if (Num::is_zero(k)) return at + ": a zero coefficient";
      if (s.row_of[x] >= 0) return at + ": holds basic column " + std::to_string(x);
      if (!listed(s.may_hold[x], static_cast<int>(r))) return at + ": missing from the list of column " + std::to_string(x);
      ++occ[x];
      mpq_class c;
      Num::get(c, k);
      sum.r += c * val[x].r;
      sum.d += c * val[x].d;
    }
    const Store::DeltaQ& b = val[s.basic[r]];
    if (sum.r != b.r || sum.d != b.d) return at + ": the assignment does not satisfy it";
  }
  for (size_t j = 0; j < n; ++j) {
    const std::string at = "column " + std::to_string(j);
    if (occ[j] != s.occ[j]) return at + ": wrong count of rows";
    const bool out = (s.lo[j].on && less(s.val[j], s.lo[j].v)) || (s.hi[j].on && less(s.hi[j].v, s.val[j]));
    if (!out) continue;
    if (s.row_of[j] < 0 && !listed(s.unchecked, static_cast<int>(j))) return at + ": non-basic, outside, not noted";
    if (!s.suspect[j] || !listed(s.suspects, static_cast<int>(j))) return at + ": outside its bounds, not suspected";
  }
  return "";
}

// Larger systems: more pivots per check, dense rows, many slacks, and
// numbers that cross from machine words into GMP and back; the bookkeeping
// must hold after accepted and refused postings, questions, and undoing back
// to marks.
TEST(StoreRandom, TableauBookkeepingHoldsThroughPostsQuestionsAndUndo) {
  for (unsigned seed = 900; seed < 990; ++seed) {
    Gen g(seed, seed < 960 ? 0 : 62);
    Fresh f;
    Store::Solver& s = f.s;
    std::vector<Trail::Mark> marks;
    for (int step = 0; step < 40; ++step) {
      int what = g.pick(0, 9);
      if (what < 2) {
        marks.push_back(Trail::mark(f.log));
      } else if (what < 4 && !marks.empty()) {
        Trail::undo_to(marks.back(), f.log);
        marks.pop_back();
      } else if (what < 5) {
        Store::entailed(s, g.constraint(6, true));
      } else {
        std::vector<Constraint> cs{g.constraint(6)};
        if (g.pick(0, 2) == 0) cs.push_back(g.constraint(6));
        Store::post_all(s, cs);
      }
      ASSERT_EQ(broken_invariant(s), "") << describe(seed, "step " + std::to_string(step));
    }
  }
}

TEST(StoreRandom, LargerSystemsAgreeWithZ3) {
  Z3Batch z3;
  for (unsigned seed = 500; seed < 530; ++seed) {
    Gen g(seed);
    Fresh f;
    auto acc = build(f.s, g, seed, g.pick(10, 25), z3, {}, 8);
    check_entailment(f.s, g, seed, acc, z3, 10, 8);
  }
  z3.run();
}

TEST(StoreRandom, NumbersAroundMachineWordLimitsAgreeWithZ3) {
  Z3Batch z3;
  for (int bits : {30, 62})
    for (unsigned seed = 700; seed < 730; ++seed) {
      Gen g(seed, bits);
      Fresh f;
      auto acc = build(f.s, g, seed, g.pick(8, 20), z3, {}, 6);
      check_entailment(f.s, g, seed, acc, z3, 10, 6);
    }
  z3.run();
}

TEST(StoreRandom, InfimumAndPointAgreeWithZ3) {
  Z3Batch z3;
  auto vs = all_vars();
  for (unsigned seed = 1000; seed < 1150; ++seed) {
    Gen g(seed);
    Fresh f;
    Store::Solver& s = f.s;
    auto acc = build(s, g, seed, g.pick(2, 8), z3);
    for (int i = 0; i < 3; ++i) {
      Expr e = g.expr(kVars);
      mpq_class value;
      std::vector<mpq_class> point;
      Store::Inf r = Store::inf(s, e, vs, value, point);
      std::string w = describe(seed, "inf " + smt(e));
      std::string S = conj(acc), E = smt(e);
      // e is unbounded below exactly when some direction d keeps every
      // constraint of the closure and makes e decrease (w stands for d).
      std::vector<Constraint> cone;
      for (auto& c : closure(acc)) cone.push_back({Lin::sub(c.e, Lin::constant(c.e.constant)), c.rel});
      z3.add("(and " + conj(cone, "w") + " (< " + smt(Lin::sub(e, Lin::constant(e.constant)), "w") + " 0))",
             r == Store::Inf::Unbounded, w + " unbounded");
      if (r == Store::Inf::Unbounded) continue;
      ASSERT_EQ(point.size(), vs.size());
      std::string at = "(and true";
      for (size_t k = 0; k < vs.size(); ++k) at += " (= v" + std::to_string(vs[k]) + " " + num(point[k]) + ")";
      at += ")";
      // A lower bound, reached at the point (so no larger bound exists).
      z3.add("(and " + S + " (< " + E + " " + num(value) + "))", false, w + " lower bound");
      if (r == Store::Inf::Attained) {
        z3.add("(and " + S + " " + at + " (= " + E + " " + num(value) + "))", true, w + " attained at point");
      } else {
        z3.add("(and " + S + " (= " + E + " " + num(value) + "))", false, w + " not attained");
        z3.add("(and " + conj(closure(acc)) + " " + at + " (= " + E + " " + num(value) + "))", true,
               w + " point on the closure");
      }
    }
  }
  z3.run();
}

TEST(StoreRandom, FixedValuesAgreeWithZ3) {
  Z3Batch z3;
  for (unsigned seed = 2000; seed < 2100; ++seed) {
    Gen g(seed);
    Fresh f;
    Store::Solver& s = f.s;
    auto acc = build(s, g, seed, g.pick(3, 8), z3);
    for (int v = 0; v < kVars; ++v) {
      mpq_class x;
      std::string name = "v" + std::to_string(v);
      std::string w = describe(seed, "fixed " + name);
      if (Store::fixed_value(s, v, x)) {
        z3.add("(and " + conj(acc) + " (not (= " + name + " " + num(x) + ")))", false, w);
      } else {
        // Two solutions that differ in v.
        z3.add("(and " + conj(acc) + " " + conj(acc, "w") + " (not (= " + name + " w" + std::to_string(v) + ")))",
               true, w);
      }
    }
  }
  z3.run();
}

TEST(StoreRandom, ProjectionIsExistentialElimination) {
  Z3Batch z3;
  for (unsigned seed = 3000; seed < 3120; ++seed) {
    Gen g(seed);
    Fresh f;
    Store::Solver& s = f.s;
    auto acc = build(s, g, seed, g.pick(2, 8), z3);
    std::vector<int> keep, drop;
    for (int v = 0; v < kVars; ++v) (g.pick(0, 1) ? keep : drop).push_back(v);
    size_t before = s.posted.size();
    auto p = Store::project(s, keep);
    EXPECT_EQ(s.posted.size(), before);
    std::string w = describe(seed, "project");
    for (auto& c : p) {
      ASSERT_FALSE(c.e.coef.empty()) << w;
      EXPECT_TRUE(c.rel == Rel::Lt || c.rel == Rel::Le || c.rel == Rel::Eq) << w;
      EXPECT_EQ(abs(c.e.coef.begin()->second), 1) << w;
      for (auto& [v, k] : c.e.coef) EXPECT_TRUE(std::count(keep.begin(), keep.end(), v)) << w << " mentions v" << v;
    }
    // The store implies the projection, and every solution of the projection
    // extends to a solution of the store.
    z3.add("(and " + conj(acc) + " (not " + conj(p) + "))", false, w + " implied");
    std::string none = "(not " + conj(acc, "v", drop) + ")";
    if (!drop.empty()) none = "(forall " + binder(drop, "w") + " " + none + ")";
    z3.add("(and " + conj(p) + " " + none + ")", false, w + " complete");
    // No member is implied by the others.
    for (size_t i = 0; i < p.size(); ++i) {
      auto others = p;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      z3.add("(and " + conj(others) + " (not " + smt(p[i]) + "))", true, w + " member " + smt(p[i]) + " redundant");
    }
  }
  z3.run();
}

TEST(StoreRandom, UndoToMarkRestoresTheStore) {
  Z3Batch z3;
  auto vs = all_vars();
  for (unsigned seed = 4000; seed < 4120; ++seed) {
    const int bits = seed < 4080 ? 0 : 62;  // the last seeds: numbers that cross into GMP and back
    Gen g(seed, bits);
    Fresh f;
    Store::Solver& s = f.s;
    Trail::Mark m0 = Trail::mark(f.log);
    auto acc = build(s, g, seed, g.pick(1, 5), z3);
    auto posted = s.posted;
    size_t vars = s.col_of.size();
    Trail::Mark m = Trail::mark(f.log);
    // Changes and questions (which pivot the tableau) after the mark.
    Gen later(seed + 77, bits);
    build(s, later, seed, later.pick(1, 5), z3, acc);
    mpq_class value;
    std::vector<mpq_class> point;
    Store::inf(s, later.expr(kVars), vs, value, point);
    Store::project(s, {0});
    Trail::undo_to(m, f.log);
    ASSERT_EQ(s.posted.size(), posted.size()) << describe(seed, "undo");
    for (size_t i = 0; i < posted.size(); ++i) EXPECT_TRUE(s.posted[i].coef == posted[i].coef && s.posted[i].constant == posted[i].constant);
    EXPECT_EQ(s.col_of.size(), vars);
    check_entailment(s, g, seed, acc, z3, 5);
    // Posting goes on correctly on the restored tableau.
    build(s, g, seed, 3, z3, acc);
    Trail::undo_to(m0, f.log);
    EXPECT_TRUE(s.posted.empty() && s.col_of.empty() && s.rows.empty());
  }
  z3.run();
}

// ---------------------------------------------------------------------------
// Small fixtures.

Expr x_(int v, const mpq_class& k = 1) { return Lin::var(v, k); }
Expr k_(const mpq_class& c) { return Lin::constant(c); }

struct StoreFixture : ::testing::Test {
  Store::Solver s;
  Trail::Mark m = Trail::mark();
  ~StoreFixture() override { Trail::undo_to(m); }
};

TEST_F(StoreFixture, StrictBoundsAndTheirInfimum) {
  mpq_class value;
  std::vector<mpq_class> point;
  ASSERT_TRUE(Store::post(s, Store::compare(x_(0), Rel::Gt, k_(0))));
  ASSERT_TRUE(Store::post(s, Store::compare(x_(1), Rel::Ge, k_(2))));
  // x0 > 0: infimum 0, never reached; its closure point is x0 = 0.
  EXPECT_EQ(Store::inf(s, x_(0), {0, 1}, value, point), Store::Inf::NotAttained);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(point[0], 0);
  // x1 >= 2 reaches its infimum; the point keeps x0 > 0 so binding it works.
  EXPECT_EQ(Store::inf(s, x_(1), {0, 1}, value, point), Store::Inf::Attained);
  EXPECT_EQ(value, 2);
  EXPECT_GT(point[0], 0);
  EXPECT_EQ(point[1], 2);
  EXPECT_EQ(Store::inf(s, Lin::sub(k_(0), x_(1)), {}, value, point), Store::Inf::Unbounded);
  EXPECT_EQ(Store::inf(s, x_(7), {}, value, point), Store::Inf::Unbounded);  // unknown variable
  EXPECT_FALSE(Store::post(s, Store::compare(x_(0), Rel::Le, k_(0))));
  EXPECT_TRUE(Store::entailed(s, Store::compare(x_(0), Rel::Ne, k_(0))));
}

TEST_F(StoreFixture, NothingIsEntailedOfAVariableTheStoreDoesNotMention) {
  ASSERT_TRUE(Store::post(s, Store::compare(x_(0), Rel::Eq, k_(1))));
  for (Rel r : {Rel::Lt, Rel::Le, Rel::Eq, Rel::Ge, Rel::Gt, Rel::Ne})
    EXPECT_FALSE(Store::entailed(s, Store::compare(x_(1), r, x_(0)))) << static_cast<int>(r);
  EXPECT_EQ(s.col_of.count(1), 0u);
  // A variable whose coefficient cancels is not mentioned by the constraint.
  EXPECT_TRUE(Store::entailed(s, Store::compare(Lin::add(x_(1), x_(0)), Rel::Ge, x_(1))));
}

TEST_F(StoreFixture, ConstantsAndBadInput) {
  EXPECT_TRUE(Store::post(s, Store::compare(k_(0), Rel::Lt, k_(1))));
  EXPECT_FALSE(Store::post(s, Store::compare(k_(1), Rel::Le, k_(0))));
  EXPECT_TRUE(s.posted.empty());
  EXPECT_TRUE(Store::entailed(s, Store::compare(x_(3), Rel::Eq, x_(3))));
  EXPECT_FALSE(Store::entailed(s, Store::compare(x_(3), Rel::Ge, k_(0))));  // unconstrained variable
  EXPECT_THROW(Store::post(s, Store::compare(x_(0), Rel::Ne, k_(1))), std::invalid_argument);
  EXPECT_TRUE(s.posted.empty() && s.col_of.empty());
  // An equation fixes a variable; so do two opposite bounds.
  mpq_class v;
  ASSERT_TRUE(Store::post_all(s, {Store::compare(Lin::add(x_(0), x_(1)), Rel::Eq, k_(3)),
                                  Store::compare(Lin::sub(x_(0), x_(1)), Rel::Eq, k_(1))}));
  ASSERT_TRUE(Store::fixed_value(s, 1, v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(Store::post_all(s, {Store::compare(x_(2), Rel::Le, k_(mpq_class(1, 2))),
                                  Store::compare(x_(2, 2), Rel::Ge, k_(1))}));
  ASSERT_TRUE(Store::fixed_value(s, 2, v));
  EXPECT_EQ(v, mpq_class(1, 2));
  EXPECT_FALSE(Store::fixed_value(s, 5, v));
}

// The shapes the interpolation code counts on: one constraint over free
// variables comes back as one constraint, two opposite bounds as one
// equality, nothing as nothing.
TEST_F(StoreFixture, ProjectionShapes) {
  ASSERT_TRUE(Store::post(s, Store::compare(Lin::add(x_(0, 2), x_(1, 4)), Rel::Le, k_(6))));
  auto p = Store::project(s, {0, 1});
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].rel, Rel::Le);
  EXPECT_TRUE(p[0].e == Lin::add(Lin::add(x_(0), x_(1, 2)), k_(-3)));
  EXPECT_TRUE(Store::project(s, {5}).empty());

  ASSERT_TRUE(Store::post(s, Store::compare(x_(2), Rel::Ge, x_(3))));
  ASSERT_TRUE(Store::post(s, Store::compare(x_(3), Rel::Ge, x_(4))));
  ASSERT_TRUE(Store::post(s, Store::compare(x_(4), Rel::Ge, x_(2))));
  p = Store::project(s, {2, 4});
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].rel, Rel::Eq);
  EXPECT_TRUE(p[0].e == Lin::sub(x_(2), x_(4)));
}

// Beale's example cycles under the textbook largest-coefficient rule; with
// smallest-index choices it terminates at the optimum -1/20.
TEST_F(StoreFixture, DegenerateProblemsTerminate) {
  std::vector<Constraint> cs;
  for (int v = 0; v < 4; ++v) cs.push_back(Store::compare(x_(v), Rel::Ge, k_(0)));
  auto row = [](mpq_class a, mpq_class b, mpq_class c, mpq_class d) {
    Expr e = x_(0, a);
    Lin::add_to(e, x_(1, b));
    Lin::add_to(e, x_(2, c));
    Lin::add_to(e, x_(3, d));
    return e;
  };
  cs.push_back({row(mpq_class(1, 4), -60, mpq_class(-1, 25), 9), Rel::Le});
  cs.push_back({row(mpq_class(1, 2), -90, mpq_class(-1, 50), 3), Rel::Le});
  cs.push_back(Store::compare(x_(2), Rel::Le, k_(1)));
  ASSERT_TRUE(Store::post_all(s, cs));
  Expr obj = row(mpq_class(-3, 4), 150, mpq_class(-1, 50), 6);
  mpq_class value;
  std::vector<mpq_class> point;
  ASSERT_EQ(Store::inf(s, obj, {0, 1, 2, 3}, value, point), Store::Inf::Attained);
  EXPECT_EQ(value, mpq_class(-1, 20));

  // Many constraints tight at one vertex, asked from several directions.
  Z3Batch z3;
  Gen g(99);
  std::vector<Constraint> deg;
  for (int i = 0; i < 14; ++i) {
    Expr e;
    for (int v = 4; v < 8; ++v) Lin::add_to(e, x_(v, g.pick(-2, 2)));
    deg.push_back({e, i % 5 == 0 ? Rel::Ge : Rel::Le});
  }
  Fresh fd;
  Store::Solver& d = fd.s;
  ASSERT_TRUE(Store::post_all(d, deg));  // 0 satisfies all of them
  for (int i = 0; i < 10; ++i) {
    Expr e;
    for (int v = 4; v < 8; ++v) Lin::add_to(e, x_(v, g.pick(-3, 3)));
    Store::Inf r = Store::inf(d, e, {}, value, point);
    bool bounded = r != Store::Inf::Unbounded;
    if (bounded) {
      EXPECT_EQ(value, 0);
    }
    // Bounded exactly when no solution makes e negative (the cone's apex).
    z3.add("(and " + conj(deg) + " (< " + smt(e) + " 0))", !bounded, "degenerate inf " + smt(e));
  }
  z3.run();
}

// a + k*b, a + b and a - b (from a copy and in a's place) against the same
// sums over dense vectors, with scales 0, 1, -1 and others, and terms that
// cancel: the results are equal and hold no zero coefficient.
TEST(LinearSums, AgreeWithDenseVectorsAndStoreNoZero) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = 6;
  using Dense = std::vector<mpq_class>;  // coefficients of 0..n-1, then the constant
  auto random_pair = [&](Expr& e, Dense& d) {
    d.assign(n + 1, 0);
    for (int v = 0; v < n; ++v)
      if (pick(0, 1)) d[v] = mpq_class(pick(-3, 3)) / pick(1, 2);
    d[n] = pick(-2, 2);
    e = Lin::constant(d[n]);
    for (int v = 0; v < n; ++v) Lin::add_to(e, Lin::var(v, d[v]));
  };
  auto same = [&](const Expr& e, const Dense& d) {
    for (auto& [v, k] : e.coef)
      if (k == 0) return false;
    for (int v = 0; v < n; ++v) {
      auto it = e.coef.find(v);
      if ((it == e.coef.end() ? mpq_class(0) : it->second) != d[v]) return false;
    }
    return e.constant == d[n];
  };
  const mpq_class scales[] = {0, 1, -1, 2, mpq_class(-2, 3)};
  for (int round = 0; round < 300; ++round) {
    Expr a, b;
    Dense da, db;
    random_pair(a, da);
    random_pair(b, db);
    if (pick(0, 2) == 0) {  // b = -a: everything cancels in a + b
      b = Lin::scale(a, -1);
      for (int v = 0; v <= n; ++v) db[v] = -da[v];
    }
    for (const mpq_class& k : scales) {
      Expr r = a;
      Lin::add_to(r, b, k);
      Dense dr(n + 1);
      for (int v = 0; v <= n; ++v) dr[v] = da[v] + k * db[v];
      ASSERT_TRUE(same(r, dr)) << "round " << round << " scale " << k;
    }
    Dense plus(n + 1), minus(n + 1);
    for (int v = 0; v <= n; ++v) plus[v] = da[v] + db[v], minus[v] = da[v] - db[v];
    ASSERT_TRUE(same(Lin::add(a, b), plus)) << round;
    ASSERT_TRUE(same(Lin::sub(a, b), minus)) << round;
    Expr moved = a;
    ASSERT_TRUE(same(Lin::sub(std::move(moved), b), minus)) << round;
  }
}

// The two forms of a constraint carry the same constraint both ways, and
// the direct form of x = y is the one read from x - y.
TEST(StoreForms, ConversionsAndEqualityAgree) {
  for (auto [x, y] : {std::pair{3, 5}, {5, 3}, {4, 4}, {0, 7}}) {
    Store::Sparse direct = Store::equal(x, y);
    Store::Sparse read = Store::as_sparse(Store::compare(x_(x), Rel::Eq, x_(y)));
    EXPECT_TRUE(direct.coef == read.coef && direct.constant == read.constant && direct.rel == read.rel) << x << " " << y;
  }
  Constraint c = Store::compare(Lin::add(x_(2, 3), k_(mpq_class(-7, 2))), Rel::Lt, x_(9, mpq_class(1, 3)));
  Constraint back = Store::as_constraint(Store::as_sparse(c));
  EXPECT_TRUE(back.e == c.e && back.rel == c.rel);
}

TEST(NormalForm, Table) {
  using namespace Lin;
  Poly x = poly_var(0), y = poly_var(1), one = poly_constant(1);
  struct Case {
    Poly p;
    std::vector<Monomial> nf;
  } cases[] = {
      {poly_mul(poly_add(x, one), poly_sub(x, one)), {{-1, {}}, {1, {{0, 2}}}}},
      {poly_add(poly_mul(poly_constant(2), poly_mul(y, x)), poly_sub(poly_constant(3), poly_constant(3))),
       {{2, {{0, 1}, {1, 1}}}}},
      {poly_sub(x, x), {}},
      {poly_add(poly_div(y, 3), poly_add(x, poly_constant(5))), {{5, {}}, {1, {{0, 1}}}, {mpq_class(1, 3), {{1, 1}}}}},
      {poly_neg(poly_constant(0)), {}},
  };
  for (auto& c : cases) {
    auto nf = normal_form(c.p);
    ASSERT_EQ(nf.size(), c.nf.size());
    for (size_t i = 0; i < nf.size(); ++i) {
      EXPECT_EQ(nf[i].coef, c.nf[i].coef);
      EXPECT_EQ(nf[i].powers, c.nf[i].powers);
    }
  }
  Expr e;
  EXPECT_FALSE(poly_to_linear(poly_mul(x, y), e));
  ASSERT_TRUE(poly_to_linear(poly_add(poly_mul(poly_constant(2), x), one), e));
  EXPECT_TRUE(e == Lin::add(Lin::var(0, 2), Lin::constant(1)));
  EXPECT_THROW(poly_div(x, 0), std::domain_error);
}

}  // namespace
