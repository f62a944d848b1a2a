#!/usr/bin/env python3
"""Seeded query corpora for both engines, written into one folder.

    python3 bench/gen_corpus.py OUTDIR [SEED]

Writes OUTDIR/vorn/*.txt (one query file each) with OUTDIR/vorn/MANIFEST
(one line per run: file name, then vorn's options), and OUTDIR/tamsel/*.pl
(one query session each, fed to tamsel on standard input).  Every choice comes
from one small xorshift generator seeded from SEED, so the same seed gives the
same files on every machine and every Python version.

What is in it:
  vorn    random files of two to four formulas (uninterpreted functions,
          difference bounds, linear constraints, atoms, if-then-else terms,
          implications, numbered definitions), in integer and rational ("-r")
          mode, some with "-s", "-n", "-t", "-debug", some with disjoint
          symbols; the scaling families of bench/vorn_scaling.sh (diamond,
          dbcycle, ratchain, cuts, sidechain) at small sizes; the one-cycle
          sequence of n formulas; several generated difference-bound queries joined into
          one file with their names kept apart, integer and "-r"; random
          files in the split mode ("-p", "-u") and in refinement ("-d", with
          a random states file NAME.states beside the query).
  tamsel  random sessions of sat/unsat/interpolate queries over linear terms
          and uninterpreted functions, with and without the token tree of
          the interpolant; the families of the tamsel benchmarks (linear
          chain, nested applications, shared variables) at small sizes, and
          the unsat form of a linear chain.
"""
import os
import sys

MASK = (1 << 64) - 1


class Rng:
    def __init__(self, seed):
        self.s = (seed * 0x9E3779B97F4A7C15 + 1) & MASK

    def next(self):
        s = self.s
        s ^= (s << 13) & MASK
        s ^= s >> 7
        s ^= (s << 17) & MASK
        self.s = s
        return (s >> 11) & 0xFFFFFFFF

    def below(self, n):
        return self.next() % n

    def chance(self, percent):
        return self.below(100) < percent


# ---------------------------------------------------------------- vorn


class VornGen:
    def __init__(self, r):
        self.r = r
        self.suffix = ""
        self.defs = 0
        self.pred_defs = []
        self.term_defs = []

    def var(self):
        return "xyzuw"[self.r.below(5)] + self.suffix

    def atom(self):
        return "pqs"[self.r.below(3)]

    def const(self):
        return str(self.r.below(5) - 2)

    def term(self, depth):
        k = self.r.below(10 if depth > 0 else 6)
        if k < 4:
            return self.var()
        if k == 4:
            return self.const()
        if k == 5:
            if self.term_defs and self.r.chance(50):
                return "@%d" % self.term_defs[self.r.below(len(self.term_defs))]
            return self.var()
        if k == 6:
            return "f%s(%s)" % (self.suffix, self.term(depth - 1))
        if k == 7:
            a = self.term(depth - 1)
            b = self.term(depth - 1)
            return "g%s(%s %s)" % (self.suffix, a, b)
        if k == 8:
            a = self.term(depth - 1)
            return "+[%s %s]" % (a, self.const())
        if self.r.chance(50):
            self.defs += 1
            d = self.defs
            self.term_defs.append(d)
            return "#%d f%s(%s)" % (d, self.suffix, self.var())
        c = self.literal(0)
        a = self.term(depth - 1)
        b = self.term(depth - 1)
        return "? %s %s %s" % (c, a, b)

    def literal(self, depth):
        k = self.r.below(9)
        if k == 0:
            a = self.term(depth)
            return "= %s %s" % (a, self.term(depth))
        if k == 1:
            a = self.term(depth)
            return "~ (= %s %s)" % (a, self.term(depth))
        if k == 2:
            a = self.var()
            b = self.var()
            return "<= %s +[%s %s]" % (a, b, self.const())
        if k == 3:
            a = self.var()
            b = self.var()
            return "<= +[%s * -1 %s] %s" % (a, b, self.const())
        if k == 4:
            a = self.term(depth)
            return "~ (<= %s %s)" % (a, self.term(depth))
        if k == 5:
            a = self.term(depth)
            return "<= %s %s" % (a, self.term(depth))
        if k == 6:
            if self.r.chance(40):
                m = 1 + self.r.below(3)
                a = self.var()
                b = self.var()
                return "<= +[* 2 %s * %d %s] %s" % (a, m, b, self.const())
            c = self.const()
            return "<= %s %s" % (c, self.var())
        if k == 7:
            return self.atom() if self.r.chance(50) else "~ " + self.atom()
        a = self.var()
        return "= %s %s" % (a, self.term(depth))

    def formula(self, depth):
        if depth == 0 or self.r.chance(30):
            return self.literal(1)
        k = self.r.below(10)
        if k == 9 and self.pred_defs:
            return "@%d" % self.pred_defs[self.r.below(len(self.pred_defs))]
        if k < 5:
            m = 2 + self.r.below(3)
            body = "& [" + " ".join("(%s)" % self.formula(depth - 1) for _ in range(m)) + "]"
        elif k < 7:
            a = self.formula(depth - 1)
            body = "| [(%s) (%s)]" % (a, self.formula(depth - 1))
        elif k == 7:
            a = self.formula(depth - 1)
            body = "-> (%s) (%s)" % (a, self.formula(depth - 1))
        else:
            a = self.literal(1)
            body = "<-> (%s) (%s)" % (a, self.literal(1))
        if self.r.chance(15):
            self.defs += 1
            self.pred_defs.append(self.defs)
            return "#%d %s" % (self.defs, body)
        return body

    def query(self, disjoint):
        n = 2 + self.r.below(3)
        out = []
        for i in range(n):
            self.suffix = str(i) if disjoint else ""
            if disjoint:
                self.term_defs = []
                self.pred_defs = []
            a = self.formula(2)
            b = self.formula(2)
            out.append("& [(%s) (%s)]" % (a, b))
        return ";\n".join(out) + "\n"


def family(fam, n):
    """The scaling families of bench/vorn_scaling.sh, the one-cycle sequence,
    and a disjunction of n atoms against the conjunction of their negations."""
    h = n // 2
    if fam == "diamond":
        a, b = [], []
        for i in range(n):
            d = "| [& [(= x%d y%d) (= y%d x%d)] & [(= x%d z%d) (= z%d x%d)]]" % (i, i, i, i + 1, i, i, i, i + 1)
            (a if i < h else b).append(d)
        return "& [%s];\n& [%s ~ (= x0 x%d)]\n" % (" ".join(a), " ".join(b), n)
    if fam in ("dbcycle", "ratchain"):
        a, b = [], []
        for i in range(n):
            if fam == "dbcycle":
                d = "(<= x%d +[x%d -1])" % (i, i + 1)
            else:
                d = "~ (<= x%d x%d)" % (i + 1, i)
            (a if i < h else b).append(d)
        return "& [%s];\n& [%s (<= x%d x0)]\n" % (" ".join(a), " ".join(b), n)
    if fam == "sidechain":
        # x_(i+1) >= x_i + y_i / 2 with y_i >= 2 - z_i and z_i <= 0, so the
        # chain climbs by 1 a link, closed below that by x_n <= x_0 + n - 1.
        a, b = [], []
        for i in range(n):
            d = "(<= +[* 2 x%d y%d] * 2 x%d) (<= 2 +[y%d z%d]) (<= * 3 z%d 0)" % (i, i, i + 1, i, i, i)
            (a if i < h else b).append(d)
        return "& [%s];\n& [%s (<= x%d +[x0 %d])]\n" % (" ".join(a), " ".join(b), n, n - 1)
    if fam == "cuts":
        return "".join("<= x%d +[x%d -1];\n" % (i, i + 1) for i in range(n)) + "<= x%d x0\n" % n
    if fam == "cycle":
        return "".join("<= x%d x%d;\n" % (i, i + 1) for i in range(n - 1)) + "<= +[x%d 1] x0\n" % (n - 1)
    if fam == "wide":
        return "| [%s];\n& [%s]\n" % (" ".join("a%d" % i for i in range(n)), " ".join("~ a%d" % i for i in range(n)))
    raise ValueError(fam)


def joined_db(r, k):
    """k generated difference-bound queries, names kept apart, joined into one
    A and one B; all but the last are satisfiable (no bound is negative), the
    last is a negative cycle split across A and B."""
    a, b = [], []
    for j in range(k):
        m = 3 + r.below(4)
        lits = []
        if j == k - 1:
            for i in range(m):
                lits.append("(<= v%d_%d +[v%d_%d %d])" % (i, j, (i + 1) % m, j, -1 if i == 0 else 0))
        else:
            for i in range(m):
                x = r.below(m)
                y = (x + 1 + r.below(m - 1)) % m
                lits.append("(<= v%d_%d +[v%d_%d %d])" % (x, j, y, j, r.below(5)))
        cut = 1 + r.below(m - 1)
        a.extend(lits[:cut])
        b.extend(lits[cut:])
    return "& [%s];\n& [%s]\n" % (" ".join(a), " ".join(b))


def vorn_corpus(out, seed):
    os.makedirs(out, exist_ok=True)
    runs = []

    def put(name, text, *opts):
        with open(os.path.join(out, name), "w") as f:
            f.write(text)
        for o in opts:
            runs.append(("%s %s" % (name, o)).rstrip())

    r = Rng(seed)
    for i in range(240):
        g = VornGen(Rng(seed * 1000 + i))
        integer = r.chance(60)
        disjoint = r.chance(20)
        q = g.query(disjoint)
        opts = "" if integer else "-r"
        if disjoint and r.chance(50):
            opts += " -s"
        extra = r.below(10)
        more = [opts]
        if extra == 0:
            more.append(opts + " -n")
        elif extra == 1:
            more.append(opts + " -t")
        elif extra == 2:
            more.append(opts + " -debug")
        elif extra == 3:
            more.append(opts + " -v")
        put("rnd%03d.txt" % i, q, *[m.strip() for m in more])
    for fam, sizes in (("diamond", (2, 4, 6, 8)), ("dbcycle", (4, 8, 16, 32)),
                       ("ratchain", (2, 4, 8, 16)), ("cuts", (4, 8, 16, 32)),
                       ("cycle", (3, 10, 40))):
        for n in sizes:
            opts = ["-r" if fam == "ratchain" else ""]
            if fam in ("cuts", "cycle"):
                opts.append("-s")
            if fam == "ratchain":
                opts.append("-r -s")
            if n == sizes[1]:
                opts.append((opts[0] + " -debug").strip())
            put("%s%d.txt" % (fam, n), family(fam, n), *opts)
    for k in (4, 10, 20):
        put("joined%d.txt" % k, joined_db(Rng(seed + k), k), "", "-r", "-debug")
    # The split mode ("-p", with and without the fresh map) and refinement
    # ("-d", states beside the query as NAME.states) on fresh random files.
    for i in range(80):
        g = VornGen(Rng(seed * 1000 + 500 + i))
        q = g.query(False)
        name = "mode%03d.txt" % i
        if i % 2 == 0:
            put(name, q, "-p %d -u" % (1 + i % 4), "-p 3 -debug")
            continue
        steps = q.count(";") + 1
        states = ";\n".join(
            "& [%s]" % " ".join("(%s)" % g.literal(1) for _ in range(1 + g.r.below(3)))
            for _ in range(steps + 1)) + "\n"
        with open(os.path.join(out, "mode%03d.states" % i), "w") as f:
            f.write(states)
        put(name, q, "-d states.txt")
    # Rational chains with side variables, after everything else so that the
    # runs before keep their numbers.
    for n in (2, 4, 8, 16, 32):
        opts = ["-r", "-r -s"] + (["-r -debug"] if n == 4 else [])
        put("sidechain%d.txt" % n, family("sidechain", n), *opts)
    with open(os.path.join(out, "MANIFEST"), "w") as f:
        f.write("\n".join(runs) + "\n")


# ---------------------------------------------------------------- tamsel


class TamselGen:
    def __init__(self, r):
        self.r = r

    def leaf(self, side):
        k = self.r.below(10)
        if k < 3:
            return str(self.r.below(4) - 1)
        if k < 7:
            return "s%d" % self.r.below(2)
        return "%s%d" % (side, 0 if self.r.chance(75) else 1)

    def sym(self, side):
        k = self.leaf(side)
        return k if k[0].isalpha() else "s%d" % self.r.below(2)

    def term(self, side, depth):
        k = 0 if depth == 0 else self.r.below(100)
        if k < 45:
            return self.leaf(side)
        if k < 65:
            return "f(%s)" % self.term(side, depth - 1)
        if k < 72:
            a = self.term(side, depth - 1)
            return "g(%s,%s)" % (a, self.term(side, depth - 1))
        if k < 78:
            return "%s(%s)" % ("p" if side == "a" else "q", self.term(side, depth - 1))
        if k < 86:
            a = self.term(side, depth - 1)
            return "(%s)+(%s)" % (a, self.term(side, depth - 1))
        if k < 91:
            a = self.term(side, depth - 1)
            return "(%s)-(%s)" % (a, self.term(side, depth - 1))
        if k < 96:
            c = "2" if self.r.chance(50) else "-1"
            return "%s*(%s)" % (c, self.term(side, depth - 1))
        return "(%s)/2" % self.term(side, depth - 1)

    def constraint(self, side):
        rels = ["=", "=", "=<", "=<", "<", ">=", ">"]
        k = self.r.below(100)
        if k < 30:
            return "f(%s) = %s" % (self.term(side, 1), self.leaf(side))
        if k < 50:
            rel = "=" if self.r.chance(70) else "=<"
            a = self.sym(side)
            return "%s %s %s" % (a, rel, self.sym(side))
        a = self.term(side, 2)
        b = self.leaf(side) if self.r.chance(50) else self.term(side, 1)
        return "%s %s %s" % (a, rels[self.r.below(7)], b)

    def plant(self):
        s = "s%d" % self.r.below(2)
        t = "s1" if s == "s0" else "s0"
        n = str(self.r.below(4) - 1)
        other = "<" if self.r.chance(50) else ">"
        k = self.r.below(6)
        if k == 0:
            return ["a0 = " + s, "f(a0) = " + n], ["b0 = " + s, "f(b0) %s %s" % (other, n)]
        if k == 1:
            return ["a0 = " + s, "f(f(a0)) = " + n], ["f(%s) = b0" % s, "f(b0) %s %s" % (other, n)]
        if k == 2:
            return (["g(a0,%s) = %s" % (t, n), "a0 =< " + s, "a0 >= " + s],
                    ["b0 = " + s, "g(b0,%s) %s %s" % (t, other, n)])
        if k == 3:
            return ["%s =< a0" % s, "a0 < " + t], ["%s =< b0" % t, "b0 =< " + s]
        if k == 4:
            return ["a0 = a1", "f(a0) = " + n, "f(a1) = " + s], ["%s %s %s" % (s, other, n)]
        return ["%s =< %s" % (s, n)], ["b0 = b1", "f(b0) = " + s, "f(b1) > " + n]

    def shuffle(self, xs):
        for i in range(len(xs) - 1, 0, -1):
            j = self.r.below(i + 1)
            xs[i], xs[j] = xs[j], xs[i]

    def query(self):
        a, b = self.plant() if self.r.chance(50) else ([], [])
        for _ in range(self.r.below(3 if a else 2) + (0 if a else 2)):
            a.append(self.constraint("a"))
        for _ in range(self.r.below(3 if b else 2) + (0 if b else 2)):
            b.append(self.constraint("b"))
        self.shuffle(a)
        self.shuffle(b)
        k = self.r.below(10)
        if k < 6:
            return "interpolate([%s], [%s])." % (", ".join(a), ", ".join(b))
        word = "sat" if k < 8 else "unsat"
        return "%s([%s])." % (word, ", ".join(a + b))


def chain(n):
    a = ", ".join("x%d < x%d" % (i, i + 1) for i in range(n))
    b = ", ".join(["x%d < y1" % n] + ["y%d < y%d" % (i, i + 1) for i in range(1, n)] + ["y%d < x0" % n])
    return a, b


def nested(n, x):
    t = x
    for _ in range(n):
        t = "f(%s)" % t
    return t


def ufwide(n):
    """A: a_i = s_i, f(a_1) + ... + f(a_n) >= 1;  B: b_i = s_i, f(b_i) =< 0."""
    a = ["a%d = s%d" % (i, i) for i in range(1, n + 1)]
    a.append(" + ".join("f(a%d)" % i for i in range(1, n + 1)) + " >= 1")
    b = ["b%d = s%d" % (i, i) for i in range(1, n + 1)]
    b += ["f(b%d) =< 0" % i for i in range(1, n + 1)]
    return ", ".join(a), ", ".join(b)


def tamsel_corpus(out, seed):
    os.makedirs(out, exist_ok=True)
    for i in range(12):
        g = TamselGen(Rng(seed * 7919 + i))
        lines = []
        for j in range(40):
            if j == 20:
                lines.append("print_interpolant_ast.")
            if j == 30:
                lines.append("no_print_interpolant_ast.")
            lines.append(g.query())
        lines.append("exit.")
        with open(os.path.join(out, "rnd%02d.pl" % i), "w") as f:
            f.write("\n".join(lines) + "\n")
    lines = []
    for n in (2, 4, 8, 16):
        a, b = chain(n)
        lines.append("interpolate([%s], [%s])." % (a, b))
        lines.append("unsat([%s, %s])." % (a, b))
    for n in (1, 2, 4, 8):
        lines.append("interpolate([a = s, %s = 0], [b = s, %s = 1])." % (nested(n, "a"), nested(n, "b")))
        lines.append("interpolate([a =< s, s =< a, %s =< 0], [b =< s, s =< b, %s >= 1])."
                     % (nested(n, "a"), nested(n, "b")))
    for n in (1, 2, 4, 8):
        s = " + ".join("s%d" % i for i in range(1, n + 1))
        lines.append("interpolate([%s >= %d], [%s])." % (s, n + 1, ", ".join("s%d =< 1" % i for i in range(1, n + 1))))
    a, b = chain(60)
    lines.append("unsat([%s, %s])." % (a, b))
    lines.append("exit.")
    with open(os.path.join(out, "families.pl"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    out = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    vorn_corpus(os.path.join(out, "vorn"), seed)
    tamsel_corpus(os.path.join(out, "tamsel"), seed)


if __name__ == "__main__":
    main()
