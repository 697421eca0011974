#!/usr/bin/env python3
"""What proof logging costs: runs build/bench/dimacs_solve with --proof=0, 1
and 2 on unsatisfiable CNF files and prints, per instance and as medians, the
solving CPU time ("c solve-cpu") and the peak memory of the whole run (GNU
time; it includes the proof check that dimacs_solve runs in modes 1 and 2)
of modes 1 and 2 as ratios against mode 0. Each mode runs --repeat times per
instance, interleaved, and the least time and memory count (the machine is
shared, so the minimum is the least disturbed run).

usage: proof_cost.py [--solver PATH] [--repeat N] [--timeout S] [--generated DIR]
                     CNF_FILE_OR_DIR...
--generated DIR writes the unsatisfiable generated families (pigeonhole,
parity) with gen_cnf.py into DIR and adds them. Satisfiable inputs are
skipped (mode 0 decides)."""
import argparse
import os
import re
import statistics
import subprocess
import sys

from bench_table import input_files, run_rss

HERE = os.path.dirname(os.path.abspath(__file__))


def solve_cpu(out):
    m = re.search(r"^c solve-cpu ([\d.]+)", out, re.M)
    return float(m.group(1)) if m else None


def measure(solver, path, mode, timeout):
    code, _, kb, out = run_rss([solver, "--proof=%d" % mode, path], timeout)
    if code is None:
        return None
    if code not in (10, 20):
        sys.exit("dimacs_solve --proof=%d %s failed with status %d" % (mode, path, code))
    return code, solve_cpu(out), kb


def collect(paths, generated):
    files = []
    if generated:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_cnf.py"), generated], check=True)
        files += sorted(os.path.join(generated, f) for f in os.listdir(generated)
                        if f.startswith(("php-", "parity-")))
    return files + input_files(paths, ".cnf")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", default=os.path.join(HERE, "..", "build", "bench", "dimacs_solve"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--generated", default=None)
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()

    print("%-22s %8s %8s %8s %6s %6s %9s %9s %9s %6s %6s" % (
        "instance", "m0 s", "m1 s", "m2 s", "m1/m0", "m2/m0", "m0 kB", "m1 kB", "m2 kB",
        "m1/m0", "m2/m0"))
    time_ratios = {1: [], 2: []}
    mem_ratios = {1: [], 2: []}
    for f in collect(args.paths, args.generated):
        best = {}
        for _ in range(args.repeat):
            for mode in (0, 1, 2):
                r = measure(args.solver, f, mode, args.timeout)
                if r is None:
                    best[mode] = None
                    continue
                code, cpu, kb = r
                if mode == 0 and code == 10:
                    break
                old = best.get(mode)
                best[mode] = (min(cpu, old[0]), min(kb, old[1])) if old else (cpu, kb)
            if 0 not in best or best[0] is None or any(best.get(m) is None for m in (1, 2)):
                break
        name = os.path.basename(f)[:22]
        if 0 not in best:
            print("%-22s satisfiable, skipped" % name)
            continue
        if any(best.get(m) is None for m in (0, 1, 2)):
            print("%-22s timeout" % name)
            continue
        (t0, k0), (t1, k1), (t2, k2) = best[0], best[1], best[2]
        tr = {m: (best[m][0] / t0 if t0 > 0.005 else 1.0) for m in (1, 2)}
        kr = {m: best[m][1] / k0 for m in (1, 2)}
        for m in (1, 2):
            time_ratios[m].append(tr[m])
            mem_ratios[m].append(kr[m])
        print("%-22s %8.3f %8.3f %8.3f %6.2f %6.2f %9d %9d %9d %6.1f %6.1f" % (
            name, t0, t1, t2, tr[1], tr[2], k0, k1, k2, kr[1], kr[2]))
    if time_ratios[1]:
        print()
        for m in (1, 2):
            print("mode %d against mode 0 over %d instances: median time ratio %.2f, "
                  "median peak-memory ratio %.1f" % (m, len(time_ratios[m]),
                                                     statistics.median(time_ratios[m]),
                                                     statistics.median(mem_ratios[m])))


if __name__ == "__main__":
    main()
