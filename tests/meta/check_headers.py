#!/usr/bin/env python3
"""Fails when a header under src/ does not compile on its own.

A header stands alone once some unit compiled it with nothing before it. Most headers already
are the first thing their own source includes, and the build compiled that source with the
flags of the target its folder builds: those are taken as shown and not parsed again, which
was most of this check's time. The build's unit counts only when it is under src/, starts with
the header's include (comments and blank lines aside, so no macro is defined before it), was
compiled without a precompiled header (whose contents would stand in for a missing include),
and its object is newer than the source and the header. The header must then start with
`#pragma once`, which is what including it twice in a row shows. Every other header is
compiled on its own, twice in a row, by its header_check_* target.

Usage: check_headers.py SOURCE_DIR BUILD_DIR CHECKS   check; CHECKS lists "header<TAB>target"
       check_headers.py --self-test                   check the checker on a planted tree
"""

import json
import os
import re
import shlex
import subprocess
import sys

from treecheck import planted_result, read

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
QUOTED_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"$')


def first_directive(text):
    """The first line of text that is neither blank nor a comment, stripped."""
    for line in COMMENT.sub(" ", text).splitlines():
        if line.strip():
            return line.strip()
    return ""


def mtime(path):
    try:
        return os.stat(path).st_mtime
    except OSError:
        return None


def compiled_units(build_dir):
    """(source, object, arguments) of each unit in the build's compile_commands.json."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        output = entry.get("output")
        if output is None and "-o" in arguments:
            output = arguments[arguments.index("-o") + 1]
        if output is None:
            continue
        directory = entry["directory"]
        yield (os.path.normpath(os.path.join(directory, entry["file"])),
               os.path.normpath(os.path.join(directory, output)), arguments)


def proven_headers(source_dir, units):
    """The headers (relative to src/) that a unit of the build compiled first and alone."""
    src = os.path.join(source_dir, "src")
    proven = set()
    for source, output, arguments in units:
        if not source.startswith(src + os.sep) or "-include" in arguments:
            continue
        match = QUOTED_INCLUDE.match(first_directive(read(source)))
        if not match:
            continue
        header = os.path.normpath(os.path.join(os.path.dirname(source), match.group(1)))
        if not os.path.isfile(header):
            header = os.path.normpath(os.path.join(src, match.group(1)))
        if not header.startswith(src + os.sep) or not os.path.isfile(header):
            continue
        built = mtime(output)
        if built is None or built < mtime(source) or built < mtime(header):
            continue
        if first_directive(read(header)) != "#pragma once":
            continue
        proven.add(os.path.relpath(header, src))
    return proven


def read_checks(path):
    """[(header relative to src/, its header_check target)] from the file CMake wrote."""
    checks = []
    for line in read(path).splitlines():
        if line.strip():
            header, target = line.split("\t")
            checks.append((header, target))
    return checks


def report(source_dir, build_dir, checks_file):
    checks = read_checks(checks_file)
    proven = proven_headers(source_dir, compiled_units(build_dir))
    left = [target for header, target in checks if header not in proven]
    print(f"{len(checks) - len(left)} of {len(checks)} headers stand alone as the first include "
          f"of a unit the build compiled; compiling the other {len(left)} on their own")
    if not left:
        return 0
    return subprocess.call(["cmake", "--build", build_dir, "--target", *left])


def self_test():
    """Plants a tree and a build of it and checks which headers count as shown."""
    import tempfile
    import time

    # (source, its text, compiled without a precompiled header, object built after it)
    units = [
        ("src/db/Store.cpp", "// Store\n/* what it is */\n\n#include \"db/Store.h\"\n", True,
         True),
        ("src/ui/kit/Flicker.cpp", "#include \"Flicker.h\"\n#include <QTimer>\n", True, True),
        ("src/db/Defined.cpp", "#define FAST 1\n#include \"db/Defined.h\"\n", True, True),
        ("src/db/Second.cpp", "#include <vector>\n#include \"db/Second.h\"\n", True, True),
        ("src/ui/Model.cpp", "#include \"ui/Model.h\"\n", False, True),
        ("src/db/Stale.cpp", "#include \"db/Stale.h\"\n", True, False),
        ("src/db/Guarded.cpp", "#include \"db/Guarded.h\"\n", True, True),
        ("tests/db/ProbeTest.cpp", "#include \"db/Probe.h\"\n", True, True),
        ("src/db/Missing.cpp", "#include \"db/Gone.h\"\n", True, True),
    ]
    headers = {
        "src/db/Store.h": "#pragma once\nstruct Store {};\n",
        "src/ui/kit/Flicker.h": "// lights\n#pragma once\n",
        "src/db/Defined.h": "#pragma once\n",
        "src/db/Second.h": "#pragma once\n",
        "src/ui/Model.h": "#pragma once\n",
        "src/db/Stale.h": "#pragma once\n",
        "src/db/Guarded.h": "#ifndef GUARDED_H\n#define GUARDED_H\n#endif\n",
        "src/db/Probe.h": "#pragma once\n",
    }
    with tempfile.TemporaryDirectory() as root:
        def plant(rel, text, when):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            os.utime(path, (when, when))
            return path

        now = time.time()
        for rel, text in headers.items():
            plant(rel, text, now - 100)
        planted = []
        for rel, text, plain, fresh in units:
            source = plant(rel, text, now - 50)
            output = plant("build/" + rel + ".o", "", now if fresh else now - 80)
            arguments = ["c++", "-o", output, "-c", source]
            if not plain:
                arguments[1:1] = ["-include", os.path.join(root, "build/cmake_pch.hxx")]
            planted.append((source, output, arguments))
        found = sorted(proven_headers(root, planted))
    return planted_result(found, ["db/Store.h", "ui/kit/Flicker.h"])


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    sys.exit(report(*(os.path.abspath(argument) for argument in sys.argv[1:])))
