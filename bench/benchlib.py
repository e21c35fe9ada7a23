"""What the benchmark scripts share: finding the built programs, timing a command, running
commands in turn, summing up their times, and the projects generate_project.py makes for them.

    cli = benchlib.program("bindle-cli", args.build)       # exits with a message if not built
    cp = benchlib.Contender("cp -r", lambda: benchlib.run(["cp", "-r", a, b]), before=clean)
    gather = benchlib.Contender("bindle-cli", lambda: benchlib.run([cli, package]), before=clean)
    benchlib.alternate([cp, gather], runs=5)                # cp, gather, cp, gather, ...
    print(benchlib.summary(gather.walls()))                 # "1.234 s (min 1.200, max 1.300)"

A run's sample is a dict: "wall_s", "user_s", "sys_s" and "peak_mb" (the peak resident set,
in units of 10^6 bytes), plus "stdout" when it was captured.
"""

import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
DEFAULT_BUILD = os.path.join(REPO, "build", "default")
SCRIPT = os.path.splitext(os.path.basename(sys.argv[0]))[0]
TIME = "/usr/bin/time"

# Where each program lies in a build folder, today's layout first.
PROGRAMS = {
    "bindle-cli": ("cli/bindle-cli", "bindle-cli"),
    "bindle": ("gui/bindle",),
    "bench_stages": ("bench/bench_stages",),
}


def fail(message):
    sys.exit("%s: %s" % (SCRIPT, message))


def script(main):
    """Runs a script's main; a command that failed ends it with one line that says so."""
    try:
        return main()
    except Failed as e:
        fail(str(e))


def find_program(name, build=DEFAULT_BUILD):
    """The path of a built program, or None."""
    for rel in PROGRAMS[name]:
        path = os.path.join(build, rel)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def program(name, build=DEFAULT_BUILD):
    """The path of a built program; ends the script when it is not there."""
    path = find_program(name, build)
    if not path:
        fail("no %s in %s (build it: cmake --preset default && cmake --build --preset default)"
             % (PROGRAMS[name][0], build))
    return path


class Failed(Exception):
    """A command that ended with a status other than 0."""

    def __init__(self, argv, status, stderr):
        super().__init__("%s failed (%d): %s" % (argv[0], status, stderr[-2000:]))


# -- timing one command ----------------------------------------------------------------------

def under_time(argv, usage):
    """argv under /usr/bin/time, which writes the command's own peak and times to usage."""
    return [TIME, "-f", "%x %M %U %S", "-o", usage.name] + argv


def read_usage(usage):
    """(peak kB, user seconds, system seconds) from what /usr/bin/time wrote."""
    fields = usage.read().split("\n")[-2].split()
    return int(fields[1]), float(fields[2]), float(fields[3])


def make_sample(wall, peak_kb, user, system):
    return {"wall_s": wall, "user_s": user, "sys_s": system, "peak_mb": peak_kb * 1024 / 1e6}


def run(argv, env=None, stdout=None, capture=False, exact_peak=False):
    """Runs argv to its end and returns its sample; raises Failed when it fails.

    stdout is a file to write to (default: nothing kept), or with capture=True the sample's
    "stdout". Standard error goes to a file, read back only on failure: a pipe nobody reads
    would stop a command that writes more than the pipe holds. The peak comes from wait4,
    which counts the resident set that a child forked from python starts with; exact_peak
    runs the command under /usr/bin/time, whose peak is the command's own."""
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile(mode="r") as usage:
        out = subprocess.PIPE if capture else (stdout if stdout is not None else subprocess.DEVNULL)
        start = time.perf_counter()
        proc = subprocess.Popen(under_time(argv, usage) if exact_peak else argv, env=env, stdout=out, stderr=err)
        data = proc.stdout.read() if capture else None
        _, status, rusage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if capture:
            proc.stdout.close()
        if proc.returncode != 0:
            err.seek(0)
            raise Failed(argv, proc.returncode, err.read().decode(errors="replace"))
        sample = make_sample(wall, *(read_usage(usage) if exact_peak
                                     else (rusage.ru_maxrss, rusage.ru_utime, rusage.ru_stime)))
    if capture:
        sample["stdout"] = data
    return sample


def run_together(commands, cwd=None):
    """Runs the commands at once, each under /usr/bin/time; returns one sample: the wall time
    of them all, the user and system seconds summed and the largest peak."""
    with contextlib.ExitStack() as stack:
        usages = [stack.enter_context(tempfile.NamedTemporaryFile(mode="r")) for _ in commands]
        start = time.perf_counter()
        procs = [subprocess.Popen(under_time(argv, u), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
                 for argv, u in zip(commands, usages)]
        errors = [p.communicate()[1] for p in procs]
        wall = time.perf_counter() - start
        peak, user, system = 0, 0.0, 0.0
        for argv, p, u, error in zip(commands, procs, usages, errors):
            if p.returncode != 0:
                raise Failed(argv, p.returncode, error.decode(errors="replace"))
            one = read_usage(u)
            peak, user, system = max(peak, one[0]), user + one[1], system + one[2]
    return make_sample(wall, peak, user, system)


# -- taking turns ----------------------------------------------------------------------------

class Contender:
    """One timed command: run() gives its sample; before() readies each run, untimed;
    check(sample) looks at its first run's result and ends the script when it is wrong."""

    def __init__(self, name, run, *, before=None, check=None):
        self.name = name
        self.run = run
        self.before = before
        self.check = check
        self.samples = []
        self.failure = None

    def walls(self):
        return [s["wall_s"] for s in self.samples]


def alternate(contenders, runs, warmup=False, rotate=False, after_round=None, on_failure=None):
    """Runs the contenders in turn, A B A B ..., so that a change in the machine's speed falls
    on all of them alike, and keeps `runs` samples of each.

    warmup: one untimed round first. rotate: the first contender moves on by one each round
    (A B C, B C A, ...), so none always follows the same one. after_round(n) is called after
    the n-th timed round. on_failure(contender, error) is told of a contender that failed,
    which then sits out the rest; without it, the error ends the rounds."""
    for round_ in range(runs + (1 if warmup else 0)):
        k = round_ % len(contenders) if rotate else 0
        for c in contenders[k:] + contenders[:k]:
            if c.failure:
                continue
            if c.before:
                c.before()
            try:
                sample = c.run()
            except Failed as e:
                if on_failure is None:
                    raise
                c.failure = e
                on_failure(c, e)
                continue
            if c.check and round_ == 0:
                c.check(sample)
            if not (warmup and round_ == 0):
                c.samples.append(sample)
        if after_round and not (warmup and round_ == 0):
            after_round(round_ + (0 if warmup else 1))


def spread(values):
    """(median, lowest, highest)."""
    return statistics.median(values), min(values), max(values)


def summary(values, digits=3):
    """The median of times in seconds, with the lowest and the highest."""
    mid, low, high = spread(values)
    return "%.*f s (min %.*f, max %.*f)" % (digits, mid, digits, low, digits, high)


def paired_ratio(a, b):
    """The median of the ratios of the samples of the same round: a drift of the machine's
    speed between rounds moves both."""
    return statistics.median(x["wall_s"] / y["wall_s"] for x, y in zip(a, b))


# -- copies to compare with --------------------------------------------------------------

def parallel_shares(folder, parts, skip):
    """Splits the folder's content into `parts` lists of relative paths of about equal file
    counts, opening the largest folder into its entries until there are enough to share."""
    counts = {}
    for dirpath, dirnames, filenames in os.walk(folder, topdown=False):
        rel = os.path.relpath(dirpath, folder)
        counts[rel] = len(filenames) + sum(counts[os.path.normpath(os.path.join(rel, d))] for d in dirnames)

    def entries(rel):
        path = os.path.join(folder, rel)
        out = []
        for name in sorted(os.listdir(path)):
            sub = os.path.normpath(os.path.join(rel, name))
            if sub in skip or name.startswith("."):
                continue
            out.append((sub, counts.get(sub, 1)))
        return out

    units = entries(".")
    while len(units) < 4 * parts:
        units.sort(key=lambda u: -u[1])
        big = next((u for u in units if u[0] in counts and os.path.isdir(os.path.join(folder, u[0]))), None)
        if big is None or big[1] <= 1:
            break
        units.remove(big)
        units += entries(big[0])
    shares = [[0, []] for _ in range(parts)]
    for rel, n in sorted(units, key=lambda u: -u[1]):
        share = min(shares, key=lambda s: s[0])
        share[0] += n
        share[1].append(rel)
    return [s[1] for s in shares if s[1]]



def parallel_copy(folder, shares, target):
    """Copies the shares of folder (parallel_shares) into the new folder target with one
    `cp -r --parents` a share, all at once; one sample, its wall time including the folders
    above each share's entries, made first: two cp --parents that make the same folder at
    once fail with "File exists"."""
    start = time.perf_counter()
    os.mkdir(target)
    for rel in sorted({os.path.dirname(rel) for share in shares for rel in share} - {""}):
        os.makedirs(os.path.join(target, rel), exist_ok=True)
    sample = run_together([["cp", "-r", "--parents"] + share + [target] for share in shares], cwd=folder)
    sample["wall_s"] = time.perf_counter() - start
    return sample

# -- the generated projects ------------------------------------------------------------------

def generate(*options):
    """Runs generate_project.py with the options, in a process of its own: a child forked from
    this one would start with the generator's memory as its peak (see run()). Returns what it
    printed."""
    return subprocess.run([sys.executable, os.path.join(HERE, "generate_project.py")] + list(options),
                          check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def cached_file(folder, size_mb):
    """The synthetic project file of about size_mb MB (seed 1) in folder, generated when missing:
    the same files as bench_reader's and bench_open's."""
    return generate("--seed", "1", "--size-mb", str(size_mb), "--cache", folder)


def gathered_folder(package):
    """Where bindle-cli gathers a package: a folder named after the project folder, inside it."""
    project_folder = os.path.dirname(os.path.abspath(package))
    return os.path.join(project_folder, os.path.basename(project_folder))


@contextlib.contextmanager
def folders_project(prefix, files, folders, keep=False):
    """A new temporary folder holding generate_project.py's folders layout (the old format,
    many small files, a share above the project folder); yields (folder, package)."""
    root = tempfile.mkdtemp(prefix=prefix)
    try:
        start = time.perf_counter()
        package = generate("--layout", "folders", "--files", str(files), "--folders", str(folders),
                           "--make-tree", root)
        print("generated %d files in %.1f s: %s" % (files, time.perf_counter() - start, package), flush=True)
        yield root, package
    finally:
        if keep:
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


def remove(*paths, sync=False):
    """Removes what a run wrote, untimed; with sync, lets the removal's writes settle too."""
    for path in paths:
        shutil.rmtree(path, ignore_errors=True)
    if sync:
        os.sync()
