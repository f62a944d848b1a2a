// Interning of proof nodes and the walks over proofs.
//
// Nodes live in a deque (stable addresses, never freed), their premise
// arrays in blocks, and they are found again through an open-addressing set
// keyed by their contents.  Node equality compares
// premises by identity, literals and expressions by handle (they are interned
// too) and symbols and coefficients by value, so building a node costs time
// in its own width only.  The hash only places cells in the set.
//
// The walks keep an explicit stack, and each visits every distinct node once
// per call through a memo keyed by proof id, so deep and heavily shared
// proofs cost time linear in their number of distinct nodes.
#include "VornProof.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_set>
#include <ostream>
#include <sstream>

#include "VornIntern.h"

namespace VornProof {
namespace {

using VornIntern::mix;

uint64_t hash_of(const ProofCell& c) {
  uint64_t h = mix(0x51ed27, static_cast<uint64_t>(c.rule));
  if (!c.pred.is_null()) h = mix(h, static_cast<uint64_t>(c.pred.id()));
  if (!c.expr.is_null()) h = mix(h, static_cast<uint64_t>(c.expr.id()));
  if (c.sym) h = mix(h, std::hash<std::string>()(*c.sym));
  for (uint32_t i = 0; i < c.len; i++) h = mix(h, static_cast<uint64_t>(c.prems[i].id()));
  h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(c.c1)));
  return mix(h, static_cast<uint64_t>(static_cast<uint32_t>(c.c2)));
}

bool same_node(const ProofCell& a, const ProofCell& b) {
  if (a.rule != b.rule || a.len != b.len || !(a.pred == b.pred) || !(a.expr == b.expr) || a.c1 != b.c1 ||
      a.c2 != b.c2)
    return false;
  if ((a.sym == nullptr) != (b.sym == nullptr) || (a.sym && *a.sym != *b.sym)) return false;
  for (uint32_t i = 0; i < a.len; i++)
    if (!(a.prems[i] == b.prems[i])) return false;
  return true;
}

struct Store {
  std::deque<ProofCell> cells;                  // every node, in id order
  std::unordered_set<std::string> symbols;      // interned EqCong symbols (stable addresses)
  VornIntern::Bump<Proof> prems;                // premise arrays
  VornIntern::InternSet<ProofCell> set;         // nodes by contents

  const std::string* symbol(const std::string* s) { return s ? &*symbols.insert(*s).first : nullptr; }
};

// Never destroyed: proofs live until the process ends, also while other
// objects are torn down at exit.
Store& store() {
  static Store* s = new Store;
  return *s;
}

// The canonical handle of the node described by `c`, whose premises and
// symbol may point at the caller's storage (its id is ignored).
Proof intern(ProofCell c) {
  Store& s = store();
  c.hash = hash_of(c);
  size_t at = 0;
  if (const ProofCell* old = s.set.find(c.hash, [&](const ProofCell& o) { return same_node(o, c); }, &at))
    return Proof{old};
  c.id = static_cast<int32_t>(s.cells.size());
  c.prems = s.prems.alloc(c.prems, c.len);
  c.sym = s.symbol(c.sym);
  s.cells.push_back(c);
  const ProofCell* cell = &s.cells.back();
  s.set.insert(at, cell, c.hash);
  return Proof{cell};
}

ProofCell node(Rule r) { return ProofCell{0, r, 0, Predicate{}, Expression{}, nullptr, nullptr, 0, 0, 0}; }

Proof with_premises(ProofCell c, const Proof* ps, size_t n) {
  c.prems = ps;
  c.len = static_cast<uint32_t>(n);
  return intern(c);
}

Proof one(Rule r, Proof p) { return with_premises(node(r), &p, 1); }

Proof two(Rule r, Proof p1, Proof p2) {
  Proof ps[2] = {p1, p2};
  return with_premises(node(r), ps, 2);
}

}  // namespace

Proof prHypothesis(Predicate literal) {
  ProofCell c = node(Rule::Hypothesis);
  c.pred = literal;
  return intern(c);
}

Proof prEqRefl(Expression e) {
  ProofCell c = node(Rule::EqRefl);
  c.expr = e;
  return intern(c);
}

Proof prEqSymm(Proof p) { return one(Rule::EqSymm, p); }
Proof prEqTrans(Proof p1, Proof p2) { return two(Rule::EqTrans, p1, p2); }

Proof prEqCong(std::string_view f, std::span<const Proof> ps) {
  ProofCell c = node(Rule::EqCong);
  std::string name(f);
  c.sym = &name;
  return with_premises(c, ps.data(), ps.size());
}

Proof prEqCong(std::string_view f, std::initializer_list<Proof> ps) {
  return prEqCong(f, std::span<const Proof>(ps.begin(), ps.size()));
}

Proof prContra(Proof p_eq, Proof p_diseq) { return two(Rule::Contra, p_eq, p_diseq); }

Proof prLeqRefl(Expression e) {
  ProofCell c = node(Rule::LeqRefl);
  c.expr = e;
  return intern(c);
}

Proof prLeqLinear(int32_t c1, Proof p1, int32_t c2, Proof p2) {
  ProofCell c = node(Rule::LeqLinear);
  c.c1 = c1;
  c.c2 = c2;
  Proof ps[2] = {p1, p2};
  return with_premises(c, ps, 2);
}

Proof prLeqRewrite(Predicate pred, Proof p) {
  ProofCell c = node(Rule::LeqRewrite);
  c.pred = pred;
  return with_premises(c, &p, 1);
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
