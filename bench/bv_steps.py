#!/usr/bin/env python3
"""Runs build/bench/bv_steps with the plain step list and the QF_BV preset's
list (timeouts scaled by --step-timeout) on the SMT-LIB 1 files of a
directory, each with a wall-time limit. Every answer is compared with the
file's :status; a wrong answer fails the run (exit status 1). Prints per
file the answers, wall times and the steps' answers by kind (true/false/
timeout), then per list the solved count, PAR-2 (an unsolved run counts
twice the limit) and the steps' answers by kind over all files.

usage: bv_steps.py [--solver PATH] [--timeout S] [--step-timeout S]
                   [--jobs N] [--lists plain,preset] [DIR]"""
import argparse
import concurrent.futures
import os
import re
import sys

from bench_table import input_files, par2, run_wall, status_of

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DIR = os.path.join(HERE, "..", "..", "shared", "bench", "smt1", "QF_BV")
KINDS = ("plain", "cluster", "simplification")
STEP_LINE = re.compile(r"^c (\w+) steps: true (\d+), false (\d+), timeout (\d+)$")


def run(cmd, timeout):
    """(answer or None on timeout, wall seconds, {kind: [t, f, u]})."""
    answer, wall, out = run_wall(cmd, timeout)
    steps = {}
    for line in out.splitlines():
        m = STEP_LINE.match(line)
        if m:
            steps[m.group(1)] = [int(m.group(i)) for i in (2, 3, 4)]
    return answer, wall, steps


def steps_text(steps):
    return " ".join("%s %d/%d/%d" % (k[0], *steps[k]) for k in KINDS if k in steps and any(steps[k]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", default=os.path.join(HERE, "..", "build", "bench", "bv_steps"))
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--step-timeout", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--lists", default="plain,preset")
    ap.add_argument("dir", nargs="?", default=DEFAULT_DIR)
    a = ap.parse_args()

    files = input_files([a.dir], ".smt")
    lists = a.lists.split(",")
    jobs = {(f, l): [a.solver, "--steps=" + l, "--step-timeout=%d" % a.step_timeout, f] for f in files for l in lists}
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        futures = {pool.submit(run, cmd, a.timeout): key for key, cmd in jobs.items()}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()

    status = {f: status_of(f) for f in files}
    wrong = 0
    for f in files:
        cells = []
        for l in lists:
            answer, wall, steps = results[(f, l)]
            shown = answer if answer is not None else "timeout"
            if answer in ("sat", "unsat") and status[f] in ("sat", "unsat") and answer != status[f]:
                wrong += 1
                shown = "WRONG:" + answer
            cells.append("%-8s %6.2f %-22s" % (shown, wall, steps_text(steps)))
        print("%-52s %-6s %s" % (os.path.basename(f)[:52], status[f], " | ".join(cells)))

    def solved(f, l):
        answer = results[(f, l)][0]
        return answer in ("sat", "unsat") and status[f] in (answer, "unknown")

    print()
    for l in lists:
        count = sum(1 for f in files if solved(f, l))
        total = par2((results[(f, l)][1] if solved(f, l) else None for f in files), a.timeout)
        totals = {k: [0, 0, 0] for k in KINDS}
        for f in files:
            for k, v in results[(f, l)][2].items():
                totals[k] = [x + y for x, y in zip(totals[k], v)]
        kinds = ", ".join("%s %d/%d/%d" % (k, *totals[k]) for k in KINDS)
        print("%-8s solved %3d of %d  PAR-2 %8.1f s  steps true/false/timeout: %s" % (l, count, len(files), total, kinds))
    if wrong:
        print("%d WRONG ANSWERS" % wrong)
        sys.exit(1)


if __name__ == "__main__":
    main()
