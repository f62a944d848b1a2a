// The command-line frame; see Main.h.
//
// Options end at the first argument that is empty or does not begin with "-".
// Option names match exactly; any other argument beginning with "-" is
// skipped without a word, so that callers passing options of other versions
// still run.  "-d" and "-p" take the next argument whatever it looks like.
//
// The interpolant file, and the fresh-map file of the split mode with "-u",
// are created (or emptied) before the mode step runs, so a run that ends
// without interpolants never leaves an older run's lines behind;
// it is written and flushed one line at a time, so lines already written
// survive a later failure.  Because it is emptied so early, a run whose files
// lead to one file twice (the query named again as the interpolant file, say)
// would lose that file's contents; such a run fails before it opens any file.
#include "Main.h"

#include <gmp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>

#include "Int31.h"
#include "VornBstats.h"
#include "VornDebug.h"
#include "VornErrormsg.h"
#include "VornFail.h"
#include "VornFormat.h"
#include "VornLex.h"
#include "VornParse.h"
#include "Vorn.h"
#include "VornDasDill.h"
#include "VornNonPart.h"
#include "VornFreshMap.h"
#include "VornOptimize.h"
#include "VornSplit3.h"
#include "VornVerify.h"

namespace Main {

using VornDag::Predicate;

const char* const banner = "Vorn interpolating prover 0.1";

int32_t int_of_string(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    i++;
  }
  if (i == s.size()) throw VornFail::failure("int_of_string");
  int64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') throw VornFail::failure("int_of_string");
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{Int31::max} + 1) throw VornFail::failure("int_of_string");
  }
  std::optional<int32_t> r = Int31::checked(negative ? -v : v);
  if (!r) throw VornFail::failure("int_of_string");
  return *r;
}

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  Settings& s = cl.settings;
  size_t i = 0;
  while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
    const std::string& a = args[i];
    if (a == "-s") {
      s.symmetric = true;
    } else if (a == "-v") {
      s.verify = true;
    } else if (a == "-t") {
      s.theory_clauses = true;
    } else if (a == "-r") {
      s.integer = false;
    } else if (a == "-u") {
      s.fresh_map = true;
    } else if (a == "-n") {
      s.non_part = true;
    } else if (a == "-debug") {
      VornDebug::flag = true;
    } else if (a == "-d") {
      s.refine = true;
      if (i + 1 < args.size()) s.states_file = args[++i];
    } else if (a == "-p") {
      s.split = true;
      if (i + 1 < args.size()) s.split_n = int_of_string(args[++i]);
    }
    i++;
  }
  if (i >= args.size()) throw VornFail::failure("no input file specified");
  // A negative bound would make the split mode give up on every query, so
  // that a typo looked like an "Undecided" answer.
  if (s.split && s.split_n < 0) throw VornFail::failure("-p: negative bound " + std::to_string(s.split_n));
  cl.files.query = args[i];
  if (i + 1 < args.size()) cl.files.interpolants = args[i + 1];
  if (i + 2 < args.size()) cl.files.fresh_map = args[i + 2];
  return cl;
}

namespace {

namespace fs = std::filesystem;

// Where a file name leads, for the check that no run writes over a file it
// also reads or writes.  Only a regular file can be destroyed that way:
// writing a device, a pipe or a terminal twice loses nothing, so such names
// lead to no file here.  An existing regular file is known by its device and
// inode (hard links and every spelling of its path share them).  A name that
// leads to nothing yet, after any final symbolic link that points nowhere, is
// the file that writing would create: the resolved folder it would be made
// in and its own name.  When that folder does not exist the write fails
// where the file is opened, so the name leads to no file; in particular
// "sub/../q.txt" without a folder "sub" is not q.txt, which the kernel would
// not open through it either.
struct FileIdentity {
  enum Kind { NoFile, Regular, NotYet } kind = NoFile;  // what the name leads to
  dev_t dev = 0;                                        // a regular file's device
  ino_t ino = 0;                                        // a regular file's inode
  fs::path path;                                        // where a new file would be made
};

FileIdentity identify(const std::string& name) {
  FileIdentity id;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      id.kind = FileIdentity::Regular;
      id.dev = st.st_dev;
      id.ino = st.st_ino;
    }
    return id;
  }
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) return id;
  for (int hops = 0; hops < 40; hops++) {
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return id;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path folder = fs::canonical(p.parent_path(), ec);
  if (ec || !fs::is_directory(folder, ec) || ec) return id;
  id.kind = FileIdentity::NotYet;
  id.path = folder / p.filename();
  return id;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  // An empty name leads to no file at all.
  if (a.empty() || b.empty()) return false;
  FileIdentity x = identify(a);
  FileIdentity y = identify(b);
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case FileIdentity::Regular: return x.dev == y.dev && x.ino == y.ino;
    case FileIdentity::NotYet: return x.path == y.path;
    case FileIdentity::NoFile: return false;
  }
  return false;
}

bool writes_fresh_map(const CommandLine& cl) {
  // The map is written only by the split mode with "-u"; the refinement mode
  // wins over the split mode.
  const Settings& s = cl.settings;
  return s.split && s.fresh_map && !s.refine && cl.files.fresh_map;
}

void check_distinct_files(const CommandLine& cl) {
  const Settings& s = cl.settings;
  struct Named {
    const char* role;          // what the file is for
    const std::string* name;   // its name on the command line
  };
  std::vector<Named> files{{"query file", &cl.files.query}};
  if (s.refine) files.push_back({"states file", &s.states_file});
  if (cl.files.interpolants) files.push_back({"interpolant file", &*cl.files.interpolants});
  if (writes_fresh_map(cl)) files.push_back({"fresh-map file", &*cl.files.fresh_map});
  for (size_t i = 0; i < files.size(); i++) {
    for (size_t j = i + 1; j < files.size(); j++) {
      if (same_file(*files[i].name, *files[j].name))
        throw VornFail::failure(std::string("the ") + files[i].role + " " + *files[i].name + " and the " +
                                files[j].role + " " + *files[j].name + " are the same file");
    }
  }
}

static VornFail::Fatal file_error(const std::string& name, int err) {
  return VornFail::sys_error(name + ": " + std::strerror(err));
}

std::vector<Predicate> read_formulas(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) throw file_error(file, errno);
  std::string text;
  char buf[1 << 16];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) throw file_error(file, err);
  VornErrormsg::startFile(file);
  VornLex::LexBuf lb = VornLex::fromString(std::move(text));
  return VornParse::predlist(lb);
}

std::vector<Predicate> dd(const std::vector<Predicate>& formulas, const std::string& file,
                          const std::vector<Predicate>& states) {
  if (states.size() != formulas.size() + 1) throw VornFail::failure("wrong number of states in " + file);
  try {
    return VornDasDill::refine(formulas, states);
  } catch (const VornDasDill::SAT&) {
    throw VornFail::Fatal("VornDasDill.SAT");
  }
}

namespace {

// The split mode: interpolants of the partition-splitting prover, the fresh
// map written to map_out (open when "-u" named its file) before the
// interpolants are optimised.  Symmetric interpolants are not asked of it.
// The driver keeps the definitions of the map's variables for the check of
// "-v".
std::vector<Predicate> split_mode(const Settings& settings, const Files& files,
                                  const std::vector<Predicate>& formulas, std::ostream* map_out) {
  std::optional<VornFreshMap::FreshMap> split_map;
  if (settings.fresh_map) split_map.emplace(VornFreshMap::new_instance());
  VornFreshMap::FreshMap* fm = split_map ? &*split_map : nullptr;
  std::vector<Predicate> results = VornBstats::time(
      "interp", [&] { return VornSplit3::interpolateN_int(formulas, settings.split_n, false, fm); });
  if (fm && map_out) {
    errno = 0;
    VornFormat::set_std_formatter(map_out);
    VornFreshMap::print(*fm);
    VornFormat::set_std_formatter(nullptr);
    map_out->flush();
    if (!*map_out) throw file_error(*files.fresh_map, errno ? errno : EIO);
  }
  for (Predicate& r : results) {
    Predicate o = VornOptimize::simplify(r);
    r = o;
  }
  return results;
}

}  // namespace

std::vector<Predicate> mode_step(const Settings& settings, const Files& files, const std::vector<Predicate>& formulas,
                                 const std::vector<Predicate>& states, std::ostream* fresh_map_out) {
  if (settings.refine) return dd(formulas, settings.states_file, states);
  if (settings.split) return split_mode(settings, files, formulas, fresh_map_out);
  if (settings.non_part) return VornNonPart::mode(formulas, settings.symmetric, settings.integer);
  return VornBstats::time(
      "interp", [&](bool integer) { return Vorn::interpolateN_in_theory(formulas, settings.symmetric, integer); },
      settings.integer);
}

void report_step(const Settings& settings, const std::vector<Predicate>& formulas,
                 const std::vector<Predicate>& results) {
  if (settings.theory_clauses) {
    for (const std::vector<Predicate>& part : Vorn::theoryClauses()) {
      for (Predicate c : part) std::cout << VornDag::string_of_predicate(c) << "\n";
      std::cout << ";\n";
    }
    std::cout.flush();
  }
  if (settings.verify && settings.split && !settings.refine) {
    VornVerify::check_split(formulas, results, VornSplit3::definitions());
  } else if (settings.verify) {
    // "-s" picks the symmetric check here in every mode, the refinement mode
    // included, although that mode computes the same results with or
    // without it.
    VornVerify::check(formulas, results, settings.symmetric);
  }
}

// Satisfiable formulas in the default mode: the satisfying literals and the
// model on standard error.  The standard formatter stays on standard error.
static void report_satisfiable(const Vorn::SAT& sat) {
  std::cout.flush();
  std::cerr << "Satisfiable:\n";
  VornFormat::set_std_formatter(&std::cerr);
  std::ostream& os = VornFormat::std_formatter();
  for (Predicate l : sat.literals) os << VornDag::string_of_predicate(l) << "\n";
  for (const auto& [term, value] : sat.model) {
    VornDag::ModelTermOps::print(os, term);
    os << " = " << VornDag::NumOps::toString(value) << "\n";
  }
  os.flush();
}

// Opens (creating or emptying) the interpolant file or the fresh-map file.
static std::ofstream open_output(const std::string& name) {
  errno = 0;
  std::ofstream out(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) throw file_error(name, errno ? errno : EIO);
  return out;
}

void main(const std::vector<std::string>& args) {
  std::cout << banner << std::endl;
  try {
    CommandLine cl = read_command_line(args);
    check_distinct_files(cl);
    std::vector<Predicate> formulas = read_formulas(cl.files.query);
    // The states file is read before if-then-else removal, so that the
    // fresh names it makes skip the names the states use, as they skip
    // those of the query.
    std::vector<Predicate> states;
    if (cl.settings.refine) states = read_formulas(cl.settings.states_file);
    for (Predicate& p : formulas) {
      Predicate q = VornDag::PredicateOps::elim_ite(p);
      p = q;
    }
    std::optional<std::ofstream> out;
    if (cl.files.interpolants) out.emplace(open_output(*cl.files.interpolants));
    // The fresh map follows the interpolant file's rule: emptied here, so
    // that after any run it holds this run's map or nothing.
    std::optional<std::ofstream> map_out;
    if (writes_fresh_map(cl)) map_out.emplace(open_output(*cl.files.fresh_map));
    std::vector<Predicate> results =
        mode_step(cl.settings, cl.files, formulas, states, map_out ? &*map_out : nullptr);
    if (out) {
      for (Predicate r : results) {
        errno = 0;
        VornFormat::set_std_formatter(&*out);
        VornDag::PredicateOps::print(r);
        VornFormat::std_formatter() << std::endl;
        VornFormat::set_std_formatter(nullptr);
        if (!*out) throw file_error(*cl.files.interpolants, errno ? errno : EIO);
      }
    }
    report_step(cl.settings, formulas, results);
  } catch (const Vorn::SAT& sat) {
    report_satisfiable(sat);
  } catch (const VornSplit3::Failed&) {
    // The split mode gives up: a normal end without interpolants.
    std::cout.flush();
    std::cerr << "Undecided\n";
    std::cerr.flush();
  } catch (...) {
    // Every failure ends the run.  The outcomes that end a run normally
    // without interpolants (satisfiable input in the default mode, the split
    // mode giving up) take catch clauses of their own ahead of this one, next
    // to the modes that raise them.
    VornFormat::set_std_formatter(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    throw;
  }
}

// GMP's own allocation functions abort the process when memory runs out.
// These raise the program's out-of-memory outcome instead, which the entry
// reports like any other failure.  They use malloc, realloc and free, as
// GMP's do, so numbers made before they are installed are freed correctly.
static void* gmp_allocate(size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

static void* gmp_reallocate(void* p, size_t, size_t n) {
  if (void* q = std::realloc(p, n ? n : 1)) return q;
  throw std::bad_alloc();
}

static void gmp_free(void* p, size_t) { std::free(p); }

void install_gmp_allocation() { mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free); }

// The error of standard output, 0 when everything written to it has gone
// out.  Standard output is buffered, and the statistics are written just
// before this check, so a device that refuses writes refuses one of these
// flushes too and leaves its error in errno: the stream's own flush writes
// what is buffered, so it is the one that meets a reader that has gone.
static int stdout_error() {
  errno = 0;
  std::cout.flush();
  bool failed = std::cout.fail();
  if (std::fflush(stdout) == EOF || failed || std::ferror(stdout)) return errno ? errno : EIO;
  return 0;
}

int run(const std::vector<std::string>& args) {
  install_gmp_allocation();
  std::string failure;
  try {
    main(args);
    std::cout.flush();
    VornBstats::print(stdout, "");
    int err = stdout_error();
    if (!err) return 0;
    failure = VornFail::sys_error(std::strerror(err)).render();
  } catch (const VornFail::Fatal& f) {
    failure = f.render();
  } catch (const std::bad_alloc&) {
    failure = VornFail::out_of_memory().render();
  } catch (const std::exception& e) {
    failure = VornFail::failure(e.what()).render();
  }
  std::cout.flush();
  std::fprintf(stderr, "Fatal error: exception %s\n", failure.c_str());
  std::fflush(stderr);
  return 2;
}

}  // namespace Main
