// Theory proofs: hash-consed refutations of conjunctions of theory literals.
//
// A proof is a directed acyclic graph of rule applications whose leaves are
// the literals themselves.  Like terms, proofs are interned: building a node
// that exists returns the existing handle, so equal proofs are one handle and
// are compared by identity, and a sub-proof that many explanations share is
// one node.  Ids are handed out 0, 1, 2 ... in the order new nodes are first
// built, so callers build one node per statement, in a fixed order.  Nodes
// live until the process ends (handles never dangle, ids are never reused).
//
// A handle is the node's id (4 bytes) and a node is 12 bytes: solvers keep a
// proof per matrix entry, so most nodes are two-premise steps that nobody
// reads again, and both the handle and the node are kept as small as that
// allows.  See VornProof.cpp for the layout.
//
// No node stores its conclusion and no constructor checks its premises; the
// conclusion follows from the rule and the premises (a premise p "proves X"):
//
//   Hypothesis(l)          l itself: Equality(s,t) reads s = t; Leq(a,b) reads
//                          0 <= b - a; Not(Leq(a,b)) reads 0 <= a - b - 1;
//                          Not(Equality(s,t)) only as the second premise of Contra
//   EqRefl(e)              e = e
//   EqSymm(p)              t = s            where p proves s = t
//   EqTrans(p1, p2)        s = u            where p1 proves s = t, p2 proves t = u
//   EqCong(f, [p1..pn])    f(s1..sn) = f(t1..tn)   where pi proves si = ti
//   Contra(p, h)           contradiction    p proves s = t, h is Hypothesis(Not(Equality(s,t)))
//   LeqRefl(e)             e <= e, read as 0 <= 0
//   LeqLinear(c1,p1,c2,p2) 0 <= c1*t1 + c2*t2   where pi proves 0 <= ti
//   LeqRewrite(Leq(a,b),p) 0 <= b - a, implied by p: p proves 0 <= k*(b - a) - c
//                          with k > 0 and c >= 0
//   EqLeq(p1, p2)          a = b            p1, p2 are LeqRewrite nodes concluding
//                                           Leq(b,a) and Leq(a,b)
//   ContraLeq(p)           contradiction    p proves a <= b with b - a a negative constant
//   LeqEq(p)               0 <= t - s       where p proves s = t
//   NegLeqInt(p)           none defined; only ever rebuilt, never made from scratch
//
// Walks over proofs (map, iter, list_of_hyps, printing) use explicit stacks:
// an equality chain can nest transitivity steps as deep as the chain is long.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "HandleTable.h"
#include "VornDag.h"

namespace VornProof {

using VornDag::Expression;
using VornDag::Predicate;

// The thirteen rules, in their fixed order.
enum class Rule : uint8_t {
  Hypothesis,
  EqRefl,
  EqSymm,
  EqTrans,
  EqCong,
  Contra,
  LeqRefl,
  LeqLinear,
  LeqRewrite,
  EqLeq,
  ContraLeq,
  LeqEq,
  NegLeqInt
};

// Handle of a proof node.  Equal handles <=> equal proofs <=> equal ids.
struct Proof {
  int32_t ref = -1;  // the node's id; -1 only for a default-made handle

  bool is_null() const { return ref < 0; }
  int32_t id() const { return ref; }      // creation number
  Rule rule() const;                      // the rule applied
  Predicate literal() const;              // Hypothesis: the literal; LeqRewrite: the predicate
  Expression expr() const;                // EqRefl, LeqRefl: the expression
  const std::string& symbol() const;      // EqCong: the function symbol
  std::span<const Proof> premises() const;  // every premise in field order (EqCong: the list)
  Proof p1() const;                       // the first premise
  Proof p2() const;                       // the second premise
  int32_t c1() const;                     // LeqLinear: first coefficient
  int32_t c2() const;                     // LeqLinear: second coefficient

  friend bool operator==(Proof a, Proof b) { return a.ref == b.ref; }
};

// The node store, read by the handle accessors (build nodes only through
// the constructors below).
namespace internal {

// A node: up to two premises inline, and one word holding the rule (top four
// bits) and the index of the node's side record (the rest).  Side records
// hold what few nodes have: the literal of a Hypothesis or LeqRewrite, the
// expression of EqRefl and LeqRefl, the symbol and premise list of EqCong,
// and LeqLinear coefficients other than 1 and 1 (index 0: both are 1).
struct Node {
  Proof prem[2];  // the premises of a rule with at most two, unused ones null
  uint32_t info;  // rule << 28 | side record index
};

constexpr int kBlockBits = 16;                        // nodes per block: 2^16
constexpr int kBlocks = 1 << (31 - kBlockBits);       // blocks enough for every int32 id
extern Node* blocks[kBlocks];                         // node blocks, allocated as ids reach them

inline const Node& node(Proof p) {
  return blocks[p.ref >> kBlockBits][p.ref & ((1 << kBlockBits) - 1)];
}
inline Rule rule_of(const Node& n) { return static_cast<Rule>(n.info >> 28); }
inline uint32_t side_of(const Node& n) { return n.info & ((1u << 28) - 1); }

// Number of inline premises of each rule (EqCong keeps its list aside).
constexpr uint8_t kArity[] = {0, 0, 1, 2, 0, 2, 0, 2, 1, 2, 1, 1, 1};

std::span<const Proof> cong_premises(uint32_t side);

}  // namespace internal

inline Rule Proof::rule() const { return internal::rule_of(internal::node(*this)); }
inline std::span<const Proof> Proof::premises() const {
  const internal::Node& n = internal::node(*this);
  const Rule r = internal::rule_of(n);
  if (r == Rule::EqCong) return internal::cong_premises(internal::side_of(n));
  return {n.prem, internal::kArity[static_cast<int>(r)]};
}
inline Proof Proof::p1() const {
  const internal::Node& n = internal::node(*this);
  return internal::rule_of(n) == Rule::EqCong ? internal::cong_premises(internal::side_of(n))[0] : n.prem[0];
}
inline Proof Proof::p2() const {
  const internal::Node& n = internal::node(*this);
  return internal::rule_of(n) == Rule::EqCong ? internal::cong_premises(internal::side_of(n))[1] : n.prem[1];
}

// Constructors: each returns the canonical handle of its node.
Proof prHypothesis(Predicate literal);
Proof prEqRefl(Expression e);
Proof prEqSymm(Proof p);
Proof prEqTrans(Proof p1, Proof p2);
Proof prEqCong(std::string_view f, std::span<const Proof> ps);
Proof prEqCong(std::string_view f, std::initializer_list<Proof> ps);
Proof prContra(Proof p_eq, Proof p_diseq);
Proof prLeqRefl(Expression e);
Proof prLeqLinear(int32_t c1, Proof p1, int32_t c2, Proof p2);
Proof prLeqRewrite(Predicate pred, Proof p);
Proof prEqLeq(Proof p1, Proof p2);
Proof prContraLeq(Proof p);
Proof prLeqEq(Proof p);

// The rule name as it is printed ("EqTrans", ...).
const char* rule_name(Rule r);

// The proof in prefix form: a hypothesis is its literal in the term printer's
// syntax, any other node "(" rule name, each argument after one blank, ")".
// The EqCong premise list is written as ",p1,p2" here ...
std::string toString(Proof p);
// ... and as "p1 p2 " here.
void print(std::ostream& os, Proof p);

// Hash table keyed by proof handles: same key <=> same id, hash = id.
template <class V>
using ProofTable = HandleTable<Proof, V>;

// Rebuilds p with every hypothesis replaced by f(literal).  Each distinct node
// is rebuilt once; the second premise of a two-premise rule is mapped before
// the first, an EqCong list in order.  Whatever f raises propagates.
Proof map(const std::function<Proof(Predicate)>& f, Proof p);

// Calls f(literal) once for every distinct hypothesis node reachable from p,
// visiting premises first to last, depth first.
void iter(const std::function<void(Predicate)>& f, Proof p);

// The hypotheses of p, each once, in the order iter first reaches them.
std::vector<Predicate> list_of_hyps(Proof p);

// Not for building proofs: NegLeqInt is only rebuilt by map.  Exposed so that
// tests can hand such a node to the readers that must reject it.
namespace internal {
Proof prNegLeqInt(Proof p);
}  // namespace internal

}  // namespace VornProof
