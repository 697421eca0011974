#!/usr/bin/env python3
"""Runs the basic bit-vector solver (build/bench/bvb_solve, theory solver
"bvb") on the SMT-LIB 1 files of a directory, and Debian's boolector, z3
and cvc4 on the SMT-LIB 2 originals beside them (.smt2), each with a time limit.
Every answer is compared with the file's :status; a wrong answer fails the
run (exit status 1). Prints per file the answers and wall times, then per
column the solved count, PAR-2 (a run that is unsolved counts twice the
limit) and the median time ratio against each peer over the files both
solved. --column NAME=ARG adds one more column of bvb_solve with that
argument (for example bv=--tsolver=bv). --smt-solve PATH adds the column
"bv": the C API driver smt_solve, which reaches the solver "bv" through
QORV_WORD; --no-bvb leaves the bvb column out.

usage: compare_bv.py [--solver PATH] [--timeout S] [--jobs N]
                     [--column NAME=ARG] [--smt-solve PATH] [--no-bvb] [DIR]"""
import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = ("boolector", "z3", "cvc4")
DEFAULT_DIR = os.path.join(HERE, "..", "..", "shared", "bench", "smt1", "QF_BV")


def run(cmd, timeout):
    """(answer or None on timeout, wall seconds)."""
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, timeout
    wall = time.monotonic() - t0
    # The first answer line: a peer may print warnings before it.
    for line in p.stdout.decode(errors="replace").splitlines():
        if line.strip() in ("sat", "unsat", "unknown"):
            return line.strip(), wall
    return "error", wall


def status_of(path):
    with open(path, errors="replace") as f:
        m = re.search(r":status\s+(sat|unsat|unknown)", f.read())
    return m.group(1) if m else "unknown"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", default=os.path.join(HERE, "..", "build", "bench", "bvb_solve"))
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--column", action="append", default=[])
    ap.add_argument("--smt-solve")
    ap.add_argument("--no-bvb", action="store_true")
    ap.add_argument("dir", nargs="?", default=DEFAULT_DIR)
    a = ap.parse_args()

    files = sorted(os.path.join(a.dir, n) for n in os.listdir(a.dir) if n.endswith(".smt"))
    columns = [] if a.no_bvb else [("bvb", lambda p: [a.solver, "--tsolver=bvb", p])]
    if a.smt_solve:
        columns.append(("bv", lambda p: [a.smt_solve, p]))
    for spec in a.column:
        name, arg = spec.split("=", 1)
        columns.append((name, lambda p, arg=arg: [a.solver, arg, p]))
    if shutil.which("boolector"):
        columns.append(("boolector", lambda p: ["boolector", "--smt2", p + "2"]))
    if shutil.which("z3"):
        columns.append(("z3", lambda p: ["z3", "-smt2", p + "2"]))
    if shutil.which("cvc4"):
        columns.append(("cvc4", lambda p: ["cvc4", "--lang=smt2", p + "2"]))

    jobs = [(f, name, cmd(f)) for f in files for name, cmd in columns]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        futures = {pool.submit(run, cmd, a.timeout): (f, name) for f, name, cmd in jobs}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()

    names = [n for n, _ in columns]
    status = {f: status_of(f) for f in files}
    wrong = 0
    print("%-60s %-7s " % ("file", "status") + " ".join("%-18s" % n for n in names))
    for f in files:
        expected = status[f]
        cells = []
        for n in names:
            answer, wall = results[(f, n)]
            shown = answer if answer is not None else "timeout"
            if answer in ("sat", "unsat") and expected in ("sat", "unsat") and answer != expected:
                wrong += 1
                shown = "WRONG:" + answer
            cells.append("%-18s" % ("%s %.2f" % (shown, wall)))
        print("%-60s %-7s " % (os.path.basename(f)[:60], expected) + " ".join(cells))

    def solved(n, f):
        answer = results[(f, n)][0]
        return answer in ("sat", "unsat") and status[f] in (answer, "unknown")

    print()
    for n in names:
        count = sum(1 for f in files if solved(n, f))
        par2 = sum(results[(f, n)][1] if solved(n, f) else 2 * a.timeout for f in files)
        line = "%-10s solved %3d of %d  PAR-2 %9.1f s" % (n, count, len(files), par2)
        for peer in names if n not in PEERS else []:
            if peer not in PEERS:
                continue
            both = [f for f in files if solved(n, f) and solved(peer, f)]
            ratios = [max(results[(f, n)][1], 1e-3) / max(results[(f, peer)][1], 1e-3) for f in both]
            if ratios:
                line += "  median ratio to %s %.2f (%d files)" % (peer, statistics.median(ratios), len(ratios))
        print(line)
    if wrong:
        print("%d WRONG ANSWERS" % wrong)
        sys.exit(1)


if __name__ == "__main__":
    main()
