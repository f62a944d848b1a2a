#!/usr/bin/env bash
# Runs one end-to-end case: run_case.sh BINARY CASEDIR
#
# CASEDIR holds:
#   args           the command-line arguments (one line, split on blanks)
#   argv           optional: one argument per line, used instead of args, for
#                  arguments that are empty or hold blanks (args must still
#                  exist: it is what marks the folder as a case)
#   stdin          optional standard input
#   stdout_to      optional: "closed" runs the program with standard output
#                  closed, "gone" with standard output a pipe whose reader
#                  has gone (its read end closed before the run), anything
#                  else names a file to send it to (such as /dev/full); the
#                  expected stdout is then empty
#   stdout, stderr expected standard output and error (missing = empty)
#   status         expected exit status (missing = 0)
#   expect.NAME    expected contents of the file NAME the run writes (or of
#                  an input file that must come through the run unchanged)
#   absent         optional: names of files (one per line) the run must not make
#   mask.sed       optional extra sed script applied to both streams
# The case is copied to a scratch folder first, so file arguments are relative
# to the case and the run cannot touch the source tree.  Timer figures are
# masked by ../mask.sed before comparing.
set -u
bin=$1
case_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir"/. "$work"/
cd "$work"
if [ -f argv ]; then
  mapfile -t argv < argv
else
  read -r -a argv < args || true
fi
input=/dev/null
[ -f stdin ] && input=stdin
if [ -f stdout_to ] && [ "$(cat stdout_to)" = closed ]; then
  "$bin" "${argv[@]}" < "$input" 2> got.stderr >&-
  got_status=$?
  : > got.stdout
elif [ -f stdout_to ] && [ "$(cat stdout_to)" = gone ]; then
  # The child gets the default disposition of SIGPIPE back, as from a shell;
  # a death by a signal is reported as a shell reports it, 128 + the signal.
  python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
rc = subprocess.call(sys.argv[1:], stdout=w)
sys.exit(128 - rc if rc < 0 else rc)' "$bin" "${argv[@]}" < "$input" 2> got.stderr
  got_status=$?
  : > got.stdout
elif [ -f stdout_to ]; then
  "$bin" "${argv[@]}" < "$input" > "$(cat stdout_to)" 2> got.stderr
  got_status=$?
  : > got.stdout
else
  "$bin" "${argv[@]}" < "$input" > got.stdout 2> got.stderr
  got_status=$?
fi
want_status=0
[ -f status ] && want_status=$(cat status)
fail=0
mask() {
  local f=$1
  sed -E -f "$here/mask.sed" "$f" > "$f.m"
  if [ -f mask.sed ]; then sed -E -f mask.sed "$f.m" > "$f.m2"; mv "$f.m2" "$f.m"; fi
}
for s in stdout stderr; do
  [ -f "$s" ] || : > "$s"
  mask "got.$s"; mask "$s"
  if ! diff -u "$s.m" "got.$s.m" > diff.$s; then
    echo "--- $s differs:"; cat diff.$s; fail=1
  fi
done
if [ "$got_status" != "$want_status" ]; then
  echo "--- exit status $got_status, expected $want_status"; fail=1
fi
for e in expect.*; do
  [ -e "$e" ] || continue
  name=${e#expect.}
  if ! diff -u "$e" "$name" > diff.file 2>&1; then
    echo "--- file $name differs:"; cat diff.file; fail=1
  fi
done
if [ -f absent ]; then
  while IFS= read -r name; do
    if [ -e "$name" ]; then echo "--- file $name exists, expected none"; fail=1; fi
  done < absent
fi
exit $fail
