// Rational linear solver: rows, Farkas proofs, equalities and models.  See
// VornLinEq.h for the encoding and why the proofs are read off row 0.
#include "VornLinEq.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "ArithAtoms.h"
#include "Int31.h"
#include "VornFail.h"
#include "VornIntern.h"
#include "VornLinear.h"
#include "ml_simplex_intf.h"

namespace VornLinEq {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

const char* kSource = "vornLinEq";

// An exact tableau value as a number (its denominator is never 0 here).
Num num_of_pair(const lp_rat& f) { return Num(f.numer(), f.denom()); }

int32_t to_int(const mpz_class& v) {
  if (!v.fits_slong_p()) throw VornFail::failure("VornLinEq: integer overflow");
  return Int31::or_fail(v.get_si(), "VornLinEq");
}

// The normal form of e2 - e1 for Leq(e1, e2).
Expression diff(Predicate p) { return VornLinear::comb(-1, p.left(), 1, p.right()); }

// A fact with its multiplier in a Farkas combination.
struct Step {
  Proof fact;      // proves 0 <= something
  mpq_class mult;  // positive rational multiplier
};

// start + sum mult_i * fact_i, in order, with integer factors: unchanged
// when every multiplier is an integer, else everything times the lcm of
// the denominators.  Returns the proof and the factor the start got.
std::pair<Proof, mpz_class> combine(Proof start, const std::vector<Step>& steps) {
  mpz_class l = 1;
  for (const Step& st : steps) mpz_lcm(l.get_mpz_t(), l.get_mpz_t(), st.mult.get_den_mpz_t());
  Proof p = start;
  bool first = true;
  for (const Step& st : steps) {
    const mpq_class m = st.mult * l;
    const int32_t scale = first ? to_int(l) : 1;
    const int32_t mi = to_int(m.get_num());
    p = VornProof::prLeqLinear(scale, p, mi, st.fact);
    first = false;
  }
  return {p, l};
}

// One proof build: the Farkas combination of a row, with the column proofs
// it needs.  A column proof rests on the pinned row that defines the
// column's variable, whose entries may need further column proofs; the
// requests are followed with an explicit stack (one frame per column being
// proved), and each column is proved once per build.
struct ProofBuild {
  LinEqState& s;
  // column -> (proof of 0 <= -f * x_col, f), for this proof only
  std::map<int32_t, std::pair<Proof, mpq_class>> cols;
  std::map<int32_t, bool> busy;  // columns being proved, to stop a cyclic request
  std::map<int32_t, int32_t> chosen;  // column -> pinned row proving it, once the first rows went round

  // A row whose entries are being turned into steps.
  struct Frame {
    int32_t row;              // tableau row
    int32_t skip;             // column left out (the column being proved), 0 for none
    int32_t next;             // next column to look at
    std::vector<Step> steps;  // steps so far
    Proof start;              // column proofs: the pinned row's hypothesis
    Num b;                    // column proofs: the row's entry at the proved column
  };

  Proof hyp_fact(int32_t col) {
    const int32_t id = ml_simplex_col_id(s.simplex, col);
    auto it = s.hyp_of.find(id);
    if (it == s.hyp_of.end()) throw VornFail::not_found();
    return VornProof::prHypothesis(it->second);
  }

  // Raised when the first pinned rows of some columns prove each other.
  struct Circle {};

  // Whether r is a pinned hypothesis row with a negative entry at col.
  bool pins(int32_t r, int32_t col) const {
    const Num b = num_of_pair(ml_simplex_elem_exact(s.simplex, r, col));
    const int32_t id = ml_simplex_row_id(s.simplex, r);
    return b < 0 && ml_simplex_is_restricted(s.simplex, id) && s.hyp_of.count(id);
  }

  // A pinned row for every column that can be proved without a circle:
  // a column is provable from a row pinning it whose other positive
  // entries stand at columns already provable.  Rows are tried first to
  // last, columns in increasing order, until nothing more is provable.
  void choose_rows() {
    const int32_t nr = ml_simplex_n_rows(s.simplex);
    bool changed = true;
    while (changed) {
      changed = false;
      for (int32_t col = 1; col <= s.nvars + 1; col++) {
        if (chosen.count(col)) continue;
        for (int32_t r = 1; r <= nr; r++) {
          if (!pins(r, col)) continue;
          bool ready = true;
          for (int32_t c = 1; c <= s.nvars + 1 && ready; c++)
            if (c != col && num_of_pair(ml_simplex_elem_exact(s.simplex, r, c)) > 0 && !chosen.count(c)) ready = false;
          if (!ready) continue;
          chosen[col] = r;
          changed = true;
          break;
        }
      }
    }
  }

  // The frame proving that the variable of column col is 0, from the first
  // pinned row with a negative entry there.  When the first rows of some
  // columns need each other's proofs, the build starts again from rows
  // chosen so that no column needs its own proof.
  Frame column_frame(int32_t col) {
    if (busy[col]) {
      if (chosen.empty()) throw Circle{};
      throw VornFail::failure("can't prove column restiction");
    }
    busy[col] = true;
    if (!chosen.empty()) {
      auto c = chosen.find(col);
      if (c == chosen.end()) throw VornFail::failure("can't prove column restiction");
      const int32_t r = c->second;
      auto h = s.hyp_of.find(ml_simplex_row_id(s.simplex, r));
      if (h == s.hyp_of.end()) throw VornFail::not_found();
      const Proof start = VornProof::prHypothesis(h->second);
      return Frame{r, col, 1, {}, start, num_of_pair(ml_simplex_elem_exact(s.simplex, r, col))};
    }
    const int32_t nr = ml_simplex_n_rows(s.simplex);
    for (int32_t r = 1; r <= nr; r++) {
      const Num b = num_of_pair(ml_simplex_elem_exact(s.simplex, r, col));
      const int32_t id = ml_simplex_row_id(s.simplex, r);
      if (b >= 0 || !ml_simplex_is_restricted(s.simplex, id)) continue;
      auto h = s.hyp_of.find(id);
      if (h == s.hyp_of.end()) throw VornFail::not_found();
      const Proof start = VornProof::prHypothesis(h->second);
      return Frame{r, col, 1, {}, start, b};
    }
    throw VornFail::failure("can't prove column restiction");
  }

  // The steps of row r at the columns other than `skip`: a negative entry
  // uses the hypothesis of the column's slack, a positive one the proof
  // that the column's variable is 0 (0 <= -f * x_c, so the factor is a / f).
  std::vector<Step> steps_of_row(int32_t r, int32_t skip) {
    std::vector<Frame> stack{Frame{r, skip, 1, {}, Proof{}, Num(0)}};
    for (;;) {
      Frame& fr = stack.back();
      if (fr.next > s.nvars + 1) {
        if (stack.size() == 1) return std::move(fr.steps);
        // A column proof is complete: 0 <= l * (b * x_col), so f = -b * l.
        auto [pf, l] = combine(fr.start, fr.steps);
        const int32_t col = fr.skip;
        cols[col] = {pf, -fr.b * l};
        busy[col] = false;
        stack.pop_back();
        continue;  // the parent looks at the same column again and finds it proved
      }
      const int32_t c = fr.next;
      if (c == fr.skip) {
        fr.next++;
        continue;
      }
      const Num a = num_of_pair(ml_simplex_elem_exact(s.simplex, fr.row, c));
      if (a < 0) {
        fr.steps.push_back({hyp_fact(c), -a});
      } else if (a > 0) {
        auto it = cols.find(c);
        if (it == cols.end()) {
          Frame child = column_frame(c);
          stack.push_back(std::move(child));
          continue;
        }
        fr.steps.push_back({it->second.first, a / it->second.second});
      }
      fr.next++;
    }
  }

  // start + the Farkas combination of objective row 0.
  Proof farkas(Proof start) {
    try {
      return combine(start, steps_of_row(0, 0)).first;
    } catch (const Circle&) {
      cols.clear();
      busy.clear();
      choose_rows();
      if (chosen.empty()) throw VornFail::failure("can't prove column restiction");
      return combine(start, steps_of_row(0, 0)).first;
    }
  }
};

std::vector<int32_t> term_row(const LinEqState& s, Expression t) {
  std::vector<int32_t> row = ineq2array(s, t);
  row[1] = Int31::add_or_fail(row[1], 1, "VornLinEq.term2row");
  return row;
}

void add_term(LinEqState& s, Expression t) {
  const Expression empty = VornDag::eSum({});
  const Expression nf = VornLinear::comb(0, empty, 1, t);
  const int32_t id = ml_simplex_add(s.simplex, term_row(s, nf));
  if (id == 0) throw VornFail::failure("VornLinEq.add_term: infeasible");
  s.index_of.replace(t, id - 2);
  s.expr_of[id - 2] = t;
  s.vars.insert(s.vars.begin(), t);
}

Proof refute(LinEqState& s, Expression d, Predicate p) {
  const lp_rat m = ml_simplex_maximize_exact(s.simplex, ineq2array(s, d));
  if (m.sign() >= 0) throw Consistent{};
  ProofBuild b{s, {}, {}, {}};
  const Proof start = VornProof::prHypothesis(p);
  return b.farkas(start);
}

// Adds b - a >= k for some k > 0 when b - a can be positive.
bool differentiate1(LinEqState& s, Expression a, Expression b) {
  const Expression d = VornLinear::comb(-1, a, 1, b);
  const std::vector<int32_t> row = ineq2array(s, d);
  const lp_rat m = ml_simplex_maximize_exact(s.simplex, row);
  if (m.sign() <= 0) return false;
  mpz_class kn = 1, kd = 1;
  if (m.finite() && m.numer() <= m.denom()) {
    kn = m.numer();
    kd = 2 * m.denom();
  }
  std::vector<int32_t> sep(row.size());
  for (size_t i = 0; i < row.size(); i++) sep[i] = to_int(kd * row[i]);
  sep[0] = to_int(kd * row[0] - kn);
  if (ml_simplex_add(s.simplex, sep) == 0) throw VornFail::failure("vornLinEq bug -- infeasible in differentiate1");
  return true;
}

void differentiate(LinEqState& s, Expression a, Expression b) {
  if (differentiate1(s, a, b)) return;
  if (differentiate1(s, b, a)) return;
  throw VornFail::failure("vornLinEq bug -- variables cannot be differentiated");
}

}  // namespace

std::vector<int32_t> ineq2array(const LinEqState& s, Expression e) {
  auto l = e.args();
  if (e.kind() != ExprKind::Sum || l.empty() || l[0].kind() != ExprKind::Constant)
    throw VornFail::match_failure(kSource, 32, 2);
  std::vector<int32_t> row(s.nvars + 2, 0);
  row[0] = VornLinear::machine(l[0].num(), "VornLinEq.ineq2array");
  int32_t sum = 0;
  for (size_t i = 1; i < l.size(); i++) {
    if (l[i].kind() != ExprKind::Coeff) throw VornFail::match_failure(kSource, 32, 2);
    const int32_t a = VornLinear::machine(l[i].num(), "VornLinEq.ineq2array");
    const int32_t* k = s.index_of.find_opt(l[i].operand());
    if (!k || *k < 0 || *k >= s.nvars) throw VornFail::not_found();
    row[*k + 2] = Int31::add_or_fail(row[*k + 2], a, "VornLinEq.ineq2array");
    sum = Int31::add_or_fail(sum, a, "VornLinEq.ineq2array");
  }
  row[1] = Int31::neg_or_fail(sum, "VornLinEq.ineq2array");
  return row;
}

LinEqState make(const std::vector<Predicate>& ineqs, const std::vector<Expression>& terms, int32_t) {
  LinEqState s;
  s.nvars = 0;
  std::vector<Expression> atoms;
  auto number = [&](Expression a) {
    if (s.index_of.mem(a)) return;
    s.index_of.add(a, s.nvars);
    s.expr_of[s.nvars] = a;
    atoms.push_back(a);
    s.nvars++;
  };
  ArithAtoms::for_each_input_atom(ineqs, terms, kSource, 204, number);
  s.vars = atoms;
  s.simplex = ml_simplex_instance_new(s.nvars + 1);
  for (Expression t : terms) add_term(s, t);
  return s;
}

void add(LinEqState& s, Predicate p) {
  if (p.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 158, 2);
  const Expression d = diff(p);
  const int32_t id = ml_simplex_add(s.simplex, ineq2array(s, d));
  if (id == 0) throw Inconsistent{refute(s, d, p)};
  s.hyp_of[id] = p;
}

Proof prove(LinEqState& s, Predicate p) {
  if (p.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 100, 2);
  const Expression d = VornLinear::comb(1, p.left(), -1, p.right());
  const lp_rat m = ml_simplex_maximize_exact(s.simplex, ineq2array(s, d));
  if (m.sign() > 0) throw Failed{};
  ProofBuild b{s, {}, {}, {}};
  const Proof zero = VornProof::prLeqRefl(VornDag::eZero());
  const Proof pf = b.farkas(zero);
  return VornProof::prLeqRewrite(p, pf);
}

namespace {

// The hash of a listed entry: its column and its numerator and denominator
// as they stand (equal pairs, equal hashes).
uint64_t entry_hash(int32_t c, const lp_rat& v) { return VornIntern::mix(static_cast<uint64_t>(c), v.hash()); }

// Puts a non-zero entry into the summary (in = true) or takes it out.
void count_entry(RowSummary& sum, int32_t c, const lp_rat& v, bool in) {
  const uint64_t h = entry_hash(c, v);
  const int32_t d = in ? 1 : -1;
  sum.hash = in ? sum.hash + h : sum.hash - h;
  sum.nonzero += d;
  if (c >= 1 && v.is_one()) {
    sum.ones += d;
    sum.one_cols += d * static_cast<int64_t>(c);
  }
}

void read_row(RowSummary& sum, const std::vector<lp_rat>& row, const std::vector<char>& open, uint64_t stamp) {
  sum = RowSummary{stamp, 0, 0, 0, 0};
  if (!row[0].is_zero()) count_entry(sum, 0, row[0], true);
  for (size_t c = 1; c < open.size(); c++)
    if (open[c] && !row[c].is_zero()) count_entry(sum, static_cast<int32_t>(c), row[c], true);
}

// Two entries are listed alike: both zero, or the same numerator and
// denominator.
bool same_entry(const lp_rat& a, const lp_rat& b) {
  if (a.is_zero() || b.is_zero()) return a.is_zero() && b.is_zero();
  return a == b;
}

// Whether two rows have the same list at column 0 and the open columns.
bool same_list(const std::vector<lp_rat>& a, const std::vector<lp_rat>& b, const std::vector<char>& open) {
  if (!same_entry(a[0], b[0])) return false;
  for (size_t c = 1; c < open.size(); c++)
    if (open[c] && !same_entry(a[c], b[c])) return false;
  return true;
}

// Brings the summaries of rows 1..nr up to date with the tableau and the
// current restrictions.
void update_summaries(lp_instance* lp, EqScan& scan, int32_t ncol) {
  const int32_t nr = ml_simplex_n_rows(lp);
  std::vector<char> open(ncol + 1, 0);
  for (int32_t c = 1; c <= ncol; c++) open[c] = !ml_simplex_is_restricted(lp, ml_simplex_col_id(lp, c));
  if (scan.open.size() == open.size()) {
    const int32_t kept = std::min<int32_t>(nr, static_cast<int32_t>(scan.rows.size()) - 1);
    for (int32_t c = 1; c <= ncol; c++) {
      if (scan.open[c] == open[c]) continue;
      for (int32_t r = 1; r <= kept; r++) {
        RowSummary& sum = scan.rows[r];
        if (sum.stamp != ml_simplex_row_stamp(lp, r)) continue;  // read again below
        const lp_rat& v = ml_simplex_row_ref(lp, r)[c];
        if (!v.is_zero()) count_entry(sum, c, v, open[c] != 0);
      }
    }
  }
  scan.open.swap(open);
  scan.rows.resize(nr + 1, RowSummary{0, 0, 0, 0, 0});
  for (int32_t r = 1; r <= nr; r++) {
    const uint64_t st = ml_simplex_row_stamp(lp, r);
    if (scan.rows[r].stamp != st) read_row(scan.rows[r], ml_simplex_row_ref(lp, r), scan.open, st);
  }
}

}  // namespace

std::vector<Predicate> extract_equalities(LinEqState& s) {
  lp_instance* lp = s.simplex;
  const int32_t ncol = s.nvars + 1;
  // Phase 1: pin tight hypotheses and what they force to zero.
  for (bool changed = true; changed;) {
    changed = false;
    const int32_t nr = ml_simplex_n_rows(lp);
    for (int32_t r = 1; r <= nr; r++) {
      const int32_t id = ml_simplex_row_id(lp, r);
      if (ml_simplex_is_restricted(lp, id)) continue;
      if (!ml_simplex_elem_ref(lp, r, 0).is_zero()) continue;
      auto h = s.hyp_of.find(id);
      if (h == s.hyp_of.end()) continue;
      const Predicate p = h->second;
      if (p.kind() != PredKind::Leq) throw VornFail::match_failure(kSource, 288, 7);
      const lp_rat m = ml_simplex_maximize_exact(lp, ineq2array(s, diff(p)));
      if (!(m == lp_rat(0))) continue;
      ml_simplex_restrict(lp, id);
      for (int32_t c = 1; c <= ncol; c++)
        if (ml_simplex_elem_ref(lp, 0, c).sign() < 0) ml_simplex_restrict(lp, ml_simplex_col_id(lp, c));
      changed = true;
    }
  }
  // Phase 2: rows equal to one column, and rows equal to each other.
  std::vector<Predicate> out;  // discovery order; reversed at the end
  std::optional<Expression> zero_rep;
  auto make_equality = [&](int32_t i, int32_t j) {
    auto ei = s.expr_of.find(i - 2);
    if (ei == s.expr_of.end()) return;
    if (j == 1) {
      if (!zero_rep) {
        zero_rep = ei->second;
        return;
      }
      out.push_back(VornDag::pEquality(ei->second, *zero_rep));
      return;
    }
    auto ej = s.expr_of.find(j - 2);
    if (ej == s.expr_of.end()) return;
    out.push_back(VornDag::pEquality(ei->second, ej->second));
  };
  // A row is compared with the others at column 0 and the unrestricted
  // columns through the list of its non-zero entries there (entries are
  // reduced fractions, so equal values have equal numerators and
  // denominators); equal lists, equal rows.  Summaries pick the candidates,
  // the entries themselves decide.
  EqScan& scan = s.scan;
  update_summaries(lp, scan, ncol);
  const int32_t nr = ml_simplex_n_rows(lp);
  size_t cap = 16;
  while (cap < 2 * static_cast<size_t>(nr)) cap *= 2;
  scan.slots.assign(cap, -1);
  for (int32_t r = 1; r <= nr; r++) {
    const RowSummary& sum = scan.rows[r];
    if (sum.ones == 1 && sum.nonzero == 1) {
      make_equality(ml_simplex_row_id(lp, r), ml_simplex_col_id(lp, static_cast<int32_t>(sum.one_cols)));
      continue;
    }
    for (size_t i = VornIntern::mix(0, sum.hash) & (cap - 1);; i = (i + 1) & (cap - 1)) {
      const int32_t r0 = scan.slots[i];
      if (r0 < 0) {
        scan.slots[i] = r;
        break;
      }
      const RowSummary& other = scan.rows[r0];
      if (other.hash == sum.hash && other.nonzero == sum.nonzero &&
          (sum.nonzero == 0 || same_list(ml_simplex_row_ref(lp, r), ml_simplex_row_ref(lp, r0), scan.open))) {
        make_equality(ml_simplex_row_id(lp, r), ml_simplex_row_id(lp, r0));
        break;
      }
    }
  }
  return std::vector<Predicate>(out.rbegin(), out.rend());
}

std::vector<Num> diversify(LinEqState& s, const std::vector<Expression>& terms, const std::vector<Predicate>&) {
  std::vector<int32_t> ids;
  for (Expression t : terms) ids.push_back(s.index_of.find(t) + 2);
  for (;;) {
    const Num zv = num_of_pair(ml_simplex_value_exact(s.simplex, 1));
    std::vector<Num> vals;
    std::map<Num, size_t> held;  // value -> first term holding it
    std::optional<std::pair<size_t, size_t>> clash;
    for (size_t i = 0; i < terms.size(); i++) {
      vals.push_back(num_of_pair(ml_simplex_value_exact(s.simplex, ids[i])) - zv);
      auto [it, fresh] = held.emplace(vals.back(), i);
      if (!fresh) {
        clash = std::make_pair(i, it->second);
        break;
      }
    }
    if (!clash) return vals;
    differentiate(s, terms[clash->first], terms[clash->second]);
  }
}

std::vector<Expression> vars(const LinEqState& s) { return s.vars; }

// A state over the literals of a refutation query; it adds no hypothesis,
// so the answer is always Failed.
Proof query(Predicate q) {
  return ArithAtoms::refute_query<Inconsistent, Failed>(q, kSource, [](const std::vector<Predicate>& lits) {
    LinEqState s = make(lits, {}, 0);
    extract_equalities(s);
  });
}

void counterexample() {}
void test() {}

void print_tableau(const LinEqState& s) {
  const int32_t nr = ml_simplex_n_rows(s.simplex);
  for (int32_t r = 0; r <= nr; r++) {
    std::printf("%d:", r == 0 ? 0 : ml_simplex_row_id(s.simplex, r));
    for (int32_t c = 0; c <= s.nvars + 1; c++) {
      try {
        std::printf(" %s", ml_simplex_elem_exact(s.simplex, r, c).to_string().c_str());
      } catch (const VornFail::Fatal&) {
        break;  // the objective row is empty before the first maximisation
      }
    }
    std::printf("\n");
  }
}

}  // namespace VornLinEq
