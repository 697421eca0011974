#!/usr/bin/env python3
"""Writes seeded QF_RDL benchmark families, each instance as an SMT-LIB 1
file (NAME.smt, read by bench/smt_solve) and its SMT-LIB 2 twin (NAME.smt2,
read by z3 and cvc4):

- jobshop-J-M-I-*: job-shop scheduling with decimal durations; the deadline
  is the optimum (sat) and the optimum less 0.1 (unsat). The optimum is found
  by bisection over tenths with z3; without z3 the deadline lies between the
  load bound and a greedy schedule.
- rdcnfW-N-I: random CNF of W-atom clauses over difference atoms x - y op c
  (all four inequalities, decimal constants), near the clause ratio where
  sat turns unsat (4.5 for two atoms, 10 for three, found with z3).

Each file states z3's answer in :status (unknown when z3 is missing or gives
up). Deterministic: the same seed gives the same files.

The term helpers (a term is a variable name, a Fraction or a tuple
(operator, arguments...)) and write_pair are shared with gen_utvpi.py.

usage: gen_rdl.py OUT_DIR [--seed S] [--scale K]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
from fractions import Fraction

RELATIONS = ("<=", "<", ">=", ">")
SMT2_OPS = {"neg": "-", "iff": "="}
SMT1_OPS = {"neg": "~", "iff": "iff"}


def constant_smt2(c, real):
    n, d = abs(c.numerator), c.denominator
    if d == 1:
        text = "%d.0" % n if real else str(n)
    elif 10 ** 6 % d == 0:
        digits = len(str(10 ** 6 // d)) - 1  # d divides 10^digits
        scaled = n * 10 ** digits // d
        text = "%d.%0*d" % (scaled // 10 ** digits, digits, scaled % 10 ** digits)
    else:
        text = "(/ %d.0 %d.0)" % (n, d)
    return text if c >= 0 else "(- %s)" % text


def constant_smt1(c):
    n, d = abs(c.numerator), c.denominator
    text = str(n) if d == 1 else "(/ %d %d)" % (n, d)
    return text if c >= 0 else "(~ %s)" % text


def show(t, dialect, real):
    """The term t as SMT-LIB text (dialect 1 or 2); iterative."""
    out, stack = [], [t]
    while stack:
        t = stack.pop()
        if isinstance(t, str) and t.startswith(")"):
            out.append(t)
        elif isinstance(t, str):
            out.append(" " + t if out and not out[-1].endswith("(") else t)
        elif isinstance(t, Fraction):
            text = constant_smt1(t) if dialect == 1 else constant_smt2(t, real)
            out.append(" " + text if out and not out[-1].endswith("(") else text)
        else:
            op = (SMT1_OPS if dialect == 1 else SMT2_OPS).get(t[0], t[0])
            out.append((" (" if out and not out[-1].endswith("(") else "(") + op)
            stack.append(")")
            stack.extend(reversed(t[1:]))
    return "".join(out)


def write_pair(path, logic, sort, variables, assertions, status):
    """path.smt and path.smt2 with the same variables and assertions."""
    real = sort == "Real"
    name = os.path.basename(path)
    with open(path + ".smt", "w") as f:
        f.write("(benchmark %s\n:logic %s\n:status %s\n" % (re.sub(r"\W", "_", name), logic, status))
        for v in variables:
            f.write(":extrafuns ((%s %s))\n" % (v, sort))
        f.write(":formula\n(and\n")
        for a in assertions:
            f.write(" %s\n" % show(a, 1, real))
        f.write("))\n")
    with open(path + ".smt2", "w") as f:
        f.write("(set-info :smt-lib-version 2.6)\n(set-logic %s)\n(set-info :status %s)\n" % (logic, status))
        for v in variables:
            f.write("(declare-fun %s () %s)\n" % (v, sort))
        for a in assertions:
            f.write("(assert %s)\n" % show(a, 2, real))
        f.write("(check-sat)\n(exit)\n")


def z3_answer(smt2_text, seconds=30):
    if not shutil.which("z3"):
        return "unknown"
    try:
        out = subprocess.run(["z3", "-in", "-T:%d" % seconds], input=smt2_text, capture_output=True,
                             text=True, timeout=seconds + 10).stdout.split()
    except subprocess.TimeoutExpired:
        return "unknown"
    return out[0] if out and out[0] in ("sat", "unsat") else "unknown"


def z3_status(path):
    """Runs z3 on path.smt2 and writes its answer as :status of both files."""
    with open(path + ".smt2") as f:
        answer = z3_answer(f.read())
    for ext in (".smt", ".smt2"):
        with open(path + ext) as f:
            text = f.read()
        with open(path + ext, "w") as f:
            f.write(text.replace(":status unknown", ":status " + answer, 1))
    return answer


def smt2_of(logic, sort, variables, assertions):
    lines = ["(set-logic %s)" % logic] + ["(declare-fun %s () %s)" % (v, sort) for v in variables]
    lines += ["(assert %s)" % show(a, 2, sort == "Real") for a in assertions] + ["(check-sat)"]
    return "\n".join(lines) + "\n"


def tenths(rng, lo, hi):
    return Fraction(rng.randint(lo, hi), 10)


def jobshop(rng, jobs, machines):
    """(variables, assertions without the deadline, deadline function, bounds)."""
    dur = [[tenths(rng, 10, 99) for _ in range(machines)] for _ in range(jobs)]
    order = [rng.sample(range(machines), machines) for _ in range(jobs)]
    s = lambda j, k: "s_%d_%d" % (j, k)
    variables = ["z"] + [s(j, k) for j in range(jobs) for k in range(machines)]
    facts = []
    for j in range(jobs):
        facts.append((">=", ("-", s(j, 0), "z"), Fraction(0)))
        for k in range(machines - 1):
            facts.append((">=", ("-", s(j, k + 1), s(j, k)), dur[j][k]))
    on = {m: [(j, k) for j in range(jobs) for k in range(machines) if order[j][k] == m] for m in range(machines)}
    for m in range(machines):
        ops = on[m]
        for i, (ja, ka) in enumerate(ops):
            for jb, kb in ops[i + 1:]:
                facts.append(("or", (">=", ("-", s(ja, ka), s(jb, kb)), dur[jb][kb]),
                              (">=", ("-", s(jb, kb), s(ja, ka)), dur[ja][ka])))
    deadline = lambda d: [("<=", ("-", s(j, machines - 1), "z"), d - dur[j][machines - 1]) for j in range(jobs)]
    load = max(max(sum(dur[j]) for j in range(jobs)),
               max(sum(dur[j][k] for j, k in on[m]) for m in range(machines)))
    return variables, facts, deadline, load, greedy(dur, order, jobs, machines)


def greedy(dur, order, jobs, machines):
    """Makespan of a list schedule: operations in round-robin job order."""
    job_free, machine_free = [Fraction(0)] * jobs, [Fraction(0)] * machines
    for k in range(machines):
        for j in range(jobs):
            m = order[j][k]
            start = max(job_free[j], machine_free[m])
            job_free[j] = machine_free[m] = start + dur[j][k]
    return max(job_free)


def optimum(variables, facts, deadline, lo, hi):
    """The least deadline in tenths within [lo, hi] that z3 finds sat."""
    lo, hi = int(lo * 10), int(hi * 10)
    if not shutil.which("z3"):
        return Fraction((lo + hi) // 2, 10)
    script = lambda mid: smt2_of("QF_RDL", "Real", variables, facts + deadline(Fraction(mid, 10)))  # noqa: E731
    return Fraction(least_sat(lo, hi, script), 10)


def least_sat(lo, hi, script):
    """The least k in [lo, hi] whose script(k) z3 finds sat, by bisection
    (hi when z3 gives up)."""
    while lo < hi:
        mid = (lo + hi) // 2
        answer = z3_answer(script(mid), 20)
        if answer == "sat":
            hi = mid
        elif answer == "unsat":
            lo = mid + 1
        else:
            break
    return hi


def atom(rng, variables, lo, hi):
    """x - y op c where the bound, read as an upper bound on one side's
    difference, lies in [lo, hi] tenths: mostly tight, so cycles can close."""
    x, y = rng.sample(variables, 2)
    relation, c = rng.choice(RELATIONS), tenths(rng, lo, hi)
    return (relation, ("-", x, y), c if relation in ("<=", "<") else -c)


def difference_cnf(rng, n, ratio, width):
    variables = ["x%d" % i for i in range(n)]
    clauses = [("or",) + tuple(atom(rng, variables, -20, 5) for _ in range(width))
               for _ in range(int(n * ratio))]
    return variables, clauses


def generator_args(doc, extra=None):
    """The command line every generator takes: the output folder (made
    when missing), a seed and a size factor; `extra` adds options to the
    parser. Answers the parsed arguments."""
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--scale", type=int, default=1, help="multiplies the instance sizes")
    if extra:
        extra(ap)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    return args


def main():
    args = generator_args(__doc__)
    rng = random.Random(args.seed)
    for jobs, machines, count in ((4, 4, 2), (5, 5, 2), (6, 5, 2), (8, 4, 2)):
        jobs *= args.scale
        for i in range(count):
            variables, facts, deadline, load, upper = jobshop(rng, jobs, machines)
            best = optimum(variables, facts, deadline, load, upper)
            for tag, d in (("opt", best), ("below", best - Fraction(1, 10))):
                path = os.path.join(args.out, "jobshop-%d-%d-%d-%s" % (jobs, machines, i, tag))
                write_pair(path, "QF_RDL", "Real", variables, facts + deadline(d), "unknown")
                print(path, z3_status(path), flush=True)
    for width, ratio, sizes in ((2, 4.5, (40, 60, 80, 100)), (3, 10.0, (15, 20, 25))):
        for n in sizes:
            n *= args.scale
            for i in range(3):
                variables, clauses = difference_cnf(rng, n, ratio, width)
                path = os.path.join(args.out, "rdcnf%d-%d-%d" % (width, n, i))
                write_pair(path, "QF_RDL", "Real", variables, clauses, "unknown")
                print(path, z3_status(path), flush=True)

if __name__ == "__main__":
    main()
