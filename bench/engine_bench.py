#!/usr/bin/env python3
"""Times the gather engine against `cp -r` of the same files, in one run, alternating.

    bench/engine_bench.py PACKAGE [--cli build/default/cli/bindle-cli] [--runs 5] [--jobs 1,0]

PACKAGE is a project made by generate_project.py's folders layout (ROOT/Work/App/App.xcodeproj).
Each round runs `cp -r` of the project folder and of Work/Shared into a new folder, then
bindle-cli once for each --jobs value (0: the default, the number of cores; passed as
BINDLE_JOBS), removing what the previous run wrote before each run (not timed). Prints every
run, the medians and the ratios against `cp -r` of the same round. More than one --cli compares
builds in one run; without one, the bindle-cli of --build is timed.
"""

import argparse
import os
import statistics

import benchlib


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("package")
    p.add_argument("--cli", action="append", help="a bindle-cli to time (again for each build to compare)")
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD, help="where to find bindle-cli without --cli")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--jobs", default="1,0", help="comma-separated worker counts, 0 = default")
    args = p.parse_args()

    clis = args.cli or [benchlib.program("bindle-cli", args.build)]
    package = os.path.abspath(args.package)
    project_folder = os.path.dirname(package)
    work = os.path.dirname(project_folder)
    root = os.path.dirname(work)
    gathered = benchlib.gathered_folder(package)
    cp_target = os.path.join(root, "cp-target")
    jobs = [int(j) for j in args.jobs.split(",")]

    def clean():
        benchlib.remove(gathered, cp_target, sync=True)

    def fresh_target():
        clean()
        os.mkdir(cp_target)

    def gather(cli, j):
        env = dict(os.environ)
        if j:
            env["BINDLE_JOBS"] = str(j)
        else:
            env.pop("BINDLE_JOBS", None)
        return lambda: benchlib.run([cli, package], env=env)

    def label(cli, j):
        build = os.path.basename(os.path.dirname(os.path.dirname(cli))) if len(clis) > 1 else "bindle"
        return "%s j%s" % (build, j or "default")

    cp = benchlib.Contender("cp -r", lambda: benchlib.run(["cp", "-r", project_folder, os.path.join(work, "Shared"),
                                                           cp_target]), before=fresh_target)
    contenders = [cp] + [benchlib.Contender(label(cli, j), gather(cli, j), before=clean) for cli in clis for j in jobs]

    def report(n):
        print("run %d: %s" % (n, ", ".join("%s %.3f s" % (c.name, c.samples[-1]["wall_s"]) for c in contenders)),
              flush=True)
    benchlib.alternate(contenders, args.runs, after_round=report)
    clean()
    print()
    for c in contenders:
        line = "median %-16s %s" % (c.name, benchlib.summary(c.walls()))
        if c is not cp:
            line += "   x cp -r %.2f (pairwise median %.2f)" % (
                statistics.median(c.walls()) / statistics.median(cp.walls()), benchlib.paired_ratio(c.samples, cp.samples))
        print(line)


if __name__ == "__main__":
    benchlib.script(main)
