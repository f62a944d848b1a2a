// The definitional encoding and the read-back of models and interpolants.
//
// Both directions walk structures whose depth the input controls (nested
// formulas; gate graphs as deep as the resolution proof), so both run on an
// explicit stack of frames with a separate stack of finished results, and
// visit children in the order the recursive definition would: the children of
// a compound formula left to right before the formula's own variable, the
// right argument of a gate before its left.  That order fixes the variable
// numbers and the ids of the predicates built, which are observable.
#include "VornBoolean.h"

#include <cstdlib>
#include <string>

#include "VornFail.h"

namespace VornBoolean {

using VornDag::PredKind;

namespace {

bool is_compound(PredKind k) {
  return k == PredKind::True || k == PredKind::False || k == PredKind::And || k == PredKind::Or;
}

// Adds one clause in partition i.
void add_tagged(BoolInstance& b, int32_t i, const std::vector<int>& lits) {
  int id = ml_sat_intf::ml_sat_instance_add_clause(b.sat, lits);
  ml_sat_intf::ml_sat_instance_set_clause_partition(b.sat, id, i);
}

// The variable of atom p, made on first sight.
int32_t atom_var(BoolInstance& b, int32_t i, Predicate p) {
  update_atom_map(b, i, p);
  if (const int32_t* v = b.atom_vars.find_opt(p)) return *v;
  int32_t v = ++b.var_counter;
  b.atom_vars.add(p, v);
  b.var_atoms.add(v, p);
  if (p.kind() == PredKind::Atom) b.prop_atoms.push_back(p);
  else b.theory_atoms.push_back(p);
  return v;
}

// Defines variable v of compound p (children's literals xs) in partition i.
void define(BoolInstance& b, int32_t i, Predicate p, int32_t v, const int32_t* xs, size_t k) {
  bool conj = p.kind() == PredKind::And || p.kind() == PredKind::True;
  // And: {v, -x1..-xk}, then {-v, xj}.  Or: {-v, x1..xk}, then {v, -xj}.
  int s = conj ? 1 : -1;
  std::vector<int> big;
  big.reserve(k + 1);
  big.push_back(s * v);
  for (size_t j = 0; j < k; ++j) big.push_back(-s * xs[j]);
  add_tagged(b, i, big);
  for (size_t j = 0; j < k; ++j) add_tagged(b, i, {-s * v, s * xs[j]});
}

int32_t get_def(BoolInstance& b, int32_t i, Predicate root) {
  struct Frame {
    Predicate p;  // compound formula or Not being encoded
    size_t next;  // next child to encode
    size_t base;  // where its children's literals start in `lits`
  };
  Table<int32_t>& memo = b.defs[i];
  std::vector<Frame> stack;
  std::vector<int32_t> lits;  // finished literals

  // Starts p: a literal at once, or a frame.
  auto enter = [&](Predicate p) {
    PredKind k = p.kind();
    if (k == PredKind::Not) {
      stack.push_back({p, 0, lits.size()});
    } else if (is_compound(k)) {
      if (const int32_t* v = memo.find_opt(p)) lits.push_back(*v);
      else stack.push_back({p, 0, lits.size()});
    } else {
      lits.push_back(atom_var(b, i, p));
    }
  };

  enter(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    Predicate p = f.p;
    if (p.kind() == PredKind::Not) {
      if (f.next++ == 0) {
        enter(p.operand());
      } else {
        int32_t x = lits.back();
        stack.pop_back();
        lits.back() = -x;
      }
      continue;
    }
    std::span<const Predicate> kids;
    if (p.kind() == PredKind::And || p.kind() == PredKind::Or) kids = p.list();
    if (f.next < kids.size()) {
      enter(kids[f.next++]);
      continue;
    }
    size_t base = f.base;
    stack.pop_back();
    int32_t v = ++b.var_counter;
    memo.add(p, v);
    define(b, i, p, v, lits.data() + base, lits.size() - base);
    lits.resize(base);
    lits.push_back(v);
  }
  return lits.back();
}

}  // namespace

void check_part(const BoolInstance& b, int32_t i, const char* op) {
  if (i < 0 || i >= b.num_parts)
    throw VornFail::invalid_argument(std::string(op) + ": partition " + std::to_string(i) +
                                     " outside 0.." + std::to_string(b.num_parts - 1));
}

BoolInstance::BoolInstance(int32_t n) : num_parts(n) {
  defs.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) defs.emplace_back(251);
  sat = ml_sat_intf::ml_sat_instance_new(0);
}

BoolInstance::~BoolInstance() {
  if (sat) ml_sat_intf::ml_sat_instance_destroy(sat);
}

void update_atom_map(BoolInstance& b, int32_t i, Predicate p) {
  check_part(b, i, "VornBoolean.update_atom_map");
  if (p.kind() == PredKind::Atom) return;
  int32_t* k = b.atom_parts.find_opt(p);
  if (!k) b.atom_parts.add(p, i);
  else if (*k < i) *k = i;
}

int32_t leastPart(const BoolInstance& b, Predicate p) { return b.atom_parts.find(p); }

int32_t getDef(BoolInstance& b, int32_t i, Predicate p) {
  check_part(b, i, "VornBoolean.getDef");
  return get_def(b, i, p);
}

std::shared_ptr<BoolInstance> make(int32_t n) {
  if (n < 0) throw VornFail::invalid_argument("VornBoolean.make: negative number of partitions");
  auto b = std::make_shared<BoolInstance>(n);
  for (int32_t i = 0; i < n; ++i) {
    get_def(*b, i, VornDag::pFalse());
    get_def(*b, i, VornDag::pTrue());
  }
  return b;
}

namespace {

void add_clause1(BoolInstance& b, int32_t i, std::span<const Predicate> preds) {
  std::vector<int> lits;
  lits.reserve(preds.size());
  for (Predicate p : preds) lits.push_back(get_def(b, i, p));
  add_tagged(b, i, lits);
}

void add_clause(BoolInstance& b, int32_t i, std::span<const Predicate> preds) {
  if (preds.size() == 1) {
    Predicate two[2] = {VornDag::pFalse(), preds[0]};
    add_clause1(b, i, two);
  } else {
    add_clause1(b, i, preds);
  }
}

}  // namespace

void addClause1(BoolInstance& b, int32_t i, std::span<const Predicate> preds) {
  check_part(b, i, "VornBoolean.addClause1");
  add_clause1(b, i, preds);
}

void addClause(BoolInstance& b, int32_t i, std::span<const Predicate> preds) {
  check_part(b, i, "VornBoolean.addClause");
  add_clause(b, i, preds);
}

void assertPred(BoolInstance& b, int32_t i, Predicate root) {
  check_part(b, i, "VornBoolean.assertPred");
  // Conjunctions are opened in order; nested ones on an explicit stack.
  std::vector<Predicate> todo{root};
  while (!todo.empty()) {
    Predicate p = todo.back();
    todo.pop_back();
    if (p.kind() == PredKind::And) {
      auto l = p.list();
      for (size_t j = l.size(); j-- > 0;) todo.push_back(l[j]);
    } else if (p.kind() == PredKind::Or) {
      add_clause(b, i, p.list());
    } else {
      add_clause1(b, i, std::span<const Predicate>(&p, 1));
    }
  }
}

bool solve(BoolInstance& b) { return ml_sat_intf::ml_sat_instance_solve(b.sat); }

std::vector<Predicate> getAsgn(BoolInstance& b, std::span<const Predicate> atoms) {
  std::vector<Predicate> r;
  r.reserve(atoms.size());
  for (Predicate a : atoms) {
    int32_t v = b.atom_vars.find(a);
    if (ml_sat_intf::ml_sat_instance_value(b.sat, v)) {
      r.push_back(a);
    } else {
      Predicate na = VornDag::pNot(a);
      r.push_back(na);
    }
  }
  return r;
}

std::vector<Predicate> list_atoms(const BoolInstance& b) {
  return {b.theory_atoms.rbegin(), b.theory_atoms.rend()};
}

std::vector<Predicate> getTheoryAsgn(BoolInstance& b) { return getAsgn(b, list_atoms(b)); }

std::vector<Predicate> getNonTheoryAsgn(BoolInstance& b) {
  std::vector<Predicate> atoms(b.prop_atoms.rbegin(), b.prop_atoms.rend());
  return getAsgn(b, atoms);
}

Predicate interpolate(BoolInstance& b, int32_t lo, int32_t hi) {
  check_part(b, lo, "VornBoolean.interpolate");
  check_part(b, hi, "VornBoolean.interpolate");
  int root = ml_sat_intf::ml_sat_instance_pfpart(b.sat, lo, hi);
  IntTable<Predicate> memo(251);  // signed gate literal -> its predicate

  struct Frame {
    int g;      // signed gate literal
    int stage;  // 0: translate the right input next; 1: the left; 2: build
  };
  std::vector<Frame> stack;
  std::vector<Predicate> done;  // finished translations

  // Translates g at once when it is a constant, a variable or memoised;
  // otherwise pushes a frame.
  auto enter = [&](int g) {
    if (g == SAT_INSTANCE_ZERO) {
      done.push_back(VornDag::pFalse());
      return;
    }
    if (g == SAT_INSTANCE_ONE) {
      done.push_back(VornDag::pTrue());
      return;
    }
    int x = std::abs(g);
    if (x <= b.var_counter) {
      const Predicate* a = b.var_atoms.find_opt(x);
      if (!a) throw VornFail::failure("Unrecognized variable: " + std::to_string(x));
      if (g > 0) {
        done.push_back(*a);
      } else {
        Predicate na = VornDag::pNot(*a);
        done.push_back(na);
      }
      return;
    }
    if (const Predicate* m = memo.find_opt(g)) {
      done.push_back(*m);
      return;
    }
    stack.push_back({g, 0});
  };

  enter(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    int g = f.g;
    int x = std::abs(g);
    int sign = g > 0 ? 1 : -1;
    if (f.stage == 0) {
      f.stage = 1;
      enter(sign * ml_sat_intf::ml_sat_instance_right_arg(b.sat, x));
    } else if (f.stage == 1) {
      f.stage = 2;
      enter(sign * ml_sat_intf::ml_sat_instance_left_arg(b.sat, x));
    } else {
      stack.pop_back();
      Predicate tl = done.back();
      done.pop_back();
      Predicate tr = done.back();
      done.pop_back();
      Predicate r = g > 0 ? VornDag::pOr({tl, tr}) : VornDag::pAnd({tl, tr});
      memo.add(g, r);
      done.push_back(r);
    }
  }
  return done.back();
}

void push(BoolInstance& b) {
  ml_sat_intf::ml_sat_instance_push(b.sat);
  b.open_pushes += 1;
}

void pop(BoolInstance& b) {
  if (b.open_pushes == 0) throw VornFail::invalid_argument("VornBoolean.pop: no push to match");
  b.open_pushes -= 1;
  ml_sat_intf::ml_sat_instance_pop(b.sat);
}

}  // namespace VornBoolean
