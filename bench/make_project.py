#!/usr/bin/env python3
"""Writes a project of N Markdown documents twice: as a Quillory project and as
a minimal hugo site holding the same documents, for bench/export_bench.sh.

    make_project.py --docs 1000 --out /tmp/bench

creates
    /tmp/bench/project/   Quillory project: nested folders of Markdown
                          documents and an "images" folder of small PNGs
    /tmp/bench/hugo/      hugo site: the same documents below content/, the
                          same PNGs below static/images/, a few lines of layout

Documents sit in topic-XX/part-YY/ folders (some straight in topic-XX/), and
carry headings, paragraphs, lists, a table, fenced code blocks, one or two
images and relative links to other documents. The output is the same for the
same arguments (seeded random numbers), so runs can be compared.
"""

import argparse
import os
import random
import shutil
import struct
import sys
import zlib

DOCS_PER_FOLDER = 20
PARTS_PER_TOPIC = 5
IMAGE_COUNT = 24

WORDS = (
    "garden soil compost seed water light root leaf branch harvest season "
    "winter spring summer autumn frost rain sun shade bed path fence wall "
    "tool spade fork rake hoe barrow shed greenhouse tomato bean pea onion "
    "garlic potato carrot kale lettuce squash pumpkin apple pear plum cherry "
    "quickly slowly carefully often rarely always never early late gently "
    "plant sow prune mulch weed dig feed cover lift store dry cure sort"
).split()

CODE_SAMPLES = (
    ("python", "def water(beds, litres=2.5):\n"
               "    for bed in beds:\n"
               "        if bed.moisture < 0.3:\n"
               "            bed.add(litres)\n"
               "    return sum(b.moisture for b in beds) / len(beds)\n"),
    ("cpp", "int countSeedlings(const std::vector<Tray> &trays)\n"
            "{\n"
            "    int total = 0;\n"
            "    for (const Tray &tray : trays)\n"
            "        total += tray.alive();\n"
            "    return total;\n"
            "}\n"),
    ("bash", "for bed in beds/*; do\n"
             "  echo \"checking $bed\"\n"
             "  grep -c weed \"$bed\" || true\n"
             "done\n"),
    ("json", "{\n  \"bed\": \"north\",\n  \"crops\": [\"kale\", \"leek\"],\n  \"area\": 4.5\n}\n"),
)


def png_bytes(width, height, rgb):
    """A small solid-colour PNG with a darker diagonal, written by hand."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type: none
        for x in range(width):
            if x == y or x == width - 1 - y:
                rows.extend(c // 2 for c in rgb)
            else:
                rows.extend(rgb)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def sentence(rng, count):
    words = [rng.choice(WORDS) for _ in range(count)]
    text = " ".join(words)
    return text[0].upper() + text[1:] + "."


def paragraph(rng):
    parts = []
    for _ in range(rng.randint(3, 6)):
        words = [rng.choice(WORDS) for _ in range(rng.randint(6, 14))]
        roll = rng.random()
        if roll < 0.2:
            words[-2] = "*%s*" % words[-2]
        elif roll < 0.3:
            words[-2] = "**%s**" % words[-2]
        s = " ".join(words)
        s = s[0].upper() + s[1:] + "."
        if rng.random() < 0.15:
            s += " Keep `%s` in mind." % rng.choice(WORDS)
        parts.append(s)
    return " ".join(parts)


def document_paths(count):
    """Relative paths (without extension) of all documents, in a stable order."""
    paths = []
    index = 0
    folder = 0
    while index < count:
        topic = folder // (PARTS_PER_TOPIC + 1)
        part = folder % (PARTS_PER_TOPIC + 1)
        # Every topic holds some documents directly and the rest in parts.
        base = "topic-%02d" % topic if part == 0 else "topic-%02d/part-%02d" % (topic, part)
        for _ in range(DOCS_PER_FOLDER):
            if index >= count:
                break
            paths.append("%s/note-%04d" % (base, index))
            index += 1
        folder += 1
    return paths


def relative(from_doc, to_path):
    return os.path.relpath(to_path, os.path.dirname(from_doc) or ".")


def document_body(rng, path, index, paths):
    title = "Note %04d: %s %s" % (index, rng.choice(WORDS).capitalize(), rng.choice(WORDS))
    lines = ["# " + title, "", paragraph(rng), ""]
    for section in range(rng.randint(2, 4)):
        lines += ["## %s %d" % (rng.choice(WORDS).capitalize(), section + 1), "", paragraph(rng), ""]
        if section == 0:
            image = "images/plot-%02d.png" % rng.randrange(IMAGE_COUNT)
            lines += ["![%s plot](%s)" % (rng.choice(WORDS), relative(path, image)), ""]
        if section == 1:
            lang, code = rng.choice(CODE_SAMPLES)
            lines += ["```" + lang] + code.rstrip("\n").split("\n") + ["```", ""]
        if rng.random() < 0.5:
            lines += ["### Details", ""]
            lines += ["- " + sentence(rng, rng.randint(3, 8)) for _ in range(rng.randint(2, 5))]
            lines += [""]
        if rng.random() < 0.25:
            lines += ["| Bed | Crop | Rows |", "| --- | --- | ---: |"]
            lines += ["| %s | %s | %d |" % (rng.choice(WORDS), rng.choice(WORDS), rng.randint(1, 9))
                      for _ in range(3)]
            lines += [""]
    # Links: the neighbours in the same folder and one document elsewhere.
    targets = set()
    if index > 0:
        targets.add(paths[index - 1])
    if index + 1 < len(paths):
        targets.add(paths[index + 1])
    targets.add(paths[rng.randrange(len(paths))])
    targets.discard(path)
    lines += ["## See also", ""]
    for target in sorted(targets):
        lines.append("- [%s](%s.md)" % (os.path.basename(target), relative(path, target)))
    if rng.random() < 0.3:
        image = "images/plot-%02d.png" % rng.randrange(IMAGE_COUNT)
        lines += ["", "![second plot](%s)" % relative(path, image)]
    lines.append("")
    return title, "\n".join(lines)


HUGO_CONFIG = """baseURL = "https://bench.example.org/"
languageCode = "en"
title = "Export bench"
uglyURLs = true
disableKinds = ["taxonomy", "term"]
"""

HUGO_LAYOUTS = {
    "_default/baseof.html": """<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>{{ .Title }} - {{ .Site.Title }}</title></head>
<body>
<nav><a href="{{ "index.html" | relURL }}">{{ .Site.Title }}</a></nav>
<main>{{ block "main" . }}{{ end }}</main>
</body>
</html>
""",
    "_default/single.html": """{{ define "main" }}<article>{{ .Content }}</article>{{ end }}
""",
    "_default/list.html": """{{ define "main" }}<h1>{{ .Title }}</h1>
{{ .Content }}
<ul>{{ range .Pages }}<li><a href="{{ .RelPermalink }}">{{ .Title }}</a></li>{{ end }}</ul>
{{ end }}
""",
    # Links between documents name the Markdown files: point them at the pages.
    "_default/_markup/render-link.html": """{{- $url := .Destination -}}
{{- if and (not (strings.Contains $url "://")) (strings.HasSuffix $url ".md") -}}
{{- $url = printf "%s.html" (strings.TrimSuffix ".md" $url) -}}
{{- end -}}
<a href="{{ $url | safeURL }}">{{ .Text | safeHTML }}</a>
""",
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if isinstance(data, bytes) else {"encoding": "utf-8"})) as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--docs", type=int, default=1000, help="number of documents (default 1000)")
    parser.add_argument("--out", required=True, help="folder to write project/ and hugo/ into")
    parser.add_argument("--seed", type=int, default=13, help="random seed (default 13)")
    args = parser.parse_args()
    if args.docs < 1:
        parser.error("--docs must be at least 1")

    project = os.path.join(args.out, "project")
    site = os.path.join(args.out, "hugo")
    for folder in (project, site):
        if os.path.exists(folder):
            shutil.rmtree(folder)

    rng = random.Random(args.seed)
    for i in range(IMAGE_COUNT):
        data = png_bytes(24 + i % 8, 16 + i % 5, (40 + i * 9 % 200, 120 + i * 5 % 120, 60 + i * 13 % 180))
        name = "plot-%02d.png" % i
        write(os.path.join(project, "images", name), data)
        write(os.path.join(site, "static", "images", name), data)

    paths = document_paths(args.docs)
    total_bytes = 0
    for index, path in enumerate(paths):
        title, body = document_body(rng, path, index, paths)
        total_bytes += len(body.encode("utf-8"))
        write(os.path.join(project, path + ".md"), body)
        front = '+++\ntitle = "%s"\n+++\n\n' % title.replace('"', '\\"')
        write(os.path.join(site, "content", path + ".md"), front + body)

    # Every folder gets a list page on both sides.
    folders = {os.path.dirname(p) for p in paths}
    for folder in folders | {os.path.dirname(f) for f in folders if os.path.dirname(f)}:
        write(os.path.join(site, "content", folder, "_index.md"),
              '+++\ntitle = "%s"\n+++\n' % os.path.basename(folder))

    write(os.path.join(site, "config.toml"), HUGO_CONFIG)
    for name, text in HUGO_LAYOUTS.items():
        write(os.path.join(site, "layouts", name), text)

    print("documents=%d folders=%d images=%d markdown_bytes=%d" % (len(paths), len(folders), IMAGE_COUNT, total_bytes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
