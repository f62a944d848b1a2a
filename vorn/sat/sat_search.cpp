// Conflict-driven search: clause addition, watched-literal propagation,
// decisions, first-UIP learning, back-tracking with restarts and deletion of
// long learned clauses, pool compaction, variable growth, push and pop.
//
// Propagation is written once for both assignments (template on `Alt`): the
// second assignment uses the same pool, its own watch bits and lists.  A
// watch that becomes false searches for a replacement first in the direction
// it was found in, then in the other, which keeps scans short in long
// clauses.  The clause id needed when no replacement exists is read off the
// end marker met while scanning upwards.  Decisions take the first
// unassigned variable of the score order from a moving scan position that
// only rescoring and back-tracking reset; the order itself is re-sorted
// (stably, so ties keep their order) once per 256 decisions.
//
// Nearly all of the time goes into propagation, and every watch visit must
// read its clause in the pool (a clause whose other watch is true is still
// searched for a replacement), so the time is set by memory: a visit costs
// about one cache miss on the pool.  Hence the layout: values in byte
// arrays, watch lists in one dense array, the pool words of the next visits
// fetched ahead, and no allocation or pointer chasing inside the loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sat_instance.h"

namespace satsolvercore {

void assert_fail(const char* text, const char* file, int line, const char* func) {
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/') base = p + 1;
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", base, line, func, text);
  std::abort();
}

namespace {

template <bool Alt> inline std::vector<int8_t>& vals(::sat_instance& me) {
  if constexpr (Alt) return me.alt_values; else return me.values;
}
template <bool Alt> inline int lev(const variable& v) {
  if constexpr (Alt) return v.alt_level; else return v.level;
}
template <bool Alt> inline std::vector<int>& wl(::sat_instance& me, int v, int b) {
  if constexpr (Alt) return alt_watches(me, v, b); else return watches(me, v, b);
}
template <bool Alt> inline bool is_watched(const literal& l) {
  if constexpr (Alt) return l.alt_watched; else return l.watched;
}
template <bool Alt> inline void set_watched(literal& l, bool b) {
  if constexpr (Alt) l.alt_watched = b; else l.watched = b;
}
template <bool Alt> inline bool is_up(const literal& l) {
  if constexpr (Alt) return l.alt_watch_up; else return l.watch_up;
}
template <bool Alt> inline void set_up(literal& l, bool b) {
  if constexpr (Alt) l.alt_watch_up = b; else l.watch_up = b;
}

// Choose one watch among positions from..to (exclusive): the first literal
// that is unassigned or true, else the false one of highest level.
template <bool Alt> void find_watch(::sat_instance& me, int from, int to, int step) {
  int best = -1, best_level = -1;
  const int8_t* value = vals<Alt>(me).data();
  for (int p = from; p != to; p += step) {
    literal& l = me.literals[p];
    if (is_watched<Alt>(l)) continue;
    if (value[l.variable] != 1 - static_cast<int>(l.sign)) {  // unassigned or true
      best = p;
      break;
    }
    int level = lev<Alt>(me.variables[l.variable]);
    if (level > best_level) {
      best_level = level;
      best = p;
    }
  }
  SAT_ASSERT(best >= 0, "best >= 0");
  literal& l = me.literals[best];
  set_watched<Alt>(l, true);
  set_up<Alt>(l, step == 1);
  wl<Alt>(me, l.variable, 1 - l.sign).push_back(best);
}

inline void assign(::sat_instance& me, int v, int value, int antecedent) {
  variable& x = me.variables[v];
  me.values[v] = static_cast<int8_t>(value);
  x.level = me.decision_level;
  x.antecedent = antecedent;
  me.trail[me.decision_level].push_back(v);
}

// Propagation of one assignment over its watch lists.  A literal is false
// exactly when its variable's value is 1 - sign (values are -1, 0 or 1), one
// comparison per literal passed.  The pool does not change during
// propagation and a new watch never goes into the list being visited (its
// literal is not false, the visited ones are), so the list is walked
// through a plain pointer and shrunk once at the end.
template <bool Alt> void propagate(::sat_instance& me) {
  std::vector<int>& trail = Alt ? me.alt_trail[me.alt_decision_level] : me.trail[me.decision_level];
  int& next = Alt ? me.alt_next_implication : me.next_implication;
  literal* const lits = me.literals.data();
  const int8_t* const value = vals<Alt>(me).data();
  while (next < static_cast<int>(trail.size()) && (Alt || me.conflicts.empty())) {
    int v = trail[next++];
    std::vector<int>& list = wl<Alt>(me, v, value[v]);
    int* const ws = list.data();
    size_t n = list.size();
    // The list of the next variable on the trail, if already there, is
    // visited after this one: start fetching it.
    if (next < static_cast<int>(trail.size())) {
      const int u = trail[next];
      __builtin_prefetch(wl<Alt>(me, u, value[u]).data());
    }
    for (size_t i = 0; i < n;) {
      // Most visits move their watch, so the list is mostly visited from
      // its end (each moved entry is replaced by the last one): fetch the
      // pool words of the entries coming next in both orders early.
      // (Indices clamped into the list rather than tested: a mispredicted
      // test costs more than a needless fetch.)
      __builtin_prefetch(&lits[ws[n > 2 ? n - 2 : 0]]);
      __builtin_prefetch(&lits[ws[i + 1 < n ? i + 1 : i]]);
      const int pos = ws[i];
      // +1 or -1 computed from the bit, not branched on: the direction is
      // as likely one way as the other.
      const int d = 2 * static_cast<int>(is_up<Alt>(lits[pos])) - 1;
      int other = -1, found = -1, cid = -1;
      bool found_up = false;
      // One direction of the scan: up to the clause's end marker, which
      // names the clause when the scan runs upwards.
      auto scan = [&](const int dir) {
        for (int p = pos + dir;; p += dir) {
          const literal l = lits[p];
          if (l.variable <= 0) {
            cid = dir == 1 ? -l.variable : cid;  // a select, not a branch
            return;
          }
          if (is_watched<Alt>(l)) {
            other = p;
            continue;
          }
          if (value[l.variable] != 1 - static_cast<int>(l.sign)) {
            found = p;
            found_up = dir == 1;
            return;
          }
        }
      };
      // Towards the direction the watch was found in, then from the other
      // side of the watch the other way.
      scan(d);
      if (found < 0) scan(-d);
      if (found >= 0) {
        literal& nl = lits[found];
        wl<Alt>(me, nl.variable, 1 - nl.sign).push_back(found);
        set_up<Alt>(nl, found_up);
        set_watched<Alt>(nl, true);
        set_watched<Alt>(lits[pos], false);
        ws[i] = ws[--n];
        continue;
      }
      SAT_ASSERT(other >= 0 && cid >= 0, "other >= 0 && cid >= 0");
      const literal o = lits[other];
      const int x = value[o.variable];
      if (x == -1) {
        if constexpr (Alt) alt_assign(me, o.variable, o.sign, cid);
        else assign(me, o.variable, o.sign, cid);
      } else if (x != static_cast<int>(o.sign)) {
        if constexpr (Alt) SAT_ASSERT(false, "0");
        else me.conflicts.push_back(cid);
      }
      ++i;
    }
    list.resize(n);
  }
}

// Reclaim freed pool slots and rebuild every watch list from the watch bits.
void compact(::sat_instance& me) {
  for (std::vector<int>& list : me.watch_lists) list.clear();
  for (std::vector<int>& list : me.alt_watch_lists) list.clear();
  int old_size = static_cast<int>(me.literals.size());
  int out = 1, start = 1;
  for (int p = 1; p < old_size; ++p) {
    literal l = me.literals[p];
    if (l.variable == freed_slot) continue;
    me.literals[out] = l;
    if (l.variable <= 0) {
      me.clauses[-l.variable].first_literal = start;
      start = out + 1;
    } else {
      if (l.watched) watches(me, l.variable, 1 - l.sign).push_back(out);
      if (l.alt_watched) alt_watches(me, l.variable, 1 - l.sign).push_back(out);
    }
    ++out;
  }
  me.literals.resize(out);
  std::printf("Compacted literals: old = %d, new = %d\n", old_size, out);
  me.num_deleted_literals = 0;
}

void remove_position(std::vector<int>& list, int pos) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == pos) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
}

// Delete learned clauses of more than 99 literals that have at least 21
// literals not false in the current assignment.
void delete_clauses(::sat_instance& me) {
  for (int c = me.first_derived_clause; c < static_cast<int>(me.clauses.size()); ++c) {
    clause& cl = me.clauses[c];
    if (!cl.learned || cl.first_literal < 0 || cl.num_literals <= 99) continue;
    int free_count = 0;
    int first = cl.first_literal, n = cl.num_literals;
    for (int p = first; p < first + n && free_count < 21; ++p) {
      literal l = me.literals[p];
      if (me.values[l.variable] != 1 - static_cast<int>(l.sign)) ++free_count;
    }
    if (free_count < 21) continue;
    for (int p = first; p <= first + n; ++p) {
      literal& l = me.literals[p];
      if (p < first + n) {
        if (l.watched) remove_position(watches(me, l.variable, 1 - l.sign), p);
        if (l.alt_watched) remove_position(alt_watches(me, l.variable, 1 - l.sign), p);
      }
      l = literal{};
      l.variable = freed_slot;
    }
    me.num_deleted_literals += n + 1;
    cl.first_literal = -1;
    me.ranges_valid = false;
  }
}

inline int signed_lit(literal l) { return l.sign ? l.variable : -l.variable; }

}  // namespace

namespace {

// Sorts the decision order by descending score, stably (ties keep their
// order), as a natural merge sort: the order is cut into maximal
// non-increasing runs and neighbouring runs are merged pairwise, taking from
// the left run on ties.  A stable sort's result is unique, so this is the
// order any stable sort gives; but scores change little between rescorings,
// so the runs are long and few passes are needed, and the buffers are the
// instance's own.
void sort_decision_order(::sat_instance& me) {
  std::vector<decision_order_elem>& a = me.decision_order;
  const size_t n = a.size();
  std::vector<int>& runs = me.order_runs;
  runs.clear();
  runs.push_back(0);
  for (size_t i = 1; i < n; ++i)
    if (decision_order_elem_gt(a[i], a[i - 1])) runs.push_back(static_cast<int>(i));
  runs.push_back(static_cast<int>(n));
  if (runs.size() <= 2) return;
  me.order_buffer.resize(n);
  decision_order_elem* src = a.data();
  decision_order_elem* dst = me.order_buffer.data();
  while (runs.size() > 2) {
    size_t kept = 0;
    for (size_t r = 0; r + 1 < runs.size(); r += 2) {
      const int lo = runs[r], mid = runs[r + 1], hi = r + 2 < runs.size() ? runs[r + 2] : mid;
      int i = lo, j = mid, k = lo;
      while (i < mid && j < hi) dst[k++] = decision_order_elem_gt(src[j], src[i]) ? src[j++] : src[i++];
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
      runs[kept++] = lo;
    }
    runs[kept++] = static_cast<int>(n);
    runs.resize(kept);
    std::swap(src, dst);
  }
  if (src != a.data()) std::copy(src, src + n, a.data());
}

}  // namespace

void rescore(::sat_instance& me) {
  for (size_t v = 1; v < me.variables.size(); ++v) {
    variable& x = me.variables[v];
    for (int i = 0; i < 2; ++i) {
      x.score[i] = x.score[i] / 2 + x.occurrences[i];
      x.occurrences[i] = 0;
    }
  }
  for (decision_order_elem& e : me.decision_order) {
    const variable& x = me.variables[e.variable];
    e.score = std::max(x.score[0], x.score[1]);
  }
  sort_decision_order(me);
  me.order_pos = 0;
}

int next_decision(::sat_instance& me) {
  int n = static_cast<int>(me.decision_order.size());
  for (int i = me.order_pos; i < n; ++i) {
    int v = me.decision_order[i].variable;
    if (me.values[v] == -1) {
      me.order_pos = i + 1;
      return v;
    }
  }
  me.order_pos = n;
  return 0;
}

namespace {

void analyse_conflict(::sat_instance& me) {
  int c = me.conflicts.back();
  me.conflicts.pop_back();
  me.learned_goal_derived = false;
  if (me.keep_proof) me.clause_antecedents.emplace_back();
  int pv = resolve_clause(me, c);
  SAT_ASSERT(!pv, "!pv");
  std::vector<int>& tr = me.trail[me.decision_level];
  int uip = 0, resolutions = 0;
  for (int i = static_cast<int>(tr.size()) - 1; i >= 0; --i) {
    int v = tr[i];
    if (!me.variables[v].mark) continue;
    // A decision reached with one mark left is the implication point even
    // when nothing was resolved yet: it has no clause to resolve with.
    if (me.num_marked == 1 && me.decision_level != 0 &&
        (resolutions > 0 || me.variables[v].antecedent == -1)) {
      uip = v;
      break;
    }
    pv = resolve_clause(me, me.variables[v].antecedent);
    SAT_ASSERT(pv, "pv");
    ++resolutions;
  }
  int back = 0;
  for (int l : me.learned_clause) back = std::max(back, me.variables[std::abs(l)].level);
  if (uip) me.learned_clause.push_back(me.values[uip] == 1 ? -uip : uip);
  // back_track does more than the back-jump: when the restart schedule is
  // due it goes to level 0 instead, and every 5000th call it deletes long
  // learned clauses.
  back_track(me, back);
  int id = add_clause(me, me.learned_clause, me.learned_goal_derived);
  me.clauses[id].learned = 1;
  for (int l : me.learned_clause) me.variables[std::abs(l)].mark = 0;
  me.num_marked = 0;
  me.learned_clause.clear();
}

}  // namespace

bool is_derived(const ::sat_instance& me, int c) {
  if (c < me.first_derived_clause) return false;
  size_t k = static_cast<size_t>(c - me.first_derived_clause);
  return k < me.clause_antecedents.size() && !me.clause_antecedents[k].empty();
}

void find_watching_literal(::sat_instance& me, int from, int to, int step) { find_watch<false>(me, from, to, step); }
void alt_find_watching_literal(::sat_instance& me, int from, int to, int step) { find_watch<true>(me, from, to, step); }
void close_implications(::sat_instance& me) { propagate<false>(me); }
void alt_close_implications(::sat_instance& me) { propagate<true>(me); }

// How a new clause stands under one of the two assignments: satisfied, or
// the count of its unassigned literals (counting stops at two) and the
// position of the first one.
struct ClauseStatus {
  bool sat = false;     // some literal is true
  int unassigned = 0;   // unassigned literals seen, at most 2
  int upos = -1;        // position of the first unassigned literal
};

ClauseStatus clause_status(const ::sat_instance& me, int first, int n, const std::vector<int8_t>& value) {
  ClauseStatus st;
  for (int p = first; p < first + n; ++p) {
    literal l = me.literals[p];
    int x = value[l.variable];
    if (x == static_cast<int>(l.sign)) {
      st.sat = true;
      break;
    }
    if (x == -1 && ++st.unassigned == 1) st.upos = p;
    if (st.unassigned >= 2) break;
  }
  return st;
}

int add_clause(::sat_instance& me, const std::vector<int>& lits, bool goal_derived) {
  if (me.num_deleted_literals > static_cast<int>(me.literals.size() / 4)) compact(me);
  int id = static_cast<int>(me.clauses.size());
  int n = static_cast<int>(lits.size());
  me.ranges_valid = false;
  SAT_ASSERT(id <= max_index, "clause id within the 27-bit marker field");
  SAT_ASSERT(n <= max_clause_length, "clause length within the 20-bit length field");
  int first = static_cast<int>(me.literals.size());
  for (int x : lits) {
    literal l{};
    l.variable = std::abs(x);
    l.sign = x > 0;
    me.variables[l.variable].occurrences[l.sign]++;
    me.literals.push_back(l);
  }
  if (n >= 2) {
    find_watching_literal(me, first, first + n, 1);
    find_watching_literal(me, first + n - 1, first - 1, -1);
    if (!goal_derived) {
      alt_find_watching_literal(me, first, first + n, 1);
      alt_find_watching_literal(me, first + n - 1, first - 1, -1);
    }
  }
  clause cl{};
  cl.first_literal = first;
  cl.num_literals = n;
  cl.goal_derived = goal_derived;
  cl.partition = -1;
  me.clauses.push_back(cl);
  literal marker{};
  marker.variable = -id;
  me.literals.push_back(marker);
  if (n == 0) {
    me.empty_clause_added = true;
    me.null_clause_idx = id;
    return id;
  }
  // Unit or conflicting in the search assignment?
  ClauseStatus st = clause_status(me, first, n, me.values);
  if (!st.sat && st.unassigned == 1) {
    literal l = me.literals[st.upos];
    assign(me, l.variable, l.sign, id);
  } else if (!st.sat && st.unassigned == 0) {
    me.conflicts.push_back(id);
  }
  if (!goal_derived) {
    st = clause_status(me, first, n, me.alt_values);
    if (!st.sat && st.unassigned == 1) {
      literal l = me.literals[st.upos];
      alt_assign(me, l.variable, l.sign, id);
    }
  }
  return id;
}

int resolve_clause(::sat_instance& me, int c) {
  clause& cl = me.clauses[c];
  if (cl.goal_derived) me.learned_goal_derived = true;
  int pivot_variable = 0;
  for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) {
    literal lit = me.literals[p];
    variable& v = me.variables[lit.variable];
    const int value = me.values[lit.variable];
    if (v.level < me.decision_level) {
      SAT_ASSERT(value != -1 && value != static_cast<int>(lit.sign),
                 "variable.value != -1 && variable.value != lit.sign");
      if (!v.mark) {
        me.learned_clause.push_back(signed_lit(lit));
        v.mark = 1;
      }
    } else if (!v.mark) {
      SAT_ASSERT(value != -1 && value != static_cast<int>(lit.sign),
                 "variable.value != -1 && variable.value != lit.sign");
      v.mark = 1;
      me.num_marked++;
    } else if (value == static_cast<int>(lit.sign)) {
      SAT_ASSERT(!pivot_variable, "!pivot_variable");
      v.mark = 0;
      me.num_marked--;
      v.occurrences[1 - value]++;
      pivot_variable = lit.variable;
    }
  }
  if (me.keep_proof) me.clause_antecedents.back().push_back(c);
  return pivot_variable;
}

void back_track(::sat_instance& me, int level) {
  if (me.num_backtracks == me.restart_limit) {
    level = 0;
    me.restart_limit = me.num_backtracks + me.restart_increment;
    me.restart_increment += 100;
  }
  while (me.decision_level > level) {
    for (int v : me.trail[me.decision_level]) me.values[v] = -1;
    me.trail[me.decision_level].clear();
    me.decision_level--;
  }
  me.conflicts.clear();
  me.next_implication = static_cast<int>(me.trail[me.decision_level].size());
  me.order_pos = 0;
  bool popped = false;
  while (me.alt_decision_level > 0) {
    std::vector<int>& at = me.alt_trail[me.alt_decision_level];
    if (me.values[at[0]] != -1 && me.variables[at[0]].level != me.decision_level) break;
    for (int v : at) me.alt_values[v] = -1;
    at.clear();
    me.alt_decision_level--;
    popped = true;
  }
  if (popped) me.alt_next_implication = static_cast<int>(me.alt_trail[me.alt_decision_level].size());
  if (me.num_backtracks % 5000 == 0) delete_clauses(me);
  me.num_backtracks++;
}

bool solve(::sat_instance& me) {
  for (;;) {
    // Clause 0 starts right after the position-0 marker, unless there is
    // none yet or it was recorded as a tautology without pool literals.
    if (!me.clauses.empty() && me.clauses[0].first_literal != -1)
      SAT_ASSERT(me.clauses[0].first_literal == 1, "me.clauses[0].first_literal == 1");
    close_implications(me);
    while (!me.conflicts.empty()) {
      analyse_conflict(me);
      if (me.empty_clause_added) return false;
      close_implications(me);
    }
    if ((me.num_decisions & 255) == 0) rescore(me);
    int v = next_decision(me);
    if (!v) return model_phase(me);
    me.num_decisions++;
    const variable& x = me.variables[v];
    const int value = x.score[0] <= x.score[1] ? 1 : 0;
    me.decision_level++;
    me.next_implication = 0;
    assign(me, v, value, -1);
  }
}

void grow_variables(::sat_instance& me, int v) {
  int size = static_cast<int>(me.variables.size());
  if (v < size) return;
  SAT_ASSERT(v <= max_index, "variable number within the 27-bit literal field");
  int highest = std::max(std::min(size + size / 4, max_index), v);
  me.variables.resize(highest + 1);
  me.values.resize(highest + 1, -1);
  me.alt_values.resize(highest + 1, -1);
  me.watch_lists.resize(2 * (static_cast<size_t>(highest) + 1));
  me.literal_seen.resize(highest + 1, 0);
  me.alt_watch_lists.resize(2 * (static_cast<size_t>(highest) + 1));
  me.ranges_valid = false;
  me.trail.resize(highest + 1);
  me.alt_trail.resize(highest + 1);
  for (int u = size; u <= highest; ++u) me.decision_order.push_back({u, 0});
}

// A push saves the level-0 state that a pop must give back: the length of
// the outermost trail (of both assignments), the conflicts found there and
// not yet analysed, and the empty clause if one was derived before.  Unit
// clauses are never watched, so a conflict that a unit met when it was
// added is known only from that list, and propagation after the pop would
// not meet it again.  An empty clause derived before the push rests on the
// clauses in force then, which the pop leaves in force; one derived after
// the push may rest on units the pop retracts, and is dropped.
void push(::sat_instance& me) {
  me.push_sizes.push_back(static_cast<int>(me.trail[0].size()));
  me.push_alt_sizes.push_back(static_cast<int>(me.alt_trail[0].size()));
  me.push_conflict_starts.push_back(static_cast<int>(me.push_conflicts.size()));
  // Conflicts pending above level 0 are back-tracked away before any search.
  if (me.decision_level == 0) me.push_conflicts.insert(me.push_conflicts.end(), me.conflicts.begin(), me.conflicts.end());
  me.push_null_clauses.push_back(me.empty_clause_added ? me.null_clause_idx : -1);
}

void pop(::sat_instance& me) {
  SAT_ASSERT(!me.push_sizes.empty(), "sat_instance_pop without a matching push");
  // back_track also counts towards the restart schedule and, every 5000th
  // call, deletes long learned clauses.
  back_track(me, 0);
  std::vector<int>& t = me.trail[0];
  for (size_t i = me.push_sizes.back(); i < t.size(); ++i) me.values[t[i]] = -1;
  t.resize(std::min(t.size(), static_cast<size_t>(me.push_sizes.back())));
  std::vector<int>& at = me.alt_trail[0];
  for (size_t i = me.push_alt_sizes.back(); i < at.size(); ++i) me.alt_values[at[i]] = -1;
  at.resize(std::min(at.size(), static_cast<size_t>(me.push_alt_sizes.back())));
  me.push_sizes.pop_back();
  me.push_alt_sizes.pop_back();
  me.next_implication = 0;
  me.alt_next_implication = 0;
  // The saved conflicts are still conflicts: their literals are false by
  // assignments of the trail kept above.
  const size_t start = static_cast<size_t>(me.push_conflict_starts.back());
  me.conflicts.assign(me.push_conflicts.begin() + static_cast<std::ptrdiff_t>(start), me.push_conflicts.end());
  me.push_conflicts.resize(start);
  me.push_conflict_starts.pop_back();
  const int null_clause = me.push_null_clauses.back();
  me.push_null_clauses.pop_back();
  me.empty_clause_added = null_clause >= 0;
  if (null_clause >= 0) me.null_clause_idx = null_clause;
}

}  // namespace satsolvercore

sat_instance::sat_instance(int n, bool keep)
    : variables(n + 1),
      values(n + 1, -1),
      alt_values(n + 1, -1),
      watch_lists(2 * (static_cast<size_t>(n) + 1)),
      alt_watch_lists(2 * (static_cast<size_t>(n) + 1)),
      trail(n + 1),
      alt_trail(n + 1),
      keep_proof(keep),
      literal_seen(n + 1, 0) {
  literal zero{};
  literals.push_back(zero);
  decision_order.reserve(n);
  for (int v = 1; v <= n; ++v) decision_order.push_back({v, 0});
}
