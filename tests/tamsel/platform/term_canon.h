// Canonical text of a term for tests: every compound in functional notation
// name(args) (lists too), variables as V0, V1, ... by first occurrence, so
// that a test states the structure and the sharing it expects without going
// through the printer under test.
#pragma once

#include "Print.h"
#include "Term.h"

#include <map>
#include <string>
#include <vector>

namespace canon_detail {
inline void walk(plat::Term t, std::map<plat::Term, int>& vars, std::string& out) {
  using namespace plat;
  // Explicit stack: deep terms appear in the tests.
  struct Item { Term t; const char* text; };
  std::vector<Item> todo{{t, nullptr}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (it.text) { out += it.text; continue; }
    Term x = deref(it.t);
    switch (tag_of(x)) {
      case Tag::Var: {
        auto v = vars.emplace(x, static_cast<int>(vars.size())).first;
        out += "V" + std::to_string(v->second);
        break;
      }
      case Tag::Atom: out += name_of(atom_of(x)); break;
      case Tag::Int: out += int_value(x).get_str(); break;
      case Tag::Float: out += float_text(float_value(x)); break;
      case Tag::Compound:
        out += name_of(atom_of(x));
        out += "(";
        todo.push_back({nullptr, ")"});
        for (std::size_t i = arity(x); i-- > 0;) {
          todo.push_back({arg(x, i), nullptr});
          if (i > 0) todo.push_back({nullptr, ","});
        }
        break;
    }
  }
}
}  // namespace canon_detail

inline std::string canon(plat::Term t) {
  std::map<plat::Term, int> vars;
  std::string out;
  canon_detail::walk(t, vars, out);
  return out;
}
