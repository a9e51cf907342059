#!/usr/bin/env python3
"""Every tool, library and GStreamer element that the suite looks for comes
from a package that scripts/deps.sh installs: one of its groups' packages,
a package of every Debian system (essential, or of priority required), or
a package that one of those depends on (apt installs those with it;
recommends are not installed).

usage: owned_test.py [--plant] SOURCE_DIR CMAKE_CACHE GST_INSPECT OWN_PROGRAMS

What the suite looks for is read, not listed here: every absolute path in
the CMake cache (what find_program, find_file, find_package and
pkg_check_modules found; install destinations aside), every program that
starts a command list in a test source ({"ffmpeg", ...}, ["ffprobe", ...])
or stands at a command's place in a test script (here-documents, which
are text handed to a command, aside), and every GStreamer element named in
a string of a test source that runs gst-launch. Each is owned, per dpkg -S,
by a package in that set. The programs that this build makes (OWN_PROGRAMS,
one file name a line) are the project's own: a copy of one found on PATH is
not a dependency.

--plant is the control: it puts a program of no package, one named stream
(a word of libav_in_cpp.sh's here-document) and a copy of orvane-view in
front of PATH, and adds a test script that runs the first. It must fail for
that one alone.
"""
import atexit
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

arguments = sys.argv[1:]
plant = arguments[:1] == ["--plant"]
source, cache, gst_inspect, own_list = arguments[plant:plant + 4]
own_programs = set(open(own_list, encoding="utf-8").read().split())
if not own_programs:
    sys.exit(f"FAIL: {own_list} lists none of this build's programs")
# dpkg's and apt's reports are read as the C locale writes them.
env = dict(os.environ, LC_ALL="C")
env.pop("LANGUAGE", None)


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True, env=env).stdout


native = run("dpkg", "--print-architecture").strip()


def bare(package):
    """A package name without this machine's architecture."""
    return package[: -len(native) - 1] if package.endswith(":" + native) else package


# The packages deps.sh installs, essential ones, and everything they depend on.
roots = run("bash", os.path.join(source, "scripts", "deps.sh"), "--list").split()
essential = [line.split()[0] for line in run(
    "dpkg-query", "-W", "-f=${Package} ${Essential} ${Priority}\n").splitlines()
    if line.endswith((" yes required", " yes ", " no required", "  required"))]
closure = run("apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
              "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
              "--no-enhances", *roots, *essential)
installed = {bare(line) for line in closure.splitlines() if line and not line[0].isspace()}
installed.update(bare(p) for p in roots + essential)

# What the suite looks for: {path: what looks for it}.
wanted = {}
for line in open(cache, encoding="utf-8"):
    entry = re.match(r"([^:#/]+):(FILEPATH|PATH|STRING)=(/.*)$", line.rstrip("\n"))
    if entry and os.path.exists(entry.group(3)) and not entry.group(1).startswith(
            "CMAKE_INSTALL_") and not entry.group(3).startswith(
            (os.path.realpath(source), os.path.dirname(os.path.realpath(cache)))):
        wanted.setdefault(entry.group(3), f"the CMake cache's {entry.group(1)}")

sources = []
for folder in ("tests", "bench"):
    for root, _, files in os.walk(os.path.join(source, folder)):
        sources += [os.path.join(root, name) for name in files
                    if name.endswith((".py", ".cpp", ".hpp", ".c", ".js", ".sh", ".cmake", ".txt"))]
if plant:
    planted = tempfile.mkdtemp(prefix="orvane-deps-control.")
    atexit.register(shutil.rmtree, planted)
    for program in ("orvane-unpackaged-tool", "stream", "orvane-view"):
        with open(os.path.join(planted, program), "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(planted, program), stat.S_IRWXU)
    with open(os.path.join(planted, "planted_test.sh"), "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nset -eu\norvane-unpackaged-tool --version\n")
    os.environ["PATH"] = planted + os.pathsep + os.environ.get("PATH", "")
    sources.append(os.path.join(planted, "planted_test.sh"))
strings = re.compile(r'"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\'')
# A word at a command's place in a shell line: first, or after | ; & ( $( ! or
# a keyword that a command follows.
command_words = re.compile(r"(?:^|[|;&(!]|\$\()\s*"
                           r"(?:(?:then|do|else|if|elif|while|until|exec|env|!)\s+)*"
                           r"([A-Za-z][\w.+-]*)")
# gst-inspect lists "plugin:  element: description", type finders aside.
elements = {fields[1].strip() for fields in
            (line.split(":") for line in run(gst_inspect).splitlines())
            if len(fields) >= 3 and fields[0] != "typefindfunctions"}
# A here-document's start: << or <<-, then its word, quoted or not (not the
# here-string <<<, nor a shift by a number). A quoted word is rewritten
# <<%WORD before quoted text is taken out of the line.
here_document_quoted = re.compile(r"""(?<!<)<<(?!<)(-?\s*)(["'])([A-Za-z_][\w.-]*)\2""")
here_document = re.compile(r"""(?<!<)<<(?!<)-?\s*(%)?([A-Za-z_][\w.-]*)""")
# A command substituted inside an unquoted here-document.
substitutions = re.compile(r"\$\(\s*([A-Za-z][\w.+-]*)")


def commands_of(word, name):
    """The program that a word at a command's place runs, unless it is one
    of the project's own."""
    program = shutil.which(word)
    if program and word not in own_programs:
        wanted.setdefault(program, f"{name} (runs {word})")


# A command list: a program's name, then an option.
command_lists = re.compile(r"""[\[{(]\s*["']([A-Za-z][\w.+-]*)["']\s*,\s*f?["']-""")
for path in sorted(sources):
    text = open(path, encoding="utf-8", errors="replace").read()
    name = "the control's planted_test.sh" if plant and path.startswith(planted) \
        else os.path.relpath(path, source)
    for word in command_lists.findall(text):
        commands_of(word, name)
    if "gst-launch" in text or "GST_LAUNCH" in text:
        # A pipeline's words: in a string with a "!" in it, or beside a "!".
        literals = [a or b for a, b in strings.findall(text)]
        for i, literal in enumerate(literals):
            if "!" in literal or "!" in literals[max(i - 1, 0):i + 2]:
                for word in re.split(r"[\s!]+", literal.strip()):
                    if word in elements:
                        wanted.setdefault(f"element:{word}",
                                          f"{name} (GStreamer element {word})")
    if path.endswith(".sh"):
        ends = []  # (word, quoted) of the here-documents begun so far
        for line in text.splitlines():
            if ends:
                # A here-document's body is text handed to a command, up to
                # its word alone on a line (<<- strips leading tabs); only
                # an unquoted word's body still substitutes $(...).
                if line.lstrip("\t") == ends[0][0]:
                    ends.pop(0)
                elif not ends[0][1]:
                    for word in substitutions.findall(line):
                        commands_of(word, name)
                continue
            # No comments, no quoted text (awk's programs), no assignments;
            # a here-document's quoted word kept, unquoted, and marked.
            line = re.sub(r"(^|\s)#.*", "", line)
            line = here_document_quoted.sub(r"<<\1%\3", line)
            line = re.sub(r"'[^']*'", "''", line)
            line = re.sub(r"\b[\w]+=", "", line)
            for word in command_words.findall(line):
                commands_of(word, name)
            ends += [(m.group(2), m.group(1) == "%")
                     for m in here_document.finditer(line)]

failures = 0


def owners(path):
    """The packages that own the path (or the file it links to), per dpkg -S."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):  # merged /usr: dpkg may know the other name
        if p.startswith("/usr/"):
            candidates.append(p[4:])
        else:
            candidates.append("/usr" + p)
    for p in candidates:
        found = run("dpkg", "-S", p, check=False)
        for line in found.splitlines():
            listed, _, owned = line.rpartition(": ")
            if owned == p:
                return [bare(o.strip()) for o in listed.split(",")]
    return []


for what, by in sorted(wanted.items()):
    path = what
    if what.startswith("element:"):
        details = run(gst_inspect, what.split(":", 1)[1])
        found = re.search(r"^\s*Filename\s+(\S+)", details, re.M)
        path = found.group(1) if found else what
    packages = owners(path)
    if any(p in installed for p in packages):
        print(f"ok:   {what}: {', '.join(packages)}; for {by}")
    else:
        failures += 1
        why = f"owned by {', '.join(packages)}, in no group of scripts/deps.sh nor" \
            " what they depend on" if packages else "owned by no package"
        print(f"FAIL: {what} ({path}) is {why}; for {by}")

if not wanted:
    print("FAIL: found nothing that the suite looks for")
    failures += 1
print(f"{len(wanted)} looked for, {failures} not installed by scripts/deps.sh")
sys.exit(1 if failures else 0)
