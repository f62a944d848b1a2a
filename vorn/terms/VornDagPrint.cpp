// The term printer.
//
// Shared sub-formulas are written once: a predicate reached more than once by
// the counting walk gets a label from a process-wide counter the first time
// its text is built ("#k " and its body) and is referenced as "@k" after that.
// Labels are numbered in building order, which takes the right-hand part of a
// node first (conclusion before premise, right expression before left, else
// before then before condition), while the text reads left to right.  So the
// printer works in two passes, both with explicit stacks so that deep terms
// cannot overflow the C stack:
//   1. Visit the nodes in building order and lay out, per printed occurrence,
//      a block of pieces: literal text, or a slot naming the block of a child.
//      Labels are handed out here.
//   2. Walk the blocks in text order and concatenate the literals.
// The layout is proportional to the printed text, and each labelled
// predicate's body is laid out once, so printing is linear in the text, which
// sharing keeps linear in the graph for predicates.  Expressions are not
// shared in the text.
#include <charconv>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <type_traits>

#include "Int31.h"
#include "VornDag.h"
#include "VornFormat.h"

namespace VornDag {

Predicate nth_predicate(size_t i);  // the predicate with id i (VornDag.cpp)

namespace {

struct PrinterState {
  HandleTable<Predicate, int> counts{251};  // predicate -> references counted
  HandleTable<Predicate, int> labels{251};  // predicate -> label in the current print
  int32_t label_counter = 0;                // last label handed out
};

PrinterState& state() {
  static PrinterState S;
  return S;
}

// Counting walk in pre-order with an explicit stack: f at every visit, and
// the children of a node pushed only at its first visit.
template <class F>
void walk_predicates(Predicate root, F&& f) {
  PredicateOps::Table<bool> visited(251);
  std::vector<Predicate> stack{root};
  while (!stack.empty()) {
    Predicate q = stack.back();
    stack.pop_back();
    f(q);
    if (visited.mem(q)) continue;
    visited.add(q, true);
    switch (q.kind()) {
      case PredKind::And:
      case PredKind::Or: {
        auto l = q.list();
        for (size_t i = l.size(); i-- > 0;) stack.push_back(l[i]);
        break;
      }
      case PredKind::Not: stack.push_back(q.operand()); break;
      case PredKind::Implies:
        stack.push_back(q.conclusion());
        stack.push_back(q.premise());
        break;
      case PredKind::Forall: stack.push_back(q.body()); break;
      default: break;
    }
  }
}

// Writes the decimal text of an integer that fits in a long into buf.
bool integer_text(const Num& n, char* buf, size_t size) {
  if (mpz_cmp_ui(n.get_den_mpz_t(), 1) != 0 || !mpz_fits_slong_p(n.get_num_mpz_t())) return false;
  auto r = std::to_chars(buf, buf + size - 1, mpz_get_si(n.get_num_mpz_t()));
  *r.ptr = '\0';
  return true;
}

// Pass 1 and 2 of the printer.
struct Layout {
  struct Piece {
    int32_t child;  // block index of a child's text, or -1 for literal text
    uint32_t off;   // literal: offset into `lit`
    uint32_t len;   // literal: length
  };
  struct Block {
    uint32_t first;  // first piece
    uint32_t n;      // number of pieces
  };
  struct Work {
    bool pred;        // which kind of handle
    const void* h;    // the handle's cell
    uint32_t slot;    // piece to point at the new block
    uint32_t pos;     // position among the children of its parent, in text order
  };

  std::string lit;            // all literal text
  std::vector<Piece> pieces;  // pieces of all blocks
  std::vector<Block> blocks;  // blocks, the root first
  std::vector<Work> work;     // pending occurrences, the next to build on top
  std::vector<Work> kids;     // children of the block being laid out that need a block
  uint32_t npos = 0;          // children of that block met so far

  // Appends literal text, extending the block's last piece when it is literal.
  // Every block writes at least one character, so bounding the text bounds
  // the 32-bit indices too.  (Expressions are not shared in the text, so a
  // small graph can have a text too large to build.)
  void text(std::string_view s) {
    if (s.empty()) return;
    if (lit.size() + s.size() > INT32_MAX) throw VornFail::failure("VornDag.string_of_predicate: text too long");
    if (pieces.size() == blocks.back().first || pieces.back().child >= 0)
      pieces.push_back(Piece{-1, static_cast<uint32_t>(lit.size()), 0});
    lit.append(s);
    pieces.back().len += static_cast<uint32_t>(s.size());
  }
  void name(std::string_view s) {
    if (is_safe(s))
      text(s);
    else
      text(NameOps::toString(s));
  }
  void number(const Num& n) {
    char buf[24];
    if (integer_text(n, buf, sizeof buf))
      text(buf);
    else
      text(NumOps::toString(n));
  }
  void label(const char* mark, int32_t k) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, k);
    text(mark);
    text(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  }
  void child(bool pred, const void* h) {
    kids.push_back(Work{pred, h, static_cast<uint32_t>(pieces.size()), npos - 1});
    pieces.push_back(Piece{0, 0, 0});
  }
  // Leaves whose text cannot depend on when it is built are written at once.
  void expr(Expression e) {
    ++npos;
    if (e.kind() == ExprKind::Variable)
      name(e.name());
    else if (e.kind() == ExprKind::Constant)
      number(e.num());
    else
      child(false, e.cell);
  }
  void pred(Predicate p) {
    ++npos;
    PrinterState& S = state();
    PredKind k = p.kind();
    bool leaf = k == PredKind::True || k == PredKind::False || k == PredKind::Atom;
    if (leaf && !S.labels.mem(p)) {
      const int* n = S.counts.find_opt(p);
      if (!n || *n <= 1) {
        if (k == PredKind::Atom)
          name(p.name());
        else
          text(k == PredKind::True ? "true" : "false");
        return;
      }
    }
    child(true, p.cell);
  }

  // Lays out the children's slots in text order, then queues them so that
  // they are built in `order` (indices into the slots just made).
  // Children written at once as leaves have no slot, so look them up by position.
  void queue(std::initializer_list<int> order) {
    for (auto it = std::rbegin(order); it != std::rend(order); ++it)
      for (const Work& k : kids)
        if (k.pos == static_cast<uint32_t>(*it)) work.push_back(k);
    kids.clear();
    npos = 0;
  }
  void queue_in_text_order() {
    for (size_t i = kids.size(); i-- > 0;) work.push_back(kids[i]);
    kids.clear();
    npos = 0;
  }

  // The rest of a list's block: each element followed by a space, then "]";
  // the elements are built in text order.
  template <class Xs>
  void list(const Xs& xs) {
    for (auto x : xs) {
      if constexpr (std::is_same_v<decltype(x), Expression>)
        expr(x);
      else
        pred(x);
      text(" ");
    }
    text("]");
    close_block();
    queue_in_text_order();
  }

  void open_block() { blocks.push_back(Block{static_cast<uint32_t>(pieces.size()), 0}); }
  void close_block() { blocks.back().n = static_cast<uint32_t>(pieces.size()) - blocks.back().first; }

  void lay_out_expression(Expression e) {
    switch (e.kind()) {
      case ExprKind::Constant: number(e.num()); break;
      case ExprKind::Variable: name(e.name()); break;
      case ExprKind::Application:
        name(e.name());
        text("[");
        list(e.args());
        return;
      case ExprKind::Sum:
        text("+[");
        list(e.args());
        return;
      case ExprKind::Coeff:
        text("(* ");
        number(e.num());
        text(" ");
        expr(e.operand());
        text(")");
        close_block();
        queue({0});
        return;
      case ExprKind::Ite:
        text("? ");
        pred(e.cond());
        text(" ");
        expr(e.then_e());
        text(" ");
        expr(e.else_e());
        close_block();
        queue({2, 1, 0});
        return;
    }
    close_block();
  }

  void lay_out_predicate(Predicate q) {
    PrinterState& S = state();
    if (const int* k = S.labels.find_opt(q)) {
      label("@", *k);
      close_block();
      return;
    }
    const int* n = S.counts.find_opt(q);
    if (n && *n > 1) {
      S.label_counter = Int31::add_wrap(S.label_counter, 1);
      S.labels.add(q, S.label_counter);
      label("#", S.label_counter);
      text(" ");
    }
    switch (q.kind()) {
      case PredKind::True: text("true"); break;
      case PredKind::False: text("false"); break;
      case PredKind::And:
      case PredKind::Or:
        text(q.kind() == PredKind::And ? "& [" : "| [");
        list(q.list());
        return;
      case PredKind::Not:
        text("~ (");
        pred(q.operand());
        text(")");
        close_block();
        queue({0});
        return;
      case PredKind::Implies:
        text("(");
        pred(q.premise());
        text("->");
        pred(q.conclusion());
        text(")");
        close_block();
        queue({1, 0});
        return;
      case PredKind::Equality:
      case PredKind::Leq:
        text(q.kind() == PredKind::Equality ? "(= " : "(<= ");
        expr(q.left());
        text(" ");
        expr(q.right());
        text(")");
        close_block();
        queue({1, 0});
        return;
      case PredKind::Atom: name(q.name()); break;
      case PredKind::Forall:
        text(":[");
        for (const std::string* s : q.bound()) {
          name(*s);
          text(" ");
        }
        text("]");
        pred(q.body());
        close_block();
        queue({0});
        return;
    }
    close_block();
  }

  // Pass 1 from a root occurrence.
  void build(bool is_pred, const void* root) {
    work.push_back(Work{is_pred, root, UINT32_MAX, 0});
    while (!work.empty()) {
      Work w = work.back();
      work.pop_back();
      if (w.slot != UINT32_MAX) pieces[w.slot].child = static_cast<int32_t>(blocks.size());
      open_block();
      if (w.pred)
        lay_out_predicate(Predicate{static_cast<const PredCell*>(w.h)});
      else
        lay_out_expression(Expression{static_cast<const ExprCell*>(w.h)});
    }
  }

  // Pass 2: the text of block 0.
  std::string render() const {
    std::string out;
    out.reserve(lit.size());
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0, 0}};  // (block, next piece)
    while (!stack.empty()) {
      auto& [b, i] = stack.back();
      if (i == blocks[b].n) {
        stack.pop_back();
        continue;
      }
      const Piece& p = pieces[blocks[b].first + i++];
      if (p.child < 0)
        out.append(lit, p.off, p.len);
      else
        stack.push_back({static_cast<uint32_t>(p.child), 0});
    }
    return out;
  }
};

}  // namespace

// ---------------------------------------------------------------------------

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_safe(std::string_view s) {
  if (s.empty() || !is_alpha(s[0])) return false;
  for (char c : s.substr(1))
    if (!is_alpha(c) && !is_digit(c) && c != '_') return false;
  return true;
}

namespace NameOps {
std::string toString(std::string_view name) {
  if (is_safe(name)) return std::string(name);
  std::string r = "'";
  r.append(name);
  r += '\'';
  return r;
}
void print(std::ostream& os, std::string_view name) { os << toString(name); }
}  // namespace NameOps

namespace NumOps {
std::string toString(const Num& n) {
  char buf[24];
  if (integer_text(n, buf, sizeof buf)) return buf;
  if (mpz_cmp_ui(n.get_den_mpz_t(), 1) == 0) return n.get_str(10);
  Num c = n;
  c.canonicalize();
  return c.get_str(10);
}
}  // namespace NumOps

void iter_predicate(const std::function<void(Predicate)>& f, Predicate p) { walk_predicates(p, f); }

void count_predicate(Predicate p) {
  PrinterState& S = state();
  S.counts.clear();
  walk_predicates(p, [&](Predicate q) {
    if (int* n = S.counts.find_opt(q))
      ++*n;
    else
      S.counts.add(q, 1);
  });
}

HandleTable<Predicate, int>& pred_counts() { return state().counts; }
HandleTable<Predicate, int>& pred_labels() { return state().labels; }
int32_t label_counter() { return state().label_counter; }

std::string string_of_predicate(Predicate p) {
  state().labels.clear();
  count_predicate(p);
  Layout L;
  L.build(true, p.cell);
  return L.render();
}

std::string string_of_expression(Expression e) {
  Layout L;
  L.build(false, e.cell);
  return L.render();
}

namespace PredicateOps {
std::string toString(Predicate p) { return string_of_predicate(p); }
void print(std::ostream& os, Predicate p) { os << string_of_predicate(p); }
void print(Predicate p) { print(VornFormat::std_formatter(), p); }
int size(Predicate p) {
  int n = 0;
  walk_predicates(p, [&](Predicate) { ++n; });
  return n;
}
}  // namespace PredicateOps

namespace ExpressionOps {
std::string toString(Expression e) { return string_of_expression(e); }
void print(std::ostream& os, Expression e) { os << string_of_expression(e); }
void print(Expression e) { print(VornFormat::std_formatter(), e); }
}  // namespace ExpressionOps

namespace ModelTermOps {
bool equal(const ModelTerm& a, const ModelTerm& b) { return a == b; }

size_t hash(const ModelTerm& m) {
  size_t h = std::hash<std::string>()(m.name) * 31 + m.kind;
  for (const Num& v : m.values) h = h * 1000003u + std::hash<std::string>()(NumOps::toString(v));
  return h;
}

std::string toStringList(const std::vector<Num>& values) {
  std::string r;
  for (const Num& v : values) r += NumOps::toString(v) + " ";
  return r;
}

std::string toString(const ModelTerm& m) {
  if (m.kind == ModelTerm::Symbol) return NameOps::toString(m.name);
  return NameOps::toString(m.name) + "[" + toStringList(m.values) + "]";
}

void print(std::ostream& os, const ModelTerm& m) { os << toString(m); }
}  // namespace ModelTermOps

void print_stats() {
  std::ostream& os = VornFormat::std_formatter();
  size_t np = PredHashcons::count();
  os << "preds: " << np << ", exprs: " << ExprHashcons::count() << "\n";
  for (size_t i = 0; i < np && i < 100; ++i) os << string_of_predicate(nth_predicate(i));
  os << "\n";
}

}  // namespace VornDag
