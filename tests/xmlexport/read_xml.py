#!/usr/bin/env python3
"""Reads an XML document with Python's own parsers, independent readers of the
export's output, and prints it as JSON: the declaration's attributes, and the
root element as {"tag": ..., "text": ..., "children": [...]} where text is the
element's character data up to its first child (what ElementTree calls text).

ElementTree's parser (expat) is strict: a document that is not well-formed
ends the program with status 1 and the parser's message.

Usage: read_xml.py FILE
"""
import json
import re
import sys
import xml.etree.ElementTree as ET


def element(node):
    return {
        "tag": node.tag,
        "text": node.text or "",
        "children": [element(child) for child in node],
    }


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    try:
        root = ET.fromstring(data)
    except Exception as e:  # any parser error: not well-formed
        print(f"not well-formed: {e}", file=sys.stderr)
        sys.exit(1)
    declaration = re.match(rb"<\?xml([^?]*)\?>", data)
    attributes = dict(re.findall(r'(\w+)="([^"]*)"', declaration.group(1).decode("ascii"))) if declaration else {}
    sys.stdout.write(json.dumps({"declaration": attributes, "root": element(root)}, ensure_ascii=True))


if __name__ == "__main__":
    main()
