#!/usr/bin/env bash
# host_test.sh BUILD_DIR CXX GENERATOR SANITIZER_FLAGS [LAUNCHER]
#
# Installs the finished build into a prefix inside the build folder and
# checks what the installation holds; then builds the host program against
# the installed package alone, once through the CMake package and once
# through pkg-config, and runs both.  The host's own checks (the library's
# verifier, z3 on every interpolant) decide; this script checks that it says
# so and exits 0.  Last, it builds the README's example host (examples/host)
# the same two ways and checks what it prints: the pinned interpolants, which
# z3 judges, and the satisfiable outcome's message.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
cxx=$2
generator=$3
san_flags=$4
launcher=${5:-}
work=$build/package-test
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
tools="$here/../common"
status=0
fail() { echo "FAILED: $*"; status=1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log"

# What the installation holds: the three programs, the two archives, the
# headers under their own folder (without those of the command line's own
# modules), the CMake package and the pkg-config file.
for p in vorn vorn-portable tamsel; do
  [ -x "$prefix/bin/$p" ] || fail "program $p not installed"
done
lib=$(dirname "$(find "$prefix" -name libvorn.a | head -n 1)")
[ -f "$lib/libvorn.a" ] || { echo "FAILED: libvorn.a not installed"; exit 1; }
[ -f "$lib/libvorn_support.a" ] || fail "libvorn_support.a not installed"
[ -f "$lib/cmake/Vorn/VornConfig.cmake" ] || fail "CMake package not installed"
[ -f "$lib/pkgconfig/vorn.pc" ] || fail "pkg-config file not installed"
for h in Vorn.h VornNonPart.h VornVerify.h VornDag.h VornBstats.h VornDebug.h VornVector.h simplex.h ml_alloc.h; do
  [ -f "$prefix/include/vorn/$h" ] || fail "header $h not installed"
done
for h in Main.h VornLex.h VornParse.h VornErrormsg.h VornOptimize.h VornDasDill.h VornDasDill2.h; do
  [ ! -e "$prefix/include/vorn/$h" ] || fail "header $h of the command line installed"
done

# The installed headers stand on their own: together they compile with only
# the installation's include folder.
for h in "$prefix"/include/vorn/*.h; do echo "#include <vorn/$(basename "$h")>"; done > "$work/headers.cpp"
"$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" "$work/headers.cpp" > "$work/headers.log" 2>&1 ||
  { cat "$work/headers.log"; fail "the installed headers do not compile on their own"; }

# The prover archive holds none of the command line's modules, and the two
# archives define no symbol twice.
defined() { nm --defined-only -g "$1" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }
defined "$lib/libvorn.a" > "$work/prover.syms"
defined "$lib/libvorn_support.a" > "$work/support.syms"
c++filt < "$work/prover.syms" | grep -E '^(Main|VornLex|VornParse|VornErrormsg|VornOptimize|VornDasDill|VornDasDill2)::' \
  && fail "the prover archive holds modules of the command line"
[ -s "$work/support.syms" ] || fail "the support archive defines nothing"
comm -12 "$work/prover.syms" "$work/support.syms" | c++filt | grep . && fail "symbols defined in both archives"

# Every object of the archives links: the prover needs only the support
# library and GMP, the support library only GMP.
echo 'int main() { return 0; }' > "$work/empty.cpp"
whole() { "$cxx" $san_flags "$work/empty.cpp" -Wl,--whole-archive "$@" -Wl,--no-whole-archive -lgmpxx -lgmp -o "$work/whole" 2>&1; }
whole "$lib/libvorn.a" "$lib/libvorn_support.a" > "$work/whole.log" || { cat "$work/whole.log"; fail "the prover archive does not link on its own"; }
whole "$lib/libvorn_support.a" > "$work/whole.log" || { cat "$work/whole.log"; fail "the support archive does not link on its own"; }

run_host() {  # run_host NAME EXE
  local out rc=0
  out=$("$2" 2>&1) || rc=$?
  echo "$out"
  [ "$rc" -eq 0 ] || { fail "$1: host exits with status $rc"; return; }
  [ "$(tail -n 1 <<< "$out")" = "host: all checks passed" ] || fail "$1: host did not pass"
}

# The host through the CMake package: find_package(Vorn), link Vorn::vorn.
cfg=(-S "$here/host" -B "$work/host" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx"
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DVORN_TEST_TOOLS="$tools")
[ -n "$launcher" ] && cfg+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
if cmake "${cfg[@]}" > "$work/host-configure.log" 2>&1 && cmake --build "$work/host" > "$work/host-build.log" 2>&1; then
  found=$(sed -n 's/^Vorn_DIR:PATH=//p' "$work/host/CMakeCache.txt")
  [ "$(cd "$found" && pwd)" = "$(cd "$lib/cmake/Vorn" && pwd)" ] || fail "host found the package in $found"
  run_host "CMake package" "$work/host/host"
else
  cat "$work/host-configure.log" "$work/host-build.log" 2>/dev/null || true
  fail "host does not build against the CMake package"
fi

# The same host through pkg-config.
export PKG_CONFIG_PATH="$lib/pkgconfig"
if flags=$(pkg-config --cflags --libs vorn) &&
   "$cxx" -std=c++20 -I"$here/../common" -iquote "$prefix/include/vorn" \
     "$here/host/host.cpp" $flags -o "$work/host-pc" > "$work/host-pc.log" 2>&1; then
  run_host "pkg-config" "$work/host-pc"
else
  cat "$work/host-pc.log" 2>/dev/null || true
  fail "host does not build through pkg-config"
fi

# The example host: its output is pinned, and since its interpolants are
# printed in the prover's syntax, z3 judges them by a small translation of
# the few forms they use (f[a ] is an application, & [p q ] a conjunction).
example="$here/../../examples/host"
check_example() {  # check_example NAME EXE
  local rc=0
  "$2" > "$work/example.out" 2> "$work/example.err" || rc=$?
  cat "$work/example.out" "$work/example.err"
  [ "$rc" -eq 0 ] || { fail "$1: example exits with status $rc"; return; }
  [ ! -s "$work/example.err" ] || fail "$1: example writes to standard error"
  diff "$here/example_host.expected" "$work/example.out" || fail "$1: example prints other than example_host.expected"
}
if cmake -S "$example" -B "$work/example" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
     ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} > "$work/example-configure.log" 2>&1 &&
   cmake --build "$work/example" > "$work/example-build.log" 2>&1; then
  check_example "example, CMake package" "$work/example/host"
else
  cat "$work/example-configure.log" "$work/example-build.log" 2>/dev/null || true
  fail "the example does not build against the CMake package"
fi
# The README's pkg-config line, warnings as errors.
if "$cxx" -std=c++20 -Wall -Wextra -Werror "$example/host.cpp" $flags -o "$work/example-pc" > "$work/example-pc.log" 2>&1; then
  check_example "example, pkg-config" "$work/example-pc"
else
  cat "$work/example-pc.log"
  fail "the example does not build through pkg-config"
fi

# The pinned interpolants of F0: a <= b & x = f(a), F1: b <= a & y = f(b),
# F2: x != y.  Each follows from the formulas before its cut, contradicts
# those after it and names only symbols of both sides.
itp() { sed -n "s/^interpolant $1: //p" "$here/example_host.expected" |
          sed -E -e 's/([A-Za-z_][A-Za-z0-9_]*)\[([^][]*) \]/(\1 \2)/g' -e 's/& \[/(and /g' -e 's/ \]/)/g'; }
only_symbols() {  # only_symbols CUT ALLOWED...
  local cut=$1 s
  shift
  for s in $(sed -n "s/^interpolant $cut: //p" "$here/example_host.expected" | grep -oE '[A-Za-z_][A-Za-z0-9_]*'); do
    [[ " $* " == *" $s "* ]] || fail "example: interpolant $cut names $s, not a symbol of both sides"
  done
}
cat > "$work/example.smt2" <<SMT
(declare-fun a () Int) (declare-fun b () Int) (declare-fun x () Int) (declare-fun y () Int)
(declare-fun f (Int) Int)
(define-fun F0 () Bool (and (<= a b) (= x (f a))))
(define-fun F1 () Bool (and (<= b a) (= y (f b))))
(define-fun F2 () Bool (not (= x y)))
(define-fun I0 () Bool $(itp 0))
(define-fun I1 () Bool $(itp 1))
(push) (assert F0) (assert (not I0)) (check-sat) (pop)
(push) (assert I0) (assert F1) (assert F2) (check-sat) (pop)
(push) (assert F0) (assert F1) (assert (not I1)) (check-sat) (pop)
(push) (assert I1) (assert F2) (check-sat) (pop)
SMT
verdicts=$(z3 -smt2 "$work/example.smt2" 2>&1 | tr '\n' ' ')
[ "$verdicts" = "unsat unsat unsat unsat " ] || { cat "$work/example.smt2"; fail "example: z3 rejects the interpolants: $verdicts"; }
only_symbols 0 a b x f
only_symbols 1 x y

# Without x != y the formulas hold together: the example says so and fails.
sed 's/formulas{f0, f1, f2}/formulas{f0, f1}/' "$example/host.cpp" > "$work/example-sat.cpp"
grep -q 'formulas{f0, f1}' "$work/example-sat.cpp" || fail "example: its list of formulas is not where this test looks"
if "$cxx" -std=c++20 "$work/example-sat.cpp" $flags -o "$work/example-sat" > "$work/example-sat.log" 2>&1; then
  rc=0
  "$work/example-sat" > "$work/example-sat.out" 2> "$work/example-sat.err" || rc=$?
  [ "$rc" -eq 1 ] || fail "example on satisfiable formulas: status $rc, not 1"
  [ "$(cat "$work/example-sat.err")" = "host: the formulas are satisfiable, there are no interpolants" ] ||
    { cat "$work/example-sat.err"; fail "example on satisfiable formulas: not the satisfiable message"; }
else
  cat "$work/example-sat.log"
  fail "the example on satisfiable formulas does not build"
fi
exit $status
