#!/usr/bin/env python3
"""Difference-logic and UTVPI benchmark: bench/smt_solve in one or more
configurations (--column NAME=ARGS; default "dl" with no arguments, which
decides QF_IDL/QF_RDL files with the difference-logic solver) on the SMT-LIB 1
files, z3 and cvc4 on their SMT-LIB 2 originals (FILE.smt2), side by side,
each run under a CPU-time limit.

Every answer is checked against the file's :status (a file without one
against the first peer that decides it; when none does, a decided answer
counts as solved and the file is listed as unchecked). Prints one line per file,
then per column the solved count, PAR-2 (mean over the files; unsolved or
wrong answers count twice the limit), and the median ratio of each of our
columns to each peer, and to our first column, over the files both solved.

usage: dl_bench.py [--driver PATH] [--limit SEC] [--jobs N] [--cap N]
                   [--column NAME=ARGS ...] [--peers z3,cvc4] DIR_OR_FILE...
--cap N keeps the first N files of each directory (sorted names).
Exit status 1 when any answer contradicts the expected one.
"""
import argparse
import concurrent.futures
import os
import shlex
import shutil
import sys

from bench_table import input_files, median_ratio, par2, run_answer_cpu, status_of
from qf_uf_bench import default_driver

PEER_COMMANDS = {
    "z3": lambda f: ["z3", f + "2"],
    "cvc4": lambda f: ["cvc4", "--lang", "smt2", f + "2"],
}


def summarise(times, files, ours, peers, limit):
    first = par2(times[ours[0]].values(), limit) / max(1, len(files))
    for s in ours + peers:
        solved = sum(1 for t in times[s].values() if t is not None)
        mean = par2(times[s].values(), limit) / max(1, len(files))
        print("%-8s solved %3d/%d  PAR-2 %8.2f s  (%.2f x %s)"
              % (s, solved, len(files), mean, mean / max(first, 1e-3), ours[0]))
    for s in ours:
        for other in peers + ([ours[0]] if s != ours[0] else []):
            m, n = median_ratio(times[s], times[other])
            print("median time %s/%s %.3f over %d files" % (s, other, m, n))


def arguments(doc, default_columns):
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--driver", default=default_driver())
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--cap", type=int, default=0)
    ap.add_argument("--column", action="append", default=[])
    ap.add_argument("--peers", default="z3,cvc4")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    args.column = args.column or default_columns
    return args


def measure(args):
    """Runs every column on every file and prints one line per file;
    (times, files, ours, peers, wrong, unchecked)."""
    columns = dict(c.split("=", 1) for c in args.column)
    ours = list(columns)
    peers = [p for p in args.peers.split(",") if p in PEER_COMMANDS and shutil.which(p)]
    commands = {name: (lambda extra: lambda f: [args.driver, f] + shlex.split(extra))(extra)
                for name, extra in columns.items()}
    commands.update({p: PEER_COMMANDS[p] for p in peers})
    files = input_files(args.paths, ".smt", args.cap)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = {(s, f): pool.submit(run_answer_cpu, commands[s](f), args.limit) for f in files for s in ours + peers}
        times = {s: {} for s in ours + peers}  # CPU seconds of a solved file, else None
        wrong, unchecked = [], []
        print("%-44s %-7s" % ("file", "status") + "".join("%16s" % s for s in ours + peers))
        for f in files:
            answers = {s: jobs[(s, f)].result() for s in ours + peers}
            expected = status_of(f)
            for p in peers:
                if expected == "unknown" and answers[p][0] in ("sat", "unsat"):
                    expected = answers[p][0]
            if expected == "unknown":
                unchecked.append(f)
            row = "%-44s %-7s" % (os.path.basename(f)[:44], expected)
            for s, (answer, cpu) in answers.items():
                decided = answer in ("sat", "unsat")
                ok = decided and (expected == "unknown" or answer == expected)
                if decided and expected in ("sat", "unsat") and not ok:
                    wrong.append((s, f, answer))
                times[s][f] = cpu if ok else None
                row += "%16s" % ("%s %.2f" % (answer, cpu))
            print(row, flush=True)
    return times, files, ours, peers, wrong, unchecked


def report(results, files, ours, peers, wrong, unchecked, limit):
    """The summary, the unchecked files and the wrong answers; the exit
    status (1 when any answer is wrong)."""
    print()
    summarise(results, files, ours, peers, limit)
    for f in unchecked:
        print("unchecked (no :status, no peer decided): %s" % os.path.basename(f))
    for s, f, answer in wrong:
        print("WRONG: %s answered %s on %s" % (s, answer, f))
    return 1 if wrong else 0


def main():
    args = arguments(__doc__, ["dl="])
    return report(*measure(args), args.limit)


if __name__ == "__main__":
    sys.exit(main())
