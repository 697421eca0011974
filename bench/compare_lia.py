#!/usr/bin/env python3
"""Runs bench/smt_solve with the integer solvers "laz" and "lazold" on the
SMT-LIB 1 files of a directory, z3 and cvc4 on their SMT-LIB 2 originals,
and prints per file the answers and times, then solved counts, PAR-2 and
the PAR-2 ratios against "laz", and for "lazold" the conflicts of its
integer handler by kind (relaxation, elimination, branch and cut) and the
files on which the handler left a check undecided.

usage: compare_lia.py SMT_SOLVE DIR [--timeout S]
An answer that differs from the file's :status counts as unsolved and is
listed. "lazold" answers unknown when its integer solver leaves a check
undecided; those files are listed apart."""
import os
import re
import sys

from bench_table import input_files, median_ratio, run_wall, status_of


KINDS = ("relaxation", "elimination", "branch", "undecided")


def handler_counts(err):
    """The handler counters smt_solve --stats prints; zeros when none."""
    m = re.search(r"handler runs (\d+) relaxation (\d+) elimination (\d+) branch (\d+) undecided (\d+)", err)
    return dict(zip(KINDS, map(int, m.groups()[1:]))) if m else dict.fromkeys(KINDS, 0)


def main():
    args = sys.argv[1:]
    timeout = 60.0
    if "--timeout" in args:
        i = args.index("--timeout")
        timeout = float(args[i + 1])
        del args[i:i + 2]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1].split(",")
        del args[i:i + 2]
    smt_solve, folder = args
    solvers = {
        "laz": lambda f: [smt_solve, f],
        "lazold": lambda f: [smt_solve, f, "--tsolver=lazold", "--stats"],
        "z3": lambda f: ["z3", f[:-4] + ".smt2"],
        "cvc4": lambda f: ["cvc4", "--lang=smt2", f[:-4] + ".smt2"],
    }
    if only:
        solvers = {name: cmd for name, cmd in solvers.items() if name in only or name == "laz"}
    par2 = {s: 0.0 for s in solvers}
    times = {s: {} for s in solvers}
    int_calls = int_conflicts = 0
    solved = {s: 0 for s in solvers}
    wrong = []
    conflicts = dict.fromkeys(KINDS, 0)
    undecided_files = []
    for f in input_files([folder], ".smt"):
        expected = status_of(f)
        row = [os.path.basename(f), expected]
        for name, cmd in solvers.items():
            answer, t, out = run_wall(cmd(f), timeout)
            answer = answer or "timeout"
            if name == "lazold":
                counts = handler_counts(out)
                for k in KINDS:
                    conflicts[k] += counts[k]
                if counts["undecided"] > 0:
                    undecided_files.append((os.path.basename(f), answer))
            ok = answer in ("sat", "unsat") and (expected == "unknown" or answer == expected)
            m = re.search(r"c integer solver: (\d+) calls, (\d+) conflicts", out)
            if name == "laz" and m:
                int_calls += int(m.group(1))
                int_conflicts += int(m.group(2))
            if ok:
                times[name][f] = t
            if answer in ("sat", "unsat") and not ok:
                wrong.append((name, os.path.basename(f), answer))
            solved[name] += ok
            par2[name] += t if ok else 2 * timeout
            row.append("%s %.2fs" % (answer, t))
        print(" | ".join(row), flush=True)
    for name in solvers:
        ratio = par2[name] / par2["laz"] if par2["laz"] > 0 else float("nan")
        median = median_ratio(times[name], times["laz"])[0]
        print("%-7s solved %2d  PAR-2 %9.1f  ratio to laz %.2f  median time ratio to laz %.2f"
              % (name, solved[name], par2[name], ratio, median))
    print("laz integer solver: %d calls, %d conflicts" % (int_calls, int_conflicts))
    total = sum(conflicts[k] for k in KINDS[:3])
    print("lazold handler conflicts: %d (%s); undecided checks %d" % (
        total, ", ".join("%s %d = %.0f%%" % (k, conflicts[k], 100.0 * conflicts[k] / max(total, 1)) for k in KINDS[:3]),
        conflicts["undecided"]))
    for f, answer in undecided_files:
        print("UNDECIDED lazold on %s (answered %s)" % (f, answer))
    for name, f, answer in wrong:
        print("WRONG %s on %s: %s" % (name, f, answer))


if __name__ == "__main__":
    main()
