#!/usr/bin/env python3
"""Times gathering into each kind of archive against the tool people would use for it.

    bench/bench_archive.py [--build build/default] [--files 10000] [--runs 5] [--formats zst,gz,...]

Generates an old-format project (generate_project.py's folders layout) and rewrites its files so
that half hold seeded random bytes (incompressible) and half source-like text, then times, in
the same run and in turn, `bindle-cli --archive App.EXT` and its peer on the same folders:
`tar -I 'zstd -T0'`, `tar -czf` and `tar -I pigz`, `tar -I 'xz -T0'`, `zip -r`, `tar -cjf`
(bzip2) and `tar -cf`. Each command runs under /usr/bin/time, for its CPU time (its children's
included) and peak resident set. Prints the medians, each format's ratio to its peer (the median
of the ratios of the same round) and the load average at the start and the end. A peer that is
not installed is skipped with a line that says so.
"""

import argparse
import contextlib
import os
import random
import shutil
import statistics

import benchlib

# (bindle's extension, peer's name, the peer's command line from the output and the sources)
PEERS = {
    "zst": [("tar.zst", "tar -I 'zstd -T0'", lambda out, src: ["tar", "-I", "zstd -T0", "-cf", out] + src)],
    "gz": [("tar.gz", "tar -czf", lambda out, src: ["tar", "-czf", out] + src),
           ("tar.gz", "tar -I pigz", lambda out, src: ["tar", "-I", "pigz", "-cf", out] + src)],
    "xz": [("tar.xz", "tar -I 'xz -T0'", lambda out, src: ["tar", "-I", "xz -T0", "-cf", out] + src)],
    "zip": [("zip", "zip -r", lambda out, src: ["zip", "-q", "-r", out] + src)],
    "bz2": [("tar.bz2", "tar -cjf", lambda out, src: ["tar", "-cjf", out] + src)],
    "tar": [("tar", "tar -cf", lambda out, src: ["tar", "-cf", out] + src)],
}
TOOLS = {"zst": ["zstd"], "gz": ["gzip", "pigz"], "xz": ["xz"], "zip": ["zip"], "bz2": ["bzip2"], "tar": []}

WORDS = ("int void return static const struct if else for while self NSString alloc init "
         "release count index value result error nil YES NO object array dictionary").split()


def text_bytes(rng, size):
    """About `size` bytes of source-like lines."""
    lines, n = [], 0
    while n < size:
        line = "    " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12))) + ";\n"
        lines.append(line)
        n += len(line)
    return "".join(lines).encode()[:size]


def mix_contents(work, seed=7):
    """Half the files (every other one, in name order) random bytes, the other half text."""
    rng = random.Random(seed)
    files = []
    for folder, _, names in os.walk(work):
        if ".xcodeproj" in folder:
            continue
        files.extend(os.path.join(folder, n) for n in names)
    files.sort()
    total = 0
    for i, path in enumerate(files):
        size = os.path.getsize(path)
        data = rng.randbytes(size) if i % 2 else text_bytes(rng, size)
        with open(path, "wb") as f:
            f.write(data)
        total += size
    return len(files), total


@contextlib.contextmanager
def inside(folder):
    """In folder for a while: the peers archive paths relative to it, as a user types them."""
    before = os.getcwd()
    os.chdir(folder)
    try:
        yield
    finally:
        os.chdir(before)


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD)
    p.add_argument("--cli", help="the bindle-cli to time (default: the build's)")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--folders", type=int, default=300)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--formats", default="zst,gz,xz,zip,bz2,tar",
                   help="comma-separated: " + ",".join(PEERS))
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = p.parse_args()

    cli = args.cli or benchlib.program("bindle-cli", args.build)
    formats = [f for f in args.formats.split(",") if f]
    for f in formats:
        if f not in PEERS:
            benchlib.fail("unknown format %s (one of %s)" % (f, ", ".join(PEERS)))

    with benchlib.folders_project("bindle-archive-", args.files, args.folders, args.keep) as (root, package):
        work = os.path.join(root, "Work")
        count, size = mix_contents(work)
        print("%d files, %.1f MB, half random, half text" % (count, size / 1e6), flush=True)
        out = os.path.join(root, "out")
        sources = ["App", "Shared"]

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        def bindle(ext):
            path = os.path.join(out, "App." + ext)
            return lambda: benchlib.run([cli, "--quiet", "--archive", path, package], exact_peak=True)

        def peer(argv):
            def run():
                with inside(work):
                    return benchlib.run(argv, exact_peak=True)
            return run

        def checked(ext):
            def check(_):
                if os.path.getsize(os.path.join(out, "App." + ext)) == 0:
                    benchlib.fail("App.%s is empty" % ext)
            return check

        pairs = []  # (format, bindle contender, peer contender)
        for f in formats:
            missing = [t for t in TOOLS[f] if not shutil.which(t)]
            for ext, name, argv in PEERS[f]:
                tool = name.split("'")[1].split()[0] if "'" in name else name.split()[-1]
                if tool in missing or (f == "gz" and name.endswith("pigz") and "pigz" in missing):
                    print("skipped %s: not installed (apt-get install %s)" % (name, tool))
                    continue
                mine = next((c for _, c, _ in pairs if c.name == "bindle ." + ext), None)
                if mine is None:
                    mine = benchlib.Contender("bindle ." + ext, bindle(ext), before=clean, check=checked(ext))
                theirs = benchlib.Contender(name, peer(argv(os.path.join(out, "peer." + ext), sources)),
                                            before=clean)
                pairs.append((f, mine, theirs))

        contenders = []
        for _, mine, theirs in pairs:
            for c in (mine, theirs):
                if c not in contenders:
                    contenders.append(c)
        start_load = load()
        print("load average at the start: %s" % start_load, flush=True)

        def report(n):
            print("run %d: %s" % (n, ", ".join("%s %.2f" % (c.name, c.samples[-1]["wall_s"])
                                                for c in contenders)), flush=True)
        benchlib.alternate(contenders, args.runs, warmup=True, after_round=report)
        end_load = load()

        def med(c, key):
            return statistics.median(s[key] for s in c.samples)

        print()
        print("| format | bindle-cli | peer | peer's time | ratio | bindle CPU / wall | bindle peak | peer peak |")
        print("|---|---|---|---|---|---|---|---|")
        for f, mine, theirs in pairs:
            cpu = statistics.median((s["user_s"] + s["sys_s"]) / s["wall_s"] for s in mine.samples)
            print("| .%s | %.2f s | %s | %.2f s | **%.2fx** | %.1f | %.0f MB | %.0f MB |"
                  % (mine.name.split(".", 1)[1], med(mine, "wall_s"), theirs.name, med(theirs, "wall_s"),
                     benchlib.paired_ratio(mine.samples, theirs.samples), cpu,
                     med(mine, "peak_mb"), med(theirs, "peak_mb")))
        print()
        print("load average: %s at the start, %s at the end; %d runs each, %d cores"
              % (start_load, end_load, args.runs, os.cpu_count()))


if __name__ == "__main__":
    benchlib.script(main)
