#!/usr/bin/env python3
"""Writes the generated benchmark families as DIMACS files into a directory:
pigeonhole (unsat), uniform random 3-SAT at clause ratio 4.26 (mixed), random
graph 3-colouring near the threshold (mixed) and parity chains (unsat).
Deterministic: the same seed gives the same files."""
import argparse
import os
import random


def write(path, nvars, clauses):
    with open(path, "w") as f:
        f.write("p cnf %d %d\n" % (nvars, len(clauses)))
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def pigeonhole(n):
    """n+1 pigeons into n holes."""
    v = lambda p, h: p * n + h + 1
    cls = [[v(p, h) for h in range(n)] for p in range(n + 1)]
    for h in range(n):
        for p in range(n + 1):
            for q in range(p + 1, n + 1):
                cls.append([-v(p, h), -v(q, h)])
    return n * (n + 1), cls


def random3(rng, n, ratio=4.26):
    m = int(round(n * ratio))
    cls = []
    for _ in range(m):
        vs = rng.sample(range(1, n + 1), 3)
        cls.append([x if rng.random() < 0.5 else -x for x in vs])
    return n, cls


def colouring(rng, nodes, degree, k=3):
    v = lambda node, c: node * k + c + 1
    edges = set()
    while len(edges) < int(nodes * degree / 2):
        a, b = rng.sample(range(nodes), 2)
        edges.add((min(a, b), max(a, b)))
    cls = [[v(x, c) for c in range(k)] for x in range(nodes)]
    for x in range(nodes):
        for c in range(k):
            for d in range(c + 1, k):
                cls.append([-v(x, c), -v(x, d)])
    for a, b in sorted(edges):
        for c in range(k):
            cls.append([-v(a, c), -v(b, c)])
    return nodes * k, cls


def xor_clauses(vars_, rhs):
    """CNF of x1 ^ ... ^ xk = rhs (k small)."""
    k = len(vars_)
    out = []
    for mask in range(1 << k):
        if bin(mask).count("1") % 2 != (0 if rhs else 1):
            continue
        # forbid the assignment whose negated bits are in mask... i.e. odd/even
        out.append([-x if (mask >> i) & 1 else x for i, x in enumerate(vars_)])
    return out


def parity(rng, n):
    """Two XOR chains over the same n inputs in different orders with opposite
    results: unsatisfiable, hard for resolution-based search."""
    nv = n
    cls = []

    def chain(order, rhs):
        nonlocal nv
        acc = order[0]
        for x in order[1:-1]:
            nv += 1
            t = nv
            cls.extend(xor_clauses([acc, x, t], False))  # t = acc ^ x
            acc = t
        cls.extend(xor_clauses([acc, order[-1]], rhs))

    xs = list(range(1, n + 1))
    chain(xs, True)
    ys = xs[:]
    rng.shuffle(ys)
    chain(ys, False)
    return nv, cls


def main():
    # --help prints the usage; an unknown flag is refused (it must never be
    # taken for the output directory).
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir", metavar="OUT_DIR", help="directory to write the .cnf files into")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random families (default 1)")
    args = parser.parse_args()
    out = args.out_dir
    seed = args.seed
    os.makedirs(out, exist_ok=True)
    # One generator per family, so that adding to one family leaves the
    # others unchanged.
    for n in (7, 8, 9):
        write(os.path.join(out, "php-%d-%d.cnf" % (n + 1, n)), *pigeonhole(n))
    rng = random.Random(seed)
    for n in (250, 300):
        for i in range(4):
            write(os.path.join(out, "r3-%d-%d.cnf" % (n, i)), *random3(rng, n))
    # Larger random instances: only the first few of each size are kept, so
    # that the set stays solvable in seconds (unsatisfiable ones at 350 and 400
    # variables take minutes).
    rng = random.Random(seed + 6)
    for n, keep in ((350, (0, 1)), (400, (2,))):
        for i in range(4):
            inst = random3(rng, n)
            if i in keep:
                write(os.path.join(out, "r3-%d-%d.cnf" % (n, i)), *inst)
    rng = random.Random(seed + 1)
    for nodes in (200, 300, 400):
        for i in range(2):
            write(os.path.join(out, "col3-%d-%d.cnf" % (nodes, i)), *colouring(rng, nodes, 4.6))
    rng = random.Random(seed + 2)
    for n in (24, 28, 32):
        write(os.path.join(out, "parity-%d.cnf" % n), *parity(rng, n))

if __name__ == "__main__":
    main()
