#!/usr/bin/env python3
"""Times the start on X, from the program's start to its window named and then to idle, by the
rule of the everyday harness (../shared/bench/everyday: its start(), the window set to 1000x700
once named), for an empty window, a small page and the 10 MB pages in UTF-8, Shift_JIS and
EUC-JP; beside the machine's floor for the 10 MB page, measured in the same run.

    bench/startup_x.py [-r ROUNDS] [-c CASES] [-d DATADIR] [NAME=PROGRAM ...]

PROGRAM is build/marlune by default (NAME marlune); several are run in turns, round by round,
each start in a private X server and a fresh home with its own MARLUNE_HOME (the program's
Data.ini, HTML_Tag.txt and Readme.txt copied there). CASES are file names under DATADIR (made
by the harness's make-data.py when missing) or "nofile". The floor is the page read (as cat
reads it) plus decoded and its lines counted (Python, as floor.py's py-decode); "ratio" is the
median idle over that floor. Needs the harness of ../shared/bench (another place in
MARLUNE_BENCH_HARNESS).
"""
import argparse
import ctypes
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HARNESS = os.environ.get("MARLUNE_BENCH_HARNESS") or next(
    (d for d in (os.path.join(REPO, up, "shared", "bench") for up in ("..", os.path.join("..", "..")))
     if os.path.exists(os.path.join(d, "opentime.py"))), "")
sys.path.insert(0, os.path.join(HARNESS, "everyday"))
sys.path.insert(0, HARNESS)
import everyday  # noqa: E402
import keylat  # noqa: E402


def floor_ms(path, runs=7):
    """Median of reading the file, decoding it as UTF-8 and counting its lines, after a warm-up."""
    def once():
        with open(path, "rb") as f:
            return f.read().decode("utf-8").count("\n")
    once()
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        once()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def start_once(name, argv, path, opt, workdir):
    """One start: (map s, idle s or None)."""
    needle = os.path.basename(path) if path else "New File"
    e = keylat.Editor("marlune", argv + ([path] if path else []), needle, opt, workdir)
    try:
        app = os.path.dirname(shutil.which(argv[0]) or argv[0])
        home = os.path.join(e.env["HOME"], "marlune")
        os.makedirs(home, exist_ok=True)
        for fn in ("Data.ini", "HTML_Tag.txt", "Readme.txt"):
            if os.path.isfile(os.path.join(app, fn)):
                shutil.copy(os.path.join(app, fn), home)
        e.env["MARLUNE_HOME"] = home
        everyday.start(e)
        return e.t_map, e.t_ready
    finally:
        keylat.stop_all([e])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("programs", nargs="*", metavar="NAME=PROGRAM")
    ap.add_argument("-r", "--rounds", type=int, default=10)
    ap.add_argument("-c", "--cases", default="nofile,small.html,big.html,big-sjis.html,big-eucjp.html")
    ap.add_argument("-d", "--data", default=os.path.join(tempfile.gettempdir(), "marlune-bench-data"))
    ap.add_argument("--lang", default="ja_JP.UTF-8")
    opt = ap.parse_args()
    opt.blink, opt.keep, opt.env = False, False, []
    opt.seed_dir = os.path.join(HARNESS, "seed")
    opt.size, opt.open_timeout = (1000, 700), 90
    programs = []
    for p in opt.programs or ["marlune=" + os.path.join(REPO, "build", "marlune")]:
        name, _, cmd = p.rpartition("=")
        programs.append((name or "marlune", shlex.split(cmd)))
    subprocess.run([sys.executable, os.path.join(HARNESS, "everyday", "make-data.py"), opt.data],
                   check=True, stdout=subprocess.DEVNULL)
    ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER: the harness ends strays
    workdir = tempfile.mkdtemp(prefix="startup-x-")
    cases = [c for c in opt.cases.split(",") if c]
    runs = {}
    try:
        for rnd in range(opt.rounds):
            for case in cases:
                path = None if case == "nofile" else os.path.join(opt.data, case)
                for j in range(len(programs)):
                    name, argv = programs[(j + rnd) % len(programs)]
                    runs.setdefault((case, name), []).append(
                        start_once(name, argv, path, opt, workdir))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    floor = floor_ms(os.path.join(opt.data, "big.html"))
    print(f"floor: big.html read, decoded and its lines counted {floor:.1f} ms "
          f"(ratio = idle / floor)")
    print(f"{'case':<16} {'program':<12} {'map':>7} {'idle':>7} {'ratio':>6}   (ms, medians "
          f"of {opt.rounds})")
    for case in cases:
        for name, _ in programs:
            got = runs[(case, name)]
            maps = [m * 1000 for m, _ in got]
            idles = [i * 1000 for _, i in got if i is not None]
            idle = statistics.median(idles) if idles else float("nan")
            print(f"{case:<16} {name:<12} {statistics.median(maps):7.1f} {idle:7.1f} "
                  f"{idle / floor:6.2f}" + ("" if len(idles) == len(got) else "  (some not idle)"))


if __name__ == "__main__":
    main()
