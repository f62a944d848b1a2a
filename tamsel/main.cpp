// The loop keeps no state of its own between queries: the stop mode is fixed
// at the start, and the flags and stopwatches live in the global store.  So
// each turn of the loop can take a trail mark and a heap mark before reading,
// and cut both back after the answer; whatever the answer did to bindings,
// the constraint store or the heap is gone before the next term is read.
//
// Answers are written to the output as they are made and flushed after each
// query, so a program that drives tamsel through a pipe sees every answer
// before it sends the next query.  Errors travel as exceptions: the reader's
// and the answers' error terms as plat::TermException, everything else as a
// standard exception, which is given an error term of its own so that it
// prints like the others.
//
// Memory exhaustion (std::bad_alloc) anywhere in a turn of the loop is
// answered like the other errors of its place, with the error term
// resource_error(memory), and the loop goes on: the unwinding frees what
// the query held, and the trail and heap are cut back as after any answer.
// That line is written from fixed text, since making its term or its text
// may itself need memory.  Exhaustion during start-up is a failed start:
// one line on standard error and status 1.
#include "main.h"

#include <gmp.h>

#include "GlobalStore.h"
#include "Print.h"
#include "Reader.h"
#include "Trail.h"
#include "liuif.h"
#include "profiling.h"
#include "uf_printing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>

namespace tamsel {

namespace {

using namespace plat;

// The stopwatches of the uninterpreted-function layer, in registration order.
const ProfileEntry kLiuifStopwatches[] = {
    {"tamuf_total", "liuif total time"},
    {"tamuf_split", "liuif split axiom instances"},
    {"tamuf_split_parsing", "liuif split axiom instances parsing"},
    {"tamuf_inst", "liuif find applied axiom instances"},
};

const ProfileEntry kQueryCounter[] = {{"tamuf_queries", "liuif queries"}};

Atom key(const char* name) { return intern(name); }

// Standard output refused a write or a flush: the answers are lost, so the
// run ends, and says so on standard error.
struct OutputFailed {
  int err;  // the system's error number
};

// Raises OutputFailed when out has refused output.  Every answer is flushed
// right after it is written, so this is asked after each query; errno still
// holds the failed write's error then.
void check_output(const std::ostream& out) {
  if (out.fail()) throw OutputFailed{errno ? errno : EIO};
}

// The error term of the exception being handled, memory exhaustion aside
// (see write_current_error).  Must be called inside a catch block.
Term current_error_term() {
  try {
    throw;
  } catch (const TermException& e) {
    return e.term;
  } catch (const std::exception& e) {
    return mk_compound("system_error", {mk_atom(e.what())});
  } catch (...) {
    return mk_compound("system_error", {mk_atom("unknown")});
  }
}

// Whether the exception being handled is memory exhaustion.  Must be called
// inside a catch block.
bool out_of_memory() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Writes prefix, the error term being handled in print form (inside
// error(...) when in_error), and a newline.  Must be called inside a catch
// block.  For memory exhaustion, also when making the line runs out of
// memory, the term is resource_error(memory), written from fixed text.
void write_current_error(std::ostream& out, const char* prefix, bool in_error = false) {
  if (!out_of_memory()) {
    try {
      Term e = current_error_term();
      std::string line = format("~p\n", {in_error ? mk_compound(atoms::error, {e}) : e});
      out << prefix << line;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  out << prefix << (in_error ? "error(resource_error(memory))\n" : "resource_error(memory)\n");
}

// Whether the exception being handled is the term satisfiable_input.  Must
// be called inside a catch block; it compares names, so needs no memory.
bool satisfiable_input_raised() {
  try {
    throw;
  } catch (const TermException& e) {
    Term t = deref(e.term);
    return is_atom(t) && name_of(atom_of(t)) == "satisfiable_input";
  } catch (...) {
    return false;
  }
}

// A flag of scope user counts as set only when its value is exactly 1.
bool flag_set(const char* name) {
  std::optional<Term> v = store_get(Scope::user, key(name));
  return v && is_int(*v) && int_value(*v) == 1;
}

void set_flag(const char* name) { store_put(Scope::user, key(name), mk_int(1L)); }

void clear_flag(const char* name) {
  if (flag_set(name)) store_delete(Scope::user, key(name));
}

Next after_bad_input(const LoopConfig& cfg) { return cfg.stop_mode ? Next::stop : Next::read_on; }

// sat(F) and unsat(F): the same question, answered by whether F is refuted.
Next answer_unsat(Term f, const LoopConfig& cfg) {
  std::ostream& out = *cfg.out;
  try {
    out << (unsat_liuif(f) ? "unsat\n" : "sat\n");
  } catch (...) {
    write_current_error(out, "");
    out.flush();
    return after_bad_input(cfg);
  }
  out.flush();
  return Next::read_on;
}

// interpolate(A, B): counted always, timed only when it is answered.
Next answer_interpolate(Term a, Term b, const LoopConfig& cfg) {
  std::ostream& out = *cfg.out;
  std::int64_t start = startwatch();
  try {
    statcount("tamuf_queries");
    std::optional<Term> i = interpolate_liuif(a, b, out);
    if (!i) return Next::read_on;  // no interpolant found: nothing to say
    out << format("Interpolant: ~p\n", {*i});
    // An interpolant without a token form ends the answer like a failed
    // computation: the line above stays, nothing more is written.
    if (flag_set("print_interpolant_ast") && !print_interpolant(*i, out)) return Next::read_on;
  } catch (...) {
    if (!satisfiable_input_raised()) {
      write_current_error(out, "unknown_exception ");
      out.flush();
      return after_bad_input(cfg);
    }
    out << "satisfiable_input\n";
  }
  out.flush();
  try {
    stopwatch("tamuf_total", start);
  } catch (const std::bad_alloc&) {
    // The answer is out: a charge that finds no memory is left out of the
    // report rather than followed by a second answer.
  }
  return Next::read_on;
}

// One turn of the loop: read a term and answer it.
Next read_and_answer(ReadSource& src, const LoopConfig& cfg) {
  // A read error, memory exhaustion included, is printed inside error(...).
  auto bad_read = [&] {
    write_current_error(*cfg.out, "", true);
    cfg.out->flush();
    return after_bad_input(cfg);
  };
  Term t;
  try {
    t = read_term(src);
  } catch (const TermException&) {
    return bad_read();
  } catch (const std::bad_alloc&) {
    return bad_read();
  }
  try {
    return dispatch_query(t, cfg);
  } catch (const std::bad_alloc&) {
    // Out of memory in a query without an error answer of its own (a flag).
    write_current_error(*cfg.out, "");
    cfg.out->flush();
    return after_bad_input(cfg);
  }
}

// The state of the global store before the entry runs: the tam stopwatches,
// then the liuif ones, and the two symbol counters at 1.
void init_start_state() {
  init_tam_profiling();
  init_stopwatch(kLiuifStopwatches);
  store_put(Scope::user, key("next_skolem_counter"), mk_int(1L));
  store_put(Scope::user, key("next_array_symbol_counter"), mk_int(1L));
}

}  // namespace

Next dispatch_query(Term t, const LoopConfig& cfg) {
  std::ostream& out = *cfg.out;
  if (is_functor(t, intern("sat"), 1) || is_functor(t, intern("unsat"), 1)) return answer_unsat(arg(t, 0), cfg);
  if (is_functor(t, intern("interpolate"), 2)) return answer_interpolate(arg(t, 0), arg(t, 1), cfg);
  if (is_atom(t, intern("print_interpolant_ast"))) {
    set_flag("print_interpolant_ast");
    return Next::read_on;
  }
  if (is_atom(t, intern("no_print_interpolant_ast"))) {
    clear_flag("print_interpolant_ast");
    return Next::read_on;
  }
  if (is_atom(t, intern("print_instances"))) {
    set_flag("print_instances");
    return Next::read_on;
  }
  if (is_atom(t, intern("no_print_instances"))) {
    clear_flag("print_instances");
    return Next::read_on;
  }
  if (is_atom(t, intern("exit"))) {
    try {
      print_statcounter(out);
      print_stopwatch(out);
    } catch (const std::bad_alloc&) {
      // The report is cut short; the run still ends, as asked.
      write_current_error(out, "");
    }
    out.flush();
    return Next::stop;
  }
  out << "input_error\n";
  out.flush();
  if (is_atom(t, atoms::end_of_file)) return Next::stop;
  return after_bad_input(cfg);
}

void select_action(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  const LoopConfig cfg{std::find(args.begin(), args.end(), stop_on_bad_input) != args.end(), &out};
  init_tam_profiling();
  ReadSource src{in, {}, 1};
  for (;;) {
    const Trail::Mark trail = Trail::mark();
    const HeapMark heap = heap_mark();
    errno = 0;
    const Next next = read_and_answer(src, cfg);
    check_output(out);
    Trail::undo_to(trail);
    heap_release(heap);
    if (next == Next::stop) return;
  }
}

int runtime_entry(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  init_stopwatch(kLiuifStopwatches);
  init_statcounter(kQueryCounter);
  errno = 0;
  out << "Tamsel (v. 0.21 May-03-2007)\nFeedback is welcome!\n";
  out.flush();
  try {
    check_output(out);
    select_action(args, in, out);
  } catch (const OutputFailed& f) {
    std::cerr << "! Could not write to standard output: " << std::strerror(f.err) << "\n";
    std::cerr.flush();
    return 1;
  } catch (...) {
    write_current_error(out, "");
    out.flush();
    return 1;
  }
  return 0;
}

namespace {

// GMP's own allocation functions abort the process when memory runs out.
// These raise std::bad_alloc instead, which the query being answered turns
// into its resource_error(memory) answer.  They use malloc, realloc and
// free, as GMP's do, so numbers made before they are installed are freed
// correctly.
void* gmp_allocate(size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* gmp_reallocate(void* p, size_t, size_t n) {
  if (void* q = std::realloc(p, n ? n : 1)) return q;
  throw std::bad_alloc();
}

void gmp_free(void* p, size_t) { std::free(p); }

}  // namespace

void install_gmp_allocation() { mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free); }

int user_main(int argc, char** argv) {
  install_gmp_allocation();
  try {
    std::ios::sync_with_stdio(false);
    init_start_state();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
    return runtime_entry(args, std::cin, std::cout);
  } catch (const std::bad_alloc&) {
    // Before the loop's guard: the start state, the entry's stopwatches or
    // the banner found no memory.
    return failed_start_no_memory();
  }
}

int failed_start_no_memory() {
  std::fprintf(stderr, "! Could not start: %s\n", std::strerror(ENOMEM));
  std::fflush(stderr);
  return 1;
}

}  // namespace tamsel
