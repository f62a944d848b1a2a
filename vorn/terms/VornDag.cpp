// Hash-consing of expressions and predicates.
//
// The term layer is one process-wide record, made on first use, whose
// constructor builds True (predicate id 0), False (id 1) and the constant 0
// (expression id 0) before anything else can exist.  Cells and numbers live
// in chunked arenas (stable addresses, never freed), child lists in bump
// arenas; names are interned once, so cells compare names by pointer.
//
// Each kind has an open-addressing set of cell ids keyed by a 64-bit hash
// of the contents (VornIntern::IndexSet: 8-byte slots on huge pages, since
// the sets grow to millions of slots probed at random).  Predicates are
// first looked up next to their newest child (VornIntern::AnchorSet): most
// are built right after their children, so the lookup of a new node stays
// in cache.  The hash mixes the children's ids, so building a
// node costs time proportional to its width, and probing compares shallowly:
// same case, children the same handles, names the same interned string,
// numbers equal by value.  Nothing observable depends on the hash values;
// the set only decides whether contents are new, and ids are handed out in
// the order in which new contents arrive.
//
// The hash of a conjunction or disjunction adds up a hash of each element
// and mixes in the length and the first and last elements, rather than
// folding the elements in order: a list grown from a log (`pOfLog`) then
// gets its hash by one addition per new element, without laying out the
// list, and equal contents still hash alike however they were built.  Such
// a list is compared with a probed cell only when their hashes agree, and
// only then laid out.
#include "VornDag.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "VornIntern.h"

namespace VornDag {
namespace {

using VornIntern::Bump;
using VornIntern::AnchorSet;
using VornIntern::IndexSet;
using VornIntern::mix;

uint64_t hash_num(const Num& n) {
  uint64_t h = mix(static_cast<uint64_t>(mpz_sgn(n.get_num_mpz_t())) + 7, mpz_get_ui(n.get_num_mpz_t()));
  h = mix(h, mpz_size(n.get_num_mpz_t()));
  return mix(h, mpz_get_ui(n.get_den_mpz_t()));
}

uint64_t hash_ptr(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Objects that never move, allocated 4096 at a time.
template <class T>
struct Chunked {
  static constexpr size_t kChunk = 4096;
  std::vector<std::unique_ptr<T[]>> chunks;  // full chunks and the current one
  size_t n = 0;                              // objects handed out

  T& emplace() {
    if (n % kChunk == 0) chunks.emplace_back(new T[kChunk]());
    return chunks.back()[n++ % kChunk];
  }
  size_t size() const { return n; }
  T& operator[](size_t i) { return chunks[i / kChunk][i % kChunk]; }
};

struct SvHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct SvEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

struct Layer;
// The cell of a creation index, for the content sets.
struct ExprAt {
  Layer* layer;
  const ExprCell& operator()(uint32_t i) const;
};
struct PredAt {
  Layer* layer;
  const PredCell& operator()(uint32_t i) const;
};

// The whole term layer.
struct Layer {
  Chunked<ExprCell> ecells;                    // every expression cell, in id order
  Chunked<PredCell> pcells;                    // every predicate cell, in id order
  Chunked<Num> nums;                           // numbers of Constant and Coeff cells
  Bump<Expression> ekids;                      // child lists of expressions
  Bump<Predicate> pkids;                       // child lists of predicates
  Bump<const std::string*> pnames;             // bound-name lists of Forall
  std::vector<std::unique_ptr<ListLog>> logs;  // every growing list's log
  std::unordered_map<std::string, bool, SvHash, SvEq> names;  // interned names -> names a symbol
  IndexSet<ExprCell, ExprAt> eset{ExprAt{this}};  // expression cells by contents
  AnchorSet<PredCell, PredAt> pset{PredAt{this}};  // predicate cells by contents, windows at their newest child
  Predicate tru, fls;                          // True, False
  Expression zero;                             // Constant 0

  Layer();
};

const ExprCell& ExprAt::operator()(uint32_t i) const { return layer->ecells[i]; }
const PredCell& PredAt::operator()(uint32_t i) const { return layer->pcells[i]; }

// Never destroyed: handles may be used until the very end of the process,
// and freeing millions of cells at exit would only cost time.
Layer& layer() {
  static Layer* L = new Layer;
  return *L;
}

// Interns a name; `symbol` marks it as naming a variable, application or atom.
const std::string* intern(Layer& L, std::string_view s, bool symbol) {
  auto it = L.names.find(s);
  if (it == L.names.end()) it = L.names.emplace(std::string(s), false).first;
  if (symbol) it->second = true;
  return &it->first;
}

// Expression contents being looked up, with names already interned.
struct EKey {
  explicit EKey(ExprKind k) : kind(k) {}
  ExprKind kind;
  const Num* num = nullptr;
  const std::string* name = nullptr;
  std::span<const Expression> kids;
  Predicate cond;
  Expression a, b;
};

uint64_t hash_of(const EKey& k) {
  uint64_t h = mix(0x1234, static_cast<uint64_t>(k.kind));
  switch (k.kind) {
    case ExprKind::Constant: return mix(h, hash_num(*k.num));
    case ExprKind::Variable: return mix(h, hash_ptr(k.name));
    case ExprKind::Application:
      h = mix(h, hash_ptr(k.name));
      [[fallthrough]];
    case ExprKind::Sum:
      h = mix(h, k.kids.size());
      for (Expression e : k.kids) h = mix(h, static_cast<uint64_t>(e.id()));
      return h;
    case ExprKind::Coeff: return mix(mix(h, hash_num(*k.num)), static_cast<uint64_t>(k.a.id()));
    case ExprKind::Ite:
      return mix(mix(mix(h, static_cast<uint64_t>(k.cond.id())), static_cast<uint64_t>(k.a.id())),
                 static_cast<uint64_t>(k.b.id()));
  }
  return h;
}

bool same_kids(std::span<const Expression> a, const Expression* b, uint32_t n) {
  if (a.size() != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool equal_to(const EKey& k, const ExprCell& c) {
  if (k.kind != c.kind) return false;
  switch (k.kind) {
    case ExprKind::Constant: return *k.num == *c.num;
    case ExprKind::Variable: return k.name == c.name;
    case ExprKind::Application: return k.name == c.name && same_kids(k.kids, c.kids, c.len);
    case ExprKind::Sum: return same_kids(k.kids, c.kids, c.len);
    case ExprKind::Coeff: return k.a.cell == c.a && *k.num == *c.num;
    case ExprKind::Ite: return k.cond.cell == c.cond && k.a.cell == c.a && k.b.cell == c.b;
  }
  return false;
}

Expression make(Layer& L, const EKey& k) {
  uint64_t h = hash_of(k);
  size_t at = 0;
  if (const ExprCell* c = L.eset.find(h, [&](const ExprCell& c) { return equal_to(k, c); }, &at))
    return Expression{c};
  ExprCell& c = L.ecells.emplace();
  c.id = static_cast<int32_t>(L.ecells.size() - 1);
  c.kind = k.kind;
  c.len = 0;
  c.kids = nullptr;
  c.b = nullptr;
  switch (k.kind) {
    case ExprKind::Constant: c.num = &(L.nums.emplace() = *k.num); break;
    case ExprKind::Variable: c.name = k.name; break;
    case ExprKind::Application:
      c.name = k.name;
      [[fallthrough]];
    case ExprKind::Sum:
      c.len = static_cast<uint32_t>(k.kids.size());
      c.kids = L.ekids.alloc(k.kids.data(), k.kids.size());
      break;
    case ExprKind::Coeff:
      c.num = &(L.nums.emplace() = *k.num);
      c.a = k.a.cell;
      break;
    case ExprKind::Ite:
      c.cond = k.cond.cell;
      c.a = k.a.cell;
      c.b = k.b.cell;
      break;
  }
  L.eset.insert(at, static_cast<uint32_t>(c.id), h);
  return Expression{&c};
}

// Predicate contents being looked up, with names already interned.  An And
// or Or is given by its elements (`kids`) or by a log (`log`): then its
// elements are all of the log's, in list order.
struct PKey {
  explicit PKey(PredKind k) : kind(k) {}
  PredKind kind;
  std::span<const Predicate> kids;
  const ListLog* log = nullptr;
  std::span<const std::string* const> names;
  Predicate p, q;
  Expression x, y;
  const std::string* name = nullptr;
};

// One element's part of the hash of a list.
uint64_t element_hash(Predicate p) { return mix(0x3c3c, static_cast<uint64_t>(p.id())); }

uint64_t list_hash(uint64_t h, size_t len, uint64_t sum, Predicate first, Predicate last) {
  h = mix(mix(h, len), sum);
  if (len == 0) return h;
  return mix(mix(h, static_cast<uint64_t>(first.id())), static_cast<uint64_t>(last.id()));
}

uint64_t hash_of(const PKey& k) {
  uint64_t h = mix(0x5678, static_cast<uint64_t>(k.kind));
  switch (k.kind) {
    case PredKind::True:
    case PredKind::False: return h;
    case PredKind::And:
    case PredKind::Or: {
      if (k.log) return list_hash(h, k.log->elems.size(), k.log->sum, k.log->first, k.log->last);
      uint64_t sum = 0;
      for (Predicate p : k.kids) sum += element_hash(p);
      if (k.kids.empty()) return list_hash(h, 0, sum, Predicate{}, Predicate{});
      return list_hash(h, k.kids.size(), sum, k.kids.front(), k.kids.back());
    }
    case PredKind::Not: return mix(h, static_cast<uint64_t>(k.p.id()));
    case PredKind::Implies: return mix(mix(h, static_cast<uint64_t>(k.p.id())), static_cast<uint64_t>(k.q.id()));
    case PredKind::Equality:
    case PredKind::Leq: return mix(mix(h, static_cast<uint64_t>(k.x.id())), static_cast<uint64_t>(k.y.id()));
    case PredKind::Atom: return mix(h, hash_ptr(k.name));
    case PredKind::Forall:
      h = mix(h, k.names.size());
      for (const std::string* s : k.names) h = mix(h, hash_ptr(s));
      return mix(h, static_cast<uint64_t>(k.p.id()));
  }
  return h;
}

// The elements of a log in list order.
void logged_list(const ListLog& log, size_t n, std::vector<Predicate>& out) {
  out.assign(log.elems.begin(), log.elems.begin() + static_cast<std::ptrdiff_t>(n));
  std::sort(out.begin(), out.end(), log.before);
}

// `kids` of a key made from a log are laid out into `scratch` on first need.
bool equal_to(const PKey& k, const PredCell& c, std::vector<Predicate>& scratch) {
  if (k.kind != c.kind) return false;
  switch (k.kind) {
    case PredKind::True:
    case PredKind::False: return true;
    case PredKind::And:
    case PredKind::Or:
    {
      std::span<const Predicate> mine = k.kids;
      if (k.log) {
        if (k.log->elems.size() != c.len) return false;
        if (scratch.size() != c.len) logged_list(*k.log, c.len, scratch);
        mine = scratch;
      }
      if (mine.size() != c.len) return false;
      std::span<const Predicate> theirs = Predicate{&c}.list();
      for (uint32_t i = 0; i < c.len; ++i)
        if (mine[i] != theirs[i]) return false;
      return true;
    }
    case PredKind::Not: return k.p.cell == c.b.r.p;
    case PredKind::Implies: return k.p.cell == c.b.r.p && k.q.cell == c.b.r.q;
    case PredKind::Equality:
    case PredKind::Leq: return k.x.cell == c.b.r.x && k.y.cell == c.b.r.y;
    case PredKind::Atom: return k.name == c.b.r.name;
    case PredKind::Forall:
      if (k.names.size() != c.len || k.p.cell != c.b.r.q) return false;
      for (uint32_t i = 0; i < c.len; ++i)
        if (k.names[i] != c.b.r.names[i]) return false;
      return true;
  }
  return false;
}

// The newest predicate child of a key, which places it in the content set;
// -1 when it has none.
int64_t anchor_of(const PKey& k) {
  switch (k.kind) {
    case PredKind::And:
    case PredKind::Or: {
      if (k.log) return k.log->newest;
      int64_t a = -1;
      for (Predicate p : k.kids) a = std::max<int64_t>(a, p.id());
      return a;
    }
    case PredKind::Not:
    case PredKind::Forall: return k.p.id();
    case PredKind::Implies: return std::max(k.p.id(), k.q.id());
    default: return -1;
  }
}

Predicate make(Layer& L, const PKey& k) {
  uint64_t h = hash_of(k);
  AnchorSet<PredCell, PredAt>::Pos at;
  std::vector<Predicate> scratch;
  if (const PredCell* c =
          L.pset.find(h, anchor_of(k), [&](const PredCell& c) { return equal_to(k, c, scratch); }, &at))
    return Predicate{c};
  PredCell& c = L.pcells.emplace();
  c.id = static_cast<int32_t>(L.pcells.size() - 1);
  c.kind = k.kind;
  c.len = 0;
  switch (k.kind) {
    case PredKind::True:
    case PredKind::False: break;
    case PredKind::And:
    case PredKind::Or:
      if (k.log) {  // more than two elements: laid out when first read
        c.len = static_cast<uint32_t>(k.log->elems.size());
        c.b.r.kids = nullptr;
        c.b.r.log = k.log;
        break;
      }
      c.len = static_cast<uint32_t>(k.kids.size());
      if (k.kids.size() <= 2) {
        for (size_t i = 0; i < k.kids.size(); ++i) c.b.pair[i] = k.kids[i];
      } else {
        c.b.r.kids = L.pkids.alloc(k.kids.data(), k.kids.size());
      }
      break;
    case PredKind::Not: c.b.r.p = k.p.cell; break;
    case PredKind::Implies:
      c.b.r.p = k.p.cell;
      c.b.r.q = k.q.cell;
      break;
    case PredKind::Equality:
    case PredKind::Leq:
      c.b.r.x = k.x.cell;
      c.b.r.y = k.y.cell;
      break;
    case PredKind::Atom: c.b.r.name = k.name; break;
    case PredKind::Forall:
      c.len = static_cast<uint32_t>(k.names.size());
      c.b.r.names = L.pnames.alloc(k.names.data(), k.names.size());
      c.b.r.q = k.p.cell;
      break;
  }
  L.pset.insert(at, static_cast<uint32_t>(c.id), h);
  return Predicate{&c};
}

Layer::Layer() {
  tru = make(*this, PKey(PredKind::True));
  fls = make(*this, PKey(PredKind::False));
  Num z(0);
  EKey k(ExprKind::Constant);
  k.num = &z;
  zero = make(*this, k);
}

Predicate make_list(PredKind kind, std::span<const Predicate> l) {
  PKey k{kind};
  k.kids = l;
  return make(layer(), k);
}

Predicate make_forall(std::span<const std::string> names, Predicate body) {
  Layer& L = layer();
  std::vector<const std::string*> ns;
  ns.reserve(names.size());
  for (const std::string& s : names) ns.push_back(intern(L, s, false));
  PKey k(PredKind::Forall);
  k.names = ns;
  k.p = body;
  return make(L, k);
}

}  // namespace

Predicate pTrue() { return layer().tru; }
Predicate pFalse() { return layer().fls; }
Expression eZero() { return layer().zero; }

// Numbers are kept in lowest terms, so that equal values hash alike.
static bool canonical(const Num& n) {
  if (mpz_cmp_ui(n.get_den_mpz_t(), 1) == 0) return true;
  if (mpz_sgn(n.get_den_mpz_t()) < 0) return false;
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), n.get_num_mpz_t(), n.get_den_mpz_t());
  return g == 1;
}

Expression eConstant(const Num& n) {
  if (!canonical(n)) {
    Num c = n;
    c.canonicalize();
    return eConstant(c);
  }
  EKey k(ExprKind::Constant);
  k.num = &n;
  return make(layer(), k);
}

Expression eVariable(std::string_view name) {
  Layer& L = layer();
  EKey k(ExprKind::Variable);
  k.name = intern(L, name, true);
  return make(L, k);
}

Expression eApplication(std::string_view f, std::span<const Expression> args) {
  Layer& L = layer();
  EKey k(ExprKind::Application);
  k.name = intern(L, f, true);
  k.kids = args;
  return make(L, k);
}

Expression eApplication(std::string_view f, std::initializer_list<Expression> args) {
  return eApplication(f, std::span<const Expression>(args.begin(), args.size()));
}

Expression eSum(std::span<const Expression> summands) {
  EKey k(ExprKind::Sum);
  k.kids = summands;
  return make(layer(), k);
}

Expression eSum(std::initializer_list<Expression> summands) {
  return eSum(std::span<const Expression>(summands.begin(), summands.size()));
}

Expression eCoeff(const Num& n, Expression e) {
  if (!canonical(n)) {
    Num c = n;
    c.canonicalize();
    return eCoeff(c, e);
  }
  EKey k(ExprKind::Coeff);
  k.num = &n;
  k.a = e;
  return make(layer(), k);
}

Expression eIte(Predicate c, Expression a, Expression b) {
  EKey k(ExprKind::Ite);
  k.cond = c;
  k.a = a;
  k.b = b;
  return make(layer(), k);
}

Predicate pAnd(std::span<const Predicate> l) { return make_list(PredKind::And, l); }
Predicate pAnd(std::initializer_list<Predicate> l) { return make_list(PredKind::And, {l.begin(), l.size()}); }
Predicate pOr(std::span<const Predicate> l) { return make_list(PredKind::Or, l); }
Predicate pOr(std::initializer_list<Predicate> l) { return make_list(PredKind::Or, {l.begin(), l.size()}); }

Predicate pNot(Predicate p) {
  PKey k(PredKind::Not);
  k.p = p;
  return make(layer(), k);
}

Predicate pImplies(Predicate a, Predicate b) {
  PKey k(PredKind::Implies);
  k.p = a;
  k.q = b;
  return make(layer(), k);
}

Predicate pEquality(Expression x, Expression y) {
  PKey k(PredKind::Equality);
  k.x = x;
  k.y = y;
  return make(layer(), k);
}

Predicate pLeq(Expression x, Expression y) {
  PKey k(PredKind::Leq);
  k.x = x;
  k.y = y;
  return make(layer(), k);
}

Predicate pAtom(std::string_view name) {
  Layer& L = layer();
  PKey k(PredKind::Atom);
  k.name = intern(L, name, true);
  return make(L, k);
}

Predicate pForall(std::span<const std::string> names, Predicate body) { return make_forall(names, body); }
Predicate pForall(std::initializer_list<std::string> names, Predicate body) {
  return make_forall({names.begin(), names.size()}, body);
}

ListLog& new_list_log(bool (*before)(Predicate, Predicate)) {
  Layer& L = layer();
  L.logs.push_back(std::make_unique<ListLog>());
  ListLog& log = *L.logs.back();
  log.before = before;
  return log;
}

void log_add(ListLog& log, Predicate e) {
  if (log.elems.empty() || log.before(e, log.first)) log.first = e;
  if (log.elems.empty() || log.before(log.last, e)) log.last = e;
  log.elems.push_back(e);
  log.sum += element_hash(e);
  log.newest = std::max(log.newest, e.id());
}

Predicate pOfLog(PredKind kind, const ListLog& log) {
  if (log.elems.size() <= 2) {
    std::vector<Predicate> l;
    logged_list(log, log.elems.size(), l);
    return make_list(kind, l);
  }
  PKey k(kind);
  k.log = &log;
  return make(layer(), k);
}

const Predicate* lay_out(const PredCell* c) {
  std::vector<Predicate> l;
  logged_list(*c->b.r.log, c->len, l);
  const Predicate* kids = layer().pkids.alloc(l.data(), l.size());
  const_cast<PredCell*>(c)->b.r.kids = kids;
  return kids;
}

void copy_list(Predicate p, std::vector<Predicate>& out) {
  const PredCell* c = p.cell;
  if (c->len > 2 && !c->b.r.kids) {
    logged_list(*c->b.r.log, c->len, out);
    return;
  }
  std::span<const Predicate> l = p.list();
  out.assign(l.begin(), l.end());
}

bool name_used(std::string_view name) {
  Layer& L = layer();
  auto it = L.names.find(name);
  return it != L.names.end() && it->second;
}

std::vector<std::string> Predicate::names() const {
  std::vector<std::string> r;
  for (const std::string* s : bound()) r.push_back(*s);
  return r;
}

namespace ExprHashcons {

Expression wrap(const ExpressionNode& n) {
  switch (n.kind) {
    case ExprKind::Constant: return eConstant(n.num);
    case ExprKind::Variable: return eVariable(n.name);
    case ExprKind::Application: return eApplication(n.name, std::span<const Expression>(n.args));
    case ExprKind::Sum: return eSum(std::span<const Expression>(n.args));
    case ExprKind::Coeff: return eCoeff(n.num, n.operand);
    case ExprKind::Ite: return eIte(n.cond, n.then_e, n.else_e);
  }
  throw VornFail::failure("VornDag.ExprHashcons.wrap: bad case");
}

ExpressionNode unwrap(Expression e) {
  ExpressionNode n;
  n.kind = e.kind();
  switch (e.kind()) {
    case ExprKind::Constant: n.num = e.num(); break;
    case ExprKind::Variable: n.name = e.name(); break;
    case ExprKind::Application:
      n.name = e.name();
      n.args.assign(e.args().begin(), e.args().end());
      break;
    case ExprKind::Sum: n.args.assign(e.args().begin(), e.args().end()); break;
    case ExprKind::Coeff:
      n.num = e.num();
      n.operand = e.operand();
      break;
    case ExprKind::Ite:
      n.cond = e.cond();
      n.then_e = e.then_e();
      n.else_e = e.else_e();
      break;
  }
  return n;
}

size_t count() { return layer().ecells.size(); }

}  // namespace ExprHashcons

namespace PredHashcons {

Predicate wrap(const PredicateNode& n) {
  switch (n.kind) {
    case PredKind::True: return pTrue();
    case PredKind::False: return pFalse();
    case PredKind::And: return pAnd(std::span<const Predicate>(n.list));
    case PredKind::Or: return pOr(std::span<const Predicate>(n.list));
    case PredKind::Not: return pNot(n.operand);
    case PredKind::Implies: return pImplies(n.premise, n.conclusion);
    case PredKind::Equality: return pEquality(n.left, n.right);
    case PredKind::Leq: return pLeq(n.left, n.right);
    case PredKind::Atom: return pAtom(n.name);
    case PredKind::Forall: return pForall(std::span<const std::string>(n.names), n.body);
  }
  throw VornFail::failure("VornDag.PredHashcons.wrap: bad case");
}

PredicateNode unwrap(Predicate p) {
  PredicateNode n;
  n.kind = p.kind();
  switch (p.kind()) {
    case PredKind::True:
    case PredKind::False: break;
    case PredKind::And:
    case PredKind::Or: n.list.assign(p.list().begin(), p.list().end()); break;
    case PredKind::Not: n.operand = p.operand(); break;
    case PredKind::Implies:
      n.premise = p.premise();
      n.conclusion = p.conclusion();
      break;
    case PredKind::Equality:
    case PredKind::Leq:
      n.left = p.left();
      n.right = p.right();
      break;
    case PredKind::Atom: n.name = p.name(); break;
    case PredKind::Forall:
      n.names = p.names();
      n.body = p.body();
      break;
  }
  return n;
}

size_t count() { return layer().pcells.size(); }

size_t elements() { return layer().pkids.held; }

}  // namespace PredHashcons

// The i-th predicate cell, for the statistics printer.
Predicate nth_predicate(size_t i) { return Predicate{&layer().pcells[i]}; }

}  // namespace VornDag
