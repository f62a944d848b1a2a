// Cube refuter: the equality solver and one arithmetic solver side by side.
//
// A query runs passes.  Each pass makes a fresh equality-solver instance
// over all cube literals and a fresh arithmetic solver over the cube's
// inequalities and the shared arithmetic terms (`find_arith`), then feeds
// the ordered cube through a queue: equalities the arithmetic solver reports
// go to the equality solver, and each union of two classes that both hold a
// term the arithmetic solver knows goes back as two opposite inequalities.
// `arith_rep` maps each class root to such a term.  It is written for the
// root as it stands at each union: a later union in the same `add` may absorb
// that root again, and its entry must then be found under the root it had.
//
// A pass that ends without contradiction builds a model (the arithmetic
// solver's `diversify` values for the arithmetic classes, fresh integers
// above them for the others).  `diversify` may instead ask for a case split
// (`Split`) or for a fresh pass with a wider constant limit (`Continue`).
// The model is checked by evaluation against every cube literal and for
// functional consistency before `Failed` is raised: an unchecked model could
// make the caller report satisfiable input wrongly.
//
// In integer mode the difference-bound solver decides only difference
// constraints and ignores the rest.  A cube with an inequality or a shared
// arithmetic term it cannot represent therefore goes to the rational solver
// instead: a rational refutation of the (already integer-strengthened) cube
// is an integer refutation too.  Should the difference-bound model fail its
// check, the rational solver gets the cube as well.  A rational model with a
// fractional value is no integer model; a short depth-first branching on
// that value (t <= floor(v) or floor(v) + 1 <= t) looks for one.  Branching
// can only find models: with no rule for case splits in a proof, refuted
// branches prove nothing, so when no integer model turns up the query fails
// loudly instead of answering either way.
//
// A contradiction's proof may rest on facts that crossed between the solvers.
// `fix_proof` replaces each such hypothesis by the crossing solver's own
// proof of it, until every hypothesis is a cube literal.  It walks with an
// explicit stack and a memo, so deep or heavily shared proofs cost neither C
// stack nor repeated work.  The solvers prove a crossed fact from what they
// hold at the end, which can include facts that crossed later because of it;
// when the repair meets such a circle, one more pass proves every crossed
// fact at the moment it crosses, from earlier facts only, and repairs with
// those proofs.
#include "VornTheoremProver.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "VornBstats.h"
#include "VornEq.h"
#include "VornFail.h"
#include "VornLinEqSwitch.h"

namespace VornTheoremProver {

using VornDag::ExprKind;
using VornDag::PredKind;
using VornProof::Rule;

Counterexample last_counterexample;

namespace {

const char* kSource = "vornTheoremProver";

using PredSet = VornDag::PredicateOps::Table<bool>;
using ExprMap = VornDag::ExpressionOps::Table<Expression>;

// Raised inside a pass when the model of a consistent cube fails its check.
struct ModelRejected {
  std::optional<std::pair<Expression, Num>> fractional;  // a term whose value is no integer
};

bool is_literal(Predicate p) {
  switch (p.kind()) {
    case PredKind::Equality:
    case PredKind::Leq:
      return true;
    case PredKind::Not:
      return p.operand().kind() == PredKind::Equality;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// What the difference-bound solver can represent.  Checked on the linear
// combination of the atoms, collected without building nodes, so the check
// leaves the term graph (and its creation order) untouched.

// Coefficient of each atom (by id) in e, times `factor`; the constant is
// left out: it never matters for the shape.
void collect_atoms(Expression e, const Num& factor, std::map<int32_t, Num>& coeffs) {
  std::vector<std::pair<Expression, Num>> stack{{e, factor}};
  while (!stack.empty()) {
    auto [x, k] = stack.back();
    stack.pop_back();
    switch (x.kind()) {
      case ExprKind::Constant:
        break;
      case ExprKind::Sum:
        for (Expression a : x.args()) stack.push_back({a, k});
        break;
      case ExprKind::Coeff:
        stack.push_back({x.operand(), k * x.num()});
        break;
      default:
        coeffs[x.id()] += k;
    }
  }
}

std::vector<Num> nonzero(const std::map<int32_t, Num>& coeffs) {
  std::vector<Num> r;
  for (const auto& [id, k] : coeffs)
    if (k != 0) r.push_back(k);
  return r;
}

// a <= b is x - y <= c, x <= c or -x <= c.
bool is_difference_bound(Predicate leq) {
  std::map<int32_t, Num> coeffs;
  collect_atoms(leq.right(), Num(1), coeffs);
  collect_atoms(leq.left(), Num(-1), coeffs);
  std::vector<Num> k = nonzero(coeffs);
  if (k.size() <= 1) return k.empty() || k[0] == 1 || k[0] == -1;
  return k.size() == 2 && k[0] * k[1] == -1 && (k[0] == 1 || k[0] == -1);
}

// t is c or c + x.
bool is_separation_term(Expression t) {
  std::map<int32_t, Num> coeffs;
  collect_atoms(t, Num(1), coeffs);
  std::vector<Num> k = nonzero(coeffs);
  return k.empty() || (k.size() == 1 && k[0] == 1);
}

// ---------------------------------------------------------------------------
// State of one query.

struct Query {
  std::vector<Predicate> cube;         // the ordered cube literals
  std::vector<Predicate> leqs;         // its less-or-equal literals, in given order
  std::vector<Predicate> diseqs;       // its Not(Equality) literals, in cube order
  std::vector<Expression> shared;      // shared arithmetic terms
  PredSet in_cube{7};                  // the cube literals
  QueryOptions options;                // how the caller asked
  bool integer = true;                 // integer semantics (difference-bound mode)
  bool rational_solver = false;        // the arithmetic solver is the rational one
  int32_t limit = Int31::max;          // constant limit of the next pass
  std::optional<Proof> result;         // the refutation, once found
  std::optional<std::pair<Predicate, Predicate>> split;  // pending split: (atom, literal)
  bool consistent = false;             // no refutation: the cube is consistent
  std::optional<Counterexample> model; // its checked model, unless skip_model
  bool snapshots = false;              // derived facts are proved when derived (after a circular repair)
};

// State of one pass.
struct Pass {
  VornEq::EqProcedure eq;                 // the equality solver
  VornLinEqSwitch::LinearSolver lin;      // the arithmetic solver
  ExprMap arith_rep{7};                   // class root -> arithmetic term in that class
  VornDag::PredicateOps::Table<Proof> snap{251};  // snapshots: derived fact -> its proof when first derived
};

// Raised by fix_proof when a derived fact's justification rests on itself.
struct Circular {};

// Frees the equality solver however the pass ends.
struct EqGuard {
  VornEq::EqProcedure& eq;  // the instance to free
  ~EqGuard() { VornEq::destroy(eq); }
};

std::optional<Expression> lookup(const ExprMap& m, Expression e) {
  const Expression* r = m.find_opt(e);
  return r ? std::optional<Expression>(*r) : std::nullopt;
}

Proof justify(Pass& s, Predicate l);

// In snapshot mode, the solver's proof of a fact it has just derived, kept
// for the fact's first derivation.  Such a proof rests only on facts derived
// before it, so repairing with snapshots cannot go round in a circle.
void snapshot(const Query& q, Pass& s, Predicate l) {
  if (!q.snapshots || q.in_cube.mem(l) || s.snap.mem(l)) return;
  Proof j = justify(s, l);
  s.snap.add(l, j);
}

void take_equalities(const Query& q, Pass& s, std::deque<Predicate>& queue) {
  for (Predicate e : VornLinEqSwitch::extract_equalities(s.lin)) {
    snapshot(q, s, e);
    queue.push_back(e);
  }
}

// Feeds the cube through the solvers.  A contradiction of the equality
// solver comes back as its proof (a refuted cube is the common case, so it
// is returned rather than raised); the arithmetic solver's is raised.
std::optional<Proof> solve(Query& q, Pass& s) {
  std::deque<Predicate> queue;  // drained by each literal; kept for the next one
  VornEq::Unions unions;        // unions of the latest equality
  Proof refutation;             // the equality solver's contradiction
  for (Predicate x : q.cube) {
    take_equalities(q, s, queue);
    queue.push_back(x);
    while (!queue.empty()) {
      Predicate y = queue.front();
      queue.pop_front();
      if (y.kind() == PredKind::Not && y.operand().kind() == PredKind::Equality) {
        if (!VornEq::add_checked(s.eq, y, unions, refutation)) return refutation;
      } else if (y.kind() == PredKind::Equality) {
        if (!VornBstats::time("eqadd", [&] { return VornEq::add_checked(s.eq, y, unions, refutation); }))
          return refutation;
        for (const auto& [u, w] : unions) {
          std::optional<Expression> ru = lookup(s.arith_rep, u);
          std::optional<Expression> rw = lookup(s.arith_rep, w);
          if (ru && rw) {
            Predicate a = VornDag::pLeq(*ru, *rw);
            snapshot(q, s, a);
            queue.push_back(a);
            Predicate b = VornDag::pLeq(*rw, *ru);
            snapshot(q, s, b);
            queue.push_back(b);
          }
          std::optional<Expression> r = option_merge(ru, rw);
          if (r) s.arith_rep.replace(u, *r);
        }
      } else if (y.kind() == PredKind::Leq) {
        VornBstats::time("leqadd", [&] { s.lin.add(y); });
        take_equalities(q, s, queue);
      } else {
        throw VornFail::match_failure(kSource, 203, 5);
      }
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Proof repair.

// The solver's own proof of a fact that crossed between the solvers.
Proof justify(Pass& s, Predicate l) {
  if (l.kind() == PredKind::Leq) {
    Predicate e = VornDag::pEquality(l.left(), l.right());
    Proof pe = VornEq::prove(s.eq, e);
    return VornProof::prLeqEq(pe);
  }
  if (l.kind() == PredKind::Equality) {
    Predicate ba = VornDag::pLeq(l.right(), l.left());
    Proof p1 = s.lin.prove(ba);
    Predicate ab = VornDag::pLeq(l.left(), l.right());
    Proof p2 = s.lin.prove(ab);
    return VornProof::prEqLeq(p1, p2);
  }
  throw VornFail::failure("???");
}

Proof rebuild(Proof p, const std::vector<Proof>& k) {
  switch (p.rule()) {
    case Rule::EqSymm: return VornProof::prEqSymm(k[0]);
    case Rule::EqTrans: return VornProof::prEqTrans(k[0], k[1]);
    case Rule::EqCong: return VornProof::prEqCong(p.symbol(), k);
    case Rule::Contra: return VornProof::prContra(k[0], k[1]);
    case Rule::LeqLinear: return VornProof::prLeqLinear(p.c1(), k[0], p.c2(), k[1]);
    case Rule::LeqRewrite: return VornProof::prLeqRewrite(p.literal(), k[0]);
    case Rule::EqLeq: return VornProof::prEqLeq(k[0], k[1]);
    case Rule::ContraLeq: return VornProof::prContraLeq(k[0]);
    case Rule::LeqEq: return VornProof::prLeqEq(k[0]);
    default: throw VornFail::match_failure(kSource, 113, 1);
  }
}

// Rebuilds p bottom-up so that every hypothesis is a cube literal.  Premises
// are fixed last to first (the second of two before the first), and a
// hypothesis outside the cube is fixed by fixing its justification: its
// snapshot when there is one, else the solver's proof of it now.
Proof fix_proof(const Query& q, Pass& s, Proof root) {
  VornProof::ProofTable<Proof> done(251);
  VornDag::PredicateOps::Table<Proof> justification(251);
  std::vector<Proof> stack{root};
  std::vector<Proof> kids;  // fixed premises of the step being rebuilt
  while (!stack.empty()) {
    Proof p = stack.back();
    if (done.mem(p)) {
      stack.pop_back();
      continue;
    }
    switch (p.rule()) {
      case Rule::Hypothesis: {
        Predicate l = p.literal();
        if (q.in_cube.mem(l)) {
          done.add(p, p);
          stack.pop_back();
          break;
        }
        if (const Proof* j = justification.find_opt(l)) {
          if (const Proof* f = done.find_opt(*j)) {
            done.add(p, *f);
            stack.pop_back();
          } else {
            // A fact whose justification rests on itself cannot be repaired.
            throw Circular{};
          }
          break;
        }
        const Proof* snapped = s.snap.find_opt(l);
        Proof j = snapped ? *snapped : justify(s, l);
        justification.add(l, j);
        stack.push_back(j);
        break;
      }
      case Rule::EqRefl:
      case Rule::LeqRefl:
        done.add(p, p);
        stack.pop_back();
        break;
      case Rule::NegLeqInt:
        throw VornFail::match_failure(kSource, 113, 1);
      default: {
        // The stack's top is fixed first: the last premise of a rule, but
        // the first of an EqCong list.
        std::span<const Proof> prem = p.premises();
        bool ready = true;
        for (size_t i = 0; i < prem.size(); ++i) {
          Proof c = prem[p.rule() == Rule::EqCong ? prem.size() - 1 - i : i];
          if (!done.mem(c)) {
            ready = false;
            stack.push_back(c);
          }
        }
        if (!ready) break;
        // Proofs are hash-consed: a step whose premises all stay as they
        // are rebuilds to itself, so only changed steps are rebuilt.
        kids.clear();
        bool same = true;
        for (Proof c : prem) {
          kids.push_back(done.find(c));
          same = same && kids.back() == c;
        }
        done.add(p, same ? p : rebuild(p, kids));
        stack.pop_back();
      }
    }
  }
  return done.find(root);
}

// ---------------------------------------------------------------------------
// Models.

// (name, argument values) of an application, to check that equal arguments
// give equal values.
struct AppKey {
  std::string name;        // function symbol
  std::vector<Num> args;   // argument values
  bool operator<(const AppKey& o) const {
    if (name != o.name) return name < o.name;
    if (args.size() != o.args.size()) return args.size() < o.args.size();
    for (size_t i = 0; i < args.size(); ++i) {
      int c = cmp(args[i], o.args[i]);
      if (c != 0) return c < 0;
    }
    return false;
  }
};

// The value of e from the values of its variables and applications; nothing
// when some atom has none.
std::optional<Num> eval(const VornDag::ExpressionOps::Table<Num>& atoms, VornDag::ExpressionOps::Table<Num>& memo,
                        Expression root) {
  std::vector<std::pair<Expression, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [e, kids_done] = stack.back();
    stack.pop_back();
    if (memo.mem(e)) continue;
    switch (e.kind()) {
      case ExprKind::Constant:
        memo.add(e, e.num());
        break;
      case ExprKind::Sum:
      case ExprKind::Coeff:
        if (kids_done) {
          Num v(0);
          if (e.kind() == ExprKind::Coeff) v = e.num() * memo.find(e.operand());
          else
            for (Expression a : e.args()) v += memo.find(a);
          memo.add(e, v);
        } else {
          stack.push_back({e, true});
          if (e.kind() == ExprKind::Coeff) stack.push_back({e.operand(), false});
          else
            for (Expression a : e.args()) stack.push_back({a, false});
        }
        break;
      default: {
        const Num* v = atoms.find_opt(e);
        if (!v) return std::nullopt;
        memo.add(e, *v);
      }
    }
  }
  return memo.find(root);
}

// Whether the values satisfy every cube literal, are integers in integer
// mode, and give equal applications of one symbol to equal arguments.
bool model_holds(const Query& q, const Counterexample& model, bool integer) {
  VornDag::ExpressionOps::Table<Num> atoms(251);
  for (const auto& [t, v] : model) {
    if (integer && v.get_den() != 1) return false;
    atoms.add(t, v);
  }
  VornDag::ExpressionOps::Table<Num> memo(251);
  std::map<AppKey, Num> apps;
  for (const auto& [t, v] : model) {
    if (t.kind() != ExprKind::Application) continue;
    AppKey key{t.name(), {}};
    for (Expression a : t.args()) {
      std::optional<Num> x = eval(atoms, memo, a);
      if (!x) return false;
      key.args.push_back(*x);
    }
    auto [it, fresh] = apps.emplace(std::move(key), v);
    if (!fresh && it->second != v) return false;
  }
  for (Predicate l : q.cube) {
    bool negated = l.kind() == PredKind::Not;
    Predicate a = negated ? l.operand() : l;
    std::optional<Num> x = eval(atoms, memo, a.left());
    std::optional<Num> y = eval(atoms, memo, a.right());
    if (!x || !y) return false;
    bool holds = a.kind() == PredKind::Leq ? *x <= *y : *x == *y;
    if (holds == negated) return false;
  }
  return true;
}

// Values for the consistent cube: the arithmetic classes from diversify, the
// others fresh integers above every arithmetic value.  Raises the arithmetic
// solver's Split and Continue.
Counterexample build_model(const Query& q, Pass& s) {
  const std::vector<Expression> image = list_image(
      [&](const Expression& v) { return lookup(s.arith_rep, VornEq::rep(s.eq, v)); }, VornLinEqSwitch::vars(s.lin));
  std::vector<Num> values = s.lin.diversify(image, q.diseqs);
  if (values.size() != image.size()) throw VornFail::failure("cube refuter: diversify gave the wrong number of values");
  VornDag::ExpressionOps::Table<Num> class_value(251);
  Num next(0);
  for (size_t i = 0; i < image.size(); ++i) {
    Expression r = VornEq::rep(s.eq, image[i]);
    class_value.replace(r, values[i]);
    mpz_class fl;
    mpz_fdiv_q(fl.get_mpz_t(), values[i].get_num_mpz_t(), values[i].get_den_mpz_t());
    if (next <= Num(fl)) next = Num(fl) + 1;
  }
  Counterexample model;
  for (Expression t : VornEq::list_terms(s.eq)) {
    Expression r = VornEq::rep(s.eq, t);
    Num v;
    if (const Num* x = class_value.find_opt(r)) {
      v = *x;
    } else {
      v = next;
      class_value.add(r, next);
      next += 1;
    }
    if (t.kind() == ExprKind::Variable || t.kind() == ExprKind::Application) model.push_back({t, v});
  }
  return model;
}

// The refutation with every hypothesis a cube literal.  Each solver proves a
// crossed fact from what it holds when asked, which may include facts that
// crossed later and rest on this one.  When the repair meets such a circle,
// the cube gets one more pass that proves each crossed fact as it crosses.
void repair(Query& q, Pass& s, Proof p) {
  try {
    q.result = VornBstats::time("fixproof", [&] { return fix_proof(q, s, p); });
  } catch (const Circular&) {
    if (q.snapshots) throw VornFail::failure("cube refuter: circular justification of a derived fact");
    q.snapshots = true;
  }
}

// ---------------------------------------------------------------------------
// One pass.  Ends with a result, a pending split, a new limit (the caller
// runs another pass) or a consistent cube, or raises ModelRejected.
void run_pass(Query& q) {
  Pass s{VornBstats::time("eq_inst", [&] { return VornEq::make(q.cube); }), {}, ExprMap(7)};
  EqGuard guard{s.eq};
  s.lin = VornBstats::time("leq_inst", [&] {
    const VornLinEqSwitch::Creator& create = VornLinEqSwitch::make(!q.rational_solver);
    return create(q.leqs, q.shared, q.limit);
  });
  for (Expression v : VornLinEqSwitch::vars(s.lin)) s.arith_rep.replace(v, v);
  try {
    if (std::optional<Proof> contra = VornBstats::time("solve", [&] { return solve(q, s); })) {
      repair(q, s, *contra);
      return;
    }
    if (!q.options.skip_model) {
      std::optional<Counterexample> model;
      try {
        VornBstats::time("counterexample", [&] {
          Counterexample m = build_model(q, s);
          if (!model_holds(q, m, q.integer)) {
            ModelRejected r;
            for (const auto& tv : m)
              if (tv.second.get_den() != 1) {
                r.fractional = tv;
                break;
              }
            throw r;
          }
          model = std::move(m);
        });
      } catch (const VornLinEqSwitch::Split& e) {
        q.split = e.atoms;
        return;
      } catch (const VornLinEqSwitch::Continue& e) {
        q.limit = e.limit;
        return;
      }
      q.model = std::move(model);
    }
    q.consistent = true;
  } catch (const VornEq::Inconsistent& e) {
    repair(q, s, e.proof);
  } catch (const VornLinEqSwitch::Inconsistent& e) {
    repair(q, s, e.proof);
  }
}

// Runs passes until the cube is refuted, needs a split or is consistent.
void decide(Query& q) {
  while (!q.result && !q.split && !q.consistent) run_pass(q);
}

// Integer mode, rational solver, a consistent cube whose model gave term t
// a fractional value v: looks for an integer model by branching on
// t <= floor(v) and floor(v) + 1 <= t, depth first, within a budget of
// sub-cubes.  Only a model can come out of this: a refuted branch proves
// nothing about the cube by itself.
std::optional<Counterexample> branch_for_model(const Query& q, const ModelRejected& r, int depth, int& budget) {
  if (!r.fractional || depth >= 16) return std::nullopt;
  const auto& [t, v] = *r.fractional;
  mpz_class fl;
  mpz_fdiv_q(fl.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
  if (!Int31::fits(fl.get_si()) || !Int31::fits(fl.get_si() + 1) || !fl.fits_slong_p()) return std::nullopt;
  Expression lo = VornDag::eConstant(Num(fl));
  Predicate below = VornDag::pLeq(t, lo);
  Num fl1 = Num(fl) + 1;
  Expression hi = VornDag::eConstant(fl1);
  Predicate above = VornDag::pLeq(hi, t);
  for (Predicate b : {below, above}) {
    if (--budget < 0) return std::nullopt;
    Query sub = q;
    sub.cube.push_back(b);
    sub.leqs.push_back(b);
    sub.in_cube.replace(b, true);
    sub.result.reset();
    sub.split.reset();
    sub.consistent = false;
    sub.model.reset();
    try {
      decide(sub);
      if (sub.model) return sub.model;
    } catch (const ModelRejected& again) {
      if (std::optional<Counterexample> m = branch_for_model(sub, again, depth + 1, budget)) return m;
    } catch (const VornFail::Fatal&) {
      // The solver cannot value this branch (it may pin terms together that
      // it has to keep apart); the search goes on without it.
    }
  }
  return std::nullopt;
}

// Shared arithmetic terms: see the header.  Explicit stack, children in
// order, each term recorded before its own subterms are scanned.
void scan(Expression root, bool eq_mode, ExprMap& seen, std::vector<Expression>& recorded,
          std::vector<std::pair<Expression, bool>>& stack) {
  stack.assign(1, {root, eq_mode});
  while (!stack.empty()) {
    auto [e, eqm] = stack.back();
    stack.pop_back();
    switch (e.kind()) {
      case ExprKind::Application: {
        auto a = e.args();
        for (size_t i = a.size(); i-- > 0;) stack.push_back({a[i], true});
        break;
      }
      case ExprKind::Constant:
      case ExprKind::Sum:
      case ExprKind::Coeff:
        if (eqm && !seen.mem(e)) {
          seen.add(e, e);
          recorded.push_back(e);
        }
        if (e.kind() == ExprKind::Sum) {
          auto a = e.args();
          for (size_t i = a.size(); i-- > 0;) stack.push_back({a[i], false});
        } else if (e.kind() == ExprKind::Coeff) {
          stack.push_back({e.operand(), false});
        }
        break;
      default:  // variables and if-then-else terms are atoms
        break;
    }
  }
}

}  // namespace

std::vector<Expression> find_arith(const std::vector<Predicate>& literals) {
  ExprMap seen(251);
  std::vector<Expression> recorded;
  std::vector<std::pair<Expression, bool>> stack;  // scan's work list, kept for its allocation
  for (Predicate l : literals) {
    if (!is_literal(l)) throw VornFail::match_failure(kSource, 77, 6);
    bool eq_mode = l.kind() != PredKind::Leq;
    Predicate a = l.kind() == PredKind::Not ? l.operand() : l;
    scan(a.left(), eq_mode, seen, recorded, stack);
    scan(a.right(), eq_mode, seen, recorded, stack);
  }
  std::reverse(recorded.begin(), recorded.end());
  return recorded;
}

Proof query(Predicate p, const LiteralOrder& order, const QueryOptions& options) {
  if (p.kind() != PredKind::Implies || p.premise().kind() != PredKind::And ||
      p.conclusion().kind() != PredKind::False)
    throw VornFail::match_failure(kSource, 94, 14);
  std::vector<Predicate> given(p.premise().list().begin(), p.premise().list().end());

  Query q;
  q.options = options;
  // Only looked up, never listed: sized for the cube at once instead of
  // growing through every smaller size.
  q.in_cube = PredSet(2 * given.size() + 1);
  for (Predicate l : given) {
    q.in_cube.replace(l, true);
    if (l.kind() == PredKind::Leq) q.leqs.push_back(l);
  }
  q.shared = find_arith(given);

  q.cube = given;
  if (order.partition_count != 1) {
    std::vector<std::pair<int32_t, Predicate>> keyed;
    for (Predicate l : given) keyed.push_back({order.literal_index.find(l), l});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) q.cube[i] = keyed[i].second;
  }
  for (Predicate l : q.cube)
    if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Equality) q.diseqs.push_back(l);

  q.integer = options.integer_solver;
  q.rational_solver = !options.integer_solver;
  if (q.integer) {
    for (Predicate l : q.leqs)
      if (!is_difference_bound(l)) q.rational_solver = true;
    for (Expression t : q.shared)
      if (!is_separation_term(t)) q.rational_solver = true;
  }
  q.limit = options.limit_constants ? 0 : Int31::max;

  VornBstats::time("bigloop", [&] {
    for (;;) {
      try {
        decide(q);
        return;
      } catch (const ModelRejected& r) {
        if (!q.rational_solver) {
          // The difference-bound solver could not back the cube: let the
          // rational solver refute it or find a model.
          q.rational_solver = true;
          q.limit = Int31::max;
          continue;
        }
        if (!q.integer) throw VornFail::failure("cube refuter: no model satisfies a cube found consistent");
        int budget = 32;
        q.model = branch_for_model(q, r, 0, budget);
        if (!q.model) throw beyond_integer_solver();
        q.consistent = true;
        return;
      }
    }
  });
  if (q.split) {
    int32_t index = order.literal_index.find(q.split->second);
    throw Split{q.split->first, index};
  }
  if (q.result) return *q.result;
  if (q.model && options.keep_model) last_counterexample = std::move(*q.model);
  throw Failed{};
}

Counterexample counterexample() { return last_counterexample; }

VornFail::Fatal beyond_integer_solver() {
  VornFail::Fatal f = VornFail::failure(
      "cube refuter: the input is beyond what the integer solver decides (no integer model found for a consistent "
      "cube)");
  f.undecided = true;
  return f;
}

NegLeqElim elim_neg_leq(const std::vector<Predicate>& literals, int32_t partition_count,
                        const std::function<int32_t(Predicate)>& index_of) {
  NegLeqElim r;
  for (Predicate l : literals) {
    Predicate out = l;
    if (l.kind() == PredKind::Not && l.operand().kind() == PredKind::Leq) {
      Expression x = l.operand().left();
      Expression y = l.operand().right();
      Expression one = VornDag::eConstant(Num(1));
      Expression y1 = VornDag::eSum({y, one});
      out = VornDag::pLeq(y1, x);
      Proof h = VornProof::prHypothesis(l);
      r.hyps.add(out, h);
    }
    r.literals.push_back(out);
    r.index.add(out, partition_count == 1 ? 0 : index_of(l));
  }
  return r;
}

Proof refute(const std::vector<Predicate>& literals, const RefuteOrder& order, const QueryOptions& options) {
  NegLeqElim e = VornBstats::time("elim_neg_leq",
                                  [&] { return elim_neg_leq(literals, order.partition_count, order.index_of); });
  Proof proof = VornBstats::time("query", [&] {
    Predicate conj = VornDag::pAnd(e.literals);
    Predicate no = VornDag::pFalse();
    Predicate p = VornDag::pImplies(conj, no);
    return query(p, LiteralOrder{order.partition_count, e.index}, options);
  });
  return VornBstats::time("pfmap", [&] {
    return VornProof::map(
        [&](Predicate l) {
          if (const Proof* h = e.hyps.find_opt(l)) return *h;
          return VornProof::prHypothesis(l);
        },
        proof);
  });
}

}  // namespace VornTheoremProver
