#!/usr/bin/env python3
"""Writes an old-format project (refType 4 groups and file references) with many small files.

    make_project.py ROOT [--files 100000] [--folders 3000] [--above 0.05] [--seed 1]

Lays out ROOT/Work/App/App.xcodeproj/project.pbxproj, the referenced files below
ROOT/Work/App/Sources (nested folders, each a group with a path) and a share of them above
the project folder below ROOT/Work/Shared (a group with the path "../Shared"), each file 1 to
20 KB of seeded bytes. A Frameworks and a Products group hold references that are not copied.
Prints the package path.
"""

import argparse
import os
import random


class Ids:
    def __init__(self):
        self.n = 0

    def new(self):
        self.n += 1
        return "B0%022X" % self.n


def build(args):
    rng = random.Random(args.seed)
    ids = Ids()
    objects = []      # lines of the objects table
    files = []        # (path relative to ROOT/Work, size)

    def group(children, name=None, path=None):
        gid = ids.new()
        keys = "isa = PBXGroup; children = (%s); " % ", ".join(children)
        if name is not None:
            keys += "name = %s; " % name
        if path is not None:
            keys += "path = %s; " % path
            if name is None:
                keys += "name = %s; " % path
        objects.append("\t\t%s = {%srefType = 4; };" % (gid, keys))
        return gid

    def file_ref(path, ref_type=4):
        fid = ids.new()
        objects.append("\t\t%s = {isa = PBXFileReference; path = %s; refType = %d; };" % (fid, path, ref_type))
        return fid

    n_above = int(args.files * args.above)
    n_below = args.files - n_above

    def tree(disk_prefix, count, folders):
        """Groups three levels deep: Mod/Sub/Leaf, `folders` leaves sharing `count` files."""
        per_leaf = [count // folders] * folders
        for i in range(count - sum(per_leaf)):
            per_leaf[i] += 1

        # One leaf folder's group: its files, each recorded with a size for the disk.
        def leaf_group(parent, leaf):
            names = []
            rel = "%s/Leaf%04d" % (parent, leaf)
            for f in range(per_leaf[leaf]):
                fname = "File%05d.c" % f
                names.append(file_ref(fname))
                files.append((rel + "/" + fname, rng.randint(1024, 20 * 1024)))
            return group(names, path="Leaf%04d" % leaf)
        mods, leaf = [], 0
        n_mods = max(1, int(round(folders ** (1 / 3))))
        for m in range(n_mods):
            subs = []
            n_subs = max(1, int(round((folders / n_mods) ** 0.5)))
            for s in range(n_subs):
                leaves = []
                while leaf < folders and len(leaves) < max(1, folders // (n_mods * n_subs)):
                    leaves.append(leaf_group("%s/Mod%02d/Sub%02d" % (disk_prefix, m, s), leaf))
                    leaf += 1
                if leaves:
                    subs.append(group(leaves, path="Sub%02d" % s))
            if subs:
                mods.append(group(subs, path="Mod%02d" % m))
        extra = []  # whatever the rounding left over
        while leaf < folders:
            extra.append(leaf_group("%s/Extra" % disk_prefix, leaf))
            leaf += 1
        if extra:
            mods.append(group(extra, path="Extra"))
        return mods

    below_folders = max(1, int(args.folders * (1 - args.above)))
    above_folders = max(1, args.folders - below_folders)
    sources = group(tree("App/Sources", n_below, below_folders), name="Sources", path="Sources")
    children = [sources]
    if n_above:
        children.append(group(tree("Shared", n_above, above_folders), name="Shared", path="../Shared"))
    children.append(group([file_ref("/usr/lib/libz.dylib", 0)], name="Frameworks"))
    children.append(group([file_ref("App", 3)], name="Products"))
    main = group(children, name="App")
    root = ids.new()
    objects.append("\t\t%s = {isa = PBXProject; buildStyles = (); targets = (); mainGroup = %s; };" % (root, main))
    text = ("// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjectVersion = 38;\n\tobjects = {\n"
            + "\n".join(objects) + "\n\t};\n\trootObject = %s;\n}\n" % root)
    return text, files


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("root")
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--folders", type=int, default=3000)
    p.add_argument("--above", type=float, default=0.05, help="share of files above the project folder")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()

    text, files = build(args)
    work = os.path.join(args.root, "Work")
    package = os.path.join(work, "App", "App.xcodeproj")
    os.makedirs(package, exist_ok=True)
    with open(os.path.join(package, "project.pbxproj"), "w") as f:
        f.write(text)
    pool = random.Random(args.seed ^ 0x5EED).randbytes(1 << 21)
    made = set()
    for rel, size in files:
        path = os.path.join(work, rel)
        folder = os.path.dirname(path)
        if folder not in made:
            os.makedirs(folder, exist_ok=True)
            made.add(folder)
        start = (hash(rel) & 0xFFFFF) % (len(pool) - size)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.write(fd, pool[start:start + size])
        finally:
            os.close(fd)
    print(package)


if __name__ == "__main__":
    main()
