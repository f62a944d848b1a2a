// Named-callback registry: a map from names to cells that are never freed,
// so a cell pointer held by a solver instance stays valid for the whole run.
#include "ml_alloc.h"

#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<std::string, std::unique_ptr<NamedCallback>>& registry() {
  static std::unordered_map<std::string, std::unique_ptr<NamedCallback>> cells;
  return cells;
}

}  // namespace

void register_named_callback(const std::string& name, std::function<int(int, int)> fn, const void* owner) {
  auto& cell = registry()[name];
  if (!cell) cell = std::make_unique<NamedCallback>(NamedCallback{name, {}, nullptr});
  cell->fn = std::move(fn);
  cell->owner = owner;
}

void withdraw_named_callback(const std::string& name, const void* owner) {
  auto it = registry().find(name);
  if (it == registry().end() || it->second->owner != owner) return;
  it->second->fn = nullptr;
  it->second->owner = nullptr;
}

NamedCallback* lookup_named_callback(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second.get();
}

int invoke_callback2(NamedCallback* f, int x, int y) {
  if (!f || !f->fn) return 0;
  // Call a copy: the function may register a replacement under its own name
  // while it runs, which must not destroy the running closure.
  std::function<int(int, int)> fn = f->fn;
  return fn(x, y);
}
