// The fresh-variable map.  The two tables are the term graph's handle tables,
// whose bucket layout is fixed (start at 7 buckets, a binding of v in bucket
// id(v) mod b, grow to 2b + 1 past 2b bindings, latest first in a bucket), so
// the order in which `print` lists the bindings is the table's own.
#include "VornFreshMap.h"

#include <string>
#include <utility>

#include "Int31.h"
#include "VornFormat.h"
#include "VornSimplify.h"

namespace VornFreshMap {

using VornDag::ExprKind;
using VornDag::PredKind;

FreshMap new_instance() { return FreshMap{}; }

Expression find(FreshMap& fm, Expression t) {
  if (const Expression* v = fm.term_vars.find_opt(t)) return *v;
  // A name the graph already knows would be the input's own variable, not a
  // fresh one: skip it, as the if-then-else variables do.
  std::string name;
  do {
    name = "%" + std::to_string(fm.counter);
    fm.counter = Int31::add_wrap(fm.counter, 1);
  } while (VornDag::name_used(name));
  Expression v = VornDag::eVariable(name);
  fm.term_vars.add(t, v);
  fm.var_terms.add(v, t);
  fm.hook(v, t);
  return v;
}

void set_hook(FreshMap& fm, Hook h) { fm.hook = std::move(h); }

std::vector<Predicate> to_list(const FreshMap& fm) {
  std::vector<Predicate> r;
  fm.var_terms.iter([&](const Expression& v, const Expression& t) {
    Predicate eq = VornDag::pEquality(v, t);
    r.push_back(eq);
  });
  return r;
}

void print(const FreshMap& fm) {
  std::ostream& os = VornFormat::std_formatter();
  fm.var_terms.iter([&](const Expression& v, const Expression& t) {
    Predicate eq = VornDag::pEquality(v, t);
    os << VornDag::string_of_predicate(eq) << "\n";
  });
}

void add_instantiation(FreshMap& fm, Expression v, Expression t) {
  for (Expression u : fm.var_terms.find_all(v))
    if (u == t) return;
  fm.var_terms.add(v, t);
}

bool is_univ_symbol(Expression e) {
  return e.kind() == ExprKind::Variable && !e.name().empty() && e.name()[0] == '%';
}

namespace {

// The disjuncts of one clause with every fresh variable v that the clause
// reads as "v differs from t, or R(v)" replaced by t, keeping R(t).
std::vector<Predicate> elim_quants(FreshMap& fm, std::span<const Predicate> disjuncts) {
  std::vector<Predicate> result;
  std::vector<Predicate> todo(disjuncts.begin(), disjuncts.end());
  size_t next = 0;
  auto substitute = [&](Expression from, Expression to) {
    add_instantiation(fm, from, to);
    for (Predicate& p : result) p = VornDag::PredicateOps::subst(p, from, to);
    for (size_t i = next; i < todo.size(); ++i) todo[i] = VornDag::PredicateOps::subst(todo[i], from, to);
  };
  while (next < todo.size()) {
    Predicate d = todo[next++];
    if (d.kind() == PredKind::Not && d.operand().kind() == PredKind::Equality) {
      Expression a = d.operand().left();
      Expression b = d.operand().right();
      if (is_univ_symbol(a)) {
        substitute(a, b);
        continue;
      }
      if (is_univ_symbol(b)) {
        substitute(b, a);
        continue;
      }
    }
    result.push_back(d);
  }
  return result;
}

}  // namespace

Predicate simplify(FreshMap& fm, Predicate root) {
  // Post-order over nested conjunctions, on an explicit stack.
  PredTable<Predicate> memo(7);
  std::vector<std::pair<Predicate, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [p, expanded] = stack.back();
    stack.pop_back();
    if (memo.mem(p)) continue;
    if (p.kind() == PredKind::And && !expanded) {
      stack.push_back({p, true});
      for (Predicate q : p.list())
        if (!memo.mem(q)) stack.push_back({q, false});
      continue;
    }
    Predicate r = p;
    if (p.kind() == PredKind::And) {
      std::vector<Predicate> kids;
      for (Predicate q : p.list()) kids.push_back(memo.find(q));
      r = VornDag::pAnd(kids);
    } else if (p.kind() == PredKind::Or) {
      std::vector<Predicate> kept = elim_quants(fm, p.list());
      r = VornDag::pOr(kept);
    }
    memo.add(p, r);
  }
  return VornSimplify::simplify(memo.find(root));
}

}  // namespace VornFreshMap
