// The operator table shared by the reader and the printer.
//
// It is the standard table, fixed for the whole run (nothing in tamsel
// defines operators), so both directions agree on every priority: whatever
// the printer writes, the reader reads back as the same structure.
#pragma once

#include "Term.h"

namespace plat {

enum class OpType : unsigned char { xfx, xfy, yfx, fy, fx };

// One operator definition.
struct OpDef {
  int priority;  // 1..1200; 0 when the name has no such definition
  OpType type;   // associativity and position
};

// The infix definition of a name, or priority 0 when it has none.
OpDef infix_op(Atom name);
// The prefix definition of a name, or priority 0 when it has none.
OpDef prefix_op(Atom name);

// Largest priority an operand may have on the left and right of an infix
// operator, and as the argument of a prefix operator.
int left_max(const OpDef& op);
int right_max(const OpDef& op);

}  // namespace plat
