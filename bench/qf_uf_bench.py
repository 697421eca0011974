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
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def default_driver():
    return os.path.join(ROOT, "build", "bench", "smt_solve")


def cpu_limit(limit):
    """Caps the child's CPU time: the limit holds on a loaded machine too."""
    seconds = int(limit) + 1
    return lambda: resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))


def run(cmd, limit):
    """Runs cmd under a CPU-time limit (and a wall-clock guard of ten times
    the limit); answers (first output word or timeout/error, CPU seconds)."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, preexec_fn=cpu_limit(limit))
        killed = []
        timer = threading.Timer(10 * limit, lambda: (killed.append(True), proc.kill()))
        timer.start()
        _, _, usage = os.wait4(proc.pid, 0)
        proc.returncode = 0  # reaped here; keep Popen from waiting again
        timer.cancel()
        out.seek(0)
        text = out.read().decode(errors="replace").split()
    cpu = usage.ru_utime + usage.ru_stime
    if killed or cpu >= limit:
        return "timeout", cpu
    answer = text[0] if text else "error"
    return (answer if answer in ("sat", "unsat", "unknown") else "error"), cpu


def status_of(path):
    with open(path, errors="replace") as f:
        m = re.search(r":status\s+(sat|unsat|unknown)", f.read())
    return m.group(1) if m else "unknown"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--driver", default=default_driver())
    ap.add_argument("--dir", default=os.path.join(ROOT, "..", "shared", "bench", "smt1", "QF_UF"))
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--opts", default="")
    ap.add_argument("--peers", default="z3,cvc4")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()

    files = args.files or sorted(
        os.path.join(args.dir, f) for f in os.listdir(args.dir) if f.endswith(".smt"))
    peers = [p for p in args.peers.split(",") if p and shutil.which(p)]
    solvers = ["ours"] + peers
    commands = {
        "ours": lambda f: [args.driver, f] + shlex.split(args.opts),
        "z3": lambda f: ["z3", f + "2"],
        "cvc4": lambda f: ["cvc4", "--lang", "smt2", f + "2"],
    }
    results = {s: {} for s in solvers}
    wrong = []
    print("%-48s %-7s" % ("file", "status") + "".join("%18s" % s for s in solvers))
    for f in files:
        expected = status_of(f)
        row = "%-48s %-7s" % (os.path.basename(f)[:48], expected)
        for s in solvers:
            answer, cpu = run(commands[s](f), args.limit)
            ok = answer in ("sat", "unsat") and (expected == "unknown" or answer == expected)
            if answer in ("sat", "unsat") and expected in ("sat", "unsat") and answer != expected:
                wrong.append((s, f, answer))
            results[s][f] = (ok, cpu)
            row += "%18s" % ("%s %.2f" % (answer, cpu))
        print(row, flush=True)

    print()
    for s in solvers:
        solved = [f for f in files if results[s][f][0]]
        total = sum(results[s][f][1] for f in solved)
        par2 = sum(results[s][f][1] if results[s][f][0] else 2 * args.limit for f in files) / max(1, len(files))
        line = "%-5s solved %d/%d  time %.2f s  PAR-2 %.2f s" % (s, len(solved), len(files), total, par2)
        if s != "ours":
            both = [f for f in files if results[s][f][0] and results["ours"][f][0]]
            ratios = [max(results["ours"][f][1], 1e-3) / max(results[s][f][1], 1e-3) for f in both]
            if ratios:
                line += "  median ours/%s %.3f over %d files" % (s, statistics.median(ratios), len(ratios))
        print(line)
    for s, f, answer in wrong:
        print("WRONG: %s answered %s on %s" % (s, answer, f))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
