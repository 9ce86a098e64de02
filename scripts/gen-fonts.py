#!/usr/bin/env python3
"""Converts the editor font's WOFF files to OpenType for the compiled-in
collection (":/fonts/<name>.otf") and writes the .qrc that lists them.

    gen-fonts.py WOFF_DIR OUTPUT_DIR NAME...
"""
import os
import sys

from fontTools.ttLib import TTFont


def main():
    if len(sys.argv) < 4:
        sys.stderr.write("usage: gen-fonts.py WOFF_DIR OUTPUT_DIR NAME...\n")
        sys.exit(1)
    source, out = sys.argv[1], sys.argv[2]
    names = sys.argv[3:]
    folder = os.path.join(out, "fonts")
    os.makedirs(folder, exist_ok=True)
    for name in names:
        font = TTFont(os.path.join(source, name + ".woff"))
        font.flavor = None
        font.save(os.path.join(folder, name + ".otf"))
    entries = "".join("  <file>fonts/%s.otf</file>\n" % name for name in names)
    with open(os.path.join(out, "fonts.qrc"), "w", encoding="utf-8") as handle:
        handle.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource>\n%s</qresource>\n</RCC>\n' % entries)


if __name__ == "__main__":
    main()
