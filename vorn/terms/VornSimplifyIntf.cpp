// The validity-checker bridge: the child process, its channels, and the
// S-expression text of tree-form predicates.  See VornSimplifyIntf.h.
#include "VornSimplifyIntf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VornDag.h"
#include "VornFail.h"

// Declared so that posix_spawn hands the shell the program's own environment.
extern char** environ;

namespace VornSimplifyIntf {

using VornDag::ExprKind;
using VornDag::PredKind;

namespace {

const char* kSource = "vornSimplifyIntf";

// The one server pointer lives in a function-local static, so getServer and close_server share it;
// it stays null until the first getServer call.
Server*& server_slot() {
  static Server* s = nullptr;
  return s;
}

// Registered with atexit by getServer. All three channels are closed first, so the checker sees
// the end of its input and can exit; then it waits for the shell, retrying waitpid when a signal
// interrupts it.
void close_server() {
  Server* s = server_slot();
  if (!s) return;
  if (s->to_checker >= 0) close(s->to_checker);
  if (s->from_checker >= 0) close(s->from_checker);
  if (s->errors >= 0) close(s->errors);
  s->to_checker = s->from_checker = s->errors = -1;
  if (s->pid > 0) {
    int status;
    while (waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Formats the current errno, so callers must call it before anything else can change errno.
[[noreturn]] void sys_fail(const char* what) { throw VornFail::sys_error(std::string(what) + ": " + std::strerror(errno)); }

// Reads and drops what the checker wrote on its standard error.
void drain_errors(Server& s) {
  // The pipe is non-blocking, so the loop ends on EAGAIN once nothing is pending, and the data is
  // dropped. At end of file the descriptor is closed and set to -1, which tells wait_for to stop
  // polling it.
  char buf[4096];
  for (;;) {
    ssize_t n = read(s.errors, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // closed: nothing more will come
      close(s.errors);
      s.errors = -1;
    }
    return;
  }
}

// Waits until fd is ready for `events` (or has hung up), draining the
// checker's standard error meanwhile.
void wait_for(Server& s, int fd, short events) {
  for (;;) {
    // The error pipe comes second so it can be left out, by passing a count of 1, once it is
    // closed; a timeout of -1 waits without limit.
    pollfd p[2] = {{fd, events, 0}, {s.errors, POLLIN, 0}};
    const int n = poll(p, s.errors >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      sys_fail("poll");
    }
    // Draining first keeps the checker from blocking on a full error pipe. Any revents on fd
    // returns, including a hang-up or error, so the caller's send or read reports it.
    if (s.errors >= 0 && p[1].revents) drain_errors(s);
    if (p[0].revents) return;
  }
}

void flush(Server& s) {
  // done counts the bytes already accepted: 10000 pending bytes taken as 6000 then 4000 ends with
  // done at 10000. MSG_NOSIGNAL turns a vanished checker into EPIPE; MSG_DONTWAIT leaves all
  // waiting to poll.
  size_t done = 0;
  while (done < s.out.size()) {
    wait_for(s, s.to_checker, POLLOUT);
    const ssize_t n = send(s.to_checker, s.out.data() + done, s.out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // Pending text is dropped on a hard failure, so a later flush never resends half a command.
      s.out.clear();
      throw VornFail::sys_error(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  s.out.clear();
}

// One line of the checker's output, without its newline; End_of_file when
// the output ends first.
std::string read_line(Server& s) {
  for (;;) {
    // A buffered complete line is returned before any read: with in holding "Valid.\nX", the call
    // gives "Valid." and keeps "X".
    const size_t nl = s.in.find('\n');
    if (nl != std::string::npos) {
      std::string line = s.in.substr(0, nl);
      s.in.erase(0, nl + 1);
      return line;
    }
    wait_for(s, s.from_checker, POLLIN);
    char buf[4096];
    const ssize_t n = read(s.from_checker, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      sys_fail("read");
    }
    // A partial line left in in is never returned.
    if (n == 0) throw VornFail::Fatal("End_of_file");
    s.in.append(buf, static_cast<size_t>(n));
  }
}

// Words of the protocol, which a name must not spell unquoted.
bool keyword(const std::string& s) {
  // The comparison is case-sensitive, so "and" goes out unquoted while "AND" is quoted.
  static const char* const words[] = {"TRUE",   "FALSE",   "AND",     "OR",     "NOT",    "IMPLIES", "IFF",
                                      "EQ",     "NEQ",     "FORALL",  "EXISTS", "BG_PUSH", "BG_POP", "DEFPRED",
                                      "LBLPOS", "LBLNEG",  "DISTINCT", "PATS",  "MPAT",   "NOPATS"};
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

// A name as the checker reads it: plain identifiers as they are, anything
// else between vertical bars.
std::string name_text(const std::string& s) {
  // For example, a|b becomes |a\|b|, and a newline inside a name becomes \x0a.
  if (VornDag::is_safe(s) && !keyword(s)) return s;
  static const char* hex = "0123456789abcdef";
  std::string r = "|";
  for (unsigned char c : s) {
    if (c == '|' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      r += "\\x";
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "|";
}

// The decimal value of an integer constant; a negative one as (- 0 |n|),
// the negation done exactly, so the most negative constant has one too.
std::string number_text(const VornDag::Num& n) {
  // A denominator other than 1 fails. For -5 the text is (- 0 5), negated as an mpz and not as a
  // machine integer.
  if (n.get_den() != 1) throw VornFail::failure("VornSimplifyIntf: constant " + n.get_str() + " is no integer");
  if (n >= 0) return n.get_num().get_str();
  const mpz_class m = -n.get_num();
  return "(- 0 " + m.get_str() + ")";
}

// Pre-order writer with an explicit stack of pending items: text, or a node.
struct Writer {
  // run treats a non-null e as an expression, else a non-null p as a predicate, else the text.
  struct Item {
    const VornAst::ENode* e = nullptr;
    const VornAst::PNode* p = nullptr;
    std::string text;
  };
  std::vector<Item> stack;
  std::string out;

  void text(std::string s) { stack.push_back({nullptr, nullptr, std::move(s)}); }
  void node(const VornAst::Expression& e) { stack.push_back({e.get(), nullptr, {}}); }
  void node(const VornAst::Predicate& p) { stack.push_back({nullptr, p.get(), {}}); }

  // Items pushed in reverse of their text order.
  void expr(const VornAst::ENode& n) {
    switch (n.kind) {
      case ExprKind::Constant: out += number_text(n.num); break;
      case ExprKind::Variable: out += name_text(n.name); break;
      case ExprKind::Application:
        // "(" f, then the arguments last first, each after a blank, then ")".
        out += "(" + name_text(n.name);
        // For f(a, b) the stack holds, from the top, " ", b, " ", a, ")", which gives (f b a).
        text(")");
        for (size_t i = 0; i < n.args.size(); i++) {
          node(n.args[i]);
          text(" ");
        }
        break;
      case ExprKind::Sum:
        if (n.args.empty()) {
          out += "0";
        } else if (n.args.size() == 1) {
          node(n.args[0]);
        } else {
          // (+ t1 (+ t2 ... (+ tn-1 tn)))
          text(std::string(n.args.size() - 1, ')'));
          node(n.args.back());
          for (size_t i = n.args.size() - 1; i-- > 0;) {
            text(" ");
            node(n.args[i]);
            if (i > 0) text("(+ ");
          }
          out += "(+ ";
        }
        break;
      case ExprKind::Coeff:
        out += "(* " + number_text(n.num) + " ";
        text(")");
        node(n.a);
        break;
      // An if-then-else term has no text here and raises a match failure.
      case ExprKind::Ite: throw VornFail::match_failure(kSource, 98, 4);
    }
  }

  void pred(const VornAst::PNode& n) {
    switch (n.kind) {
      case PredKind::True: out += "TRUE"; break;
      case PredKind::False: out += "FALSE"; break;
      case PredKind::And:
      case PredKind::Or: {
        // (OP pn (OP pn-1 ... (OP p1 UNIT))): the last element outermost.
        const std::string op = n.kind == PredKind::And ? "(AND " : "(OR ";
        const std::string unit = n.kind == PredKind::And ? "TRUE" : "FALSE";
        if (n.list.empty()) {
          out += unit;
          break;
        }
        // For AND over [p1, p2] the output is (AND p2 (AND p1 TRUE)).
        text(std::string(n.list.size(), ')'));
        text(unit);
        for (size_t i = 0; i < n.list.size(); i++) {
          text(" ");
          node(n.list[i]);
          if (i + 1 < n.list.size()) text(op);
        }
        out += op;
        break;
      }
      case PredKind::Not:
        out += "(NOT ";
        text(")");
        node(n.p);
        break;
      case PredKind::Implies:
        out += "(IMPLIES ";
        text(")");
        // q is pushed before p, so p is written first: (IMPLIES p q).
        node(n.q);
        text(" ");
        node(n.p);
        break;
      case PredKind::Equality:
      case PredKind::Leq:
        out += n.kind == PredKind::Equality ? "(EQ " : "(<= ";
        text(")");
        // Written as (EQ x y) or (<= x y).
        node(n.y);
        text(" ");
        node(n.x);
        break;
      case PredKind::Atom: out += name_text(n.name); break;
      case PredKind::Forall: {
        out += "(FORALL (";
        // The names are written at once, last first, each after a blank: [x, y] gives (FORALL ( y
        // x) body).
        for (size_t i = n.names.size(); i-- > 0;) out += " " + name_text(n.names[i]);
        out += ") ";
        text(")");
        node(n.p);
        break;
      }
    }
  }

  // Each handler appends its opening text and pushes the rest, so deep nesting grows this vector
  // and not the call stack.
  std::string run() {
    while (!stack.empty()) {
      Item it = std::move(stack.back());
      stack.pop_back();
      if (it.e)
        expr(*it.e);
      else if (it.p)
        pred(*it.p);
      else
        out += it.text;
    }
    return out;
  }
};

// Appends only; nothing reaches the checker before a flush. It starts the checker if none is
// running.
void write(const std::string& text) {
  Server& s = getServer();
  s.out += text;
}

}  // namespace

Server& getServer() {
  if (Server* s = server_slot()) return *s;
  int in_pair[2], out_pipe[2], err_pipe[2];
  // The checker's input is a socket so that flush can send with MSG_NOSIGNAL. CLOEXEC keeps the
  // parent's ends out of the child; the dup2 copies the child gets as 0, 1 and 2 do not carry the
  // flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) < 0) sys_fail("socketpair");
  if (pipe2(out_pipe, O_CLOEXEC) < 0) sys_fail("pipe");
  if (pipe2(err_pipe, O_CLOEXEC) < 0) sys_fail("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pair[1], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  // The command runs through the shell so it is found on the search path. The arrays are writable
  // because argv takes char*.
  char sh[] = "sh", dash_c[] = "-c", cmd[] = "Simplify -nosc";
  char* argv[] = {sh, dash_c, cmd, nullptr};
  pid_t pid;
  const int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child's ends are closed in the parent in every case, so the parent sees end of file once
  // the checker exits.
  close(in_pair[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pair[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawn returns its error code instead of setting errno, so it is copied here for
    // sys_fail.
    errno = rc;
    sys_fail("Simplify -nosc");
  }
  // read_line and drain_errors rely on these reads never blocking.
  fcntl(err_pipe[0], F_SETFL, fcntl(err_pipe[0], F_GETFL) | O_NONBLOCK);
  fcntl(out_pipe[0], F_SETFL, fcntl(out_pipe[0], F_GETFL) | O_NONBLOCK);
  Server* s = new Server;
  s->to_checker = in_pair[0];
  s->from_checker = out_pipe[0];
  s->errors = err_pipe[0];
  s->pid = pid;
  server_slot() = s;
  // Runs once, since later calls return at the slot check above.
  std::atexit(close_server);
  return *s;
}

std::string convertToSimplifySyntax(int, const VornAst::Predicate& p) {
  Writer w;
  w.node(p);
  return w.run() + "\n";
}

void addAxioms(const std::vector<std::string>& axioms) {
  // The axioms only go out with the next flush, from simplify_assume, simplify_pop or query.
  for (const std::string& a : axioms) write(a + "\n");
}

void simplify_assume(int, const VornAst::Predicate& p) {
  const std::string s = convertToSimplifySyntax(0, p);
  // The converted text already ends in a newline, which comes before " )".
  write("(BG_PUSH " + s + " )\n");
  flush(getServer());
}

void simplify_pop() {
  write("(BG_POP)\n");
  flush(getServer());
}

bool isValid(Server& s) {
  for (;;) {
    const std::string line = read_line(s);
    if (line.find('V') != std::string::npos) return true;
    if (line.find('I') != std::string::npos) return false;
  }
}

bool query(const VornAst::Predicate& p) {
  const std::string s = convertToSimplifySyntax(0, p);
  // Printed before the checker is started or contacted.
  std::printf("To Simplify: %s\n", s.c_str());
  std::fflush(stdout);
  try {
    Server& srv = getServer();
    srv.out += s;
    flush(srv);
    const bool r = isValid(srv);
    std::printf("Simplify finished\n");
    return r;
  } catch (const VornFail::Fatal& e) {
    throw VornFail::failure("Simplify raised exception " + e.render() + " for " + VornAst::string_of_predicate(p));
  }
}

}  // namespace VornSimplifyIntf
