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
import shutil
import sys

from bench_table import input_files, median_ratio, par2, run_wall, status_of

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = ("boolector", "z3", "cvc4")
DEFAULT_DIR = os.path.join(HERE, "..", "..", "shared", "bench", "smt1", "QF_BV")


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

    files = input_files([a.dir], ".smt")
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
        futures = {pool.submit(run_wall, cmd, a.timeout): (f, name) for f, name, cmd in jobs}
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
            answer, wall, _ = results[(f, n)]
            shown = answer if answer is not None else "timeout"
            if answer in ("sat", "unsat") and expected in ("sat", "unsat") and answer != expected:
                wrong += 1
                shown = "WRONG:" + answer
            cells.append("%-18s" % ("%s %.2f" % (shown, wall)))
        print("%-60s %-7s " % (os.path.basename(f)[:60], expected) + " ".join(cells))

    def solved(n, f):
        answer = results[(f, n)][0]
        return answer in ("sat", "unsat") and status[f] in (answer, "unknown")

    # Wall seconds of a solved file, else None.
    times = {n: {f: results[(f, n)][1] if solved(n, f) else None for f in files} for n in names}
    print()
    for n in names:
        count = sum(1 for f in files if solved(n, f))
        line = "%-10s solved %3d of %d  PAR-2 %9.1f s" % (n, count, len(files), par2(times[n].values(), a.timeout))
        for peer in names if n not in PEERS else []:
            if peer not in PEERS:
                continue
            m, both = median_ratio(times[n], times[peer])
            if both:
                line += "  median ratio to %s %.2f (%d files)" % (peer, m, both)
        print(line)
    if wrong:
        print("%d WRONG ANSWERS" % wrong)
        sys.exit(1)


if __name__ == "__main__":
    main()
