#!/usr/bin/env python3
"""Measures the window during a large gather: how long it goes without answering, its
whole-run time against bindle-cli, and the memory of both.

    bench/bench_window.py [--build build/default] [--files 100000] [--folders 3000] [--runs 3]

Generates an old-format project with many small files (bench/gather/make_project.py) in a new
temporary folder. Then, --runs times, interleaved, each after removing the gathered folder:

- bindle-cli on the project, timed, its peak resident memory taken from the kernel;
- the window (gui/bindle with BINDLE_QUIT_AFTER_RUNS=1) on the same project, timed the same
  way, with BINDLE_HEARTBEAT_LOG set: the window ticks a 10 ms timer on its GUI thread and
  writes every tick's time, so the longest gap between two ticks is the longest time the
  window did not answer (goal: under 100 ms).

Last, the window once on the project three times in a row (the later two meet the gathered
folder and find everything unchanged), its resident memory after each run, against the
CLI's peak. Prints medians and the ratio window / bindle-cli (goal: within 1.1 x), for the whole
process and for the run alone (from its start to its end, as the heartbeat log records them;
the window's start-up, about 0.1 s, left out).

The window runs on the platform named by QT_QPA_PLATFORM, offscreen unless it is set; under
Xvfb set QT_QPA_PLATFORM=xcb and DISPLAY.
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


def run(argv, env=None):
    """Runs argv to its end; returns (seconds, peak resident MB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    stderr = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("bench_window: %s failed (%d): %s" % (argv[0], code, stderr[-2000:]))
    return elapsed, usage.ru_maxrss / 1024.0


def heartbeat(path):
    """The tick times from the first run's start to the last run's end, and each run's end
    with the resident memory then (MB), from a heartbeat log. The window's start-up (fonts,
    the first paint) comes before the first run and is not counted."""
    ticks, starts, runs = [], [], []
    with open(path) as f:
        for line in f:
            if line.startswith("# start "):
                starts.append(float(line.split()[2]))
            elif line.startswith("# run "):
                _, _, ms, kb = line.split()
                runs.append((float(ms), int(kb) / 1024.0 if kb.isdigit() else float("nan")))
            elif line.strip():
                ticks.append(float(line))
    if not starts or not runs:
        return [], runs, starts
    first, last = starts[0], runs[-1][0]
    return [first] + [t for t in ticks if first < t < last] + [last], runs, starts


def longest_gap(ticks):
    return max((b - a for a, b in zip(ticks, ticks[1:])), default=float("nan"))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(REPO, "build", "default"))
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=3000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()

    cli = os.path.join(args.build, "cli", "bindle-cli")
    window = os.path.join(args.build, "gui", "bindle")
    for program in (cli, window):
        if not os.access(program, os.X_OK):
            sys.exit("bench_window: no %s" % program)

    root = tempfile.mkdtemp(prefix="bindle-window-")
    try:
        t0 = time.perf_counter()
        package = subprocess.run([sys.executable, os.path.join(HERE, "gather", "make_project.py"), root,
                                  "--files", str(args.files), "--folders", str(args.folders)],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
        print("generated %d files in %.1f s: %s" % (args.files, time.perf_counter() - t0, package))
        project_folder = os.path.dirname(package)
        gathered = os.path.join(project_folder, os.path.basename(project_folder))
        beats = os.path.join(root, "heartbeat.log")
        env = dict(os.environ, BINDLE_QUIT_AFTER_RUNS="1", BINDLE_HEARTBEAT_LOG=beats,
                   XDG_CONFIG_HOME=os.path.join(root, "config"))
        env.setdefault("QT_QPA_PLATFORM", "offscreen")

        def clean():
            # The removal's writes settle before the next run, so they slow neither side.
            shutil.rmtree(gathered, ignore_errors=True)
            os.sync()
            time.sleep(1)

        times = {"bindle-cli": [], "window": [], "window run": []}
        peaks = {"bindle-cli": [], "window": []}
        gaps = []
        for _ in range(args.runs):
            clean()
            seconds, peak = run([cli, package])
            times["bindle-cli"].append(seconds)
            peaks["bindle-cli"].append(peak)
            clean()
            seconds, peak = run([window, package], env=env)
            times["window"].append(seconds)
            peaks["window"].append(peak)
            ticks, runs, starts = heartbeat(beats)
            gaps.append(longest_gap(ticks))
            # The run alone: from its start to its end, without the window's start-up.
            times["window run"].append((runs[0][0] - starts[0]) / 1000.0)

        print("\nwhole run, median of %d (s):" % args.runs)
        for name, values in times.items():
            print("  %-11s %.2f   (%s)" % (name, statistics.median(values), ", ".join("%.2f" % v for v in values)))
        cli = statistics.median(times["bindle-cli"])
        print("  window / bindle-cli: %.2f x, the run alone %.2f x (goal: within 1.1 x)"
              % (statistics.median(times["window"]) / cli, statistics.median(times["window run"]) / cli))
        print("\nlongest time the window did not answer (ms): %s; worst %.0f (goal: under 100)"
              % (", ".join("%.0f" % g for g in gaps), max(gaps)))
        print("\npeak resident memory, median (MB):")
        for name, values in peaks.items():
            print("  %-11s %.0f" % (name, statistics.median(values)))

        # Three runs in one window: what stays after each.
        clean()
        seconds, peak = run([window, package, package, package], env=env)
        ticks, runs, _ = heartbeat(beats)
        print("\none window, three runs of the project in %.1f s: resident after each %s MB, peak %.0f MB; "
              "longest unanswered %.0f ms" % (seconds, " -> ".join("%.0f" % kb for _, kb in runs), peak,
                                               longest_gap(ticks)))
    finally:
        if args.keep:
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
