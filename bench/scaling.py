#!/usr/bin/env python3
"""Times every stage of a run from 1,000 to 1,000,000 file references and draws the curves.

    bench/scaling.py [--build build/default] [--data /work/bench-data/scaling] [--runs 5]
                     [--quick] [--sizes 1000,10000,100000,1000000] [--out bench/plots]

For each size, bench/generate_project.py (seed 1) writes a project with that many file
references; up to --max-tree (100,000) it also creates every referenced file (1-20 KB each)
below the project folder, above that only the project file is written. Generated projects are
kept in --data and reused while the generator's options are the same.

At each size, in one run, each contender is timed --runs times after one untimed warm-up run
that also checks its result, the contenders taking turns within each round (the first one
moves by one each round), and the median, the lowest and the highest are kept:

  read           bindle-cli --json FILE >/dev/null
  stages         bench_stages PACKAGE: read, inflate, listing, browser rows and teardown timed
                 apart in one process (nothing is written)
  tree           bindle-cli --tree PACKAGE >/dev/null, when --tree writes nothing
  dry run        bindle-cli --dry-run PACKAGE >LOG, when bindle-cli has it
  gather -j 1    bindle-cli -j 1 PACKAGE >LOG, when bindle-cli has --jobs
  gather         bindle-cli PACKAGE >LOG (the default number of workers)
  cp -r          cp -r PROJECT-FOLDER COPY, the same files into a new folder
  parallel cp    --parallel (8) cp -r --parents at once, each on its share of the folders

The dry run and the four copies run only where the files are on disk; each starts from a fresh
state (the gathered folder or the copy removed, then sync). Each command runs under
/usr/bin/time, whose figure of the peak resident set ("Maximum resident set size" of -v) is
the peak memory.

Writes scaling.json (every sample, the machine and the build) and scaling.csv (the medians) to
--out, draws scaling-time.png, scaling-gather.png and scaling-memory.png there with matplotlib
(python3-matplotlib), and prints a table of the medians and each stage's slope: the exponent
k of time ~ size^k fitted on a log-log scale over the sizes from 10,000 up (below that,
process start-up dominates). A stage whose slope exceeds --flag (1.1) is flagged as growing
faster than linearly.

--quick leaves out the 1,000,000 size and takes 3 runs: a few minutes on 15 cores.
"""

import argparse
import csv
import datetime
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

import benchlib

HERE = benchlib.HERE
REPO = benchlib.REPO
GENERATOR = os.path.join(HERE, "generate_project.py")
NAME = "Bench"
SEED = 1
SIZES = [1000, 10000, 100000, 1000000]
FIT_FROM = 10000
SYSTEM_PYTHON = "/usr/bin/python3"


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# -- the projects ----------------------------------------------------------------------------

class Project:
    def __init__(self, data, size, with_files):
        self.size = size
        self.with_files = with_files
        self.folder = os.path.join(data, ("t%d" if with_files else "p%d") % size)
        self.package = os.path.join(self.folder, NAME + ".xcodeproj")
        self.project_file = os.path.join(self.package, "project.pbxproj")
        # bindle-cli gathers into a folder named after the project folder, inside it.
        self.gathered = benchlib.gathered_folder(self.package)
        self.listed = size  # what the listing names, the build settings' files included
        self.copy_target = os.path.join(data, "copy-%d" % size)
        self.log_file = os.path.join(data, "gather-%d.log" % size)

    def marker(self):
        # Beside the folder, so that the copies of the folder hold the project's files alone.
        return self.folder + ".generated"

    def stamp(self):
        with open(GENERATOR, "rb") as f:
            generator = f.read()
        return json.dumps({"files": self.size, "seed": SEED, "name": NAME, "tree": self.with_files,
                           "generator_bytes": len(generator), "generator_hash": hash_bytes(generator)})

    def ensure(self):
        try:
            with open(self.marker()) as f:
                if f.read() == self.stamp():
                    return False
        except OSError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.package)
        options = ["--files", str(self.size), "--seed", str(SEED), "--name", NAME]
        options += ["--make-tree", self.folder] if self.with_files else ["--out", self.project_file]
        start = time.perf_counter()
        benchlib.generate(*options)
        log("generated %d references%s in %.1f s: %s" % (self.size, " with files" if self.with_files else "",
                                                         time.perf_counter() - start, self.package))
        with open(self.marker(), "w") as f:
            f.write(self.stamp())
        return True

    def clean(self):
        benchlib.remove(self.gathered, self.copy_target, sync=True)


def hash_bytes(data):
    import hashlib
    return hashlib.sha256(data).hexdigest()[:16]


def count_files(root):
    n = 0
    for _, _, files in os.walk(root):
        n += len(files)
    return n


# -- running ---------------------------------------------------------------------------------

def contenders_for(project, tools, features, parallel):
    cli, stages = tools["cli"], tools["stages"]
    Contender = benchlib.Contender
    out = []

    def run_one(argv, stdout=None):
        return benchlib.run(argv, stdout=stdout, exact_peak=True)

    def fail(name, why):
        benchlib.fail("%s at %d references: %s" % (name, project.size, why))

    out.append(Contender("read", lambda: run_one([cli, "--json", project.project_file])))

    def stages_run():
        sample = benchlib.run([stages, project.package], capture=True, exact_peak=True)
        sample.update(json.loads(sample.pop("stdout")))
        return sample

    def stages_check(sample):
        # The listing also names the files that only build settings refer to (Info.plist and
        # entitlements, two a target), which the generator makes too.
        listed = sample.get("needed_files") or 0
        if listed < project.size or listed > project.size + 96:
            fail("stages", "listed %s files" % sample.get("needed_files"))
        project.listed = listed
    out.append(Contender("stages", stages_run, check=stages_check))

    if features["tree_writes_nothing"]:
        out.append(Contender("tree", lambda: run_one([cli, "--tree", project.package])))

    if not project.with_files:
        return out

    def gather_check(sample):
        with open(project.log_file, "rb") as f:
            text = f.read()
        copied, failed = text.count(b"\nCopied File: "), text.count(b"\nCouldn't")
        if copied != project.listed + 1 or failed:
            fail("gather", "copied %d and failed %d of %d (log %s)" % (copied, failed, project.listed + 1, project.log_file))
        n = count_files(project.gathered)
        if n != project.listed + 1:
            fail("gather", "%d files in the gathered folder" % n)

    def gather(jobs):
        def go():
            with open(project.log_file, "wb") as f:
                argv = [cli] + (["-j", str(jobs)] if jobs else []) + [project.package]
                return run_one(argv, stdout=f)
        return go

    if features["dry_run"]:
        def dry_check(sample):
            if os.path.exists(project.gathered):
                fail("dry run", "it made %s" % project.gathered)

        def dry_run():
            with open(project.log_file, "wb") as f:
                return run_one([cli, "--dry-run", project.package], stdout=f)
        out.append(Contender("dry run", dry_run, check=dry_check, before=project.clean))
    if features["jobs"]:
        out.append(Contender("gather -j 1", gather(1), check=gather_check, before=project.clean))
    out.append(Contender("gather", gather(None), check=gather_check, before=project.clean))

    def copy_check(sample):
        n = count_files(project.copy_target)
        if n != project.listed + 1:
            fail("cp", "%d files in the copy" % n)

    out.append(Contender("cp -r", lambda: run_one(["cp", "-r", project.folder, project.copy_target]),
                         check=copy_check, before=project.clean))

    shares = benchlib.parallel_shares(project.folder, parallel, {os.path.basename(project.gathered)})

    def parallel_run():
        return benchlib.parallel_copy(project.folder, shares, project.copy_target)
    out.append(Contender("parallel cp", parallel_run, check=copy_check, before=project.clean))
    return out


def measure(project, contenders, runs):
    def report(n):
        log("  %d refs, round %d: %s" % (project.size, n, ", ".join(
            "%s %.3f s" % (c.name, c.samples[-1]["wall_s"]) for c in contenders)))

    def failed(c, error):
        benchlib.fail("%s at %d references: %s" % (c.name, project.size, error))
    benchlib.alternate(contenders, runs, warmup=True, rotate=True, after_round=report, on_failure=failed)
    project.clean()


def detect_features(cli, probe):
    """What this bindle-cli offers: --jobs, and a --tree that writes nothing."""
    help_text = subprocess.run([cli, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True).stdout
    jobs = "--jobs" in help_text
    dry_run = "--dry-run" in help_text
    probe.clean()
    subprocess.run([cli, "--tree", probe.package], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tree_writes_nothing = not os.path.exists(probe.gathered)
    probe.clean()
    return {"jobs": jobs, "dry_run": dry_run, "tree_writes_nothing": tree_writes_nothing}


# -- figures ---------------------------------------------------------------------------------

def med(samples, key):
    values = [s[key] for s in samples if key in s]
    return statistics.median(values) if values else None


def series(results):
    """{stage: {size: (median, lowest, highest)}} of the wall times, the in-process stages apart."""
    out = {}
    for size, per in results.items():
        for name, samples in per.items():
            keys = [("wall_s", name)]
            if name == "stages":
                keys = [("read_s", "open: read"), ("inflate_s", "open: inflate"),
                        ("listing_s", "listing"), ("tree_s", "browser rows"),
                        ("teardown_s", "teardown"), ("wall_s", "open + listing (process)")]
            for key, label in keys:
                values = [s[key] for s in samples]
                out.setdefault(label, {})[size] = benchlib.spread(values)
    return out


def slope(points):
    """Least-squares exponent of y ~ x^k on log-log, and the local exponents between sizes."""
    pts = sorted((x, y) for x, y in points if x >= FIT_FROM and y > 0)
    if len(pts) < 2:
        return None, []
    lx = [math.log(x) for x, _ in pts]
    ly = [math.log(y) for _, y in pts]
    mx, my = statistics.mean(lx), statistics.mean(ly)
    k = sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)
    local = [(pts[i][0], pts[i + 1][0], (ly[i + 1] - ly[i]) / (lx[i + 1] - lx[i])) for i in range(len(pts) - 1)]
    return k, local


def fmt_s(v):
    if v is None:
        return "-"
    return "%.3f" % v if v >= 0.1 else ("%.4f" % v if v >= 0.001 else "%.5f" % v)


def table(results, sizes, flag):
    times = series(results)
    order = ["read", "open: read", "open: inflate", "listing", "browser rows", "teardown",
             "open + listing (process)", "tree", "dry run", "gather -j 1", "gather", "cp -r", "parallel cp"]
    lines = ["| stage | " + " | ".join("%s refs" % format(n, ",") for n in sizes) + " | slope |",
             "|---|" + "---|" * len(sizes) + "---|"]
    slopes = {}
    for label in order:
        if label not in times:
            continue
        pts = times[label]
        k, local = slope([(n, v[0]) for n, v in pts.items()])
        slopes[label] = {"fit": k, "local": local}
        mark = "" if k is None else ("%.2f" % k + (" **faster than linear**" if k > flag else ""))
        lines.append("| %s | %s | %s |" % (label, " | ".join(fmt_s(pts[n][0]) if n in pts else "-" for n in sizes), mark))
    lines.append("| peak MB: read | %s | |" % " | ".join(
        "%.1f" % med(results[n]["read"], "peak_mb") if n in results else "-" for n in sizes))
    lines.append("| peak MB: open + listing | %s | |" % " | ".join(
        "%.1f" % med(results[n]["stages"], "peak_mb") if n in results else "-" for n in sizes))
    for name in ("gather -j 1", "gather"):
        if any(name in results.get(n, {}) for n in sizes):
            lines.append("| peak MB: %s | %s | |" % (name, " | ".join(
                "%.1f" % med(results[n][name], "peak_mb") if name in results.get(n, {}) else "-" for n in sizes)))
    lines.append("| project file MB | %s | |" % " | ".join(
        "%.1f" % (results[n]["stages"][0]["file_bytes"] / 1e6) if n in results else "-" for n in sizes))
    for name in ("gather -j 1", "gather", "parallel cp"):
        if any(name in results.get(n, {}) for n in sizes):
            lines.append("| %s / cp -r (paired) | %s | |" % (name, " | ".join(
                "%.2f" % benchlib.paired_ratio(results[n][name], results[n]["cp -r"])
                if name in results.get(n, {}) else "-" for n in sizes)))
    return "\n".join(lines), slopes


def plot(results, sizes, out_dir, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    times = series(results)
    style = {"read": "o-", "open: read": "s--", "open: inflate": "s-", "listing": "^-",
             "browser rows": "v-", "teardown": "1-", "tree": "D-", "open + listing (process)": "x-",
             "dry run": "d--",
             "gather -j 1": "P-", "gather": "*-", "cp -r": ".-", "parallel cp": "+--"}

    # One colour per stage in every panel.
    palette = plt.get_cmap("tab20").colors
    colour = {label: palette[i % len(palette)] for i, label in enumerate(style)}
    colour["cp -r"] = colour["parallel cp"] = "black"

    def draw(ax, labels):
        for label in labels:
            if label not in times:
                continue
            pts = sorted(times[label].items())
            xs = [n for n, _ in pts]
            ax.plot(xs, [v[0] for _, v in pts], style.get(label, "o-"), label=label, markersize=5,
                    color=colour.get(label))
            ax.fill_between(xs, [v[1] for _, v in pts], [v[2] for _, v in pts], alpha=0.12,
                            color=colour.get(label))
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.grid(True, which="both", alpha=0.3)
        ax.set_xlabel("file references")

    # Time of each stage against size: the whole processes, the stages of the open inside one
    # process, and the time per reference, which stays flat where a stage is linear.
    fig, (a1, a2, a3) = plt.subplots(1, 3, figsize=(16, 5.2))
    whole = ["read", "open + listing (process)", "tree", "dry run", "gather -j 1", "gather", "cp -r"]
    inner = ["open: read", "open: inflate", "listing", "browser rows", "teardown"]
    draw(a1, whole)
    draw(a2, inner)
    for ax, labels in ((a1, whole), (a2, inner)):
        shown = [times[label] for label in labels if label in times]
        if shown:
            n_max = max(max(pts) for pts in shown)
            n_min = min(min(pts) for pts in shown)
            y_top = max(pts[n_max][0] for pts in shown if n_max in pts)
            ax.plot([n_min, n_max], [y_top * n_min / n_max, y_top], ":", color="grey", label="slope 1")
        ax.set_ylabel("seconds (median; band: lowest to highest)")
        ax.legend(fontsize=8)
    a1.set_title("Whole processes", fontsize=10)
    a2.set_title("Stages of the open, in one process (bench_stages)", fontsize=10)
    for label in inner + ["gather -j 1", "gather", "cp -r"]:
        if label not in times:
            continue
        pts = sorted(times[label].items())
        a3.plot([n for n, _ in pts], [v[0] / n * 1e6 for n, v in pts], style.get(label, "o-"), label=label,
                markersize=5, color=colour.get(label))
    a3.set_xscale("log")
    a3.set_yscale("log")
    a3.grid(True, which="both", alpha=0.3)
    a3.set_xlabel("file references")
    a3.set_ylabel("µs per reference (median)")
    a3.set_title("Time per reference: flat where linear", fontsize=10)
    a3.legend(fontsize=8)
    fig.suptitle("Time of each stage against project size; " + title, fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "scaling-time.png"), dpi=100)
    plt.close(fig)

    # The gather against the copies of the same files.
    fig, (a1, a2) = plt.subplots(1, 2, figsize=(11, 4.5))
    draw(a1, ["gather -j 1", "gather", "cp -r", "parallel cp"])
    a1.set_ylabel("seconds (median)")
    a1.set_title("Gather against cp -r of the same files", fontsize=10)
    a1.legend(fontsize=8)
    with_files = [n for n in sizes if n in results and "cp -r" in results[n]]
    for name, mark in (("gather -j 1", "P-"), ("gather", "*-"), ("parallel cp", "+--")):
        ys = [(n, benchlib.paired_ratio(results[n][name], results[n]["cp -r"]))
              for n in with_files if name in results[n]]
        if ys:
            a2.plot([n for n, _ in ys], [y for _, y in ys], mark, label="%s / cp -r" % name, color=colour.get(name))
    a2.axhline(1.1, color="tab:red", linestyle=":", label="goal, one worker (1.1)")
    a2.axhline(0.3, color="tab:green", linestyle=":", label="goal, default workers (0.3)")
    a2.set_xscale("log")
    a2.set_ylim(bottom=0)
    a2.grid(True, which="both", alpha=0.3)
    a2.set_xlabel("file references (files on disk)")
    a2.set_ylabel("time / cp -r time")
    a2.set_title("Ratio to cp -r, same run, alternating", fontsize=10)
    a2.legend(fontsize=8)
    fig.suptitle(title, fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "scaling-gather.png"), dpi=110)
    plt.close(fig)

    # Peak memory against size, and against the project file's size.
    fig, (a1, a2) = plt.subplots(1, 2, figsize=(11, 4.5))
    file_mb = {n: results[n]["stages"][0]["file_bytes"] / 1e6 for n in results}
    for name, mark, label in (("read", "o-", "read (--json)"), ("stages", "s-", "open + listing"),
                              ("tree", "D-", "tree"), ("gather -j 1", "P-", "gather -j 1"),
                              ("gather", "*-", "gather")):
        pts = [(n, med(results[n][name], "peak_mb")) for n in sorted(results) if name in results[n]]
        if not pts:
            continue
        c = colour.get({"stages": "open + listing (process)"}.get(name, name))
        a1.plot([n for n, _ in pts], [v for _, v in pts], mark, label=label, color=c)
        a2.plot([n for n, _ in pts], [v / file_mb[n] for n, v in pts], mark, label=label, color=c)
    pts = sorted(file_mb.items())
    a1.plot([n for n, _ in pts], [v for _, v in pts], "k:", label="project file")
    a1.set_xscale("log")
    a1.set_yscale("log")
    a1.set_ylabel("peak resident set, MB")
    a1.set_xlabel("file references")
    a1.grid(True, which="both", alpha=0.3)
    a1.legend(fontsize=8)
    a1.set_title("Peak memory (median)", fontsize=10)
    a2.axhline(2.0, color="tab:red", linestyle=":", label="goal for the open (2x)")
    a2.set_xscale("log")
    a2.set_ylim(bottom=0)
    a2.set_xlabel("file references")
    a2.set_ylabel("peak / project file size")
    a2.grid(True, which="both", alpha=0.3)
    a2.legend(fontsize=8)
    a2.set_title("Peak memory over the file's size", fontsize=10)
    fig.suptitle(title, fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "scaling-memory.png"), dpi=110)
    plt.close(fig)


def plot_saved(json_path, out_dir):
    """Draws the plots of a scaling.json, with the system's python when this one has no
    matplotlib (Debian's python3-matplotlib is built for the system interpreter)."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) == os.path.realpath(SYSTEM_PYTHON) or not os.access(SYSTEM_PYTHON, os.X_OK):
            benchlib.fail("no matplotlib (apt-get install python3-matplotlib)")
        subprocess.run([SYSTEM_PYTHON, os.path.abspath(__file__), "--out", out_dir, "--plot-from", json_path],
                       check=True)
        return
    with open(json_path) as f:
        saved = json.load(f)
    results = {int(n): v for n, v in saved["samples"].items()}
    plot(results, saved["sizes"], out_dir, saved["title"])


def write_csv(results, path):
    def times(values):
        return ["%.6f" % v for v in benchlib.spread(values)]

    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["references", "stage", "runs", "median_s", "min_s", "max_s", "user_s", "sys_s", "peak_mb"])
        for size in sorted(results):
            for name, samples in results[size].items():
                w.writerow([size, name, len(samples)] + times([s["wall_s"] for s in samples])
                           + ["%.4f" % med(samples, "user_s"), "%.4f" % med(samples, "sys_s"),
                              "%.1f" % med(samples, "peak_mb")])
                if name == "stages":
                    for key in ("read_s", "inflate_s", "listing_s", "tree_s", "teardown_s"):
                        peak = "peak_%s_mb" % key[:-2]
                        w.writerow([size, "stages." + key[:-2], len(samples)] + times([s[key] for s in samples])
                                   + ["", "", "%.1f" % med(samples, peak) if peak in samples[0] else ""])


def git(*argv):
    r = subprocess.run(["git", "-C", REPO] + list(argv), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return r.stdout.strip()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD)
    p.add_argument("--data", default=os.environ.get("BINDLE_SCALING_DIR", "/work/bench-data/scaling"),
                   help="where the generated projects are kept (not inside the repository)")
    p.add_argument("--sizes", help="comma-separated reference counts (default 1000,10000,100000,1000000)")
    p.add_argument("--max-tree", type=int, default=100000, help="largest size whose files are made on disk")
    p.add_argument("--runs", type=int, help="timed runs per contender (default 5, 3 with --quick)")
    p.add_argument("--quick", action="store_true", help="leave out 1,000,000 and take 3 runs")
    p.add_argument("--parallel", type=int, default=8, help="cp processes of the parallel copy")
    p.add_argument("--flag", type=float, default=1.1, help="slope above which a stage is flagged")
    p.add_argument("--out", default=os.path.join(HERE, "plots"), help="where the figures and plots go")
    p.add_argument("--no-plots", action="store_true")
    p.add_argument("--plot-from", metavar="JSON", help="only draw the plots of an earlier run's scaling.json")
    args = p.parse_args()

    if args.plot_from:
        os.makedirs(args.out, exist_ok=True)
        plot_saved(args.plot_from, args.out)
        return

    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else list(SIZES)
    if args.quick and not args.sizes:
        sizes = [n for n in sizes if n < 1000000]
    runs = args.runs or (3 if args.quick else 5)
    data = os.path.abspath(args.data)
    if os.path.commonpath([data, REPO]) == REPO:
        benchlib.fail("--data must be outside the repository (%s)" % data)
    tools = {"cli": benchlib.program("bindle-cli", args.build),
             "stages": benchlib.program("bench_stages", args.build)}
    os.makedirs(data, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    projects = [Project(data, n, n <= args.max_tree) for n in sizes]
    for project in projects:
        project.ensure()
    probe = min((pr for pr in projects if pr.with_files), key=lambda pr: pr.size, default=None)
    if probe:
        features = detect_features(tools["cli"], probe)
    else:
        help_text = subprocess.run([tools["cli"], "--help"], stdout=subprocess.PIPE, text=True).stdout
        features = {"jobs": "--jobs" in help_text, "dry_run": False, "tree_writes_nothing": False}
    log("bindle-cli: %s; --tree %s" % ("has --jobs" if features["jobs"] else "no --jobs (one gather)",
                                       "writes nothing" if features["tree_writes_nothing"]
                                       else "also gathers: not timed"))

    results = {}
    started = time.time()
    for project in projects:
        contenders = contenders_for(project, tools, features, args.parallel)
        log("%d references: %s" % (project.size, ", ".join(c.name for c in contenders)))
        measure(project, contenders, runs)
        results[project.size] = {c.name: c.samples for c in contenders}
    elapsed = time.time() - started

    commit = git("rev-parse", "--short", "HEAD")
    dirty = bool(git("status", "--porcelain", "--untracked-files=no"))
    machine = "%d cores, %s, %s" % (os.cpu_count(), platform.machine(), platform.release())
    title = "%s; commit %s%s; %d runs each; %s" % (datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
                                                    commit, "+" if dirty else "", runs, machine)
    text, slopes = table(results, sizes, args.flag)
    print(text)
    print()
    for label, s in slopes.items():
        if s["fit"] is None:
            continue
        local = ", ".join("%s-%s: %.2f" % (format(a, ","), format(b, ","), k) for a, b, k in s["local"])
        flagged = s["fit"] > args.flag or any(k > args.flag + 0.1 for _, _, k in s["local"])
        print("slope %-26s %.2f  (%s)%s" % (label, s["fit"], local, "  FASTER THAN LINEAR" if flagged else ""))
    print("measured in %.0f s" % elapsed)

    with open(os.path.join(args.out, "scaling.json"), "w") as f:
        json.dump({"title": title, "commit": commit, "dirty": dirty, "machine": machine, "runs": runs,
                   "features": features, "parallel_cp": args.parallel, "sizes": sizes,
                   "with_files": [pr.size for pr in projects if pr.with_files], "slopes": slopes,
                   "samples": {str(n): v for n, v in results.items()}}, f, indent=1)
    write_csv(results, os.path.join(args.out, "scaling.csv"))
    if not args.no_plots:
        plot_saved(os.path.join(args.out, "scaling.json"), args.out)
        log("wrote %s/scaling-{time,gather,memory}.png" % args.out)


if __name__ == "__main__":
    benchlib.script(main)
