// Older split prover: the first version of the partition-splitting prover.
//
// It runs the older split equality solver and the older split arithmetic side
// by side, exchanging facts through one first-in first-out queue as the
// newer prover does, but builds no proof object: its proofs are the lemma
// clauses the two solvers emit while they work.  A fact handed from one
// solver to the other keeps a producer that emits the clauses behind it; the
// producer runs at most once, the first time the fact is used as a premise.
// When the literals give no contradiction, the array axioms (and, without a
// fresh map, the index case splits) go out as clauses and `refute` answers
// false; the driver's next round sees them.
//
// Ranges are the newer prover's, except that every symbol, "&" names
// included, gets the hull of the partitions whose literals mention it.  A
// clause with an illegal literal moves to the highest partition of the meet
// of its symbols' ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VornDag.h"
#include "VornFreshMap.h"
#include "VornSplitArith.h"
#include "VornSplitEquality.h"
#include "VornSplitProver2.h"

namespace VornSplitProver {

using VornDag::Expression;
using VornDag::Predicate;

// The theories this prover runs.
namespace Arith = VornSplitArith;
namespace Equality = VornSplitEquality;

// The range record, its lattice and the range table are the newer prover's.
using VornSplitProver2::PartitionRange;
using VornSplitProver2::range_bottom;
using VornSplitProver2::range_hash_find;
using VornSplitProver2::range_hash_join;
using VornSplitProver2::range_join;
using VornSplitProver2::range_meet;
using VornSplitProver2::range_top;
using VornSplitProver2::RangeTable;
using VornSplitProver2::Cube;
using VornSplitProver2::Range;
using VornSplitProver2::get_range;
using VornSplitProver2::get_hi_range_of_list;
using VornSplitProver2::is_legal_expr;

// A new range table (251 buckets) joining into each symbol the partitions
// whose literals mention it.
RangeTable build_range(const Cube& cube);
// A negation of a legal literal, or an equality or inequality of legal sides;
// any other shape, true and false included, is a match failure.
bool is_legal_literal(int32_t N, Predicate p);

// emit(partition, clause): a lemma clause or axiom instance for the driver.
using Emit = std::function<void(int32_t partition, const std::vector<Predicate>& clause)>;

// True when the literals are inconsistent (the clauses proving it have been
// emitted), false otherwise.  Prints "starting refutation" on every call.
bool refute(const Cube& cube, int32_t N, const Emit& emit, VornFreshMap::FreshMap* fm,
            const Arith::LegalConsts& consts);

}  // namespace VornSplitProver
