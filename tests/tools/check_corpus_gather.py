#!/usr/bin/env python3
"""Gathers one corpus project with bindle-cli in a tree built by make_project_tree.py.

    check_corpus_gather.py --cli BINDLE_CLI --corpus CORPUS_FOLDER NN

Checks that every entry that Xcode resolves inside the tree is in the gathered folder at its
mirrored place (files with their contents, folders with the files made inside them), that
entries in named source trees are listed as "$(NAME)/path" and never copied, and that nothing
was written outside the gathered folder. Exits 77 (skipped) when the corpus is absent, 1 under CI=true.
"""

import argparse
import glob
import os
import posixpath
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_project_tree  # noqa: E402


def snapshot(root, skip):
    """Every entry below root but those below `skip`: path -> (kind, size, mtime)."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        if os.path.abspath(folder) == skip:
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if os.path.abspath(os.path.join(folder, d)) != skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            # A folder's own times change when the gathered folder is made inside it.
            is_folder = os.path.isdir(path) and not os.path.islink(path)
            entries[os.path.relpath(path, root)] = (st.st_mode,) if is_folder else (st.st_mode, st.st_size, st.st_mtime_ns)
    return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("number")
    args = parser.parse_args()

    files = glob.glob(os.path.join(args.corpus, args.number + "-*.pbxproj"))
    if not files:
        # Under CI the corpus must be there: a run that checked nothing is no pass.
        if os.environ.get("CI") == "true":
            print("no corpus file %s in %s; CI=true requires the corpus" % (args.number, args.corpus))
            return 1
        print("no corpus file %s in %s; skipped" % (args.number, args.corpus))
        return 77

    failures = []
    with tempfile.TemporaryDirectory(prefix="bindle-corpus-") as scratch:
        root = os.path.realpath(scratch)
        manifest = make_project_tree.build_tree(files[0], root, "P" + args.number)
        project_folder = os.path.join(root, manifest["project_folder"])
        gathered = os.path.join(project_folder, os.path.basename(project_folder))
        before = snapshot(root, gathered)

        run = subprocess.run([args.cli, os.path.join(root, manifest["package"])], capture_output=True)
        out = run.stdout.decode("utf-8", "surrogateescape")
        err = run.stderr.decode("utf-8", "surrogateescape")
        # 1: some copies failed (build products, the machine's own folders); anything else is a fault.
        if run.returncode not in (0, 1) or "Sanitizer" in err or "runtime error" in err:
            failures.append("bindle-cli ended with %d:\n%s" % (run.returncode, err[-4000:]))

        lines = out.split("\n")
        dest = [l[len("Dest Folder: "):] for l in lines if l.startswith("Dest Folder: ")]
        if len(dest) != 1:
            failures.append("no single Dest Folder line")
            dest = [gathered]
        destination = dest[0]
        listed = {l.lstrip("\t") for l in lines}

        for entry in manifest["entries"]:
            target = posixpath.normpath(posixpath.join(destination, entry["path"]))
            if not target.startswith(gathered + "/"):
                failures.append("%s would land outside the gathered folder at %s" % (entry["path"], target))
            elif entry["kind"] == "file":
                if not os.path.isfile(target):
                    failures.append("missing file %s (at %s)" % (entry["path"], target))
                else:
                    with open(target, encoding="utf-8") as f:
                        if f.read() != entry["path"] + "\n":
                            failures.append("wrong contents in %s" % target)
            else:
                if not os.path.isdir(target):
                    failures.append("missing folder %s (at %s)" % (entry["path"], target))
                for inner in entry.get("files", []):
                    if not os.path.isfile(os.path.join(target, inner)):
                        failures.append("missing %s in folder %s" % (inner, entry["path"]))

        # A folder that holds the project folder (a local package at the top of the repository)
        # is copied whole, less the gathered folder itself: it lands around the mirrored project,
        # and the gathered folder never turns up inside its own copy.
        copied = {posixpath.normpath(l[len("Copied File: "):]) for l in lines if l.startswith("Copied File: ")}
        for path in manifest["encloses_project"]:
            if posixpath.normpath(posixpath.join(destination, path)) not in copied:
                failures.append("the enclosing folder %s was not reported as copied" % path)
        if manifest["encloses_project"]:
            inner = posixpath.join(destination, posixpath.basename(gathered))
            if os.path.lexists(inner):
                failures.append("the gathered folder was copied into itself at %s" % inner)

        for line in manifest["named_lines"]:
            if line not in listed:
                failures.append("named source tree entry not listed as %r" % line)
        for l in lines:
            if (l.startswith("Copied File: ") or l.startswith("Couldn't Copy: ")) and "$(" in l:
                failures.append("named source tree entry copied: %s" % l)
        for folder, dirs, names in os.walk(gathered):
            for name in dirs + names:
                if name.startswith("$("):
                    failures.append("named source tree entry in the gathered folder: %s" % os.path.join(folder, name))

        after = snapshot(root, gathered)
        if before != after:
            changed = sorted(set(before.items()) ^ set(after.items()))
            failures.append("written outside the gathered folder: %s" % [c[0] for c in changed][:20])

        print("%s: %d entries, %d excluded, %d unresolvable, %d named, %d enclosing" % (
            args.number, len(manifest["entries"]), len(manifest["excluded"]), len(manifest["missing"]),
            len(manifest["named_lines"]), len(manifest["encloses_project"])))

    for failure in failures[:50]:
        print("FAIL:", failure)
    if len(failures) > 50:
        print("... and %d more" % (len(failures) - 50))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
