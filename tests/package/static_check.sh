#!/usr/bin/env bash
# static_check.sh PROGRAM static|dynamic
#
# "static": PROGRAM has no dynamic dependency: ldd finds none, and its ELF
# headers name no program interpreter and no needed library.  "dynamic": it
# has some, which runs the same checks on a program where they must fire.
set -u
prog=$1
want=$2
deps=$(ldd "$prog" 2>&1)
elf=$(readelf -l -d "$prog" 2>&1)
found=""
grep -q -E '=>|ld-linux' <<< "$deps" && found="ldd: $deps"
grep -q -E 'Requesting program interpreter|\(NEEDED\)' <<< "$elf" && found="$found
readelf: $(grep -E 'interpreter|NEEDED' <<< "$elf")"
if [ "$want" = static ]; then
  [ -z "$found" ] && exit 0
  echo "$prog has dynamic dependencies:"
  echo "$found"
  exit 1
fi
[ -n "$found" ] && exit 0
echo "no dynamic dependency found in $prog: the check cannot tell"
echo "$deps"
exit 1
