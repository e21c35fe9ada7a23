#!/usr/bin/env python3
"""Writes a large synthetic project: the one generator of every benchmark here.

Two layouts:

xcode (the default) writes a project.pbxproj laid out the way Xcode writes one: the
"// !$*UTF8*$!" header, one "/* Begin X section */" block per class in alphabetical order,
objects sorted by their 24-hex-digit IDs, an annotating comment after every ID, one-line
PBXBuildFile and PBXFileReference objects, nested groups, three build phases and a
shell-script phase per target, configuration lists whose build settings hold escaped quoted
strings, and a PBXProject root with a main group, a Frameworks group and a Products group.
With --make-tree DIR the package is written as DIR/<name>.xcodeproj/project.pbxproj and every
file that a target group or a build setting refers to is created under DIR (system
frameworks and build products are not created: they are not part of the project folder).

folders writes an old-format project (refType 4 groups and file references) of many small
files: with --make-tree ROOT, ROOT/Work/App/App.xcodeproj/project.pbxproj, the files below
ROOT/Work/App/Sources (three levels of folders, each a group with a path) and a share of them
(--above) above the project folder below ROOT/Work/Shared (a group with the path
"../Shared"). A Frameworks and a Products group hold references that are not created.

Every file made is 1-20 KB of seeded random bytes. The output is the same for the same
options and seed. --make-tree prints the package's path.

    generate_project.py --size-mb 10 --out big.pbxproj
    generate_project.py --files 5000 --refType --make-tree /tmp/proj
    generate_project.py --layout folders --files 100000 --folders 3000 --make-tree /tmp/g
    generate_project.py --size-mb 10 --cache bench/out     # made once, its path printed
"""

import argparse
import os
import random
import re
import sys

SOURCE_KINDS = [
    (".m", "sourcecode.c.objc"),
    (".swift", "sourcecode.swift"),
    (".c", "sourcecode.c.c"),
    (".cpp", "sourcecode.cpp.cpp"),
    (".mm", "sourcecode.cpp.objcpp"),
]
HEADER_KIND = (".h", "sourcecode.c.h")
RESOURCE_KINDS = [
    (".png", "image.png"),
    (".xib", "file.xib"),
    (".storyboard", "file.storyboard"),
    (".strings", "text.plist.strings"),
    (".json", "text.json"),
    (".plist", "text.plist.xml"),
]
FRAMEWORKS = ["Foundation", "UIKit", "CoreData", "CoreGraphics", "QuartzCore",
              "Security", "SystemConfiguration", "AVFoundation", "WebKit", "StoreKit"]
WORDS = ["Account", "Archive", "Banner", "Cache", "Catalog", "Channel", "Cursor", "Draft",
         "Editor", "Export", "Feed", "Filter", "Gallery", "History", "Import", "Inbox",
         "Keychain", "Layout", "Ledger", "Marker", "Media", "Note", "Outline", "Palette",
         "Preview", "Profile", "Query", "Reader", "Record", "Search", "Session", "Sheet",
         "Sidebar", "Snapshot", "Store", "Sync", "Tag", "Theme", "Timeline", "Token",
         "Upload", "Viewer", "Widget", "Window", "Zone"]
ROLES = ["Controller", "View", "Model", "Manager", "Service", "Cell", "Helper", "Coordinator",
         "Provider", "Parser", "Formatter", "Tests", "Presenter", "Store", "Router"]

_PLAIN = re.compile(r"^[A-Za-z0-9_./]+$")


def q(s):
    """The value as Xcode writes it: bare when it is plain, else quoted with escapes."""
    if s and _PLAIN.match(s):
        return s
    return '"' + (s.replace("\\", "\\\\").replace('"', '\\"')
                  .replace("\n", "\\n").replace("\t", "\\t")) + '"'


class Ids:
    """Unique, seeded, upper-case 24-hex-digit object IDs."""

    def __init__(self, rng):
        self.rng = rng
        self.seen = set()

    def new(self):
        while True:
            v = "%024X" % self.rng.getrandbits(96)
            if v not in self.seen:
                self.seen.add(v)
                return v


class Project:
    """The object graph, kept as (isa, id, comment, text) entries, plus the on-disk files."""

    def __init__(self, name, files, seed, ref_type):
        self.name = name
        self.rng = random.Random(seed)
        self.ids = Ids(self.rng)
        self.ref_type = ref_type
        self.objects = []      # (isa, id, comment, lines-or-one-line)
        self.disk_files = []   # partial paths relative to the project folder
        self.setting_files = []  # files that only build settings name (Info.plist, entitlements)
        self._used_names = set()
        self._build(files)

    # -- helpers -----------------------------------------------------------------------

    def add(self, isa, oid, comment, body, one_line=False):
        self.objects.append((isa, oid, comment, body, one_line))

    def ref_keys(self, ref_type_value, source_tree):
        """The keys that say what a path is relative to, for the chosen format."""
        if self.ref_type:
            return [("refType", str(ref_type_value))]
        return [("sourceTree", q(source_tree))]

    def unique_name(self, ext):
        while True:
            base = self.rng.choice(WORDS) + self.rng.choice(WORDS) + self.rng.choice(ROLES)
            r = self.rng.random()
            if r < 0.04:
                base = "NS" + base + "+" + self.rng.choice(WORDS)
            elif r < 0.07:
                base = base + " " + self.rng.choice(WORDS)
            name = base + ext
            if name not in self._used_names:
                self._used_names.add(name)
                return name

    # -- structure ---------------------------------------------------------------------

    def _build(self, files):
        rng = self.rng
        n_targets = max(1, min(48, files // 1500 + 1))
        per_target = [files // n_targets] * n_targets
        for i in range(files - sum(per_target)):
            per_target[i] += 1

        self.project_id = self.ids.new()
        self.main_group = self.ids.new()
        self.products_group = self.ids.new()
        self.frameworks_group = self.ids.new()

        # System frameworks: one reference each, shared by every target.
        self.framework_refs = []
        for fw in FRAMEWORKS:
            fid = self.ids.new()
            fname = fw + ".framework"
            if self.ref_type:
                keys = [("lastKnownFileType", "wrapper.framework"), ("name", q(fname)),
                        ("path", q("/System/Library/Frameworks/" + fname)), ("refType", "0")]
            else:
                keys = [("lastKnownFileType", "wrapper.framework"),
                        ("name", q(fname)), ("path", q("System/Library/Frameworks/" + fname)),
                        ("sourceTree", "SDKROOT")]
            self.add_file_ref(fid, fname, keys)
            self.framework_refs.append((fid, fname))

        target_groups = []
        self.targets = []
        product_refs = []
        for t in range(n_targets):
            tname = "%s%s%02d" % (self.name, rng.choice(WORDS), t)
            tgroup, sources, resources = self.make_target_tree(tname, per_target[t])
            target_groups.append((tgroup, tname))
            target_id, product = self.make_target(tname, sources, resources, t)
            self.targets.append((target_id, tname))
            product_refs.append(product)

        self.add_group(self.products_group, "Products", [(p, c) for p, c in product_refs],
                       name="Products")
        self.add_group(self.frameworks_group, "Frameworks", self.framework_refs,
                       name="Frameworks")
        self.add_group(self.main_group, None,
                       target_groups + [(self.frameworks_group, "Frameworks"),
                                        (self.products_group, "Products")])
        self.make_project()

    def add_file_ref(self, fid, comment, keys):
        keys = [("isa", "PBXFileReference")] + keys
        self.add("PBXFileReference", fid, comment, keys, one_line=True)

    def add_group(self, gid, comment, children, name=None, path=None):
        keys = [("isa", "PBXGroup"), ("children", [(c, cc) for c, cc in children])]
        if name is not None:
            keys.append(("name", q(name)))
        if path is not None:
            keys.append(("path", q(path)))
        keys += self.ref_keys(4, "<group>")
        self.add("PBXGroup", gid, comment, keys)

    def make_target_tree(self, tname, count):
        """Nested groups holding `count` file references below a group named after the target."""
        rng = self.rng
        sources, resources = [], []

        def fill(group_path, remaining, depth):
            # Returns the children (id, comment) of one group and the files it used.
            children = []
            here = remaining if depth >= 3 or remaining <= 30 else rng.randint(5, 25)
            for _ in range(here):
                r = rng.random()
                if r < 0.62:
                    ext, kind = rng.choice(SOURCE_KINDS)
                elif r < 0.8:
                    ext, kind = HEADER_KIND
                else:
                    ext, kind = rng.choice(RESOURCE_KINDS)
                fname = self.unique_name(ext)
                fid = self.ids.new()
                keys = []
                if kind.startswith("sourcecode") or kind.startswith("text"):
                    keys.append(("fileEncoding", "4"))
                keys += [("lastKnownFileType", q(kind)), ("path", q(fname))]
                keys += self.ref_keys(4, "<group>")
                self.add_file_ref(fid, fname, keys)
                self.disk_files.append(group_path + "/" + fname)
                children.append((fid, fname))
                if ext != ".h":
                    (resources if (ext, kind) in RESOURCE_KINDS else sources).append((fid, fname))
            remaining -= here
            if remaining > 0:
                n_sub = min(remaining, rng.randint(2, 5))
                shares = [remaining // n_sub] * n_sub
                for i in range(remaining - sum(shares)):
                    shares[i] += 1
                for share in shares:
                    sub = rng.choice(WORDS) + rng.choice(["", "s", "Kit", "UI", "Core"])
                    while any(c[1] == sub for c in children):
                        sub += "X"
                    gid = self.ids.new()
                    sub_children = fill(group_path + "/" + sub, share, depth + 1)
                    self.add_group(gid, sub, sub_children, path=sub)
                    children.append((gid, sub))
            return children

        gid = self.ids.new()
        self.add_group(gid, tname, fill(tname, count, 0), path=tname)
        return gid, sources, resources

    def build_file(self, file_id, fname, phase, settings=None):
        bid = self.ids.new()
        keys = [("isa", "PBXBuildFile"), ("fileRef", (file_id, fname))]
        if settings:
            keys.append(("settings", Dict(settings)))
        self.add("PBXBuildFile", bid, "%s in %s" % (fname, phase), keys, one_line=True)
        return bid, "%s in %s" % (fname, phase)

    def phase(self, isa, comment, files):
        pid = self.ids.new()
        self.add(isa, pid, comment, [("isa", isa), ("buildActionMask", "2147483647"),
                                     ("files", files),
                                     ("runOnlyForDeploymentPostprocessing", "0")])
        return pid, comment

    def config_list(self, owner_isa, owner_name, settings_for):
        configs = []
        for cname in ("Debug", "Release"):
            cid = self.ids.new()
            self.add("XCBuildConfiguration", cid, cname,
                     [("isa", "XCBuildConfiguration"), ("buildSettings", Dict(settings_for(cname))),
                      ("name", cname)])
            configs.append((cid, cname))
        lid = self.ids.new()
        comment = 'Build configuration list for %s "%s"' % (owner_isa, owner_name)
        self.add("XCConfigurationList", lid, comment,
                 [("isa", "XCConfigurationList"), ("buildConfigurations", configs),
                  ("defaultConfigurationIsVisible", "0"), ("defaultConfigurationName", "Release")])
        return lid, comment

    def make_target(self, tname, sources, resources, index):
        rng = self.rng
        src_files = [self.build_file(f, n, "Sources",
                                     [("COMPILER_FLAGS", q("-w -Xanalyzer -analyzer-disable-all-checks"))]
                                     if rng.random() < 0.05 else None)
                     for f, n in sources]
        res_files = [self.build_file(f, n, "Resources") for f, n in resources]
        fw_files = [self.build_file(f, n, "Frameworks")
                    for f, n in rng.sample(self.framework_refs, rng.randint(2, 5))]
        phases = [self.phase("PBXSourcesBuildPhase", "Sources", src_files),
                  self.phase("PBXFrameworksBuildPhase", "Frameworks", fw_files),
                  self.phase("PBXResourcesBuildPhase", "Resources", res_files)]

        sid = self.ids.new()
        script = ('if [ -z "${SKIP_LINT}" ]; then\n\techo "Linting %s"\n'
                  '\t"${SRCROOT}/scripts/lint.sh" --target "%s" \\\n\t\t--strict\nfi\n'
                  % (tname, tname))
        self.add("PBXShellScriptBuildPhase", sid, "Run Script",
                 [("isa", "PBXShellScriptBuildPhase"), ("buildActionMask", "2147483647"),
                  ("files", []), ("inputPaths", []), ("name", q("Run Script")),
                  ("outputPaths", []), ("runOnlyForDeploymentPostprocessing", "0"),
                  ("shellPath", "/bin/sh"), ("shellScript", q(script))])
        phases.append((sid, "Run Script"))

        deps = []
        if index > 0:
            first_id, first_name = self.targets[0]
            proxy = self.ids.new()
            self.add("PBXContainerItemProxy", proxy, "PBXContainerItemProxy",
                     [("isa", "PBXContainerItemProxy"),
                      ("containerPortal", (self.project_id, "Project object")),
                      ("proxyType", "1"), ("remoteGlobalIDString", first_id),
                      ("remoteInfo", q(first_name))])
            dep = self.ids.new()
            self.add("PBXTargetDependency", dep, "PBXTargetDependency",
                     [("isa", "PBXTargetDependency"), ("target", (first_id, first_name)),
                      ("targetProxy", (proxy, "PBXContainerItemProxy"))])
            deps.append((dep, "PBXTargetDependency"))

        product_id = self.ids.new()
        product_name = tname + ".app"
        if self.ref_type:
            pkeys = [("explicitFileType", "wrapper.application"), ("includeInIndex", "0"),
                     ("path", q(product_name)), ("refType", "3")]
        else:
            pkeys = [("explicitFileType", "wrapper.application"),
                     ("includeInIndex", "0"), ("path", q(product_name)),
                     ("sourceTree", "BUILT_PRODUCTS_DIR")]
        self.add_file_ref(product_id, product_name, pkeys)

        def settings(cname):
            s = [("ASSETCATALOG_COMPILER_APPICON_NAME", "AppIcon"),
                 ("CODE_SIGN_ENTITLEMENTS", q("%s/%s.entitlements" % (tname, tname))),
                 ('"CODE_SIGN_IDENTITY[sdk=iphoneos*]"', q("iPhone Developer")),
                 ("GCC_PREPROCESSOR_DEFINITIONS",
                  [q("DEBUG=1") if cname == "Debug" else q("NDEBUG=1"), q("$(inherited)"),
                   q('TARGET_TITLE="%s"' % tname)]),
                 ("INFOPLIST_FILE", q("%s/Info.plist" % tname)),
                 ("LD_RUNPATH_SEARCH_PATHS",
                  [q("$(inherited)"), q("@executable_path/Frameworks")]),
                 ("OTHER_SWIFT_FLAGS", q('$(inherited) -D "%s"' % cname.upper())),
                 ("PRODUCT_BUNDLE_IDENTIFIER", q("com.example.%s" % tname.lower())),
                 ("PRODUCT_NAME", q("$(TARGET_NAME)")),
                 ("SWIFT_VERSION", "5.0")]
            return s

        self.setting_files += ["%s/Info.plist" % tname, "%s/%s.entitlements" % (tname, tname)]
        clist = self.config_list("PBXNativeTarget", tname, settings)
        tid = self.ids.new()
        self.add("PBXNativeTarget", tid, tname,
                 [("isa", "PBXNativeTarget"), ("buildConfigurationList", clist),
                  ("buildPhases", phases), ("buildRules", []), ("dependencies", deps),
                  ("name", q(tname)), ("productName", q(tname)),
                  ("productReference", (product_id, product_name)),
                  ("productType", q("com.apple.product-type.application"))])
        return tid, (product_id, product_name)

    def make_project(self):
        def settings(cname):
            s = [("ALWAYS_SEARCH_USER_PATHS", "NO"),
                 ("CLANG_CXX_LANGUAGE_STANDARD", q("gnu++20")),
                 ("CLANG_ENABLE_OBJC_ARC", "YES"),
                 ("COPY_PHASE_STRIP", "NO"),
                 ("DEBUG_INFORMATION_FORMAT", "dwarf" if cname == "Debug" else q("dwarf-with-dsym")),
                 ("GCC_OPTIMIZATION_LEVEL", "0" if cname == "Debug" else "s"),
                 ("HEADER_SEARCH_PATHS", [q("$(inherited)"), q('"$(SRCROOT)/Vendor/include"')]),
                 ("IPHONEOS_DEPLOYMENT_TARGET", "15.0"),
                 ("OTHER_CFLAGS", q('-DBUILD_LABEL=\\"%s\\"' % cname)),
                 ("SDKROOT", "iphoneos")]
            return s

        clist = self.config_list("PBXProject", self.name, settings)
        attrs = [("BuildIndependentTargetsInParallel", "1"), ("LastUpgradeCheck", "1500"),
                 ("ORGANIZATIONNAME", q("Example Corp")),
                 ("TargetAttributes", Dict((tid, Dict([("CreatedOnToolsVersion", "15.0")]))
                                           for tid, _ in self.targets))]
        self.add("PBXProject", self.project_id, "Project object",
                 [("isa", "PBXProject"), ("attributes", Dict(attrs)),
                  ("buildConfigurationList", clist),
                  ("compatibilityVersion", q("Xcode 14.0")), ("developmentRegion", "en"),
                  ("hasScannedForEncodings", "0"), ("knownRegions", ["en", "Base"]),
                  ("mainGroup", self.main_group),
                  ("productRefGroup", (self.products_group, "Products")),
                  ("projectDirPath", q("")), ("projectRoot", q("")),
                  ("targets", list(self.targets))])

    # -- writing -----------------------------------------------------------------------

    def text(self):
        out = ["// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n"
               "\tobjectVersion = %s;\n\tobjects = {\n" % ("39" if self.ref_type else "56")]
        by_isa = {}
        for obj in self.objects:
            by_isa.setdefault(obj[0], []).append(obj)
        for isa in sorted(by_isa):
            out.append("\n/* Begin %s section */\n" % isa)
            for _, oid, comment, body, one_line in sorted(by_isa[isa], key=lambda o: o[1]):
                head = oid + (" /* %s */" % comment if comment else "")
                if one_line:
                    out.append("\t\t%s = {%s};\n" % (head, inline(body)))
                else:
                    out.append("\t\t%s = {\n" % head)
                    write_keys(out, body, 3)
                    out.append("\t\t};\n")
            out.append("/* End %s section */\n" % isa)
        out.append("\t};\n\trootObject = %s /* Project object */;\n}\n" % self.project_id)
        return "".join(out)


class Dict(list):
    """A dictionary value: a list of (key, value) pairs kept in the order written."""


def ref_text(v):
    """An (ID, comment) pair as "ID /* comment */", or a value already in file form."""
    if isinstance(v, tuple):
        return "%s /* %s */" % v
    return v


def inline(keys):
    parts = []
    for k, v in keys:
        if isinstance(v, Dict):
            parts.append("%s = {%s}; " % (k, inline(v)))
        elif isinstance(v, list):
            parts.append("%s = (%s); " % (k, "".join(ref_text(x) + ", " for x in v)))
        else:
            parts.append("%s = %s; " % (k, ref_text(v)))
    return "".join(parts)


def write_keys(out, keys, depth):
    ind = "\t" * depth
    for k, v in keys:
        if isinstance(v, Dict):
            out.append("%s%s = {\n" % (ind, k))
            write_keys(out, v, depth + 1)
            out.append("%s};\n" % ind)
        elif isinstance(v, list):
            out.append("%s%s = (\n" % (ind, k))
            for x in v:
                out.append("%s\t%s,\n" % (ind, ref_text(x)))
            out.append("%s);\n" % ind)
        else:
            out.append("%s%s = %s;\n" % (ind, k, ref_text(v)))


def generate(files, seed, ref_type, name):
    return Project(name, files, seed, ref_type)


def files_for_size(target_bytes, seed, ref_type, name):
    """File count whose output is close to target_bytes, from a linear fit of two samples."""
    a, b = 2000, 6000
    sa = len(generate(a, seed, ref_type, name).text())
    sb = len(generate(b, seed, ref_type, name).text())
    per_file = (sb - sa) / (b - a)
    fixed = sa - per_file * a
    return max(1, int(round((target_bytes - fixed) / per_file)))


# -- the folders layout ------------------------------------------------------------------------

def folders_project(files, folders, above, seed):
    """The folders layout's project text and its files, as (path below ROOT/Work, size)."""
    rng = random.Random(seed)
    next_id = [0]
    objects = []      # lines of the objects table
    disk = []

    def new_id():
        next_id[0] += 1
        return "B0%022X" % next_id[0]

    def group(children, name=None, path=None):
        gid = new_id()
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
        fid = new_id()
        objects.append("\t\t%s = {isa = PBXFileReference; path = %s; refType = %d; };" % (fid, path, ref_type))
        return fid

    n_above = int(files * above)
    n_below = files - n_above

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
                disk.append((rel + "/" + fname, rng.randint(1024, 20 * 1024)))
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

    below_folders = max(1, int(folders * (1 - above)))
    above_folders = max(1, folders - below_folders)
    sources = group(tree("App/Sources", n_below, below_folders), name="Sources", path="Sources")
    children = [sources]
    if n_above:
        children.append(group(tree("Shared", n_above, above_folders), name="Shared", path="../Shared"))
    children.append(group([file_ref("/usr/lib/libz.dylib", 0)], name="Frameworks"))
    children.append(group([file_ref("App", 3)], name="Products"))
    main = group(children, name="App")
    root = new_id()
    objects.append("\t\t%s = {isa = PBXProject; buildStyles = (); targets = (); mainGroup = %s; };" % (root, main))
    text = ("// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjectVersion = 38;\n\tobjects = {\n"
            + "\n".join(objects) + "\n\t};\n\trootObject = %s;\n}\n" % root)
    return text, disk


def make_folders_tree(root, text, disk, seed):
    """Writes the folders layout's package and files below root; returns the package's path."""
    work = os.path.join(root, "Work")
    package = os.path.join(work, "App", "App.xcodeproj")
    write_text(os.path.join(package, "project.pbxproj"), text)
    write_files(work, disk, seed)
    return package


# -- writing ---------------------------------------------------------------------------------

def write_text(path, text):
    """Writes text whole or not at all: through a temporary file renamed into place."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def write_files(root, files, seed):
    """Creates each (path, size) below root, its bytes a seeded slice of one random pool; a
    size of None is drawn from the same seed, 1-20 KB."""
    rng = random.Random(seed ^ 0x5EED)
    pool = rng.randbytes(1 << 21)
    made_dirs = set()
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    for rel, size in files:
        d = os.path.join(root, os.path.dirname(rel))
        if d not in made_dirs:
            os.makedirs(d, exist_ok=True)
            made_dirs.add(d)
        if size is None:
            size = rng.randint(1024, 20 * 1024)
        start = rng.randrange(0, len(pool) - size)
        fd = os.open(os.path.join(root, rel), flags, 0o644)
        try:
            os.write(fd, pool[start:start + size])
        finally:
            os.close(fd)


def make_tree(root, project, seed, text):
    """Writes the xcode layout's package and every file of the target groups below root;
    returns the package's path."""
    package = os.path.join(root, project.name + ".xcodeproj")
    write_text(os.path.join(package, "project.pbxproj"), text)
    write_files(root, [(rel, None) for rel in project.disk_files], seed)
    # What the build settings name, as a real project has them: small property lists.
    for rel in project.setting_files:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict/>\n</plist>\n')
    return package


def cached_file(folder, size_mb, seed=1):
    """The xcode layout's project file of about size_mb MB in folder, generated when missing:
    the files that bench_reader, bench_open and compare_readers.py read."""
    path = os.path.join(folder, "synthetic-%gmb-seed%d.pbxproj" % (size_mb, seed))
    if not os.path.exists(path):
        print("generating %s" % path, file=sys.stderr, flush=True)
        files = files_for_size(size_mb * 1e6, seed, False, "Bench")
        write_text(path, generate(files, seed, False, "Bench").text())
    return path


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--layout", choices=("xcode", "folders"), default="xcode",
                   help="xcode (default): as Xcode writes a project; folders: old format, many small files")
    size = p.add_mutually_exclusive_group()
    size.add_argument("--size-mb", type=float, help="approximate size of the project file in MB (xcode)")
    size.add_argument("--files", type=int,
                      help="number of file references in target groups (default 1000; folders: 100000)")
    p.add_argument("--refType", action="store_true",
                   help="old format: refType on groups and file references, no sourceTree (xcode; "
                        "the folders layout is always in it)")
    p.add_argument("--folders", type=int, help="folders holding the files (folders; default 3000)")
    p.add_argument("--above", type=float,
                   help="share of the files above the project folder (folders; default 0.05)")
    p.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    p.add_argument("--name", help="project name (xcode; default Bench)")
    p.add_argument("--out", help="where to write project.pbxproj (default: standard output)")
    p.add_argument("--make-tree", metavar="DIR",
                   help="also write the package and the referenced files under DIR, and print the package's path")
    p.add_argument("--cache", metavar="DIR",
                   help="with --size-mb: make DIR/synthetic-<N>mb-seed<S>.pbxproj unless it is there; print its path")
    args = p.parse_args(argv)
    return (write_folders if args.layout == "folders" else write_xcode)(p, args)


def write_folders(p, args):
    for given, option in ((args.size_mb, "--size-mb"), (args.name, "--name"), (args.cache, "--cache"),
                          (args.refType or None, "--refType")):
        if given is not None:
            p.error("%s is not an option of the folders layout" % option)
    files = 100000 if args.files is None else args.files
    folders = 3000 if args.folders is None else args.folders
    above = 0.05 if args.above is None else args.above
    if files < 1 or folders < 1 or not 0 <= above < 1:
        p.error("need at least one file and one folder, and --above from 0 to below 1")
    text, disk = folders_project(files, folders, above, args.seed)
    if args.out or not args.make_tree:
        write_output(args.out, text)
    if args.make_tree:
        print(make_folders_tree(args.make_tree, text, disk, args.seed))
    return 0


def write_xcode(p, args):
    if args.folders is not None or args.above is not None:
        p.error("--folders and --above belong to the folders layout")
    if args.cache:
        if args.size_mb is None or args.refType or args.name or args.out or args.make_tree:
            p.error("--cache takes --size-mb and --seed alone")
        print(cached_file(args.cache, args.size_mb, args.seed))
        return 0
    name = args.name or "Bench"
    if not re.match(r"^[A-Za-z][A-Za-z0-9_]*$", name):
        p.error("--name must be letters, digits and _")

    if args.files is not None:
        files = args.files
    elif args.size_mb is not None:
        files = files_for_size(args.size_mb * 1e6, args.seed, args.refType, name)
    else:
        files = 1000
    if files < 1:
        p.error("need at least one file")

    project = generate(files, args.seed, args.refType, name)
    text = project.text()
    if args.out or not args.make_tree:
        write_output(args.out, text)
    if args.make_tree:
        print(make_tree(args.make_tree, project, args.seed, text))
    return 0


def write_output(path, text):
    if path:
        write_text(path, text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
