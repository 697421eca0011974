#!/usr/bin/env python3
"""Runs the host and the 32-bit x86 builds of smt_solve (build/bench and
build-i386/bench) on SMT-LIB 1 files and checks that they give the same
answers, and that every definite answer matches the file's ":status".
Where the kernel cannot run 32-bit programs, the i386 one runs under
qemu-i386 (Debian qemu-user). An answer is "timeout" past the CPU-time
limit; a file that only one build decides within it is listed, not
failed. Exits 1 on any disagreement or crash.

usage: compare_i386.py [--host PATH] [--i386 PATH] [--timeout S] [--jobs N]
                       SMT_FILE_OR_DIR..."""
import argparse
import concurrent.futures
import os
import resource
import subprocess
import sys

from bench_table import status_of

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BENCH = os.path.join(ROOT, "..", "shared", "bench", "smt1")


def smt_files(paths):
    for p in paths:
        if os.path.isdir(p):
            for d, _, names in sorted(os.walk(p)):
                for n in sorted(names):
                    if n.endswith(".smt"):
                        yield os.path.join(d, n)
        else:
            yield p


def run(solver, path, timeout):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (timeout, timeout + 1))
    # The CPU-time limit decides "timeout"; the wall-clock bound is a
    # watchdog for a hang (a loaded machine or the emulator): such a run is
    # tried once more, then counts as "timeout" too.
    for attempt in range(2):
        try:
            p = subprocess.run(solver + [path], capture_output=True, text=True,
                               preexec_fn=limit, timeout=20 * timeout + 60)
            break
        except subprocess.TimeoutExpired:
            if attempt == 1:
                return "timeout"
    if p.returncode < 0 and -p.returncode in (9, 24):  # SIGKILL, SIGXCPU
        return "timeout"
    first = p.stdout.split("\n", 1)[0].strip()
    if p.returncode not in (0, 10, 20) or first not in ("sat", "unsat", "unknown"):
        return "error(%d)" % p.returncode
    return first


def runs_natively(program):
    try:
        subprocess.run([program, "/dev/null"], capture_output=True, timeout=60)
        return True
    except (OSError, subprocess.TimeoutExpired):
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--host", default=os.path.join(ROOT, "build", "bench", "smt_solve"))
    ap.add_argument("--i386", default=os.path.join(ROOT, "build-i386", "bench", "smt_solve"))
    ap.add_argument("--timeout", type=int, default=5, help="CPU seconds per file and build")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("paths", nargs="*", default=[DEFAULT_BENCH])
    args = ap.parse_args()

    host = [args.host]
    # A kernel without 32-bit emulation runs the i386 program under qemu.
    i386 = [args.i386] if runs_natively(args.i386) else ["qemu-i386", args.i386]
    files = list(smt_files(args.paths))
    if not files:
        sys.exit("no .smt files under " + " ".join(args.paths))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        host = list(pool.map(lambda f: run(host, f, args.timeout), files))
        i386 = list(pool.map(lambda f: run(i386, f, args.timeout), files))

    definite = ("sat", "unsat")
    agreed = failed = undecided = 0
    for f, a, b in zip(files, host, i386):
        status = status_of(f)
        name = os.path.relpath(f, args.paths[0]) if len(args.paths) == 1 else f
        wrong = [x for x in (a, b) if x in definite and status in definite and x != status]
        if a.startswith("error") or b.startswith("error") or wrong or \
                (a in definite and b in definite and a != b):
            failed += 1
            print("DIFFER  %-60s host=%s i386=%s status=%s" % (name, a, b, status))
        elif a == b:
            agreed += 1
        else:
            undecided += 1
            print("one-sided %-58s host=%s i386=%s" % (name, a, b))
    print("i386 vs host on %d files: %d agree, %d decided by one build only"
          % (len(files), agreed, undecided))
    print("%d passed, %d failed" % (agreed + undecided, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
