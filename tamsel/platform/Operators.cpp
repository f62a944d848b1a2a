// The standard operator table.  Lookups go through a map keyed by atom id,
// built once on first use.  Declaration operators of program files (dynamic,
// public, mode, ...) are left out: queries hold no declarations, and a
// program variable of that name must read as a plain atom.
#include "Operators.h"

#include <unordered_map>

namespace plat {

namespace {

struct Table {
  std::unordered_map<std::uint32_t, OpDef> infix;   // infix definitions by atom id
  std::unordered_map<std::uint32_t, OpDef> prefix;  // prefix definitions by atom id
  Table() {
    auto in = [&](int p, OpType t, std::initializer_list<const char*> ns) {
      for (const char* n : ns) infix[intern(n).id] = OpDef{p, t};
    };
    auto pre = [&](int p, OpType t, std::initializer_list<const char*> ns) {
      for (const char* n : ns) prefix[intern(n).id] = OpDef{p, t};
    };
    in(1200, OpType::xfx, {":-", "-->"});
    pre(1200, OpType::fx, {":-", "?-"});
    in(1100, OpType::xfy, {";"});
    in(1050, OpType::xfy, {"->"});
    in(1000, OpType::xfy, {","});
    pre(900, OpType::fy, {"\\+"});
    in(700, OpType::xfx, {"=", "\\=", "==", "\\==", "@<", "@>", "@=<", "@>=", "=..", "is", "=:=", "=\\=", "<", ">",
                          "=<", ">="});
    in(200, OpType::xfy, {":"});
    in(500, OpType::yfx, {"+", "-", "/\\", "\\/"});
    in(400, OpType::yfx, {"*", "/", "//", "rem", "mod", "div", "<<", ">>"});
    in(200, OpType::xfx, {"**"});
    in(200, OpType::xfy, {"^"});
    pre(200, OpType::fy, {"-", "+", "\\"});
  }
};

const Table& table() {
  static Table t;
  return t;
}

OpDef find(const std::unordered_map<std::uint32_t, OpDef>& m, Atom a) {
  auto it = m.find(a.id);
  return it == m.end() ? OpDef{0, OpType::xfx} : it->second;
}

}  // namespace

OpDef infix_op(Atom name) { return find(table().infix, name); }
OpDef prefix_op(Atom name) { return find(table().prefix, name); }

int left_max(const OpDef& op) { return op.type == OpType::yfx ? op.priority : op.priority - 1; }

int right_max(const OpDef& op) {
  return (op.type == OpType::xfy || op.type == OpType::fy) ? op.priority : op.priority - 1;
}

}  // namespace plat
