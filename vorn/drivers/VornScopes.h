// Symbol scopes of formulas in static single-assignment form.
//
// A versioned symbol is a name "base#N", N a decimal version.  Version v of
// a symbol is alive from the first formula that mentions it (from formula 0
// for version 0) up to the first formula that mentions version v + 1, or up
// to the last formula when no later version exists.  `ssa_scopes` computes
// that range for every versioned symbol of a formula list, as the range
// table the partition-splitting prover reads.  The range record and its
// lattice operations are the prover's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornSplitProver2.h"

namespace VornScopes {

using VornDag::Predicate;
using VornSplitProver2::PartitionRange;
using VornSplitProver2::RangeTable;

// The part before the last "#" and the number after it.  A name without "#"
// fails with Not_found, a suffix that is not an integer with "int_of_string".
std::pair<std::string, int32_t> split_ssa_id(const std::string& s);
// base, "#" and n in decimal.
std::string make_ssa_id(const std::string& base, int32_t n);
// s contains "#" anywhere.
bool is_ssa_id(const std::string& s);

using VornSplitProver2::range_bottom;  // the empty range, a fresh record each call
using VornSplitProver2::range_top;     // the full range, a fresh record each call
using VornSplitProver2::range_join;    // a := hull of a and b

// The record stored under key, a fresh empty one added when there is none.
PartitionRange& range_hash_find(RangeTable& table, const std::string& key);
// Joins range into the record of key.
void range_hash_join(RangeTable& table, const PartitionRange& range, const std::string& key);

// Each versioned symbol of the formulas -> the hull of the indices of the
// formulas that mention it.  Symbols without "#" get no entry.
RangeTable build_range(const std::vector<Predicate>& formulas);
// The scope of each versioned symbol of the formulas (see the top).
RangeTable ssa_scopes(const std::vector<Predicate>& formulas);

}  // namespace VornScopes
