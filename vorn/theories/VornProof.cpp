// Interning of proof nodes and the walks over proofs.
//
// Nodes live in a deque (stable addresses, never freed) and are found again
// through a hash set keyed by their contents.  Node equality compares
// premises by identity, literals and expressions by handle (they are interned
// too) and symbols and coefficients by value, so building a node costs time
// in its own width only.  The hash only places cells in the set.
//
// The walks keep an explicit stack, and each visits every distinct node once
// per call through a memo keyed by proof id, so deep and heavily shared
// proofs cost time linear in their number of distinct nodes.
#include "VornProof.h"

#include <deque>
#include <ostream>
#include <sstream>
#include <unordered_set>

namespace VornProof {
namespace {

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

uint64_t hash_of(const ProofCell& c) {
  uint64_t h = mix(0x51ed27, static_cast<uint64_t>(c.rule));
  if (!c.pred.is_null()) h = mix(h, static_cast<uint64_t>(c.pred.id()));
  if (!c.expr.is_null()) h = mix(h, static_cast<uint64_t>(c.expr.id()));
  if (!c.sym.empty()) h = mix(h, std::hash<std::string>()(c.sym));
  for (Proof p : c.prems) h = mix(h, static_cast<uint64_t>(p.id()));
  h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(c.c1)));
  return mix(h, static_cast<uint64_t>(static_cast<uint32_t>(c.c2)));
}

bool same_node(const ProofCell& a, const ProofCell& b) {
  return a.rule == b.rule && a.pred == b.pred && a.expr == b.expr && a.sym == b.sym && a.prems == b.prems &&
         a.c1 == b.c1 && a.c2 == b.c2;
}

struct CellHash {
  size_t operator()(const ProofCell* c) const { return static_cast<size_t>(c->hash); }
};
struct CellEq {
  bool operator()(const ProofCell* a, const ProofCell* b) const { return same_node(*a, *b); }
};

struct Store {
  std::deque<ProofCell> cells;                                       // every node, in id order
  std::unordered_set<const ProofCell*, CellHash, CellEq> set{251};   // interning set
};

Store& store() {
  static Store s;
  return s;
}

// The canonical handle of the node described by `c` (its id is ignored).
Proof intern(ProofCell c) {
  Store& s = store();
  c.hash = hash_of(c);
  auto it = s.set.find(&c);
  if (it != s.set.end()) return Proof{*it};
  c.id = static_cast<int32_t>(s.cells.size());
  s.cells.push_back(std::move(c));
  const ProofCell* cell = &s.cells.back();
  s.set.insert(cell);
  return Proof{cell};
}

ProofCell node(Rule r) { return ProofCell{0, r, Predicate{}, Expression{}, {}, {}, 0, 0, 0}; }

Proof one(Rule r, Proof p) {
  ProofCell c = node(r);
  c.prems = {p};
  return intern(std::move(c));
}

Proof two(Rule r, Proof p1, Proof p2) {
  ProofCell c = node(r);
  c.prems = {p1, p2};
  return intern(std::move(c));
}

}  // namespace

Proof prHypothesis(Predicate literal) {
  ProofCell c = node(Rule::Hypothesis);
  c.pred = literal;
  return intern(std::move(c));
}

Proof prEqRefl(Expression e) {
  ProofCell c = node(Rule::EqRefl);
  c.expr = e;
  return intern(std::move(c));
}

Proof prEqSymm(Proof p) { return one(Rule::EqSymm, p); }
Proof prEqTrans(Proof p1, Proof p2) { return two(Rule::EqTrans, p1, p2); }

Proof prEqCong(std::string_view f, std::span<const Proof> ps) {
  ProofCell c = node(Rule::EqCong);
  c.sym = std::string(f);
  c.prems.assign(ps.begin(), ps.end());
  return intern(std::move(c));
}

Proof prEqCong(std::string_view f, std::initializer_list<Proof> ps) {
  return prEqCong(f, std::span<const Proof>(ps.begin(), ps.size()));
}

Proof prContra(Proof p_eq, Proof p_diseq) { return two(Rule::Contra, p_eq, p_diseq); }

Proof prLeqRefl(Expression e) {
  ProofCell c = node(Rule::LeqRefl);
  c.expr = e;
  return intern(std::move(c));
}

Proof prLeqLinear(int32_t c1, Proof p1, int32_t c2, Proof p2) {
  ProofCell c = node(Rule::LeqLinear);
  c.prems = {p1, p2};
  c.c1 = c1;
  c.c2 = c2;
  return intern(std::move(c));
}

Proof prLeqRewrite(Predicate pred, Proof p) {
  ProofCell c = node(Rule::LeqRewrite);
  c.pred = pred;
  c.prems = {p};
  return intern(std::move(c));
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
// pending pieces: either literal text or a proof still to expand.
void write(std::ostream& os, Proof root, bool commas) {
  struct Item {
    Proof p;           // a proof to expand, when `text` is null
    const char* text;  // a fixed piece of text
    std::string owned; // text built for this item (numbers, terms)
  };
  std::vector<Item> stack;
  stack.push_back(Item{root, nullptr, {}});
  auto txt = [](std::string s) { return Item{Proof{}, nullptr, std::move(s)}; };
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    if (it.p.is_null()) {
      if (it.text) os << it.text;
      else os << it.owned;
      continue;
    }
    Proof p = it.p;
    if (p.rule() == Rule::Hypothesis) {
      os << VornDag::PredicateOps::toString(p.literal());
      continue;
    }
    // Pieces after the rule name, in order; pushed reversed below.
    std::vector<Item> parts;
    auto arg = [&](Item i) {
      parts.push_back(Item{Proof{}, " ", {}});
      parts.push_back(std::move(i));
    };
    switch (p.rule()) {
      case Rule::EqRefl:
      case Rule::LeqRefl: arg(txt(VornDag::ExpressionOps::toString(p.expr()))); break;
      case Rule::EqCong:
        arg(txt(VornDag::NameOps::toString(p.symbol())));
        parts.push_back(Item{Proof{}, " ", {}});
        for (Proof q : p.premises()) {
          if (commas) parts.push_back(Item{Proof{}, ",", {}});
          parts.push_back(Item{q, nullptr, {}});
          if (!commas) parts.push_back(Item{Proof{}, " ", {}});
        }
        break;
      case Rule::LeqLinear:
        arg(txt(std::to_string(p.c1())));
        arg(Item{p.p1(), nullptr, {}});
        arg(txt(std::to_string(p.c2())));
        arg(Item{p.p2(), nullptr, {}});
        break;
      case Rule::LeqRewrite:
        arg(txt(VornDag::PredicateOps::toString(p.literal())));
        arg(Item{p.p1(), nullptr, {}});
        break;
      default:
        for (Proof q : p.premises()) arg(Item{q, nullptr, {}});
        break;
    }
    os << "(" << rule_name(p.rule());
    stack.push_back(Item{Proof{}, ")", {}});
    for (auto i = parts.rbegin(); i != parts.rend(); ++i) stack.push_back(std::move(*i));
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
