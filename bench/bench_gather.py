#!/usr/bin/env python3
"""Times gathering a large project: `cp -r` of the same files, bindle-cli, and the window.

    bench/bench_gather.py [--build build/default] [--files 100000] [--folders 3000] [--runs 5]

Generates an old-format project with many small files (generate_project.py's folders layout)
in a new temporary folder, then times each contender --runs times, interleaved, removing what
the previous run wrote before each run, and prints the medians and the ratios against the goals
(bindle-cli within 1.3 x cp -r; the window within 2 x bindle-cli). `cp -rp` (cp -r keeping
permission bits and times, as bindle-cli does) is printed for reference. The window figure needs
gui/bindle with BINDLE_QUIT_AFTER_RUNS support and is skipped when the window was not built.
Everything stays in one file system, the temporary folder's.
"""

import argparse
import os
import statistics

import benchlib


def window_quits_after_runs(build):
    window = benchlib.find_program("bindle", build)
    if not window:
        return None
    with open(os.path.join(benchlib.REPO, "gui", "main.cpp"), errors="replace") as f:
        return window if "BINDLE_QUIT_AFTER_RUNS" in f.read() else None


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD)
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=3000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()

    cli = benchlib.program("bindle-cli", args.build)
    window = window_quits_after_runs(args.build)

    with benchlib.folders_project("bindle-gather-", args.files, args.folders, args.keep) as (root, package):
        work = os.path.join(root, "Work")
        project_folder = os.path.dirname(package)
        gathered = benchlib.gathered_folder(package)
        cp_target = os.path.join(root, "cp-target")
        log = os.path.join(root, "cli.log")
        window_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", BINDLE_QUIT_AFTER_RUNS="1")

        def clean():
            benchlib.remove(gathered, cp_target)

        def fresh_target():
            clean()
            os.mkdir(cp_target)

        def gather():
            with open(log, "wb") as out:
                return benchlib.run([cli, package], stdout=out)

        def check_log(_):
            with open(log, "rb") as f:
                text = f.read()
            copied, failed = text.count(b"\nCopied File: "), text.count(b"\nCouldn't")
            if copied != args.files + 1 or failed:
                benchlib.fail("bindle-cli copied %d and failed %d of %d" % (copied, failed, args.files + 1))

        sources = [project_folder, os.path.join(work, "Shared")]
        contenders = [
            benchlib.Contender("cp -r", lambda: benchlib.run(["cp", "-r"] + sources + [cp_target]),
                               before=fresh_target),
            # Keeps the permission bits and times as bindle-cli does: a reference only.
            benchlib.Contender("cp -rp", lambda: benchlib.run(["cp", "-r", "--preserve=mode,timestamps"]
                                                              + sources + [cp_target]), before=fresh_target),
            benchlib.Contender("bindle-cli", gather, before=clean, check=check_log),
        ]
        if window:
            contenders.append(benchlib.Contender(
                "window", lambda: benchlib.run([window, package], env=window_env), before=clean))

        def report(n):
            print("run %d: %s" % (n, ", ".join("%s %.3f s" % (c.name, c.samples[-1]["wall_s"])
                                                for c in contenders)), flush=True)
        benchlib.alternate(contenders, args.runs, after_round=report)

        med = {c.name: statistics.median(c.walls()) for c in contenders}
        print()
        for c in contenders:
            print("median %-10s %s" % (c.name, benchlib.summary(c.walls())))
        print("bindle-cli / cp -r   %.2f   (goal <= 1.3)" % (med["bindle-cli"] / med["cp -r"]))
        if "window" in med:
            print("window / bindle-cli  %.2f   (goal <= 2.0)" % (med["window"] / med["bindle-cli"]))
        else:
            print("window: skipped (no gui/bindle that quits after its runs in %s)" % args.build)


if __name__ == "__main__":
    benchlib.script(main)
