#!/usr/bin/env python3
"""Fails when something built for the window is not put into it:

- a QML type under src/ui/qml/ that the window never makes: not reached from a QML file the
  program's C++ loads (Main.qml) through the types each reached file instantiates;
- a symbol name a view draws that has no glyph in src/ui/kit/SymbolIcons.cpp (it would draw
  nothing);
- a writable property of Env (src/ui/kit/Env.h) that nothing of the program writes: the window
  owns these values, so one written only by tests and tools shows its default for ever;
- a face or role of Fonts (src/ui/kit/FontBook.h) that a QML file of the program, its tools or
  its tests names but FontBook has not (it would draw in some other face), and a Fonts.named
  given a string for its face.

Tests and tools never count as users of a type, symbol or Env value. Usage:
       check_wiring.py SOURCE_DIR    check the tree at SOURCE_DIR
       check_wiring.py --self-test   check the checker on a planted tree
"""

import os
import re

from treecheck import main, on_planted_tree, planted_result, read, walk

QML_ROOT = os.path.join("src", "ui", "qml")
SYMBOL_TABLE = os.path.join("src", "ui", "kit", "SymbolIcons.cpp")
ENV_HEADER = os.path.join("src", "ui", "kit", "Env.h")
ENV_SOURCES = {ENV_HEADER, os.path.join("src", "ui", "kit", "Env.cpp")}
FONT_BOOK = os.path.join("src", "ui", "kit", "FontBook.h")
# Where QML that draws text lives: the program's, its tools' and its tests'.
QML_FOLDERS = (QML_ROOT, "tools", "tests")

STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# What a symbol name looks like: lower-case words, digits, joined by dots ("play.fill").
SYMBOL_SHAPE = re.compile(r"^[a-z][a-z0-9]*(?:\.[a-z0-9]+)*$")
# Dotted names that are files, not symbols.
FILE_ENDINGS = {"sock", "db", "json", "png", "jpg", "jpeg", "qml", "ttf", "txt", "lrc", "log",
                "tmp", "ini", "conf", "m4a", "mp3", "flac", "wav", "html", "xml", "svg", "gz",
                "tar", "desktop", "list", "pem", "key", "crt", "sqlite", "wal", "shm"}
# QML properties that hold a symbol name.
QML_SYMBOL_KEY = re.compile(
    r"(?<![\w.])(name|systemImage|symbol|emptyImage|\w+Symbol|\w*[iI]con)\s*:(?!:)")
# A C++ function or method whose body gives symbol names.
CPP_SYMBOL_FUNCTION = re.compile(r"\b(?!set)\w*(?<![Aa]pp)(?:Symbol|Icon)\s*\([^;{}]*\)\s*(?:const\s*)?"
                                 r"(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{")
# A literal another is compared with is a key, not something drawn.
COMPARED = re.compile(r"(?:===|!==|==|!=)\s*$")


def blank_comments(text):
    """The text with // and /* */ comments blanked (line numbers kept), strings left alone."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '"':
            match = STRING.match(text, i)
            end = match.end() if match else i + 1
            out.append(text[i:end])
            i = end
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def blank_strings(text):
    return STRING.sub('""', text)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def block_end(text, open_brace):
    """The offset just past the brace that closes the one at open_brace (strings blanked)."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


# Unused QML types ---------------------------------------------------------------------------

def unused_types(root):
    types = {}
    for rel, path in walk(root, QML_ROOT, (".qml",)):
        types.setdefault(os.path.splitext(os.path.basename(rel))[0], rel)
    edges = {}
    for name, rel in types.items():
        text = blank_comments(read(os.path.join(root, rel)))
        used = {os.path.splitext(os.path.basename(s))[0] for s in STRING.findall(text)
                if s.endswith(".qml")}
        used |= set(re.findall(r"(?<![\w.])([A-Z]\w*)\s*\{", blank_strings(text)))
        edges[name] = {u for u in used if u in types and u != name}
    roots = set()
    for rel, path in walk(root, "src", (".cpp", ".h")):
        for literal in STRING.findall(blank_comments(read(path))):
            name = os.path.splitext(os.path.basename(literal))[0]
            if literal.endswith(".qml") and name in types:
                roots.add(name)
    reached = set()
    pending = sorted(roots)
    while pending:
        name = pending.pop()
        if name not in reached:
            reached.add(name)
            pending.extend(edges[name])
    return [f"{types[name]}: the type {name} is made by nothing the window shows"
            for name in sorted(set(types) - reached)]


# Symbols without a glyph --------------------------------------------------------------------

def mapped_symbols(root):
    text = read(os.path.join(root, SYMBOL_TABLE))
    return set(re.findall(r'\{\s*"([^"]+)"\s*,\s*0x[0-9A-Fa-f]+\s*\}', text))


def symbol_literals(text, start, end):
    """Symbol-shaped literals in text[start:end] that are not compared with something."""
    for match in STRING.finditer(text, start, end):
        value = match.group(1)
        if SYMBOL_SHAPE.match(value) and not COMPARED.search(text[max(0, match.start() - 8):
                                                                  match.start()]):
            yield match.start(), value


def is_file_name(value):
    return "." in value and value.rsplit(".", 1)[1] in FILE_ENDINGS


def qml_value_end(text, start):
    """Where a QML property's value that starts at `start` ends: at a ',', ';' or closing
    bracket outside its own brackets, or at the end of a line unless the expression goes on
    (the line ends in an operator or the next one starts with one)."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == '"':
            match = STRING.match(text, i)
            i = match.end() if match else i + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c in ",;" and depth == 0:
            return i
        elif c == "\n" and depth == 0:
            before = text[start:i].rstrip()
            after = text[i + 1:].lstrip()
            if not (re.search(r"(\?|:|\|\||&&|\+)$", before)
                    or re.match(r"(\?|:|\|\||&&|\+)", after)):
                return i
        i += 1
    return len(text)


def symbol_uses(root):
    uses = []  # (rel, line, name)
    for rel, path in walk(root, QML_ROOT, (".qml",)):
        text = blank_comments(read(path))
        for key in QML_SYMBOL_KEY.finditer(text):
            end = qml_value_end(text, key.end())
            if text[key.end():end].lstrip().startswith("{"):
                continue  # a grouped property or an object, not a value
            for offset, value in symbol_literals(text, key.end(), end):
                uses.append((rel, line_of(text, offset), value))
        for call in re.finditer(r"\bglyph\(\s*\"([^\"]*)\"", text):
            uses.append((rel, line_of(text, call.start()), call.group(1)))
        for offset, value in symbol_literals(text, 0, len(text)):
            if "." in value and not is_file_name(value):
                uses.append((rel, line_of(text, offset), value))
    for rel, path in walk(root, os.path.join("src", "ui"), (".cpp", ".h")):
        if rel == SYMBOL_TABLE:
            continue
        text = blank_comments(read(path))
        for function in CPP_SYMBOL_FUNCTION.finditer(text):
            body_start = function.end() - 1
            body_end = block_end(blank_strings(text), body_start)
            for offset, value in symbol_literals(text, body_start, body_end):
                uses.append((rel, line_of(text, offset), value))
        for offset, value in symbol_literals(text, 0, len(text)):
            if "." in value and not is_file_name(value):
                uses.append((rel, line_of(text, offset), value))
    return sorted(set(uses))


def missing_glyphs(root):
    mapped = mapped_symbols(root)
    return [f"{rel}:{line}: the symbol \"{name}\" has no glyph in {SYMBOL_TABLE}"
            for rel, line, name in symbol_uses(root) if name not in mapped]


# Env values nothing sets --------------------------------------------------------------------

def writable_env_properties(root):
    text = blank_comments(read(os.path.join(root, ENV_HEADER)))
    return re.findall(r"Q_PROPERTY\(\s*[\w:<>]+\s+(\w+)\s+READ\s+\w+\s+WRITE\s", text)


def env_writes(root):
    """The Env properties the program itself writes, from QML or C++."""
    written = set()
    for rel, path in walk(root, QML_ROOT, (".qml",)):
        text = blank_comments(read(path))
        written |= set(re.findall(r"\bEnv\.(\w+)\s*=(?!=)", blank_strings(text)))
        for binding in re.finditer(r"(?<![\w.])Binding\s*\{", text):
            body = text[binding.end():block_end(blank_strings(text), binding.end() - 1)]
            if re.search(r"\btarget\s*:\s*Env\b", body):
                written |= set(re.findall(r"\bproperty\s*:\s*\"(\w+)\"", body))
    for rel, path in walk(root, "src", (".cpp", ".h")):
        if rel in ENV_SOURCES:
            continue
        text = blank_strings(blank_comments(read(path)))
        for setter in re.findall(r"\b(?:Env::instance\(\)|[eE]nv\w*)\s*(?:\.|->)\s*set(\w+)\(",
                                 text):
            written.add(setter[0].lower() + setter[1:])
    return written


def unset_env_values(root):
    written = env_writes(root)
    return [f"{ENV_HEADER}: Env.{name} is written by nothing of the program (the window sets it)"
            for name in writable_env_properties(root) if name not in written]


# Faces and roles Fonts lacks -----------------------------------------------------------------

def font_book_keys(root):
    """The keys of every enumeration FontBook gives QML (its roles and its faces)."""
    text = blank_comments(read(os.path.join(root, FONT_BOOK)))
    keys = set()
    for body in re.findall(r"\benum\s+\w+\s*\{([^}]*)\}", text):
        keys |= set(re.findall(r"\b([A-Z]\w*)\s*(?:=[^,]*)?(?:,|$)", body.strip()))
    return keys


def unknown_faces(root):
    keys = font_book_keys(root)
    problems = []
    seen = set()
    for folder in QML_FOLDERS:
        for rel, path in walk(root, folder, (".qml",)):
            if rel in seen:
                continue
            seen.add(rel)
            text = blank_comments(read(path))
            for call in re.finditer(r"\bFonts\.named\(\s*\"([^\"]*)\"", text):
                problems.append(f"{rel}:{line_of(text, call.start())}: Fonts.named takes a face "
                                f"of Fonts, not the name \"{call.group(1)}\"")
            # Strings blanked to spaces, so that offsets still count the text's lines.
            code = STRING.sub(lambda s: '"' + " " * (len(s.group(0)) - 2) + '"', text)
            for use in re.finditer(r"\bFonts\.([A-Z]\w*)", code):
                if use.group(1) not in keys:
                    problems.append(f"{rel}:{line_of(text, use.start())}: Fonts.{use.group(1)} is "
                                    f"no face or role of {FONT_BOOK}")
    return problems


# Running ------------------------------------------------------------------------------------

def check(root):
    return (unused_types(root) + missing_glyphs(root) + unset_env_values(root)
            + unknown_faces(root))


def report(root):
    problems = check(root)
    for line in problems:
        print(line)
    if problems:
        return 1
    print(f"every QML type, symbol and Env value under {os.path.join(root, 'src')} is in use, "
          "and every face a view names is one of Fonts")
    return 0


def self_test():
    planted = {
        "src/ui/kit/SymbolIcons.cpp": 'constexpr Symbol kSymbols[]{{\n    {"play.fill", 0xE037},\n'
                                      '    {"heart", 0xE87E}, {"heart.fill", 0xE87D},\n}};\n',
        "src/ui/kit/Env.h": "class Env {\n"
                            "    Q_PROPERTY(Accent accent READ accent WRITE setAccent NOTIFY a)\n"
                            "    Q_PROPERTY(bool neonGlow READ neonGlow WRITE setNeonGlow NOTIFY b)\n"
                            "    Q_PROPERTY(double artworkVersion READ artworkVersion WRITE\n"
                            "                   setArtworkVersion NOTIFY c)\n"
                            "    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY a)\n"
                            "    // Q_PROPERTY(bool old READ old WRITE setOld)\n};\n",
        "src/ui/kit/Env.cpp": "void Env::setAccent(Accent a) { env.setNeonGlow(true); }\n",
        "src/app/App.cpp": 'engine.load(QUrl("qrc:/Vorrata/qml/shell/Main.qml"));\n'
                           "// Env::instance().setArtworkVersion(2);\n",
        "src/ui/qml/shell/Main.qml":
            "Window {\n    Sidebar { }\n    Loader { source: \"../kit/Sheet.qml\" }\n"
            "    Binding { target: Env; property: \"accent\"; value: 2 }\n"
            "    Binding { target: other; property: \"neonGlow\"; value: false }\n}\n",
        "src/ui/qml/shell/Sidebar.qml":
            "Item {\n    // Orphan { }\n    Label { text: \"Orphan { }\" }\n"
            "    Icon { name: isOn ? \"heart.fill\"\n              : \"heart.empty\" }\n"
            "    Icon { name: key === \"shuffle\" ? \"play.fill\" : \"stop\" }\n"
            "    property var rows: [{ symbol: \"house\", label: \"Home\" }]\n"
            "    property string file: \"cover.png\"\n"
            "    EmptyStateView { systemImage: \"archivebox\"; title: \"Nothing\" }\n}\n",
        "src/ui/qml/kit/Sheet.qml": "Item { Label { text: Icons.glyph(\"xmark\") } }\n",
        "src/ui/kit/FontBook.h": "class FontBook {\n    enum Role {\n        BodyLarge,\n"
                                 "        LabelMedium, // last\n    };\n"
                                 "    enum Face { OxaniumLight, Doto = 4 };\n};\n",
        "src/ui/qml/kit/Label.qml":
            "Column {\n    Text { font: Fonts.font(Fonts.LabelMedium) }\n"
            "    Text { font: Fonts.named(Fonts.Doto, size); text: \"Fonts.Nothing\" }\n"
            "    Text { font: Fonts.named(\"OxaniumRoman-Light\", 11) }\n"
            "    Text { font: Fonts.font(Fonts.BodyHuge) }\n"
            "    // Text { font: Fonts.named(Fonts.Gone, 11) }\n}\n",
        "src/ui/qml/kit/Icon.qml": "Text { }\n",
        "src/ui/qml/kit/EmptyStateView.qml": "Item { Icon { name: root.systemImage } }\n",
        "src/ui/qml/kit/Orphan.qml": "Item { Label { } Orphan { } }\n",
        "src/ui/qml/kit/Spare.qml": "Item { Orphan { } }\n",
        "src/ui/rules/Rules.cpp":
            "std::string_view volumeSymbol(float v) noexcept {\n"
            "    if (v == 0) { return \"speaker.slash.fill\"; }\n    return \"heart\";\n}\n"
            "QString Model::statusIcon() const { return on ? QStringLiteral(\"bolt\") : \"\"; }\n"
            "QString other() { return QStringLiteral(\"plain\"); }\n"
            "const char* socket = \"instance.sock\";\n",
        "tests/ui/Use.qml": "Item { Spare { } Icon { name: \"in.tests\" } }\n",
        "tools/ui/Gallery.qml": "Item { Orphan { } Binding { target: Env; property: \"neonGlow\" } }\n"
                                "Text { font: Fonts.named(Fonts.Sharpie, 26) }\n",
    }
    expected = [
        "src/ui/qml/kit/Orphan.qml: the type Orphan is made by nothing the window shows",
        "src/ui/qml/kit/Spare.qml: the type Spare is made by nothing the window shows",
        'src/ui/qml/shell/Sidebar.qml:5: the symbol "heart.empty" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/qml/shell/Sidebar.qml:6: the symbol "stop" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/qml/shell/Sidebar.qml:7: the symbol "house" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/qml/shell/Sidebar.qml:9: the symbol "archivebox" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/qml/kit/Sheet.qml:1: the symbol "xmark" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/rules/Rules.cpp:2: the symbol "speaker.slash.fill" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        'src/ui/rules/Rules.cpp:5: the symbol "bolt" has no glyph in '
        "src/ui/kit/SymbolIcons.cpp",
        "src/ui/kit/Env.h: Env.neonGlow is written by nothing of the program (the window sets it)",
        "src/ui/kit/Env.h: Env.artworkVersion is written by nothing of the program (the window "
        "sets it)",
        'src/ui/qml/kit/Label.qml:4: Fonts.named takes a face of Fonts, not the name '
        '"OxaniumRoman-Light"',
        "src/ui/qml/kit/Label.qml:5: Fonts.BodyHuge is no face or role of "
        "src/ui/kit/FontBook.h",
        "tools/ui/Gallery.qml:2: Fonts.Sharpie is no face or role of src/ui/kit/FontBook.h",
    ]
    return planted_result(sorted(on_planted_tree(planted, check)), sorted(expected))


if __name__ == "__main__":
    main(__doc__, report, self_test)
