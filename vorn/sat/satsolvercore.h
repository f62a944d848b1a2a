/* The plain function API of the prover's SAT solver.
 *
 * A host program reaches the solver through this header alone: an opaque
 * instance pointer and functions that take it first.  Clauses cross as arrays
 * of signed variable numbers ended by 0; gate literals of interpolants are
 * signed ints where SAT_INSTANCE_ONE is true and SAT_INSTANCE_ZERO false.
 * The header is valid C and C++.  Broken invariants and arguments that name
 * nothing in the instance end the process with a message naming the failed
 * condition. */
#ifndef VORN_SAT_SATSOLVERCORE_H
#define VORN_SAT_SATSOLVERCORE_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sat_instance sat_instance;

/* The hook called with a blocking clause (0-terminated); returns a new
 * 0-terminated array from malloc.  Stored by the solver, never called. */
typedef int* (*sat_blocking_clause_hook_fn)(void* user_data, const int* clause);

#define SAT_INSTANCE_ONE 1073741823
#define SAT_INSTANCE_ZERO (-1073741823)
/* The longest clause the solver records (a 20-bit length field); callers
 * split longer disjunctions themselves. */
#define SAT_INSTANCE_MAX_CLAUSE_LENGTH 1048575

sat_instance* sat_instance_new(int n, int keep_proof);
void sat_instance_destroy(sat_instance* me);
int sat_instance_add_clause(sat_instance* me, const int* lits);
bool sat_instance_solve(sat_instance* me);
bool sat_instance_continue(sat_instance* me);
int sat_instance_value(sat_instance* me, int v);
void sat_instance_set_input(sat_instance* me, int v);
void sat_instance_set_quant(sat_instance* me, int v);
int sat_instance_set_pliteral(sat_instance* me, int lit);
int sat_instance_blocking_clause_len(sat_instance* me);
int sat_instance_blocking_clause_lit(sat_instance* me, int i);
void sat_instance_set_blocking_clause_hook(sat_instance* me, sat_blocking_clause_hook_fn hook, void* user_data);
int sat_instance_get_proved_clause_id(sat_instance* me);
const int* sat_instance_get_clause(sat_instance* me, int id);
void sat_instance_set_clause_partition(sat_instance* me, int id, int partition);
int sat_instance_get_clause_partition(sat_instance* me, int id);
void sat_instance_set_clause_blocking(sat_instance* me, int id);
/* Counts variable v, when cuts are read, as held by a clause of the given
 * partition, without adding a clause.  For an atom whose home partition is
 * known to the caller but that occurs only in clauses outside the
 * partitions. */
void sat_instance_note_partition(sat_instance* me, int v, int partition);
int sat_instance_pfpart(sat_instance* me, int a, int b);
int sat_instance_left_arg(sat_instance* me, int g);
int sat_instance_right_arg(sat_instance* me, int g);
void sat_instance_push(sat_instance* me);
void sat_instance_pop(sat_instance* me);

#ifdef __cplusplus
}
#endif

#endif
