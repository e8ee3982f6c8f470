#!/usr/bin/env python3
"""Side-by-side timings of the engine, GNU Octave and R on the same workloads.

    python3 bench/sidebyside.py [--zbl build/bin/zbl] [--repeat 3]

Each workload is a setup and a body. The engine is timed from outside: the
best wall time of (setup + body) minus the best of (setup alone), so that
start-up and setup are not counted. Octave and R time the body inside
(tic/toc, proc.time). Peers that are not installed are left out. Octave's
matrix product is OpenBLAS: it is run once with its threads and once with
OPENBLAS_NUM_THREADS=1 (set for the engine as "maxthreads" 1 through a
settings file). Ratios above 1 mean the engine is slower.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

N_LOOP = 1000000
N_CALLS = 100000
N_ELEM = 1000000

WORKLOADS = [
    # name, engine setup, engine body, octave setup, octave body, R setup, R body
    ("scalar loop 1e6",
     "proc(i) = loop1()\n  i = 0\n  while (i < %d)\n    i = i + 1\n  endo\nendp\n" % N_LOOP,
     "r = loop1()\n",
     "function i = loop1()\n i = 0;\n while (i < %d)\n  i = i + 1;\n end\nend\n" % N_LOOP,
     "r = loop1();",
     "loop1 <- function() { i <- 0; while (i < %d) { i <- i + 1 }; i }" % N_LOOP,
     "r <- loop1()"),
    ("scalar loop + 2 stmts + if",
     "proc(s) = loop2()\n  i = 0\n  s = 0\n  while (i < %d)\n    i = i + 1\n"
     "    t = i * 2\n    s = s + t\n    if (s > 1e12)\n      s = 0\n    endif\n  endo\nendp\n" % N_LOOP,
     "r = loop2()\n",
     "function s = loop2()\n i = 0; s = 0;\n while (i < %d)\n  i = i + 1;\n  t = i * 2;\n"
     "  s = s + t;\n  if (s > 1e12)\n   s = 0;\n  end\n end\nend\n" % N_LOOP,
     "r = loop2();",
     "loop2 <- function() { i <- 0; s <- 0; while (i < %d) { i <- i + 1; t <- i * 2; "
     "s <- s + t; if (s > 1e12) { s <- 0 } }; s }" % N_LOOP,
     "r <- loop2()"),
    ("1e5 procedure calls",
     "proc(y) = inc(x)\n  y = x + 1\nendp\n"
     "proc(i) = calls()\n  i = 0\n  while (i < %d)\n    i = inc(i)\n  endo\nendp\n" % N_CALLS,
     "r = calls()\n",
     "function y = inc(x)\n y = x + 1;\nend\n"
     "function i = calls()\n i = 0;\n while (i < %d)\n  i = inc(i);\n end\nend\n" % N_CALLS,
     "r = calls();",
     "inc <- function(x) x + 1\n"
     "calls <- function() { i <- 0; while (i < %d) { i <- inc(i) }; i }" % N_CALLS,
     "r <- calls()"),
    ("5-op elementwise 1e6 x10",
     "proc(y) = elem()\n  x = 1:%d\n  z = %d:1\n  k = 0\n  while (k < 10)\n"
     "    y = x .* z + x - z ./ 3 + 1\n    k = k + 1\n  endo\nendp\n" % (N_ELEM, N_ELEM),
     "r = elem()\n",
     "function y = elem()\n x = (1:%d)'; z = (%d:-1:1)';\n for k = 1:10\n"
     "  y = x .* z + x - z ./ 3 + 1;\n end\nend\n" % (N_ELEM, N_ELEM),
     "r = elem();",
     "elem <- function() { x <- as.double(1:%d); z <- as.double(%d:1); "
     "for (k in 1:10) { y <- x * z + x - z / 3 + 1 }; y }" % (N_ELEM, N_ELEM),
     "r <- elem()"),
]
for n, reps in ((400, 10), (1000, 3)):
    WORKLOADS.append((
        "matrix product %d (x%d)" % (n, reps),
        "ra = 1:%d\nma = (ra * ra') %% 97 / 7 + ra / 1000\nmb = ma' + 1\n" % n,
        "".join("mc = ma * mb\n" for _ in range(reps)),
        "ra = (1:%d)'; ma = mod(ra * ra', 97) / 7 + ra / 1000; mb = ma' + 1;" % n,
        "for q = 1:%d\n mc = ma * mb;\nend" % reps,
        "ra <- 1:%d; ma <- (outer(ra, ra) %%%% 97) / 7 + ra / 1000; mb <- t(ma) + 1" % n,
        "for (q in 1:%d) mc <- ma %%*%% mb" % reps,
    ))


def best_wall(cmd, repeat, env=None, cwd=None):
    best = None
    for _ in range(repeat):
        t0 = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd)
        t = time.perf_counter() - t0
        if r.returncode != 0:
            sys.exit("failed: %s\n%s%s" % (" ".join(cmd), r.stdout.decode(), r.stderr.decode()))
        best = t if best is None else min(best, t)
    return best


def engine_time(zbl, setup, body, repeat, workdir, threads):
    with open(os.path.join(workdir, "Zorbel.ini"), "w") as f:
        f.write("maxthreads %d\n" % threads if threads else "")
    s = os.path.join(workdir, "setup.zbl")
    sb = os.path.join(workdir, "setupbody.zbl")
    with open(s, "w") as f:
        f.write(setup)
    with open(sb, "w") as f:
        f.write(setup + body)
    return max(0.0, best_wall([zbl, sb], repeat, cwd=workdir) - best_wall([zbl, s], repeat, cwd=workdir))


def inner_time(cmd, repeat, env):
    best = None
    for _ in range(repeat):
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        # Some Octave versions end with a complaint and a failure status
        # after the work is done: the printed time is what counts.
        lines = [l for l in r.stdout.decode().split() if l.startswith("ELAPSED=")]
        if not lines:
            sys.exit("failed: %s\n%s" % (cmd[0], r.stderr.decode()))
        t = float(lines[-1].split("=")[1])
        best = t if best is None else min(best, t)
    return best


def octave_time(setup, body, repeat, threads, workdir):
    if not shutil.which("octave"):
        return None
    env = dict(os.environ)
    if threads:
        env["OPENBLAS_NUM_THREADS"] = str(threads)
        env["OMP_NUM_THREADS"] = str(threads)
    path = os.path.join(workdir, "bench_run.m")
    with open(path, "w") as f:
        f.write("1;\n" + setup + "\n" + "tic;\n" + body + "\nprintf('ELAPSED=%.6f\\n', toc);\n")
    return inner_time(["octave", "--no-gui", "--norc", "-q", path], repeat, env)


def r_time(setup, body, repeat, threads):
    if not shutil.which("Rscript"):
        return None
    env = dict(os.environ)
    if threads:
        env["OPENBLAS_NUM_THREADS"] = str(threads)
        env["OMP_NUM_THREADS"] = str(threads)
    code = setup + "\nt0 <- proc.time()[[3]]\n" + body + "\ncat(sprintf('ELAPSED=%.6f\\n', proc.time()[[3]] - t0))\n"
    return inner_time(["Rscript", "--vanilla", "-e", code], repeat, env)


def fmt(t):
    return "%9.4f" % t if t is not None else "        -"


def ratio(a, b):
    return "%6.2fx" % (a / b) if a is not None and b else "     -"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--zbl", default=os.path.join(here, "..", "build", "bin", "zbl"))
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    zbl = os.path.abspath(args.zbl)
    print("seconds per workload (best of %d); ratio = engine / peer" % args.repeat)
    print("%-30s %9s %9s %9s %8s %8s" % ("workload", "engine", "octave", "R", "e/oct", "e/R"))
    with tempfile.TemporaryDirectory() as workdir:
        for name, es, eb, os_, ob, rs, rb in WORKLOADS:
            threads_runs = [0, 1] if name.startswith("matrix") else [0]
            for threads in threads_runs:
                label = name + (" 1 thread" if threads == 1 else (" all threads" if name.startswith("matrix") else ""))
                e = engine_time(zbl, es, eb, args.repeat, workdir, threads)
                o = octave_time(os_, ob, args.repeat, threads, workdir)
                r = r_time(rs, rb, args.repeat, threads)
                print("%-30s %s %s %s %8s %8s" % (label, fmt(e), fmt(o), fmt(r), ratio(e, o), ratio(e, r)))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
