// Terms of tamsel's logic: variables, atoms, unbounded integers, floats and
// compound terms, with bindings, unification, copying and the standard order.
//
// A term is a pointer to a cell on one process-wide heap.  Cells are never
// moved, so a `Term` stays valid until the heap is cut back below it with
// `heap_release` (the query loop does that after each answer, once the trail
// has been undone).  Atomic cells are immutable and freely shared; only a
// variable cell ever changes, and only through `bind`, which records the undo
// on the shared trail (Trail.h).  So undoing the trail to a mark restores every
// binding exactly as it was.
//
// Variables carry a creation number that only grows and is never reused.  It
// is their place in the standard order and the stable key by which other
// parts of the platform (the constraint store) refer to a term variable.  When
// two variables are aliased the younger one is bound to the older one, so the
// representative of an alias class is always its oldest member.
//
// Every walk over a term (unify, identical, compare, copy, variables, the
// occurs check) uses an explicit stack, never recursion, so terms nested
// hundreds of thousands deep are handled without exhausting the call stack.
// `unify` performs the occurs check: the heap never holds a cyclic term, so
// every walk terminates.
//
// `rat(N, D)` is an ordinary compound term; `number_value` reads it, and
// integers and floats, as an exact rational.  A float read from query text
// remembers the exact decimal it was written as (0.1 is exactly 1/10 there),
// while its printed form is the nearest double.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// An interned name.  Equal names give equal atoms.
struct Atom {
  std::uint32_t id;  // index into the process-wide atom table
  friend bool operator==(Atom, Atom) = default;
};

Atom intern(std::string_view name);
// The text of an atom; the reference stays valid for the whole run.
const std::string& name_of(Atom a);

// Atoms that the platform itself needs, interned first with fixed ids.
namespace atoms {
constexpr Atom nil{0};          // []
constexpr Atom dot{1};          // '.', the list constructor of arity 2
constexpr Atom curly{2};        // {}
constexpr Atom comma{3};        // ,
constexpr Atom minus{4};        // -
constexpr Atom plus{5};         // +
constexpr Atom rat{6};          // rat, the exact-rational wrapper rat(N, D)
constexpr Atom end_of_file{7};  // end_of_file, what the reader returns at end of input
constexpr Atom semicolon{8};    // ;
constexpr Atom error{9};        // error
}  // namespace atoms

enum class Tag : std::uint8_t { Var, Atom, Int, Float, Compound };

// One heap cell.  Which fields mean something depends on `tag`.
struct Cell {
  Tag tag;               // kind of term held in this cell
  Atom name;             // Atom: the atom; Compound: its name
  std::uint32_t arity;   // Compound: number of arguments
  std::uint64_t number;  // Var: creation number
  Cell* ref;             // Var: the term it is bound to, null while unbound
  double fl;             // Float: its value
  std::size_t index;     // Compound: first argument in the argument pool; Int: slot in the integer pool;
                         // Float: slot of its exact decimal value, or `no_index`
};

using Term = Cell*;

constexpr std::size_t no_index = static_cast<std::size_t>(-1);

// An exception carrying an error term (read errors, evaluation errors).
struct TermException {
  Term term;  // the error term, e.g. syntax_error(...)
};

// ---- construction ----------------------------------------------------------

Term new_var();
Term mk_atom(Atom a);
Term mk_atom(std::string_view name);
Term mk_int(const mpz_class& v);
Term mk_int(long v);
Term mk_float(double v);
// A float whose exact value is the decimal it was written as.
Term mk_float_exact(double v, const mpq_class& exact);
Term mk_compound(Atom name, std::span<const Term> args);
Term mk_compound(Atom name, std::initializer_list<Term> args);
Term mk_compound(std::string_view name, std::initializer_list<Term> args);
// [e1, ..., en | tail]
Term mk_list(std::span<const Term> elems, Term tail = nullptr);
// rat(N, D) in lowest terms with D > 0.
Term mk_rat(const mpq_class& q);

// ---- inspection (every accessor dereferences its argument first) -----------

// Follows variable bindings to the representative: an unbound variable or a
// non-variable term.
Term deref(Term t);
Tag tag_of(Term t);
bool is_var(Term t);
bool is_atom(Term t);
bool is_atom(Term t, Atom a);
bool is_int(Term t);
bool is_float(Term t);
bool is_number(Term t);  // integer or float
bool is_compound(Term t);
bool is_functor(Term t, Atom name, std::uint32_t arity);
// The atom itself, or the name of a compound.
Atom atom_of(Term t);
std::uint32_t arity(Term t);
// Argument i (0-based) of a compound.
Term arg(Term t, std::size_t i);
const mpz_class& int_value(Term t);
double float_value(Term t);
// Creation number of an unbound variable.
std::uint64_t var_number(Term t);

// The exact value of an integer, of a float (its written decimal when it was
// read from text, else the exact binary value), or of rat(N, D) with integer
// N and non-zero integer D.  False for anything else.
bool number_value(Term t, mpq_class& out);
// The double nearest to q (ties to even).
double to_double(const mpq_class& q);

// The elements of a proper list; false for a partial or improper list.
bool list_elements(Term t, std::vector<Term>& out);

// ---- bindings --------------------------------------------------------------

// Binds the unbound variable v (dereferenced first) to t and records the undo
// on the global trail.  Throws std::invalid_argument when v is bound to a
// non-variable.  No occurs check: use `unify` unless t is known not to hold v.
void bind(Term v, Term t);
// Unifies a and b with the occurs check.  On success the bindings stay (and
// are on the trail); on failure no binding made by this call remains.
bool unify(Term a, Term b);
// True when a and b are the same term, variables only equal to themselves.
bool identical(Term a, Term b);
// Standard order: Var < Number < Atom < Compound; variables by creation;
// numbers by value, a float before an integer of equal value; atoms by name;
// compounds by arity, then name, then arguments left to right.
int compare(Term a, Term b);
// True when the unbound variable v occurs in t.
bool occurs_in(Term v, Term t);

// ---- copying and variables -------------------------------------------------

// Copies the terms with one renaming: a variable shared by several of them
// becomes one fresh variable shared by the copies.  Fresh variables are made
// in depth-first, left-to-right order of first occurrence.  A subterm shared
// within the originals is shared in the copies, so copying a term with much
// sharing costs its number of cells, not its size as a tree.
std::vector<Term> copy_terms(std::span<const Term> ts);
Term copy_term(Term t);
// The distinct unbound variables of the terms in depth-first, left-to-right
// order of first occurrence.
std::vector<Term> term_variables(std::span<const Term> ts);
std::vector<Term> term_variables(Term t);

// ---- heap ------------------------------------------------------------------

// A point on the heap; everything created after it can be released at once.
struct HeapMark {
  std::size_t cells;  // number of cells at the mark
  std::size_t args;   // size of the argument pool at the mark
  std::size_t ints;   // size of the integer pool at the mark
  std::size_t exact;  // size of the exact-float pool at the mark
};
HeapMark heap_mark();
// Drops every term created after the mark.  The caller first undoes the trail
// to a mark taken no earlier, so that no older variable is bound into the
// released part, and keeps no `Term` from it (the global store holds copies).
void heap_release(const HeapMark& m);

}  // namespace plat
