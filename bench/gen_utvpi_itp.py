#!/usr/bin/env python3
"""Random integer UTVPI benchmarks in SMT-LIB 1 (logic QF_LIA): conjunctions
of clauses over +-x +-y <= c and unary bounds, with the variables split in
two overlapping blocks (first half of the conjuncts over the first block,
second half over the second), so interpolating one half against the other
has a common vocabulary. Odd constants on sums give integer-only conflicts.

usage: gen_utvpi_itp.py OUTDIR [count=40] [vars=30] [clauses=120] [seed=1]
"""
import os
import random
import sys


def atom(rng, xs):
    x, y = rng.sample(xs, 2)
    c = rng.randint(-6, 6)
    shape = rng.randrange(5)
    if shape == 0:
        return "(<= %s %s)" % (x, num(c))
    lhs = ["(- %s %s)" % (x, y), "(+ %s %s)" % (x, y), "(- (- 0 %s) %s)" % (x, y)][min(shape - 1, 2)]
    return "(%s %s %s)" % (rng.choice(["<=", ">=", "<", ">", "="]), lhs, num(c))


def num(c):
    return str(c) if c >= 0 else "(- 0 %d)" % -c


def clause(rng, xs):
    lits = [atom(rng, xs) for _ in range(1 if rng.random() < 0.6 else rng.randint(2, 3))]
    lits = ["(not %s)" % l if rng.random() < 0.2 else l for l in lits]
    return lits[0] if len(lits) == 1 else "(or %s)" % " ".join(lits)


def main():
    out = sys.argv[1]
    given = [int(a) for a in sys.argv[2:6]]
    count, nvars, nclauses, seed = given + [40, 30, 120, 1][len(given):]
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    names = ["x%d" % i for i in range(nvars)]
    lo, hi = names[: nvars * 2 // 3], names[nvars // 3:]
    for k in range(count):
        body = [clause(rng, lo if i < nclauses // 2 else hi) for i in range(nclauses)]
        with open(os.path.join(out, "utvpi_%03d.smt" % k), "w") as f:
            f.write("(benchmark utvpi_%03d\n:logic QF_LIA\n:status unknown\n" % k)
            for n in names:
                f.write(":extrafuns ((%s Int))\n" % n)
            f.write(":formula\n(and %s)\n)\n" % "\n".join(body))


if __name__ == "__main__":
    main()
