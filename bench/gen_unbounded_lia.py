#!/usr/bin/env python3
"""Writes seeded families of unbounded linear integer problems (no variable
has a bound), each instance as an SMT-LIB 1 file (NAME.smt, read by
bench/smt_solve) and its SMT-LIB 2 twin (NAME.smt2, read by z3 and cvc4):

- eq-N-M-D-I-{sat,unsat}: M equalities over N variables with coefficients of
  D digits; the sat one holds at an integer witness, in the unsat one the
  last equality is the first plus 3 times another row with a right-hand side
  one off a multiple of 3 (rationally feasible, no integer point).
- eqineq-N-M-D-I: M equalities with coefficients of D digits and 2*N
  inequalities over sums of a few variables with small coefficients, true at
  an integer witness with some slack, open on every side.
- ineq-N-I: 3*N/2 inequalities k <= sum over N variables with coefficients
  below 30, true at an integer witness (the shape of the public seeds that
  test the end of branch and bound on unbounded problems).
- tube-I-unsat: two rows over three variables with small coefficients, each
  fixed to a constant by two inequalities; the rational solutions run along
  a line without end that misses every integer point (an integer
  combination of the rows has all coefficients divisible by d and a
  constant that is not). tube-I-wide widens each row to a window of 2 or 3
  values, which may or may not meet the integers.
- cnf-D-I: 5 clauses of 2 or 3 atoms (equalities, inequalities and
  disequalities) over 4 variables with coefficients of up to D digits.

The eq and tube-unsat files state their answer by construction in :status,
the others z3's answer (unknown where z3 gives up within 30 s); the names of
the latter are printed with it. Deterministic: the same seed gives the same
files. The writers are those of gen_rdl.py. Run bench/compare_lia.py on the
folder for answers and times beside z3 and cvc4.

usage: gen_unbounded_lia.py OUT_DIR [--seed S] [--scale K]
"""
import os
import random
from fractions import Fraction

from gen_rdl import generator_args, write_pair, z3_status


def big(rng, digits):
    """A nonzero integer of up to `digits` decimal digits, random sign."""
    v = rng.randint(1, 10 ** digits - 1) if digits > 1 else rng.randint(1, 9)
    return v if rng.random() < 0.5 else -v


def linear(coefficients, variables):
    terms = [("*", Fraction(c), x) for c, x in zip(coefficients, variables) if c != 0]
    return terms[0] if len(terms) == 1 else ("+",) + tuple(terms)


def dot(row, witness):
    return sum(c * w for c, w in zip(row, witness))


def equalities(rng, n, m, digits):
    """(variables, sat assertions, unsat assertions); m >= 2."""
    assert m >= 2
    variables = ["x%d" % i for i in range(n)]
    witness = [rng.randint(-50, 50) for _ in range(n)]
    rows = [[big(rng, digits) for _ in range(n)] for _ in range(m)]
    sat = [("=", linear(r, variables), Fraction(dot(r, witness))) for r in rows]
    # last row := first + 3 * (another row); its constant misses a multiple of 3.
    other = rows[1] if m > 2 else [big(rng, digits) for _ in range(n)]
    last = [a + 3 * b for a, b in zip(rows[0], other)]
    unsat = sat[:-1] + [("=", linear(last, variables), Fraction(dot(last, witness) + 1))]
    return variables, sat, unsat


def inequalities(rng, variables, witness, count, width, coefficient, slack):
    out = []
    for _ in range(count):
        chosen = rng.sample(range(len(variables)), width)
        row = [0] * len(variables)
        for i in chosen:
            row[i] = rng.choice([c for c in range(-coefficient, coefficient + 1) if c != 0])
        out.append(("<=", Fraction(dot(row, witness) - rng.randint(0, slack)), linear(row, variables)))
    return out


def mixed(rng, n, m, digits):
    """M equalities of D digits and 2*N small inequalities, true at a witness."""
    variables = ["x%d" % i for i in range(n)]
    witness = [rng.randint(-50, 50) for _ in range(n)]
    rows = [[big(rng, digits) for _ in range(n)] for _ in range(m)]
    eqs = [("=", linear(r, variables), Fraction(dot(r, witness))) for r in rows]
    return variables, eqs + inequalities(rng, variables, witness, 2 * n, min(n, 4), 3, 3)


def seeds_like(rng, n):
    variables = ["x%d" % i for i in range(n)]
    witness = [rng.randint(-100, 100) for _ in range(n)]
    ineqs = inequalities(rng, variables, witness, n, min(n, 6), 2, 3)
    ineqs += inequalities(rng, variables, witness, n // 2, n, 30, 20)
    return variables, ineqs


def window(term, low, width):
    return [("<=", Fraction(low), term), ("<=", term, Fraction(low + width))]


def tube(rng):
    """(variables, unsat assertions, windowed assertions) over x, y, z: two
    rows r1 and r2 = d*s - m*r1, each fixed by two inequalities, with m*c1 +
    c2 not a multiple of d: the rational solutions run along a line without
    end and no integer point lies on it. The windowed twin widens each row
    to l <= r.x <= l + k (k 1 or 2), which may or may not meet the
    integers."""
    variables = ["x", "y", "z"]
    while True:
        d, m = rng.choice((2, 3, 5)), rng.choice((1, 2))
        r1 = [rng.randint(-9, 9) for _ in variables]
        r2 = [d * rng.randint(-3, 3) - m * a for a in r1]
        cross = (r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0])
        if any(cross):
            break
    c1 = rng.randint(-20, 20)
    c2 = d * rng.randint(-5, 5) - m * c1 + rng.randint(1, d - 1)
    t1, t2 = linear(r1, variables), linear(r2, variables)
    unsat = window(t1, c1, 0) + window(t2, c2, 0)
    wide = window(t1, c1, rng.randint(1, 2)) + window(t2, c2, rng.randint(1, 2))
    return variables, unsat, wide


def big_cnf(rng, digits):
    variables = ["x%d" % i for i in range(4)]
    relations = ("=", "<=", ">=", "distinct")
    clauses = []
    for _ in range(5):
        atoms = []
        for _ in range(rng.choice((2, 3))):
            row = [big(rng, digits) if rng.random() < 0.75 else 0 for _ in variables]
            if not any(row):
                row[0] = big(rng, digits)
            relation = rng.choice(relations)
            atom = ("=" if relation == "distinct" else relation, linear(row, variables), Fraction(big(rng, digits)))
            atoms.append(("not", atom) if relation == "distinct" else atom)
        clauses.append(("or",) + tuple(atoms))
    return variables, clauses


def main():
    args = generator_args(__doc__)
    rng = random.Random(args.seed)
    written = []
    for n, m, digits in ((6, 3, 10), (10, 6, 30), (12, 4, 120)):
        n, m = n * args.scale, m * args.scale
        for i in range(2):
            variables, sat, unsat = equalities(rng, n, m, digits)
            stem = os.path.join(args.out, "eq-%d-%d-%d-%d" % (n, m, digits, i))
            # The answers are known by construction (z3 gives up on many of
            # the satisfiable ones).
            write_pair(stem + "-sat", "QF_LIA", "Int", variables, sat, "sat")
            write_pair(stem + "-unsat", "QF_LIA", "Int", variables, unsat, "unsat")
    for n, m, digits in ((6, 2, 10), (10, 3, 40)):
        n, m = n * args.scale, m * args.scale
        for i in range(2):
            variables, assertions = mixed(rng, n, m, digits)
            path = os.path.join(args.out, "eqineq-%d-%d-%d-%d" % (n, m, digits, i))
            write_pair(path, "QF_LIA", "Int", variables, assertions, "unknown")
            written.append(path)
    for n in (8, 10, 14):
        n *= args.scale
        for i in range(3):
            variables, assertions = seeds_like(rng, n)
            path = os.path.join(args.out, "ineq-%d-%d" % (n, i))
            write_pair(path, "QF_LIA", "Int", variables, assertions, "unknown")
            written.append(path)
    for i in range(8):
        variables, unsat, wide = tube(rng)
        stem = os.path.join(args.out, "tube-%d" % i)
        write_pair(stem + "-unsat", "QF_LIA", "Int", variables, unsat, "unsat")
        write_pair(stem + "-wide", "QF_LIA", "Int", variables, wide, "unknown")
        written.append(stem + "-wide")
    for digits in (20, 120):
        for i in range(4):
            variables, clauses = big_cnf(rng, digits)
            path = os.path.join(args.out, "cnf-%d-%d" % (digits, i))
            write_pair(path, "QF_LIA", "Int", variables, clauses, "unknown")
            written.append(path)
    for path in written:
        print(path, z3_status(path), flush=True)


if __name__ == "__main__":
    main()
