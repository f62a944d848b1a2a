// Failures of the prover and their one rendering.
//
// Every failure that ends a run of the prover is a `VornFail::Fatal`: a name
// ("Failure", "Not_found", "Sys_error", "Match_failure", an outcome of some
// module, ...) and its values already rendered as the text that follows the
// name.  The top level prints "Fatal error: exception " + render() on standard
// error and exits with status 2; code that expects a particular failure (for
// example a lookup that may miss) catches Fatal and tests the name.  Keeping one
// plain type instead of a hierarchy means a new failure needs no new class and
// the rendering cannot drift between places.  A failure in which the prover
// gives up on a question beyond what it decides, rather than meeting an
// error, is marked `undecided`, so that a caller can tell it without reading
// its text.
#pragma once

#include <exception>
#include <string>

namespace VornFail {

struct Fatal : std::exception {
  std::string name;  // the failure's name, e.g. "Failure"
  std::string args;  // its values as printed after the name, e.g. ("msg"); may be empty
  bool undecided = false;  // the prover gave up: the question is beyond what it decides

  Fatal(std::string n, std::string a = {}) : name(std::move(n)), args(std::move(a)) {}
  std::string render() const { return name + args; }
  const char* what() const noexcept override { return name.c_str(); }
  bool is(const char* n) const { return name == n; }
};

// A string literal as the failure texts print it: in double quotes, with
// quotes, backslashes and control characters escaped.
inline std::string quoted(const std::string& s) {
  static const char* hex = "0123456789";
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      case '\b': r += "\\b"; break;
      default:
        if (c < 32 || c >= 127) {
          r += '\\';
          r += hex[c / 100];
          r += hex[(c / 10) % 10];
          r += hex[c % 10];
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r + "\"";
}

inline Fatal failure(const std::string& msg) { return Fatal("Failure", "(" + quoted(msg) + ")"); }
inline Fatal invalid_argument(const std::string& msg) {
  return Fatal("Invalid_argument", "(" + quoted(msg) + ")");
}
inline Fatal sys_error(const std::string& msg) { return Fatal("Sys_error", "(" + quoted(msg) + ")"); }
inline Fatal not_found() { return Fatal("Not_found"); }
inline Fatal stack_overflow() { return Fatal("Stack_overflow"); }
inline Fatal out_of_memory() { return Fatal("Out_of_memory"); }
inline Fatal division_by_zero() { return Fatal("Division_by_zero"); }
// An unsupported case of a match: the source file without extension, line, column.
inline Fatal match_failure(const std::string& file, int line, int col) {
  return Fatal("Match_failure",
               "(" + quoted(file) + ", " + std::to_string(line) + ", " + std::to_string(col) + ")");
}
inline Fatal assert_failure(const std::string& file, int line, int col) {
  return Fatal("Assert_failure",
               "(" + quoted(file) + ", " + std::to_string(line) + ", " + std::to_string(col) + ")");
}

}  // namespace VornFail
