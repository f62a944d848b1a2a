/* A host program written in C that reaches the solver through its header
 * alone: pigeonhole 3 is unsatisfiable, its interpolant for the first
 * partition is read back gate by gate, and a satisfiable instance gives a
 * blocking clause.  Prints one line per check; exit status 0 when all hold. */
#include <stdio.h>

#include "satsolvercore.h"

static int failures = 0;

static void check(int ok, const char* what) {
  printf("%s %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

int main(void) {
  sat_instance* s = sat_instance_new(12, 1);
  int p, h, q, id, root, g;
  for (p = 0; p < 4; ++p) {
    int lits[4];
    for (h = 0; h < 3; ++h) lits[h] = p * 3 + h + 1;
    lits[3] = 0;
    id = sat_instance_add_clause(s, lits);
    sat_instance_set_clause_partition(s, id, 0);
  }
  for (h = 0; h < 3; ++h)
    for (p = 0; p < 4; ++p)
      for (q = p + 1; q < 4; ++q) {
        int lits[3];
        lits[0] = -(p * 3 + h + 1);
        lits[1] = -(q * 3 + h + 1);
        lits[2] = 0;
        id = sat_instance_add_clause(s, lits);
        sat_instance_set_clause_partition(s, id, 1);
      }
  check(!sat_instance_solve(s), "pigeonhole 3 is unsatisfiable");
  root = sat_instance_pfpart(s, 0, 0);
  g = root < 0 ? -root : root;
  check(g != SAT_INSTANCE_ONE, "the interpolant is not a constant");
  if (g > 12 && g != SAT_INSTANCE_ONE)
    check(sat_instance_left_arg(s, g) <= sat_instance_right_arg(s, g), "gate inputs are ordered");
  sat_instance_destroy(s);

  s = sat_instance_new(3, 1);
  {
    int c1[] = {-1, 3, 0}, c2[] = {1, 2, 0};
    sat_instance_add_clause(s, c1);
    sat_instance_add_clause(s, c2);
  }
  sat_instance_set_input(s, 1);
  sat_instance_set_input(s, 2);
  sat_instance_set_pliteral(s, -3);
  check(sat_instance_solve(s), "satisfiable with a goal");
  check(sat_instance_blocking_clause_len(s) >= 1, "a blocking clause");
  check(sat_instance_value(s, 99) == 0, "value beyond the variables");
  sat_instance_destroy(s);
  sat_instance_destroy(NULL);
  return failures == 0 ? 0 : 1;
}
