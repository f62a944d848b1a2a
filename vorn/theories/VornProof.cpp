// Interning of proof nodes and the walks over proofs.
//
// Nodes sit in fixed-size blocks indexed by id (stable addresses, never
// freed), 12 bytes each: two inline premises and a word with the rule and a
// side record index.  Most nodes are two-premise steps (LeqLinear with
// coefficients 1 and 1, transitivity) and need no side record at all.  The
// interning set is a table of cache-line buckets of ids with a few hash bits
// each, so a lookup reads one line and, almost only on a hit, one node,
// which it compares with the one being built field by field.  The newest
// ids are held apart, in two small tables of the same buckets that stay in
// cache (`young`, one generation of ids each); when the current one has
// taken a generation, the older one's ids move to the large set in one
// pass, their buckets fetched a few ids ahead so the misses overlap, and it
// is emptied for the next generation.  A node exists only after its
// premises, so a node whose newest premise is young is young itself if it
// exists: its lookup never reads the large set.  Most steps are built right
// after their premises, and that is the lookup that would otherwise miss.  Node equality
// compares premises by identity, literals and expressions by handle (they
// are interned too) and symbols and coefficients by value, so building a
// node costs time in its own width only.  The hash only places ids in the
// set.
//
// The walks keep an explicit stack, and each visits every distinct node once
// per call through a memo keyed by proof id, so deep and heavily shared
// proofs cost time linear in their number of distinct nodes.
#include "VornProof.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>
#include <ostream>
#include <sstream>

#include "VornFail.h"
#include "VornIntern.h"

namespace VornProof {

namespace internal {
Node* blocks[kBlocks];
static_assert(sizeof(Node) == 12);
}  // namespace internal

namespace {

using internal::Node;
using VornIntern::mix;

// What a node is made of, as the constructors describe it.
struct Key {
  Rule rule;                  // the rule
  Proof prem[2];              // inline premises (not EqCong)
  Predicate pred;             // Hypothesis literal, LeqRewrite predicate
  Expression expr;            // EqRefl, LeqRefl expression
  std::string_view sym;       // EqCong symbol
  std::span<const Proof> list;  // EqCong premises
  int32_t c1 = 0, c2 = 0;     // LeqLinear coefficients
};

// EqCong side record.
struct Cong {
  const std::string* sym;  // the symbol (interned)
  const Proof* prems;      // the premise list
  uint32_t len;            // its length
};

// One cache line of the interning set: up to twelve ids, each with eight
// bits of its node's hash, so a probe reads a node only when the bits agree.
// Buckets fill front to back and never lose an id; a full bucket passes
// further ids on to the next one.
struct alignas(64) Bucket {
  static constexpr int kWidth = 12;
  uint32_t ids[kWidth];   // node ids, the first `used` of them valid
  uint8_t tags[kWidth];   // hash bits of each
  uint8_t used;           // ids held
};
static_assert(sizeof(Bucket) == 64);

struct Store {
  int32_t count = 0;                             // nodes built; the next id
  std::vector<Predicate> preds{Predicate{}};     // side records: Hypothesis, LeqRewrite
  std::vector<Expression> exprs{Expression{}};   // side records: EqRefl, LeqRefl
  std::vector<Cong> congs{Cong{nullptr, nullptr, 0}};  // side records: EqCong
  std::vector<std::pair<int32_t, int32_t>> coeffs{{1, 1}};  // side records: LeqLinear
  std::unordered_set<std::string> symbols;       // interned EqCong symbols (stable addresses)
  VornIntern::Bump<Proof> lists;                 // EqCong premise lists
  std::vector<Bucket> buckets = std::vector<Bucket>(64, Bucket{});  // the ids below `settled`; a power of two
  int32_t settled = 0;                           // ids below it are in `buckets`, the rest in `young`
  std::vector<Bucket> young[2];                  // the ids from `settled` on, by generation
  int cur = 0;                                   // the young table taking new ids
  int32_t curStart = 0;                          // the first id in young[cur]; young[1 - cur] holds settled .. curStart
  std::vector<uint64_t> youngHash;               // hash of each young id, at id % (2 * kGeneration)
};

constexpr int32_t kGeneration = 4096;   // ids per young table
constexpr size_t kYoungBuckets = 1024;  // buckets per young table (a third full at most)

// Never destroyed: proofs live until the process ends, also while other
// objects are torn down at exit.
Store& store() {
  static Store* s = new Store;
  return *s;
}

Key key_of(const Store& s, int32_t id) {
  const Node& n = internal::node(Proof{id});
  Key k{internal::rule_of(n), {n.prem[0], n.prem[1]}, Predicate{}, Expression{}, {}, {}, 0, 0};
  const uint32_t side = internal::side_of(n);
  switch (k.rule) {
    case Rule::Hypothesis:
    case Rule::LeqRewrite: k.pred = s.preds[side]; break;
    case Rule::EqRefl:
    case Rule::LeqRefl: k.expr = s.exprs[side]; break;
    case Rule::EqCong:
      k.sym = *s.congs[side].sym;
      k.list = {s.congs[side].prems, s.congs[side].len};
      break;
    case Rule::LeqLinear:
      k.c1 = s.coeffs[side].first;
      k.c2 = s.coeffs[side].second;
      break;
    default: break;
  }
  return k;
}

uint64_t hash_of(const Key& k) {
  uint64_t h = mix(0x51ed27, static_cast<uint64_t>(k.rule));
  if (!k.pred.is_null()) h = mix(h, static_cast<uint64_t>(k.pred.id()));
  if (!k.expr.is_null()) h = mix(h, static_cast<uint64_t>(k.expr.id()));
  if (k.rule == Rule::EqCong) {
    h = mix(h, std::hash<std::string_view>()(k.sym));
    for (Proof q : k.list) h = mix(h, static_cast<uint64_t>(q.id()));
  } else {
    h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(k.prem[0].ref)));
    h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(k.prem[1].ref)));
  }
  h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(k.c1)));
  return mix(h, static_cast<uint64_t>(static_cast<uint32_t>(k.c2)));
}

// Whether node id is the node k describes.
bool same_node(const Store& s, int32_t id, const Key& k) {
  const Node& n = internal::node(Proof{id});
  if (internal::rule_of(n) != k.rule) return false;
  const uint32_t side = internal::side_of(n);
  switch (k.rule) {
    case Rule::Hypothesis: return s.preds[side] == k.pred;
    case Rule::EqRefl:
    case Rule::LeqRefl: return s.exprs[side] == k.expr;
    case Rule::EqCong: {
      const Cong& c = s.congs[side];
      return *c.sym == k.sym && std::equal(c.prems, c.prems + c.len, k.list.begin(), k.list.end());
    }
    case Rule::LeqRewrite: return n.prem[0] == k.prem[0] && s.preds[side] == k.pred;
    case Rule::LeqLinear:
      return n.prem[0] == k.prem[0] && n.prem[1] == k.prem[1] && s.coeffs[side].first == k.c1 &&
             s.coeffs[side].second == k.c2;
    default: return n.prem[0] == k.prem[0] && n.prem[1] == k.prem[1];
  }
}

uint8_t tag_of(uint64_t h) { return static_cast<uint8_t>(h >> 56); }

// Puts id, whose hash is h, in the first bucket of the table with room from
// h's own.
void place(std::vector<Bucket>& table, int32_t id, uint64_t h) {
  const size_t mask = table.size() - 1;
  size_t b = h & mask;
  while (table[b].used == Bucket::kWidth) b = (b + 1) & mask;
  Bucket& k = table[b];
  k.ids[k.used] = static_cast<uint32_t>(id);
  k.tags[k.used] = tag_of(h);
  k.used++;
}

// Enters ids [from, to) in the large set in creation order; `hash` gives
// the hash of an id.  The bucket of each id is fetched into the cache a few
// ids ahead of its placing, so the scattered bucket reads overlap instead of
// waiting one after the other.
template <class Hash>
void place_all(Store& s, int32_t from, int32_t to, Hash&& hash) {
  constexpr int64_t kAhead = 16;
  const size_t mask = s.buckets.size() - 1;
  uint64_t hashes[kAhead];
  for (int64_t id = from; id < int64_t{to} + kAhead; id++) {
    // The id kAhead back leaves its ring entry before this id takes it.
    if (id - kAhead >= from) place(s.buckets, static_cast<int32_t>(id - kAhead), hashes[(id - kAhead) % kAhead]);
    if (id < to) {
      const uint64_t h = hash(static_cast<int32_t>(id));
      __builtin_prefetch(&s.buckets[h & mask], 1);
      hashes[id % kAhead] = h;
    }
  }
}

// Doubles the large set until it has room for `n` ids at three quarters
// full.  Ids are re-entered in creation order, which reads the nodes front
// to back.
void grow_for(Store& s, size_t n) {
  if (4 * n <= 3 * Bucket::kWidth * s.buckets.size()) return;
  size_t size = s.buckets.size() * 2;
  while (4 * n > 3 * Bucket::kWidth * size) size *= 2;
  std::vector<Bucket>().swap(s.buckets);  // the old buckets are not read: free them first
  s.buckets.assign(size, Bucket{});
  place_all(s, 0, s.settled, [&](int32_t id) { return hash_of(key_of(s, id)); });
}

// Makes room for a new id in the young tables: once the current one holds a
// whole generation, the older one's ids move to the large set and it takes
// the next generation.
void age(Store& s) {
  if (s.young[0].empty()) {
    for (auto& t : s.young) t.assign(kYoungBuckets, Bucket{});
    s.youngHash.assign(2 * kGeneration, 0);
  }
  if (s.count - s.curStart < kGeneration) return;
  const int32_t to = s.curStart;
  grow_for(s, static_cast<size_t>(to) + 1);
  place_all(s, s.settled, to, [&](int32_t id) { return s.youngHash[static_cast<size_t>(id % (2 * kGeneration))]; });
  s.settled = to;
  s.cur = 1 - s.cur;
  s.curStart = s.count;
  std::fill(s.young[s.cur].begin(), s.young[s.cur].end(), Bucket{});
}

// The side record index of a new node described by k (0: it needs none).
uint32_t side_record(Store& s, const Key& k) {
  size_t at = 0;
  switch (k.rule) {
    case Rule::Hypothesis:
    case Rule::LeqRewrite: at = s.preds.size(); break;
    case Rule::EqRefl:
    case Rule::LeqRefl: at = s.exprs.size(); break;
    case Rule::EqCong: at = s.congs.size(); break;
    case Rule::LeqLinear:
      if (k.c1 == 1 && k.c2 == 1) return 0;
      at = s.coeffs.size();
      break;
    default: return 0;
  }
  if (at >= (size_t{1} << 28)) throw VornFail::failure("VornProof: too many proof nodes");
  switch (k.rule) {
    case Rule::Hypothesis:
    case Rule::LeqRewrite: s.preds.push_back(k.pred); break;
    case Rule::EqRefl:
    case Rule::LeqRefl: s.exprs.push_back(k.expr); break;
    case Rule::EqCong: {
      const std::string* sym = &*s.symbols.insert(std::string(k.sym)).first;
      s.congs.push_back(Cong{sym, s.lists.alloc(k.list.data(), k.list.size()), static_cast<uint32_t>(k.list.size())});
      break;
    }
    default: s.coeffs.push_back({k.c1, k.c2}); break;
  }
  return static_cast<uint32_t>(at);
}

// The newest premise of k; -1 when it has none.
int32_t newest_premise(const Key& k) {
  int32_t a = -1;
  if (k.rule == Rule::EqCong) {
    for (Proof q : k.list) a = std::max(a, q.ref);
    return a;
  }
  return std::max(k.prem[0].ref, k.prem[1].ref);
}

// The id in the table whose node k describes, or -1.
int32_t find_in(const Store& s, const std::vector<Bucket>& table, uint64_t h, const Key& k) {
  const uint8_t tag = tag_of(h);
  const size_t mask = table.size() - 1;
  for (size_t b = h & mask;; b = (b + 1) & mask) {
    const Bucket& bucket = table[b];
    for (int e = 0; e < bucket.used; e++)
      if (bucket.tags[e] == tag && same_node(s, static_cast<int32_t>(bucket.ids[e]), k))
        return static_cast<int32_t>(bucket.ids[e]);
    if (bucket.used < Bucket::kWidth) return -1;
  }
}

// The canonical handle of the node k describes.
Proof intern(const Key& k) {
  Store& s = store();
  age(s);
  const uint64_t h = hash_of(k);
  for (const auto& t : s.young)
    if (int32_t id = find_in(s, t, h, k); id >= 0) return Proof{id};
  if (newest_premise(k) < s.settled)
    if (int32_t id = find_in(s, s.buckets, h, k); id >= 0) return Proof{id};
  if (s.count == std::numeric_limits<int32_t>::max()) throw VornFail::failure("VornProof: too many proof nodes");
  const int32_t id = s.count;
  const uint32_t side = side_record(s, k);
  // A block is raw memory, and each node is made in place when its id is
  // handed out, so only the pages of nodes built so far are touched.
  Node*& block = internal::blocks[id >> internal::kBlockBits];
  if (!block) block = static_cast<Node*>(::operator new(sizeof(Node) << internal::kBlockBits));
  const bool inline_prems = k.rule != Rule::EqCong;
  new (&block[id & ((1 << internal::kBlockBits) - 1)])
      Node{{inline_prems ? k.prem[0] : Proof{}, inline_prems ? k.prem[1] : Proof{}},
           static_cast<uint32_t>(k.rule) << 28 | side};
  s.count = id + 1;
  place(s.young[s.cur], id, h);
  s.youngHash[static_cast<size_t>(id % (2 * kGeneration))] = h;
  return Proof{id};
}

Key node(Rule r) { return Key{r, {Proof{}, Proof{}}, Predicate{}, Expression{}, {}, {}, 0, 0}; }

Proof one(Rule r, Proof p) {
  Key k = node(r);
  k.prem[0] = p;
  return intern(k);
}

Proof two(Rule r, Proof p1, Proof p2) {
  Key k = node(r);
  k.prem[0] = p1;
  k.prem[1] = p2;
  return intern(k);
}

}  // namespace

namespace internal {
std::span<const Proof> cong_premises(uint32_t side) {
  const Cong& c = store().congs[side];
  return {c.prems, c.len};
}
}  // namespace internal

Predicate Proof::literal() const {
  const Node& n = internal::node(*this);
  const Rule r = internal::rule_of(n);
  return r == Rule::Hypothesis || r == Rule::LeqRewrite ? store().preds[internal::side_of(n)] : Predicate{};
}

Expression Proof::expr() const {
  const Node& n = internal::node(*this);
  const Rule r = internal::rule_of(n);
  return r == Rule::EqRefl || r == Rule::LeqRefl ? store().exprs[internal::side_of(n)] : Expression{};
}

const std::string& Proof::symbol() const {
  const Node& n = internal::node(*this);
  if (internal::rule_of(n) != Rule::EqCong) throw VornFail::failure("VornProof.symbol: not an EqCong step");
  return *store().congs[internal::side_of(n)].sym;
}

int32_t Proof::c1() const {
  const Node& n = internal::node(*this);
  return internal::rule_of(n) == Rule::LeqLinear ? store().coeffs[internal::side_of(n)].first : 0;
}

int32_t Proof::c2() const {
  const Node& n = internal::node(*this);
  return internal::rule_of(n) == Rule::LeqLinear ? store().coeffs[internal::side_of(n)].second : 0;
}

Proof prHypothesis(Predicate literal) {
  Key k = node(Rule::Hypothesis);
  k.pred = literal;
  return intern(k);
}

Proof prEqRefl(Expression e) {
  Key k = node(Rule::EqRefl);
  k.expr = e;
  return intern(k);
}

Proof prEqSymm(Proof p) { return one(Rule::EqSymm, p); }
Proof prEqTrans(Proof p1, Proof p2) { return two(Rule::EqTrans, p1, p2); }

Proof prEqCong(std::string_view f, std::span<const Proof> ps) {
  Key k = node(Rule::EqCong);
  k.sym = f;
  k.list = ps;
  return intern(k);
}

Proof prEqCong(std::string_view f, std::initializer_list<Proof> ps) {
  return prEqCong(f, std::span<const Proof>(ps.begin(), ps.size()));
}

Proof prContra(Proof p_eq, Proof p_diseq) { return two(Rule::Contra, p_eq, p_diseq); }

Proof prLeqRefl(Expression e) {
  Key k = node(Rule::LeqRefl);
  k.expr = e;
  return intern(k);
}

Proof prLeqLinear(int32_t c1, Proof p1, int32_t c2, Proof p2) {
  Key k = node(Rule::LeqLinear);
  k.c1 = c1;
  k.c2 = c2;
  k.prem[0] = p1;
  k.prem[1] = p2;
  return intern(k);
}

Proof prLeqRewrite(Predicate pred, Proof p) {
  Key k = node(Rule::LeqRewrite);
  k.pred = pred;
  k.prem[0] = p;
  return intern(k);
}

Proof prEqLeq(Proof p1, Proof p2) { return two(Rule::EqLeq, p1, p2); }
Proof prContraLeq(Proof p) { return one(Rule::ContraLeq, p); }
Proof prLeqEq(Proof p) { return one(Rule::LeqEq, p); }

namespace internal {
Proof prNegLeqInt(Proof p) { return one(Rule::NegLeqInt, p); }
}  // namespace internal

const char* rule_name(Rule r) {
  switch (r) {
    case Rule::Hypothesis: return "Hypothesis";
    case Rule::EqRefl: return "EqRefl";
    case Rule::EqSymm: return "EqSymm";
    case Rule::EqTrans: return "EqTrans";
    case Rule::EqCong: return "EqCong";
    case Rule::Contra: return "Contra";
    case Rule::LeqRefl: return "LeqRefl";
    case Rule::LeqLinear: return "LeqLinear";
    case Rule::LeqRewrite: return "LeqRewrite";
    case Rule::EqLeq: return "EqLeq";
    case Rule::ContraLeq: return "ContraLeq";
    case Rule::LeqEq: return "LeqEq";
    case Rule::NegLeqInt: return "NegLeqInt";
  }
  return "?";
}

namespace {

// Writes the prefix form.  The text is the unfolded tree, so the stack holds
// what is still to be written after the current point: proofs to expand and
// pieces of text (a fixed text, or one of `texts`).  Expanding a node writes
// its head at once and pushes the rest in reverse.
void write(std::ostream& os, Proof root, bool commas) {
  struct Item {
    Proof p;           // a proof to expand, when not null
    const char* text;  // otherwise a fixed text, when not null
    size_t owned;      // otherwise texts[owned]
  };
  std::vector<Item> stack{Item{root, nullptr, 0}};
  std::vector<std::string> texts;  // texts built while expanding (numbers)
  // A literal prints the same each time (it has no sub-formula to label),
  // so its text is made once per call.
  HandleTable<Predicate, std::string> literal_text(251);
  auto proof = [&](Proof q) { stack.push_back(Item{q, nullptr, 0}); };
  auto fixed = [&](const char* t) { stack.push_back(Item{Proof{}, t, 0}); };
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.p.is_null()) {
      if (it.text) os << it.text;
      else os << texts[it.owned];
      continue;
    }
    Proof p = it.p;
    if (p.rule() == Rule::Hypothesis) {
      std::string* t = literal_text.find_opt(p.literal());
      if (!t) {
        literal_text.add(p.literal(), VornDag::PredicateOps::toString(p.literal()));
        t = literal_text.find_opt(p.literal());
      }
      os << *t;
      continue;
    }
    os << "(" << rule_name(p.rule());
    fixed(")");
    switch (p.rule()) {
      case Rule::EqRefl:
      case Rule::LeqRefl: os << " " << VornDag::ExpressionOps::toString(p.expr()); break;
      case Rule::EqCong: {
        os << " " << VornDag::NameOps::toString(p.symbol()) << " ";
        auto ps = p.premises();
        for (auto q = ps.rbegin(); q != ps.rend(); ++q) {
          if (!commas) fixed(" ");
          proof(*q);
          if (commas) fixed(",");
        }
        break;
      }
      case Rule::LeqLinear:
        os << " " << p.c1() << " ";
        proof(p.p2());
        texts.push_back(" " + std::to_string(p.c2()) + " ");
        stack.push_back(Item{Proof{}, nullptr, texts.size() - 1});
        proof(p.p1());
        break;
      case Rule::LeqRewrite:
        os << " " << VornDag::PredicateOps::toString(p.literal()) << " ";
        proof(p.p1());
        break;
      default: {
        auto ps = p.premises();
        for (auto q = ps.rbegin(); q != ps.rend(); ++q) {
          proof(*q);
          fixed(" ");
        }
        break;
      }
    }
  }
}

}  // namespace

std::string toString(Proof p) {
  std::ostringstream os;
  write(os, p, true);
  return os.str();
}

void print(std::ostream& os, Proof p) { write(os, p, false); }

Proof map(const std::function<Proof(Predicate)>& f, Proof root) {
  ProofTable<Proof> memo(7);
  // (node, premises done): a node is rebuilt once its premises are mapped.
  std::vector<std::pair<Proof, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [p, ready] = stack.back();
    stack.pop_back();
    if (memo.mem(p)) continue;
    auto prems = p.premises();
    if (!ready) {
      switch (p.rule()) {
        case Rule::Hypothesis: memo.add(p, f(p.literal())); continue;
        case Rule::EqRefl:
        case Rule::LeqRefl: memo.add(p, p); continue;
        default: break;
      }
      stack.emplace_back(p, true);
      // The premise on top of the stack is mapped first: the second premise
      // of a two-premise rule, the head of an EqCong list.
      if (p.rule() == Rule::EqCong) {
        for (auto i = prems.rbegin(); i != prems.rend(); ++i) stack.emplace_back(*i, false);
      } else {
        for (Proof q : prems) stack.emplace_back(q, false);
      }
      continue;
    }
    auto m = [&](size_t i) { return memo.find(prems[i]); };
    Proof r;
    switch (p.rule()) {
      case Rule::EqSymm: r = prEqSymm(m(0)); break;
      case Rule::EqTrans: r = prEqTrans(m(0), m(1)); break;
      case Rule::EqCong: {
        std::vector<Proof> ps;
        for (size_t i = 0; i < prems.size(); i++) ps.push_back(m(i));
        r = prEqCong(p.symbol(), ps);
        break;
      }
      case Rule::Contra: r = prContra(m(0), m(1)); break;
      case Rule::LeqLinear: r = prLeqLinear(p.c1(), m(0), p.c2(), m(1)); break;
      case Rule::LeqRewrite: r = prLeqRewrite(p.literal(), m(0)); break;
      case Rule::EqLeq: r = prEqLeq(m(0), m(1)); break;
      case Rule::ContraLeq: r = prContraLeq(m(0)); break;
      case Rule::LeqEq: r = prLeqEq(m(0)); break;
      case Rule::NegLeqInt: r = internal::prNegLeqInt(m(0)); break;
      default: r = p; break;
    }
    memo.add(p, r);
  }
  return memo.find(root);
}

void iter(const std::function<void(Predicate)>& f, Proof root) {
  ProofTable<bool> seen(7);
  std::vector<Proof> stack{root};
  while (!stack.empty()) {
    Proof p = stack.back();
    stack.pop_back();
    if (seen.mem(p)) continue;
    seen.add(p, true);
    if (p.rule() == Rule::Hypothesis) {
      f(p.literal());
      continue;
    }
    auto prems = p.premises();
    for (auto i = prems.rbegin(); i != prems.rend(); ++i) stack.push_back(*i);
  }
}

std::vector<Predicate> list_of_hyps(Proof p) {
  std::vector<Predicate> r;
  iter([&](Predicate l) { r.push_back(l); }, p);
  return r;
}

}  // namespace VornProof
