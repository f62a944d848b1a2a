// Symbol scopes: the hull of the formulas mentioning each versioned symbol,
// then each version stretched to the first formula of the next version.
//
// Only the `lo` of version 0 and the `hi` of every version change in the
// second pass, and a `hi` is set from the `lo` of the next version, which is
// never version 0; so the order in which the table is visited does not
// change the result.
#include "VornScopes.h"

#include <optional>

#include "Int31.h"
#include "VornFail.h"

namespace VornScopes {

std::pair<std::string, int32_t> split_ssa_id(const std::string& s) {
  size_t k = s.rfind('#');
  if (k == std::string::npos) throw VornFail::Fatal("Not_found");
  std::string digits = s.substr(k + 1);
  // The suffix is a decimal machine integer with an optional "-".
  size_t i = 0;
  bool negative = false;
  if (i < digits.size() && digits[i] == '-') {
    negative = true;
    i++;
  }
  if (i == digits.size()) throw VornFail::failure("int_of_string");
  int64_t v = 0;
  for (; i < digits.size(); i++) {
    if (digits[i] < '0' || digits[i] > '9') throw VornFail::failure("int_of_string");
    v = v * 10 + (digits[i] - '0');
    if (v > int64_t{Int31::max} + 1) throw VornFail::failure("int_of_string");
  }
  std::optional<int32_t> r = Int31::checked(negative ? -v : v);
  if (!r) throw VornFail::failure("int_of_string");
  return {s.substr(0, k), *r};
}

std::string make_ssa_id(const std::string& base, int32_t n) { return base + "#" + std::to_string(n); }

bool is_ssa_id(const std::string& s) { return s.find('#') != std::string::npos; }

PartitionRange& range_hash_find(RangeTable& table, const std::string& key) {
  return VornSplitProver2::range_hash_find(table, key);
}

void range_hash_join(RangeTable& table, const PartitionRange& range, const std::string& key) {
  VornSplitProver2::range_hash_join(table, key, range);
}

RangeTable build_range(const std::vector<Predicate>& formulas) {
  RangeTable table(251);
  int32_t k = 0;
  for (Predicate f : formulas) {
    for (const std::string& s : VornDag::PredicateOps::support(f))
      if (is_ssa_id(s)) VornScopes::range_join(VornScopes::range_hash_find(table, s), PartitionRange{k, k});
    k++;
  }
  return table;
}

RangeTable ssa_scopes(const std::vector<Predicate>& formulas) {
  int32_t n = static_cast<int32_t>(formulas.size());
  RangeTable table = build_range(formulas);
  for (auto& [s, r] : table) {
    auto [base, v] = split_ssa_id(s);
    if (v == 0) r.lo = 0;
    // The next version's number wraps like every machine integer.
    auto next = table.find(make_ssa_id(base, Int31::add_wrap(v, 1)));
    r.hi = next != table.end() ? next->second.lo : n - 1;
  }
  return table;
}

}  // namespace VornScopes
