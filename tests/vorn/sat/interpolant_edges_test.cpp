// Fixed cases of proof replay and interpolation: constant interpolants,
// which variables count as shared, leaf gates for clauses the interpolation
// does not interpret, independent graphs per call, deleted antecedents, and
// proofs far deeper than the C stack would allow recursively.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sat_fixtures.h"
#include "sat_instance.h"
#include "satsolvercore.h"

using namespace satfix;
using namespace satsolvercore;

namespace {

int add(sat_instance* s, std::vector<int> lits, int part) {
  lits.push_back(0);
  int id = sat_instance_add_clause(s, lits.data());
  sat_instance_set_clause_partition(s, id, part);
  return id;
}

// Gates reachable from a root: positive literal -> (left, right).
std::map<int, std::pair<int, int>> gates_of(sat_instance* s, int root, int nvars) {
  std::map<int, std::pair<int, int>> r;
  std::vector<int> stack{root};
  while (!stack.empty()) {
    int g = std::abs(stack.back());
    stack.pop_back();
    if (g == ONE || g < nvars || r.count(g)) continue;
    int l = sat_instance_left_arg(s, g), rr = sat_instance_right_arg(s, g);
    r[g] = {l, rr};
    if (l != 0) {
      stack.push_back(l);
      stack.push_back(rr);
    }
  }
  return r;
}

bool has_gate(const std::map<int, std::pair<int, int>>& gs, int l, int r) {
  for (auto& [g, in] : gs)
    if (in.first == l && in.second == r) return true;
  return false;
}

// Value of a gate literal under an assignment, over the instance's gate array
// (inputs always precede their gates).
bool value_of(const sat_instance& me, int lit, const std::vector<int>& value) {
  int nv = static_cast<int>(me.variables.size());
  std::vector<char> gv(me.gates_array.size());
  auto lv = [&](int x) {
    if (x == ONE) return true;
    if (x == ZERO) return false;
    int a = std::abs(x);
    bool v = a < nv ? value[a] == 1 : gv[a - nv];
    return x > 0 ? v : !v;
  };
  for (size_t i = 0; i < me.gates_array.size(); ++i) gv[i] = lv(me.gates_array[i].left) || lv(me.gates_array[i].right);
  return lv(lit);
}

}  // namespace

TEST(InterpolantEdges, ConstantsAndLocalVariables) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1}, 0);
  add(s, {-1, 2}, 0);
  add(s, {-2}, 1);
  ASSERT_FALSE(sat_instance_solve(s));
  EXPECT_EQ(sat_instance_pfpart(s, 0, 1), ZERO);  // every clause on the A side
  EXPECT_EQ(sat_instance_pfpart(s, 2, 3), ONE);   // none
  // Variable 1 occurs only in A: its literals contribute nothing, and the
  // interpolant is the shared variable 2 itself.
  EXPECT_EQ(sat_instance_pfpart(s, 0, 0), 2);
  EXPECT_EQ(sat_instance_pfpart(s, 1, 1), -2);
  sat_instance_destroy(s);
}

// A partition noted for a variable counts as a clause of that partition
// holding it: variable 1, in A clauses only, becomes shared with B, and the
// interpolant of the same proof keeps it (1 and 2, where it was 2 alone).
// The note itself adds no clause, so the proof is the same.
TEST(InterpolantEdges, NotedPartitionSharesAVariable) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1}, 0);
  add(s, {-1, 2}, 0);
  add(s, {-2}, 1);
  ASSERT_FALSE(sat_instance_solve(s));
  ASSERT_EQ(sat_instance_pfpart(s, 0, 0), 2);
  sat_instance_note_partition(s, 1, 1);
  int root = sat_instance_pfpart(s, 0, 0);
  EXPECT_TRUE(value_of(*s, root, {0, 1, 1}));
  EXPECT_FALSE(value_of(*s, root, {0, 0, 1}));
  EXPECT_FALSE(value_of(*s, root, {0, 1, 0}));
  EXPECT_EQ(sat_instance_pfpart(s, 0, 1), ZERO);  // a note past the cut's end changes nothing
  sat_instance_destroy(s);
}

// A clause without a partition (here clause 0) is a leaf gate {0, id}, and
// its variables count as occurring outside every range.
TEST(InterpolantEdges, UnpartitionedClauseIsALeafAndSharesItsVariables) {
  sat_instance* s = sat_instance_new(2, 1);
  int c0 = add(s, {1}, -1);
  ASSERT_EQ(c0, 0);
  add(s, {-1, 2}, 0);
  add(s, {-2}, 1);
  ASSERT_FALSE(sat_instance_solve(s));
  int root = sat_instance_pfpart(s, 0, 0);
  auto gs = gates_of(s, root, 3);
  EXPECT_TRUE(has_gate(gs, 0, 0));   // leaf of clause 0
  EXPECT_TRUE(has_gate(gs, -1, 2));  // the A clause keeps literal -1
  sat_instance_destroy(s);
}

TEST(InterpolantEdges, BlockingClauseIsALeaf) {
  sat_instance* s = sat_instance_new(2, 1);
  add(s, {1, 2}, 0);
  int b = add(s, {-1}, 0);
  sat_instance_set_clause_blocking(s, b);
  add(s, {-2}, 1);
  ASSERT_FALSE(sat_instance_solve(s));
  auto gs = gates_of(s, sat_instance_pfpart(s, 0, 0), 3);
  EXPECT_TRUE(has_gate(gs, 0, b));
  sat_instance_destroy(s);
}

// Each call starts a new graph; a gate literal beyond it is refused.
TEST(InterpolantEdges, EachCallStartsAFreshGraph) {
  Cnf cnf = pigeonhole(3);
  sat_instance* s = sat_instance_new(12, 1);
  std::vector<int> ids = add_all(s, cnf);
  for (size_t i = 0; i < ids.size(); ++i) sat_instance_set_clause_partition(s, ids[i], i < 4 ? 0 : 1);
  ASSERT_FALSE(sat_instance_solve(s));
  int first = sat_instance_pfpart(s, 0, 0);
  size_t first_gates = s->gates_array.size();
  int second = sat_instance_pfpart(s, 0, 0);
  EXPECT_EQ(first, second);  // same cut, same graph, rebuilt from scratch
  EXPECT_EQ(s->gates_array.size(), first_gates);
  sat_instance_pfpart(s, 1, 1);
  int beyond = 13 + static_cast<int>(s->gates_array.size());
  EXPECT_DEATH(sat_instance_left_arg(s, beyond), "i >= 0 && i < me->gates_array.size\\(\\)");
  EXPECT_DEATH(sat_instance_right_arg(s, 5), "i >= 0 && i < me->gates_array.size\\(\\)");
  sat_instance_destroy(s);
}

// A learned clause deleted from the pool still serves in the replay: its
// literals are written back from the replayed resolvent.
TEST(InterpolantEdges, DeletedAntecedentIsWrittenBack) {
  Cnf cnf = pigeonhole(3);
  int n = 12;
  sat_instance* s = sat_instance_new(n, 1);
  std::vector<int> ids = add_all(s, cnf);
  for (size_t i = 0; i < ids.size(); ++i) sat_instance_set_clause_partition(s, ids[i], i < 4 ? 0 : 1);
  ASSERT_FALSE(sat_instance_solve(s));
  // Free every derived clause of the proof that has literals.
  std::map<int, std::set<int>> before;
  for (int e : s->proof_steps) {
    if (e >= 0) continue;
    clause& cl = s->clauses[-e];
    if (cl.num_literals == 0 || cl.first_literal < 0) continue;
    for (int p = cl.first_literal; p <= cl.first_literal + static_cast<int>(cl.num_literals); ++p) {
      literal& l = s->literals[p];
      if (p < cl.first_literal + static_cast<int>(cl.num_literals))
        before[-e].insert(l.sign ? l.variable : -l.variable);
      l = literal{};
      l.variable = freed_slot;
    }
    cl.first_literal = -1;
  }
  ASSERT_FALSE(before.empty());
  int root = sat_instance_pfpart(s, 0, 0);
  for (auto& [c, lits] : before) {
    const int* got = sat_instance_get_clause(s, c);
    std::set<int> after;
    for (; *got; ++got) after.insert(*got);
    EXPECT_EQ(after, lits) << "clause " << c;
  }
  // Still an interpolant: A implies it, B contradicts it (all assignments).
  std::vector<int> value(n + 1);
  for (int bits = 0; bits < (1 << n); ++bits) {
    for (int v = 1; v <= n; ++v) value[v] = (bits >> (v - 1)) & 1;
    Cnf A(cnf.begin(), cnf.begin() + 4), B(cnf.begin() + 4, cnf.end());
    bool a = satisfies(A, value), b = satisfies(B, value);
    if (!a && !b) continue;
    bool i = value_of(*s, root, value);
    ASSERT_TRUE(!a || i);
    ASSERT_TRUE(!b || !i);
  }
  sat_instance_destroy(s);
}

// A proof of a million steps: a chain of derived clauses, each resolved from
// the previous one:
// gathering, replay and interpolation must not recurse on the C stack.
TEST(InterpolantEdges, MillionStepProof) {
  const int depth = 333333;  // a million proof steps; odd: the last step resolves a clause {x}
  sat_instance s(2, true);
  int x_pos = add_clause(s, {1}, false);      // A
  int x_to_y = add_clause(s, {-1, 2}, false); // A
  int y_to_x = add_clause(s, {-2, 1}, false); // B
  int not_x = add_clause(s, {-1}, false);     // B
  s.clauses[x_pos].partition = 0;
  s.clauses[x_to_y].partition = 0;
  s.clauses[y_to_x].partition = 1;
  s.clauses[not_x].partition = 1;
  s.first_derived_clause = static_cast<int>(s.clauses.size());
  s.solving_started = true;
  // D_1 = {y} from {x}, {-x, y}; then alternately {x} and {y}; the last
  // resolves {x} with {-x} into the empty clause.
  int prev = x_pos;
  bool holds_x = true;
  for (int k = 1; k <= depth; ++k) {
    std::vector<int> lits;
    std::vector<int> ants{prev, holds_x ? x_to_y : y_to_x};
    if (k == depth) {
      ASSERT_TRUE(holds_x);
      ants = {prev, not_x};
    } else {
      lits = {holds_x ? 2 : 1};
    }
    s.clause_antecedents.push_back(ants);
    int id = static_cast<int>(s.clauses.size());
    clause cl{};
    cl.first_literal = static_cast<int>(s.literals.size());
    cl.num_literals = lits.size();
    cl.partition = -1;
    s.clauses.push_back(cl);
    for (int l : lits) {
      literal lit{};
      lit.variable = std::abs(l);
      lit.sign = l > 0;
      s.literals.push_back(lit);
    }
    literal marker{};
    marker.variable = -id;
    s.literals.push_back(marker);
    prev = id;
    holds_x = !holds_x;
  }
  s.null_clause_idx = prev;
  extract_proof(s);
  ASSERT_EQ(s.proof_steps.size(), static_cast<size_t>(3 * depth));
  int root = pfpart(s, 0, 0);
  // A = {x, x -> y}, B = {y -> x, -x}: the interpolant must hold on every
  // model of A and fail on every model of B.
  for (int x : {0, 1})
    for (int y : {0, 1}) {
      std::vector<int> v{0, x, y};
      bool a = x == 1 && (x == 0 || y == 1), b = (y == 0 || x == 1) && x == 0;
      bool i = value_of(s, root, v);
      EXPECT_TRUE(!a || i) << x << y;
      EXPECT_TRUE(!b || !i) << x << y;
    }
}
