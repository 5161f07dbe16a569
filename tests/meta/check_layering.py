#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a domain above its own, when a domain's
tests use another domain's test files (shared helpers live in tests/support), or when a file
under src/ outside src/database and src/lib/sqlite spells an SQL statement (the stores of
src/database hold every statement the program runs).

Usage: check_layering.py SOURCE_DIR    check the tree at SOURCE_DIR
       check_layering.py --self-test   check the checker on a planted tree
       check_layering.py --figures SOURCE_DIR
                                       print the tree's structure figures (no check): the
                                       include graph between domains and between folders, the
                                       largest database type, where the library's write side is
                                       built, SQL statements outside the database, and empty
                                       catch blocks

Tests, tools, benchmarks and fuzz targets may include any domain of src/.
"""

import os
import re
import sys

from treecheck import main, on_planted_tree, read, walk

# Lowest layer first. Domains on one line are peers: none of them includes another.
# Every folder under src/ must appear here, so a new domain states its place when it lands.
LAYERS = [
    ["base"],
    ["lib"],  # one layer: every wrapper under src/lib/, keychain, avahi and systemd included
    ["library"],
    ["raster"],  # the covers' software renderer, over plain pixels
    ["lyrics_text"],
    ["database"],
    ["media"],
    ["audio", "net"],
    ["lyrics"],
    ["playback", "update"],
    ["server"],
    ["server/qt"],
    ["account"],
    ["sync"],
    ["sharing"],
    # The window's floor: the kit, the library the screens read and edit, the share and link
    # cards, the shell that holds the window together, the sidebar and song list the screens
    # browse with, then the screens, none of which includes another.
    ["ui/kit"],
    ["ui/library"],
    ["ui/sharing"],
    ["ui/shell"],
    ["ui/browse"],
    ["ui/albums", "ui/devices", "ui/editing", "ui/nowplaying", "ui/playlists",
     "ui/search", "ui/settings", "ui/wishlist"],
    ["app"],
]

# Test folders every domain's tests may use.
SHARED_TEST_FOLDERS = {"support", "fakes"}

RANK = {domain: rank for rank, layer in enumerate(LAYERS) for domain in layer}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def domain_of(src_root, path):
    """The domain of a file under src_root, or None when it lies outside src_root."""
    rel = os.path.relpath(path, src_root)
    if rel.startswith(".."):
        return None
    parts = rel.split(os.sep)
    if len(parts) < 2:
        return "?" + rel
    top = parts[0]
    if top == "lib":
        return "lib"
    if top == "server" and len(parts) > 2 and parts[1] == "qt":
        return "server/qt"
    if top == "ui" and len(parts) > 2:
        return "ui/" + parts[1]
    return top


def resolve(src_root, including_file, bracket, name):
    """The file an include names, if it is one of ours; None for system and generated headers."""
    candidates = []
    if bracket == '"':
        candidates.append(os.path.join(os.path.dirname(including_file), name))
    candidates.append(os.path.join(src_root, name))
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def check(root):
    """Returns (violations, unknown domains) for the tree at root."""
    src_root = os.path.join(root, "src")
    violations = []
    unknown = set()
    for rel, path in walk(root, "src", SOURCE_SUFFIXES):
        own = domain_of(src_root, path)
        if own not in RANK:
            unknown.add(own)
            continue
        for number, line in enumerate(read(path).splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(src_root, path, match.group(1), match.group(2))
            if target is None:
                continue
            other = domain_of(src_root, target)
            if other not in RANK:
                unknown.add(other)
                continue
            if other != own and RANK[other] >= RANK[own]:
                where = "beside" if RANK[other] == RANK[own] else "above"
                violations.append(f"{rel}:{number}: includes \"{match.group(2)}\" ({other}), "
                                  f"a domain {where} {own}")
    return violations, sorted(unknown)


# Where the program's SQL statements may be spelled.
SQL_FOLDERS = (os.path.join("src", "database") + os.sep, os.path.join("src", "lib", "sqlite") + os.sep)
# A string literal that opens a statement. Words that are also an HTTP method or plain text
# ("DELETE", "Select…") open one only with what follows them in SQL.
SQL_START = re.compile(
    r"\s*(?:SELECT\s|INSERT\s+(?:OR\s+\w+\s+)?INTO\s|REPLACE\s+INTO\s|UPDATE\s+\w+\s+SET\s|"
    r"DELETE\s+FROM\s|(?:CREATE|DROP)\s+(?:UNIQUE\s+)?(?:TABLE|INDEX|TRIGGER|VIEW)\s|"
    r"ALTER\s+TABLE\s|PRAGMA\s|WITH\s+(?:RECURSIVE\s+)?\w+\s+AS\s*\()")
RAW_OPENING = re.compile(r'R"([^(\s"\\]{0,16})\(')


def literals(text):
    """(line, text) of every string literal in C++ source `text`, adjacent pieces joined into
    one as the compiler joins them; comments and character literals are passed over."""
    found, pending = [], None
    i, n, line = 0, len(text), 1
    while i < n:
        char = text[i]
        if char == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif char.isspace():
            i += 1
        else:
            raw = RAW_OPENING.match(text, i) if char == "R" and (
                i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) else None
            if raw:
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end
                body, start = text[raw.end():end], line
                line += body.count("\n")
                i = end + len(close)
            elif char in "\"'":
                end = i + 1
                while end < n and text[end] not in (char, "\n"):
                    end += 2 if text[end] == "\\" else 1
                body, start = text[i + 1:end], line
                i = end + 1
                if char == "'":
                    body = None
            else:
                body = None
                i += 1
            if body is None:
                if pending:
                    found.append(tuple(pending))
                    pending = None
            elif pending:
                pending[1] += body
            else:
                pending = [start, body]
    if pending:
        found.append(tuple(pending))
    return found


def sql_statements(text):
    """(line, first words) of every SQL statement spelled in C++ source `text`."""
    return [(line, " ".join(body.split()[:3])) for line, body in literals(text)
            if SQL_START.match(body)]


def check_sql(root):
    """SQL statements under src/ outside the folders that may hold them."""
    violations = []
    for rel, path in walk(root, "src", SOURCE_SUFFIXES):
        if rel.startswith(SQL_FOLDERS):
            continue
        for line, words in sql_statements(read(path)):
            violations.append(f"{rel}:{line}: runs SQL (\"{words} …\") outside src/database; "
                              f"a store there reads or writes it")
    return violations


def test_folder_of(tests_root, path):
    rel = os.path.relpath(path, tests_root)
    return None if rel.startswith("..") else rel.split(os.sep)[0]


def check_tests(root):
    """Test sources and CMake lists that reach into another domain's test folder."""
    tests_root = os.path.join(root, "tests")
    violations = []
    cmake_path = re.compile(r'(?:\.\./|\$\{(?:PROJECT|CMAKE)_SOURCE_DIR\}/tests/)([^\s)"]+)')
    for rel, path in walk(root, "tests", SOURCE_SUFFIXES + ("CMakeLists.txt",)):
        folder = os.path.dirname(path)
        file = os.path.basename(path)
        own = test_folder_of(tests_root, folder)
        if own in (None, ".") or own in SHARED_TEST_FOLDERS:
            continue
        for number, line in enumerate(read(path).splitlines(), 1):
            used = []
            if file == "CMakeLists.txt":
                for match in cmake_path.finditer(line):
                    relative = match.group(0).startswith("..")
                    target = os.path.join(folder, match.group(0)) if relative else (
                        os.path.join(tests_root, match.group(1)))
                    used.append((match.group(0), os.path.normpath(target)))
            else:
                match = INCLUDE.match(line)
                if match and match.group(1) == '"':
                    for base in (folder, tests_root):
                        target = os.path.join(base, match.group(2))
                        if os.path.isfile(target):
                            used.append((match.group(2), os.path.normpath(target)))
                            break
            for name, target in used:
                other = test_folder_of(tests_root, target)
                if other not in (None, own) and other not in SHARED_TEST_FOLDERS:
                    violations.append(
                        f"{rel}:{number}: uses \"{name}\", a test file of {other}; helpers "
                        f"{own} shares with {other} belong in tests/support")
    return violations


def check_all(root):
    """(violations in src and tests, unknown domains) for the tree at root."""
    violations, unknown = check(root)
    return violations + check_tests(root) + check_sql(root), unknown


def report(root):
    violations, unknown = check_all(root)
    for line in violations:
        print(line)
    for domain in unknown:
        print(f"src/{domain}: a domain with no place in the layer table of {__file__}")
    if violations or unknown:
        print("Layering order, lowest first (peers share a line):")
        for layer in LAYERS:
            print("  " + ", ".join(layer))
        return 1
    print(f"layering holds in {os.path.join(root, 'src')} and {os.path.join(root, 'tests')}")
    return 0



# Figures ------------------------------------------------------------------------------------

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
ACCESS = re.compile(r"\b(public|private|protected)\s*:(?!:)")
TYPE_HEAD = re.compile(r"\b(class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;()]*)?\{")
NOT_FUNCTIONS = ("using ", "friend ", "typedef ", "enum ", "class ", "struct ", "union ",
                 "static_assert", "Q_")
# How the write side of the library is built: a variable, a temporary or a made pointer.
WRITE_SIDE = r"(?:DesktopLibraryWriter|LibraryDatabase)"
BUILT = re.compile(r"make_(?:unique|shared)<" + WRITE_SIDE + r">|(?<![\w:<&*~])" + WRITE_SIDE +
                   r"(?:\s+[A-Za-z_]\w*)?\s*[({](?!\s*\))|(?<![\w:<&*~])" + WRITE_SIDE +
                   r"\s+[A-Za-z_]\w*\s*;")
CATCH = re.compile(r"\bcatch\s*\([^)]*\)\s*\{")


def code_of(text):
    """`text` without comments and with every string literal emptied."""
    return STRING.sub('""', COMMENT.sub(" ", text))


def public_functions(text):
    """{type name: its public member functions (constructors and operators left out)} for the
    classes and structs a header defines."""
    code = code_of(text)
    found = {}
    for head in TYPE_HEAD.finditer(code):
        name = head.group(2)
        public = head.group(1) == "struct"
        depth, statement, names = 1, "", []
        body = ACCESS.sub(lambda m: ";@" + m.group(1) + ";", code[head.end():])
        for char in body:
            if char == "{":
                depth += 1
                if depth == 2:
                    statement += "{"
                continue
            if char == "}":
                depth -= 1
                if depth == 0:
                    break
                if depth == 1 and "(" in statement.split("{")[0] and not statement.lstrip(
                ).startswith(NOT_FUNCTIONS):
                    char = ";"  # a function defined in the class ends here
                else:
                    continue
            if depth > 1:
                continue
            if char != ";":
                statement += char
                continue
            text_ = " ".join(statement.split("{")[0].split())
            statement = ""
            if text_.startswith("@"):
                public = text_ == "@public"
                continue
            text_ = re.sub(r"^template\s*<.*?>\s*", "", text_)
            if not public or "(" not in text_ or text_.startswith(NOT_FUNCTIONS):
                continue
            before = text_.split("(")[0]
            if "=" in before or "operator" in before:
                continue
            words = re.findall(r"~?\w+", before)
            if not words or words[-1] in (name, "~" + name) or words[-1].startswith("~"):
                continue
            names.append(words[-1])
        found[name] = names
    return found


def empty_catches(text):
    """(catch blocks holding no code, those of them holding not even a comment)."""
    empty = silent = 0
    for match in CATCH.finditer(text):
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[end], 0)
            end += 1
        inside = text[match.end():end - 1]
        if not COMMENT.sub("", inside).strip():
            empty += 1
            silent += not inside.strip()
    return empty, silent


def cycles(edges):
    """The strongly connected groups of more than one node in the graph `edges` {(a, b)}."""
    nodes = sorted({n for edge in edges for n in edge})
    after = {n: sorted(b for a, b in edges if a == n) for n in nodes}
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on.add(node)
        for other in after[node]:
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in nodes:
        if node not in index:
            visit(node)
    return sorted(groups)


def figures(root):
    """The structure figures of the tree at root, as {name: value}."""
    src_root = os.path.join(root, "src")
    domain_edges, folder_edges = set(), set()
    largest = ("", [])
    built, catches, silent, sql = [], 0, 0, 0
    for rel, path in walk(root, "src", SOURCE_SUFFIXES):
        text = read(path)
        empty, quiet = empty_catches(text)
        catches += empty
        silent += quiet
        in_database = rel.startswith(os.path.join("src", "database") + os.sep)
        if in_database and path.endswith(".h"):
            for name, names in public_functions(text).items():
                if len(names) > len(largest[1]):
                    largest = (name, names)
        if not in_database:
            built += [rel for _ in BUILT.finditer(code_of(text))]
        if not rel.startswith(SQL_FOLDERS):
            sql += len(sql_statements(text))
        own = domain_of(src_root, path)
        own_folder = os.path.dirname(os.path.relpath(path, src_root))
        for line in text.splitlines():
            match = INCLUDE.match(line)
            target = match and resolve(src_root, path, match.group(1), match.group(2))
            if not target:
                continue
            other = domain_of(src_root, target)
            if other != own:
                domain_edges.add((own, other))
            other_folder = os.path.dirname(os.path.relpath(target, src_root))
            if other_folder != own_folder:
                folder_edges.add((own_folder, other_folder))
    upward = sorted((a, b) for a, b in domain_edges
                    if a in RANK and b in RANK and RANK[b] >= RANK[a])
    return {
        "largest database type": largest[0],
        "its public functions": len(largest[1]),
        "write side built outside src/database": len(built),
        "in files": len(set(built)),
        "SQL statements outside src/database": sql,
        "empty catch blocks": catches,
        "of them without a comment": silent,
        "domain include edges": len(domain_edges),
        "running upward or sideways": len(upward),
        "domain cycles": cycles(domain_edges),
        "folder include edges": len(folder_edges),
        "folder cycles": cycles(folder_edges),
    }


def print_figures(root):
    for name, value in figures(root).items():
        if isinstance(value, list):
            value = f"{len(value)} " + " ".join("{" + ", ".join(g) + "}" for g in value)
        print(f"{name}: {value}")
    return 0


def figures_self_test():
    planted = {
        "src/database/Big.h": "class Big : public Small {\npublic:\n    Big();\n    ~Big();\n"
                              "    Big& operator=(const Big&) = delete;\n"
                              "    template <class W> auto read(W&& w) -> int { return w(1); }\n"
                              "    [[nodiscard]] std::vector<int> list(int a,\n        int b);\n"
                              "    static int count() { if (x) { return 1; } return 0; }\n"
                              "    class Held {\n    public:\n        void inner();\n    };\n"
                              "    enum class Kind { A, B };\n    int value = f(2);\n"
                              "private:\n    void hidden();\n    std::atomic<bool> seen{false};\n"
                              "};\nstruct Small { void one(); };\n",
        "src/app/Main.cpp": "LibraryDatabase database;\nDesktopLibraryWriter writer(path);\n"
                            "auto db = std::make_unique<LibraryDatabase>(p);\n"
                            "void use(LibraryDatabase& d) { LibraryDatabase(p).read(); }\n"
                            "try { a(); } catch (...) {\n}\n"
                            "try { a(); } catch (const E& e) {\n    // goes on\n}\n"
                            "try { a(); } catch (...) { log(); }\n"
                            '#include "media/Tags.h"\n'
                            'auto q = "SELECT id " "FROM songs";\n',
        "src/media/Tags.h": '#include "app/Main.h"\n#include "base/Log.h"\n',
        "src/database/Store.cpp": 'auto q = "UPDATE songs SET title = ?";\n',
        "src/app/Main.h": "",
        "src/base/Log.h": "",
    }
    found = on_planted_tree(planted, figures)
    expected = {
        "largest database type": "Big",
        "its public functions": 3,
        "write side built outside src/database": 4,
        "in files": 1,
        "SQL statements outside src/database": 1,
        "empty catch blocks": 2,
        "of them without a comment": 1,
        "domain include edges": 3,
        "running upward or sideways": 1,
        "domain cycles": [["app", "media"]],
        "folder include edges": 3,
        "folder cycles": [["app", "media"]],
    }
    if found != expected:
        print(f"self-test: expected figures {expected}\nself-test: found {found}")
        return False
    return True

def self_test():
    planted = {
        # Allowed: down the order, within a domain, inside lib, relative paths.
        "src/audio/Deck.cpp": '#include "media/Tags.h"\n#include "audio/Deck.h"\n',
        "src/audio/Deck.h": '#include "lib/ffmpeg/Reader.h"\n',
        "src/media/Tags.h": '#include <string>\n#include "Local.h"\n',
        "src/media/Local.h": "",
        "src/lib/image/Thumb.cpp": '#include "lib/ffmpeg/Reader.h"\n#include "base/Log.h"\n',
        "src/lib/ffmpeg/Reader.h": "",
        "src/base/Log.h": '#include "base/Gone.h"\n',
        "src/database/Lyrics.cpp": '#include "lyrics_text/LRC.h"\n',
        "src/lyrics_text/LRC.h": "",
        "src/lyrics/Lookup.h": '#include "lyrics_text/LRC.h"\n#include "database/Lyrics.h"\n',
        "src/database/Lyrics.h": "",
        "src/server/qt/Http.cpp": '#include "server/Routes.h"\n',
        "src/server/Routes.h": "",
        "tests/media/TagsTest.cpp": '#include "app/Main.h"\n',
        "src/app/Main.h": '#include "ui/shell/Model.h"\n',
        "src/ui/shell/Model.h": '#include "ui/library/Songs.h"\n#include "ui/kit/Glow.h"\n',
        "src/ui/library/Songs.h": '#include "database/Lyrics.h"\n',
        "src/ui/kit/Glow.h": "",
        "src/ui/albums/Grid.cpp": '#include "ui/shell/Model.h"\n#include "ui/browse/Rows.h"\n'
                                  '#include "ui/search/Field.h"\n',
        "src/ui/albums/Grid.h": "",
        "src/ui/browse/Rows.h": '#include "ui/shell/Model.h"\n',
        "src/ui/browse/Bad.cpp": '#include "ui/albums/Grid.h"\n',
        "src/ui/search/Field.h": "",
        "src/ui/kit/Bad.cpp": '#include "ui/library/Songs.h"\n',
        # Faults, one of each kind.
        "src/media/Bad.cpp": '#include "media/Tags.h"\n  #  include <audio/Deck.h>\n',
        "src/library/Bad.h": '#include "../database/Lyrics.h"\n',
        "src/lyrics_text/LyricsVersion.cpp": '#include "lyrics/Lookup.h"\n',
        "src/net/Fetch.cpp": '#include "audio/Deck.h"\n',
        "src/base/Bad.cpp": '#include "lib/ffmpeg/Reader.h"\n',
        "src/server/Bad.cpp": '#include "server/qt/Http.h"\n',
        "src/server/qt/Http.h": "",
        "src/gadget/Thing.cpp": "",
        # SQL: only in the database and the SQLite wrapper; an HTTP method, an SQL word in a
        # comment, a character and words of plain text are none.
        "src/database/Rows.cpp": 'auto a = R"sql(\n  SELECT id FROM songs)sql";\n',
        "src/lib/sqlite/Pragma.cpp": 'auto b = "PRAGMA user_version";\n',
        "src/net/Request.cpp": 'auto m = "DELETE"; // SELECT id FROM songs\n'
                               "auto c = '\"'; auto t = \"Select a folder\";\n",
        "src/lyrics/Art.cpp": 'auto s = f("https://x/", 1);\n'
                              'auto q = "SELECT id, name "\n    "FROM artists";\n'
                              'auto r = R"(DELETE FROM albums)";\n',
        "src/ui/kit/Raw.cpp": 'auto u = "UPDATE "\n  /* a word */ "songs SET isFavorite = 1";\n',
        # Tests: any domain of src/ and the shared folders, never another domain's tests.
        "tests/audio/Helper.h": "",
        "tests/audio/DeckTest.cpp": '#include "Helper.h"\n#include "support/Fixture.h"\n',
        "tests/support/Fixture.h": "",
        "tests/database/RowsTest.cpp": '#include "audio/Helper.h"\n',
        "tests/database/CMakeLists.txt": "add_test(database RowsTest.cpp ../audio/Helper.cpp)\n",
        "tests/playback/CMakeLists.txt": "add_test(playback ${PROJECT_SOURCE_DIR}/tests/audio/X.cpp\n"
                                         "    ${PROJECT_SOURCE_DIR}/tests/support/Fixture.cpp)\n",
    }
    expected = [
        'src/base/Bad.cpp:1: includes "lib/ffmpeg/Reader.h" (lib), a domain above base',
        'src/ui/albums/Grid.cpp:3: includes "ui/search/Field.h" (ui/search), a domain beside '
        'ui/albums',
        'src/ui/browse/Bad.cpp:1: includes "ui/albums/Grid.h" (ui/albums), a domain above '
        'ui/browse',
        'src/ui/kit/Bad.cpp:1: includes "ui/library/Songs.h" (ui/library), a domain above ui/kit',
        'src/library/Bad.h:1: includes "../database/Lyrics.h" (database), a domain above library',
        'src/lyrics_text/LyricsVersion.cpp:1: includes "lyrics/Lookup.h" (lyrics), '
        'a domain above lyrics_text',
        'src/media/Bad.cpp:2: includes "audio/Deck.h" (audio), a domain above media',
        'src/net/Fetch.cpp:1: includes "audio/Deck.h" (audio), a domain beside net',
        'src/server/Bad.cpp:1: includes "server/qt/Http.h" (server/qt), a domain above server',
        'tests/database/CMakeLists.txt:1: uses "../audio/Helper.cpp", a test file of audio; '
        'helpers database shares with audio belong in tests/support',
        'tests/database/RowsTest.cpp:1: uses "audio/Helper.h", a test file of audio; '
        'helpers database shares with audio belong in tests/support',
        'tests/playback/CMakeLists.txt:1: uses "${PROJECT_SOURCE_DIR}/tests/audio/X.cpp", a test '
        'file of audio; helpers playback shares with audio belong in tests/support',
        'src/lyrics/Art.cpp:2: runs SQL ("SELECT id, name …") outside src/database; a store '
        'there reads or writes it',
        'src/lyrics/Art.cpp:4: runs SQL ("DELETE FROM albums …") outside src/database; a store '
        'there reads or writes it',
        'src/ui/kit/Raw.cpp:1: runs SQL ("UPDATE songs SET …") outside src/database; a store '
        'there reads or writes it',
    ]
    violations, unknown = on_planted_tree(planted, check_all)
    ok = True
    if sorted(violations) != sorted(expected):
        ok = False
        print("self-test: expected violations:\n  " + "\n  ".join(expected))
        print("self-test: found:\n  " + "\n  ".join(violations))
    if unknown != ["gadget"]:
        ok = False
        print(f"self-test: expected the unknown domain gadget, found {unknown}")
    ok = figures_self_test() and ok
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--figures":
        sys.exit(print_figures(os.path.abspath(sys.argv[2])))
    main(__doc__, report, self_test)
