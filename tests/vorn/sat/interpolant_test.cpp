// Propositional interpolants read off the solver's resolution proofs.
//
// For random unsatisfiable partitioned clause sets and every range [a, b] of
// partitions, the gate graph must be implied by the clauses of [a, b], be
// inconsistent with all other clauses, and mention only variables that occur
// on both sides.  Small instances are checked by evaluation over every
// assignment, larger ones by minisat on a Tseitin encoding of the graph.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "sat_fixtures.h"
#include "sat_instance.h"
#include "satsolvercore.h"

using namespace satfix;

namespace {

constexpr int ONE = SAT_INSTANCE_ONE;
constexpr int ZERO = SAT_INSTANCE_ZERO;

struct Partitioned {
  int nvars = 0;
  Cnf clauses;
  std::vector<int> part;  // partition of each clause
};

// Partition p draws its clauses from the variable window [p*w+1, p*w+2w],
// so neighbouring partitions share w variables.
Partitioned random_partitioned(int k, int w, int per_part, unsigned seed) {
  std::mt19937 rng(seed);
  Partitioned P;
  P.nvars = (k + 1) * w;
  for (int p = 0; p < k; ++p) {
    Cnf c = random_kcnf(2 * w, per_part, 3, rng());
    for (Clause& cl : c) {
      for (int& x : cl) x = x > 0 ? x + p * w : x - p * w;
      P.clauses.push_back(cl);
      P.part.push_back(p);
    }
  }
  return P;
}

// The gate graph of one interpolant, read through the C API.
struct Graph {
  int nvars;                            // number of variable entries
  std::map<int, std::pair<int, int>> gates;  // positive gate literal -> inputs
  std::set<int> vars;                   // variables mentioned
  std::set<int> leaves;                 // clause ids of leaf gates
};

Graph read_graph(sat_instance* s, int root, int nvars) {
  Graph G{nvars, {}, {}, {}};
  std::vector<int> stack{root};
  while (!stack.empty()) {
    int g = std::abs(stack.back());
    stack.pop_back();
    if (g == ONE) continue;
    if (g < nvars) {
      G.vars.insert(g);
      continue;
    }
    if (G.gates.count(g)) continue;
    int l = sat_instance_left_arg(s, g), r = sat_instance_right_arg(s, g);
    G.gates[g] = {l, r};
    if (l == 0) {
      G.leaves.insert(r);
      continue;
    }
    EXPECT_LE(l, r);
    stack.push_back(l);
    stack.push_back(r);
  }
  return G;
}

// Gates in ascending literal order: inputs are created before their gates,
// so this is a topological order.
struct Evaluator {
  const Graph& G;
  std::vector<std::pair<int, std::pair<int, int>>> order;
  std::map<int, int> slot;  // gate literal -> index into order
  std::vector<char> val;
  explicit Evaluator(const Graph& g) : G(g) {
    for (auto& [k, in] : G.gates) {
      slot[k] = static_cast<int>(order.size());
      order.push_back({k, in});
    }
    val.resize(order.size());
  }
  bool lit(int x, const std::vector<int>& value) const {
    if (x == ONE) return true;
    if (x == ZERO) return false;
    int a = std::abs(x);
    bool v = a < G.nvars ? value[a] == 1 : val[slot.at(a)];
    return x > 0 ? v : !v;
  }
  bool operator()(int root, const std::vector<int>& value) {
    for (size_t i = 0; i < order.size(); ++i)
      val[i] = lit(order[i].second.first, value) || lit(order[i].second.second, value);
    return lit(root, value);
  }
};

bool sat_under(const Partitioned& P, const std::vector<int>& value, bool inside, int a, int b) {
  for (size_t i = 0; i < P.clauses.size(); ++i) {
    bool in = P.part[i] >= a && P.part[i] <= b;
    if (in != inside) continue;
    bool s = false;
    for (int x : P.clauses[i]) s |= value[std::abs(x)] == (x > 0 ? 1 : 0);
    if (!s) return false;
  }
  return true;
}

std::set<int> vars_of(const Partitioned& P, bool inside, int a, int b) {
  std::set<int> r;
  for (size_t i = 0; i < P.clauses.size(); ++i)
    if ((P.part[i] >= a && P.part[i] <= b) == inside)
      for (int x : P.clauses[i]) r.insert(std::abs(x));
  return r;
}

sat_instance* load(const Partitioned& P) {
  sat_instance* s = sat_instance_new(P.nvars, 1);
  std::vector<int> ids = add_all(s, P.clauses);
  for (size_t i = 0; i < ids.size(); ++i) sat_instance_set_clause_partition(s, ids[i], P.part[i]);
  return s;
}

void expect_only_shared(const Partitioned& P, const Graph& G, int a, int b) {
  std::set<int> in = vars_of(P, true, a, b), out = vars_of(P, false, a, b);
  for (int v : G.vars) EXPECT_TRUE(in.count(v) && out.count(v)) << "variable " << v << " not shared";
  EXPECT_TRUE(G.leaves.empty());
}

// Tseitin clauses for the graph; returns the CNF literal of lit and extends nv.
int encode(const Graph& G, int lit, Cnf& out, int& nv, std::map<int, int>& name) {
  if (lit == ONE || lit == ZERO) {
    if (!name.count(ONE)) {
      name[ONE] = ++nv;
      out.push_back({nv});
    }
    return lit == ONE ? name[ONE] : -name[ONE];
  }
  for (auto& [g, in] : G.gates) {
    if (name.count(g)) continue;
    int x = ++nv;
    name[g] = x;
    auto cnf_lit = [&](int y) {
      if (y == ONE || y == ZERO) return encode(G, y, out, nv, name);
      int a = std::abs(y);
      int c = a < G.nvars ? a : name.at(a);
      return y > 0 ? c : -c;
    };
    int l = cnf_lit(in.first), r = cnf_lit(in.second);
    out.push_back({-x, l, r});
    out.push_back({x, -l});
    out.push_back({x, -r});
  }
  int a = std::abs(lit);
  int c = a < G.nvars ? a : name.at(a);
  return lit > 0 ? c : -c;
}

}  // namespace

TEST(Interpolant, EveryRangeByEvaluation) {
  int checked = 0, non_constant = 0;
  for (unsigned seed = 1; checked < 10 && seed < 200; ++seed) {
    Partitioned P = random_partitioned(3, 3, 12 + static_cast<int>(seed % 5), seed);
    sat_instance* s = load(P);
    if (sat_instance_solve(s)) {
      sat_instance_destroy(s);
      continue;
    }
    ++checked;
    int n = P.nvars;
    for (int a = 0; a < 3; ++a)
      for (int b = a; b < 3; ++b) {
        int root = sat_instance_pfpart(s, a, b);
        Graph G = read_graph(s, root, n + 1);
        expect_only_shared(P, G, a, b);
        non_constant += root != ONE && root != ZERO;
        Evaluator eval(G);
        std::vector<int> value(n + 1, 0);
        for (int bits = 0; bits < (1 << n); ++bits) {
          for (int v = 1; v <= n; ++v) value[v] = (bits >> (v - 1)) & 1;
          bool A = sat_under(P, value, true, a, b), B = sat_under(P, value, false, a, b);
          if (!A && !B) continue;
          bool I = eval(root, value);
          ASSERT_TRUE(!A || I) << "not implied by [" << a << "," << b << "], seed " << seed;
          ASSERT_TRUE(!B || !I) << "consistent with the rest, [" << a << "," << b << "], seed " << seed;
        }
      }
    sat_instance_destroy(s);
  }
  EXPECT_EQ(checked, 10);
  EXPECT_GT(non_constant, 20);
}

namespace {

// A & !I and B & I must both be unsatisfiable, by minisat.
void check_by_minisat(sat_instance* s, const Partitioned& P, int k, const std::string& what) {
    for (int a = 0; a < k; ++a)
      for (int b = a; b < k; ++b) {
        int root = sat_instance_pfpart(s, a, b);
        Graph G = read_graph(s, root, P.nvars + 1);
        expect_only_shared(P, G, a, b);
        for (bool inside : {true, false}) {
          Cnf cnf;
          for (size_t i = 0; i < P.clauses.size(); ++i)
            if ((P.part[i] >= a && P.part[i] <= b) == inside) cnf.push_back(P.clauses[i]);
          int nv = P.nvars;
          std::map<int, int> name;
          int x = encode(G, root, cnf, nv, name);
          cnf.push_back({inside ? -x : x});
          EXPECT_FALSE(minisat_sat(cnf, nv)) << (inside ? "A & !I" : "B & I") << " satisfiable, [" << a << ","
                                             << b << "], " << what;
        }
      }
}

}  // namespace

// Larger proofs (learned clauses built from learned clauses) checked by
// minisat.
TEST(Interpolant, EveryRangeByMinisat) {
  int checked = 0;
  for (unsigned seed = 1; checked < 6 && seed < 100; ++seed) {
    Partitioned P = random_partitioned(3, 30, 200, 500 + seed);
    sat_instance* s = load(P);
    if (!sat_instance_solve(s)) {
      ++checked;
      check_by_minisat(s, P, 3, "seed " + std::to_string(seed));
    }
    sat_instance_destroy(s);
  }
  EXPECT_EQ(checked, 6);
}

// Pigeonhole with the clauses of each hole in a partition of their own and
// the pigeons' clauses in the first: a proof of hundreds of learned clauses.
TEST(Interpolant, PartitionedPigeonhole) {
  int holes = 5;
  Cnf cnf = pigeonhole(holes);
  Partitioned P;
  P.nvars = (holes + 1) * holes;
  for (const Clause& c : cnf) {
    P.clauses.push_back(c);
    P.part.push_back(c.size() == 2 ? 1 + ((std::abs(c[0]) - 1) % holes) % 3 : 0);
  }
  sat_instance* s = load(P);
  ASSERT_FALSE(sat_instance_solve(s));
  check_by_minisat(s, P, 4, "pigeonhole");
  sat_instance_destroy(s);
}
