#!/usr/bin/env python3
"""Writes seeded UTVPI benchmark families (atoms s1*x + s2*y op k and s*x op
k with s1, s2, s in {1, -1}), each instance as an SMT-LIB 1 file (NAME.smt,
read by bench/smt_solve --theory=utvpi) and its SMT-LIB 2 twin (NAME.smt2,
read by z3 and cvc4); the files' logic is QF_LIA or QF_LRA:

- ucnf-int-N-I: random 2-atom clauses over integer UTVPI atoms with all six
  relations (=, distinct, <=, <, >=, >) near the ratio where sat turns unsat.
- ucnf-real-N-I: the same over the reals with fractional constants.
- parity-int-C-L-I-{sat,unsat}: C cycles of L equalities between sums and
  differences, each with an odd number of sums, in random clauses true under
  an integer witness; in the unsat twin one cycle asks an odd doubled value,
  which the rationals meet and the integers do not.
- parity-real-C-L-I: the unsat twin over the reals (sat).

Each file states z3's answer in :status. Deterministic: the same seed gives
the same files. The writers are those of gen_rdl.py.

usage: gen_utvpi.py OUT_DIR [--seed S] [--scale K]
"""
import os
import random
from fractions import Fraction

from gen_rdl import generator_args, write_pair, z3_status

RELATIONS = ("<=", "<", ">=", ">", "=", "distinct")


def linear(x, sx, y=None, sy=1):
    """The term sx*x (+ sy*y) with signs in {1, -1}."""
    if y is None:
        return x if sx > 0 else ("neg", x)
    if sx > 0:
        return ("+", x, y) if sy > 0 else ("-", x, y)
    return ("-", y, x) if sy > 0 else ("neg", ("+", x, y))


def random_atom(rng, variables, constant):
    if rng.random() < 0.2:
        term = linear(rng.choice(variables), rng.choice((1, -1)))
    else:
        x, y = rng.sample(variables, 2)
        term = linear(x, rng.choice((1, -1)), y, rng.choice((1, -1)))
    relation, k = rng.choice(RELATIONS), constant(rng)
    atom = (relation, term, -k if relation in (">=", ">") else k)
    return ("not", ("=",) + atom[1:]) if relation == "distinct" else atom


def utvpi_cnf(rng, n, ratio, constant):
    variables = ["x%d" % i for i in range(n)]
    clauses = [("or", random_atom(rng, variables, constant), random_atom(rng, variables, constant))
               for _ in range(int(n * ratio))]
    return variables, clauses


def value(term, witness):
    if isinstance(term, str):
        return witness[term]
    if term[0] == "neg":
        return -value(term[1], witness)
    a, b = value(term[1], witness), value(term[2], witness)
    return a + b if term[0] == "+" else a - b


def true_atom(rng, variables, witness):
    """An inequality with slack 1 to 4 under the witness: it stays true when
    each variable moves by 1/2."""
    x, y = rng.sample(variables, 2)
    term = linear(x, rng.choice((1, -1)), y, rng.choice((1, -1)))
    slack = rng.randint(1, 4)
    v = value(term, witness)
    return ("<=", term, Fraction(v + slack)) if rng.random() < 0.5 else (">=", term, Fraction(v - slack))


def parity(rng, cycles, length, noise):
    """(variables, integer assertions, the unsat twin's assertions)."""
    variables = ["c%d_%d" % (c, i) for c in range(cycles) for i in range(length)]
    variables += ["y%d" % i for i in range(cycles * length // 2)]
    witness = {v: rng.randint(-20, 20) for v in variables}
    equalities, broken = [], None
    for c in range(cycles):
        sums = set(rng.sample(range(length), rng.choice(range(1, length + 1, 2))))
        for i in range(length):
            x, y = "c%d_%d" % (c, i), "c%d_%d" % (c, (i + 1) % length)
            term = linear(x, 1, y, 1 if i in sums else -1)
            equalities.append(("=", term, Fraction(value(term, witness))))
            if broken is None and c == cycles - 1 and i == 0:
                broken = len(equalities) - 1
    clauses = [("or", true_atom(rng, variables, witness),
                random_atom(rng, variables, lambda r: Fraction(r.randint(-10, 10))))
               for _ in range(int(len(variables) * noise))]
    twin = list(equalities)
    op, term, k = twin[broken]
    twin[broken] = (op, term, k + 1)
    return variables, equalities + clauses, twin + clauses


def main():
    args = generator_args(__doc__)
    rng = random.Random(args.seed)
    written = []
    for sort, logic, constant in (("int", "QF_LIA", lambda r: Fraction(r.randint(-8, 3))),
                                  ("real", "QF_LRA", lambda r: Fraction(r.randint(-24, 9), r.choice((1, 2, 3, 4))))):
        for n in (30, 45, 60):
            n *= args.scale
            for i in range(3):
                variables, clauses = utvpi_cnf(rng, n, 5.5, constant)
                path = os.path.join(args.out, "ucnf-%s-%d-%d" % (sort, n, i))
                write_pair(path, logic, "Int" if sort == "int" else "Real", variables, clauses, "unknown")
                written.append(path)
    for cycles, length in ((1, 51), (4, 25), (10, 31)):
        cycles *= args.scale
        for i in range(2):
            variables, good, bad = parity(rng, cycles, length, 2.0)
            stem = os.path.join(args.out, "parity-%%s-%d-%d-%d" % (cycles, length, i))
            write_pair(stem % "int" + "-sat", "QF_LIA", "Int", variables, good, "unknown")
            write_pair(stem % "int" + "-unsat", "QF_LIA", "Int", variables, bad, "unknown")
            write_pair(stem % "real", "QF_LRA", "Real", variables, bad, "unknown")
            written += [stem % "int" + "-sat", stem % "int" + "-unsat", stem % "real"]
    for path in written:
        print(path, z3_status(path), flush=True)


if __name__ == "__main__":
    main()
