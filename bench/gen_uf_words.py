#!/usr/bin/env python3
"""Writes a seeded family of random QF_UFBV formulas: functions between
words of widths 3, 5, 7 and 8 (f: 3 -> 5, g: 5 -> 3, h: 8 -> 3,
k: 3 x 5 -> 8, m: 7 -> 7, s: 3 -> 3, predicates q over 3 bits and r over
5 and 3 bits) nested inside each other and inside extraction,
concatenation, word arithmetic and if-then-else, under equalities, distinct
lists of f-applications, comparisons and predicates. Words of width 3 are
crowded (more terms than values), so under delayed combination their terms
are interface terms and splitting asks the word solver to refute too many
distinct 3-bit words; under Ackermann expansion the consistency clauses do
the same. Each instance is an SMT-LIB 1 file (NAME.smt, read by
bench/smt_solve) and its SMT-LIB 2 twin (NAME.smt2, read by z3), with
:status unknown (comb_bench.py takes z3's answer as the expected one).

Measure the combination modes and dual-rail encodings side by side:

  bench/gen_uf_words.py /tmp/words --count 60
  bench/comb_bench.py --limit 40 --jobs 4 --peers z3 \\
      --column "dtc-off=--comb=dtc dual_rail=off" \\
      --column "dtc-cnf=--comb=dtc dual_rail=cnf" \\
      --column "dtc-circuit=--comb=dtc dual_rail=circuit" \\
      --column "ack-off=--comb=ack dual_rail=off" \\
      --column "ack-cnf=--comb=ack dual_rail=cnf" \\
      --column "ack-circuit=--comb=ack dual_rail=circuit" /tmp/words

usage: gen_uf_words.py OUT_DIR [--seed S] [--scale K] [--count N]
"""
import os
import random
import re

from gen_rdl import generator_args

WORDS = {3: ["a3", "b3", "c3"], 5: ["d5", "e5"], 7: ["m7"], 8: ["x8", "y8"]}
FUNCTIONS = {"f": ([3], 5), "g": ([5], 3), "h": ([8], 3), "k": ([3, 5], 8), "m": ([7], 7), "s": ([3], 3)}
PREDICATES = {"q": [3], "r": [5, 3]}
BOOLEANS = ["p0", "p1"]
OPERATORS = ["bvadd", "bvmul", "bvxor", "bvand", "bvudiv", "bvurem"]


class Family:
    """Random terms as nested tuples: ("var", name), ("const", value, width),
    ("extract", hi, lo, t), ("app", name, args...), ("ite", c, a, b) and
    (operator, args...) for the word operators and the Boolean ones."""

    def __init__(self, rng):
        self.rng = rng

    def application(self, name, depth):
        return ("app", name) + tuple(self.word(w, depth - 1) for w in FUNCTIONS[name][0])

    def leaf(self, width):
        if width in WORDS and self.rng.random() < 0.85:
            return ("var", self.rng.choice(WORDS[width]))
        return ("const", self.rng.randrange(2 ** width), width)

    def word(self, width, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.25:
            return self.leaf(width)
        results = [n for n, (_, r) in FUNCTIONS.items() if r == width]
        c = rng.random()
        if c < 0.45 and results:
            return self.application(rng.choice(results), depth)
        if c < 0.6:
            source = rng.choice([w for w in (5, 7, 8) if w > width] or [8])
            lo = rng.randrange(source - width + 1)
            return ("extract", lo + width - 1, lo, self.word(source, depth - 1))
        if c < 0.7 and width >= 2:
            low = rng.randrange(1, width)
            return ("concat", ("extract", width - low - 1, 0, self.word(8, depth - 1)),
                    ("extract", low - 1, 0, self.word(8, depth - 1)))
        if c < 0.88:
            return (rng.choice(OPERATORS), self.word(width, depth - 1), self.word(width, depth - 1))
        return ("ite", self.atom(depth - 1), self.word(width, depth - 1), self.word(width, depth - 1))

    def atom(self, depth):
        rng = self.rng
        c = rng.random()
        width = rng.choice([3, 5, 7, 8])
        if c < 0.35:
            return ("=", self.word(width, depth), self.word(width, depth))
        if c < 0.5:
            return ("distinct",) + tuple(("app", "f", self.word(3, depth)) for _ in range(rng.randrange(3, 8)))
        if c < 0.62:
            return (rng.choice(["bvult", "bvule", "bvslt"]), self.word(width, depth), self.word(width, depth))
        if c < 0.8:
            name = rng.choice(sorted(PREDICATES))
            return ("app", name) + tuple(self.word(w, depth) for w in PREDICATES[name])
        if c < 0.86:
            return ("var", rng.choice(BOOLEANS))
        return ("=", ("app", "f", self.word(3, depth)), ("const", rng.randrange(32), 5))

    def formula(self, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.4:
            a = self.atom(2)
            return a if rng.random() < 0.6 else ("not", a)
        op = rng.choice(["and", "or", "or", "not"])
        if op == "not":
            return ("not", self.formula(depth - 1))
        return (op,) + tuple(self.formula(depth - 1) for _ in range(rng.randrange(2, 4)))


def show(t, dialect):
    """The term t as SMT-LIB text of dialect 1 or 2."""
    kind = t[0]
    if kind == "var":
        return t[1]
    if kind == "const":
        return "bv%d[%d]" % (t[1], t[2]) if dialect == 1 else "(_ bv%d %d)" % (t[1], t[2])
    if kind == "extract":
        head = "extract[%d:%d]" % (t[1], t[2]) if dialect == 1 else "(_ extract %d %d)" % (t[1], t[2])
        return "(%s %s)" % (head, show(t[3], dialect))
    if kind == "app":
        return "(%s %s)" % (t[1], " ".join(show(a, dialect) for a in t[2:])) if len(t) > 2 else t[1]
    return "(%s %s)" % (kind, " ".join(show(a, dialect) for a in t[1:]))


def sort_text(width, dialect):
    return "BitVec[%d]" % width if dialect == 1 else "(_ BitVec %d)" % width


def smt1(name, assertions):
    lines = ["(benchmark %s" % re.sub(r"\W", "_", name), ":logic QF_UFBV", ":status unknown"]
    lines += [":extrafuns ((%s %s))" % (v, sort_text(w, 1)) for w, vs in WORDS.items() for v in vs]
    for n, (args, result) in FUNCTIONS.items():
        lines.append(":extrafuns ((%s %s))" % (n, " ".join(sort_text(w, 1) for w in args + [result])))
    for n, args in PREDICATES.items():
        lines.append(":extrapreds ((%s %s))" % (n, " ".join(sort_text(w, 1) for w in args)))
    lines += [":extrapreds ((%s))" % b for b in BOOLEANS]
    lines += [":formula", "(and %s true)" % " ".join(show(a, 1) for a in assertions), ")"]
    return "\n".join(lines) + "\n"


def smt2(assertions):
    lines = ["(set-logic QF_UFBV)"]
    lines += ["(declare-fun %s () %s)" % (v, sort_text(w, 2)) for w, vs in WORDS.items() for v in vs]
    for n, (args, result) in FUNCTIONS.items():
        lines.append("(declare-fun %s (%s) %s)" % (n, " ".join(sort_text(w, 2) for w in args), sort_text(result, 2)))
    for n, args in PREDICATES.items():
        lines.append("(declare-fun %s (%s) Bool)" % (n, " ".join(sort_text(w, 2) for w in args)))
    lines += ["(declare-fun %s () Bool)" % b for b in BOOLEANS]
    lines += ["(assert %s)" % show(a, 2) for a in assertions] + ["(check-sat)"]
    return "\n".join(lines) + "\n"


def main():
    args = generator_args(__doc__, lambda ap: ap.add_argument("--count", type=int, default=60))
    rng = random.Random(args.seed)
    family = Family(rng)
    for i in range(args.count):
        assertions = [family.formula(2) for _ in range(rng.randrange(3, 12) * args.scale)]
        name = "words-%d-%03d" % (args.seed, i)
        path = os.path.join(args.out, name)
        with open(path + ".smt", "w") as f:
            f.write(smt1(name, assertions))
        with open(path + ".smt2", "w") as f:
            f.write(smt2(assertions))


if __name__ == "__main__":
    main()
