// Congruence closure: union-find with explanation trees.
//
// Union is by direction, not by rank (the second node's class joins the
// first's), so a class's union-find path can be as long as the class; getRep
// therefore compresses iteratively.  Congruence candidates are found through
// use lists only: a new application is compared against the uses of its first
// argument's class, and a union compares every use of one side with every use
// of the other.  There is no signature table; pending merges of nodes that are
// already equal are simply skipped.
#include "congclos.h"

#include <cstddef>

CongClos::CongClos() : counter(0), callback(nullptr), user(nullptr) {}

void CongClos::setMergeCallback(MergeFn fn, void* u) {
  callback = fn;
  user = u;
}

int CongClos::getRep(int x) {
  int r = x;
  int total = 0;  // x's explanation depth
  while (nodes[r].rep != r) {
    total += depth_off[r];
    r = nodes[r].rep;
  }
  // Second pass: point every node on the path straight at the root; its
  // offset becomes its whole depth.
  while (nodes[x].rep != r) {
    int next = nodes[x].rep;
    int off = depth_off[x];
    nodes[x].rep = r;
    depth_off[x] = total;
    total -= off;
    x = next;
  }
  return r;
}

bool CongClos::testEqual(int x, int y) { return getRep(x) == getRep(y); }

void CongClos::checkCong(int a, int b) {
  if (nodes[a].func != nodes[b].func) return;
  if (nodes[a].args.size() != nodes[b].args.size()) return;
  for (std::size_t i = 0; i < nodes[a].args.size(); i++)
    if (getRep(nodes[a].args[i]) != getRep(nodes[b].args[i])) return;
  pending.emplace_back(a, b);
}

void CongClos::grind(bool flag) {
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    int ra = getRep(a), rb = getRep(b);
    if (ra == rb) continue;
    node& nb = nodes[rb];
    nb.rep = ra;
    depth_off[rb] = 1;  // rb was a root (depth 0) and now hangs below root ra
    nb.parent = ra;
    nb.reason_a = a;
    nb.reason_b = b;
    nb.time = counter;
    nb.congruent = flag;
    counter++;
    flag = true;  // only the first union of a call can be an asserted one
    // Every pair of uses across the two classes may have become congruent.
    // checkCong only pushes onto `pending`, so the use lists stay put.
    for (std::size_t i = 0; i < nodes[ra].uses.size(); i++)
      for (std::size_t j = 0; j < nodes[rb].uses.size(); j++) checkCong(nodes[ra].uses[i], nodes[rb].uses[j]);
    std::vector<int>& ua = nodes[ra].uses;
    std::vector<int>& ub = nodes[rb].uses;
    ua.insert(ua.end(), ub.begin(), ub.end());
    std::vector<int>().swap(ub);
    // The callback may query this instance; nothing above is held across it.
    if (callback) callback(user, ra, rb);
  }
}

void CongClos::assertEqual(int a, int b) {
  pending.emplace_back(a, b);
  grind(false);
}

int CongClos::newApplication(int func, const std::vector<int>& args) {
  int id = static_cast<int>(nodes.size());
  nodes.push_back(node{id, id, 0, 0, 0, func, false, args, {}});
  depth_off.push_back(0);
  for (int arg : args) nodes[getRep(arg)].uses.push_back(id);
  if (args.empty()) return id;
  // A congruent application shares its first argument's class, so that use
  // list holds every candidate.  checkCong never changes it.
  int r0 = getRep(args[0]);
  for (std::size_t i = 0; i < nodes[r0].uses.size(); i++) {
    int u = nodes[r0].uses[i];
    if (u != id) checkCong(u, id);
  }
  grind(true);
  return id;
}

int CongClos::newAtom() { return newApplication(-1, {}); }

int CongClos::jump(int n, int k) {
  if (k == 0) return nodes[n].parent == n ? -1 : nodes[n].parent;
  if (static_cast<int>(jumps.size()) <= k) jumps.resize(k + 1);
  if (jumps[k].size() < nodes.size()) jumps[k].resize(nodes.size(), -2);
  if (jumps[k][n] != -2) return jumps[k][n];
  // Only existing ancestors are cached: above a root one may appear later,
  // when the root's class is absorbed.  The recursion depth is at most k.
  int m = jump(n, k - 1);
  if (m < 0) return -1;
  int r = jump(m, k - 1);
  if (r < 0) return -1;
  jumps[k][n] = r;
  return r;
}

int CongClos::depth(int n) {
  int r = getRep(n);  // compresses n's path, so its offset is its depth
  return n == r ? 0 : depth_off[n];
}

int CongClos::lift(int n, int steps) {
  for (int k = 0; steps > 0; k++, steps >>= 1)
    if (steps & 1) n = jump(n, k);
  return n;
}

// The newest edge on the tree path between x and y.  Times strictly increase
// upwards, so that edge is the topmost one below the meeting point: the edge
// of the meeting point's child on x's side or on y's side, whichever is newer.
// This is the edge that a step-by-step climb (always moving the side whose
// edge is older) stops at.
EqualityExplanation CongClos::explainEqual(int x, int y) {
  int dx = depth(x), dy = depth(y);
  int cx = -1, cy = -1;  // children of the meeting point on x's and y's side
  int u = x, v = y;
  if (dx > dy) {
    u = lift(x, dx - dy - 1);
    if (nodes[u].parent == y) cx = u;
    else u = nodes[u].parent;
  } else if (dy > dx) {
    v = lift(y, dy - dx - 1);
    if (nodes[v].parent == x) cy = v;
    else v = nodes[v].parent;
  }
  if (cx < 0 && cy < 0) {
    int top = 0;
    for (int d = depth(u); (d >> (top + 1)) > 0;) top++;
    for (int k = top; k >= 0; k--) {
      int a = jump(u, k), b = jump(v, k);
      if (a != b) {
        u = a;
        v = b;
      }
    }
    cx = u;
    cy = v;
  }
  int n;
  if (cx >= 0 && cy >= 0) n = nodes[cx].time > nodes[cy].time ? cx : cy;
  else n = cx >= 0 ? cx : cy;
  int side = n == cy ? 0 : 1;
  const node& e = nodes[n];
  int kind = e.congruent ? 2 : side;
  if (side == 0) return {kind, e.reason_a, e.reason_b};
  return {kind, e.reason_b, e.reason_a};
}
