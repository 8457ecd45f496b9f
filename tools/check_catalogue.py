#!/usr/bin/env python3
"""Checks that every text marked for translation in src/ has a finished entry in each catalogue.

Usage: check_catalogue.py SRC_DIR TS_FILE...   Exit status 1 lists what is missing."""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

MARK = re.compile(r'QT_TRANSLATE_NOOP\(\s*"([^"]+)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', re.S)
PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"')


ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def marked_texts(src):
    found = set()
    for path in sorted(pathlib.Path(src).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text(encoding="utf-8")
        for context, literals in MARK.findall(text):
            if context == "context":  # the fallback definition of the macro itself
                continue
            source = "".join(unescape(p) for p in PIECE.findall(literals))
            found.add((context, source))
    return found


def catalogue(path):
    entries = {}
    for context in ET.parse(path).getroot().findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            translation = message.find("translation")
            finished = translation is not None and translation.get("type") is None and (translation.text or "")
            entries[(name, message.findtext("source"))] = bool(finished)
    return entries


def main(argv):
    texts = marked_texts(argv[1])
    failed = False
    for ts in argv[2:]:
        entries = catalogue(ts)
        for key in sorted(texts):
            if not entries.get(key, False):
                print(f"{ts}: no finished translation for {key[0]}: {key[1]!r}")
                failed = True
    if not texts:
        print("no marked texts found")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
