#!/usr/bin/env bash
# Scaling of vorn's default mode, with z3's time to decide the same inputs.
#
#   bash bench/vorn_scaling.sh [BUILD_DIR] [SIZES...]
#
# FAMILIES (default: all but eqchain) picks families; each run of vorn stops
# after LIMIT seconds (default 60) and is then reported as a timeout.  OPTS
# adds options to every run of vorn ("-p 4" measures the split mode, whose
# giving up is reported as "undecided").
#
# Families (each an unsatisfiable query file, written also as SMT-LIB):
#   diamond   EUF diamond chain: x_i = y_i = x_(i+1) or x_i = z_i = x_(i+1),
#             half the diamonds in A, half in B with x_0 != x_n
#   dbcycle   difference-bound cycle x_i <= x_(i+1) - 1 split across A and B,
#             closed by x_n <= x_0 in B (integer mode)
#   ratchain  strict chain x_i < x_(i+1) over the rationals (-r), closed by x_n <= x_0
#   sidechain rational chain (-r) with side variables: 2 x_i + y_i <= 2 x_(i+1),
#             2 <= y_i + z_i, 3 z_i <= 0, half the links in A, half in B with
#             x_n <= x_0 + n - 1
#   cuts      one formula per link of the cycle: n formulas, n - 1 cuts
#   eqchain   EUF chain x_i = x_(i+1), half in A, half in B with
#             f(x_0) != f(x_n)
#   wide      propositional: A = a_0 or ... or a_(n-1), B = not a_0 and ...
#             and not a_(n-1); its interpolant is read off the proof as a
#             chain of n nested disjunctions (sizes such as 4096 to 1048576)
#   deepnest  A = (x = y), B = f^n(x) != f^n(y): n applications nested on
#             each side, proved by n congruences (sizes such as 4000 to 32000)
#   unitcycle A = not (u + v + 2y <= 0), z_0 <= ... <= z_n <= y, 2u + v <= 0,
#             B = 2y - u <= 0 (integer mode): the three sums add up to
#             0 <= -1, but every sum of two has a coefficient 2, which the
#             split mode's arithmetic does not keep; its sums with unit
#             coefficients go round the cycle through the chain instead, and
#             it gives up when its strengthenings run out (sizes such as 0 to
#             32; 0 is the chain z_0 <= y alone)
# Prints one line per family and size: vorn's time and peak memory, and
# z3's time.  z3 is the floor an interpolating prover is measured against.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
sizes=${*:-8 16 32 64}
vorn=$build/vorn/vorn
[ -x "$vorn" ] || { echo "no vorn binary at $vorn" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() {  # gen FAMILY N: writes $work/q.txt, $work/q.smt2 and sets opts
  local fam=$1 n=$2 i h=$(( $2 / 2 )) sort=Int
  opts=${OPTS:-}
  case $fam in ratchain | sidechain) opts="$opts -r"; sort=Real ;; esac
  : > "$work/q.txt"
  if [ "$fam" = wide ]; then
    python3 - "$n" "$work" <<EOF
import sys
sys.path.insert(0, "$here")
import gen_corpus as g
n, w = int(sys.argv[1]), sys.argv[2]
open(w + "/q.txt", "w").write(g.family("wide", n))
names = ["a%d" % i for i in range(n)]
with open(w + "/q.smt2", "w") as f:
    f.write("(set-logic ALL)\n" + "".join("(declare-const %s Bool)\n" % a for a in names))
    f.write("(assert (or %s))\n" % " ".join(names))
    f.write("(assert (and %s))\n" % " ".join("(not %s)" % a for a in names))
    f.write("(check-sat)\n")
EOF
    return
  fi
  if [ "$fam" = unitcycle ]; then
    # The chain is written alike in both languages.
    local chain=""
    for ((i = 0; i < n; i++)); do chain+="(<= z$i z$((i + 1))) "; done
    printf '& [~ (<= +[u v * 2 y] 0) %s(<= z%d y) (<= +[* 2 u v] 0)];\n<= +[* 2 y * -1 u] 0\n' "$chain" "$n" > "$work/q.txt"
    {
      echo "(set-logic ALL)"
      echo "(declare-const u Int) (declare-const v Int) (declare-const y Int)"
      for ((i = 0; i <= n; i++)); do echo "(declare-const z$i Int)"; done
      printf '(assert (and (not (<= (+ u v (* 2 y)) 0)) %s(<= z%d y) (<= (+ (* 2 u) v) 0)))\n' "$chain" "$n"
      echo "(assert (<= (- (* 2 y) u) 0))"
      echo "(check-sat)"
    } > "$work/q.smt2"
    return
  fi
  if [ "$fam" = deepnest ]; then
    local open close sopen sclose
    open=$(printf 'f[%.0s' $(seq "$n")); close=$(printf ']%.0s' $(seq "$n"))
    sopen=$(printf '(f %.0s' $(seq "$n")); sclose=$(printf ')%.0s' $(seq "$n"))
    printf '(= x y);\n~ (= %sx%s %sy%s)\n' "$open" "$close" "$open" "$close" > "$work/q.txt"
    printf '(set-logic ALL)\n(declare-const x Int)\n(declare-const y Int)\n(declare-fun f (Int) Int)\n' > "$work/q.smt2"
    printf '(assert (= x y))\n(assert (not (= %sx%s %sy%s)))\n(check-sat)\n' "$sopen" "$sclose" "$sopen" "$sclose" >> "$work/q.smt2"
    return
  fi
  {
    echo "(set-logic ALL)"
    for ((i = 0; i <= n; i++)); do echo "(declare-const x$i $sort) (declare-const y$i $sort) (declare-const z$i $sort)"; done
  } > "$work/q.smt2"
  case $fam in
    eqchain)
      local a="" b="" sa="" sb=""
      for ((i = 0; i < n; i++)); do
        local d="(= x$i x$((i + 1))) " s="(= x$i x$((i + 1)))"
        if ((i < h)); then a+=$d; sa+=$s; else b+=$d; sb+=$s; fi
      done
      printf '& [%s];\n& [%s ~ (= f(x0) f(x%d))]\n' "$a" "$b" "$n" > "$work/q.txt"
      printf '(declare-fun f (Int) Int)\n(assert (and true %s))\n(assert (and %s (not (= (f x0) (f x%d)))))\n' \
        "$sa" "$sb" "$n" >> "$work/q.smt2"
      ;;
    diamond)
      local a="" b="" sa="" sb=""
      for ((i = 0; i < n; i++)); do
        local d="| [& [(= x$i y$i) (= y$i x$((i + 1)))] & [(= x$i z$i) (= z$i x$((i + 1)))]] "
        local s="(or (and (= x$i y$i) (= y$i x$((i + 1)))) (and (= x$i z$i) (= z$i x$((i + 1)))))"
        if ((i < h)); then a+=$d; sa+=$s; else b+=$d; sb+=$s; fi
      done
      printf '& [%s];\n& [%s ~ (= x0 x%d)]\n' "$a" "$b" "$n" > "$work/q.txt"
      printf '(assert (and true %s))\n(assert (and %s (not (= x0 x%d))))\n' "$sa" "$sb" "$n" >> "$work/q.smt2"
      ;;
    dbcycle | ratchain | sidechain)
      local a="" b="" sa="" sb=""
      for ((i = 0; i < n; i++)); do
        local d s
        case $fam in
          dbcycle) d="(<= x$i +[x$((i + 1)) -1]) "; s="(<= x$i (- x$((i + 1)) 1))" ;;
          ratchain) d="~ (<= x$((i + 1)) x$i) "; s="(< x$i x$((i + 1)))" ;;
          sidechain)
            d="(<= +[* 2 x$i y$i] * 2 x$((i + 1))) (<= 2 +[y$i z$i]) (<= * 3 z$i 0) "
            s="(<= (+ (* 2 x$i) y$i) (* 2 x$((i + 1)))) (<= 2 (+ y$i z$i)) (<= (* 3 z$i) 0)"
            ;;
        esac
        if ((i < h)); then a+=$d; sa+=$s; else b+=$d; sb+=$s; fi
      done
      local close="(<= x$n x0)" sclose="(<= x$n x0)"
      [ "$fam" = sidechain ] && { close="(<= x$n +[x0 $((n - 1))])"; sclose="(<= x$n (+ x0 $((n - 1))))"; }
      printf '& [%s];\n& [%s %s]\n' "$a" "$b" "$close" > "$work/q.txt"
      printf '(assert (and true %s))\n(assert (and %s %s))\n' "$sa" "$sb" "$sclose" >> "$work/q.smt2"
      ;;
    cuts)
      for ((i = 0; i < n; i++)); do
        printf '<= x%d +[x%d -1];\n' "$i" "$((i + 1))" >> "$work/q.txt"
        printf '(assert (<= x%d (- x%d 1)))\n' "$i" "$((i + 1))" >> "$work/q.smt2"
      done
      printf '<= x%d x0\n' "$n" >> "$work/q.txt"
      printf '(assert (<= x%d x0))\n' "$n" >> "$work/q.smt2"
      ;;
  esac
  echo "(check-sat)" >> "$work/q.smt2"
}

printf '%-9s %6s %10s %12s %10s %s\n' family size vorn_s peak_kB z3_s result
for fam in ${FAMILIES:-diamond dbcycle ratchain sidechain cuts wide deepnest}; do
  for n in $sizes; do
    gen "$fam" "$n"
    # shellcheck disable=SC2086
    : > "$work/out.txt"
    /usr/bin/time -f '%e %M' -o "$work/t" timeout "${LIMIT:-60}" "$vorn" $opts "$work/q.txt" "$work/out.txt" > /dev/null 2> "$work/err"
    st=$?
    read -r vt vm < <(tail -n 1 "$work/t")
    /usr/bin/time -f '%e' -o "$work/tz" z3 "$work/q.smt2" > "$work/z3out"
    zt=$(tail -n 1 "$work/tz")
    res="$(wc -l < "$work/out.txt") interpolants; z3 $(cat "$work/z3out")"
    grep -q '^Undecided$' "$work/err" && res="undecided; z3 $(cat "$work/z3out")"
    [ $st -eq 124 ] && res="timeout after ${LIMIT:-60} s"
    [ $st -ne 0 ] && [ $st -ne 124 ] && res="status $st: $(head -c 120 "$work/err")"
    printf '%-9s %6s %10s %12s %10s %s\n' "$fam" "$n" "$vt" "$vm" "$zt" "$res"
  done
done
