// The records of the SAT solver and its internal operations.
//
// One plain structure holds an instance's whole state; every operation is a
// free function taking it by reference.  All clause literals live back to
// back in one pool, each clause followed by an end marker whose variable
// field is minus the clause id, and position 0 holds a marker too, so that a
// clause is found from any of its literals by scanning to the nearest marker.
// Watch lists therefore hold bare pool positions and clause records carry no
// watch data.  Beside the search assignment the instance keeps a second,
// partial assignment used to turn models into blocking clauses over input
// variables, and for every derived clause the list of clauses it was
// resolved from, from which propositional interpolants are read.
#pragma once

#include <cstdint>
#include <vector>

#include "HandleTable.h"
#include "Int31.h"
#include "VornIntern.h"
#include "satsolvercore.h"

namespace satsolvercore {

// Largest variable number and clause id: the literal's 27-bit signed field.
constexpr int max_index = 67108863;
// Value of the variable field of a freed pool slot (bit 26 alone).
constexpr int freed_slot = -67108864;
// Longest clause the 20-bit length field can record.
constexpr int max_clause_length = SAT_INSTANCE_MAX_CLAUSE_LENGTH;
static_assert(max_clause_length == (1 << 20) - 1, "the clause length field has 20 bits");
// Gate constants: the largest machine integer is true, its negation false.
constexpr int ONE = Int31::max;
constexpr int ZERO = -Int31::max;
static_assert(ONE == SAT_INSTANCE_ONE && ZERO == SAT_INSTANCE_ZERO, "the C API's constants");

// Variable flag bits.
constexpr uint8_t flag_quant = 1 << 1;
constexpr uint8_t flag_input = 1 << 2;

struct literal {
  int variable : 27;        // variable number; <= 0 marks a clause end (minus its id) or a freed slot
  unsigned sign : 1;        // 1 = positive literal, 0 = negated
  unsigned watched : 1;     // one of the two watches of its clause
  unsigned watch_up : 1;    // search a replacement towards the end marker first
  unsigned alt_watched : 1; // watch of the second assignment
  unsigned alt_watch_up : 1;// scan direction of that watch
};
static_assert(sizeof(literal) == 4, "a literal is one 32-bit word");

struct clause {
  int first_literal;          // pool index of the first literal; -1 when none are in the pool
  unsigned num_literals : 20; // length
  unsigned goal_derived : 1;  // the goal clause or learned with it; kept out of the second assignment
  unsigned blocking : 1;      // an interpolant leaf named by its id
  unsigned proof_mark : 1;    // visited while gathering a proof
  unsigned learned : 1;       // added by conflict analysis (candidate for deletion)
  int partition;              // partition index, -1 until set from outside
};

// The two values of a variable (search and second assignment) and its watch
// lists live in dense arrays of the instance (`values`, `alt_values`,
// `watch_lists`, `alt_watch_lists`): propagation reads a value per literal it
// passes and appends to another variable's list per watch it moves, and
// dense arrays keep what it touches in few cache lines.
struct variable {
  uint8_t mark = 0;                  // seen flag of conflict and blocking analysis
  uint8_t flags = 0;                 // flag_quant, flag_input
  int level = 0;                     // decision level of the assignment
  int antecedent = -1;               // implying clause, -1 for a decision
  int occurrences[2] = {0, 0};       // new occurrences since the last rescoring: [0] negated, [1] positive
  int score[2] = {0, 0};             // decayed scores, same indexing
  int alt_level = 0;                 // level in the second assignment
  int alt_antecedent = -1;           // implying clause there, -1 for a decision
};

struct decision_order_elem {
  int variable; // variable number
  int score;    // its larger score at the last rescoring
};

struct gate {
  int left;  // smaller input
  int right; // larger input
};

struct gate_output {
  int id; // the gate's literal
};

// Key rule of the gate table: the two inputs packed into one word, mixed so
// that neighbouring pairs spread over the buckets.
struct GateKey {
  static size_t hash(uint64_t k) {
    k ^= k >> 29;
    k *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<size_t>(k ^ (k >> 32));
  }
  static bool equal(uint64_t a, uint64_t b) { return a == b; }
  uint64_t operator()(uint64_t k) const { return hash(k); }
};

}  // namespace satsolvercore

// The instance: its whole state in one record (named at global scope so that
// the C API's opaque pointer refers to it).
struct sat_instance {
  using variable = satsolvercore::variable;
  using clause = satsolvercore::clause;
  using literal = satsolvercore::literal;
  using decision_order_elem = satsolvercore::decision_order_elem;
  using gate = satsolvercore::gate;
  using gate_output = satsolvercore::gate_output;
  std::vector<variable> variables;               // index = variable number; entry 0 never assigned
  std::vector<int8_t> values;                    // per variable: -1 unassigned, 0 false, 1 true
  std::vector<int8_t> alt_values;                // per variable: value in the second assignment
  std::vector<std::vector<int>> watch_lists;     // [2v + b]: positions of watches of v falsified when v takes b
  std::vector<std::vector<int>> alt_watch_lists; // the same for the second assignment
  std::vector<clause> clauses;                   // index = clause id
  std::vector<literal> literals;                 // the pool with end markers
  std::vector<std::vector<int>> trail;           // per decision level: variables in assignment order
  int decision_level = 0;                        // current search level
  std::vector<std::vector<int>> alt_trail;       // per alternative level, second assignment
  int alt_decision_level = 0;                    // current alternative level
  std::vector<int> conflicts;                    // clauses found with all literals false
  std::vector<int> learned_clause;               // clause being learned; blocking clause after a model
  int num_marked = 0;                            // marked variables of the analysed level
  int num_marked_lower = 0;                      // marked variables below it (blocking analysis)
  bool empty_clause_added = false;               // the empty clause has been derived
  std::vector<decision_order_elem> decision_order; // variables by descending score
  int order_pos = 0;                             // scan position in decision_order
  std::vector<decision_order_elem> order_buffer; // scratch of the rescoring sort
  std::vector<int> order_runs;                   // scratch of the rescoring sort: run starts
  int next_implication = 0;                      // propagation head in trail[decision_level]
  int alt_next_implication = 0;                  // propagation head in alt_trail[alt_decision_level]
  int num_decisions = 0;                         // decisions made
  int num_backtracks = 0;                        // back-track calls made
  int first_derived_clause = 0;                  // number of clauses at the first solve
  int restart_limit = 40000;                     // back-track count of the next restart
  int restart_increment = 40000;                 // distance to the restart after it
  int num_deleted_literals = 0;                  // freed pool slots since the last compaction
  bool keep_proof = false;                       // record antecedents of derived clauses
  std::vector<std::vector<int>> clause_antecedents; // [k]: resolved clauses of id first_derived_clause + k
  int null_clause_idx = -1;                      // id of the empty clause
  literal pliteral{};                            // goal literal; variable 0 = none
  bool learned_goal_derived = false;             // a goal-derived clause was resolved for the learned clause
  sat_blocking_clause_hook_fn hook_fn = nullptr; // blocking-clause hook, stored only
  void* hook_data = nullptr;                     // its user data
  std::vector<int> proof_steps;                  // post-order chains ending in -D
  std::vector<int> pivot_origins;                // per proof position q, the entries from
  std::vector<int> pivot_origin_begin;           //   pivot_origin_begin[q] to [q+1]: where the pivot literal entered
  VornIntern::FlatMap<uint64_t, gate_output, satsolvercore::GateKey> gate_table; // hash-consing of OR gates; kept between cuts so its storage is reused
  std::vector<gate> gates_array;                 // gates in creation order
  std::vector<literal> pivots;                   // per proof position: the resolved literal
  std::vector<std::pair<int, int>> var_ranges;   // per variable: lowest and highest partition of given clauses
  bool ranges_valid = false;                     // var_ranges matches the clauses and their partitions
  std::vector<std::pair<int, int>> noted_ranges; // per variable (none past the end): partitions noted without a clause
  std::vector<int> chain_end;                    // per clause: proof position of its chain's end, -1 none (with replay_valid)
  std::vector<int> cut_partial;                  // per clause: its partial interpolant in the cut being read, 0 none yet
  std::vector<int> cut_position_partial;         // per proof position: OR contributions pushed there in that cut
  std::vector<int> clause_buffer;                // result of sat_instance_get_clause
  std::vector<int> clause_scratch;               // literals kept by sat_instance_add_clause
  std::vector<uint8_t> literal_seen;             // per variable, all 0 between calls: sign seen in the clause being added
  bool solving_started = false;                  // sat_instance_solve has run
  std::vector<int> push_sizes;                   // saved sizes of trail[0]
  std::vector<int> push_alt_sizes;               // saved sizes of alt_trail[0]
  std::vector<int> push_conflicts;               // level-0 conflicts pending at the open pushes, back to back
  std::vector<int> push_conflict_starts;         // per open push: where its conflicts begin in push_conflicts
  std::vector<int> push_null_clauses;            // per open push: the empty clause derived before it, -1 none
  int given_empty_clause = -1;                   // id of an empty clause given from outside, -1 none
  bool replay_valid = false;                     // pivots and pivot_origins match proof_steps

  sat_instance(int n, bool keep);
};

namespace satsolvercore {

// The watch list of variable v holding the watches that become false when v
// takes value b, in the search and in the second assignment.
inline std::vector<int>& watches(::sat_instance& me, int v, int b) { return me.watch_lists[2 * v + b]; }
inline std::vector<int>& alt_watches(::sat_instance& me, int v, int b) { return me.alt_watch_lists[2 * v + b]; }
inline const std::vector<int>& watches(const ::sat_instance& me, int v, int b) { return me.watch_lists[2 * v + b]; }
inline const std::vector<int>& alt_watches(const ::sat_instance& me, int v, int b) {
  return me.alt_watch_lists[2 * v + b];
}

// Ends the process with the failed condition's text; the solver's own
// buffered output is flushed first.
[[noreturn]] void assert_fail(const char* text, const char* file, int line, const char* func);

#define SAT_ASSERT(cond, text)                                             \
  do {                                                                     \
    if (!(cond)) ::satsolvercore::assert_fail(text, __FILE__, __LINE__, __func__); \
  } while (0)

// Search (sat_search.cpp).
int add_clause(::sat_instance& me, const std::vector<int>& lits, bool goal_derived);
void find_watching_literal(::sat_instance& me, int from, int to, int step);
void close_implications(::sat_instance& me);
int resolve_clause(::sat_instance& me, int c);
void back_track(::sat_instance& me, int level);
bool solve(::sat_instance& me);
void rescore(::sat_instance& me);
int next_decision(::sat_instance& me);
inline bool decision_order_elem_gt(const decision_order_elem& a, const decision_order_elem& b) {
  return a.score > b.score;
}
void grow_variables(::sat_instance& me, int v);
void push(::sat_instance& me);
void pop(::sat_instance& me);
bool is_derived(const ::sat_instance& me, int c);

// Second assignment and blocking clauses (sat_goal.cpp).
void alt_find_watching_literal(::sat_instance& me, int from, int to, int step);
void alt_close_implications(::sat_instance& me);
void alt_assign(::sat_instance& me, int v, int value, int antecedent);
int alt_resolve_clause(::sat_instance& me, int c, int level);
bool model_phase(::sat_instance& me);
int set_pliteral(::sat_instance& me, int lit);

// Proofs and interpolants (sat_proof.cpp).
void extract_proof(::sat_instance& me);
void gather_proof(::sat_instance& me, int c);
void gather_proof1(::sat_instance& me, int c);
void compute_pivots(::sat_instance& me);
int make_or_gate(::sat_instance& me, int x, int y);
int pfpart(::sat_instance& me, int a, int b);

}  // namespace satsolvercore
