#!/usr/bin/env python3
"""Runs build/bench/dimacs_solve and Debian's minisat side by side on CNF
files and prints both solving times (without reading the file: our
"c solve-time", minisat's CPU time minus its parse time), their ratio per
instance, the median ratio per family and over all instances, the whole-run
wall times, and peak memory per input clause.

usage: compare_minisat.py [--solver PATH] [--timeout S] [--jobs N]
                          [--extra ARG] CNF_FILE_OR_DIR...
--extra passes one more argument to dimacs_solve (for example --proof=1);
with --baseline-extra the comparison is dimacs_solve with --extra against
dimacs_solve with --baseline-extra instead of minisat."""
import argparse
import concurrent.futures
import os
import re
import statistics
import sys
import tempfile

from bench_table import input_files, run_rss as run

HERE = os.path.dirname(os.path.abspath(__file__))


def solve_seconds(out, wall, is_minisat):
    """Solving time read from a run's output; the wall time when absent."""
    if is_minisat:
        cpu = re.search(r"CPU time\s*:\s*([\d.]+)", out)
        parse = re.search(r"Parse time:\s*([\d.]+)", out)
        if cpu:
            return max(0.0, float(cpu.group(1)) - (float(parse.group(1)) if parse else 0.0))
        return wall
    m = re.search(r"^c solve-time ([\d.]+)", out, re.M)
    return float(m.group(1)) if m else wall


def core_bytes_per_clause(out):
    m = re.search(r"core ([\d.]+) bytes per clause", out)
    return float(m.group(1)) if m else None


def count_clauses(path):
    with open(path) as f:
        for line in f:
            if line.startswith("p cnf"):
                return int(line.split()[3])
    return 0


def family(path):
    m = re.match(r"\d*[A-Za-z]+", os.path.basename(path))
    return m.group(0) if m else os.path.basename(path)


def answer(code):
    return {10: "sat", 20: "unsat"}.get(code, "?")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", default=os.path.join(HERE, "..", "build", "bench", "dimacs_solve"))
    ap.add_argument("--minisat", default="minisat")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--extra", action="append", default=[])
    ap.add_argument("--baseline-extra", action="append", default=None)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()

    files = input_files(args.paths, ".cnf")

    ours_cmd = lambda f: [args.solver] + args.extra + [f]
    if args.baseline_extra is not None:
        base_name = "base"
        base_cmd = lambda f: [args.solver] + args.baseline_extra + [f]
    else:
        base_name = "minisat"
        base_cmd = lambda f: [args.minisat, "-verb=1", f]

    # Memory of an empty problem, subtracted before dividing by the clauses.
    with tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False) as t:
        t.write("p cnf 1 1\n1 0\n")
    base_rss = {"ours": run(ours_cmd(t.name), 10)[2], "base": run(base_cmd(t.name), 10)[2]}
    os.unlink(t.name)

    def one(f):
        a = run(ours_cmd(f), args.timeout)
        b = run(base_cmd(f), args.timeout)
        return f, a, b

    rows = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
        for f, a, b in ex.map(one, files):
            rows.append((f, a, b))

    minisat_base = args.baseline_extra is None
    print("%-22s %6s %9s %9s %7s %9s %9s %10s %10s" % (
        "instance", "answer", "ours s", base_name + " s", "ratio", "ours wall", base_name[:4] + " wall",
        "ours B/cl", base_name[:4] + " B/cl"))
    ratios, per_family, mem_ours, mem_base, rss_ratios = [], {}, [], [], []
    mismatches = 0
    for f, (ca, wa, ra, oa), (cb, wb, rb, ob) in rows:
        clauses = max(1, count_clauses(f))
        if ca is None or cb is None:
            print("%-22s %6s %9s %9s %7s" % (os.path.basename(f)[:22], "-",
                                             "timeout" if ca is None else "%.3f" % wa,
                                             "timeout" if cb is None else "%.3f" % wb, "-"))
            continue
        if answer(ca) != answer(cb):
            mismatches += 1
        ta = solve_seconds(oa, wa, False)
        tb = solve_seconds(ob, wb, minisat_base)
        # Both below the timer resolution: count them as equal.
        ratio = 1.0 if max(ta, tb) < 0.005 else (ta / tb if tb > 0 else float("inf"))
        ratios.append(ratio)
        if rb > 0:
            rss_ratios.append(ra / rb)
        per_family.setdefault(family(f), []).append(ratio)
        core = core_bytes_per_clause(oa)
        ma = core if core is not None else max(0, ra - base_rss["ours"]) * 1024.0 / clauses
        mb = max(0, rb - base_rss["base"]) * 1024.0 / clauses
        if clauses >= 10000:  # smaller inputs are lost in the page granularity
            mem_ours.append(ma)
            mem_base.append(mb)
        flag = "" if answer(ca) == answer(cb) else "  MISMATCH(%s/%s)" % (answer(ca), answer(cb))
        print("%-22s %6s %9.3f %9.3f %7.2f %9.3f %9.3f %10.0f %10.0f%s" % (
            os.path.basename(f)[:22], answer(ca), ta, tb, ratio, wa, wb, ma, mb, flag))
    print()
    for fam in sorted(per_family):
        print("family %-12s n=%3d  median ratio %.2f" % (fam, len(per_family[fam]),
                                                         statistics.median(per_family[fam])))
    if ratios:
        print("median ratio over %d instances: %.2f" % (len(ratios), statistics.median(ratios)))
        fam_medians = [statistics.median(v) for v in per_family.values()]
        print("median of family medians: %.2f" % statistics.median(fam_medians))
    if rss_ratios:
        print("median peak-memory ratio (ours / %s): %.2f" % (base_name,
                                                             statistics.median(rss_ratios)))
    if mem_ours:
        print("peak memory per clause (inputs of 10000+ clauses): ours %.0f B, %s %.0f B" %
              (statistics.median(mem_ours), base_name, statistics.median(mem_base)))
    if mismatches:
        print("ANSWERS DIFFER on %d instances" % mismatches)
        sys.exit(1)


if __name__ == "__main__":
    main()
