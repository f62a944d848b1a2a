// The C function API over the opaque instance pointer.
//
// These functions are the only entry points: they bring the instance to
// decision level 0 before clauses are added, remove repeated literals and
// record tautologies without pool literals, grow the variables on demand,
// and reject ids and variable numbers that name nothing in the instance with
// a message instead of reading or writing outside it.
#include <algorithm>
#include <cstdlib>

#include "sat_instance.h"

using namespace satsolvercore;

namespace {

void check_clause_id(const sat_instance* me, int id, const char* text) {
  SAT_ASSERT(id >= 0 && id < static_cast<int>(me->clauses.size()), text);
}

void check_variable(const sat_instance* me, int v, const char* text) {
  SAT_ASSERT(v > 0 && v < static_cast<int>(me->variables.size()), text);
}

bool answer(sat_instance* me, bool sat) {
  if (!sat && me->keep_proof) extract_proof(*me);
  return sat;
}

}  // namespace

extern "C" {

sat_instance* sat_instance_new(int n, int keep_proof) {
  SAT_ASSERT(n >= 0 && n <= max_index, "0 <= n && n <= 67108863");
  return new sat_instance(n, keep_proof != 0);
}

void sat_instance_destroy(sat_instance* me) { delete me; }

int sat_instance_add_clause(sat_instance* me, const int* lits) {
  // Back to level 0; back_track also counts towards the restart schedule
  // and, every 5000th call, deletes long learned clauses.
  if (me->decision_level != 0) back_track(*me, 0);
  if (me->solving_started && me->keep_proof) me->clause_antecedents.emplace_back();
  int highest = 0;
  for (const int* p = lits; *p; ++p) {
    long long a = *p < 0 ? -static_cast<long long>(*p) : *p;
    SAT_ASSERT(a <= max_index, "variable number within the 27-bit literal field");
    highest = std::max(highest, static_cast<int>(a));
  }
  if (highest >= static_cast<int>(me->variables.size())) grow_variables(*me, highest);
  // Kept literals; `literal_seen` holds the sign of each kept variable's
  // literal (1 positive, 2 negated) while the clause is read and is cleared
  // again before returning.
  std::vector<int>& kept = me->clause_scratch;
  kept.clear();
  for (const int* p = lits; *p; ++p) {
    int v = std::abs(*p);
    uint8_t s = *p > 0 ? 1 : 2;
    uint8_t& seen = me->literal_seen[v];
    if (seen == 0) {
      seen = s;
      kept.push_back(*p);
    } else if (seen != s) {
      for (int x : kept) me->literal_seen[std::abs(x)] = 0;
      int id = static_cast<int>(me->clauses.size());
      SAT_ASSERT(id <= max_index, "clause id within the 27-bit marker field");
      clause cl{};
      cl.first_literal = -1;
      cl.partition = -1;
      me->clauses.push_back(cl);
      me->ranges_valid = false;
      return id;
    }
  }
  for (int x : kept) me->literal_seen[std::abs(x)] = 0;
  int id = add_clause(*me, kept, false);
  if (kept.empty() && me->given_empty_clause < 0) me->given_empty_clause = id;
  return id;
}

bool sat_instance_solve(sat_instance* me) {
  // Back to level 0; back_track also counts towards the restart schedule
  // and, every 5000th call, deletes long learned clauses.
  if (me->decision_level != 0) back_track(*me, 0);
  if (!me->solving_started) me->first_derived_clause = static_cast<int>(me->clauses.size());
  me->learned_clause.clear();
  me->solving_started = true;
  // An empty clause given from outside makes every search unsatisfiable.
  if (me->given_empty_clause >= 0) {
    me->null_clause_idx = me->given_empty_clause;
    return answer(me, false);
  }
  // So does an empty clause derived by an earlier search, until a pop to a
  // push made before it retracts the units it may rest on: it is never
  // watched, so the search itself would not meet it again.
  if (me->empty_clause_added) return answer(me, false);
  return answer(me, solve(*me));
}

bool sat_instance_continue(sat_instance* me) {
  if (me->given_empty_clause >= 0) {
    me->null_clause_idx = me->given_empty_clause;
    return answer(me, false);
  }
  if (me->empty_clause_added) return answer(me, false);
  return answer(me, solve(*me));
}

int sat_instance_value(sat_instance* me, int v) {
  if (v < 0 || v >= static_cast<int>(me->variables.size())) return 0;
  return me->values[v];
}

void sat_instance_set_input(sat_instance* me, int v) {
  check_variable(me, v, "sat_instance_set_input: variable of the instance");
  me->variables[v].flags |= flag_input;
}

void sat_instance_set_quant(sat_instance* me, int v) {
  check_variable(me, v, "sat_instance_set_quant: variable of the instance");
  me->variables[v].flags |= flag_quant;
}

int sat_instance_set_pliteral(sat_instance* me, int lit) {
  check_variable(me, lit < 0 ? -lit : lit, "sat_instance_set_pliteral: variable of the instance");
  return set_pliteral(*me, lit);
}

int sat_instance_blocking_clause_len(sat_instance* me) { return static_cast<int>(me->learned_clause.size()); }

int sat_instance_blocking_clause_lit(sat_instance* me, int i) {
  SAT_ASSERT(i >= 0 && i < static_cast<int>(me->learned_clause.size()),
             "i >= 0 && i < sat_instance_blocking_clause_len");
  return me->learned_clause[i];
}

void sat_instance_set_blocking_clause_hook(sat_instance* me, sat_blocking_clause_hook_fn hook, void* user_data) {
  me->hook_fn = hook;
  me->hook_data = user_data;
}

int sat_instance_get_proved_clause_id(sat_instance* me) { return me->null_clause_idx; }

const int* sat_instance_get_clause(sat_instance* me, int id) {
  check_clause_id(me, id, "sat_instance_get_clause: clause id of the instance");
  const clause& cl = me->clauses[id];
  SAT_ASSERT(cl.first_literal >= 0, "sat_instance_get_clause: the clause still has its literals");
  me->clause_buffer.clear();
  for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) {
    literal l = me->literals[p];
    me->clause_buffer.push_back(l.sign ? l.variable : -l.variable);
  }
  me->clause_buffer.push_back(0);
  return me->clause_buffer.data();
}

void sat_instance_set_clause_partition(sat_instance* me, int id, int partition) {
  check_clause_id(me, id, "sat_instance_set_clause_partition: clause id of the instance");
  me->clauses[id].partition = partition;
  me->ranges_valid = false;
}

int sat_instance_get_clause_partition(sat_instance* me, int id) {
  check_clause_id(me, id, "sat_instance_get_clause_partition: clause id of the instance");
  return me->clauses[id].partition;
}

void sat_instance_set_clause_blocking(sat_instance* me, int id) {
  check_clause_id(me, id, "sat_instance_set_clause_blocking: clause id of the instance");
  me->clauses[id].blocking = 1;
}

void sat_instance_note_partition(sat_instance* me, int v, int partition) {
  check_variable(me, v, "sat_instance_note_partition: variable of the instance");
  if (static_cast<size_t>(v) >= me->noted_ranges.size())
    me->noted_ranges.resize(static_cast<size_t>(v) + 1, {2147483647, -2147483647});
  auto& r = me->noted_ranges[static_cast<size_t>(v)];
  r.first = std::min(r.first, partition);
  r.second = std::max(r.second, partition);
  me->ranges_valid = false;
}

int sat_instance_pfpart(sat_instance* me, int a, int b) { return pfpart(*me, a, b); }

int sat_instance_left_arg(sat_instance* me, int g) {
  long long i = static_cast<long long>(g) - static_cast<long long>(me->variables.size());
  SAT_ASSERT(i >= 0 && i < static_cast<long long>(me->gates_array.size()), "i >= 0 && i < me->gates_array.size()");
  return me->gates_array[i].left;
}

int sat_instance_right_arg(sat_instance* me, int g) {
  long long i = static_cast<long long>(g) - static_cast<long long>(me->variables.size());
  SAT_ASSERT(i >= 0 && i < static_cast<long long>(me->gates_array.size()), "i >= 0 && i < me->gates_array.size()");
  return me->gates_array[i].right;
}

void sat_instance_push(sat_instance* me) { push(*me); }

void sat_instance_pop(sat_instance* me) { pop(*me); }

}  // extern "C"
