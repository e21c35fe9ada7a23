#!/usr/bin/env python3
"""Measures the window during a large gather: how long it goes without answering, its
whole-run time against bindle-cli, and the memory of both.

    bench/bench_window.py [--build build/default] [--files 100000] [--folders 3000] [--runs 3]

Generates an old-format project with many small files (generate_project.py's folders layout)
in a new temporary folder. Then, --runs times, interleaved, each after removing the gathered folder:

- bindle-cli on the project, timed, its peak resident memory taken from the kernel;
- the window (gui/bindle with BINDLE_QUIT_AFTER_RUNS=1) on the same project, timed the same
  way, with BINDLE_HEARTBEAT_LOG set: the window ticks a 10 ms timer on its GUI thread and
  writes every tick's time, so the longest gap between two ticks is the longest time the
  window did not answer (goal: under 100 ms).

Last, the window once on the project three times in a row (the later two meet the gathered
folder and find everything unchanged), its resident memory after each run, against the
CLI's peak. Prints medians and the ratio window / bindle-cli of the time (goal: within 1.1 x),
for the whole process and for the run alone (from its start to its end, as the heartbeat log
records them; the window's start-up, about 0.1 s, left out), and of the memory: the window's
peak resident memory during the run and its resident memory after it, each against the
CLI's peak on the same project (goal: within 1.2 x).

The window runs on the platform named by QT_QPA_PLATFORM, offscreen unless it is set; under
Xvfb set QT_QPA_PLATFORM=xcb and DISPLAY.
"""

import argparse
import os
import statistics
import time

import benchlib


def mib(sample):
    """A run's peak resident memory in units of 2^20 bytes, as the heartbeat log's figures are."""
    return sample["peak_mb"] * 1e6 / 2**20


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
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD)
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=3000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()

    cli = benchlib.program("bindle-cli", args.build)
    window = benchlib.program("bindle", args.build)

    with benchlib.folders_project("bindle-window-", args.files, args.folders, args.keep) as (root, package):
        gathered = benchlib.gathered_folder(package)
        beats = os.path.join(root, "heartbeat.log")
        env = dict(os.environ, BINDLE_QUIT_AFTER_RUNS="1", BINDLE_HEARTBEAT_LOG=beats,
                   XDG_CONFIG_HOME=os.path.join(root, "config"))
        env.setdefault("QT_QPA_PLATFORM", "offscreen")

        def clean():
            # The removal's writes settle before the next run, so they slow neither side.
            benchlib.remove(gathered, sync=True)
            time.sleep(1)

        gaps, alone, after = [], [], []

        def window_run():
            sample = benchlib.run([window, package], env=env)
            ticks, runs, starts = heartbeat(beats)
            gaps.append(longest_gap(ticks))
            # The run alone: from its start to its end, without the window's start-up.
            alone.append((runs[0][0] - starts[0]) / 1000.0)
            after.append(runs[0][1])
            return sample

        contenders = [benchlib.Contender("bindle-cli", lambda: benchlib.run([cli, package]), before=clean),
                      benchlib.Contender("window", window_run, before=clean)]
        benchlib.alternate(contenders, args.runs)
        times = {c.name: c.walls() for c in contenders}
        times["window run"] = alone
        peaks = {c.name: [mib(s) for s in c.samples] for c in contenders}

        print("\nwhole run, median of %d (s):" % args.runs)
        for name, values in times.items():
            print("  %-11s %.2f   (%s)" % (name, statistics.median(values), ", ".join("%.2f" % v for v in values)))
        cli_median = statistics.median(times["bindle-cli"])
        print("  window / bindle-cli: %.2f x, the run alone %.2f x (goal: within 1.1 x)"
              % (statistics.median(times["window"]) / cli_median, statistics.median(times["window run"]) / cli_median))
        print("\nlongest time the window did not answer (ms): %s; worst %.0f (goal: under 100)"
              % (", ".join("%.0f" % g for g in gaps), max(gaps)))
        print("\npeak resident memory, median (MB):")
        for name, values in peaks.items():
            print("  %-11s %.0f   (%s)" % (name, statistics.median(values), ", ".join("%.0f" % v for v in values)))
        cli_peak = statistics.median(peaks["bindle-cli"])
        print("  window / bindle-cli: %.2f x, after the run %.2f x (goal: within 1.2 x)"
              % (statistics.median(peaks["window"]) / cli_peak, statistics.median(after) / cli_peak))

        # Three runs in one window: what stays after each.
        clean()
        sample = benchlib.run([window, package, package, package], env=env)
        ticks, runs, _ = heartbeat(beats)
        print("\none window, three runs of the project in %.1f s: resident after each %s MB, peak %.0f MB "
              "(%.2f x the CLI's); longest unanswered %.0f ms"
              % (sample["wall_s"], " -> ".join("%.0f" % kb for _, kb in runs), mib(sample), mib(sample) / cli_peak,
                 longest_gap(ticks)))


if __name__ == "__main__":
    benchlib.script(main)
