// Small services that the solver stubs share: pair values for results that
// cross from native code to the prover, and the registry of prover functions
// that native code calls back by name.
//
// The registry keeps one cell per name for the whole run.  Registering under
// a name that is already taken replaces the function held in that cell, and a
// solver instance keeps the cell, not the function: every instance that was
// given the name calls the function registered last, also one set up before
// that registration.  A registration may name an owner; when the owner goes
// away it withdraws its function (only if the cell still holds it), so the
// cell never routes to something that no longer exists.  Invoking an empty
// cell, or no cell at all, does nothing and answers 0.
#pragma once

#include <functional>
#include <string>
#include <utility>

// A prover function of two ints, held under a name.
struct NamedCallback {
  std::string name;                // the registered name
  std::function<int(int, int)> fn;  // the function registered last; empty once withdrawn
  const void* owner;               // who registered fn (null: nobody in particular)
};

// A pair value (a, b) for results handed from native code to the prover.
template <class A, class B>
std::pair<A, B> ml_pair(A a, B b) {
  return std::pair<A, B>(std::move(a), std::move(b));
}

// Registers fn under name, replacing the function of an existing cell.
void register_named_callback(const std::string& name, std::function<int(int, int)> fn,
                             const void* owner = nullptr);

// Empties the cell of name if its function was registered by owner.
void withdraw_named_callback(const std::string& name, const void* owner);

// The cell of name, or null when nothing was ever registered under it.
// Cells live until the process ends.
NamedCallback* lookup_named_callback(const std::string& name);

// Calls the function held in cell f with (x, y) and returns its result.
int invoke_callback2(NamedCallback* f, int x, int y);
