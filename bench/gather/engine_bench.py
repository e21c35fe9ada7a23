#!/usr/bin/env python3
"""Times the gather engine against `cp -r` of the same files, in one run, alternating.

    bench/gather/engine_bench.py PACKAGE --cli build/default/cli/bindle-cli [--runs 5] [--jobs 1,0]

PACKAGE is a project made by make_project.py (ROOT/Work/App/App.xcodeproj). Each round runs
`cp -r` of the project folder and of Work/Shared into a new folder, then bindle-cli once for
each --jobs value (0: the default, the number of cores; passed as BINDLE_JOBS), removing what
the previous run wrote before each run (not timed). Prints every run, the medians and the
ratios against `cp -r` of the same round. More than one --cli compares builds in one run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def timed(argv, env=None):
    start = time.perf_counter()
    result = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("engine_bench: %s failed (%d): %s" % (argv[0], result.returncode, result.stderr.decode()[-2000:]))
    return elapsed


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("package")
    p.add_argument("--cli", action="append", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--jobs", default="1,0", help="comma-separated worker counts, 0 = default")
    args = p.parse_args()

    package = os.path.abspath(args.package)
    project_folder = os.path.dirname(package)
    work = os.path.dirname(project_folder)
    root = os.path.dirname(work)
    gathered = os.path.join(project_folder, os.path.basename(project_folder))
    cp_target = os.path.join(root, "cp-target")
    jobs = [int(j) for j in args.jobs.split(",")]

    def clean():
        shutil.rmtree(gathered, ignore_errors=True)
        shutil.rmtree(cp_target, ignore_errors=True)
        subprocess.run(["sync"])

    names = ["cp -r"] + ["%s j%s" % (os.path.basename(os.path.dirname(os.path.dirname(c))) if len(args.cli) > 1
                                     else "bindle", j or "default") for c in args.cli for j in jobs]
    times = {n: [] for n in names}
    ratios = {n: [] for n in names[1:]}
    for run in range(args.runs):
        clean()
        os.mkdir(cp_target)
        cp = timed(["cp", "-r", project_folder, os.path.join(work, "Shared"), cp_target])
        times["cp -r"].append(cp)
        k = 1
        for cli in args.cli:
            for j in jobs:
                clean()
                env = dict(os.environ)
                if j:
                    env["BINDLE_JOBS"] = str(j)
                else:
                    env.pop("BINDLE_JOBS", None)
                t = timed([cli, package], env=env)
                times[names[k]].append(t)
                ratios[names[k]].append(t / cp)
                k += 1
        print("run %d: %s" % (run + 1, ", ".join("%s %.3f s" % (n, v[-1]) for n, v in times.items())), flush=True)
    clean()
    print()
    for n in names:
        line = "median %-16s %.3f s" % (n, statistics.median(times[n]))
        if n in ratios:
            line += "   x cp -r %.2f (pairwise median %.2f)" % (statistics.median(times[n]) / statistics.median(
                times["cp -r"]), statistics.median(ratios[n]))
        print(line)


if __name__ == "__main__":
    main()
