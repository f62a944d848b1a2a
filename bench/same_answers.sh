#!/usr/bin/env bash
# Records everything both engines answer, and checks a later build against a
# record byte for byte.  Work on speed must leave every answer unchanged.
#
#   bash bench/same_answers.sh record  DIR [BUILD_DIR]   # write the record
#   bash bench/same_answers.sh compare DIR [BUILD_DIR]   # rerun, compare to DIR
#
# What is recorded, per run: standard output and error with the timer figures
# masked (tests/e2e/mask.sed), the exit status, and every file the run wrote
# (interpolant and fresh-map files).  The runs are
#   - every end-to-end case under tests/e2e/ of both programs;
#   - the seeded corpora of bench/gen_corpus.py (SEED, default 1): random vorn
#     query files in integer, "-r", "-s", "-n", "-t", "-v" and "-debug" modes,
#     the vorn scaling families at small sizes, joined difference-bound
#     queries, split-mode ("-p") and refinement ("-d", states file beside the
#     query) runs, random tamsel sessions and the tamsel benchmark families.
# Each run is bounded by LIMIT seconds (default 60); a run cut off records
# exit status 124, which then differs from any answer.
# compare prints the differing files and exits 1 when anything differs.
set -u
mode=${1:?usage: same_answers.sh record|compare DIR [BUILD_DIR]}
dir=${2:?usage: same_answers.sh record|compare DIR [BUILD_DIR]}
build=${3:-build}
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
vorn=$build/vorn/vorn
tamsel=$build/tamsel/tamsel
for b in "$vorn" "$tamsel"; do [ -x "$b" ] || { echo "no binary $b" >&2; exit 2; }; done
case $mode in
  record) out=$dir; rm -rf "$out" ;;
  compare) out=$(mktemp -d) ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; [ "$mode" = compare ] && rm -rf "$out"' EXIT
limit=${LIMIT:-60}

mask() { sed -E -f "$src/tests/e2e/mask.sed" "$1"; }

# run_in WORKDIR DEST STDIN BIN ARGS...: runs BIN in WORKDIR and keeps its
# masked streams, status and the files it made there in DEST.
run_in() {
  local work=$1 dest=$2 in=$3
  shift 3
  mkdir -p "$dest"
  local before
  before=$(cd "$work" && find . -type f | sort)
  (cd "$work" && timeout "$limit" "$@" < "$in" > "$scratch/stdout" 2> "$scratch/stderr")
  echo $? > "$dest/status"
  mask "$scratch/stdout" > "$dest/stdout"
  mask "$scratch/stderr" > "$dest/stderr"
  local f
  while read -r f; do
    [ -n "$f" ] || continue
    grep -qxF "$f" <<< "$before" && continue
    local name=${f#./}
    cp "$work/$name" "$dest/file.${name//\//_}"
  done < <(cd "$work" && find . -type f | sort)
}

# End-to-end cases, run the way tests/e2e/run_case.sh runs them.
for prog in vorn tamsel; do
  bin=$build/$prog/$prog
  for case_dir in "$src"/tests/e2e/$prog/*/; do
    [ -f "$case_dir/args" ] || continue
    name=$(basename "$case_dir")
    work=$scratch/case
    rm -rf "$work"; mkdir -p "$work"
    cp -r "$case_dir". "$work"/
    if [ -f "$work/argv" ]; then mapfile -t argv < "$work/argv"; else read -r -a argv < "$work/args" || true; fi
    stdin=/dev/null
    [ -f "$work/stdin" ] && stdin=$work/stdin
    run_in "$work" "$out/e2e/$prog/$name" "$stdin" "$bin" "${argv[@]}"
  done
done

# Seeded corpora.
corpus=$scratch/corpus
python3 "$src/bench/gen_corpus.py" "$corpus" "${SEED:-1}"
n=0
while read -r file opts; do
  [ -n "$file" ] || continue
  n=$((n + 1))
  work=$scratch/run
  rm -rf "$work"; mkdir -p "$work"
  cp "$corpus/vorn/$file" "$work/q.txt"
  states=$corpus/vorn/${file%.txt}.states
  [ -f "$states" ] && cp "$states" "$work/states.txt"
  # shellcheck disable=SC2086
  run_in "$work" "$out/vorn/$(printf '%04d' $n)_${file%.txt}" /dev/null "$vorn" $opts q.txt out.txt fresh.txt
  echo "$opts" > "$out/vorn/$(printf '%04d' $n)_${file%.txt}/options"
done < "$corpus/vorn/MANIFEST"
for f in "$corpus"/tamsel/*.pl; do
  work=$scratch/run
  rm -rf "$work"; mkdir -p "$work"
  run_in "$work" "$out/tamsel/$(basename "$f" .pl)" "$f" "$tamsel"
done

if [ "$mode" = record ]; then
  echo "recorded $(find "$out" -type f | wc -l) files in $dir"
  exit 0
fi
if diff -r "$dir" "$out" > "$scratch/diff"; then
  echo "same answers: $(find "$out" -type f | wc -l) files identical to $dir"
  exit 0
fi
echo "answers differ from $dir:"
head -c 20000 "$scratch/diff"
exit 1
