#!/usr/bin/env python3
"""Builds on disk the tree that a project file's references resolve to, by Xcode's rules.

    make_project_tree.py PROJECT_FILE ROOT [--name NAME] [--manifest FILE]

Creates ROOT/w1/.../wN/NAME/NAME.xcodeproj/project.pbxproj (a copy of PROJECT_FILE), with as
many folder levels wN above the project folder as its upward references need, and every file
and folder that its groups, file references, version groups, synchronized folders, local
Swift packages and file-naming build settings (INFOPLIST_FILE and the like, base
configuration files outside the tree) resolve to inside ROOT. Writes a JSON manifest (to FILE, or standard output)
of what a correct gather of that project must hold:

  project_folder   the project folder, relative to ROOT
  package          the project package, relative to ROOT
  entries          {"path", "kind", "files"}: each entry a gather must copy, its path relative
                   to the project folder ("../" where it lies above), "file" or "folder", and
                   for a folder the files created inside it
  excluded         paths below groups named "Frameworks" or "Products", which Bindle lists but
                   does not gather
  missing          paths that resolve outside ROOT or into the build products folder, which
                   are not created
  encloses_project entries whose folder holds the project folder itself
  named_lines      the listing lines of entries in a named source tree, as "$(SDKROOT)/path"

The resolution is Xcode's, written here on its own: a "sourceTree" of "<group>" is relative to
the enclosing group's folder (the project folder for the main group's children), "SOURCE_ROOT"
to the project folder, "<absolute>" is the path itself, "BUILT_PRODUCTS_DIR" is the build
products folder, any other name a folder of the machine that the project does not contain.
A stored "refType" (0 absolute, 2 project, 3 build products, 4 group) takes precedence.
Everything is read with a small OpenStep property-list parser of its own.
"""

import argparse
import json
import os
import posixpath
import shutil
import sys


# --- OpenStep property lists -------------------------------------------------------------

class ParseError(Exception):
    pass


UNQUOTED = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$+/:.-")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
           '"': '"', "\\": "\\", "'": "'"}


class Parser:
    def __init__(self, text):
        self.text = text
        self.i = 0

    def skip(self):
        t = self.text
        while self.i < len(t):
            c = t[self.i]
            if c in " \t\r\n":
                self.i += 1
            elif t.startswith("//", self.i):
                end = t.find("\n", self.i)
                self.i = len(t) if end < 0 else end + 1
            elif t.startswith("/*", self.i):
                end = t.find("*/", self.i + 2)
                if end < 0:
                    raise ParseError("unterminated comment")
                self.i = end + 2
            else:
                break

    def expect(self, c):
        self.skip()
        if self.i >= len(self.text) or self.text[self.i] != c:
            raise ParseError("expected %r at %d" % (c, self.i))
        self.i += 1

    def value(self):
        self.skip()
        if self.i >= len(self.text):
            raise ParseError("unexpected end")
        c = self.text[self.i]
        if c == "{":
            self.i += 1
            d = {}
            while True:
                self.skip()
                if self.text[self.i] == "}":
                    self.i += 1
                    return d
                key = self.value()
                self.expect("=")
                d[key] = self.value()
                self.expect(";")
        if c == "(":
            self.i += 1
            items = []
            while True:
                self.skip()
                if self.text[self.i] == ")":
                    self.i += 1
                    return items
                items.append(self.value())
                self.skip()
                if self.text[self.i] == ",":
                    self.i += 1
        if c == '"':
            return self.quoted()
        if c == "<":
            end = self.text.index(">", self.i)
            data = self.text[self.i + 1:end]
            self.i = end + 1
            return bytes.fromhex("".join(data.split()))
        start = self.i
        while self.i < len(self.text) and self.text[self.i] in UNQUOTED:
            self.i += 1
        if start == self.i:
            raise ParseError("unexpected %r at %d" % (c, self.i))
        return self.text[start:self.i]

    def quoted(self):
        t = self.text
        self.i += 1
        out = []
        while True:
            c = t[self.i]
            if c == '"':
                self.i += 1
                return "".join(out)
            if c == "\\":
                n = t[self.i + 1]
                if n in ESCAPES:
                    out.append(ESCAPES[n])
                    self.i += 2
                elif n in "Uu":
                    out.append(chr(int(t[self.i + 2:self.i + 6], 16)))
                    self.i += 6
                elif n in "01234567":
                    j = self.i + 1
                    while j < self.i + 4 and t[j] in "01234567":
                        j += 1
                    out.append(chr(int(t[self.i + 1:j], 8)))
                    self.i = j
                else:
                    out.append(n)
                    self.i += 2
            else:
                out.append(c)
                self.i += 1


def read_project(path):
    with open(path, encoding="utf-8") as f:
        p = Parser(f.read())
    value = p.value()
    if not isinstance(value, dict):
        raise ParseError("top level is no dictionary")
    return value


# --- Resolution by Xcode's rules ---------------------------------------------------------

GROUP_CLASSES = {"PBXGroup", "PBXVariantGroup"}
FILE_CLASSES = {"PBXFileReference", "PBXFolderReference", "PBXFrameworkReference", "PBXApplicationReference",
                "PBXExecutableFileReference", "PBXLibraryReference", "PBXBundleReference",
                "PBXZipArchiveReference"}
FOLDER_EXTENSIONS = {"xcassets", "bundle", "framework", "app", "appex", "xcframework", "lproj", "docc",
                     "xctestplan_folder", "playground", "scnassets", "xcdatamodel", "xcdatamodeld", "xcstickers"}
EXCLUDING = {"Frameworks", "Products"}


class Place:
    """Where a reference resolves: a path below the virtual project root, the build products
    folder, the machine's own folders, or a named source tree."""

    def __init__(self, kind, path):
        self.kind = kind  # "tree", "build", "absolute", "named"
        self.path = path


def base_of(obj):
    ref = obj.get("refType")
    if ref is not None:
        digits = ""
        for ch in str(ref).strip():
            if ch.isdigit() or (not digits and ch in "+-"):
                digits += ch
            else:
                break
        try:
            n = int(digits)
        except ValueError:
            n = 0
        return {0: "<absolute>", 2: "SOURCE_ROOT", 3: "BUILT_PRODUCTS_DIR", 4: "<group>"}.get(n, "unknown")
    tree = obj.get("sourceTree")
    return tree if isinstance(tree, str) else "<absolute>"


def join(place, path):
    if path.startswith("/"):
        return Place("absolute", posixpath.normpath(path))
    if place.kind == "named":
        return Place("named", place.path.rstrip("/") + "/" + path if path else place.path)
    return Place(place.kind, posixpath.normpath(posixpath.join(place.path, path)) if path else place.path)


class Resolver:
    def __init__(self, project, virtual_folder):
        self.objects = project["objects"]
        self.root = self.objects[project["rootObject"]]
        self.folder = Place("tree", virtual_folder)
        self.items = []  # (kind, place, excluded, obj)
        self.named = []

    def place_of(self, obj, enclosing):
        path = obj.get("path") if isinstance(obj.get("path"), str) else ""
        base = base_of(obj)
        if base == "<group>":
            return join(enclosing, path)
        if base == "SOURCE_ROOT":
            return join(self.folder, path)
        if base == "BUILT_PRODUCTS_DIR":
            return Place("build", path)
        if base == "<absolute>":
            return Place("absolute", path) if path.startswith("/") else Place("tree-relative", path)
        if base == "unknown":
            return Place("tree-relative", path)
        return Place("named", "$(" + base + ")/" + path)

    def walk(self, group_id, enclosing, excluded, seen):
        group = self.objects.get(group_id)
        if not isinstance(group, dict) or group_id in seen:
            return
        for child_id in group.get("children", []):
            child = self.objects.get(child_id)
            if not isinstance(child, dict):
                continue
            isa = child.get("isa")
            if isa not in GROUP_CLASSES | FILE_CLASSES | {"XCVersionGroup", "PBXFileSystemSynchronizedRootGroup"}:
                continue
            place = self.place_of(child, enclosing)
            if place.kind == "named":
                self.named.append(place.path)
            if isa in GROUP_CLASSES:
                name = child.get("name")
                self.walk(child_id, place, excluded or name in EXCLUDING, seen | {group_id})
                continue
            self.items.append((isa, place, excluded, child))
            if isa == "XCVersionGroup":
                for version_id in child.get("children", []):
                    version = self.objects.get(version_id)
                    if isinstance(version, dict):
                        self.items.append(("model-version", self.place_of(version, place), True, version))

    def resolve(self):
        self.walk(self.root.get("mainGroup"), self.folder, False, frozenset())
        for package_id in self.root.get("packageReferences", []):
            package = self.objects.get(package_id)
            if isinstance(package, dict) and package.get("isa") == "XCLocalSwiftPackageReference" \
                    and isinstance(package.get("relativePath"), str):
                self.items.append(("package", join(self.folder, package["relativePath"]), False, package))
        self.settings_files()
        return self.items

    def settings_files(self):
        """The files that build settings name, by Xcode's expansion: relative to the project
        folder, $(SRCROOT), $(PROJECT_DIR), $(SOURCE_ROOT), $(TARGET_NAME), $(PRODUCT_NAME);
        a value with any other variable is left out, as are base configuration files that the
        group tree holds."""
        seen = set()
        tree_objects = {id(obj) for _, _, _, obj in self.items}

        def add(place, obj):
            if place.kind == "tree" and place.path not in seen:
                seen.add(place.path)
                self.items.append(("setting", place, False, obj))

        def read(settings, target):
            if not isinstance(settings, dict):
                return
            names = {"SRCROOT": self.folder.path, "PROJECT_DIR": self.folder.path, "SOURCE_ROOT": self.folder.path}
            if target is not None:
                names["TARGET_NAME"] = target.get("name")
                product = settings.get("PRODUCT_NAME", target.get("productName") or target.get("name"))
                if isinstance(product, str):
                    names["PRODUCT_NAME"] = expand(product, {"TARGET_NAME": target.get("name")})
            for key in SETTING_FILES:
                value = settings.get(key)
                if not isinstance(value, str) or not value.strip():
                    continue
                expanded = expand(value.strip(), names)
                if expanded is not None:
                    add(join(self.folder, expanded), settings)

        def configurations(list_id, target):
            config_list = self.objects.get(list_id) if isinstance(list_id, str) else None
            if not isinstance(config_list, dict):
                return
            for config_id in config_list.get("buildConfigurations", []):
                config = self.objects.get(config_id)
                if not isinstance(config, dict):
                    continue
                read(config.get("buildSettings"), target)
                base = self.objects.get(config.get("baseConfigurationReference", ""))
                if isinstance(base, dict) and id(base) not in tree_objects:
                    add(self.place_of(base, self.folder), base)

        configurations(self.root.get("buildConfigurationList"), None)
        for style_id in self.root.get("buildStyles", []):
            style = self.objects.get(style_id)
            if isinstance(style, dict):
                read(style.get("buildSettings"), None)
        for target_id in self.root.get("targets", []):
            target = self.objects.get(target_id)
            if isinstance(target, dict):
                configurations(target.get("buildConfigurationList"), target)
                read(target.get("buildSettings"), target)


SETTING_FILES = ("INFOPLIST_FILE", "CODE_SIGN_ENTITLEMENTS", "GCC_PREFIX_HEADER", "SWIFT_OBJC_BRIDGING_HEADER",
                 "MODULEMAP_FILE", "EXPORTED_SYMBOLS_FILE", "ORDER_FILE")


def expand(value, names):
    """value with $(NAME), ${NAME} and $NAME replaced from names; None when a variable is left."""
    if len(value) >= 2 and value[0] == value[-1] == '"':
        value = value[1:-1]
    out = ""
    i = 0
    while i < len(value):
        if value[i] != "$" or i + 1 == len(value):
            out += value[i]
            i += 1
            continue
        if value[i + 1] in "({":
            close = value.find(")" if value[i + 1] == "(" else "}", i + 2)
            if close < 0:
                return None
            name, i = value[i + 2:close], close + 1
        else:
            j = i + 1
            while j < len(value) and (value[j].isalnum() or value[j] == "_"):
                j += 1
            if j == i + 1:
                out += "$"
                i += 1
                continue
            name, i = value[i + 1:j], j
        if not isinstance(names.get(name), str):
            return None
        out += names[name]
    return out


def upward_steps(path):
    n = 0
    for part in path.split("/"):
        if part != "..":
            break
        n += 1
    return n


def build_tree(project_file, root, name):
    project = read_project(project_file)
    # Resolve once against a deep virtual folder to learn how many levels above the project
    # folder the references climb, then for real with that many levels.
    probe = Resolver(project, "/v/" + "/".join("l%d" % i for i in range(64)) + "/" + name)
    climb = 0
    for _, place, _, _ in probe.resolve():
        if place.kind == "tree":
            climb = max(climb, upward_steps(posixpath.relpath(place.path, probe.folder.path)))
    levels = ["w%d" % i for i in range(1, climb + 1)]
    folder_rel = posixpath.join(*levels, name) if levels else name
    resolver = Resolver(project, "/" + folder_rel)
    items = resolver.resolve()

    def rel_to_project(place):
        return posixpath.relpath(place.path, resolver.folder.path)

    created_files = {}   # path below root -> content
    created_folders = set()
    manifest = {"project_folder": folder_rel, "package": posixpath.join(folder_rel, name + ".xcodeproj"),
                "entries": [], "excluded": [], "missing": [], "encloses_project": [],
                "named_lines": sorted(set(resolver.named))}

    tree_paths = [place.path.lstrip("/") for _, place, _, _ in items if place.kind == "tree"]
    # A path that holds another is a folder, whatever its reference says.
    holders = set()
    for p in tree_paths:
        parts = p.split("/")
        for i in range(1, len(parts)):
            holders.add("/".join(parts[:i]))

    for isa, place, excluded, obj in items:
        if place.kind != "tree":
            if place.kind in ("build", "absolute", "tree-relative") and not excluded and isa != "model-version":
                manifest["missing"].append(place.path)
            continue
        below_root = place.path.lstrip("/")
        relative = rel_to_project(place)
        inside = []
        file_type = str(obj.get("lastKnownFileType") or obj.get("explicitFileType") or "")
        if isa == "package":
            inside = ["Package.swift"]
        elif isa == "PBXFileSystemSynchronizedRootGroup":
            inside = ["Synchronized.swift", "Nested/Resource.txt"]
        elif isa in ("XCVersionGroup", "model-version"):
            inside = [] if isa == "XCVersionGroup" else ["contents"]
        elif isa == "PBXFolderReference" or file_type.startswith(("folder", "wrapper")) \
                or posixpath.splitext(below_root)[1][1:] in FOLDER_EXTENSIONS or below_root in holders:
            inside = ["Contents.json"] if below_root not in holders else []
        else:
            inside = None  # a plain file
        if inside is None:
            created_files.setdefault(below_root, relative + "\n")
        else:
            created_folders.add(below_root)
            for f in inside:
                created_files[posixpath.join(below_root, f)] = posixpath.join(relative, f) + "\n"
        if excluded or isa == "model-version":
            if excluded:
                manifest["excluded"].append(relative)
            continue
        if folder_rel == below_root or folder_rel.startswith(below_root + "/"):
            manifest["encloses_project"].append(relative)
            continue
        manifest["entries"].append({"path": relative, "kind": "file" if inside is None else "folder"})

    # Files below created folders are listed with their folder entry.
    for entry in manifest["entries"]:
        if entry["kind"] == "folder":
            prefix = posixpath.normpath(posixpath.join(folder_rel, entry["path"])) + "/"
            entry["files"] = sorted(posixpath.relpath(f, prefix) for f in created_files if f.startswith(prefix))

    os.makedirs(root, exist_ok=True)
    for folder in sorted(created_folders):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, content in sorted(created_files.items()):
        full = os.path.join(root, path)
        if os.path.isdir(full):
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(content)
    package = os.path.join(root, manifest["package"])
    os.makedirs(package, exist_ok=True)
    shutil.copyfile(project_file, os.path.join(package, "project.pbxproj"))
    return manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("project_file")
    parser.add_argument("root")
    parser.add_argument("--name", default="Project")
    parser.add_argument("--manifest")
    args = parser.parse_args()
    manifest = build_tree(args.project_file, args.root, args.name)
    text = json.dumps(manifest, indent=1, sort_keys=True)
    if args.manifest:
        with open(args.manifest, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text + "\n")


if __name__ == "__main__":
    main()
