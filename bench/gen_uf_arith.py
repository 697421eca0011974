#!/usr/bin/env python3
"""Writes seeded benchmark families of uninterpreted functions with
arithmetic, each instance as an SMT-LIB 1 file (NAME.smt, read by
bench/smt_solve) and its SMT-LIB 2 twin (NAME.smt2, read by z3 and cvc4);
the logic is QF_UFIDL, QF_UFRDL, QF_UFLIA or QF_UFLRA (in the name):

- php-L-N-M: N pigeons h_i in M holes (bounds on integers, a disjunction of
  the hole numbers on the reals) with f(h_i) = i: functional consistency
  makes the h_i distinct; sat when N <= M.
- swap-L-K-I-{id,perm}: K swaps of a memory coded as one function per
  version (r_k(j)) over indices b + c that the arithmetic orders; the
  frame of a swap holds for every index unless it is one of the swapped
  ones. "id": the swaps compose to the identity and a read differs from the
  start (unsat); "perm": they do not and the read is of a moved index (sat).
- sched-L-J-M-I-{opt,below}: job-shop scheduling whose durations are d(t)
  of operation types t that the arithmetic fixes; the deadline is the
  optimum found with z3 (sat) and one less (unsat).
- chain-L-N-{open,closed}: p(x_i) over a chain x0 <= ... <= x(N-1), all N
  terms interface terms (N(N-1)/2 interface equalities); closed, the chain
  turns back to x0 and p(x(N-1)) is negated (unsat).
- rand-L-N-I: random 2-literal clauses over x_i and f(x_i) with difference
  atoms t - u <= c and equalities t = u, near the clause ratio where sat
  turns unsat (10 clauses per x_i, found with z3).

Each file states z3's answer in :status (unknown when z3 is missing or gives
up). Deterministic: the same seed gives the same files. Sizes are chosen so
that the peers take from about 0.1 s to 20 s; --scale multiplies them.

usage: gen_uf_arith.py OUT_DIR [--seed S] [--scale K] [--only FAMILY,...]
"""
import os
import random
import re
from fractions import Fraction

from gen_rdl import generator_args, least_sat, show, z3_status

SORT = {"QF_UFIDL": "Int", "QF_UFLIA": "Int", "QF_UFRDL": "Real", "QF_UFLRA": "Real"}


class Problem:
    """Constants, functions and predicates of one sort, and assertions."""

    def __init__(self, logic):
        self.logic, self.sort = logic, SORT[logic]
        self.constants, self.functions, self.assertions = [], [], []

    def const(self, name):
        self.constants.append(name)
        return name

    def function(self, name, arity, boolean=False):
        self.functions.append((name, arity, boolean))
        return name

    def add(self, *assertions):
        self.assertions.extend(assertions)

    def smt2(self, status="unknown"):
        real = self.sort == "Real"
        lines = ["(set-info :smt-lib-version 2.6)", "(set-logic %s)" % self.logic,
                 "(set-info :status %s)" % status]
        lines += ["(declare-fun %s () %s)" % (c, self.sort) for c in self.constants]
        lines += ["(declare-fun %s (%s) %s)" % (f, " ".join([self.sort] * n), "Bool" if b else self.sort)
                  for f, n, b in self.functions]
        lines += ["(assert %s)" % show(a, 2, real) for a in self.assertions]
        return "\n".join(lines + ["(check-sat)", "(exit)"]) + "\n"

    def smt1(self, name, status="unknown"):
        lines = ["(benchmark %s" % re.sub(r"\W", "_", name), ":logic %s" % self.logic, ":status %s" % status]
        lines += [":extrafuns ((%s %s))" % (c, self.sort) for c in self.constants]
        for f, n, b in self.functions:
            if b:
                lines.append(":extrapreds ((%s %s))" % (f, " ".join([self.sort] * n)))
            else:
                lines.append(":extrafuns ((%s %s))" % (f, " ".join([self.sort] * (n + 1))))
        lines += [":formula", "(and"] + [" " + show(a, 1, self.sort == "Real") for a in self.assertions]
        return "\n".join(lines + ["))"]) + "\n"

    def write(self, out, name):
        path = os.path.join(out, name)
        with open(path + ".smt", "w") as f:
            f.write(self.smt1(name))
        with open(path + ".smt2", "w") as f:
            f.write(self.smt2())
        print(path, z3_status(path), flush=True)


def num(c):
    return Fraction(c)


def diff(x, y, relation, c):
    """x - y relation c: the difference-logic shape."""
    return (relation, ("-", x, y), num(c))


def php(logic, pigeons, holes):
    p = Problem(logic)
    f = p.function("f", 1)
    z = p.const("z")
    hs = [p.const("h%d" % i) for i in range(pigeons)]
    for i, h in enumerate(hs):
        if p.sort == "Int":
            p.add(diff(h, z, ">=", 0), diff(h, z, "<=", holes - 1))
        else:
            p.add(("or",) + tuple(diff(h, z, "=", k) for k in range(holes)))
        p.add(diff((f, h), z, "=", i + 1))
    return p


def swap(rng, logic, swaps, identity):
    """Half the swaps at random, then their reverse (the identity); the
    "perm" twin changes one swap of the second half and reads a moved index."""
    p = Problem(logic)
    base = p.const("b")
    width = max(4, swaps // 2)
    half = [tuple(rng.sample(range(width), 2)) for _ in range(swaps // 2)]
    plan = half + list(reversed(half))
    if not identity:
        k = len(half) + rng.randrange(len(half))
        a, b = plan[k]
        plan[k] = (a, rng.choice([c for c in range(width) if c not in (a, b)]))
    where = list(range(width))  # where[c]: the start index whose value is at c
    for a, b in plan:
        where[a], where[b] = where[b], where[a]
    moved = [c for c in range(width) if where[c] != c]
    query = rng.choice(moved) if not identity else rng.randrange(width)
    versions = [p.function("r%d" % k, 1) for k in range(len(plan) + 1)]
    index = []
    for k, (a, b) in enumerate(plan):
        ia, ib = p.const("i%d" % k), p.const("j%d" % k)
        p.add(diff(ia, base, "=", a), diff(ib, base, "=", b))
        index.append((ia, ib))
    q = p.const("q")
    p.add(diff(q, base, "=", query))
    terms = [t for pair in index for t in pair] + [q]
    for k, (ia, ib) in enumerate(index):
        old, new = versions[k], versions[k + 1]
        p.add(("=", (new, ia), (old, ib)), ("=", (new, ib), (old, ia)))
        for t in terms:
            if t not in (ia, ib):
                p.add(("or", ("=", t, ia), ("=", t, ib), ("=", (new, t), (old, t))))
    p.add(("not", ("=", (versions[-1], q), (versions[0], q))))
    return p


def sched(rng, logic, jobs, machines, types):
    """(problem without the deadline, deadline assertions maker, lower, upper)."""
    p = Problem(logic)
    d = p.function("d", 1)
    dur = [rng.randint(1, 9) for _ in range(types)]
    for t in range(types):
        p.add(("=", (d, num(t)), num(dur[t])))
    kind = [[rng.randrange(types) for _ in range(machines)] for _ in range(jobs)]
    order = [rng.sample(range(machines), machines) for _ in range(jobs)]
    s = [[p.const("s%d_%d" % (j, k)) for k in range(machines)] for j in range(jobs)]
    ty = [[p.const("t%d_%d" % (j, k)) for k in range(machines)] for j in range(jobs)]
    end = lambda j, k: ("+", s[j][k], (d, ty[j][k]))
    for j in range(jobs):
        for k in range(machines):
            p.add(("=", ty[j][k], num(kind[j][k])))
        p.add((">=", s[j][0], num(0)))
        for k in range(machines - 1):
            p.add((">=", s[j][k + 1], end(j, k)))
    on = {m: [(j, k) for j in range(jobs) for k in range(machines) if order[j][k] == m] for m in range(machines)}
    for ops in on.values():
        for i, (ja, ka) in enumerate(ops):
            for jb, kb in ops[i + 1:]:
                p.add(("or", (">=", s[jb][kb], end(ja, ka)), (">=", s[ja][ka], end(jb, kb))))
    deadline = lambda dl: [("<=", end(j, machines - 1), num(dl)) for j in range(jobs)]
    length = lambda j, k: dur[kind[j][k]]
    lower = max(max(sum(length(j, k) for k in range(machines)) for j in range(jobs)),
                max(sum(length(j, k) for j, k in ops) for ops in on.values()))
    upper = sum(length(j, k) for j in range(jobs) for k in range(machines))
    return p, deadline, lower, upper


def optimum(p, deadline, lo, hi):
    """The least deadline in [lo, hi] that z3 finds sat (hi when it gives up)."""
    def script(mid):
        saved = p.assertions
        p.assertions = saved + deadline(mid)
        text = p.smt2()
        p.assertions = saved
        return text

    return least_sat(lo, hi, script)


def rand(rng, logic, n, ratio):
    p = Problem(logic)
    f = p.function("f", 1)
    xs = [p.const("x%d" % i) for i in range(n)]
    terms = xs + [(f, x) for x in xs]

    def atom():
        t, u = rng.sample(terms, 2)
        if rng.random() < 0.2:
            return ("=", t, u)
        return diff(t, u, "<=", rng.randint(-3, 2))

    for _ in range(int(n * ratio)):
        p.add(("or",) + tuple(("not", a) if rng.random() < 0.5 else a for a in (atom(), atom())))
    return p


def chain(logic, n, closed):
    """x0 <= x1 <= ... <= x(n-1) with p(x_i) for every i: every x_i is an
    interface term. Closed, x(n-1) <= x0 makes them equal and p(x(n-1)) is
    negated (unsat)."""
    p = Problem(logic)
    pred = p.function("p", 1, boolean=True)
    xs = [p.const("x%d" % i) for i in range(n)]
    for i, x in enumerate(xs):
        p.add(("not", (pred, x)) if closed and i == n - 1 else (pred, x))
        if i + 1 < n:
            p.add(diff(x, xs[i + 1], "<=", 0))
    if closed:
        p.add(diff(xs[-1], xs[0], "<=", 0))
    return p


def main():
    args = generator_args(__doc__, lambda ap: ap.add_argument("--only", default="php,swap,sched,rand,chain"))
    only = args.only.split(",")
    # One generator per family: a family's files do not depend on the others.
    family_rng = lambda family: random.Random("%d-%s" % (args.seed, family))
    short = lambda logic: logic[3:].lower()
    if "php" in only:
        for logic in ("QF_UFIDL", "QF_UFLIA", "QF_UFLRA"):
            for holes in (5, 6, 7, 8):
                holes *= args.scale
                for pigeons in (holes, holes + 1):
                    php(logic, pigeons, holes).write(args.out, "php-%s-%d-%d" % (short(logic), pigeons, holes))
    if "swap" in only:
        rng = family_rng("swap")
        for logic in ("QF_UFIDL", "QF_UFRDL", "QF_UFLIA", "QF_UFLRA"):
            for swaps in (16, 32, 48, 64):
                swaps *= args.scale
                for i in range(2):
                    for identity in (True, False):
                        swap(rng, logic, swaps, identity).write(
                            args.out, "swap-%s-%d-%d-%s" % (short(logic), swaps, i, "id" if identity else "perm"))
    if "sched" in only:
        rng = family_rng("sched")
        for logic in ("QF_UFLIA", "QF_UFLRA"):
            for jobs, machines in ((4, 3), (5, 4), (6, 4)):
                jobs *= args.scale
                p, deadline, lower, upper = sched(rng, logic, jobs, machines, 4)
                best = optimum(p, deadline, lower, upper)
                base = p.assertions
                for tag, dl in (("opt", best), ("below", best - 1)):
                    p.assertions = base + deadline(dl)
                    p.write(args.out, "sched-%s-%d-%d-%s" % (short(logic), jobs, machines, tag))
                p.assertions = base
    if "rand" in only:
        rng = family_rng("rand")
        for logic in ("QF_UFIDL", "QF_UFRDL", "QF_UFLRA"):
            for n in (20, 25, 30):
                n *= args.scale
                for i in range(2):
                    rand(rng, logic, n, 10.0).write(args.out, "rand-%s-%d-%d" % (short(logic), n, i))
    if "chain" in only:
        for n in (100, 200, 300):
            for closed in (False, True):
                chain("QF_UFRDL", n * args.scale, closed).write(
                    args.out, "chain-ufrdl-%d-%s" % (n * args.scale, "closed" if closed else "open"))


if __name__ == "__main__":
    main()
