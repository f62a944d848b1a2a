// Resolution proofs and propositional interpolants.
//
// Every learned clause records the clauses it was resolved from.  When a
// search ends unsatisfiable the proof of the empty clause is laid out in post
// order as chains "antecedents..., -D".  Replaying the chains finds each
// step's pivot and the proof positions at which the pivot literal entered
// the resolvent; a derived clause used exactly once is treated as inlined, so
// those positions may lie inside its own sub-proof.  The interpolant of a cut
// [a, b] is then built chain by chain from the end towards the start: pivots
// local to the A side push their OR contribution into the partial of the
// positions where the pivot entered, all others conjoin.  Gates are ORs with
// negation on the edges, hash-consed, with ONE and ZERO folded away.
//
// Every walk here uses an explicit stack: proofs may have millions of steps.
#include <algorithm>
#include <cstdlib>

#include "sat_instance.h"

namespace satsolvercore {

namespace {

inline uint64_t gate_key(int left, int right) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(right);
}

// Hash-cons the gate {left, right} (left <= right) without folding.
int intern_gate(::sat_instance& me, int left, int right) {
  return me.gate_table
      .find_or_insert(gate_key(left, right),
                      [&] {
                        int64_t id = static_cast<int64_t>(me.variables.size()) +
                                     static_cast<int64_t>(me.gates_array.size());
                        SAT_ASSERT(id < ONE, "gate literal below ONE");
                        me.gates_array.push_back({left, right});
                        return gate_output{static_cast<int>(id)};
                      })
      .id;
}

inline int make_and_gate(::sat_instance& me, int x, int y) { return -make_or_gate(me, -x, -y); }

// The leaf gate naming clause c; built before any folding so that clause 0
// yields a gate too.
inline int leaf_gate(::sat_instance& me, int c) { return intern_gate(me, 0, c); }

}  // namespace

int make_or_gate(::sat_instance& me, int x, int y) {
  if (x == ONE || y == ONE) return ONE;
  if (x == ZERO) return y;
  if (y == ZERO) return x;
  if (x == y) return x;
  return x < y ? intern_gate(me, x, y) : intern_gate(me, y, x);
}

void gather_proof(::sat_instance& me, int root) {
  if (!is_derived(me, root) || me.clauses[root].proof_mark) return;
  struct frame {
    int clause; // derived clause whose chain is being laid out
    size_t next; // next antecedent to visit
  };
  std::vector<frame> stack{{root, 0}};
  while (!stack.empty()) {
    frame& f = stack.back();
    const std::vector<int>& ants = me.clause_antecedents[f.clause - me.first_derived_clause];
    if (f.next < ants.size()) {
      int a = ants[f.next++];
      if (is_derived(me, a) && !me.clauses[a].proof_mark) stack.push_back({a, 0});
      continue;
    }
    me.proof_steps.insert(me.proof_steps.end(), ants.begin(), ants.end());
    me.proof_steps.push_back(-f.clause);
    me.clauses[f.clause].proof_mark = 1;
    stack.pop_back();
  }
}

void gather_proof1(::sat_instance& me, int) {
  for (int e : me.proof_steps)
    if (e < 0) me.clauses[-e].proof_mark = 0;
}

void extract_proof(::sat_instance& me) {
  me.proof_steps.clear();
  me.replay_valid = false;
  me.ranges_valid = false;
  gather_proof(me, me.null_clause_idx);
  gather_proof1(me, me.null_clause_idx);
}

namespace {

// A literal of the replayed resolvent with the proof positions at which it
// entered, kept as a list of cells in one pool: appending the saved lists of
// a clause used once is then a splice instead of a copy, and a list that is
// done with goes back to the pool's free list rather than to the allocator.
struct replay_lit {
  literal lit;  // the literal
  int head;     // first cell of its positions, -1 when none
  int tail;     // last cell, -1 when none
};

struct position_cell {
  int pos;   // a proof position
  int next;  // next cell of the same list (or of the free list), -1 at the end
};

}  // namespace

void compute_pivots(::sat_instance& me) {
  const std::vector<int>& steps = me.proof_steps;
  size_t n = steps.size();
  me.pivots.assign(n, literal{});
  me.pivot_origins.clear();
  me.pivot_origin_begin.assign(n + 1, 0);
  size_t nclauses = me.clauses.size();
  std::vector<uint8_t> uses(nclauses, 0);
  for (int e : steps)
    if (e >= 0 && is_derived(me, e) && uses[e] < 2) uses[e]++;
  std::vector<std::vector<replay_lit>> saved(nclauses);
  std::vector<int> index(me.variables.size(), -1);
  std::vector<replay_lit> res;
  std::vector<position_cell> cells;
  int free_cells = -1;  // head of the free list

  auto push_position = [&](replay_lit& s, int q) {
    int c = free_cells;
    if (c >= 0) {
      free_cells = cells[c].next;
      cells[c] = {q, -1};
    } else {
      c = static_cast<int>(cells.size());
      cells.push_back({q, -1});
    }
    if (s.tail < 0) s.head = c;
    else cells[s.tail].next = c;
    s.tail = c;
  };
  auto release = [&](const replay_lit& s) {
    if (s.head < 0) return;
    cells[s.tail].next = free_cells;
    free_cells = s.head;
  };
  auto for_each_lit = [&](int c, auto&& f) {
    const clause& cl = me.clauses[c];
    for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) f(me.literals[p]);
  };
  auto add_absent = [&](literal l) {
    if (index[l.variable] >= 0) return;
    index[l.variable] = static_cast<int>(res.size());
    replay_lit s;
    s.lit = literal{};
    s.lit.variable = l.variable;
    s.lit.sign = l.sign;
    s.head = s.tail = -1;
    res.push_back(s);
  };
  auto record_origins = [&](int c, int q) {
    if (uses[c] == 1 && is_derived(me, c)) {
      for (const replay_lit& s : saved[c]) {
        int i = index[s.lit.variable];
        if (i >= 0 && s.head >= 0) {
          replay_lit& to = res[i];
          if (to.tail < 0) to.head = s.head;
          else cells[to.tail].next = s.head;
          to.tail = s.tail;
        } else {
          release(s);
        }
      }
      std::vector<replay_lit>().swap(saved[c]);  // a clause used once is consumed here
      return;
    }
    for_each_lit(c, [&](literal l) {
      int i = index[l.variable];
      if (i >= 0) push_position(res[i], q);
    });
  };

  bool first = true;
  for (size_t q = 0; q < n; ++q) {
    int e = steps[q];
    me.pivot_origin_begin[q] = static_cast<int>(me.pivot_origins.size());
    if (e >= 0 && first) {
      for_each_lit(e, add_absent);
      record_origins(e, static_cast<int>(q));
      first = false;
    } else if (e >= 0) {
      literal pivot{};
      for_each_lit(e, [&](literal l) {
        int i = index[l.variable];
        if (i < 0) {
          add_absent(l);
        } else if (res[i].lit.sign != l.sign) {
          SAT_ASSERT(!(pivot.variable && !(pivot.variable == l.variable && pivot.sign != l.sign)),
                     "!(pivot.variable && !(pivot.variable == variable && pivot.sign != lit.sign))");
          pivot = res[i].lit;
        }
      });
      SAT_ASSERT(pivot.variable, "pivot.variable");
      int i = index[pivot.variable];
      me.pivots[q] = pivot;
      for (int c = res[i].head; c >= 0; c = cells[c].next) me.pivot_origins.push_back(cells[c].pos);
      release(res[i]);
      index[res.back().lit.variable] = i;
      index[pivot.variable] = -1;
      if (static_cast<size_t>(i) != res.size() - 1) res[i] = res.back();
      res.pop_back();
      record_origins(e, static_cast<int>(q));
    } else {
      int d = -e;
      clause& cl = me.clauses[d];
      if (cl.first_literal == -1) {
        cl.first_literal = static_cast<int>(me.literals.size());
        for (const replay_lit& s : res) me.literals.push_back(s.lit);
        literal marker{};
        marker.variable = -d;
        me.literals.push_back(marker);
      }
      if (q + 1 == n)
        SAT_ASSERT(me.clauses[me.null_clause_idx].num_literals != 0 || res.empty(),
                   "me.clauses[me.null_clause_idx].num_literals != 0 || clause_is_empty");
      for (const replay_lit& s : res) index[s.lit.variable] = -1;
      if (uses[d] == 1) {
        saved[d] = res;
      } else {
        for (const replay_lit& s : res) release(s);
      }
      res.clear();
      first = true;
    }
  }
  me.pivot_origin_begin[n] = static_cast<int>(me.pivot_origins.size());
  me.chain_end.assign(me.clauses.size(), -1);
  for (size_t q = 0; q < n; ++q)
    if (steps[q] < 0) me.chain_end[-steps[q]] = static_cast<int>(q);
  me.replay_valid = true;
}

int pfpart(::sat_instance& me, int a, int b) {
  me.gate_table.reset();
  me.gates_array.clear();
  int null_clause = me.null_clause_idx;
  SAT_ASSERT(null_clause >= 0 && (!me.proof_steps.empty() || !is_derived(me, null_clause)),
             "sat_instance_pfpart after a search that answered false with a kept proof");
  if (!me.replay_valid) compute_pivots(me);

  // Partition ranges of the variables over the given clauses and the
  // partitions noted for them.  They do not depend on the cut, so the cuts
  // of one proof share them until a clause, a partition or a note changes.
  if (!me.ranges_valid) {
    size_t nvars = me.variables.size();
    me.var_ranges.assign(nvars, {2147483647, -2147483647});
    std::copy_n(me.noted_ranges.begin(), std::min(nvars, me.noted_ranges.size()), me.var_ranges.begin());
    for (size_t c = 0; c < me.clauses.size(); ++c) {
      const clause& cl = me.clauses[c];
      if (cl.first_literal < 0 || is_derived(me, static_cast<int>(c))) continue;
      for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) {
        auto& r = me.var_ranges[me.literals[p].variable];
        r.first = std::min(r.first, cl.partition);
        r.second = std::max(r.second, cl.partition);
      }
    }
    me.ranges_valid = true;
  }
  auto shared = [&](int v) {
    auto [lo, hi] = me.var_ranges[v];
    return (lo < a && a <= hi) || (hi > b && b >= lo);
  };

  // Partial interpolants of the given clauses.
  const std::vector<int>& steps = me.proof_steps;
  std::vector<int>& partial = me.cut_partial;
  partial.assign(me.clauses.size(), 0);
  auto given_partial = [&](int c) {
    const clause& cl = me.clauses[c];
    if (is_derived(me, c) || cl.blocking || cl.partition < 0 || partial[c] != 0) return;
    if (cl.partition < a || cl.partition > b) {
      partial[c] = ONE;
      return;
    }
    int g = ZERO;
    for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) {
      literal l = me.literals[p];
      if (shared(l.variable)) g = make_or_gate(me, g, l.sign ? l.variable : -l.variable);
    }
    partial[c] = g;
  };
  for (int e : steps)
    if (e >= 0) given_partial(e);
  if (steps.empty()) {
    given_partial(null_clause);
    return partial[null_clause] != 0 ? partial[null_clause] : leaf_gate(me, null_clause);
  }

  std::vector<int>& position_partial = me.cut_position_partial;
  position_partial.assign(steps.size(), ZERO);
  const std::vector<int>& chain_end = me.chain_end;

  // step_interpolant with an explicit stack: a frame walks one chain from its
  // end towards its start; a derived antecedent without a partial yet is
  // computed on the spot, exactly where a recursive walk would descend.
  struct frame {
    int clause; // derived clause whose partial is being built
    int i;      // proof position being processed
    int acc;    // accumulator
  };
  std::vector<frame> stack;
  int root = -steps.back();
  stack.push_back({root, chain_end[root] - 1, ONE});
  while (!stack.empty()) {
    frame& f = stack.back();
    int i = f.i;
    bool chain_done = i < 0 || steps[i] < 0;
    if (chain_done) {
      partial[f.clause] = f.acc;
      stack.pop_back();
      continue;
    }
    int ant = steps[i];
    int t = partial[ant];
    if (t == 0) {
      if (is_derived(me, ant)) {
        stack.push_back({ant, chain_end[ant] - 1, ONE});
        continue;
      }
      t = leaf_gate(me, ant);
    }
    bool is_first = i == 0 || steps[i - 1] < 0;
    if (!is_first) {
      int g = make_or_gate(me, t, position_partial[i]);
      int pv = me.pivots[i].variable;
      auto [lo, hi] = me.var_ranges[pv];
      if (a <= lo && hi <= b) {
        for (int j = me.pivot_origin_begin[i]; j < me.pivot_origin_begin[i + 1]; ++j) {
          int k = me.pivot_origins[j];
          position_partial[k] = make_or_gate(me, g, position_partial[k]);
        }
      } else {
        f.acc = make_and_gate(me, f.acc, make_or_gate(me, g, position_partial[i]));
      }
    } else {
      f.acc = make_and_gate(me, f.acc, make_or_gate(me, t, position_partial[i]));
    }
    f.i = i - 1;
  }
  return partial[root];
}

}  // namespace satsolvercore
