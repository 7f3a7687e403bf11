#!/usr/bin/env python3
"""Reads a delimited text file with Python's csv module, an independent reader,
and prints its rows as a JSON array of arrays of strings.

Usage: read_csv.py FILE DELIMITER [ENCODING]   (ENCODING defaults to cp1252)
"""
import csv
import json
import sys


def main():
    path, delimiter = sys.argv[1], sys.argv[2]
    encoding = sys.argv[3] if len(sys.argv) > 3 else "cp1252"
    with open(path, newline="", encoding=encoding) as f:
        # strict: a quotation mark out of place is an error, not a guess.
        rows = list(csv.reader(f, delimiter=delimiter, strict=True))
    json.dump(rows, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
