// Persistent ordered sets with `of_list`.
//
// The same operations as VornSet (without the bound searches), over the
// shared height-balanced trees of VornTree; `Poly<T>` is the ready instance
// over the structural order of VornCompare.  Every update returns a new set
// and leaves the old one valid.
#pragma once

#include "VornCompare.h"
#include "VornTree.h"

namespace VornPSet {

template <class Ord>
using Make = VornTree::SetOps<Ord, VornTree::SetFlavor::OfList>;

template <class T>
using Poly = Make<VornCompare::Poly<T>>;

}  // namespace VornPSet
