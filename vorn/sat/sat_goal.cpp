// The goal literal, the second assignment and blocking clauses.
//
// After each full model the input variables are copied, in search-trail
// order, into a second, partial assignment and propagated there through the
// clauses that do not depend on the goal.  Once the goal literal becomes false
// there, a first-UIP style analysis of that propagation over input variables
// yields a clause false in the model whose negation already forces the goal
// false: the blocking clause.  The second assignment is always a subset of the
// search assignment, so its clauses can never become all false; back-tracking
// cuts it back together with the search.
#include <cstdlib>

#include "sat_instance.h"

namespace satsolvercore {

void alt_assign(::sat_instance& me, int v, int value, int antecedent) {
  variable& x = me.variables[v];
  SAT_ASSERT(me.alt_values[v] == -1, "0");
  me.alt_values[v] = static_cast<int8_t>(value);
  x.alt_level = me.alt_decision_level;
  x.alt_antecedent = antecedent;
  me.alt_trail[me.alt_decision_level].push_back(v);
}

int alt_resolve_clause(::sat_instance& me, int c, int level) {
  const clause& cl = me.clauses[c];
  int pivot_variable = 0;
  for (int p = cl.first_literal, e = cl.first_literal + cl.num_literals; p < e; ++p) {
    literal lit = me.literals[p];
    variable& v = me.variables[lit.variable];
    if (v.flags & flag_quant) continue;
    const int alt_value = me.alt_values[lit.variable];
    if ((v.flags & flag_input) && v.alt_level < level) {
      SAT_ASSERT(alt_value != -1 && alt_value != static_cast<int>(lit.sign),
                 "variable.alt_value != -1 && variable.alt_value != lit.sign");
      if (!v.mark) {
        me.learned_clause.push_back(lit.sign ? lit.variable : -lit.variable);
        v.mark = 1;
      }
    } else if (!v.mark) {
      SAT_ASSERT(me.values[lit.variable] != -1 && alt_value != static_cast<int>(lit.sign),
                 "variable.value != -1 && variable.alt_value != lit.sign");
      v.mark = 1;
      if (v.alt_level == level) me.num_marked++;
      else me.num_marked_lower++;
    } else if (alt_value == static_cast<int>(lit.sign)) {
      SAT_ASSERT(!pivot_variable, "!pivot_variable");
      v.mark = 0;
      if (v.alt_level == level) me.num_marked--;
      else me.num_marked_lower--;
      pivot_variable = lit.variable;
    }
  }
  return pivot_variable;
}

namespace {

// The blocking-clause analysis from the goal variable g.
void alt_resolve_conflict(::sat_instance& me, int g) {
  me.variables[g].mark = 1;
  int b = me.variables[g].alt_level;
  me.num_marked = 1;
  std::vector<int>& at = me.alt_trail[b];
  int resolutions = 0;
  for (int i = static_cast<int>(at.size()) - 1; i >= 0; --i) {
    int u = at[i];
    variable& x = me.variables[u];
    if (!x.mark) continue;
    if (me.num_marked == 1 && (x.flags & flag_input) && b != 0 && (resolutions > 0 || i == 0)) {
      me.learned_clause.push_back(me.values[u] == 1 ? -u : u);
      break;
    }
    int pv = alt_resolve_clause(me, x.alt_antecedent, b);
    SAT_ASSERT(pv, "pv");
    ++resolutions;
  }
  for (int level = b - 1; level >= 0 && me.num_marked_lower != 0; --level) {
    std::vector<int>& lt = me.alt_trail[level];
    for (int i = static_cast<int>(lt.size()) - 1; i >= 0 && me.num_marked_lower != 0; --i) {
      variable& x = me.variables[lt[i]];
      if (!x.mark || (x.flags & flag_input)) continue;
      int pv = alt_resolve_clause(me, x.alt_antecedent, b);
      SAT_ASSERT(pv, "pv");
    }
  }
  for (int l : me.learned_clause) me.variables[std::abs(l)].mark = 0;
  me.num_marked = 0;
}

}  // namespace

bool model_phase(::sat_instance& me) {
  if (me.pliteral.variable == 0) return true;
  int g = me.pliteral.variable;
  int start = 0;
  if (me.alt_decision_level > 0) start = me.variables[me.alt_trail[me.alt_decision_level][0]].level;
  alt_close_implications(me);
  for (int level = start; level <= me.decision_level && me.alt_values[g] == -1; ++level) {
    std::vector<int>& tr = me.trail[level];
    for (size_t i = 0; i < tr.size() && me.alt_values[g] == -1; ++i) {
      int u = tr[i];
      if (!(me.variables[u].flags & flag_input) || me.alt_values[u] != -1) continue;
      me.alt_decision_level++;
      me.alt_next_implication = 0;
      alt_assign(me, u, me.values[u], -1);
      alt_close_implications(me);
    }
  }
  if (me.alt_values[g] != 1 - static_cast<int>(me.pliteral.sign)) return true;
  alt_resolve_conflict(me, g);
  return true;
}

int set_pliteral(::sat_instance& me, int lit) {
  // Keep the antecedent lists aligned with clause ids when the goal is set
  // after a search has started: the goal clause is a given clause.
  if (me.solving_started && me.keep_proof) me.clause_antecedents.emplace_back();
  int id = add_clause(me, {-lit}, true);
  me.pliteral = literal{};
  me.pliteral.variable = lit < 0 ? -lit : lit;
  me.pliteral.sign = lit >= 0;
  return id;
}

}  // namespace satsolvercore
