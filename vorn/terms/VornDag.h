// The prover's shared term graph: hash-consed expressions and predicates.
//
// Every term and formula is a cell that is unique for its contents, so the
// rest of the prover compares terms by handle identity, keys tables by handle
// and shares sub-terms freely.  A handle is one pointer to an immutable cell;
// the cell holds its kind, its fields and an id.  Ids are handed out per kind
// in the order in which new contents are first built, and other modules sort
// by them, so callers create nodes one statement at a time in a fixed order
// (never several inside one argument list).
//
// Cells live in an arena until the process ends (interning is strong): ids
// are never reused and a handle never dangles.  Children are handles, so
// building a node costs time proportional to its own width.
//
// A conjunction or disjunction may also be made from a growing list (a
// `ListLog`): then the cell keeps the log and its length instead of an array
// and lays its elements out when they are first read.  Simplifying a nested
// chain of disjunctions makes one new, longer disjunction per level; as
// logged lists the levels share one log, so they cost space linear in the
// depth instead of quadratic, while each still takes its id when it is made.
//
// Reading a node: switch on `kind()` and use the accessors of that kind, e.g.
//   switch (e.kind()) { case ExprKind::Application: use e.name(), e.args(); ... }
// Only the accessors of the node's own kind may be called: the fields of
// different kinds share storage in the cell.  The case order of both kinds is
// fixed (structural orders sort by it).
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HandleTable.h"

namespace VornDag {

using Num = mpq_class;  // exact number of unbounded size

// Cases of expression contents, in their fixed order.
enum class ExprKind : uint8_t { Constant, Variable, Application, Sum, Coeff, Ite };
// Cases of predicate contents, in their fixed order.
enum class PredKind : uint8_t { True, False, And, Or, Not, Implies, Equality, Leq, Atom, Forall };

struct ExprCell;
struct PredCell;
struct Predicate;
struct ListLog;

// Handle of an expression.  Equal handles <=> equal terms <=> equal ids.
struct Expression {
  const ExprCell* cell = nullptr;  // the cell; nullptr only for a default-made handle

  bool is_null() const { return cell == nullptr; }
  int32_t id() const;                          // creation number among expressions
  ExprKind kind() const;                       // which case the contents are
  const Num& num() const;                      // Constant: its value; Coeff: its factor
  const std::string& name() const;             // Variable: its name; Application: function name
  std::span<const Expression> args() const;    // Application: arguments; Sum: summands
  Expression operand() const;                  // Coeff: the expression multiplied
  Predicate cond() const;                      // Ite: the condition
  Expression then_e() const;                   // Ite: the then-expression
  Expression else_e() const;                   // Ite: the else-expression

  friend bool operator==(Expression a, Expression b) { return a.cell == b.cell; }
};

// Handle of a predicate.  Equal handles <=> equal formulas <=> equal ids.
struct Predicate {
  const PredCell* cell = nullptr;  // the cell; nullptr only for a default-made handle

  bool is_null() const { return cell == nullptr; }
  int32_t id() const;                          // creation number among predicates
  PredKind kind() const;                       // which case the contents are
  std::span<const Predicate> list() const;     // And, Or: the elements
  size_t list_size() const;                    // And, Or: the number of elements (without laying them out)
  Predicate operand() const;                   // Not: the negated predicate
  Predicate premise() const;                   // Implies: the premise
  Predicate conclusion() const;                // Implies: the conclusion
  Expression left() const;                     // Equality, Leq: the left expression
  Expression right() const;                    // Equality, Leq: the right expression
  const std::string& name() const;             // Atom: the propositional variable's name
  std::span<const std::string* const> bound() const;  // Forall: the bound names, in order
  std::vector<std::string> names() const;      // Forall: copies of the bound names
  Predicate body() const;                      // Forall: the body

  friend bool operator==(Predicate a, Predicate b) { return a.cell == b.cell; }
};

// An expression cell (read it through the handle's accessors).  The unions
// hold the fields of the cell's kind only.
struct ExprCell {
  int32_t id;                    // creation number
  uint32_t len;                  // number of `kids`
  ExprKind kind;                 // case
  union {
    const Num* num;              // Constant value, Coeff factor
    const std::string* name;     // Variable name, Application function name
    const PredCell* cond;        // Ite condition
  };
  union {
    const Expression* kids;      // Application arguments, Sum summands
    const ExprCell* a;           // Coeff operand, Ite then-expression
  };
  const ExprCell* b;             // Ite else-expression
};

// A predicate cell (read it through the handle's accessors).  The unions
// hold the fields of the cell's kind only.  Most lists are pairs: those keep
// their elements in the cell, in place of the other fields, so that
// comparing contents touches one place and a cell is 32 bytes.
struct PredCell {
  struct Refs {
    union {
      const Predicate* kids;             // And, Or elements (more than two)
      const std::string* const* names;   // Forall bound names
      const PredCell* p;                 // Not operand, Implies premise
      const ExprCell* x;                 // Equality, Leq left
      const std::string* name;           // Atom name
    };
    union {
      const PredCell* q;                 // Implies conclusion, Forall body
      const ExprCell* y;                 // Equality, Leq right
      const ListLog* log;                // And, Or made from a log: the log (`kids` null until laid out)
    };
  };
  union Body {
    Refs r;                              // every case but lists of at most two
    Predicate pair[2];                   // And, Or of at most two elements: the elements
    Body() : pair{} {}
  };
  int32_t id;                            // creation number
  uint32_t len;                          // number of elements (And, Or) or of `names` (Forall)
  PredKind kind;                         // case
  Body b;                                // the contents
};
static_assert(sizeof(PredCell) == 32);

inline int32_t Expression::id() const { return cell->id; }
inline ExprKind Expression::kind() const { return cell->kind; }
inline const Num& Expression::num() const { return *cell->num; }
inline const std::string& Expression::name() const { return *cell->name; }
inline std::span<const Expression> Expression::args() const { return {cell->kids, cell->len}; }
inline Expression Expression::operand() const { return Expression{cell->a}; }
inline Predicate Expression::cond() const { return Predicate{cell->cond}; }
inline Expression Expression::then_e() const { return Expression{cell->a}; }
inline Expression Expression::else_e() const { return Expression{cell->b}; }

inline int32_t Predicate::id() const { return cell->id; }
inline PredKind Predicate::kind() const { return cell->kind; }
const Predicate* lay_out(const PredCell* c);  // the elements of a list made from a log, laid out once
inline std::span<const Predicate> Predicate::list() const {
  if (cell->len <= 2) return {cell->b.pair, cell->len};
  const Predicate* kids = cell->b.r.kids;
  if (!kids) kids = lay_out(cell);
  return {kids, cell->len};
}
inline size_t Predicate::list_size() const { return cell->len; }
inline Predicate Predicate::operand() const { return Predicate{cell->b.r.p}; }
inline Predicate Predicate::premise() const { return Predicate{cell->b.r.p}; }
inline Predicate Predicate::conclusion() const { return Predicate{cell->b.r.q}; }
inline Expression Predicate::left() const { return Expression{cell->b.r.x}; }
inline Expression Predicate::right() const { return Expression{cell->b.r.y}; }
inline const std::string& Predicate::name() const { return *cell->b.r.name; }
inline std::span<const std::string* const> Predicate::bound() const { return {cell->b.r.names, cell->len}; }
inline Predicate Predicate::body() const { return Predicate{cell->b.r.q}; }

// ---------------------------------------------------------------------------
// Contents as plain values, for callers that build contents themselves and
// wrap them, and for `unwrap`.  Only the fields of `kind` are meaningful.

struct ExpressionNode {
  ExprKind kind = ExprKind::Constant;  // case
  Num num;                             // Constant value, Coeff factor
  std::string name;                    // Variable name, Application function name
  std::vector<Expression> args;        // Application arguments, Sum summands
  Expression operand;                  // Coeff operand
  Predicate cond;                      // Ite condition
  Expression then_e;                   // Ite then-expression
  Expression else_e;                   // Ite else-expression
};

struct PredicateNode {
  PredKind kind = PredKind::True;      // case
  std::vector<Predicate> list;         // And, Or elements
  Predicate operand;                   // Not operand
  Predicate premise;                   // Implies premise
  Predicate conclusion;                // Implies conclusion
  Expression left;                     // Equality, Leq left
  Expression right;                    // Equality, Leq right
  std::string name;                    // Atom name
  std::vector<std::string> names;      // Forall bound names
  Predicate body;                      // Forall body
};

// Hash-consing instance of expressions.
namespace ExprHashcons {
Expression wrap(const ExpressionNode& n);  // the unique handle of these contents
ExpressionNode unwrap(Expression e);       // the contents of a handle, as a value
size_t count();                            // number of expression cells made so far
}  // namespace ExprHashcons

// Hash-consing instance of predicates.
namespace PredHashcons {
Predicate wrap(const PredicateNode& n);    // the unique handle of these contents
PredicateNode unwrap(Predicate p);         // the contents of a handle, as a value
size_t count();                            // number of predicate cells made so far
size_t elements();                         // number of list elements laid out in arrays so far
}  // namespace PredHashcons

inline Expression wrap(const ExpressionNode& n) { return ExprHashcons::wrap(n); }
inline ExpressionNode unwrap(Expression e) { return ExprHashcons::unwrap(e); }
inline PredicateNode unwrap(Predicate p) { return PredHashcons::unwrap(p); }
// Wraps predicate contents built by the caller.
inline Predicate pwr(const PredicateNode& n) { return PredHashcons::wrap(n); }

// ---------------------------------------------------------------------------
// Constructors.  None normalises, reorders, flattens or checks its arguments.

Predicate pTrue();   // the True predicate, id 0
Predicate pFalse();  // the False predicate, id 1
Expression eZero();  // the Constant 0, expression id 0

Expression eConstant(const Num& n);                                   // Constant n
Expression eVariable(std::string_view name);                          // Variable
Expression eApplication(std::string_view f, std::span<const Expression> args);  // f[args]
Expression eApplication(std::string_view f, std::initializer_list<Expression> args);
Expression eSum(std::span<const Expression> summands);                // Sum
Expression eSum(std::initializer_list<Expression> summands);
Expression eCoeff(const Num& n, Expression e);                        // n * e
Expression eIte(Predicate c, Expression a, Expression b);             // if c then a else b

Predicate pAnd(std::span<const Predicate> l);                         // conjunction
Predicate pAnd(std::initializer_list<Predicate> l);
Predicate pOr(std::span<const Predicate> l);                          // disjunction
Predicate pOr(std::initializer_list<Predicate> l);
Predicate pNot(Predicate p);                                          // negation
Predicate pImplies(Predicate a, Predicate b);                         // a implies b
Predicate pEquality(Expression x, Expression y);                      // x = y
Predicate pLeq(Expression x, Expression y);                           // x <= y
Predicate pAtom(std::string_view name);                               // propositional variable
Predicate pForall(std::span<const std::string> names, Predicate body);  // universal quantifier
Predicate pForall(std::initializer_list<std::string> names, Predicate body);

// ---------------------------------------------------------------------------
// Growing lists.  A log holds elements in the order they were added, once
// each; `pOfLog` makes the conjunction or disjunction of all elements added
// so far, listed in the log's order.  Lists made from one log at different
// lengths share its elements: a cell holds the log and its length, and lays
// its elements out only when they are first read.  Such a cell is an
// ordinary node otherwise: it takes its id when made, and wrapping the same
// contents later finds it.  Logs belong to the term layer and live as long.
struct ListLog {
  bool (*before)(Predicate a, Predicate b) = nullptr;  // list order: a comes before b (no two elements tie)
  std::vector<Predicate> elems;                        // the elements, in the order they were added
  Predicate first;                                     // the first element in list order
  Predicate last;                                      // the last element in list order
  uint64_t sum = 0;                                    // content hash part: the elements' hashes added up
  int32_t newest = -1;                                 // the largest element id
};
ListLog& new_list_log(bool (*before)(Predicate, Predicate));  // an empty log of the term layer
void log_add(ListLog& log, Predicate e);                      // adds e, which is not in the log yet
// And (kind And) or Or (kind Or) of the log's elements in list order.
Predicate pOfLog(PredKind kind, const ListLog& log);
// The elements of an And or Or, into `out`; a list made from a log that was
// not read yet is laid out there and not kept.
void copy_list(Predicate p, std::vector<Predicate>& out);

// True when `name` already names a variable, an application's function or
// an atom of the graph.  Makers of fresh names skip such names.
bool name_used(std::string_view name);

// ---------------------------------------------------------------------------
// Model terms: ground terms of a model, plain values compared structurally.

struct ModelTerm {
  enum Kind : uint8_t { Symbol, App };
  Kind kind = Symbol;        // case
  std::string name;          // Symbol: constant symbol; App: function name
  std::vector<Num> values;   // App: argument values

  // Structural: same case, equal names, values equal in number and value.
  friend bool operator==(const ModelTerm& a, const ModelTerm& b) {
    if (a.kind != b.kind || a.name != b.name || a.values.size() != b.values.size()) return false;
    for (size_t i = 0; i < a.values.size(); ++i)
      if (cmp(a.values[i], b.values[i]) != 0) return false;
    return true;
  }
};

using Model = std::vector<std::pair<ModelTerm, Num>>;  // a model: (model term, value) pairs

// ---------------------------------------------------------------------------
// Printer.  Predicates print with sharing labels "#k " (definition) and "@k"
// (reference) from one process-wide counter that is never reset.

namespace NameOps {
std::string toString(std::string_view name);            // the name, in single quotes unless safe
void print(std::ostream& os, std::string_view name);    // the same on a stream
}  // namespace NameOps

namespace NumOps {
std::string toString(const Num& n);  // decimal text (numerator/denominator when not an integer)
}  // namespace NumOps

bool is_alpha(char c);           // ASCII letter
bool is_digit(char c);           // ASCII digit
bool is_safe(std::string_view s);  // printable without quotes

std::string string_of_predicate(Predicate p);   // text with sharing labels
std::string string_of_expression(Expression e); // text (conditions use the current labels)

// The counting walk: calls f once for the root and once for every occurrence
// of a predicate among the children of each distinct node reached.
void iter_predicate(const std::function<void(Predicate)>& f, Predicate p);
void count_predicate(Predicate p);              // fills pred_counts for p
HandleTable<Predicate, int>& pred_counts();     // predicate -> references counted by the last count
HandleTable<Predicate, int>& pred_labels();     // predicate -> label given in the current print
int32_t label_counter();                        // the last label handed out (0: none yet)
void print_stats();                             // sizes of the sets and a sample of predicates

// ---------------------------------------------------------------------------
// Operations on expressions.
namespace ExpressionOps {
template <class V>
using Table = HandleTable<Expression, V>;       // hash table keyed by expression handle

std::string toString(Expression e);             // = string_of_expression
void print(std::ostream& os, Expression e);     // writes the text on os
void print(Expression e);                       // writes the text on the standard formatter
std::vector<std::string> support(Expression e); // symbols, each once, in order of first occurrence
Expression subst(Expression x, Expression old_e, Expression new_e);  // replace old_e by new_e in x
Expression map(const std::function<Expression(Expression)>& f, Expression e);  // bottom-up rewrite
}  // namespace ExpressionOps

// Operations on predicates.
namespace PredicateOps {
template <class V>
using Table = HandleTable<Predicate, V>;        // hash table keyed by predicate handle

std::string toString(Predicate p);              // = string_of_predicate
void print(std::ostream& os, Predicate p);      // writes the text on os
void print(Predicate p);                        // writes the text on the standard formatter
std::vector<std::string> support(Predicate p);  // symbols of its expressions, first occurrence order
Predicate subst(Predicate p, Expression old_e, Expression new_e);  // replace old_e by new_e in p
// Bottom-up rewrite: fp is applied to every predicate result, fe to every expression result.
Predicate map(const std::function<Predicate(Predicate)>& fp,
              const std::function<Expression(Expression)>& fe, Predicate p);
Predicate elim_ite(Predicate p);                // And [p'; side constraints] without Ite terms
int size(Predicate p);                          // number of visits of the counting walk
}  // namespace PredicateOps

// Model terms: structural equality, hash, tables and printing.
namespace ModelTermOps {
bool equal(const ModelTerm& a, const ModelTerm& b);
size_t hash(const ModelTerm& m);
struct Key {
  static size_t hash(const ModelTerm& m) { return ModelTermOps::hash(m); }
  static bool equal(const ModelTerm& a, const ModelTerm& b) { return a == b; }
};
template <class V>
using Table = HandleTable<ModelTerm, V, Key>;   // hash table keyed by model term
std::string toStringList(const std::vector<Num>& values);  // each value's text followed by " "
std::string toString(const ModelTerm& m);       // "f[1 2 ]" or the symbol's name
void print(std::ostream& os, const ModelTerm& m);
}  // namespace ModelTermOps

// A fresh name "$$$" + counter; the counter is process-wide and never reset,
// and names that already name a variable, application or atom are skipped.
std::string new_temp();
// The same, also skipping the names for which `taken` holds (names of a
// tree that is not in the graph).
std::string new_temp(const std::function<bool(std::string_view)>& taken);

// The model of a list of (expression, value) pairs: variables become
// Symbol, applications App of their arguments' values; repeated model terms
// are skipped; the result lists them in reverse order of first production.
Model concretize(const std::vector<std::pair<Expression, Num>>& l);

// The value of e, where variables, applications and ite terms take the value
// recorded for them in `values`; fails with "no value for term" otherwise.
Num eval(const ExpressionOps::Table<Num>& values, Expression e);

// ---------------------------------------------------------------------------
// Conversions to and from the tree form (VornAst).
}  // namespace VornDag
namespace VornAst {
struct ENode;
struct PNode;
}  // namespace VornAst
namespace VornDag {
using TreeExpression = std::shared_ptr<const VornAst::ENode>;
using TreePredicate = std::shared_ptr<const VornAst::PNode>;

// A predicate and an expression conversion sharing their memo tables, so
// that a node shared in the graph becomes one tree object.
struct TreeOfDag {
  std::function<TreePredicate(Predicate)> pred;
  std::function<TreeExpression(Expression)> expr;
};
// The inverse conversions, building handles through the constructors.
struct DagOfTree {
  std::function<Predicate(const TreePredicate&)> pred;
  std::function<Expression(const TreeExpression&)> expr;
};
TreeOfDag tree_of_dag();
DagOfTree dag_of_tree();
TreePredicate pred_tree_of_dag(Predicate p);      // with a conversion pair of its own
TreeExpression expr_tree_of_dag(Expression e);
Predicate pred_dag_of_tree(const TreePredicate& t);
Expression expr_dag_of_tree(const TreeExpression& t);

// Handles sorted by id ascending, each once.
std::vector<Expression> uniq(std::vector<Expression> l);
std::vector<Predicate> uniq(std::vector<Predicate> l);

}  // namespace VornDag

template <>
struct std::hash<VornDag::Expression> {
  size_t operator()(VornDag::Expression e) const noexcept { return std::hash<const void*>()(e.cell); }
};
template <>
struct std::hash<VornDag::Predicate> {
  size_t operator()(VornDag::Predicate p) const noexcept { return std::hash<const void*>()(p.cell); }
};
