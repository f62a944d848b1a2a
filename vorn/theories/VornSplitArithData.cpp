// The legal-constant set as intervals.
#include "VornSplitArithData.h"

#include <algorithm>

#include "Int31.h"

namespace VornSplitArithData {

LegalConsts LegalConsts::of_list(std::initializer_list<int32_t> l) {
  LegalConsts s;
  for (int32_t x : l) s.add(x);
  return s;
}

LegalConsts LegalConsts::of_vector(const std::vector<int32_t>& l) {
  LegalConsts s;
  for (int32_t x : l) s.add(x);
  return s;
}

void LegalConsts::add_span(int64_t lo, int64_t hi) {
  // Clamping to the machine-integer bounds comes first, so a span lying wholly outside them leaves
  // the set unchanged through the lo > hi test.
  lo = std::max<int64_t>(lo, Int31::min);
  hi = std::min<int64_t>(hi, Int31::max);
  if (lo > hi) return;
  // Absorb every interval that overlaps or touches [lo, hi].
  auto first = std::lower_bound(spans.begin(), spans.end(), lo,
                                [](const std::pair<int32_t, int32_t>& s, int64_t v) { return int64_t{s.second} + 1 < v; });
  auto last = first;
  // Every span starting at or before hi + 1 is absorbed. For example, adding [4, 4] to [1, 3], [5,
  // 7] makes first point at [1, 3], since 3 + 1 < 4 fails, and both spans merge into [1, 7].
  while (last != spans.end() && int64_t{last->first} <= hi + 1) {
    lo = std::min<int64_t>(lo, last->first);
    hi = std::max<int64_t>(hi, last->second);
    ++last;
  }
  // The merged span is inserted where the absorbed ones were erased, which keeps the spans
  // ascending.
  auto at = spans.erase(first, last);
  spans.insert(at, {static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
}

bool LegalConsts::mem(int64_t v) const {
  auto it = std::upper_bound(spans.begin(), spans.end(), v,
                             [](int64_t x, const std::pair<int32_t, int32_t>& s) { return x < s.first; });
  // No span starts at or before v. Otherwise the span just before it is the only one that can hold
  // v.
  if (it == spans.begin()) return false;
  --it;
  return v <= it->second;
}

int64_t LegalConsts::cardinal() const {
  int64_t n = 0;
  // The sum is taken in 64 bits, since one span's size can exceed the int32_t range.
  for (const auto& [lo, hi] : spans) n += int64_t{hi} - lo + 1;
  return n;
}

std::vector<int32_t> LegalConsts::elements() const {
  std::vector<int32_t> r;
  for (const auto& [lo, hi] : spans)
    for (int64_t v = lo; v <= hi; v++) r.push_back(static_cast<int32_t>(v));
  return r;
}

}  // namespace VornSplitArithData
