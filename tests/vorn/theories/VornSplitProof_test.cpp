// Split proofs: constructors, clause emission (absorption, memo per context,
// the root always emitted), interpolation judged by z3 on proofs built by
// hand and from random partitioned cubes, hypothesis collection, rewriting,
// bad partition numbers and a 100,000-link chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Int31.h"
#include "VornDebug.h"
#include "VornSplitProof.h"
#include "dag_smt.h"
#include "dag_terms.h"
#include "failure_text.h"
#include "small_stack.h"
#include "z3_itp.h"
#include "z3_run.h"

using namespace VornSplitProof;
using VornDag::Predicate;
using VornDag::PredKind;

namespace {

using dagterms::atom;
using dagterms::eqv;
using dagterms::leqv;
Predicate neg(Predicate p) { return VornDag::pNot(p); }

using Clause = std::pair<int32_t, std::vector<Predicate>>;

// Emits into a list; skips nothing unless told.
struct Recorder {
  std::vector<Clause> clauses;
  Emit emit() {
    return [this](int32_t k, const std::vector<Predicate>& c) { clauses.push_back({k, c}); };
  }
};
const CanSkip never = [](const std::vector<Predicate>&, int32_t, int32_t) { return false; };

}  // namespace

TEST(SplitProof, ConstructorsAndSmallHelpers) {
  Predicate a = atom("a"), b = atom("b"), c = atom("c"), d = atom("d");
  SplitProof h = make_hyp(a, 3);
  EXPECT_TRUE(h.is_hyp());
  EXPECT_EQ(conseq_of_proof(h), a);
  EXPECT_EQ(partition(h), 3);
  int32_t id = counter();
  SplitProof d1 = make_deduc({h, h}, b, 1);
  SplitProof d2 = make_deduc({d1}, c, 2);
  EXPECT_EQ(d1.id(), id);
  EXPECT_EQ(d2.id(), id + 1);
  EXPECT_EQ(counter(), id + 2);
  EXPECT_EQ(conseq_of_proof(d2), c);
  EXPECT_EQ(partition(d2), 2);
  EXPECT_EQ(d2.premises()[0], d1);  // shared, not copied
  Predicate na = neg(a), nna = neg(na);
  EXPECT_EQ(neg_lit(a), na);
  EXPECT_EQ(neg_lit(na), a);
  EXPECT_EQ(neg_lit(nna), na);
  EXPECT_EQ(merge_lists({{a, b}, {b, c, a}, {}, {d, d}}), (std::vector<Predicate>{a, b, c, d}));
}

TEST(SplitProof, EmissionAbsorbsDeductionsOfTheParentsPartition) {
  Predicate ab = eqv("a", "b"), bc = eqv("b", "c"), ac = eqv("a", "c"), cd = eqv("c", "d"),
            ad = eqv("a", "d");
  Predicate nad = neg(ad), nab = neg(ab), nbc = neg(bc), ncd = neg(cd);
  SplitProof h_ab = make_hyp(ab, 0), h_bc = make_hyp(bc, 0), h_cd = make_hyp(cd, 1),
             h_nad = make_hyp(nad, 1);

  // Everything in one partition: one clause, the root's, over all hypotheses.
  Predicate nac = neg(ac);
  SplitProof t1 = make_deduc({h_ab, h_bc}, ac, 0);
  SplitProof one = make_deduc({t1, make_hyp(nac, 0)}, VornDag::pFalse(), 0);
  Recorder r1;
  split_proof(one, never, r1.emit());
  EXPECT_EQ(r1.clauses, (std::vector<Clause>{{0, {nab, nbc, ac}}}));

  // Across partitions: the deduction of partition 0 under a parent of
  // partition 1 is emitted, its parent takes it as one literal.  With the
  // hypotheses, each reached hypothesis is a unit first.
  SplitProof t2 = make_deduc({t1, h_cd}, ad, 1);
  SplitProof root = make_deduc({t2, h_nad}, VornDag::pFalse(), 1);
  Recorder r2;
  split_proof_int(true, root, never, r2.emit());
  EXPECT_EQ(r2.clauses, (std::vector<Clause>{{0, {ab}},
                                              {0, {bc}},
                                              {0, {ac, nab, nbc}},
                                              {1, {cd}},
                                              {1, {nad}},
                                              {1, {nac, ncd, ad}}}));
}

TEST(SplitProof, SharedDeductionIsEmittedOncePerContext) {
  Predicate x = atom("x"), y = atom("y"), z = atom("z"), w = atom("w");
  SplitProof d = make_deduc({make_hyp(x, 2)}, y, 2);
  SplitProof in0 = make_deduc({d, d}, z, 0);            // d twice in context 0
  SplitProof root = make_deduc({in0, d, d}, w, 1);      // and in context 1
  Predicate nx = neg(x), ny = neg(y), nz = neg(z);
  Recorder r;
  split_proof(root, never, r.emit());
  int d_clauses = 0;
  for (const Clause& c : r.clauses)
    if (c.second.front() == y) {
      ++d_clauses;
      EXPECT_EQ(c, (Clause{2, {y, nx}}));
    }
  EXPECT_EQ(d_clauses, 2);
  // The duplicate premise shows once in the parents' clauses.
  EXPECT_EQ(r.clauses.back(), (Clause{1, {w, nz, ny}}));
}

TEST(SplitProof, SkipTestIsAskedOnlyAcrossPartitionsAndNeverForTheRoot) {
  // A root whose frontier has no symbols must still be emitted (the split
  // prover's skip test absorbs symbol-free frontiers): F0 = 1 <= 0 refutes
  // itself.
  VornDag::Expression one = dagterms::num(1), zero = dagterms::num(0);
  Predicate le = VornDag::pLeq(one, zero);
  Predicate xx = eqv("x", "x");
  SplitProof inner = make_deduc({make_hyp(le, 0)}, VornDag::pFalse(), 1);
  SplitProof root = make_deduc({inner, make_hyp(xx, 1)}, VornDag::pFalse(), 0);
  struct Ask {
    std::vector<Predicate> frontier;
    int32_t k, c;
  };
  std::vector<Ask> asked;
  CanSkip no_symbols = [&](const std::vector<Predicate>& f, int32_t k, int32_t c) {
    asked.push_back({f, k, c});
    for (Predicate p : f)
      if (!VornDag::PredicateOps::support(p).empty()) return false;
    return true;
  };
  Recorder r;
  split_proof(root, no_symbols, r.emit());
  ASSERT_EQ(asked.size(), 1u);  // the inner deduction only
  EXPECT_EQ(asked[0].frontier, std::vector<Predicate>{le});
  EXPECT_EQ(asked[0].k, 1);
  EXPECT_EQ(asked[0].c, 0);
  Predicate nle = neg(le), nxx = neg(xx);
  EXPECT_EQ(r.clauses, (std::vector<Clause>{{0, {nle, nxx}}}));

  // Skipping everything still leaves the root's clause.
  Recorder all;
  split_proof(root, [](const std::vector<Predicate>&, int32_t, int32_t) { return true; }, all.emit());
  EXPECT_EQ(all.clauses, (std::vector<Clause>{{0, {nle, nxx}}}));
  // The refutation of the two formulas interpolates to false.
  std::vector<Predicate> itps = interpolate(2, root);
  ASSERT_EQ(itps.size(), 1u);
  EXPECT_EQ(z3itp::checkSequence({le, xx}, itps), "");
}

TEST(SplitProof, InterpolantsOfAProofBuiltByHand) {
  // a = b in F0, b = c in F1, not (a = c) in F2: a spans all three formulas,
  // so a = c is deduced in F1.
  Predicate ab = eqv("a", "b"), bc = eqv("b", "c"), ac = eqv("a", "c");
  Predicate nac = neg(ac);
  SplitProof d = make_deduc({make_hyp(ab, 0), make_hyp(bc, 1)}, ac, 1);
  SplitProof root = make_deduc({d, make_hyp(nac, 2)}, VornDag::pFalse(), 2);
  std::vector<Predicate> itps = interpolate(3, root);
  EXPECT_EQ(z3itp::checkSequence({ab, bc, nac}, itps), "");

  // One formula: nothing to return, but the refutation is still checked.
  Predicate nab = neg(ab);
  SplitProof self = make_deduc({make_hyp(ab, 0), make_hyp(nab, 0)}, VornDag::pFalse(), 0);
  EXPECT_TRUE(interpolate(1, self).empty());
  SplitProof not_false = make_deduc({make_hyp(ab, 0)}, bc, 0);
  EXPECT_EQ(failure_of([&] { interpolate(1, not_false); }),
            "Failure(\"bad proof in vornSplitProof.interpolate!\")");
  EXPECT_EQ(failure_of([&] { interpolate(2, not_false); }),
            "Failure(\"bad proof in vornSplitProof.interpolate!\")");
}

TEST(SplitProof, DebugTraceOfInterpolation) {
  Predicate p = atom("p");
  Predicate np = neg(p);
  SplitProof root = make_deduc({make_hyp(p, 0), make_hyp(np, 1)}, VornDag::pFalse(), 1);
  VornDebug::flag = true;
  testing::internal::CaptureStdout();
  interpolate(2, root);
  std::string out = testing::internal::GetCapturedStdout();
  VornDebug::flag = false;
  std::vector<std::string> lines;
  for (size_t s = 0, e; s < out.size(); s = e + 1) {
    e = out.find('\n', s);
    if (e == std::string::npos) e = out.size();
    lines.push_back(out.substr(s, e - s));
  }
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "generating interpolant");
  EXPECT_EQ(lines[1].rfind("ded 0: ", 0), 0u);  // the hypothesis p
  EXPECT_EQ(lines[2].rfind("ded 1: ", 0), 0u);  // the hypothesis not p
  EXPECT_EQ(lines[3].rfind("ded 1: ", 0), 0u);  // the root
  // Silent without the flag.
  testing::internal::CaptureStdout();
  interpolate(2, root);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SplitProof, PartitionsOutsideTheFormulasAreRefused) {
  // A deduction about terms without symbols may carry the smallest machine
  // integer as its partition; handing it to the interpolation is a clear
  // failure, never a table access out of range.
  Predicate p = atom("p");
  Predicate np = neg(p);
  for (int32_t bad : {Int31::min, -1, 2, Int31::max}) {
    SCOPED_TRACE(bad);
    SplitProof ded = make_deduc({make_hyp(p, 0)}, p, bad);
    SplitProof root = make_deduc({ded, make_hyp(np, 1)}, VornDag::pFalse(), 1);
    std::string f = failure_of([&] { interpolate(2, root); });
    EXPECT_EQ(f.rfind("Invalid_argument(\"VornBoolean.addClause:", 0), 0u) << f;
  }
  SplitProof ok = make_deduc({make_hyp(p, 0), make_hyp(np, 0)}, VornDag::pFalse(), 0);
  EXPECT_EQ(failure_of([&] { interpolate(0, ok); }).rfind("Invalid_argument(\"VornSplitProof.interpolate", 0),
            0u);
}

namespace {

// A chain from g through x1, x2, ... whose links (g or xj) = x(j+1) or <=
// lie in the given partitions, with the negation of the chain's conclusion in
// the partition of the last link.  The split proof deduces "g rel x(j+1)" in
// the partition of link j from the previous conclusion and the link.
struct Chain {
  std::vector<std::vector<Predicate>> lits;  // literals of each formula
  std::vector<Predicate> facts;              // facts[j]: g rel x(j+1)
  SplitProof proof;
  std::vector<Predicate> formulas() const {
    std::vector<Predicate> fs;
    for (const auto& l : lits) {
      Predicate f = VornDag::pAnd(l);
      fs.push_back(f);
    }
    return fs;
  }
};

std::string xname(size_t j) { return j == 0 ? "g" : "x" + std::to_string(j); }

template <class Rng>
Chain chain(int n, const std::vector<int>& parts, Rng* rng, bool with_leq) {
  Chain c;
  c.lits.resize(static_cast<size_t>(n));
  SplitProof prev;
  bool any_leq = false;
  for (size_t j = 0; j < parts.size(); ++j) {
    bool leq = with_leq && rng && (*rng)() % 3 == 0;
    any_leq = any_leq || leq;
    Predicate link = leq ? leqv(xname(j), xname(j + 1)) : eqv(xname(j), xname(j + 1));
    int32_t k = parts[j];
    c.lits[static_cast<size_t>(k)].push_back(link);
    SplitProof h = make_hyp(link, k);
    if (j == 0) {
      c.facts.push_back(link);
      prev = h;
      continue;
    }
    Predicate fact = any_leq ? leqv("g", xname(j + 1)) : eqv("g", xname(j + 1));
    c.facts.push_back(fact);
    std::vector<SplitProof> prems{prev, h};
    if (rng) {
      if ((*rng)() % 2) std::swap(prems[0], prems[1]);
      if ((*rng)() % 4 == 0) prems.push_back(prev);  // a repeated premise
      if ((*rng)() % 4 == 0) {
        // a detour: the previous fact restated in this partition first
        SplitProof again = make_deduc({prev}, c.facts[j - 1], k);
        prems.push_back(again);
      }
    }
    prev = make_deduc(std::move(prems), fact, k);
  }
  int32_t last = parts.back();
  Predicate goal = neg(c.facts.back());
  c.lits[static_cast<size_t>(last)].push_back(goal);
  SplitProof hg = make_hyp(goal, last);
  c.proof = make_deduc({prev, hg}, VornDag::pFalse(), last);
  return c;
}

}  // namespace

TEST(SplitProof, InterpolantsOfRandomPartitionedCubes) {
  std::mt19937 rng(1214);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    int n = 2 + static_cast<int>(rng() % 4);
    int len = 1 + static_cast<int>(rng() % 10);
    std::vector<int> parts;
    for (int j = 0; j < len; ++j) parts.push_back(static_cast<int>(rng() % n));
    std::sort(parts.begin(), parts.end());
    if (rng() % 2)
      for (int& k : parts) k = n - 1 - k;
    Chain c = chain(n, parts, &rng, true);
    // Literals the proof does not use, over each formula's own symbols.
    for (int i = 0; i < n; ++i)
      if (rng() % 2) c.lits[static_cast<size_t>(i)].push_back(eqv("y" + std::to_string(i), "z" + std::to_string(i)));
    std::vector<Predicate> itps = interpolate(n, c.proof);
    EXPECT_EQ(z3itp::checkSequence(c.formulas(), itps), "");
  }
}

TEST(SplitProof, GatherHypsListsEachLiteralOnceInReverseDiscoveryOrder) {
  Predicate a = atom("a"), b = atom("b"), c = atom("c");
  SplitProof shared = make_deduc({make_hyp(a, 0), make_hyp(b, 1), make_hyp(a, 1)}, c, 1);
  SplitProof root = make_deduc({shared, make_hyp(c, 2), shared, make_hyp(b, 0)}, VornDag::pFalse(), 2);
  EXPECT_EQ(gather_hyps(root),
            (std::vector<std::pair<Predicate, int32_t>>{{c, 2}, {b, 1}, {a, 0}}));
  EXPECT_EQ(gather_hyps(make_hyp(a, 4)), (std::vector<std::pair<Predicate, int32_t>>{{a, 4}}));
}

TEST(SplitProof, ImproveProofFoldsOrRestatesDeductions) {
  Predicate a = atom("a"), b = atom("b"), c = atom("c");
  SplitProof ha = make_hyp(a, 0), hb = make_hyp(b, 0);
  SplitProof d = make_deduc({ha, hb}, c, 0);
  SplitProof root = make_deduc({d, d}, VornDag::pFalse(), 1);
  // Folded: the root rests on the hypotheses directly.
  SplitProof folded = improve_proof(root, [](const std::vector<Predicate>&, int32_t, int32_t) { return true; });
  ASSERT_FALSE(folded.is_hyp());
  EXPECT_EQ(folded.partition(), 1);
  EXPECT_EQ(folded.conseq(), VornDag::pFalse());
  ASSERT_EQ(folded.premises().size(), 4u);
  EXPECT_EQ(folded.premises()[0], ha);
  EXPECT_EQ(folded.premises()[3], hb);
  // Kept apart: d is restated in its parent's partition, once for both uses.
  std::vector<std::pair<std::vector<Predicate>, int32_t>> asked;
  SplitProof kept = improve_proof(root, [&](const std::vector<Predicate>& cs, int32_t k, int32_t ctx) {
    asked.push_back({cs, k});
    EXPECT_EQ(ctx, 1);
    return false;
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, (std::vector<Predicate>{a, b}));
  ASSERT_EQ(kept.premises().size(), 2u);
  EXPECT_EQ(kept.premises()[0], kept.premises()[1]);
  EXPECT_EQ(kept.premises()[0].conseq(), c);
  EXPECT_EQ(kept.premises()[0].partition(), 1);
  EXPECT_EQ(kept.partition(), 1);
}

TEST(SplitProof, HundredThousandLinkChainAcrossPartitions) {
  const int links = 100000;
  // Four formulas of 25,000 links each: the interpolant at each cut is the
  // chain's conclusion at the border, g = x(border), over those two symbols.
  std::vector<int> parts;
  for (int j = 0; j < links; ++j) parts.push_back(j / (links / 4));
  Chain c = chain<std::mt19937>(4, parts, nullptr, false);
  std::vector<Predicate> itps = interpolate(4, c.proof);
  ASSERT_EQ(itps.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    Predicate border = c.facts[(i + 1) * (links / 4) - 1];
    std::vector<std::pair<Predicate, bool>> q{{itps[i], false}, {border, false}};
    dagsmt::Symbols s;
    s.add(itps[i]);
    s.add(border);
    EXPECT_EQ(s.vars.size(), 2u) << VornDag::string_of_predicate(itps[i]);
    // Equivalent to the border fact.
    Predicate iff1 = VornDag::pImplies(itps[i], border);
    Predicate iff2 = VornDag::pImplies(border, itps[i]);
    Predicate both = VornDag::pAnd({iff1, iff2});
    EXPECT_EQ(z3test::check(s.declarations() + dagsmt::assert_all({{both, true}}) + "(check-sat)\n"), "unsat");
  }
  EXPECT_EQ(gather_hyps(c.proof).size(), static_cast<size_t>(links + 1));
  Recorder r;
  split_proof(c.proof, never, r.emit());
  EXPECT_EQ(r.clauses.size(), 4u);  // one per border, and the root
  SplitProof improved = improve_proof(c.proof, [](const std::vector<Predicate>&, int32_t, int32_t) { return false; });
  EXPECT_EQ(improved.conseq(), VornDag::pFalse());

  // Links alternating between two formulas: every deduction is its own clause
  // and the propositional proof is as deep as the chain.
  std::vector<int> alternating;
  for (int j = 0; j < links; ++j) alternating.push_back(j % 2);
  Chain alt = chain<std::mt19937>(2, alternating, nullptr, false);
  std::vector<Predicate> itps2 = interpolate(2, alt.proof);
  ASSERT_EQ(itps2.size(), 1u);
}

TEST(SplitProof, HundredThousandLinksAbsorbedInOnePartition) {
  // Every deduction lies in the partition of its parent, so each is absorbed
  // into the next and the frontiers nest as deep as the chain; the walk, the
  // root's clause and freeing the frontiers must all do without recursion.
  smallstack::run([] {
    const int links = 100000;
    std::vector<int> parts(links, 0);
    Chain c = chain<std::mt19937>(1, parts, nullptr, false);
    Recorder r;
    split_proof(c.proof, never, r.emit());
    ASSERT_EQ(r.clauses.size(), 1u);
    EXPECT_EQ(r.clauses[0].first, 0);
    // The root's clause: the negation of every hypothesis, each once.
    EXPECT_EQ(r.clauses[0].second.size(), static_cast<size_t>(links + 1));
    std::vector<Predicate> itps = interpolate(2, c.proof);
    ASSERT_EQ(itps.size(), 1u);
    EXPECT_EQ(itps[0], VornDag::pFalse());
  });
}
