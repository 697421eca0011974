#!/usr/bin/env python3
"""QF_UF benchmark: our driver on the SMT-LIB 1 files, z3 and cvc4 on their
SMT-LIB 2 originals, side by side, one run each with a time limit.

Every answer is checked against the file's :status. Prints one line per file
(answer and CPU seconds of each solver; the limit is on CPU time, so the
figures stay comparable when other work loads the machine), then per solver
the files solved, the total time, PAR-2 (unsolved or wrong answers count twice the limit) and
the median ratio of our time to the peer's over the files both solved.

The driver (bench/smt_solve) prints sat/unsat/unknown on its first line.
Extra driver options (name=value) follow --opts, e.g. --opts "deduction=3".

usage: qf_uf_bench.py [--driver PATH] [--dir DIR] [--limit SEC] [--opts TEXT]
                      [--peers z3,cvc4] [FILE.smt ...]
Exit status 1 when any answer contradicts a :status.
"""
import argparse
import os
import shlex
import shutil
import sys

from bench_table import input_files, median_ratio, par2, run_answer_cpu, status_of

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def default_driver():
    return os.path.join(ROOT, "build", "bench", "smt_solve")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--driver", default=default_driver())
    ap.add_argument("--dir", default=os.path.join(ROOT, "..", "shared", "bench", "smt1", "QF_UF"))
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--opts", default="")
    ap.add_argument("--peers", default="z3,cvc4")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()

    files = input_files(args.files or [args.dir], ".smt")
    peers = [p for p in args.peers.split(",") if p and shutil.which(p)]
    solvers = ["ours"] + peers
    commands = {
        "ours": lambda f: [args.driver, f] + shlex.split(args.opts),
        "z3": lambda f: ["z3", f + "2"],
        "cvc4": lambda f: ["cvc4", "--lang", "smt2", f + "2"],
    }
    times = {s: {} for s in solvers}  # CPU seconds of a solved file, else None
    wrong = []
    print("%-48s %-7s" % ("file", "status") + "".join("%18s" % s for s in solvers))
    for f in files:
        expected = status_of(f)
        row = "%-48s %-7s" % (os.path.basename(f)[:48], expected)
        for s in solvers:
            answer, cpu = run_answer_cpu(commands[s](f), args.limit)
            ok = answer in ("sat", "unsat") and (expected == "unknown" or answer == expected)
            if answer in ("sat", "unsat") and expected in ("sat", "unsat") and answer != expected:
                wrong.append((s, f, answer))
            times[s][f] = cpu if ok else None
            row += "%18s" % ("%s %.2f" % (answer, cpu))
        print(row, flush=True)

    print()
    for s in solvers:
        solved = [t for t in times[s].values() if t is not None]
        mean_par2 = par2(times[s].values(), args.limit) / max(1, len(files))
        line = "%-5s solved %d/%d  time %.2f s  PAR-2 %.2f s" % (s, len(solved), len(files), sum(solved), mean_par2)
        if s != "ours":
            m, n = median_ratio(times["ours"], times[s])
            if n:
                line += "  median ours/%s %.3f over %d files" % (s, m, n)
        print(line)
    for s, f, answer in wrong:
        print("WRONG: %s answered %s on %s" % (s, answer, f))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
