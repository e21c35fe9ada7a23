#!/usr/bin/env python3
"""Times Bindle's reader against other project-file parsers on the same synthetic files.

Each reader is timed as a whole process (start-up included), as a user would run it:

  bindle          bindle-cli --json FILE >/dev/null
  openstep_plist  Debian's python3-openstep-plist: openstep_plist.load(open(FILE))
  xcode           npm "xcode": require('xcode').project(FILE).parseSync()
  @bacons/xcode   npm "@bacons/xcode": require('@bacons/xcode/json').parse(text)

For every file the readers run in turn, one run each a round, --runs rounds after one untimed
warm-up round, so that a change in the machine's speed falls on all of them alike. It prints
each reader's median wall time, its MB/s, and how many times slower than bindle it is (the
median of the rounds' ratios); then whether bindle meets its goals on the largest file (5x
faster than openstep_plist, 10x faster than @bacons/xcode). Before timing, bindle's JSON output is checked against openstep_plist's
parse of the same file, so a fast but wrong reader does not pass.

Missing comparison readers are installed: the Debian package with apt-get, the npm packages
(at the versions below) into bench/node_tools. --no-install skips that.

    bench/compare_readers.py
    bench/compare_readers.py --cli build/default/cli/bindle-cli --sizes 1,10 --runs 3
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

import benchlib

HERE = benchlib.HERE
NODE_TOOLS = os.path.join(HERE, "node_tools")
NPM_PACKAGES = ["xcode@4.0.0", "@bacons/xcode@1.0.0-alpha.33"]
# Debian's python3-openstep-plist is built for the system interpreter, not for whatever
# python3 comes first on PATH.
SYSTEM_PYTHON = "/usr/bin/python3"

PY_LOAD = "import openstep_plist,sys; openstep_plist.load(open(sys.argv[1]))"
NODE_XCODE = "require('xcode').project(process.argv[1]).parseSync()"
NODE_BACONS = ("const fs=require('fs');"
               "require('@bacons/xcode/json').parse(fs.readFileSync(process.argv[1],'utf8'))")


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def has_openstep_plist():
    return subprocess.run([SYSTEM_PYTHON, "-c", "import openstep_plist"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def node_env():
    env = dict(os.environ)
    env["NODE_PATH"] = os.path.join(NODE_TOOLS, "node_modules")
    return env


def has_node_package(name):
    if not shutil.which("node"):
        return False
    return subprocess.run(["node", "-e", "require.resolve(process.argv[1])", name],
                          env=node_env(), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def install(allow):
    if not has_openstep_plist() and allow:
        log("installing python3-openstep-plist with apt-get")
        subprocess.run(["apt-get", "install", "-y", "python3-openstep-plist"],
                       stdout=subprocess.DEVNULL)
    if not (has_node_package("xcode") and has_node_package("@bacons/xcode/json")) and allow:
        if shutil.which("npm"):
            log("installing %s into %s" % (" ".join(NPM_PACKAGES), NODE_TOOLS))
            subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", NODE_TOOLS]
                           + NPM_PACKAGES, stdout=subprocess.DEVNULL)


def readers(cli):
    """(name, argv builder, env) for every reader that is present here."""
    out = []
    if cli:
        out.append(("bindle", lambda f: [cli, "--json", f], None))
    if has_openstep_plist():
        out.append(("openstep_plist", lambda f: [SYSTEM_PYTHON, "-c", PY_LOAD, f], None))
    else:
        log("skipping openstep_plist: python3-openstep-plist is not installed")
    if has_node_package("xcode"):
        out.append(("xcode", lambda f: ["node", "-e", NODE_XCODE, f], node_env()))
    else:
        log("skipping xcode: npm package not installed")
    if has_node_package("@bacons/xcode/json"):
        out.append(("@bacons/xcode", lambda f: ["node", "-e", NODE_BACONS, f], node_env()))
    else:
        log("skipping @bacons/xcode: npm package not installed")
    return out


def verify_bindle(cli, path):
    """None when bindle's JSON equals openstep_plist's parse, else what differs."""
    done = subprocess.run([cli, "--json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        return "bindle-cli --json exited with %d: %s" % (
            done.returncode, done.stderr.decode(errors="replace")[-400:])
    try:
        ours = json.loads(done.stdout)
    except ValueError as e:
        return "bindle-cli --json printed no valid JSON: %s" % e
    ref = subprocess.run([SYSTEM_PYTHON, "-c",
                          "import openstep_plist,json,sys;"
                          "json.dump(openstep_plist.load(open(sys.argv[1])),sys.stdout)", path],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if ref.returncode != 0:
        return None  # nothing to compare against
    theirs = json.loads(ref.stdout)
    if ours == theirs:
        return None
    if isinstance(ours, dict) and isinstance(theirs, dict):
        for key in sorted(set(ours) | set(theirs)):
            if ours.get(key) != theirs.get(key):
                if key == "objects" and isinstance(ours.get(key), dict) \
                        and isinstance(theirs.get(key), dict):
                    for oid in sorted(set(ours[key]) | set(theirs[key])):
                        if ours[key].get(oid) != theirs[key].get(oid):
                            return "object %s: bindle %r, openstep_plist %r" % (
                                oid, ours[key].get(oid), theirs[key].get(oid))
                return "key %s differs" % key
    return "the two parses differ"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=benchlib.DEFAULT_BUILD, help="where to find bindle-cli without --cli")
    p.add_argument("--cli", default=os.environ.get("BINDLE_CLI"),
                   help="bindle-cli to time (default $BINDLE_CLI, else the one in --build)")
    p.add_argument("--sizes", default="1,10,50", help="file sizes in MB (default 1,10,50)")
    p.add_argument("--runs", type=int, default=5, help="timed runs per reader and file")
    p.add_argument("--dir", default=os.environ.get("BINDLE_BENCH_DIR", os.path.join(HERE, "out")),
                   help="where the generated files are kept (default bench/out)")
    p.add_argument("--no-install", action="store_true", help="install no missing reader")
    p.add_argument("--no-verify", action="store_true", help="skip the check of bindle's output")
    args = p.parse_args(argv)

    cli = args.cli or benchlib.find_program("bindle-cli", args.build)
    if not cli or not os.access(cli, os.X_OK):
        log("skipping bindle: %s is not an executable (build it or pass --cli)"
            % (cli or os.path.join(args.build, benchlib.PROGRAMS["bindle-cli"][0])))
        cli = None
    install(not args.no_install)
    tools = readers(cli)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    failed_any = False
    largest = {}

    print("%-10s %-16s %12s %10s %14s" % ("file", "reader", "median s", "MB/s", "x bindle"))
    for mb in sizes:
        path = benchlib.cached_file(args.dir, mb)
        size_mb = os.path.getsize(path) / 1e6
        if cli and not args.no_verify and has_openstep_plist():
            diff = verify_bindle(cli, path)
            if diff:
                print("bindle's output for %s differs from openstep_plist's: %s" % (path, diff))
                failed_any = True

        def reader_failed(contender, error):
            nonlocal failed_any
            print("%-10s %-16s failed: %s" % ("%d MB" % mb, contender.name, error))
            failed_any = failed_any or contender.name == "bindle"

        def reader(build, env):
            return lambda: benchlib.run(build(path), env=env)
        contenders = [benchlib.Contender(name, reader(build, env)) for name, build, env in tools]
        benchlib.alternate(contenders, args.runs, warmup=True, on_failure=reader_failed)
        timed = [c for c in contenders if c.samples and not c.failure]
        bindle = next((c for c in timed if c.name == "bindle"), None)
        ratios = {c.name: benchlib.paired_ratio(c.samples, bindle.samples) for c in timed} if bindle else {}
        for c in timed:
            t = statistics.median(c.walls())
            ratio = "%.1f" % ratios[c.name] if c.name in ratios else "-"
            print("%-10s %-16s %12.3f %10.1f %14s" % ("%.1f MB" % size_mb, c.name, t, size_mb / t,
                                                      ratio))
        largest = ratios

    goals = [("openstep_plist", 5.0), ("@bacons/xcode", 10.0)]
    if "bindle" in largest:
        for name, want in goals:
            if name in largest:
                got = largest[name]
                print("goal on %d MB: bindle %.1fx faster than %s (wanted %.0fx): %s"
                      % (sizes[-1], got, name, want, "met" if got >= want else "NOT met"))
    return 1 if failed_any else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
