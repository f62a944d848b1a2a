// Walks and rewrites of the term graph: symbols, substitution, bottom-up
// maps, if-then-else removal, evaluation and model terms.
//
// Every walk visits each distinct node once per call through memo tables
// keyed by handle, so its cost is linear in the shared graph.  Walks keep
// their own stack instead of recursing, because the input decides how deep a
// formula nests.
//
// The three rewrites (substitution, map, if-then-else removal) share one
// engine.  A node's children are processed one at a time in the order its
// rewrite prescribes, their results collected on two result stacks (one per
// kind), and the node is rebuilt through the constructors once its last
// child is done (a node whose children all come back unchanged is kept as
// it is, since rebuilding it would only find it again).  Processing order
// decides which new nodes are created first and therefore their ids, which
// other modules sort by: lists go first to last, but the right-hand part
// of a binary node comes first (conclusion before premise, right expression
// before left, else before then before condition).  If-then-else removal creates the fresh variable on entering
// the Ite and then processes condition, then-branch and else-branch.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "Int31.h"
#include "VornDag.h"
#include "VornIntern.h"

namespace VornDag {
namespace {

[[noreturn]] void unsupported(const char* where, const char* what) {
  throw VornFail::failure(std::string("VornDag.") + where + ": " + what + " not supported");
}

enum class Mode { Subst, Map, ElimIte };

struct IdHash {
  uint64_t operator()(int32_t k) const { return VornIntern::mix(0x54, static_cast<uint32_t>(k)); }
};

struct Rewriter {
  Rewriter(Mode m, const char* w) : mode(m), where(w) {}

  Mode mode;                                            // which rewrite
  const char* where;                                    // operation name for failures
  bool ite_ok = true;                                   // false: an Ite is a failure
  Expression old_e, new_e;                              // Subst: replace old_e by new_e
  const std::function<Predicate(Predicate)>* fp = nullptr;    // Map: predicate function
  const std::function<Expression(Expression)>* fe = nullptr;  // Map: expression function
  VornIntern::FlatMap<int32_t, Expression, IdHash> ememo;  // processed expressions, by id
  VornIntern::FlatMap<int32_t, Predicate, IdHash> pmemo;   // processed predicates, by id
  std::vector<Predicate> side;                          // ElimIte: side constraints, oldest first

  struct Frame {
    bool pred;          // predicate or expression
    const void* cell;   // the node
    uint32_t next;      // children processed so far
    size_t ebase;       // size of `eres` when the frame began
    size_t pbase;       // size of `pres` when the frame began
    Expression fresh;   // ElimIte: the variable that replaces this Ite
  };
  std::vector<Frame> stack;
  std::vector<Expression> eres;  // results of finished expressions
  std::vector<Predicate> pres;   // results of finished predicates

  // The i-th child of a frame in processing order: (is predicate, cell), or
  // cell nullptr when there are no more.
  std::pair<bool, const void*> child(const Frame& f, uint32_t i) const {
    if (f.pred) {
      Predicate p{static_cast<const PredCell*>(f.cell)};
      switch (p.kind()) {
        case PredKind::And:
        case PredKind::Or:
          if (i < p.list().size()) return {true, p.list()[i].cell};
          break;
        case PredKind::Not:
          if (i == 0) return {true, p.operand().cell};
          break;
        case PredKind::Implies:
          if (i == 0) return {true, p.conclusion().cell};
          if (i == 1) return {true, p.premise().cell};
          break;
        case PredKind::Equality:
        case PredKind::Leq:
          if (i == 0) return {false, p.right().cell};
          if (i == 1) return {false, p.left().cell};
          break;
        default: break;
      }
      return {false, nullptr};
    }
    Expression e{static_cast<const ExprCell*>(f.cell)};
    switch (e.kind()) {
      case ExprKind::Application:
      case ExprKind::Sum:
        if (i < e.args().size()) return {false, e.args()[i].cell};
        break;
      case ExprKind::Coeff:
        if (i == 0) return {false, e.operand().cell};
        break;
      case ExprKind::Ite:
        if (mode == Mode::ElimIte) {
          if (i == 0) return {true, e.cond().cell};
          if (i == 1) return {false, e.then_e().cell};
          if (i == 2) return {false, e.else_e().cell};
        } else {
          if (i == 0) return {false, e.else_e().cell};
          if (i == 1) return {false, e.then_e().cell};
          if (i == 2) return {true, e.cond().cell};
        }
        break;
      default: break;
    }
    return {false, nullptr};
  }

  // Whether rebuilt children are the node's own: the node rebuilt from them
  // is the node itself, which hash-consing would only look up.
  template <class T>
  static bool same(std::span<const T> own, const T* k, size_t nk) {
    if (own.size() != nk) return false;
    for (size_t i = 0; i < nk; ++i)
      if (!(own[i] == k[i])) return false;
    return true;
  }

  // Starts processing a node: a memoised result goes straight to the result
  // stack, otherwise a frame is pushed.
  void enter(bool pred, const void* cell) {
    if (pred) {
      Predicate p{static_cast<const PredCell*>(cell)};
      if (const Predicate* r = pmemo.find(p.id())) {
        pres.push_back(*r);
        return;
      }
      if (p.kind() == PredKind::Forall) unsupported(where, "Forall");
      stack.push_back(Frame{true, cell, 0, eres.size(), pres.size(), {}});
      return;
    }
    Expression e{static_cast<const ExprCell*>(cell)};
    if (const Expression* r = ememo.find(e.id())) {
      eres.push_back(*r);
      return;
    }
    if (mode == Mode::Subst && e == old_e) {
      ememo.insert(e.id(), new_e);
      eres.push_back(new_e);
      return;
    }
    Expression fresh;
    if (e.kind() == ExprKind::Ite) {
      if (!ite_ok) unsupported(where, "Ite");
      if (mode == Mode::ElimIte) {
        std::string name = new_temp();
        fresh = eVariable(name);
      }
    }
    stack.push_back(Frame{false, cell, 0, eres.size(), pres.size(), fresh});
  }

  Expression finish_expression(const Frame& f) {
    Expression e{static_cast<const ExprCell*>(f.cell)};
    const Expression* k = eres.data() + f.ebase;
    size_t nk = eres.size() - f.ebase;
    Expression r = e;
    switch (e.kind()) {
      case ExprKind::Constant:
      case ExprKind::Variable: break;
      case ExprKind::Application:
        if (!same(e.args(), k, nk)) r = eApplication(e.name(), std::span<const Expression>(k, nk));
        break;
      case ExprKind::Sum:
        if (!same(e.args(), k, nk)) r = eSum(std::span<const Expression>(k, nk));
        break;
      case ExprKind::Coeff:
        if (!(k[0] == e.operand())) r = eCoeff(e.num(), k[0]);
        break;
      case ExprKind::Ite:
        if (mode == Mode::ElimIte) {
          Predicate q = pres[f.pbase];
          Expression v = f.fresh;
          Predicate not_q = pNot(q);
          Predicate v_then = pEquality(v, k[0]);
          Predicate first = pOr({not_q, v_then});
          side.push_back(first);
          Predicate v_else = pEquality(v, k[1]);
          Predicate second = pOr({q, v_else});
          side.push_back(second);
          r = v;
        } else {
          r = eIte(pres[f.pbase], k[1], k[0]);
        }
        break;
    }
    if (mode == Mode::Map) r = (*fe)(r);
    return r;
  }

  Predicate finish_predicate(const Frame& f) {
    Predicate p{static_cast<const PredCell*>(f.cell)};
    const Predicate* k = pres.data() + f.pbase;
    size_t nk = pres.size() - f.pbase;
    const Expression* x = eres.data() + f.ebase;
    Predicate r = p;
    switch (p.kind()) {
      case PredKind::And:
        if (!same(p.list(), k, nk)) r = pAnd(std::span<const Predicate>(k, nk));
        break;
      case PredKind::Or:
        if (!same(p.list(), k, nk)) r = pOr(std::span<const Predicate>(k, nk));
        break;
      case PredKind::Not:
        if (!(k[0] == p.operand())) r = pNot(k[0]);
        break;
      case PredKind::Implies:
        if (!(k[1] == p.premise() && k[0] == p.conclusion())) r = pImplies(k[1], k[0]);
        break;
      case PredKind::Equality:
        if (!(x[1] == p.left() && x[0] == p.right())) r = pEquality(x[1], x[0]);
        break;
      case PredKind::Leq:
        if (!(x[1] == p.left() && x[0] == p.right())) r = pLeq(x[1], x[0]);
        break;
      default: break;
    }
    if (mode == Mode::Map) r = (*fp)(r);
    return r;
  }

  void run() {
    while (!stack.empty()) {
      Frame& f = stack.back();
      auto [pred, cell] = child(f, f.next);
      if (cell) {
        ++f.next;
        enter(pred, cell);
        continue;
      }
      Frame done = f;
      stack.pop_back();
      if (done.pred) {
        Predicate r = finish_predicate(done);
        eres.resize(done.ebase);
        pres.resize(done.pbase);
        pmemo.insert(Predicate{static_cast<const PredCell*>(done.cell)}.id(), r);
        pres.push_back(r);
      } else {
        Expression r = finish_expression(done);
        eres.resize(done.ebase);
        pres.resize(done.pbase);
        ememo.insert(Expression{static_cast<const ExprCell*>(done.cell)}.id(), r);
        eres.push_back(r);
      }
    }
  }

  Predicate predicate(Predicate p) {
    enter(true, p.cell);
    run();
    return pres.back();
  }
  Expression expression(Expression e) {
    enter(false, e.cell);
    run();
    return eres.back();
  }
};

// Symbols in order of first occurrence.
struct Support {
  Support(const char* w, bool in_pred) : where(w), in_predicate(in_pred) {}

  const char* where;                          // operation name for failures
  bool in_predicate;                          // an Ite fails with "ite not supported"
  ExpressionOps::Table<bool> evisited{251};   // expressions seen
  PredicateOps::Table<bool> pvisited{251};    // predicates seen
  std::unordered_set<const std::string*> added;  // names added (interned, so by address)
  std::vector<std::string> result;            // names in order of first addition

  void add(const std::string& s) {
    if (added.insert(&s).second) result.push_back(s);
  }

  void expression(Expression root) {
    std::vector<Expression> stack{root};
    while (!stack.empty()) {
      Expression e = stack.back();
      stack.pop_back();
      if (evisited.mem(e)) continue;
      evisited.add(e, true);
      switch (e.kind()) {
        case ExprKind::Constant: break;
        case ExprKind::Variable: add(e.name()); break;
        case ExprKind::Application:
          add(e.name());
          [[fallthrough]];
        case ExprKind::Sum: {
          auto a = e.args();
          for (size_t i = a.size(); i-- > 0;) stack.push_back(a[i]);
          break;
        }
        case ExprKind::Coeff: stack.push_back(e.operand()); break;
        case ExprKind::Ite:
          if (in_predicate) throw VornFail::failure("ite not supported");
          unsupported(where, "Ite");
      }
    }
  }
};

}  // namespace

namespace ExpressionOps {

std::vector<std::string> support(Expression e) {
  Support s("ExpressionOps.support", false);
  s.expression(e);
  return s.result;
}

Expression subst(Expression x, Expression old_e, Expression new_e) {
  Rewriter r(Mode::Subst, "ExpressionOps.subst");
  r.old_e = old_e;
  r.new_e = new_e;
  return r.expression(x);
}

Expression map(const std::function<Expression(Expression)>& f, Expression e) {
  Rewriter r(Mode::Map, "ExpressionOps.map");
  r.ite_ok = false;
  r.fe = &f;
  std::function<Predicate(Predicate)> id = [](Predicate p) { return p; };
  r.fp = &id;
  return r.expression(e);
}

}  // namespace ExpressionOps

namespace PredicateOps {

std::vector<std::string> support(Predicate root) {
  Support s("PredicateOps.support", true);
  std::vector<Predicate> stack{root};
  while (!stack.empty()) {
    Predicate p = stack.back();
    stack.pop_back();
    if (s.pvisited.mem(p)) continue;
    s.pvisited.add(p, true);
    switch (p.kind()) {
      case PredKind::True:
      case PredKind::False:
      case PredKind::Atom: break;
      case PredKind::And:
      case PredKind::Or: {
        auto l = p.list();
        for (size_t i = l.size(); i-- > 0;) stack.push_back(l[i]);
        break;
      }
      case PredKind::Not: stack.push_back(p.operand()); break;
      case PredKind::Implies:
        stack.push_back(p.conclusion());
        stack.push_back(p.premise());
        break;
      case PredKind::Equality:
      case PredKind::Leq:
        s.expression(p.left());
        s.expression(p.right());
        break;
      case PredKind::Forall: unsupported("PredicateOps.support", "Forall");
    }
  }
  return s.result;
}

Predicate subst(Predicate p, Expression old_e, Expression new_e) {
  Rewriter r(Mode::Subst, "PredicateOps.subst");
  r.old_e = old_e;
  r.new_e = new_e;
  return r.predicate(p);
}

Predicate map(const std::function<Predicate(Predicate)>& fp, const std::function<Expression(Expression)>& fe,
              Predicate p) {
  Rewriter r(Mode::Map, "PredicateOps.map");
  r.fp = &fp;
  r.fe = &fe;
  return r.predicate(p);
}

Predicate elim_ite(Predicate p) {
  Rewriter r(Mode::ElimIte, "PredicateOps.elim_ite");
  Predicate q = r.predicate(p);
  std::vector<Predicate> all{q};
  all.insert(all.end(), r.side.rbegin(), r.side.rend());
  return pAnd(all);
}

}  // namespace PredicateOps

std::string new_temp() {
  return new_temp([](std::string_view) { return false; });
}

std::string new_temp(const std::function<bool(std::string_view)>& taken) {
  static int32_t counter = 0;
  for (;;) {
    std::string name = "$$$" + std::to_string(counter);
    counter = Int31::add_wrap(counter, 1);
    if (!name_used(name) && !taken(name)) return name;
  }
}

Num eval(const ExpressionOps::Table<Num>& values, Expression root) {
  // Post-order with a memo, so that shared sub-sums are summed once.
  ExpressionOps::Table<Num> memo(251);
  std::vector<std::pair<Expression, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [e, children_done] = stack.back();
    stack.pop_back();
    if (memo.mem(e)) continue;
    switch (e.kind()) {
      case ExprKind::Constant: memo.add(e, e.num()); break;
      case ExprKind::Variable:
      case ExprKind::Application:
      case ExprKind::Ite: {
        const Num* v = values.find_opt(e);
        if (!v) throw VornFail::failure("no value for term");
        memo.add(e, *v);
        break;
      }
      case ExprKind::Sum:
        if (children_done) {
          Num s(0);
          for (Expression a : e.args()) s += memo.find(a);
          memo.add(e, s);
        } else {
          stack.push_back({e, true});
          for (Expression a : e.args()) stack.push_back({a, false});
        }
        break;
      case ExprKind::Coeff:
        if (children_done) {
          Num v = e.num() * memo.find(e.operand());
          memo.add(e, v);
        } else {
          stack.push_back({e, true});
          stack.push_back({e.operand(), false});
        }
        break;
    }
  }
  return memo.find(root);
}

Model concretize(const std::vector<std::pair<Expression, Num>>& l) {
  ExpressionOps::Table<Num> values(251);
  for (const auto& [e, v] : l) values.add(e, v);
  ModelTermOps::Table<bool> produced(251);
  Model result;
  for (const auto& [e, v] : l) {
    ModelTerm m;
    if (e.kind() == ExprKind::Variable) {
      m.kind = ModelTerm::Symbol;
      m.name = e.name();
    } else if (e.kind() == ExprKind::Application) {
      m.kind = ModelTerm::App;
      m.name = e.name();
      for (Expression a : e.args()) m.values.push_back(eval(values, a));
    } else {
      throw VornFail::failure("VornDag.concretize: not a variable or an application");
    }
    if (produced.mem(m)) continue;
    produced.add(m, true);
    result.emplace_back(std::move(m), v);
  }
  std::reverse(result.begin(), result.end());
  return result;
}

namespace {
template <class H>
std::vector<H> uniq_by_id(std::vector<H> l) {
  std::stable_sort(l.begin(), l.end(), [](H a, H b) { return a.id() < b.id(); });
  l.erase(std::unique(l.begin(), l.end()), l.end());
  return l;
}
}  // namespace

std::vector<Expression> uniq(std::vector<Expression> l) { return uniq_by_id(std::move(l)); }
std::vector<Predicate> uniq(std::vector<Predicate> l) { return uniq_by_id(std::move(l)); }

}  // namespace VornDag
