// Stubs binding CongClos to the prover: thin forwarding, plus the routing of
// merge callbacks through the named-callback registry.
#include "ml_cong_intf.h"

#include "congclos.h"
#include "ml_alloc.h"

// Owned by the caller until ml_cong_destroy.
CongClos* ml_cong_instance_new() { return new CongClos(); }

int ml_cong_new_atom(CongClos* h) { return h->newAtom(); }

void ml_cong_assert_equal(CongClos* h, int a, int b) { h->assertEqual(a, b); }

bool ml_cong_test_equal(CongClos* h, int a, int b) { return h->testEqual(a, b); }

std::pair<int, std::pair<int, int>> ml_cong_explain_equal(CongClos* h, int x, int y) {
  EqualityExplanation e = h->explainEqual(x, y);
  return ml_pair(e.kind, ml_pair(e.a, e.b));
}

int ml_cong_rep(CongClos* h, int x) { return h->getRep(x); }

int ml_cong_new_application(CongClos* h, int func, const std::vector<int>& args) {
  return h->newApplication(func, args);
}

// Adapter to the MergeFn signature of CongClos: user is the registry cell, and the int result of
// the prover function is dropped.
void ml_cong_merge_callback(void* cell, int new_root, int absorbed_root) {
  invoke_callback2(static_cast<NamedCallback*>(cell), new_root, absorbed_root);
}

// Stores the cell, not the function, so merges call whatever is registered under name at that
// moment; an unregistered name gives a null cell, on which invoke_callback2 does nothing.
void ml_cong_set_merge_callback(CongClos* h, const std::string& name) {
  NamedCallback* cell = lookup_named_callback(name);
  h->setMergeCallback(ml_cong_merge_callback, cell);
}

void ml_cong_destroy(CongClos* h) { delete h; }
