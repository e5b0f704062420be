#!/usr/bin/env python3
"""Checks that THIRD-PARTY-NOTICES has a section, with a licence text, for everything the builds link and
bundle, as the builds themselves say it:

  --lockfile FILE        the page editor's package-lock.json: every package that is not a development tool
                         is bundled into editor.js
  --node-modules DIR     (if it exists) the editor's installed packages: each one's LICENSE text must be in
                         its section, word for word
  --link-libraries LIST  the libraries CMake links the program with (comma-separated)
  --sources DIR          the project: a third-party header that the library's code includes is compiled in
  --link-map FILE        the Windows linker's map: every archive and object file it loaded into the .exe

A library, package, header or archive that this file's tables do not know fails the check too: whoever
adds one adds its notice (tools/third_party_notices.py) and its line in the table below.
"""
import argparse
import json
import os
import re
import sys

# What the link line, the includes and the Windows link map may name, and the section that covers it;
# None for what nothing is copied from (the project's own targets and objects, the system's libraries,
# the import libraries of Windows' own DLLs).
LINK_LIBRARIES = {
    "glad": "glad-generated GL loader",
    "glfw": "GLFW",
    "dl": None,  # the C library's
    "X11::X11": None,  # the system's Xlib, linked dynamically on Linux: nothing of it is copied
    "brightvale": None,
    "brightvale_warnings": None,
}
INCLUDED_HEADERS = {
    "stb_image.h": "stb_image",
    "glad/gl.h": "glad-generated GL loader",
    "GLFW/glfw3.h": "GLFW",
}
ARCHIVES = {
    "libglfw3.a": "GLFW",
    "libglad.a": "glad-generated GL loader",
    "libbrightvale.a": None,
    "objects.a": None,  # CMake's archive of the program's own objects
    "dll stuff": None,  # the linker's own import tables
    "libstdc++.a": "GCC runtime libraries (libgcc, libstdc++)",
    "libgcc.a": "GCC runtime libraries (libgcc, libstdc++)",
    "libgcc_eh.a": "GCC runtime libraries (libgcc, libstdc++)",
    "crtbegin.o": "GCC runtime libraries (libgcc, libstdc++)",
    "crtend.o": "GCC runtime libraries (libgcc, libstdc++)",
    "crt2.o": "mingw-w64 runtime",
    "libmingw32.a": "mingw-w64 runtime",
    "libmingwex.a": "mingw-w64 runtime",
    "libmoldname.a": "mingw-w64 runtime",
    "libmsvcrt.a": "mingw-w64 runtime",
    "libpthread.a": "mingw-w64 runtime",
    "libwinpthread.a": "mingw-w64 runtime",
    # What other mingw-w64 and GCC releases may link in their place (the Universal C runtime, stack guards).
    "libucrt.a": "mingw-w64 runtime",
    "libucrtbase.a": "mingw-w64 runtime",
    "libssp.a": "GCC runtime libraries (libgcc, libstdc++)",
    "libssp_nonshared.a": "GCC runtime libraries (libgcc, libstdc++)",
}
# The import libraries of the DLLs every Windows has: only calls into them are linked.
WINDOWS_DLL_IMPORTS = {"libadvapi32.a", "libgdi32.a", "libkernel32.a", "libshell32.a", "libuser32.a",
                       "libopengl32.a", "libole32.a", "liboleaut32.a", "libuuid.a", "libcomdlg32.a",
                       "libwinmm.a", "libwinspool.a", "libimm32.a", "libversion.a", "libshlwapi.a", "libws2_32.a",
                       "libdwmapi.a", "libshcore.a"}
# The folders of the code that goes into the program (tools/ and tests/ are not shipped).
SHIPPED_FOLDERS = ("app", "gl", "input", "scene", "render")


def sections(notices):
    """The sections of the notices, by name, with their texts."""
    found = {}
    parts = re.split(r"^== (.+) ==$", notices, flags=re.M)
    for name, body in zip(parts[1::2], parts[2::2]):
        found[name] = body
    return found


def words(text):
    return " ".join(text.split())


def check_lockfile(arguments, found, problems):
    with open(arguments.lockfile, encoding="utf-8") as f:
        packages = json.load(f)["packages"]
    for path, package in sorted(packages.items()):
        if not path or package.get("dev"):
            continue
        name = path[len("node_modules/"):]
        section = found.get("npm package " + name)
        if section is None:
            problems.append("npm package %s is bundled into the page's editor (%s) and has no section"
                            % (name, arguments.lockfile))
            continue
        directory = os.path.join(arguments.node_modules or "", name)
        if not arguments.node_modules or not os.path.isdir(directory):
            continue
        for entry in sorted(os.listdir(directory)):
            if re.match(r"(?i)licen[cs]e", entry):
                with open(os.path.join(directory, entry), encoding="utf-8") as f:
                    if words(f.read()) not in words(section):
                        problems.append("npm package %s: its %s is not the text in its section" % (name, entry))


def covered(kind, name, table, found, problems):
    if name not in table:
        problems.append("%s %s is not in tests/check_third_party_notices.py's table: add its notice and its line"
                        % (kind, name))
    elif table[name] is not None and table[name] not in found:
        problems.append("%s %s needs the section \"%s\"" % (kind, name, table[name]))


def check_sources(directory, found, problems):
    for folder in SHIPPED_FOLDERS:
        for base, _, files in os.walk(os.path.join(directory, folder)):
            for file in files:
                if not file.endswith((".cpp", ".hpp", ".h", ".c")):
                    continue
                with open(os.path.join(base, file), encoding="utf-8", errors="replace") as f:
                    for header in re.findall(r"^\s*#\s*include\s*<([^>]+)>", f.read(), flags=re.M):
                        # stb's libraries are single headers, compiled in by whoever includes them.
                        if header in INCLUDED_HEADERS or header.startswith("stb"):
                            covered("included header", header, INCLUDED_HEADERS, found, problems)


def check_link_map(path, found, problems):
    with open(path, encoding="utf-8", errors="replace") as f:
        loaded = re.findall(r"^LOAD (.+)$", f.read(), flags=re.M)
    if not loaded:
        problems.append("%s lists no loaded file: not a GNU ld map" % path)
    for file in loaded:
        name = os.path.basename(file.strip())
        if name in WINDOWS_DLL_IMPORTS or name.startswith("libapi-ms-win-"):
            continue
        covered("linked file", name, ARCHIVES, found, problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--notices", required=True)
    parser.add_argument("--lockfile")
    parser.add_argument("--node-modules")
    parser.add_argument("--link-libraries")
    parser.add_argument("--sources")
    parser.add_argument("--link-map")
    arguments = parser.parse_args()

    with open(arguments.notices, encoding="utf-8") as f:
        found = sections(f.read())
    problems = [name + ": the section has no licence text" for name, body in found.items() if len(words(body)) < 20]
    if arguments.lockfile:
        check_lockfile(arguments, found, problems)
    for library in filter(None, (arguments.link_libraries or "").split(",")):
        covered("linked library", library, LINK_LIBRARIES, found, problems)
    if arguments.sources:
        check_sources(arguments.sources, found, problems)
    if arguments.link_map:
        check_link_map(arguments.link_map, found, problems)
    for problem in problems:
        print("THIRD-PARTY-NOTICES: " + problem)
    if not problems:
        print("THIRD-PARTY-NOTICES covers %d sections" % len(found))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
