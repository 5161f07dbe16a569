#!/usr/bin/env python3
"""Fails when a coroutine under src/ or tools/ hands back a data member by co_return.

A task's promise takes a co_returned lvalue through a forwarding return_value and moves from
it, so `co_return mToken;` (or `mCache->code`, `*mPending`, `this->mName`) empties the member
that the next call still reads. Such a site says the copy it means: `co_return
std::string(mToken);`. An explicit `std::move(...)` is a hand-over and is left alone.

Usage: check_coreturn.py SOURCE_DIR    check the tree at SOURCE_DIR
       check_coreturn.py --self-test   check the checker on a planted tree
"""

import re

from treecheck import main, on_planted_tree, planted_result, read, walk

FOLDERS = ("src", "tools")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

CO_RETURN = re.compile(r"\bco_return\b([^;]*);", re.S)
# A path of member accesses and subscripts that starts at a data member (mName, this->x),
# with any number of dereferences in front: an lvalue that outlives the coroutine's frame.
MEMBER_LVALUE = re.compile(
    r"^[*&\s(]*(?:this\s*->\s*\w+|m[A-Z]\w*)"
    r"(?:\s*(?:\.|->)\s*\w+|\s*\[[^\]]*\])*[\s)]*$")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def check(root):
    """The sites that co_return a member, as "path:line: co_return EXPR;"."""
    found = []
    for folder in FOLDERS:
        for rel, path in walk(root, folder, SUFFIXES):
            # Comments blanked to spaces of the same length keep the line numbers.
            text = COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), read(path))
            for match in CO_RETURN.finditer(text):
                expression = " ".join(match.group(1).split())
                if MEMBER_LVALUE.match(expression):
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(f"{rel}:{line}: co_return {expression};")
    return found


def report(root):
    found = check(root)
    for site in found:
        print(f"{site}  moves from a member: return a copy "
              "(e.g. std::string(member)) so the next caller still finds it")
    return 1 if found else 0


def self_test():
    planted = {
        "src/account/Store.cpp": (
            "QCoro::Task<std::optional<std::string>> Store::token() {\n"
            "    if (mCurrent) {\n"
            "        co_return mCurrent->access;\n"            # flagged
            "    }\n"
            "    co_return std::string(mCurrent->access);\n"  # an explicit copy
            "}\n"
            "QCoro::Task<std::string> Store::name() { co_return mName; }\n"  # flagged
            "QCoro::Task<std::string> Store::first() {\n"
            "    co_return\n"
            "        *mCodes[0];\n"                            # flagged, over two lines
            "}\n"
            "QCoro::Task<int> Store::count() { co_return this->total; }\n"  # flagged
            "QCoro::Task<Status> Store::status() { co_return mServer.status(); }\n"
            "QCoro::Task<std::string> Store::take() { co_return std::move(mPending); }\n"
            "QCoro::Task<std::string> Store::local() {\n"
            "    std::string made = mName;\n"
            "    co_return made;\n"
            "}\n"
            "QCoro::Task<bool> Store::alive() { co_return mAlive && ready(); }\n"
            "QCoro::Task<void> Store::done() { co_return; }\n"
            "// co_return mInComment;\n"
            "/* co_return mInBlock; */\n"),
        "tools/sync/Tool.cpp": "auto f = []() -> QCoro::Task<int> { co_return (mHeld); };\n",
        "tests/account/StoreTest.cpp": "QCoro::Task<int> t() { co_return mFixture; }\n",
    }
    expected = [
        "src/account/Store.cpp:3: co_return mCurrent->access;",
        "src/account/Store.cpp:7: co_return mName;",
        "src/account/Store.cpp:9: co_return *mCodes[0];",
        "src/account/Store.cpp:12: co_return this->total;",
        "tools/sync/Tool.cpp:1: co_return (mHeld);",
    ]
    return planted_result(on_planted_tree(planted, check), expected)


if __name__ == "__main__":
    main(__doc__, report, self_test)
