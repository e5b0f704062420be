#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES: the licence texts of everything the builds link or bundle, taken from Debian's
copyright files of the packages that provide them and from the npm packages' own LICENSE files.

  third_party_notices.py EDITOR_NODE_MODULES > THIRD-PARTY-NOTICES

EDITOR_NODE_MODULES is the page editor's node_modules (npm ci in a copy of app/web/editor, or the web
build's build-web/editor/node_modules). Run it again when a library, a package or a Debian release changes;
tests/check_third_party_notices.py fails while something linked or bundled has no section here.
"""
import fnmatch
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RULE = "=" * 79


def debian_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True, capture_output=True,
                          text=True).stdout


def copyright_text(package):
    with open("/usr/share/doc/%s/copyright" % package, encoding="utf-8") as f:
        return f.read()


def dep5_paragraphs(text):
    """(files paragraphs, standalone licence texts by name) of a machine-readable copyright file."""
    files, licences = [], {}
    for paragraph in re.split(r"\n\s*\n", text):
        fields, name = {}, None
        for line in paragraph.split("\n"):
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        if "Files" in fields:
            files.append(fields)
        elif "License" in fields and "\n" in fields["License"]:
            head, body = fields["License"].split("\n", 1)
            licences[head.strip()] = body
    return files, licences


def unfold(body):
    """A copyright file's indented text as plain text ("." lines are empty ones)."""
    lines = []
    for line in body.split("\n"):
        line = line[1:] if line.startswith(" ") else line
        lines.append("" if line.strip() == "." else line.rstrip())
    return "\n".join(lines).strip("\n")


def licence_names(expression):
    return [n.strip("() ") for n in re.split(r"\s+(?:or|and|with)\s+|\s*,\s*", expression) if n.strip("() ")]


def dep5_section(package, wanted, given_elsewhere=()):
    """The files paragraphs whose patterns wanted accepts, with the licence texts they name (but those
    given_elsewhere)."""
    files, licences = dep5_paragraphs(copyright_text(package))
    out, named, inline = [], [], set()
    for fields in files:
        patterns = fields["Files"].split()
        if not any(wanted(p) for p in patterns):
            continue
        head = fields["License"].split("\n", 1)
        holders = "\n  ".join(unfold(fields.get("Copyright", "")).split("\n"))
        out.append("Files: %s\nCopyright: %s\nLicense: %s" % (" ".join(patterns), holders, head[0].strip()))
        if len(head) > 1:
            out.append(unfold(head[1]))
            inline.add(head[0].strip())
        for name in licence_names(head[0]):
            if name not in named:
                named.append(name)
    by_lower = {key.lower(): key for key in licences}
    for name in named:
        if name.lower() in by_lower:
            out.append("License: %s\n%s" % (name, unfold(licences[by_lower[name.lower()]])))
        elif name not in inline and name not in given_elsewhere:
            print("third_party_notices.py: %s names %s without its text" % (package, name), file=sys.stderr)
    return "\n\n".join(out)


def between(text, start, end):
    first = text.index(start)
    return text[first:text.index(end, first) + len(end)]


def section(name, fields, body):
    lines = [RULE, "== %s ==" % name]
    lines += ["%s: %s" % field for field in fields]
    return "\n".join(lines) + "\n" + RULE + "\n\n" + body.strip("\n") + "\n\n"


def common_licence(name):
    with open("/usr/share/common-licenses/" + name, encoding="utf-8") as f:
        return f.read()


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: third_party_notices.py EDITOR_NODE_MODULES")
    node_modules = sys.argv[1]
    out = ["""THIRD-PARTY NOTICES for Brightvale Lighting Maps

The program's own code, shaders and images are under the licence in LICENSE. The builds link or bundle the
parts below, each under its own licence, reproduced here as Debian's copyright files and the npm packages
give them:
- the Windows program (Brightvale_Lighting_Maps.exe) links GLFW, the mingw-w64 runtime and GCC's runtime
  libraries statically, and holds stb_image and the glad-generated GL loader;
- the Linux program holds stb_image and the glad-generated GL loader (it uses the system's GLFW);
- the web page (Brightvale_Lighting_Maps.html, .js, .wasm, editor.js) holds stb_image, emscripten's runtime
  and C and C++ libraries, and CodeMirror 6 with the npm packages it depends on.

"""]
    glfw = debian_version("libglfw3-dev")
    out.append(section("GLFW", [("Version", "Debian package libglfw3-dev " + glfw),
                                ("In", "the Windows program, statically linked"), ("Licence", "Zlib")],
                       dep5_section("libglfw3-dev", lambda p: p == "*")))

    mingw = debian_version("mingw-w64-x86-64-dev")
    out.append(section("mingw-w64 runtime", [
        ("Version", "Debian package mingw-w64-x86-64-dev " + mingw),
        ("In", "the Windows program, statically linked (the C runtime's start-up code and libmingwex, and "
               "winpthreads)"),
        ("Licence", "ZPL-2.1, public domain and the permissive licences below")],
        dep5_section("mingw-w64-x86-64-dev", lambda p: p == "*" or p.startswith("mingw-w64-crt/") or (
            p.startswith("mingw-w64-libraries/winpthreads/") and "tests" not in p))))

    gcc = debian_version("gcc-mingw-w64-x86-64-posix-runtime")
    gcc_copyright = copyright_text("gcc-mingw-w64-base")
    out.append(section("GCC runtime libraries (libgcc, libstdc++)", [
        ("Version", "Debian package gcc-mingw-w64-x86-64-posix-runtime " + gcc),
        ("In", "the Windows program, statically linked"),
        ("Licence", "GPL-3+ with the GCC Runtime Library Exception 3.1")],
        "The runtime libraries of GCC (libgcc, libstdc++) are under the GNU General Public License,\n"
        "version 3 or later, with the GCC Runtime Library Exception, which permits conveying a program\n"
        "compiled with GCC that combines them under terms of the program's choice. The exception:\n\n" +
        between(gcc_copyright, "GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC.")))

    stb = debian_version("libstb-dev")
    out.append(section("stb_image", [("Version", "Debian package libstb-dev " + stb),
                                     ("In", "every build (the image decoder)"),
                                     ("Licence", "MIT or public domain (Unlicense), at the user's choice")],
                       dep5_section("libstb-dev", lambda p: p == "*")))

    glad = debian_version("python3-glad")
    out.append(section("glad-generated GL loader", [
        ("Version", "generated by glad (Debian package python3-glad %s) from Khronos' gl.xml" % glad),
        ("In", "the Linux and Windows programs"),
        ("Licence", "(WTFPL or CC0-1.0) and Apache-2.0, as the generated files state")],
        "The generated loader (gl.c, gl.h) states: SPDX-License-Identifier: (WTFPL OR CC0-1.0) AND "
        "Apache-2.0.\nThe generator's own terms, and the Apache-2.0 terms of the Khronos registry it is "
        "generated from:\n\n" + dep5_section("python3-glad", lambda p: p == "*" or p == "glad/files/*.xml") +
        "\n\nThe text of CC0-1.0:\n\n" + common_licence("CC0-1.0") +
        "\n\nThe text of Apache-2.0:\n\n" + common_licence("Apache-2.0")))

    emscripten = debian_version("emscripten")
    out.append(section("emscripten runtime and system libraries", [
        ("Version", "Debian package emscripten " + emscripten),
        ("In", "the web page (its JavaScript runtime, GLFW emulation, musl libc, libc++, libc++abi, "
               "compiler-rt, dlmalloc)"),
        ("Licence", "MIT or NCSA (emscripten), MIT (musl), Apache-2.0 with LLVM exception (libc++), and the "
                    "licences below")],
        dep5_section("emscripten", lambda p: p == "*" or p.startswith("system/lib/") or (
            p.startswith("src/") and p.endswith(".js")), ("Apache-2.0", "LLVM exception")) +
        "\n\nLicense: Apache-2.0\nThe text of Apache-2.0 is given in full in the section of the glad-generated GL "
        "loader.\n\nLicense: LLVM exception (as LLVM states it; from Debian's copyright file of clang-format-19)\n" +
        unfold(between(copyright_text("clang-format-19"), "---- LLVM Exceptions", "Combined\n Software."))))

    with open(os.path.join(ROOT, "app/web/editor/package-lock.json"), encoding="utf-8") as f:
        lock = json.load(f)
    for path, package in sorted(lock["packages"].items()):
        if not path or package.get("dev"):
            continue
        name = path[len("node_modules/"):]
        directory = os.path.join(node_modules, name)
        texts = sorted(f for f in os.listdir(directory) if fnmatch.fnmatch(f.upper(), "LICEN[CS]E*"))
        if not texts:
            raise SystemExit("third_party_notices.py: %s has no LICENSE file" % directory)
        with open(os.path.join(directory, texts[0]), encoding="utf-8") as f:
            text = f.read()
        out.append(section("npm package " + name, [("Version", package["version"]),
                                                   ("In", "the web page's editor (editor.js)"),
                                                   ("Licence", package.get("license", "see below"))], text))
    sys.stdout.write("".join(out).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
