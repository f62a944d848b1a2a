// Heap, atom table and the walks over terms.
//
// The heap is a pool of cells (stable addresses, cheap truncation) plus pools
// for compound arguments, integers and exact float values, each addressed by
// index so that growing a pool never invalidates a cell.  All walks keep their
// own stack of pending work instead of recursing; see Term.h.
#include "Term.h"

#include "Trail.h"

#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace plat {

namespace {

struct AtomTable {
  std::deque<std::string> names;                 // name of each atom, by id (deque: stable references)
  std::unordered_map<std::string, Atom> lookup;  // name to atom
  AtomTable() {
    // Order fixes the ids of the constants in namespace atoms.
    for (const char* n : {"[]", ".", "{}", ",", "-", "+", "rat", "end_of_file", ";", "error"}) add(n);
  }
  Atom add(std::string_view n) {
    auto it = lookup.find(std::string(n));
    if (it != lookup.end()) return it->second;
    Atom a{static_cast<std::uint32_t>(names.size())};
    names.emplace_back(n);
    lookup.emplace(names.back(), a);
    return a;
  }
};

AtomTable& atom_table() {
  static AtomTable t;
  return t;
}

// The cells, in blocks of a fixed size: a cell keeps its address while the
// heap grows, and making one allocates only at the start of a block (a
// deque's blocks hold ten cells).  Truncation frees the blocks past the end
// but one, so a heap that shrinks and grows again at a block boundary does
// not allocate and free the same block over and over.
struct CellPool {
  static constexpr std::size_t block = 1024;     // cells per block
  std::vector<std::unique_ptr<Cell[]>> blocks;   // the blocks, the cells in use first
  std::size_t count = 0;                         // cells in use

  std::size_t size() const { return count; }
  Cell* push(const Cell& c) {
    if (count == blocks.size() * block) {
      // Both steps that may fail come before any change.
      if (blocks.size() == blocks.capacity()) blocks.reserve(2 * blocks.size() + 16);
      blocks.push_back(std::make_unique_for_overwrite<Cell[]>(block));
    }
    Cell* at = &blocks[count / block][count % block];
    *at = c;
    ++count;
    return at;
  }
  void truncate(std::size_t n) {
    count = n;
    std::size_t keep = (n + block - 1) / block + 1;
    if (blocks.size() > keep) blocks.resize(keep);
  }
};

struct Heap {
  CellPool cells;                // every cell ever made and not released
  std::vector<Cell*> args;       // arguments of compounds, contiguous per compound
  std::deque<mpz_class> ints;    // values of integer cells
  std::deque<mpq_class> exact;   // exact values of floats read from text
  std::uint64_t next_var = 0;    // creation number of the next variable (never reused)
};

Heap& heap() {
  static Heap h;
  return h;
}

Cell* new_cell(Tag tag) {
  Heap& h = heap();
  return h.cells.push(Cell{tag, Atom{0}, 0, 0, nullptr, 0.0, no_index});
}

Cell** args_of(Cell* c) { return heap().args.data() + c->index; }

}  // namespace

Atom intern(std::string_view name) { return atom_table().add(name); }
const std::string& name_of(Atom a) { return atom_table().names.at(a.id); }

// ---- construction ----------------------------------------------------------

Term new_var() {
  Cell* c = new_cell(Tag::Var);
  c->number = heap().next_var++;
  return c;
}

Term mk_atom(Atom a) {
  Cell* c = new_cell(Tag::Atom);
  c->name = a;
  return c;
}

Term mk_atom(std::string_view name) { return mk_atom(intern(name)); }

Term mk_int(const mpz_class& v) {
  Heap& h = heap();
  Cell* c = new_cell(Tag::Int);
  c->index = h.ints.size();
  h.ints.push_back(v);
  return c;
}

Term mk_int(long v) { return mk_int(mpz_class(v)); }

Term mk_float(double v) {
  Cell* c = new_cell(Tag::Float);
  c->fl = v;
  return c;
}

Term mk_float_exact(double v, const mpq_class& exact) {
  Heap& h = heap();
  Cell* c = mk_float(v);
  c->index = h.exact.size();
  h.exact.push_back(exact);
  return c;
}

Term mk_compound(Atom name, std::span<const Term> args) {
  Heap& h = heap();
  Cell* c = new_cell(Tag::Compound);
  c->name = name;
  c->arity = static_cast<std::uint32_t>(args.size());
  c->index = h.args.size();
  h.args.insert(h.args.end(), args.begin(), args.end());
  return c;
}

Term mk_compound(Atom name, std::initializer_list<Term> args) {
  return mk_compound(name, std::span<const Term>(args.begin(), args.size()));
}

Term mk_compound(std::string_view name, std::initializer_list<Term> args) {
  return mk_compound(intern(name), args);
}

Term mk_list(std::span<const Term> elems, Term tail) {
  Term t = tail ? tail : mk_atom(atoms::nil);
  for (std::size_t i = elems.size(); i-- > 0;) t = mk_compound(atoms::dot, {elems[i], t});
  return t;
}

Term mk_rat(const mpq_class& q) {
  mpq_class c = q;
  c.canonicalize();
  return mk_compound(atoms::rat, {mk_int(c.get_num()), mk_int(c.get_den())});
}

// ---- inspection ------------------------------------------------------------

Term deref(Term t) {
  while (t->tag == Tag::Var && t->ref) t = t->ref;
  return t;
}

Tag tag_of(Term t) { return deref(t)->tag; }
bool is_var(Term t) { return tag_of(t) == Tag::Var; }
bool is_atom(Term t) { return tag_of(t) == Tag::Atom; }
bool is_atom(Term t, Atom a) {
  t = deref(t);
  return t->tag == Tag::Atom && t->name == a;
}
bool is_int(Term t) { return tag_of(t) == Tag::Int; }
bool is_float(Term t) { return tag_of(t) == Tag::Float; }
bool is_number(Term t) {
  Tag g = tag_of(t);
  return g == Tag::Int || g == Tag::Float;
}
bool is_compound(Term t) { return tag_of(t) == Tag::Compound; }
bool is_functor(Term t, Atom name, std::uint32_t n) {
  t = deref(t);
  return t->tag == Tag::Compound && t->name == name && t->arity == n;
}
Atom atom_of(Term t) { return deref(t)->name; }
std::uint32_t arity(Term t) {
  t = deref(t);
  return t->tag == Tag::Compound ? t->arity : 0;
}
Term arg(Term t, std::size_t i) {
  t = deref(t);
  return args_of(t)[i];
}
const mpz_class& int_value(Term t) { return heap().ints[deref(t)->index]; }
double float_value(Term t) { return deref(t)->fl; }
std::uint64_t var_number(Term t) { return deref(t)->number; }

bool number_value(Term t, mpq_class& out) {
  t = deref(t);
  switch (t->tag) {
    case Tag::Int:
      out = int_value(t);
      return true;
    case Tag::Float:
      if (t->index != no_index) {
        out = heap().exact[t->index];
        return true;
      }
      if (!std::isfinite(t->fl)) return false;
      out = mpq_class(t->fl);  // exact binary value
      return true;
    case Tag::Compound: {
      if (!is_functor(t, atoms::rat, 2)) return false;
      Term n = arg(t, 0), d = arg(t, 1);
      if (!is_int(n) || !is_int(d) || sgn(int_value(d)) == 0) return false;
      out = mpq_class(int_value(n), int_value(d));
      out.canonicalize();
      return true;
    }
    default:
      return false;
  }
}

double to_double(const mpq_class& exact) {
  mpq_class q = exact;
  q.canonicalize();  // the sign must sit in the numerator
  if (sgn(q) == 0) return 0.0;
  mpz_class num = abs(q.get_num());
  const mpz_class& den = q.get_den();
  // Scale so that the integer quotient has at least 55 significant bits, then
  // round that quotient to 53 bits by hand: the remainder decides the sticky bit.
  long shift = 55 - (static_cast<long>(mpz_sizeinbase(num.get_mpz_t(), 2)) -
                     static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2)));
  mpz_class a = num, b = den;
  if (shift > 0) a <<= shift; else b <<= -shift;
  mpz_class quo, rem;
  mpz_tdiv_qr(quo.get_mpz_t(), rem.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  long bits = static_cast<long>(mpz_sizeinbase(quo.get_mpz_t(), 2));
  long exp = bits - 1 - shift;  // value is in [2^exp, 2^(exp+1))
  long keep = 53;
  if (exp < -1022) keep = 53 - (-1022 - exp);  // subnormal: fewer bits remain
  if (keep < 0) keep = 0;
  long drop = bits - keep;
  bool sticky = sgn(rem) != 0;
  mpz_class kept = quo >> drop;
  if (drop > 0) {
    mpz_class low = quo - (kept << drop);
    mpz_class half = mpz_class(1) << (drop - 1);
    int c = cmp(low, half);
    if (c > 0 || (c == 0 && (sticky || mpz_odd_p(kept.get_mpz_t())))) kept += 1;
  }
  double r = std::ldexp(kept.get_d(), static_cast<int>(drop - shift));
  return sgn(q) < 0 ? -r : r;
}

bool list_elements(Term t, std::vector<Term>& out) {
  out.clear();
  t = deref(t);
  while (is_functor(t, atoms::dot, 2)) {
    out.push_back(arg(t, 0));
    t = deref(arg(t, 1));
  }
  return is_atom(t, atoms::nil);
}

// ---- bindings --------------------------------------------------------------

void bind(Term v, Term t) {
  v = deref(v);
  if (v->tag != Tag::Var) throw std::invalid_argument("bind: not an unbound variable");
  // The undo is recorded first: when recording it runs out of memory, no
  // binding is left that the trail would not take back.
  Trail::push([v] { v->ref = nullptr; });
  v->ref = t;
}

bool occurs_in(Term v, Term t) {
  v = deref(v);
  std::vector<Term> todo{t};
  std::unordered_set<Term> seen;  // compounds already searched (terms may share subterms)
  while (!todo.empty()) {
    Term x = deref(todo.back());
    todo.pop_back();
    if (x == v) return true;
    if (x->tag != Tag::Compound || !seen.insert(x).second) continue;
    Cell** a = args_of(x);
    for (std::uint32_t i = 0; i < x->arity; ++i) todo.push_back(a[i]);
  }
  return false;
}

namespace {

// Pairs of compounds already taken apart by one walk over two terms.  A
// pair met again needs no second visit, which keeps walks over terms with
// shared subterms linear in their cells.
struct PairHash {
  std::size_t operator()(const std::pair<Term, Term>& p) const {
    return std::hash<Term>()(p.first) * 31 + std::hash<Term>()(p.second);
  }
};
using PairSet = std::unordered_set<std::pair<Term, Term>, PairHash>;

bool same_atomic(Term a, Term b) {
  switch (a->tag) {
    case Tag::Atom: return a->name == b->name;
    case Tag::Int: return int_value(a) == int_value(b);
    case Tag::Float: return a->fl == b->fl || (std::isnan(a->fl) && std::isnan(b->fl));
    default: return false;
  }
}

}  // namespace

bool unify(Term a, Term b) {
  Trail::Mark m = Trail::mark();
  std::vector<std::pair<Term, Term>> todo{{a, b}};
  PairSet visited;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    x = deref(x);
    y = deref(y);
    if (x == y) continue;
    if (x->tag == Tag::Var && y->tag == Tag::Var) {
      if (x->number < y->number) std::swap(x, y);  // bind the younger to the older
      bind(x, y);
      continue;
    }
    if (y->tag == Tag::Var) std::swap(x, y);
    if (x->tag == Tag::Var) {
      if (y->tag == Tag::Compound && occurs_in(x, y)) {
        Trail::undo_to(m);
        return false;
      }
      bind(x, y);
      continue;
    }
    if (x->tag != y->tag) {
      Trail::undo_to(m);
      return false;
    }
    if (x->tag != Tag::Compound) {
      if (!same_atomic(x, y)) {
        Trail::undo_to(m);
        return false;
      }
      continue;
    }
    if (x->name != y->name || x->arity != y->arity) {
      Trail::undo_to(m);
      return false;
    }
    if (!visited.insert({x, y}).second) continue;
    Cell** xa = args_of(x);
    Cell** ya = args_of(y);
    for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back({xa[i], ya[i]});
  }
  return true;
}

bool identical(Term a, Term b) { return compare(a, b) == 0; }

namespace {

int tag_rank(Tag t) {
  switch (t) {
    case Tag::Var: return 0;
    case Tag::Int:
    case Tag::Float: return 1;
    case Tag::Atom: return 2;
    case Tag::Compound: return 3;
  }
  return 4;
}

int compare_numbers(Term x, Term y) {
  if (x->tag == Tag::Int && y->tag == Tag::Int) {
    int c = cmp(int_value(x), int_value(y));
    return (c > 0) - (c < 0);
  }
  if (x->tag == Tag::Float && y->tag == Tag::Float) {
    if (x->fl < y->fl) return -1;
    if (x->fl > y->fl) return 1;
    return 0;
  }
  // Mixed: compare by exact value; equal values put the float first.
  Term f = x->tag == Tag::Float ? x : y;
  if (!std::isfinite(f->fl)) {
    int fsign = f->fl < 0 ? -1 : 1;  // where the float lies relative to every integer
    return f == x ? fsign : -fsign;
  }
  mpq_class qx = x->tag == Tag::Int ? mpq_class(int_value(x)) : mpq_class(x->fl);
  mpq_class qy = y->tag == Tag::Int ? mpq_class(int_value(y)) : mpq_class(y->fl);
  int c = cmp(qx, qy);
  if (c != 0) return (c > 0) - (c < 0);
  return x->tag == Tag::Float ? -1 : 1;
}

}  // namespace

int compare(Term a, Term b) {
  std::vector<std::pair<Term, Term>> todo{{a, b}};
  PairSet visited;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    x = deref(x);
    y = deref(y);
    if (x == y) continue;
    int rx = tag_rank(x->tag), ry = tag_rank(y->tag);
    if (rx != ry) return rx < ry ? -1 : 1;
    switch (x->tag) {
      case Tag::Var:
        return x->number < y->number ? -1 : 1;
      case Tag::Int:
      case Tag::Float: {
        int c = compare_numbers(x, y);
        if (c != 0) return c;
        break;
      }
      case Tag::Atom: {
        if (x->name == y->name) break;
        int c = name_of(x->name).compare(name_of(y->name));
        return c < 0 ? -1 : 1;
      }
      case Tag::Compound: {
        if (x->arity != y->arity) return x->arity < y->arity ? -1 : 1;
        if (x->name != y->name) return name_of(x->name) < name_of(y->name) ? -1 : 1;
        if (!visited.insert({x, y}).second) break;
        Cell** xa = args_of(x);
        Cell** ya = args_of(y);
        for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back({xa[i], ya[i]});
        break;
      }
    }
  }
  return 0;
}

// ---- copying and variables -------------------------------------------------

std::vector<Term> copy_terms(std::span<const Term> ts) {
  std::vector<Term> out(ts.size(), nullptr);
  std::unordered_map<Term, Term> renaming;  // original variable to its fresh copy
  std::unordered_map<Term, Term> copied;    // original compound to its copy
  // A pending copy: the source term and where its copy goes (a result slot
  // or an argument slot of an already created compound, by pool index).
  struct Pending {
    Term src;          // term to copy
    std::size_t slot;  // index into `out`, or into the argument pool
    bool in_pool;      // whether `slot` is an argument-pool index
  };
  std::vector<Pending> todo;
  for (std::size_t i = ts.size(); i-- > 0;) todo.push_back({ts[i], i, false});
  while (!todo.empty()) {
    Pending p = todo.back();
    todo.pop_back();
    Term s = deref(p.src);
    Term c;
    if (s->tag == Tag::Var) {
      auto it = renaming.find(s);
      if (it == renaming.end()) it = renaming.emplace(s, new_var()).first;
      c = it->second;
    } else if (s->tag != Tag::Compound) {
      c = s;  // atomic cells never change: share them
    } else if (auto done = copied.find(s); done != copied.end()) {
      c = done->second;  // a shared subterm stays shared in the copy
    } else {
      Heap& h = heap();
      c = new_cell(Tag::Compound);
      copied.emplace(s, c);
      c->name = s->name;
      c->arity = s->arity;
      c->index = h.args.size();
      h.args.insert(h.args.end(), s->arity, nullptr);
      for (std::uint32_t i = s->arity; i-- > 0;) todo.push_back({args_of(s)[i], c->index + i, true});
    }
    if (p.in_pool) heap().args[p.slot] = c; else out[p.slot] = c;
  }
  return out;
}

Term copy_term(Term t) { return copy_terms(std::span<const Term>(&t, 1))[0]; }

std::vector<Term> term_variables(std::span<const Term> ts) {
  std::vector<Term> vars;
  std::unordered_set<Term> seen;  // variables and compounds met so far
  std::vector<Term> todo(ts.rbegin(), ts.rend());
  while (!todo.empty()) {
    Term x = deref(todo.back());
    todo.pop_back();
    if (x->tag == Tag::Var) {
      if (seen.insert(x).second) vars.push_back(x);
    } else if (x->tag == Tag::Compound && seen.insert(x).second) {
      Cell** a = args_of(x);
      for (std::uint32_t i = x->arity; i-- > 0;) todo.push_back(a[i]);
    }
  }
  return vars;
}

std::vector<Term> term_variables(Term t) { return term_variables(std::span<const Term>(&t, 1)); }

// ---- heap ------------------------------------------------------------------

HeapMark heap_mark() {
  Heap& h = heap();
  return HeapMark{h.cells.size(), h.args.size(), h.ints.size(), h.exact.size()};
}

void heap_release(const HeapMark& m) {
  Heap& h = heap();
  if (h.cells.size() > m.cells) h.cells.truncate(m.cells);
  if (h.args.size() > m.args) h.args.resize(m.args);
  if (h.ints.size() > m.ints) h.ints.resize(m.ints);
  if (h.exact.size() > m.exact) h.exact.resize(m.exact);
}

}  // namespace plat
