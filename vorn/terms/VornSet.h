// Persistent ordered sets with the two bound searches `lub` and `glb`.
//
// `Make<Ord>` gives the set operations over elements of type Ord::t ordered by
// Ord::compare; `Poly<T>` is the ready instance over the structural order of
// VornCompare.  The trees are the shared height-balanced trees of VornTree:
// every update returns a new set and leaves the old one valid.
#pragma once

#include "VornCompare.h"
#include "VornTree.h"

namespace VornSet {

template <class Ord>
using Make = VornTree::SetOps<Ord, VornTree::SetFlavor::Bounds>;

template <class T>
using Poly = Make<VornCompare::Poly<T>>;

}  // namespace VornSet
