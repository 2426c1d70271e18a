#!/usr/bin/env python3
"""Checks that every name ARCHITECTURE.md quotes in backticks still exists.

    check_architecture.py [SOURCE_ROOT] [DOCUMENT]

A backticked name is one of:
  - a quoted text, `"AVRXMAIN"`: that string literal appears in a source file;
  - a path, `offsets/ipc/` or `core/stop.cpp` (anything with a "/" or a file
    ending): it exists under the root (a "*" matches within one folder);
  - an identifier, `ExSendEvent` or `ExSendEvent()` or `WASMIF::Start`: each
    part appears as a whole word in a source file; `SimConnect_*`: some word
    starts so;
  - a plug-in library function, `ipc.ask`: both names appear as quoted texts;
  - a number (`0x3110`, `55`): not checked.
Anything else is reported too, so that the map stays checkable. Documents
(*.md) and build folders (any folder holding CMakeCache.txt) are not searched:
a name must live in the code, not only in the text that describes it.
Exit status 0 when every name was found, 1 otherwise (each miss on its own line).
"""
import fnmatch
import os
import re
import sys

SOURCE_ENDINGS = (".cpp", ".h", ".c", ".rc", ".tsv", ".txt", ".cmake", ".sh", ".lua", ".py")
FILE_ENDINGS = SOURCE_ENDINGS + (".md", ".ini", ".bmp", ".ico", ".json", ".patch")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$")
NUMBER = re.compile(r"^(0x[0-9A-Fa-f]+|[0-9]+)$")
QUOTED = re.compile(r'^"[^"]+"$')
PREFIX = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*\*$")
LUA_FUNCTION = re.compile(r"^[a-z][A-Za-z0-9_]*\.[A-Za-z_][A-Za-z0-9_]*$")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def source_files(root):
    this = os.path.abspath(__file__)
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".git" and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in files:
            path = os.path.join(folder, name)
            # This checker's own text names examples; it must not vouch for them.
            if (name.endswith(SOURCE_ENDINGS) or name == "CMakeLists.txt") and os.path.abspath(path) != this:
                yield path


def read_sources(root):
    words, texts = set(), []
    for path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        words.update(WORD.findall(text))
        texts.append(text)
    return words, "\n".join(texts)


def path_exists(root, name):
    relative = name.rstrip("/")
    if "*" not in relative:
        return os.path.exists(os.path.join(root, relative))
    folder, pattern = os.path.split(relative)
    where = os.path.join(root, folder)
    return os.path.isdir(where) and any(fnmatch.fnmatch(entry, pattern) for entry in os.listdir(where))


def is_path(name):
    return "/" in name or name.endswith(FILE_ENDINGS)


def check(root, document):
    with open(document, encoding="utf-8") as f:
        text = f.read()
    # Fenced blocks hold commands and diagrams, not names.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    names = []
    for name in re.findall(r"`([^`\n]+)`", text):
        if name not in names:
            names.append(name)
    words, sources = read_sources(root)
    missing = []
    for name in names:
        if NUMBER.match(name):
            continue
        if QUOTED.match(name):
            found = name in sources
        elif is_path(name):
            found = path_exists(root, name)
        elif LUA_FUNCTION.match(name):
            found = all(f'"{part}"' in sources for part in name.split("."))
        elif PREFIX.match(name):
            found = any(word.startswith(name[:-1]) and word != name[:-1] for word in words)
        elif IDENTIFIER.match(name):
            parts = name[:-2] if name.endswith("()") else name
            found = all(part in words for part in parts.split("::"))
        else:
            missing.append(f"not a checkable name: `{name}`")
            continue
        if not found:
            missing.append(f"missing: `{name}`")
    checked = sum(1 for n in names if not NUMBER.match(n))
    for line in missing:
        print(line)
    print(f"{len(missing)} of {checked} names not found in {os.path.relpath(document, root)}")
    return 1 if missing else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(here)
    document = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(root, "ARCHITECTURE.md")
    return check(root, document)


if __name__ == "__main__":
    sys.exit(main())
