// Inside the default driver: its state and the steps of one run, shared by
// the encoding (VornEncode.cpp), the lemma loop (VornLemmas.cpp) and the
// extraction of interpolants (Vorn.cpp).  Not part of the driver's interface;
// tests reach the steps through this header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "HandleTable.h"
#include "VornDag.h"
#include "VornFail.h"
#include "VornProof.h"
#include "ml_sat_intf.h"

namespace Vorn {

using VornDag::Expression;
using VornDag::Predicate;
using VornProof::Proof;

// Key rule of tables keyed by plain ints.
struct IntKey {
  static size_t hash(int32_t k) { return static_cast<size_t>(static_cast<uint32_t>(k)); }
  static bool equal(int32_t a, int32_t b) { return a == b; }
};

// The module's state; every run resets it first.
struct DriverState {
  int32_t var_count = 0;                                 // SAT variables handed out
  VornDag::PredicateOps::Table<int32_t> atom_var{251};   // atom -> SAT variable
  HandleTable<int32_t, Predicate, IntKey> var_atom{251};  // SAT variable -> atom
  std::vector<int32_t> case_splits;                      // variables of case-split atoms, newest first
  VornDag::PredicateOps::Table<int32_t> theory_lemmas{251};  // disjoint-mode lemma clause -> partition
  bool theory_disjoint = false;                          // no symbol is shared by two formulas
  bool symmetric = false;                                // symmetric interpolation requested
  VornDag::PredicateOps::Table<bool> consistent_cubes{251};  // sub-cubes found consistent
  int32_t formula_count = 0;                             // n
  bool integer_mode = true;                              // integer rewriting of negated inequalities
};

// The state of the driver whose run is in progress (the default driver's
// between runs).
DriverState& state();

// What the SAT layer knows of one blocking lemma clause.
struct LemmaEntry {
  int32_t part;                     // partition of the clause; -1: a lemma of no partition
  Predicate itp;                    // theory interpolant of the cut after `part` (false for the last)
  Predicate before;                 // theory interpolant of the cut before `part` (true for the first)
  std::vector<Predicate> localLits; // lemma literals local to `part`, in lemma order (part -1: all of them)
  std::vector<Predicate> itps;      // part -1: the theory interpolant of every cut
  std::vector<int32_t> localParts;  // `atomPartition` of each local literal's atom, read when the cuts are translated (part -1: when `itps` were read)
};

// The tables of one run.
struct Run {
  ml_sat_intf::handle sat = nullptr;                    // the SAT instance
  VornDag::PredicateOps::Table<int32_t> atomPartition{251};  // atom -> highest partition of a clause holding it
  VornDag::PredicateOps::Table<int32_t> atomLowest{251};     // atom -> lowest partition of a clause holding it
  HandleTable<int32_t, LemmaEntry, IntKey> lemmaInfo{251};  // blocking lemma clause id -> its entry
  VornDag::PredicateOps::Table<int32_t> noted{251};    // atom of a lemma of no partition -> highest partition noted for it in the SAT layer
  std::vector<Predicate> gateMemo;  // 2 * (gate - first gate) + (negated): its predicate in the cut being read, null when not yet; storage reused by every cut
  std::vector<Predicate> negations;  // predicate id -> its negation node, null until first built by a cut's translation
  Predicate emptyOr;                 // the empty disjunction, once a cut's translation has built it
  std::vector<Predicate> atoms;      // SAT variable -> its atom (null: none), read when the cuts are translated
  int32_t prover_calls = 0;                             // models found
  bool satisfiable = false;                             // the run ends in the satisfiable outcome
};

// Internal outcomes of the loop; none leaves the driver.
struct TheorySAT {
  std::vector<std::pair<Expression, VornDag::Num>> counterexample;  // the refuter's model
};
struct SplitPart {
  Predicate atom;   // inequality to split on
  int32_t part;     // its partition
};

// A refutation of a whole cube, ready to become lemma clauses.
struct Refutation {
  std::vector<Predicate> lemma;  // the lemma literals: negated origins of the hypotheses
  std::vector<Predicate> itps;   // theory interpolants of the cuts 0 ... n-2
  std::vector<int32_t> parts;    // the partition each lemma literal's atom had when `itps` were read
};

// What sets a driver built on these steps apart from the default driver.
// Each driver holds one; a run works on the state of the driver it runs.
struct Policy {
  DriverState& (*state)();     // the driver's own state
  int32_t* freshCounter;       // its "$" counter: never reset, except the split driver's, which restarts at 0 each run
  bool limitSharedConstants;   // limit_constants when the whole cube is refuted
  bool alwaysStats;            // the statistics lines also without the debug flag
  int32_t firstPartition;      // lowest partition of the A side of a cut when not symmetric
  const char* source;          // source file named by internal match failures
  std::pair<int, int> (*place)(int line, int col);  // its place for a place of the default driver
  void (*satisfiable)(std::vector<Predicate> literals, VornDag::Model model);  // raises its satisfiable outcome
  void (*lemma)(Run& run, const Refutation& r);  // adds the clauses of a whole-cube refutation
  void (*query)(Run& run, const std::vector<int>& blocking);  // the theory check of one model
  void (*loaded)(Run& run);    // runs once the formulas are loaded; nullptr: nothing
  bool (*nameTaken)(const std::string& name);  // "$" names to skip; nullptr: none
  bool silentSharing;          // the shared-symbol test prints no notice
  bool noStats;                // no statistics lines, also under the debug flag
  bool symmetricLeaves;        // a symmetric cut i reads lemma leaves by partition i alone
};
const Policy& policy();

// Makes a driver's policy the running one for its lifetime (the state, the
// failure places and the outcome the shared steps use), restoring the
// previous one on every way out.
struct Running {
  const Policy* previous;  // the policy that ran before
  explicit Running(const Policy& p);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

// One run of the driver `p`: its interpolants, or its satisfiable outcome.
std::vector<Predicate> run(const Policy& p, const std::vector<Predicate>& formulas, bool symmetric, bool integer);
// The theory clauses recorded in a driver's state, one list per formula.
std::vector<std::vector<Predicate>> theoryClausesOf(const DriverState& s);
// The same for any table from lemma clause to partition, over n partitions.
std::vector<std::vector<Predicate>> theoryClausesOf(int32_t n, const VornDag::PredicateOps::Table<int32_t>& lemmas);
// An internal match failure at a place of the default driver, named as the
// running driver names it.
VornFail::Fatal matchFailure(int line, int col);

// ---- Encoding (VornEncode.cpp)

// The next atom "$k" of the running driver's "$" counter.
Predicate freshVar();
// q for not q, otherwise not p.
Predicate litNot(Predicate p);
// q for not q, otherwise p.
Predicate litAtom(Predicate p);
// Definitional encoding of a list: a literal per element and the clauses.
std::pair<std::vector<Predicate>, std::vector<Predicate>> toCNFlist(const std::vector<Predicate>& l);
std::pair<Predicate, std::vector<Predicate>> toCNF(Predicate p);
// The atoms of p, each once, in reverse order of first occurrence.
std::vector<Predicate> listAtoms(Predicate p);
// True when no two formulas share a symbol; prints the notice at the first
// shared one when `notice`.
bool is_theory_disjoint(const std::vector<Predicate>& formulas, bool notice = true);
// The formula (or partition) each symbol seen so far was last given to.
// Symbols are the names of a formula's theory support (variables and
// function names); propositional atoms are none.
using SymbolOwners = std::unordered_map<std::string, int>;
// The first of `symbols` that `owners` gives to a formula other than k, with
// that formula.
std::optional<std::pair<std::string, int>> sharedSymbol(const SymbolOwners& owners,
                                                        const std::vector<std::string>& symbols, int k);
// Gives the symbols to formula k.
void giveSymbols(SymbolOwners& owners, const std::vector<std::string>& symbols, int k);
// Adds a clause in partition p, numbering its atoms; returns the clause id.
int addClause(Run& run, Predicate clause, int32_t p);
void addClauses(Run& run, const std::vector<Predicate>& clauses, int32_t p);
// The SAT variable of an atom, numbering it when new.
int32_t varOf(Predicate atom);

// The prefix chain of the formulas.
struct Chain {
  std::vector<std::vector<Predicate>> clauses;  // C0 ... Cn-1
  std::vector<Predicate> prefix;                // p0 ... pn-1
  std::vector<Predicate> inputs;                // atoms to mark as inputs
  Predicate goal;                               // not pn-1
};
Chain prefixChain(const std::vector<Predicate>& formulas);
// Loads the chain into the run's instance.
void setup(Run& run, const Chain& chain);

// ---- Lemma loop (VornLemmas.cpp)

// The cube of a model and the origin of each of its literals.
struct Cube {
  VornDag::PredicateOps::Table<Predicate> origin{251};  // cube literal -> blocking-clause literal it came from
  Predicate cube;                                      // conjunction node of the literals
};
// The cube of a model: the theory literals of its blocking clause, then the
// case-split literals (`splitLits`, or the default driver's from its
// case-split atoms when null), with negated inequalities rewritten.
Cube get_cube(Run& run, const std::vector<int>& blocking, const std::vector<Predicate>* splitLits = nullptr);
// The partition of a cube literal: that of its origin's atom.
int32_t partOf(Run& run, const Cube& c, Predicate x);
// The lemma literals of a refutation whose hypotheses are `clits`: the
// negated origins, in order; a missing origin or partition prints the
// literal and fails.
std::vector<Predicate> lemmaLiterals(Run& run, const Cube& c, const std::vector<Predicate>& clits);

// One model's blocking clause: lemma clauses, or SAT / SplitPart.
void queryClause(Run& run, const std::vector<int>& blocking);
void caseSplit(Run& run, Predicate atom, int32_t p);
// The default driver's lemma clauses of a whole-cube refutation.
void lemmaChain(Run& run, const Refutation& r);
VornDag::Model concretizeModel(const std::vector<std::pair<Expression, VornDag::Num>>& cex);

// How a driver writes the steps of a theory refutation as clauses.
struct StepClauses {
  std::function<Predicate(Predicate)> hypothesis;         // the literal a hypothesis stands for; may add a clause
  std::function<void(const std::vector<Predicate>&)> add;  // adds one clause, given as its literals
};
// Walks a refutation premises first, both premises of a contradiction
// included, and adds one clause per step: the step's derived literal follows
// from the literals its premises derive.  A root that derives a literal (an
// inequality restated as 0 <= -1, or a literal that contradicts itself),
// whatever its rule, adds the unit clause of its negation last.
void proofStepClauses(Proof root, const StepClauses& to);

// True when some expression of p is an if-then-else term.
bool holdsIte(Predicate p);

// p with every implication a -> b written as the disjunction of not a and b,
// as the encoding reads it; p itself when it holds no implication.
Predicate impliesAsOr(Predicate p);

}  // namespace Vorn
