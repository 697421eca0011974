"""Shared pieces of the benchmark scripts: the input files and their expected
answers, running a solver (or a peer) under a wall-clock or CPU-time limit,
and the summary figures: solved count, PAR-2 (an unsolved run counts twice
the limit) and the median time ratio over the files both solved."""
import math
import os
import re
import resource
import statistics
import subprocess
import tempfile
import threading
import time

ANSWERS = ("sat", "unsat", "unknown")


def status_of(path):
    """The file's ":status" (sat, unsat or unknown); unknown when it has none."""
    with open(path, errors="replace") as f:
        m = re.search(r":status\s+(sat|unsat|unknown)", f.read())
    return m.group(1) if m else "unknown"


def input_files(paths, suffix, cap=0):
    """Files as given; a directory gives its files ending in suffix, sorted by
    name, the first cap of them when cap > 0."""
    out = []
    for p in paths:
        if os.path.isdir(p):
            names = sorted(n for n in os.listdir(p) if n.endswith(suffix))
            out += [os.path.join(p, n) for n in names[:cap or None]]
        else:
            out.append(p)
    return out


def first_answer(text):
    """The first line that is an answer (a peer may print warnings, a trace
    may come before it); "error" when there is none."""
    for line in text.splitlines():
        if line.strip() in ANSWERS:
            return line.strip()
    return "error"


def run_wall(cmd, timeout):
    """Runs cmd with a wall-clock limit: (answer or None on timeout, wall
    seconds, stdout followed by stderr)."""
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, timeout, ""
    wall = time.monotonic() - t0
    out = p.stdout.decode(errors="replace")
    return first_answer(out), wall, out + p.stderr.decode(errors="replace")


def run_cpu(cmd, limit):
    """Runs cmd with its CPU time capped at limit seconds (the cap holds on a
    loaded machine too) and a wall-clock guard of ten times the limit:
    (exit status, or None when a limit ended the run; CPU seconds; stdout).
    A crash gives the negative signal number."""
    seconds = int(limit) + 1

    def cap():
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))

    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, preexec_fn=cap)
        killed = []
        timer = threading.Timer(10 * limit, lambda: (killed.append(True), proc.kill()))
        timer.start()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = 0  # reaped here; keep Popen from waiting again
        timer.cancel()
        out.seek(0)
        text = out.read().decode(errors="replace")
    cpu = usage.ru_utime + usage.ru_stime
    if killed or cpu >= limit:
        return None, cpu, text
    code = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    return code, cpu, text


def run_answer_cpu(cmd, limit):
    """run_cpu for a solver that prints its answer: (answer, or "timeout";
    CPU seconds)."""
    code, cpu, out = run_cpu(cmd, limit)
    return ("timeout" if code is None else first_answer(out)), cpu


def run_rss(cmd, timeout):
    """Runs cmd with a wall-clock limit under GNU time: (exit status or None
    on timeout, wall seconds, peak RSS in kB, stdout). GNU time measures the
    peak: a child's own maximum would include the memory of this Python
    process it was forked from."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        t0 = time.monotonic()
        try:
            p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + cmd,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, timeout, 0, ""
        wall = time.monotonic() - t0
        text = rss.read().split()
        kb = int(text[-1]) if text and text[-1].isdigit() else 0
        return p.returncode, wall, kb, p.stdout.decode(errors="replace")


def par2(times, limit):
    """Total PAR-2 of per-file times, None for an unsolved file."""
    return sum(2 * limit if t is None else t for t in times)


def median_ratio(num, den):
    """(median of num[f] / den[f] over the files both solved, their number);
    num and den map files to seconds (None or absent when unsolved); times
    below a millisecond count as one. NaN and 0 when no file is shared."""
    ratios = [max(num[f], 1e-3) / max(den[f], 1e-3) for f in num
              if num[f] is not None and den.get(f) is not None]
    return (statistics.median(ratios), len(ratios)) if ratios else (math.nan, 0)
