#!/usr/bin/env python3
"""Writes a large synthetic project.pbxproj laid out the way Xcode writes one.

The output has the "// !$*UTF8*$!" header, one "/* Begin X section */" block per class
in alphabetical order, objects sorted by their 24-hex-digit IDs, an annotating comment after
every ID, one-line PBXBuildFile and PBXFileReference objects, nested groups, three build
phases and a shell-script phase per target, configuration lists whose build settings hold
escaped quoted strings, and a PBXProject root with a main group, a Frameworks group and a
Products group.

    generate_project.py --size-mb 10 --out big.pbxproj
    generate_project.py --files 5000 --refType --make-tree /tmp/proj

The output is the same for the same options and seed. With --make-tree DIR the package is
written as DIR/<name>.xcodeproj/project.pbxproj and every file that a target group refers
to is created under DIR with 1-20 KB of seeded random bytes (system frameworks and build
products are not created: they are not part of the project folder).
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


def make_tree(root, project, seed, text):
    """Writes the package and every file of the target groups below root."""
    pkg = os.path.join(root, project.name + ".xcodeproj")
    os.makedirs(pkg, exist_ok=True)
    with open(os.path.join(pkg, "project.pbxproj"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    rng = random.Random(seed ^ 0x5EED)
    pool = rng.randbytes(1 << 21)
    made_dirs = set()
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    for rel in project.disk_files:
        d = os.path.join(root, os.path.dirname(rel))
        if d not in made_dirs:
            os.makedirs(d, exist_ok=True)
            made_dirs.add(d)
        size = rng.randint(1024, 20 * 1024)
        start = rng.randrange(0, len(pool) - size)
        fd = os.open(os.path.join(root, rel), flags, 0o644)
        try:
            os.write(fd, pool[start:start + size])
        finally:
            os.close(fd)
    # What the build settings name, as a real project has them: small property lists.
    for rel in project.setting_files:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict/>\n</plist>\n')


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    size = p.add_mutually_exclusive_group()
    size.add_argument("--size-mb", type=float, help="approximate size of the project file in MB")
    size.add_argument("--files", type=int, help="number of file references in target groups")
    p.add_argument("--refType", action="store_true",
                   help="old format: refType on groups and file references, no sourceTree")
    p.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    p.add_argument("--name", default="Bench", help="project name (default Bench)")
    p.add_argument("--out", help="where to write project.pbxproj (default: standard output)")
    p.add_argument("--make-tree", metavar="DIR",
                   help="also write DIR/<name>.xcodeproj and the referenced files under DIR")
    args = p.parse_args(argv)
    if not re.match(r"^[A-Za-z][A-Za-z0-9_]*$", args.name):
        p.error("--name must be letters, digits and _")

    if args.files is not None:
        files = args.files
    elif args.size_mb is not None:
        files = files_for_size(args.size_mb * 1e6, args.seed, args.refType, args.name)
    else:
        files = 1000
    if files < 1:
        p.error("need at least one file")

    project = generate(files, args.seed, args.refType, args.name)
    text = project.text()
    if args.out:
        tmp = args.out + ".tmp%d" % os.getpid()
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, args.out)
    if args.make_tree:
        make_tree(args.make_tree, project, args.seed, text)
    if not args.out and not args.make_tree:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
