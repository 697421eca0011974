#!/usr/bin/env python3
"""Theory-combination benchmark: bench/smt_solve under delayed theory
combination ("dtc": --comb=dtc), Ackermann expansion ("ack": --comb=ack) and
the emulation of delayed combination under interpolation ("emu": --comb=dtc
--itp) on SMT-LIB 1 files of EUF with arithmetic (bench/gen_uf_arith.py
writes families), z3 and cvc4 on their SMT-LIB 2 twins, side by side, each
run under a CPU-time limit. The table and summary are those of dl_bench.py
(solved, PAR-2, median time ratios of each mode to each peer and to "dtc");
then the goals: "dtc" solves every file a peer solves, with a PAR-2 at most
1.5 times the better peer's, and "emu" has a PAR-2 at most 3 times "dtc"'s.

usage: comb_bench.py [--driver PATH] [--limit SEC] [--jobs N] [--cap N]
                     [--column NAME=ARGS ...] [--peers z3,cvc4] DIR_OR_FILE...
Exit status 1 when any answer contradicts the expected one (goals missed
are reported, not failed).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_table import par2  # noqa: E402
from dl_bench import arguments, measure, report  # noqa: E402

COLUMNS = ["dtc=--comb=dtc", "ack=--comb=ack", "emu=--comb=dtc --itp"]


def mean_par2(times, files, column, limit):
    return par2(times[column].values(), limit) / max(1, len(files))


def goals(times, files, ours, peers, limit):
    if "dtc" not in ours:
        return
    missed = [f for f in files if any(times[p][f] is not None for p in peers) and times["dtc"][f] is None]
    print("goal: dtc solves every file a peer solves: %s" % ("yes" if not missed else "no, %d missed" % len(missed)))
    for f in missed:
        print("  missed: %s" % os.path.basename(f))
    dtc = mean_par2(times, files, "dtc", limit)
    if peers:
        best = min(mean_par2(times, files, p, limit) for p in peers)
        print("goal: dtc PAR-2 <= 1.5 x the better peer's: %.2f / %.2f = %.2f" % (dtc, best, dtc / max(best, 1e-3)))
    if "emu" in ours:
        emu = mean_par2(times, files, "emu", limit)
        print("goal: emu PAR-2 <= 3 x dtc's: %.2f / %.2f = %.2f" % (emu, dtc, emu / max(dtc, 1e-3)))


def main():
    args = arguments(__doc__, COLUMNS)
    times, files, ours, peers, wrong, unchecked = measure(args)
    status = report(times, files, ours, peers, wrong, unchecked, args.limit)
    goals(times, files, ours, peers, args.limit)
    return status


if __name__ == "__main__":
    sys.exit(main())
