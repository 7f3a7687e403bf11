#!/usr/bin/env python3
"""Every relative link of the README, the changelog and docs/ reaches a file,
and every #anchor a heading of that file, so that moving a section between
documents cannot leave a link behind.

Usage: links_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} (.*)")


def anchor(heading: str) -> str:
    """The anchor a Markdown renderer makes of a heading: lower case, blanks
    as hyphens, punctuation other than hyphens and underscores dropped."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(path: pathlib.Path) -> set[str]:
    found = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        match = HEADING.match(line)
        if match:
            found.add(anchor(match.group(1)))
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    documents = [root / "README.md", root / "CHANGELOG.md", *sorted((root / "docs").rglob("*.md"))]
    problems = []
    for document in documents:
        for target in LINK.findall(document.read_text(encoding="utf-8")):
            if re.match(r"[a-z]+:", target):
                continue  # a web address
            path, _, fragment = target.partition("#")
            destination = (document.parent / path).resolve() if path else document
            where = document.relative_to(root)
            if not destination.exists():
                problems.append(f"{where}: {target} names no file")
            elif fragment and destination.is_file() and fragment not in anchors(destination):
                problems.append(f"{where}: {target} names no heading of {path or where}")
    for problem in problems:
        print(problem)
    print(f"{len(documents)} documents, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
