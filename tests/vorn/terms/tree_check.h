// Shape checks for the persistent trees: search order, stored heights and
// the balance tolerance of 2, walked with an explicit stack.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "VornTree.h"

namespace tree_check {

// The stored height of every node is right, no two children differ in height
// by more than 2, and an in-order walk is strictly increasing under Ord.
template <class Ord, class K, class V>
::testing::AssertionResult well_formed(const VornTree::Tree<K, V>& t) {
  struct Frame {
    const VornTree::Node<K, V>* n;
    bool expanded;
  };
  std::vector<Frame> st;
  if (t) st.push_back({t.get(), false});
  while (!st.empty()) {
    Frame f = st.back();
    st.pop_back();
    if (f.expanded) continue;
    int hl = f.n->l ? f.n->l->h : 0, hr = f.n->r ? f.n->r->h : 0;
    if (f.n->h != 1 + (hl > hr ? hl : hr)) return ::testing::AssertionFailure() << "wrong height";
    if (hl - hr > 2 || hr - hl > 2) return ::testing::AssertionFailure() << "unbalanced: " << hl << " vs " << hr;
    if (f.n->l) st.push_back({f.n->l.get(), false});
    if (f.n->r) st.push_back({f.n->r.get(), false});
  }
  // in-order, iteratively
  std::vector<const VornTree::Node<K, V>*> spine;
  const VornTree::Node<K, V>* prev = nullptr;
  for (const VornTree::Node<K, V>* n = t.get(); n || !spine.empty();) {
    for (; n; n = n->l.get()) spine.push_back(n);
    n = spine.back();
    spine.pop_back();
    if (prev && Ord::compare(prev->k, n->k) >= 0) return ::testing::AssertionFailure() << "out of order";
    prev = n;
    n = n->r.get();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tree_check
