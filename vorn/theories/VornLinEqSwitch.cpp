// The two solver tables and the one template that binds a state and
// translates outcomes.  Outcomes not named here (VornLinEq.Failed from
// prove, lookup failures, ...) pass through unchanged.
#include "VornLinEqSwitch.h"

#include <memory>

#include "VornIDB2.h"
#include "VornLinEq.h"

namespace VornLinEqSwitch {

namespace {

// One implementation: its state, operations and outcome types.
struct IDB2Impl {
  using State = VornIDB2::DiffBoundState;
  using Inconsistent = VornIDB2::Inconsistent;
  using Continue = VornIDB2::Continue;
  using Split = VornIDB2::Split;
  static State make(const std::vector<Predicate>& i, const std::vector<Expression>& t, int32_t l) {
    return VornIDB2::make(i, t, l);
  }
  static void add(State& s, Predicate p) { VornIDB2::add(s, p); }
  static std::vector<Predicate> extract_equalities(State& s) { return VornIDB2::extract_equalities(s); }
  static std::vector<Num> diversify(State& s, const std::vector<Expression>& t, const std::vector<Predicate>& d) {
    return VornIDB2::diversify(s, t, d);
  }
  static Proof prove(State& s, Predicate p) { return VornIDB2::prove(s, p); }
  static std::vector<Expression> vars(const State& s) { return VornIDB2::vars(s); }
  static std::pair<Predicate, Predicate> split_atoms(const Split& e) { return {e.atom, e.reason}; }
};

struct LinEqImpl {
  using State = VornLinEq::LinEqState;
  using Inconsistent = VornLinEq::Inconsistent;
  using Continue = VornLinEq::Continue;
  using Split = VornLinEq::Split;
  static State make(const std::vector<Predicate>& i, const std::vector<Expression>& t, int32_t l) {
    return VornLinEq::make(i, t, l);
  }
  static void add(State& s, Predicate p) { VornLinEq::add(s, p); }
  static std::vector<Predicate> extract_equalities(State& s) { return VornLinEq::extract_equalities(s); }
  static std::vector<Num> diversify(State& s, const std::vector<Expression>& t, const std::vector<Predicate>& d) {
    return VornLinEq::diversify(s, t, d);
  }
  static Proof prove(State& s, Predicate p) { return VornLinEq::prove(s, p); }
  static std::vector<Expression> vars(const State& s) { return VornLinEq::vars(s); }
  // Never raised; its one predicate stands in both places.
  static std::pair<Predicate, Predicate> split_atoms(const Split& e) { return {e.atom, e.atom}; }
};

// Builds a Creator for one implementation. Each call of the Creator makes one fresh state and
// binds five closures to it. add and extract_equalities translate only Inconsistent; diversify
// translates all three outcomes; prove and vars translate none.
template <class Impl>
Creator LineqObj() {
  return [](const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t limit) {
    // The state sits behind a shared_ptr that every closure captures by value. Copies of the
    // LinearSolver therefore share one state, so hypotheses given to add are seen by
    // extract_equalities, diversify and prove, and the state lives until the last copy is gone.
    auto st = std::make_shared<typename Impl::State>(Impl::make(ineqs, terms, limit));
    LinearSolver o;
    o.add = [st](Predicate p) {
      try {
        Impl::add(*st, p);
      } catch (const typename Impl::Inconsistent& e) {
        throw Inconsistent{e.proof};
      }
    };
    o.extract_equalities = [st]() {
      try {
        return Impl::extract_equalities(*st);
      } catch (const typename Impl::Inconsistent& e) {
        throw Inconsistent{e.proof};
      }
    };
    o.diversify = [st](const std::vector<Expression>& t, const std::vector<Predicate>& d) {
      try {
        return Impl::diversify(*st, t, d);
      } catch (const typename Impl::Continue& e) {
        throw Continue{e.limit};
      } catch (const typename Impl::Split& e) {
        // The pair comes from the table: IDB2 gives (atom, reason), while LinEq repeats its atom.
        throw Split{Impl::split_atoms(e)};
      } catch (const typename Impl::Inconsistent& e) {
        throw Inconsistent{e.proof};
      }
    };
    // There is no handler here, so a failure from prove reaches the caller as the implementation's
    // own type.
    o.prove = [st](Predicate p) { return Impl::prove(*st, p); };
    o.vars = [st]() { return Impl::vars(*st); };
    return o;
  };
}

}  // namespace

const Creator& idb2_create() {
  // The function-local static is built on the first call and reused by later ones. Callers keep a
  // reference to this one Creator, and each of its calls still yields an independent solver state.
  static const Creator c = LineqObj<IDB2Impl>();
  return c;
}

const Creator& lineq_create() {
  static const Creator c = LineqObj<LinEqImpl>();
  return c;
}

const Creator& make(bool use_integer) { return use_integer ? idb2_create() : lineq_create(); }

}  // namespace VornLinEqSwitch
