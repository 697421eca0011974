#!/usr/bin/env python3
"""Runs the bit-vector solver's embedded SAT solver (build/bench/dimacs_solve
--embedded, optionally --simp) and Debian's minisat side by side on CNF files
and compares CPU solving times (ours: "c solve-cpu"; minisat: CPU time minus
parse time), so a loaded machine does not skew the ratio; the timeout is a
CPU-time limit on solving too.

A file may state its expected answer in a comment line "c status sat" or
"c status unsat" (bench/bv_cnf writes one); answers are checked against it
and against each other. Prints per instance the size, the answers and times,
then the solved counts, the median time ratio over the instances both solve
and the PAR-2 ratio (an unsolved instance counts twice the timeout).

usage: compare_embedded.py [--solver PATH] [--timeout S] [--jobs N] [--simp]
                           CNF_FILE_OR_DIR..."""
import argparse
import concurrent.futures
import os
import re
import statistics
import sys

from bench_table import input_files, par2, run_cpu
from compare_minisat import HERE, answer, solve_seconds

# CPU seconds granted for reading the input, beyond the solving limit.
READING_ALLOWANCE = 30


def header(path):
    """(variables, clauses, expected answer or None) from the file's head."""
    status, nv, nc = None, 0, 0
    with open(path) as f:
        for line in f:
            m = re.match(r"c status (sat|unsat)", line)
            if m:
                status = m.group(1)
            if line.startswith("p cnf"):
                nv, nc = int(line.split()[2]), int(line.split()[3])
                break
    return nv, nc, status


def our_seconds(out):
    m = re.search(r"^c solve-cpu ([\d.]+)", out, re.M)
    return float(m.group(1)) if m else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", default=os.path.join(HERE, "..", "build", "bench", "dimacs_solve"))
    ap.add_argument("--minisat", default="minisat")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--simp", action="store_true")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()

    files = input_files(args.paths, ".cnf")
    ours_cmd = [args.solver, "--embedded", "--verify"] + (["--simp"] if args.simp else [])

    def one(f):
        limit = int(args.timeout) + READING_ALLOWANCE
        a = run_cpu(ours_cmd + [f], limit)
        b = run_cpu([args.minisat, "-verb=1", f], limit)
        return f, a, b

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        rows = list(ex.map(one, files))

    print("%-34s %7s %8s %6s %6s %9s %9s %7s" % ("instance", "vars", "clauses", "status", "answer",
                                                "ours s", "minisat s", "ratio"))
    solved_ours = solved_base = 0
    times_ours, times_base = [], []
    ratios, problems = [], []
    for f, (ca, _, oa), (cb, _, ob) in rows:
        nv, nc, status = header(f)
        name = os.path.basename(f)[:34]
        ta = None if ca is None else our_seconds(oa)
        tb = None if cb is None else solve_seconds(ob, 0.0, True)
        if ta is not None and ta > args.timeout:
            ca, ta = None, None
        if tb is not None and tb > args.timeout:
            cb, tb = None, None
        ans_a = None if ca is None else answer(ca)
        ans_b = None if cb is None else answer(cb)
        if ca not in (None, 10, 20):
            problems.append("%s: ours exited with %s" % (name, ca))
        if ans_a and ans_b and ans_a != ans_b:
            problems.append("%s: answers differ (ours %s, minisat %s)" % (name, ans_a, ans_b))
        for who, ans in (("ours", ans_a), ("minisat", ans_b)):
            if status and ans in ("sat", "unsat") and ans != status:
                problems.append("%s: %s answers %s, status %s" % (name, who, ans, status))
        solved_ours += ta is not None and ans_a in ("sat", "unsat")
        solved_base += tb is not None and ans_b in ("sat", "unsat")
        times_ours.append(ta)
        times_base.append(tb)
        ratio = None
        if ta is not None and tb is not None:
            ratio = 1.0 if max(ta, tb) < 0.01 else ta / max(tb, 0.001)
            ratios.append(ratio)
        print("%-34s %7d %8d %6s %6s %9s %9s %7s" % (
            name, nv, nc, status or "-", ans_a or ans_b or "-",
            "timeout" if ta is None else "%.3f" % ta, "timeout" if tb is None else "%.3f" % tb,
            "-" if ratio is None else "%.2f" % ratio))
    print()
    print("solved: ours %d, minisat %d of %d (timeout %.0f s)" % (solved_ours, solved_base, len(rows),
                                                                 args.timeout))
    if ratios:
        print("median time ratio (ours / minisat) over %d instances solved by both: %.2f" %
              (len(ratios), statistics.median(ratios)))
    par2_ours, par2_base = par2(times_ours, args.timeout), par2(times_base, args.timeout)
    if par2_base > 0:
        print("PAR-2: ours %.1f s, minisat %.1f s, ratio %.2f" % (par2_ours, par2_base,
                                                                 par2_ours / par2_base))
    for p in problems:
        print("PROBLEM " + p)
    if problems:
        sys.exit(1)


if __name__ == "__main__":
    main()
