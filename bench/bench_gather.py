#!/usr/bin/env python3
"""Times gathering a large project: `cp -r` of the same files, bindle-cli, and the window.

    bench/bench_gather.py [--build build/default] [--files 100000] [--folders 3000] [--runs 5]

Generates an old-format project with many small files (bench/gather/make_project.py) in a
new temporary folder, then times each contender --runs times, interleaved, removing what the
previous run wrote before each run, and prints the medians and the ratios against the goals
(bindle-cli within 1.3 x cp -r; the window within 2 x bindle-cli). `cp -rp` (cp -r keeping
permission bits and times, as bindle-cli does) is printed for reference. The window figure needs
gui/bindle with BINDLE_QUIT_AFTER_RUNS support and is skipped when the window was not built.
Everything stays in one file system, the temporary folder's.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def timed(argv, env=None, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    result = subprocess.run(argv, env=env, stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("bench_gather: %s failed (%d): %s" % (argv[0], result.returncode, result.stderr.decode()[-2000:]))
    return elapsed


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(REPO, "build", "default"))
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=3000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()

    cli = os.path.join(args.build, "cli", "bindle-cli")
    if not os.access(cli, os.X_OK):
        cli = os.path.join(args.build, "bindle-cli")
    window = os.path.join(args.build, "gui", "bindle")
    if not os.access(cli, os.X_OK):
        sys.exit("bench_gather: no bindle-cli at %s" % cli)
    has_window = os.access(window, os.X_OK)
    if has_window:
        with open(os.path.join(REPO, "gui", "main.cpp"), errors="replace") as f:
            has_window = "BINDLE_QUIT_AFTER_RUNS" in f.read()

    root = tempfile.mkdtemp(prefix="bindle-gather-")
    try:
        t0 = time.perf_counter()
        package = subprocess.run([sys.executable, os.path.join(HERE, "gather", "make_project.py"), root,
                                  "--files", str(args.files), "--folders", str(args.folders)],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
        print("generated %d files in %.1f s: %s" % (args.files, time.perf_counter() - t0, package))
        work = os.path.join(root, "Work")
        project_folder = os.path.dirname(package)
        gathered = os.path.join(project_folder, os.path.basename(project_folder))
        cp_target = os.path.join(root, "cp-target")
        log = os.path.join(root, "cli.log")
        window_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", BINDLE_QUIT_AFTER_RUNS="1")

        def clean():
            shutil.rmtree(gathered, ignore_errors=True)
            shutil.rmtree(cp_target, ignore_errors=True)

        # The second cp keeps the permission bits and times as bindle-cli does: a reference only.
        times = {"cp -r": [], "cp -rp": [], "bindle-cli": [], "window": []}
        for run in range(args.runs):
            clean()
            os.mkdir(cp_target)
            times["cp -r"].append(timed(["cp", "-r", project_folder, os.path.join(work, "Shared"), cp_target]))
            clean()
            os.mkdir(cp_target)
            times["cp -rp"].append(timed(["cp", "-r", "--preserve=mode,timestamps", project_folder,
                                          os.path.join(work, "Shared"), cp_target]))
            clean()
            with open(log, "wb") as out:
                times["bindle-cli"].append(timed([cli, package], stdout=out))
            if run == 0:
                with open(log, "rb") as f:
                    text = f.read()
                copied, failed = text.count(b"\nCopied File: "), text.count(b"\nCouldn't")
                if copied != args.files + 1 or failed:
                    sys.exit("bench_gather: bindle-cli copied %d and failed %d of %d" % (copied, failed, args.files + 1))
            if has_window:
                clean()
                times["window"].append(timed([window, package], env=window_env))
            print("run %d: %s" % (run + 1, ", ".join("%s %.3f s" % (k, v[-1]) for k, v in times.items() if v)))

        med = {k: statistics.median(v) for k, v in times.items() if v}
        print()
        for k, v in med.items():
            print("median %-10s %.3f s" % (k, v))
        print("bindle-cli / cp -r   %.2f   (goal <= 1.3)" % (med["bindle-cli"] / med["cp -r"]))
        if "window" in med:
            print("window / bindle-cli  %.2f   (goal <= 2.0)" % (med["window"] / med["bindle-cli"]))
        else:
            print("window: skipped (no gui/bindle that quits after its runs in %s)" % args.build)
    finally:
        if args.keep:
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
