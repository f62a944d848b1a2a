// Equality solver over one congruence closure.
//
// Terms are registered bottom-up with an explicit stack (arguments left to
// right, then the function symbol, then the node), so node ids follow the
// order a left-to-right recursive descent would give, and deep terms cannot
// overflow the C stack.
//
// Proofs are read off the closure's explanations: the newest edge on the path
// between two equal nodes gives one step (an asserted equality, possibly
// reversed, or a congruence whose arguments are proved in turn), and the two
// ends are joined to it by transitivity through strictly older edges.  The
// explanation of a pair never changes once the two nodes are equal (later
// unions only join whole trees at their roots), so proofs are memoised per
// instance; the walk keeps its own stack, since an equality chain nests as
// many transitivity steps as it has links.
//
// Merges are reported through the named callback "VornEq.mergeCallback".
// The registered function holds a plain pointer to its instance (small
// enough to live inside the function object, so no merge allocates), and an
// instance withdraws it when it goes, so nothing dangles in the registry.
#include "VornEq.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "HandleTable.h"
#include "VornBstats.h"
#include "VornFail.h"
#include "VornLinear.h"
#include "congclos.h"
#include "ml_alloc.h"
#include "ml_cong_intf.h"

namespace VornEq {

using VornDag::ExprKind;
using VornDag::PredKind;
using VornProof::Rule;

// Registration of terms.  `Exp` gives a term its node (expToId); `Mine`
// registers the equality-relevant subterms of an arithmetic term (mineExp);
// the two finishing tasks create a node once its parts are registered.
enum class Task : uint8_t { Exp, Mine, FinishAtom, FinishApp };

const char* const kCallbackName = "VornEq.mergeCallback";

// Key rule of the proof memo: a pair of node ids packed in 64 bits.
struct PairKey {
  static size_t hash(uint64_t k) { return static_cast<size_t>((k >> 32) * 0x9E3779B1u + (k & 0xffffffffu)); }
  static bool equal(uint64_t a, uint64_t b) { return a == b; }
};

struct State {
  VornDag::ExpressionOps::Table<int> term_ids{251};  // registered term -> node id
  std::vector<Expression> node_terms;                // node id -> term (null for watch nodes)
  std::unordered_map<std::string, int> function_ids;  // function name -> function id
  int next_function_id = 0;                           // next id for a name or a watch
  std::unordered_map<int, Predicate> watch_nodes;     // watch node -> disequality it watches
  std::vector<std::pair<int, int>> merges;            // (new root, absorbed root), oldest first
  std::vector<Predicate> disequalities;               // the Not(Equality) literals given to make
  CongClos* cc = nullptr;                             // the congruence closure; null once destroyed
  HandleTable<uint64_t, Proof, PairKey> proofs{251};  // memo of proveEq by (x, y)
  std::vector<std::pair<Task, Expression>> work;      // work list of term registration, kept for its allocation

  ~State() {
    withdraw_named_callback(kCallbackName, this);
    ml_cong_destroy(cc);
  }
};

namespace {

CongClos* closure(State& s) {
  if (!s.cc) throw VornFail::failure("VornEq: instance used after destroy");
  return s.cc;
}

Expression term_of(const State& s, int node) {
  if (node < 0 || node >= static_cast<int>(s.node_terms.size()) || s.node_terms[node].is_null())
    throw VornFail::not_found();
  return s.node_terms[node];
}

int node_of(State& s, Expression e) { return s.term_ids.find(e); }

int new_node(State& s, Expression e, int func, const std::vector<int>& args) {
  int id = func < 0 && args.empty() ? ml_cong_new_atom(closure(s)) : ml_cong_new_application(closure(s), func, args);
  s.term_ids.add(e, id);
  if (static_cast<int>(s.node_terms.size()) <= id) s.node_terms.resize(id + 1);
  s.node_terms[id] = e;
  return id;
}

int find_fun(State& s, const std::string& f) {
  auto it = s.function_ids.find(f);
  if (it != s.function_ids.end()) return it->second;
  int id = s.next_function_id++;
  s.function_ids.emplace(f, id);
  return id;
}

void register_terms(State& s, Task first, Expression e0) {
  std::vector<std::pair<Task, Expression>>& stack = s.work;
  stack.assign(1, {first, e0});
  std::unordered_set<int32_t> mined;  // ids of the sums already mined in this call
  while (!stack.empty()) {
    auto [task, e] = stack.back();
    stack.pop_back();
    switch (task) {
      case Task::Exp:
        if (s.term_ids.mem(e)) break;
        switch (e.kind()) {
          case ExprKind::Variable:
          case ExprKind::Constant: new_node(s, e, -1, {}); break;
          case ExprKind::Sum:
          case ExprKind::Coeff:
            stack.emplace_back(Task::FinishAtom, e);
            stack.emplace_back(Task::Mine, e);
            break;
          case ExprKind::Application: {
            stack.emplace_back(Task::FinishApp, e);
            auto args = e.args();
            for (auto i = args.rbegin(); i != args.rend(); ++i) stack.emplace_back(Task::Exp, *i);
            break;
          }
          case ExprKind::Ite: throw VornFail::match_failure("vornEq", 101, 4);
        }
        break;
      case Task::Mine:
        switch (e.kind()) {
          case ExprKind::Constant: break;
          case ExprKind::Variable:
          case ExprKind::Application: stack.emplace_back(Task::Exp, e); break;
          case ExprKind::Sum: {
            if (!mined.insert(e.id()).second) break;
            auto l = e.args();
            for (auto i = l.rbegin(); i != l.rend(); ++i) stack.emplace_back(Task::Mine, *i);
            break;
          }
          case ExprKind::Coeff: stack.emplace_back(Task::Mine, e.operand()); break;
          case ExprKind::Ite: throw VornFail::match_failure("vornEq", 101, 4);
        }
        break;
      case Task::FinishAtom:
        if (!s.term_ids.mem(e)) new_node(s, e, -1, {});
        break;
      case Task::FinishApp: {
        if (s.term_ids.mem(e)) break;
        std::vector<int> args;
        for (Expression a : e.args()) args.push_back(node_of(s, a));
        int f = find_fun(s, e.name());
        new_node(s, e, f, args);
        break;
      }
    }
  }
}

int exp_to_id(State& s, Expression e) {
  if (const int* id = s.term_ids.find_opt(e)) return *id;  // registered already: nothing to walk
  register_terms(s, Task::Exp, e);
  return node_of(s, e);
}

void mine_exp(State& s, Expression e) { register_terms(s, Task::Mine, e); }

// A proof of x = y for two equal nodes.
Proof prove_eq(State& s, int x0, int y0) {
  struct Frame {
    int x, y;                   // the pair to prove
    int stage;                  // 0 start, 1 congruence arguments, 2 join x, 3 join y
    EqualityExplanation e;      // the newest edge between x and y
    size_t i;                   // next congruence argument
    std::vector<Proof> args;    // proofs of the congruence arguments so far
    Proof pf;                   // the proof built so far
  };
  auto key = [](int x, int y) { return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y); };
  auto remember = [&](uint64_t k, Proof p) {
    if (!s.proofs.mem(k)) s.proofs.add(k, p);  // the first proof of a pair stays
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{x0, y0, 0, {}, 0, {}, {}});
  Proof ret;  // result of the frame popped last
  auto call = [&](int x, int y) { stack.push_back(Frame{x, y, 0, {}, 0, {}, {}}); };
  while (!stack.empty()) {
    Frame& f = stack.back();
    switch (f.stage) {
      case 0: {
        if (const Proof* known = s.proofs.find_opt(key(f.x, f.y))) {
          ret = *known;
          stack.pop_back();
          continue;
        }
        CongClos* cc = closure(s);
        if (!cc->testEqual(f.x, f.y)) throw VornFail::failure("congruence closure bug");
        if (f.x == f.y) {
          ret = VornProof::prEqRefl(term_of(s, f.x));
          remember(key(f.x, f.y), ret);
          stack.pop_back();
          continue;
        }
        f.e = cc->explainEqual(f.x, f.y);
        if (f.e.kind == 2) {
          Expression ta = term_of(s, f.e.a), tb = term_of(s, f.e.b);
          if (ta.kind() != ExprKind::Application || tb.kind() != ExprKind::Application)
            throw VornFail::match_failure("vornEq", 127, 5);
          f.stage = 1;
          continue;
        }
        Expression ta = term_of(s, f.e.a), tb = term_of(s, f.e.b);
        if (f.e.kind == 0) {
          Predicate eq = VornDag::pEquality(ta, tb);
          f.pf = VornProof::prHypothesis(eq);
        } else {
          Predicate eq = VornDag::pEquality(tb, ta);
          Proof h = VornProof::prHypothesis(eq);
          f.pf = VornProof::prEqSymm(h);
        }
        f.stage = 2;
        continue;
      }
      case 1: {
        Expression ta = term_of(s, f.e.a), tb = term_of(s, f.e.b);
        if (f.i > f.args.size()) f.args.push_back(ret);  // an argument proof came back
        if (f.i < ta.args().size()) {
          int u = node_of(s, ta.args()[f.i]);
          if (f.i >= tb.args().size()) throw VornFail::match_failure("vornEq", 127, 5);
          int w = node_of(s, tb.args()[f.i]);
          f.i++;
          call(u, w);  // may invalidate f
          continue;
        }
        f.pf = VornProof::prEqCong(ta.name(), f.args);
        f.stage = 2;
        f.i = 0;
        continue;
      }
      case 2:
        if (f.i == 0) {
          f.i = 1;
          if (f.x != f.e.a) {
            call(f.x, f.e.a);
            continue;
          }
        } else {
          f.pf = VornProof::prEqTrans(ret, f.pf);
        }
        f.stage = 3;
        f.i = 0;
        continue;
      case 3:
        if (f.i == 0) {
          f.i = 1;
          if (f.e.b != f.y) {
            call(f.e.b, f.y);
            continue;
          }
        } else {
          f.pf = VornProof::prEqTrans(f.pf, ret);
        }
        ret = f.pf;
        remember(key(f.x, f.y), ret);
        stack.pop_back();
        continue;
    }
  }
  return ret;
}

Proof diseq_prf(State& s, Predicate lit) {
  if (lit.kind() != PredKind::Not || lit.operand().kind() != PredKind::Equality)
    throw VornFail::match_failure("vornEq", 141, 26);
  Predicate eq = lit.operand();
  int a = node_of(s, eq.left()), b = node_of(s, eq.right());
  Proof pe = prove_eq(s, a, b);
  Proof ph = VornProof::prHypothesis(lit);
  return VornProof::prContra(pe, ph);
}

Proof choose_best_prf(State& s, const std::vector<Predicate>& hits) {
  if (hits.size() == 1) return diseq_prf(s, hits[0]);  // nothing to compare
  Proof best;
  int best_count = 0;
  for (Predicate lit : hits) {
    Proof p = diseq_prf(s, lit);
    int c = count_hyps(p);
    if (best.is_null() || c < best_count) {
      best = p;
      best_count = c;
    }
  }
  return best;
}

}  // namespace

EqProcedure make(const std::vector<Predicate>& literals) {
  auto st = std::make_shared<State>();
  State& s = *st;
  for (Predicate l : literals)
    if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Equality) s.disequalities.push_back(l);
  s.cc = ml_cong_instance_new();
  s.node_terms.reserve(4 * literals.size());  // two sides per literal, watch pairs for disequalities
  State* self = st.get();
  register_named_callback(
      kCallbackName,
      [self](int new_root, int absorbed_root) {
        self->merges.emplace_back(new_root, absorbed_root);
        return 0;
      },
      self);
  ml_cong_set_merge_callback(s.cc, kCallbackName);
  VornBstats::time("mine", [&] {
    for (Predicate l : literals) {
      Predicate eq = l.kind() == PredKind::Not ? l.operand() : l;
      if (eq.kind() == PredKind::Equality) {
        exp_to_id(s, eq.left());
        exp_to_id(s, eq.right());
      } else if (l.kind() == PredKind::Leq) {
        mine_exp(s, l.left());
        mine_exp(s, l.right());
      } else {
        throw VornFail::match_failure("vornEq", 110, 6);
      }
    }
  });
  VornBstats::time("diseqs", [&] {
    for (Predicate d : s.disequalities) {
      int k = s.next_function_id++;
      int na = node_of(s, d.operand().left());
      int nb = node_of(s, d.operand().right());
      int wa = ml_cong_new_application(s.cc, k, {na});
      int wb = ml_cong_new_application(s.cc, k, {nb});
      s.watch_nodes[wa] = d;
      s.watch_nodes[wb] = d;
    }
  });
  return EqProcedure{st};
}

namespace {

// Asserts the literals.  On a contradiction returns false with its proof in
// `refutation`; otherwise returns true with the unions since the previous
// call in `unions` (cleared first).  The callers that raise Inconsistent and
// the cube refuter, which checks every literal and would pay for an
// exception on every refuted cube, share this.
bool assert_literals(State& s, std::span<const Predicate> literals, Unions& unions, Proof& refutation) {
  CongClos* cc = closure(s);
  for (Predicate l : literals) {
    if (l.kind() == PredKind::Equality) {
      int a = node_of(s, l.left());
      int b = node_of(s, l.right());
      ml_cong_assert_equal(cc, a, b);
    } else if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Equality) {
      int a = node_of(s, l.operand().left());
      int b = node_of(s, l.operand().right());
      if (ml_cong_test_equal(cc, a, b)) {
        refutation = diseq_prf(s, l);
        return false;
      }
    } else {
      throw VornFail::match_failure("vornEq", 148, 5);
    }
  }
  std::vector<Predicate> hits;  // violated disequalities, newest merge first
  for (auto m = s.merges.rbegin(); m != s.merges.rend(); ++m) {
    auto w = s.watch_nodes.find(m->first);
    if (w != s.watch_nodes.end()) hits.push_back(w->second);
  }
  if (!hits.empty()) {
    refutation = choose_best_prf(s, hits);
    return false;
  }
  unions.clear();
  for (auto [a, b] : s.merges) unions.emplace_back(term_of(s, a), term_of(s, b));
  s.merges.clear();
  return true;
}

}  // namespace

Unions add_list(EqProcedure& inst, const std::vector<Predicate>& literals) {
  Unions r;
  Proof refutation;
  if (!assert_literals(*inst.state, literals, r, refutation)) throw Inconsistent{refutation};
  return r;
}

Unions add(EqProcedure& inst, Predicate literal) {
  Unions r;
  Proof refutation;
  if (!assert_literals(*inst.state, std::span<const Predicate>(&literal, 1), r, refutation))
    throw Inconsistent{refutation};
  return r;
}

bool add_checked(EqProcedure& inst, Predicate literal, Unions& unions, Proof& refutation) {
  return assert_literals(*inst.state, std::span<const Predicate>(&literal, 1), unions, refutation);
}

Expression rep(EqProcedure& inst, Expression e) {
  State& s = *inst.state;
  const int* id = s.term_ids.find_opt(e);
  if (!id) return e;
  return term_of(s, ml_cong_rep(closure(s), *id));
}

Proof prove(EqProcedure& inst, Predicate equality) {
  if (equality.kind() != PredKind::Equality) throw VornFail::match_failure("vornEq", 230, 20);
  State& s = *inst.state;
  closure(s);
  int b = exp_to_id(s, equality.right());
  int a = exp_to_id(s, equality.left());
  return prove_eq(s, a, b);
}

std::vector<Expression> list_terms(EqProcedure& inst) {
  std::vector<Expression> r;
  inst.state->term_ids.iter([&](Expression e, int) { r.push_back(e); });
  std::stable_sort(r.begin(), r.end(), [](Expression a, Expression b) { return VornLinear::compare(a, b) < 0; });
  return r;
}

void destroy(EqProcedure& inst) {
  State& s = *inst.state;
  ml_cong_destroy(s.cc);
  s.cc = nullptr;
}

int count_hyps(Proof root) {
  VornProof::ProofTable<bool> seen(251);
  std::unordered_set<int32_t> literals;  // ids of the distinct hypothesis literals
  std::vector<Proof> stack{root};
  while (!stack.empty()) {
    Proof p = stack.back();
    stack.pop_back();
    if (seen.mem(p)) continue;
    seen.add(p, true);
    switch (p.rule()) {
      case Rule::Hypothesis: literals.insert(p.literal().id()); break;
      case Rule::EqRefl: break;
      case Rule::EqSymm:
      case Rule::EqTrans:
      case Rule::EqCong:
      case Rule::Contra:
        for (Proof q : p.premises()) stack.push_back(q);
        break;
      default: throw VornFail::match_failure("vornEq", 42, 4);
    }
  }
  return static_cast<int>(literals.size());
}

Proof query(Predicate p) {
  if (p.kind() != PredKind::Implies || p.premise().kind() != PredKind::And ||
      p.conclusion().kind() != PredKind::False)
    throw VornFail::match_failure("vornEq", 221, 14);
  std::vector<Predicate> lits(p.premise().list().begin(), p.premise().list().end());
  try {
    EqProcedure inst = make(lits);
    destroy(inst);
  } catch (const Inconsistent& c) {
    return c.proof;
  }
  throw Failed{};
}

VornDag::Model counterexample() { return {}; }

}  // namespace VornEq
