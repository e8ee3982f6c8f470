#!/usr/bin/env python3
"""Side-by-side timings of the engine, GNU Octave and R on the same workloads.

    python3 bench/sidebyside.py [--zbl build/bin/zbl] [--repeat 3] [--only WORDS]

Each workload is a setup and a body. The engine is timed from outside: the
best of (setup + body) minus the best of (setup alone), so that start-up and
setup are not counted. The time is the wall time of the client run, or, for
the scalar workloads marked "engine CPU", the processor time of the engine
process alone (user + system, read from its exit status by a small wrapper
the client starts instead of the engine), so that the client's decoding of
the output is not counted. Octave and R time the body inside (tic/toc,
proc.time). Peers that are not installed are left out.

Octave's matrix product is OpenBLAS: it is run once with its threads and once
with OPENBLAS_NUM_THREADS=1 (set for the engine as "maxthreads" 1 through a
settings file). Ratios above 1 mean the engine is slower.

The sort workload also shows the peak resident memory of each process
(setup + body) as a multiple of the array's size in bytes; the engine's peak
of the setup alone is shown beside it. --only runs the workloads whose name
holds one of the given words (comma-separated).
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

N_LOOP = 5000000
N_LOOP_IF = 3000000
N_CALLS = 300000
N_ELEM = 1000000
N_BIG = 10000000
N_READ = 1000000
CHOL_N, CHOL_REPS = 500, 10
EIG_N, EIG_REPS = 300, 3
READ_FILE = "numbers.txt"


def spd(n, e, o, r):
    """Setups of a symmetric positive definite n x n matrix named e (engine),
    o (Octave) and r (R): M'M + n I with M(i, j) = (i j mod 97) / 97."""
    return (
        "ra = 1:%d\nma = (ra * ra') %% 97 / 97\n%s = ma '* ma + %d * diag(matrix(%d))\n" % (n, e, n, n),
        "ra = (1:%d)'; ma = mod(ra * ra', 97) / 97; %s = ma' * ma + %d * eye(%d);" % (n, o, n, n),
        "ra <- 1:%d; ma <- (outer(ra, ra) %%%% 97) / 97; %s <- crossprod(ma) + %d * diag(%d)" % (n, r, n, n),
    )


class W:
    """A workload: name, engine setup and body, Octave setup and body, R
    setup and body; cpu: engine processor time instead of wall time; memory:
    report peak resident memory against an array of that many doubles."""

    def __init__(self, name, es, eb, os_, ob, rs, rb, cpu=False, threads=(0,), memory=0):
        self.name, self.es, self.eb, self.os, self.ob, self.rs, self.rb = name, es, eb, os_, ob, rs, rb
        self.cpu, self.threads, self.memory = cpu, threads, memory


WORKLOADS = [
    W("scalar loop 5e6 (engine CPU)",
      "proc(i) = loop1()\n  i = 0\n  while (i < %d)\n    i = i + 1\n  endo\nendp\n" % N_LOOP,
      "r = loop1()\n",
      "function i = loop1()\n i = 0;\n while (i < %d)\n  i = i + 1;\n end\nend\n" % N_LOOP,
      "r = loop1();",
      "loop1 <- function() { i <- 0; while (i < %d) { i <- i + 1 }; i }" % N_LOOP,
      "r <- loop1()", cpu=True),
    W("loop with an if 3e6 (engine CPU)",
      "proc(s) = loop2()\n  i = 0\n  s = 0\n  while (i < %d)\n    i = i + 1\n"
      "    t = i * 2\n    s = s + t\n    if (s > 1e12)\n      s = 0\n    endif\n  endo\nendp\n" % N_LOOP_IF,
      "r = loop2()\n",
      "function s = loop2()\n i = 0; s = 0;\n while (i < %d)\n  i = i + 1;\n  t = i * 2;\n"
      "  s = s + t;\n  if (s > 1e12)\n   s = 0;\n  end\n end\nend\n" % N_LOOP_IF,
      "r = loop2();",
      "loop2 <- function() { i <- 0; s <- 0; while (i < %d) { i <- i + 1; t <- i * 2; "
      "s <- s + t; if (s > 1e12) { s <- 0 } }; s }" % N_LOOP_IF,
      "r <- loop2()", cpu=True),
    W("3e5 procedure calls (engine CPU)",
      "proc(y) = inc(x)\n  y = x + 1\nendp\n"
      "proc(i) = calls()\n  i = 0\n  while (i < %d)\n    i = inc(i)\n  endo\nendp\n" % N_CALLS,
      "r = calls()\n",
      "function y = inc(x)\n y = x + 1;\nend\n"
      "function i = calls()\n i = 0;\n while (i < %d)\n  i = inc(i);\n end\nend\n" % N_CALLS,
      "r = calls();",
      "inc <- function(x) x + 1\n"
      "calls <- function() { i <- 0; while (i < %d) { i <- inc(i) }; i }" % N_CALLS,
      "r <- calls()", cpu=True),
    W("5-op elementwise 1e6 x10",
      "proc(y) = elem()\n  x = 1:%d\n  z = %d:1\n  k = 0\n  while (k < 10)\n"
      "    y = x .* z + x - z ./ 3 + 1\n    k = k + 1\n  endo\nendp\n" % (N_ELEM, N_ELEM),
      "r = elem()\n",
      "function y = elem()\n x = (1:%d)'; z = (%d:-1:1)';\n for k = 1:10\n"
      "  y = x .* z + x - z ./ 3 + 1;\n end\nend\n" % (N_ELEM, N_ELEM),
      "r = elem();",
      "elem <- function() { x <- as.double(1:%d); z <- as.double(%d:1); "
      "for (k in 1:10) { y <- x * z + x - z / 3 + 1 }; y }" % (N_ELEM, N_ELEM),
      "r <- elem()"),
    W("y = x + x, 1e7 x10",
      "proc(y) = twice(x)\n  k = 0\n  while (k < 10)\n    y = x + x\n    k = k + 1\n  endo\nendp\n"
      "x = uniform(%d)\n" % N_BIG,
      "y = twice(x)\n",
      "x = rand(%d, 1);" % N_BIG,
      "for k = 1:10\n y = x + x;\nend",
      "x <- runif(%d)" % N_BIG,
      "for (k in 1:10) y <- x + x"),
]
for n, reps in ((400, 10), (1000, 3)):
    WORKLOADS.append(W(
        "matrix product %d (x%d)" % (n, reps),
        "ra = 1:%d\nma = (ra * ra') %% 97 / 7 + ra / 1000\nmb = ma' + 1\n" % n,
        "".join("mc = ma * mb\n" for _ in range(reps)),
        "ra = (1:%d)'; ma = mod(ra * ra', 97) / 7 + ra / 1000; mb = ma' + 1;" % n,
        "for q = 1:%d\n mc = ma * mb;\nend" % reps,
        "ra <- 1:%d; ma <- (outer(ra, ra) %%%% 97) / 7 + ra / 1000; mb <- t(ma) + 1" % n,
        "for (q in 1:%d) mc <- ma %%*%% mb" % reps,
        threads=(0, 1)))
_ce, _co, _cr = spd(CHOL_N, "s", "S", "S")
WORKLOADS.append(W(
    "chold(S, %d) %dx%d (x%d)" % (CHOL_N, CHOL_N, CHOL_N, CHOL_REPS),
    _ce + "proc(c) = chreps(s)\n  k = 0\n  while (k < %d)\n    c = chold(s, %d)\n    k = k + 1\n  endo\nendp\n"
    % (CHOL_REPS, CHOL_N), "c = chreps(s)\n",
    _co, "for k = 1:%d\n c = chol(S);\nend" % CHOL_REPS,
    _cr, "for (k in 1:%d) c <- chol(S)" % CHOL_REPS))
_ee, _eo, _er = spd(EIG_N, "s", "S", "S")
WORKLOADS.append(W(
    "eigsm %dx%d (x%d)" % (EIG_N, EIG_N, EIG_REPS),
    _ee + "proc(e) = eigreps(s)\n  k = 0\n  while (k < %d)\n    e = eigsm(s)\n    k = k + 1\n  endo\nendp\n"
    % EIG_REPS, "e = eigreps(s)\n",
    _eo, "for k = 1:%d\n [v, l] = eig(S);\nend" % EIG_REPS,
    _er, "for (k in 1:%d) e <- eigen(S, symmetric = TRUE)" % EIG_REPS))
WORKLOADS.append(W(
    "readascii 1e6 numbers (R scan)",
    "", "r = readascii(\"%s\", \" \\n\")\n" % READ_FILE,
    "", "f = fopen('%s'); r = fscanf(f, '%%f'); fclose(f);" % READ_FILE,
    "", "r <- scan('%s', quiet = TRUE)" % READ_FILE))
WORKLOADS.append(W(
    "y = sort(x) of 1e7",
    "x = uniform(%d)\n" % N_BIG, "y = sort(x)\n",
    "x = rand(%d, 1);" % N_BIG, "y = sort(x);",
    "x <- runif(%d)" % N_BIG, "y <- sort(x)",
    memory=N_BIG))

# Started by the client in place of the engine: runs the engine and, when it
# has ended, appends its processor seconds and peak resident kilobytes to the
# file named by ZBL_BENCH_USAGE.
WRAPPER = """import os, sys
pid = os.fork()
if pid == 0:
    os.execv(%r, [%r] + sys.argv[1:])
_, status, ru = os.wait4(pid, 0)
with open(os.environ["ZBL_BENCH_USAGE"], "a") as f:
    f.write("%%r %%d\\n" %% (ru.ru_utime + ru.ru_stime, ru.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status) & 255)
"""


def write_numbers(path, count):
    rnd = random.Random(36)
    with open(path, "w") as f:
        for i in range(0, count, 10):
            f.write(" ".join("%.6g" % rnd.uniform(-1000, 1000) for _ in range(10)) + "\n")


def run_engine(zbl, wrapper, script, workdir, usage):
    """One run of the engine through the client: (wall seconds, engine
    processor seconds, engine peak resident bytes)."""
    if os.path.exists(usage):
        os.remove(usage)
    env = dict(os.environ, ZBL_BENCH_USAGE=usage)
    t0 = time.perf_counter()
    r = subprocess.run([zbl, "--engine", wrapper, script], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env, cwd=workdir)
    wall = time.perf_counter() - t0
    if r.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (script, r.stdout.decode(), r.stderr.decode()))
    with open(usage) as f:
        cpu, rss = f.read().split()
    return wall, float(cpu), int(rss) * 1024


def engine_measure(zbl, wrapper, w, repeat, workdir, threads):
    """(seconds, peak bytes of setup + body, peak bytes of the setup)."""
    with open(os.path.join(workdir, "Zorbel.ini"), "w") as f:
        f.write("maxthreads %d\n" % threads if threads else "")
    usage = os.path.join(workdir, "usage.txt")
    s = os.path.join(workdir, "setup.zbl")
    sb = os.path.join(workdir, "setupbody.zbl")
    with open(s, "w") as f:
        f.write(w.es)
    with open(sb, "w") as f:
        f.write(w.es + w.eb)
    which = 1 if w.cpu else 0
    best = {}
    for path in (s, sb):
        runs = [run_engine(zbl, wrapper, path, workdir, usage) for _ in range(repeat)]
        best[path] = (min(r[which] for r in runs), min(r[2] for r in runs))
    return max(0.0, best[sb][0] - best[s][0]), best[sb][1], best[s][1]


def inner_time(cmd, repeat, env, cwd):
    """Best printed time of the runs and the smallest peak resident bytes."""
    best, peak = None, None
    for _ in range(repeat):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = subprocess.Popen(cmd, stdout=out, stderr=err, env=env, cwd=cwd)
            _, _, ru = os.wait4(p.pid, 0)
            p.returncode = 0  # reaped here
            out.seek(0)
            err.seek(0)
            text, errtext = out.read().decode(), err.read().decode()
        # Some Octave versions end with a complaint and a failure status
        # after the work is done: the printed time is what counts.
        lines = [l for l in text.split() if l.startswith("ELAPSED=")]
        if not lines:
            sys.exit("failed: %s\n%s" % (cmd[0], errtext))
        t = float(lines[-1].split("=")[1])
        best = t if best is None else min(best, t)
        peak = ru.ru_maxrss * 1024 if peak is None else min(peak, ru.ru_maxrss * 1024)
    return best, peak


def peer_env(threads):
    env = dict(os.environ)
    if threads:
        env["OPENBLAS_NUM_THREADS"] = str(threads)
        env["OMP_NUM_THREADS"] = str(threads)
    return env


def octave_time(w, repeat, threads, workdir):
    exe = shutil.which("octave-cli") or shutil.which("octave")
    if not exe:
        return None, None
    path = os.path.join(workdir, "bench_run.m")
    with open(path, "w") as f:
        f.write("1;\n" + w.os + "\n" + "tic;\n" + w.ob + "\nprintf('ELAPSED=%.6f\\n', toc);\n")
    cmd = [exe, "--norc", "-q", path]
    if not exe.endswith("-cli"):
        cmd.insert(1, "--no-gui")
    return inner_time(cmd, repeat, peer_env(threads), workdir)


def r_time(w, repeat, threads, workdir):
    if not shutil.which("Rscript"):
        return None, None
    path = os.path.join(workdir, "bench_run.R")
    with open(path, "w") as f:
        f.write(w.rs + "\nt0 <- proc.time()[[3]]\n" + w.rb +
                "\ncat(sprintf('ELAPSED=%.6f\\n', proc.time()[[3]] - t0))\n")
    return inner_time(["Rscript", "--vanilla", path], repeat, peer_env(threads), workdir)


def fmt(t):
    return "%9.4f" % t if t is not None else "        -"


def ratio(a, b):
    return "%6.2fx" % (a / b) if a is not None and b else "     -"


def times(peak, n):
    return "%.2fx" % (peak / (8.0 * n)) if peak else "-"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--zbl", default=os.path.join(here, "..", "build", "bin", "zbl"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    zbl = os.path.abspath(args.zbl)
    engine = os.path.join(os.path.dirname(zbl), "zorbelsrv")
    only = [s for s in args.only.split(",") if s]
    print("seconds per workload (best of %d); ratio = engine / peer; load average %s" %
          (args.repeat, " ".join(open("/proc/loadavg").read().split()[:3])))
    print("%-36s %9s %9s %9s %8s %8s" % ("workload", "engine", "octave", "R", "e/oct", "e/R"))
    with tempfile.TemporaryDirectory() as workdir:
        wrapper = os.path.join(workdir, "engine_wrap.py")
        with open(wrapper, "w") as f:
            f.write("#!%s\n" % sys.executable + WRAPPER % (engine, engine))
        os.chmod(wrapper, 0o755)
        write_numbers(os.path.join(workdir, READ_FILE), N_READ)
        # The engine reads the data file from the directory it runs in.
        for w in WORKLOADS:
            if only and not any(s in w.name for s in only):
                continue
            matrix = len(w.threads) > 1
            for threads in w.threads:
                label = w.name + (" 1 thread" if threads == 1 else (" all threads" if matrix else ""))
                e, epeak, esetup = engine_measure(zbl, wrapper, w, args.repeat, workdir, threads)
                o, opeak = octave_time(w, args.repeat, threads, workdir)
                r, rpeak = r_time(w, args.repeat, threads, workdir)
                print("%-36s %s %s %s %8s %8s" % (label, fmt(e), fmt(o), fmt(r), ratio(e, o), ratio(e, r)))
                if w.memory:
                    print("%-36s %9s %9s %9s   (engine setup alone %s)" %
                          ("  peak resident / array", times(epeak, w.memory), times(opeak, w.memory),
                           times(rpeak, w.memory), times(esetup, w.memory)))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
