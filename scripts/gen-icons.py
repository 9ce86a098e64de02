#!/usr/bin/env python3
"""Builds the compiled-in icon collection from the mapping file.

Every line of the mapping file names one icon of the application and where it
comes from:

    name        source            [option=value ...]

name     the icon's name; "x" becomes ":/icons/x.svg", a name with a suffix is
         used as it is (":/icons/cursor_ibeam.png"), a name starting with "/"
         is a resource path of its own ("/images/tile.svg").
source   a Bootstrap icon ("folder"), one of our own files ("own:logo.svg",
         from the folder beside the mapping file) or a drawn cursor picture
         ("cursor:ibeam", "cursor:crosshair").
options  color=#rrggbb   the colour written for "currentColor" (default black;
                         the application recolours plain fills at paint time)
         size=N          width and height of the drawing (default 16)
         rotate=DEG      the drawing turned about its centre
         badge=ICON      a small second icon in the lower right corner; given
                         twice, the two badges stack on the right side
         scale2x=1       (cursors) also writes the double-density variant

Writes the files and a .qrc listing them into the output folder.

    gen-icons.py MAPPING BOOTSTRAP_SVG_DIR OUTPUT_DIR
"""
import os
import re
import sys
from xml.sax.saxutils import escape

ROOT_RE = re.compile(r"<svg\b[^>]*>(.*)</svg>", re.S)
VIEWBOX = 16.0


def fail(message):
    sys.stderr.write("gen-icons: %s\n" % message)
    sys.exit(1)


def read_mapping(path):
    entries = []
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            # Whole-line comments only: colours hold "#" too.
            line = "" if raw.lstrip().startswith("#") else raw.strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) < 2:
                fail("%s:%d: a name and a source are needed" % (path, number))
            options = {}
            badges = []
            for item in parts[2:]:
                if "=" not in item:
                    fail("%s:%d: option without value: %s" % (path, number, item))
                key, value = item.split("=", 1)
                if key == "badge":
                    badges.append(value)
                elif key in ("color", "size", "rotate", "scale2x"):
                    options[key] = value
                else:
                    fail("%s:%d: unknown option %s" % (path, number, key))
            options["badges"] = badges
            entries.append((parts[0], parts[1], options, number))
    return entries


def resource_path(name):
    if name.startswith("/"):
        return name.lstrip("/")
    if "." in os.path.basename(name):
        return "icons/" + name
    return "icons/" + name + ".svg"


def bootstrap_inner(bootstrap_dir, icon):
    path = os.path.join(bootstrap_dir, icon + ".svg")
    if not os.path.isfile(path):
        fail("no Bootstrap icon named %s (%s)" % (icon, path))
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    match = ROOT_RE.search(text)
    if not match or "currentColor" in match.group(1):
        fail("unexpected layout of %s" % path)
    return match.group(1).strip()


def compose_svg(bootstrap_dir, source, options):
    inner = bootstrap_inner(bootstrap_dir, source)
    badges = options["badges"]
    if len(badges) == 1:
        inner = ('<g transform="scale(0.75)">%s</g>'
                 '<g transform="translate(7 7) scale(0.5625)">%s</g>'
                 % (inner, bootstrap_inner(bootstrap_dir, badges[0])))
    elif len(badges) == 2:
        inner = ('<g transform="translate(0 2.5) scale(0.6875)">%s</g>'
                 '<g transform="translate(9 0) scale(0.4375)">%s</g>'
                 '<g transform="translate(9 9) scale(0.4375)">%s</g>'
                 % (inner, bootstrap_inner(bootstrap_dir, badges[0]),
                    bootstrap_inner(bootstrap_dir, badges[1])))
    elif badges:
        fail("at most two badges per icon")
    if "rotate" in options:
        inner = '<g transform="rotate(%s 8 8)">%s</g>' % (float(options["rotate"]), inner)
    size = int(options.get("size", "16"))
    color = options.get("color", "#000000")
    if not re.fullmatch(r"#[0-9a-fA-F]{6}", color):
        fail("colour must be #rrggbb: %s" % color)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" fill="%s" '
            'viewBox="0 0 16 16">\n%s\n</svg>\n' % (size, size, color.lower(), inner))


def draw_cursor(kind, size):
    from PIL import Image, ImageDraw

    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    unit = size / 32.0
    centre = size / 2.0
    white, black = (255, 255, 255, 255), (0, 0, 0, 255)

    def box(x0, y0, x1, y1, colour):
        draw.rectangle([round(x0), round(y0), round(x1) - 1, round(y1) - 1], fill=colour)

    if kind == "ibeam":
        # A white outline under the black beam keeps it visible on dark text.
        for grow, colour in ((1, white), (0, black)):
            g = grow * unit
            box(centre - unit - g, 8 * unit - g, centre + unit + g, 24 * unit + g, colour)
            box(centre - 4 * unit - g, 7 * unit - g, centre + 4 * unit + g, 9 * unit + g, colour)
            box(centre - 4 * unit - g, 23 * unit - g, centre + 4 * unit + g, 25 * unit + g, colour)
    elif kind == "crosshair":
        for grow, colour in ((1, white), (0, black)):
            g = grow * unit
            box(centre - unit - g, 2 * unit - g, centre + unit + g, 13 * unit + g, colour)
            box(centre - unit - g, 19 * unit - g, centre + unit + g, 30 * unit + g, colour)
            box(2 * unit - g, centre - unit - g, 13 * unit + g, centre + unit + g, colour)
            box(19 * unit - g, centre - unit - g, 30 * unit + g, centre + unit + g, colour)
    else:
        fail("unknown cursor %s" % kind)
    return image


def main():
    if len(sys.argv) != 4:
        fail("usage: gen-icons.py MAPPING BOOTSTRAP_SVG_DIR OUTPUT_DIR")
    mapping, bootstrap_dir, output_dir = sys.argv[1:]
    own_dir = os.path.join(os.path.dirname(os.path.abspath(mapping)), "own")
    entries = read_mapping(mapping)
    written = []
    seen = set()
    for name, source, options, number in entries:
        path = resource_path(name)
        if path in seen:
            fail("%s:%d: %s is mapped twice" % (mapping, number, name))
        seen.add(path)
        target = os.path.join(output_dir, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if source.startswith("own:"):
            with open(os.path.join(own_dir, source[4:]), "rb") as handle:
                data = handle.read()
            with open(target, "wb") as handle:
                handle.write(data)
        elif source.startswith("cursor:"):
            size = int(options.get("size", "32"))
            draw_cursor(source[7:], size).save(target)
            if options.get("scale2x") == "1":
                stem, suffix = os.path.splitext(path)
                double = stem + "@2x" + suffix
                draw_cursor(source[7:], size * 2).save(os.path.join(output_dir, double))
                written.append(double)
        else:
            with open(target, "w", encoding="utf-8") as handle:
                handle.write(compose_svg(bootstrap_dir, source, options))
        written.append(path)

    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', "<qresource>"]
    qrc += ['  <file>%s</file>' % escape(path) for path in sorted(written)]
    qrc += ["</qresource>", "</RCC>", ""]
    qrc_path = os.path.join(output_dir, "icons.qrc")
    text = "\n".join(qrc)
    old = None
    if os.path.exists(qrc_path):
        with open(qrc_path, encoding="utf-8") as handle:
            old = handle.read()
    if old != text:
        with open(qrc_path, "w", encoding="utf-8") as handle:
            handle.write(text)


if __name__ == "__main__":
    main()
