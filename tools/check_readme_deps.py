#!/usr/bin/env python3
"""Checks that the README's table of dependency roles names exactly the packages that
scripts/install-deps.sh installs for each role (what a role adds to the ones before it).

Usage: check_readme_deps.py SOURCE_DIR   Exit status 1 says what differs."""
import pathlib
import re
import subprocess
import sys

ROLES = ["run", "test", "bench"]


def script_packages(source, role):
    out = subprocess.run([str(source / "scripts" / "install-deps.sh"), role, "--list"],
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


def readme_packages(source):
    rows = {}
    for line in (source / "README.md").read_text(encoding="utf-8").splitlines():
        m = re.match(r"\|\s*`(\w+)`[^|]*\|[^|]*\|(.*)\|\s*$", line)
        if m and m.group(1) in ROLES:
            rows[m.group(1)] = set(re.findall(r"`([a-z0-9][a-z0-9.+-]*)`", m.group(2)))
    return rows


def main():
    source = pathlib.Path(sys.argv[1])
    rows = readme_packages(source)
    problems = []
    before = set()
    for role in ROLES:
        every = script_packages(source, role)
        added = every - before
        listed = rows.get(role)
        if listed is None:
            problems.append(f"README.md has no row for the role '{role}'")
        else:
            for p in sorted(added - listed):
                problems.append(f"README.md's '{role}' row lacks {p}")
            for p in sorted(listed - added):
                problems.append(f"README.md's '{role}' row names {p}, which install-deps.sh {role} does not add")
        before = every
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
