// Incremental congruence closure over int node ids and int function ids.
//
// Nodes are atoms or applications func(args); asserted equalities are merged
// and every equality forced by congruence follows at once.  Nothing is ever
// undone.  Besides the union-find forest (`rep`, compressed on every lookup)
// each class keeps an explanation tree (`parent`), whose edges are the unions
// in the order they happened: an edge is created once, at the root of the
// absorbed class, stamped with the union counter and labelled by the pair
// whose merge caused it.  Edge times therefore strictly increase upwards, and
// the newest edge on the tree path between two equal nodes explains their
// equality in terms of strictly older facts.  The explanation tree is never
// compressed; explanations find the newest edge on a path through jump
// pointers (2^k-th ancestors), which stay valid because a node's ancestors
// above it never change, only grow at the top.  A class's union-find root is
// also the root of its explanation tree, and a union hangs one tree below the
// other's root, so the union-find paths carry depth offsets: a node's depth
// in its explanation tree is the sum of the offsets up to its root.
//
// Merges are processed last-in first-out, the class of the second node always
// joins the class of the first, and use lists may repeat an application: these
// fix the shape of the trees and so the proofs that callers read off them.
#pragma once

#include <utility>
#include <vector>

// The answer of `explainEqual`: the edge on the path between two equal nodes
// that was created last, oriented so that `a` lies on the first node's side.
struct EqualityExplanation {
  int kind;  // 0 asserted equality as asserted, 1 asserted equality reversed, 2 congruence
  int a;     // the member of the pair on the first node's side
  int b;     // the member of the pair on the second node's side
};

struct CongClos {
  using MergeFn = void (*)(void* user, int new_root, int absorbed_root);

  struct node {
    int rep;                // union-find parent; a class root is its own rep
    int parent;             // explanation-tree parent; own id until the class is absorbed
    int reason_a;           // merged pair behind the edge: the absorbing side ...
    int reason_b;           // ... and the absorbed side (both 0 before the edge exists)
    int time;               // union stamp of the edge (0 before it exists)
    int func;               // function-symbol id, -1 for an atom
    bool congruent;         // the edge came from congruence, not an asserted equality
    std::vector<int> args;  // argument node ids in order
    std::vector<int> uses;  // applications with an argument in this class (roots only; may repeat)
  };

  std::vector<node> nodes;                 // node id = index, in creation order
  std::vector<std::pair<int, int>> pending;  // merges still to do; the last pushed goes first
  int counter;                             // number of unions so far; stamps the next one
  MergeFn callback;                        // called after every union; null when unset
  void* user;                              // handed back to the callback unchanged
  std::vector<int> depth_off;              // explanation depth of a node minus that of its union-find parent
  std::vector<std::vector<int>> jumps;     // jumps[k][n]: 2^k-th explanation ancestor (k >= 1), -2 unknown

  void setMergeCallback(MergeFn fn, void* user);
  EqualityExplanation explainEqual(int x, int y);
  int getRep(int x);
  bool testEqual(int x, int y);
  CongClos();
  void checkCong(int a, int b);
  void grind(bool flag);
  void assertEqual(int a, int b);
  int newApplication(int func, const std::vector<int>& args);
  int newAtom();

  // Explanation-tree helpers for explainEqual.
  int jump(int n, int k);        // 2^k-th ancestor of n, or -1 above the root
  int depth(int n);              // number of explanation edges from n up to its root
  int lift(int n, int steps);    // the ancestor `steps` edges above n
};
