#!/usr/bin/env bash
# host_test.sh BUILD_DIR CXX GENERATOR SANITIZER_FLAGS [LAUNCHER]
#
# Installs the finished build into a prefix inside the build folder and
# checks what the installation holds; then builds the host program against
# the installed package alone, once through the CMake package and once
# through pkg-config, and runs both.  The host's own checks (the library's
# verifier, z3 on every interpolant) decide; this script checks that it says
# so and exits 0.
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
exit $status
