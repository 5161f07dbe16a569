"""What the checks of the source tree share: reading and walking its files, planting a small
tree for a checker's self-test, and the command line every checker takes."""

import os
import sys
import tempfile


def read(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def walk(root, folder, suffixes):
    """(path relative to root, full path) of every file under root/folder whose name ends in
    one of suffixes, in a stable order."""
    top = os.path.join(root, folder)
    for current, dirs, files in os.walk(top):
        dirs.sort()
        for file in sorted(files):
            if file.endswith(suffixes):
                path = os.path.join(current, file)
                yield os.path.relpath(path, root), path


def on_planted_tree(files, check):
    """What check(root) gives on a temporary tree holding `files` ({relative path: text})."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        return check(root)


def planted_result(found, expected):
    """A self-test's exit code: 0 when the checker found what was planted, else 1 (said why)."""
    if found != expected:
        print("self-test: expected:\n  " + "\n  ".join(expected))
        print("self-test: found:\n  " + "\n  ".join(found))
        print("self-test FAILED")
        return 1
    print("self-test passed")
    return 0


def main(doc, report, self_test):
    """`checker SOURCE_DIR` reports on the tree; `checker --self-test` checks the checker."""
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(doc)
        sys.exit(2)
    sys.exit(report(os.path.abspath(sys.argv[1])))
