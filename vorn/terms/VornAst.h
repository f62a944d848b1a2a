// The tree form of expressions and predicates.
//
// The same cases as the hash-consed terms of VornDag, but as plain trees:
// nodes are immutable and reached through shared pointers, carry no id and
// are not interned, and two trees are compared by structure (`equal`).  A
// node may still be reached twice when a conversion from the hash-consed form
// turns a shared node into one tree object; the tables here, and the sharing
// marks of the printer, go by that object identity, so two equal trees built
// separately are different keys.
//
// Every walk keeps an explicit stack, and so does the release of a tree, so a
// deep tree cannot exhaust the C stack.  The printer writes the same marked
// text as VornDag's, with its own forms for names and expressions, its own
// count and label tables and its own label counter.  If-then-else removal
// draws its fresh "$$$" names from the term layer's counter and skips every
// name of the input tree, so names made in either form never collide.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "VornDag.h"

namespace VornAst {

using VornDag::ExprKind;
using VornDag::Num;
using VornDag::PredKind;

struct ENode;
struct PNode;
using Expression = std::shared_ptr<const ENode>;  // a tree expression (never null when built)
using Predicate = std::shared_ptr<const PNode>;   // a tree predicate (never null when built)

struct ENode {
  ExprKind kind;                  // case
  Num num;                        // Constant value, Coeff factor
  std::string name;               // Variable name, Application function name
  std::vector<Expression> args;   // Application arguments, Sum summands
  Expression a;                   // Coeff operand, Ite then-expression
  Expression b;                   // Ite else-expression
  Predicate cond;                 // Ite condition
  ~ENode();                       // releases deep trees without recursion
};

struct PNode {
  PredKind kind;                  // case
  std::vector<Predicate> list;    // And, Or elements
  Predicate p;                    // Not operand, Implies premise, Forall body
  Predicate q;                    // Implies conclusion
  Expression x;                   // Equality, Leq left
  Expression y;                   // Equality, Leq right
  std::string name;               // Atom name
  std::vector<std::string> names; // Forall bound names
  ~PNode();                       // releases deep trees without recursion
};

// Constructors.
Expression eConstant(const Num& n);
Expression eVariable(std::string name);
Expression eApplication(std::string f, std::vector<Expression> args);
Expression eSum(std::vector<Expression> l);
Expression eCoeff(const Num& n, Expression e);
Expression eIte(Predicate c, Expression a, Expression b);
Predicate pTrue();
Predicate pFalse();
Predicate pAnd(std::vector<Predicate> l);
Predicate pOr(std::vector<Predicate> l);
Predicate pNot(Predicate p);
Predicate pImplies(Predicate a, Predicate b);
Predicate pEquality(Expression x, Expression y);
Predicate pLeq(Expression x, Expression y);
Predicate pAtom(std::string name);
Predicate pForall(std::vector<std::string> names, Predicate body);

// Structural equality.
bool equal(const Expression& a, const Expression& b);
bool equal(const Predicate& a, const Predicate& b);

namespace NameOps {
std::string toString(const std::string& name);                // "'" + name + "'", always
void print(std::ostream& os, const std::string& name);        // the name, unquoted
}  // namespace NameOps

namespace NumOps {
std::string toString(const Num& n);                           // decimal text
}  // namespace NumOps

// Marked text: shared predicate objects get "#k " at their first print and
// "@k" after, k from this printer's own never-reset counter.
std::string string_of_predicate(const Predicate& p);
// Expression text; conditions use the labels of the last predicate print.
std::string string_of_expression(const Expression& e);
int32_t label_counter();                                      // the last label handed out

namespace ExpressionOps {
template <class V>
using Table = std::unordered_map<const ENode*, V>;           // keyed by tree object
void print(std::ostream& os, const Expression& e);            // formatter form (no Ite)
std::vector<std::string> support(const Expression& e);        // variable and function names
Expression subst(const Expression& e, const Expression& old_e, const Expression& new_e);
Expression map(const std::function<Expression(const Expression&)>& f, const Expression& e);
}  // namespace ExpressionOps

namespace PredicateOps {
template <class V>
using Table = std::unordered_map<const PNode*, V>;           // keyed by tree object
void print(std::ostream& os, const Predicate& p);             // writes string_of_predicate
std::vector<std::string> support(const Predicate& p);         // names of its expressions
Predicate subst(const Predicate& p, const Expression& old_e, const Expression& new_e);
Predicate map(const std::function<Predicate(const Predicate&)>& fp,
              const std::function<Expression(const Expression&)>& fe, const Predicate& p);
Predicate elim_ite(const Predicate& p);                       // And [p'; side constraints]
}  // namespace PredicateOps

using ModelTerm = VornDag::ModelTerm;                         // Symbol name | App (f, numbers)
namespace ModelTermOps {
template <class V>
using Table = std::unordered_map<const ModelTerm*, V>;       // keyed by object
void print(std::ostream& os, const ModelTerm& m);
std::string toString(const ModelTerm& m);                     // 'x' or 'f'(1 2 )
std::string toStringList(const std::vector<Num>& values);     // each value and a blank
}  // namespace ModelTermOps

}  // namespace VornAst
