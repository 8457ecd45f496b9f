#!/usr/bin/env python3
"""Checks that every #include "x/..." in src/ points at the same library or one below it, and that
the Qt-free libraries include no Qt header. Prints each violation; exit status 1 when there is one."""
import pathlib
import re
import sys

# Each library and the libraries it may include, besides itself.
BELOW = {
    "base": set(),
    "platform": {"base"},
    "image": {"platform", "base"},
    "color": {"image", "platform", "base"},
    "overlay": {"image", "platform", "base"},
    "effects": {"color", "overlay", "image", "platform", "base"},
    "files": {"image", "platform", "base"},
    "output": {"effects", "files", "overlay", "color", "image", "platform", "base"},
    "sync": {"output", "effects", "files", "overlay", "color", "image", "platform", "base"},
    "app/core": {"sync", "output", "effects", "files", "overlay", "color", "image", "platform", "base"},
    "app": {"app/core", "sync", "output", "effects", "files", "overlay", "color", "image", "platform", "base"},
    "batch": {"sync", "output", "effects", "files", "overlay", "color", "image", "platform", "base"},
}
NO_QT = {"base", "image", "color", "effects"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def library_of(relative: str) -> str:
    parts = relative.split("/")
    if parts[0] == "app" and len(parts) > 2 and parts[1] == "core":
        return "app/core"
    return parts[0]


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        lib = library_of(relative)
        if lib not in BELOW:
            problems.append(f"{relative}: folder {lib} is not in the library order")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == "<":
                if lib in NO_QT and re.match(r"Q[A-Za-z]*$|Qt", target):
                    problems.append(f"{relative}:{number}: {lib} must not include Qt ({target})")
                continue
            if "/" not in target:
                continue
            other = library_of(target)
            if other != lib and other not in BELOW[lib]:
                problems.append(f"{relative}:{number}: {lib} includes {target} from {other}, which is not below it")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
