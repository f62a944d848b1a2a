// Parser of the query language.
//
// The grammar is LL(1) in prefix form: the first token of a formula or term
// decides its production, and only a name in term position needs one more
// token ("f(" and "f[" begin an application, anything else leaves a
// variable).  Nesting depth is controlled by the input, so the parser keeps
// its own stack of open productions instead of recursing: a formula nested a
// hundred thousand levels deep is read like any other.
//
// Nodes are built when a phrase is complete, children before parents, left to
// right through the file; node ids follow that order.  The position of a
// syntax error is the start of the most recently completed phrase (a formula
// or a term), given by its own line and column, also when the lexer has read
// on to a later line; before any phrase is complete it is the offending
// token's start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VornDag.h"
#include "VornFail.h"
#include "VornLex.h"

namespace VornParse {

// Numbered definitions, one table per kind; never cleared, so definitions of
// the query file stay visible while a later file (the states file) is read.
extern std::unordered_map<int32_t, VornDag::Predicate> pred_defs;
extern std::unordered_map<int32_t, VornDag::Expression> term_defs;

// The failure that ends reading after a syntax error or an undefined "@".
inline VornFail::Fatal parse_failure() { return VornFail::Fatal("Parse_error"); }

// A whole file: one or more formulas separated by ";", in file order.  A file
// that had a lexical error fails once it has been read completely.
std::vector<VornDag::Predicate> predlist(VornLex::LexBuf& lb);

// Two formulas separated by ";"; reading stops when the second is complete.
std::pair<VornDag::Predicate, VornDag::Predicate> pred2(VornLex::LexBuf& lb);

// One or more such pairs, one directly after the other, up to the end of input.
std::vector<std::pair<VornDag::Predicate, VornDag::Predicate>> pred2list(VornLex::LexBuf& lb);

// Reports `message` at `offset` of `text` (the start of the current phrase)
// and fails.
[[noreturn]] void parse_error(std::string_view text, int64_t offset, const std::string& message);

}  // namespace VornParse
