#!/usr/bin/env bash
# CPU time and peak memory of both engines on the families that speed work
# is measured on, for one build or two side by side (before / after).
#
#   bash bench/speed_targets.sh BUILD_DIR [OTHER_BUILD_DIR]
#
# FAMILIES picks families (default: all); LIMIT bounds each run in seconds
# (default 120; a run cut off prints "timeout"); MEMLIMIT, when set, bounds
# each run's address space in kB (ulimit -v), so that a build that needs
# far more memory than the machine has fails instead of exhausting it (a run
# that ends with another non-zero status prints "failed").  Families and
# sizes:
#   cycle     vorn: n formulas forming one difference-bound cycle
#             (<= x0 x1; ...; <= +[x(n-1) 1] x0), n - 1 cuts
#   cuts      vorn: bench/vorn_scaling.sh's cuts family (n + 1 formulas)
#   dbcycle   vorn: the same cycle as two formulas (one cut)
#   ratchain  vorn -r: strict rational chain closed by x_n <= x0
#   sidechain vorn -r: bench/vorn_scaling.sh's rational chain with side
#             variables y_i, z_i (two formulas)
#   diamond   vorn: EUF diamond chain
#   wide      vorn: | [a0 ... a(n-1)] ; & [~ a0 ... ~ a(n-1)]: the interpolant
#             is a chain of n nested disjunctions, simplified into one list
#             (a build that keeps every level of the chain as a list of its
#             own needs some 17 GB at 65536 and more than 23 GB at 2^20)
#   joined    vorn: n generated difference-bound queries joined into one
#             (names kept apart), integer and -r
#   tchain    tamsel: interpolate over a linear chain of n links
#   tunsat    tamsel: unsat of the same chain
#   tnested   tamsel: nested applications f^n (bound form)
#   tnest     tamsel: A: a = s, f^n(a) =< 0;  B: b = s, f^n(b) >= 1
#   tnestval  tamsel: A: a = s, f^n(a) = 1;  B: b = s, f^n(b) = 2
#   tufwide   tamsel: A: a_i = s_i, f(a_1) + ... + f(a_n) >= 1;
#             B: b_i = s_i, f(b_i) =< 0 (i = 1 .. n)
#   tshared   tamsel: n shared variables, A: s1+...+sn >= n+1, B: si =< 1
# Each line: family, size, then per build the user CPU seconds and the
# peak resident kB (/usr/bin/time), and whether the outputs of the two
# builds are identical.
set -u
here=$(cd "$(dirname "$0")" && pwd)
builds=("$1")
[ $# -ge 2 ] && builds+=("$2")
limit=${LIMIT:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() {  # gen FAMILY N FILE
  python3 - "$1" "$2" "$3" <<EOF
import sys
sys.path.insert(0, "$here")
import gen_corpus as g
fam, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if fam == "cycle":
    text = g.family("cycle", n)
elif fam in ("cuts", "dbcycle", "ratchain", "sidechain", "diamond", "wide"):
    text = g.family(fam, n)
elif fam in ("joined", "joinedr"):
    text = g.joined_db(g.Rng(1 + n), n)
elif fam in ("tchain", "tunsat"):
    a, b = g.chain(n)
    text = ("interpolate([%s], [%s])." if fam == "tchain" else "unsat([%s, %s]).") % (a, b) + "\n"
elif fam == "tnested":
    text = "interpolate([a =< s, s =< a, %s =< 0], [b =< s, s =< b, %s >= 1]).\n" % (g.nested(n, "a"), g.nested(n, "b"))
elif fam == "tnest":
    text = "interpolate([a = s, %s =< 0], [b = s, %s >= 1]).\n" % (g.nested(n, "a"), g.nested(n, "b"))
elif fam == "tnestval":
    text = "interpolate([a = s, %s = 1], [b = s, %s = 2]).\n" % (g.nested(n, "a"), g.nested(n, "b"))
elif fam == "tufwide":
    text = "interpolate([%s], [%s]).\n" % g.ufwide(n)
elif fam == "tshared":
    s = " + ".join("s%d" % i for i in range(1, n + 1))
    text = "interpolate([%s >= %d], [%s]).\n" % (s, n + 1, ", ".join("s%d =< 1" % i for i in range(1, n + 1)))
open(out, "w").write(text)
EOF
}

sizes_of() {
  case $1 in
    cycle) echo "250 500 1000 2000" ;;
    cuts) echo "64 128 256" ;;
    dbcycle) echo "64 256" ;;
    ratchain) echo "32 64 128 256" ;;
    sidechain) echo "256 384 512" ;;
    diamond) echo "12 16 20" ;;
    wide) echo "4096 16384 65536 1048576" ;;
    joined | joinedr) echo "80 160" ;;
    tchain) echo "32 64 128 256" ;;
    tunsat) echo "500 1000 2000 4000" ;;
    tnested) echo "16 32 64" ;;
    tshared) echo "16 32" ;;
    tnest) echo "256 512" ;;
    tnestval) echo "1000" ;;
    tufwide) echo "128 256" ;;
  esac
}

printf '%-9s %6s' family size
for b in "${builds[@]}"; do printf ' %10s %10s' "cpu_s" "peak_kB"; done
[ ${#builds[@]} -eq 2 ] && printf '  same'
printf '   (%s)\n' "${builds[*]}"
for fam in ${FAMILIES:-cycle cuts dbcycle ratchain sidechain diamond wide joined joinedr tchain tunsat tnested tshared tnest tnestval tufwide}; do
  for n in $(sizes_of "$fam"); do
    gen "$fam" "$n" "$work/q"
    printf '%-9s %6s' "$fam" "$n"
    k=0
    for b in "${builds[@]}"; do
      k=$((k + 1))
      opts=""
      case $fam in ratchain | sidechain | joinedr) opts="-r" ;; esac
      : > "$work/out$k"
      (
        [ -n "${MEMLIMIT:-}" ] && ulimit -v "$MEMLIMIT"
        if [ "${fam:0:1}" = t ]; then
          /usr/bin/time -f '%U %M' -o "$work/t" timeout "$limit" "$b/tamsel/tamsel" < "$work/q" > "$work/out$k" 2>&1
        else
          # shellcheck disable=SC2086
          /usr/bin/time -f '%U %M' -o "$work/t" timeout "$limit" "$b/vorn/vorn" $opts "$work/q" "$work/itp$k" > /dev/null 2>&1
          cat "$work/itp$k" >> "$work/out$k" 2> /dev/null
        fi
      )
      read -r cpu mem < <(tail -n 1 "$work/t")
      if grep -q 'Command exited with non-zero status 124' "$work/t"; then
        cpu=timeout
      elif grep -q 'Command exited with non-zero status\|Command terminated by signal' "$work/t"; then
        cpu=failed
      fi
      printf ' %10s %10s' "$cpu" "$mem"
    done
    if [ ${#builds[@]} -eq 2 ]; then
      if cmp -s "$work/out1" "$work/out2"; then printf '  yes'; else printf '  NO'; fi
    fi
    printf '\n'
  done
done
