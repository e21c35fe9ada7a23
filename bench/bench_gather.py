#!/usr/bin/env python3
"""Times a large gather against its peers: `cp -r` one-way, 8-way and 15-way, and `rsync -a`.

    bench/bench_gather.py [--build build/default] [--files 100000] [--folders 1000] [--runs 5]
                          [--package PACKAGE] [--ways 8,15] [--load N] [--window] [--cli CLI ...]

Makes an old-format project with many small files (generate_project.py's folders layout: the
files 1-20 KB, 5 % of them in Work/Shared above the project folder) in a new temporary folder,
or takes --package, one made that way before. Each round then runs, in turn (the first
contender moving on by one each round, after one untimed round that checks every result):

  gather        bindle-cli PACKAGE, the default number of workers
  gather -j 1   bindle-cli -j 1 PACKAGE
  cp -r         cp -r of the project folder and Work/Shared into a new folder
  cp -r xN      N cp -r --parents at once, each on its share of Work's folders (--ways)
  rsync -a      rsync -a of the same two folders, when rsync is installed
  window        the window (offscreen, BINDLE_QUIT_AFTER_RUNS=1), with --window

Every copy starts from nothing: what the previous run wrote is removed and the disk synced,
untimed. Each command runs under /usr/bin/time, whose peak resident set is the memory figure
(for the parallel copies the largest of one cp). Prints every round, the medians with the
lowest and highest, the peak memory, and each gather's ratio to each copy (the median of the
ratios of the same round). With --load N, N busy processes (stress-ng, or python loops without
it) run beside every round, for the pool's figures on a loaded machine; the load average is
printed at the start and the end. More than one --cli times several builds in one run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

import benchlib


def window_quits_after_runs(build):
    window = benchlib.find_program("bindle", build)
    if not window:
        return None
    with open(os.path.join(benchlib.REPO, "gui", "main.cpp"), errors="replace") as f:
        return window if "BINDLE_QUIT_AFTER_RUNS" in f.read() else None


class Load:
    """N processes that keep a core busy each, until stopped."""

    def __init__(self, n):
        self.procs = []
        if n <= 0:
            return
        if shutil.which("stress-ng"):
            self.procs.append(subprocess.Popen(["stress-ng", "--quiet", "--cpu", str(n), "--cpu-method", "int64"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        else:
            for _ in range(n):
                self.procs.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))

    def stop(self):
        for p in self.procs:
            p.terminate()
        for p in self.procs:
            p.wait()


def load_average():
    return "load average %.1f %.1f %.1f" % os.getloadavg()


def measure(args, package, clis, window):
    project_folder = os.path.dirname(package)
    work = os.path.dirname(project_folder)
    root = os.path.dirname(work)
    gathered = benchlib.gathered_folder(package)
    target = os.path.join(root, "copy-target")
    log = os.path.join(root, "gather.log")
    sources = [project_folder, os.path.join(work, "Shared")]

    def clean():
        benchlib.remove(gathered, target, sync=True)

    def fresh_target():
        clean()
        os.mkdir(target)

    def count_files(folder):
        return sum(len(files) for _, _, files in os.walk(folder))

    wanted = {}

    def check_copy(sample):
        n = count_files(target)
        if wanted.setdefault("files", n) != n:
            benchlib.fail("a copy made %d files, another %d" % (wanted["files"], n))

    def check_gather(sample):
        # Every file of the two folders, and the package: one line each, none failed.
        with open(log, "rb") as f:
            text = f.read()
        copied, failed = text.count(b"\nCopied File: "), text.count(b"\nCouldn't")
        files, there = count_files(gathered), sum(count_files(s) for s in sources) - count_files(gathered)
        if failed or files != there or copied < 2:
            benchlib.fail("bindle-cli copied %d entries (%d of %d files) and failed %d" % (copied, files, there, failed))

    def gather(cli, jobs):
        def go():
            with open(log, "wb") as out:
                argv = [cli] + (["-j", str(jobs)] if jobs else []) + [package]
                return benchlib.run(argv, stdout=out, exact_peak=True)
        return go

    def label(cli, name):
        # Builds told apart by their folder (build/NAME/cli/bindle-cli), or by their own names.
        if len(clis) == 1:
            return name
        folders = {os.path.dirname(os.path.abspath(c)) for c in clis}
        path = os.path.abspath(cli)
        tag = os.path.basename(path) if len(folders) == 1 else os.path.basename(os.path.dirname(os.path.dirname(path)))
        return "%s %s" % (tag, name)

    contenders = []
    for cli in clis:
        contenders.append(benchlib.Contender(label(cli, "gather"), gather(cli, 0), before=clean, check=check_gather))
        contenders.append(benchlib.Contender(label(cli, "gather -j 1"), gather(cli, 1), before=clean,
                                             check=check_gather))
    copies = [benchlib.Contender("cp -r", lambda: benchlib.run(["cp", "-r"] + sources + [target], exact_peak=True),
                                 before=fresh_target, check=check_copy)]
    for ways in args.ways:
        # The gathered folder and earlier copies are removed before each run, so Work holds
        # exactly the two folders the others copy.
        shares = benchlib.parallel_shares(work, ways, {os.path.relpath(gathered, work)})
        copies.append(benchlib.Contender("cp -r x%d" % ways,
                                         lambda shares=shares: benchlib.parallel_copy(work, shares, target),
                                         before=clean, check=check_copy))
    if shutil.which("rsync"):
        copies.append(benchlib.Contender("rsync -a", lambda: benchlib.run(["rsync", "-a"] + sources + [target],
                                                                          exact_peak=True),
                                         before=fresh_target, check=check_copy))
    else:
        print("rsync: not installed, not timed (apt-get install rsync)")
    contenders += copies
    if window:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", BINDLE_QUIT_AFTER_RUNS="1")
        contenders.append(benchlib.Contender("window", lambda: benchlib.run([window, package], env=env, exact_peak=True),
                                             before=clean))

    print("%s, load %d beside; %s" % (package, args.load, load_average()), flush=True)
    load = Load(args.load)
    try:
        def report(n):
            print("round %d: %s" % (n, ", ".join("%s %.3f s" % (c.name, c.samples[-1]["wall_s"])
                                                  for c in contenders)), flush=True)
        benchlib.alternate(contenders, args.runs, warmup=True, rotate=True, after_round=report)
    finally:
        load.stop()
        clean()
    print("end: %s" % load_average())
    print()
    width = max(len(c.name) for c in contenders)
    for c in contenders:
        print("%-*s  %s   peak %.1f MB" % (width, c.name, benchlib.summary(c.walls()),
                                           statistics.median(s["peak_mb"] for s in c.samples)))
    print()
    for g in contenders:
        if "gather" not in g.name:
            continue
        print("%-*s  %s" % (width, g.name, "  ".join("/ %s %.2f" % (c.name, benchlib.paired_ratio(g.samples, c.samples))
                                                     for c in copies)))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD)
    p.add_argument("--cli", action="append", help="a bindle-cli to time (again for each build to compare)")
    p.add_argument("--package", help="a folders-layout project made before (ROOT/Work/App/App.xcodeproj)")
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=1000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--ways", default="8,15", help="comma-separated numbers of cp -r at once")
    p.add_argument("--load", type=int, default=0, help="busy processes beside every run")
    p.add_argument("--window", action="store_true", help="time the window too")
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()
    args.ways = [int(w) for w in args.ways.split(",") if w]

    clis = args.cli or [benchlib.program("bindle-cli", args.build)]
    window = window_quits_after_runs(args.build) if args.window else None
    if args.package:
        package = os.path.abspath(args.package)
        measure(args, package, clis, window)
        return
    with benchlib.folders_project("bindle-gather-", args.files, args.folders, args.keep) as (_, package):
        measure(args, package, clis, window)


if __name__ == "__main__":
    benchlib.script(main)
