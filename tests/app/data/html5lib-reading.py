#!/usr/bin/env python3
# Reads preview pages with html5lib (Debian's python3-html5lib), a parser
# written apart from the preview's, and prints the reading of each page's
# document part in the read-back test's tokens.
#   html5lib-reading.py < PAGES
# Each line read is a page as a JSON string; each line printed is a JSON
# list of tokens: the nodes of the content element ("main.doc-content"),
# then those after it in its parent and after that parent in the body, one
# token per element start ("<" namespace name, its attributes sorted), end
# (">"), comment ("!" text, the page's marks, empty or "run", aside) and run
# of text ("#" text), attribute names in lower case.
import json
import sys

import html5lib
from html5lib.constants import tokenTypes

HTML = "http://www.w3.org/1999/xhtml"
SPACES = {HTML: "", "http://www.w3.org/2000/svg": "svg ", "http://www.w3.org/1998/Math/MathML": "math "}
PREFIXES = {"http://www.w3.org/1999/xlink": "xlink:", "http://www.w3.org/XML/1998/namespace": "xml:",
            "http://www.w3.org/2000/xmlns/": "xmlns:"}


def split(tag):
    if tag.startswith("{"):
        space, _, local = tag[1:].partition("}")
        return space, local
    return "", tag


def attribute_name(key):
    space, local = split(key)
    if space == "http://www.w3.org/2000/xmlns/" and local == "xmlns":
        return "xmlns"
    return (PREFIXES.get(space, "") + local).lower()


def is_comment(node):
    return not isinstance(node.tag, str)


class DroppingFirstLineBreak:
    """The tokens of html5lib's tokenizer, the line break right after a pre,
    listing or textarea start tag left out wherever the start tag is read
    (html5lib leaves it out only where the body's own rules read the next
    token: not in a table's cell or caption)."""

    def __init__(self, tokenizer, parser):
        object.__setattr__(self, "_tokenizer", tokenizer)
        object.__setattr__(self, "_parser", parser)

    def __getattr__(self, name):
        return getattr(self._tokenizer, name)

    def __setattr__(self, name, value):
        setattr(self._tokenizer, name, value)

    def __iter__(self):
        characters = (tokenTypes["Characters"], tokenTypes["SpaceCharacters"])
        drop = False
        for token in self._tokenizer:
            if drop and token["type"] in characters and token["data"].startswith("\n"):
                token = dict(token, data=token["data"][1:])
                if not token["data"]:
                    drop = False
                    continue
            drop = False
            yield token
            if token["type"] == tokenTypes["StartTag"] and token["name"] in ("pre", "listing", "textarea"):
                tree = self._parser.tree
                node = tree.openElements[-1] if tree.openElements else None
                drop = (node is not None and node.namespace in (None, HTML) and node.name == token["name"]
                        and not node.hasContent())
                # Its own way of leaving the line break out, undone.
                body = self._parser.phases["inBody"]
                body.processSpaceCharacters = body.processSpaceCharactersNonPre


PATCHED = set()


def formatting_end_out_of_scope_ignored(body):
    """The end of a formatting element that is open but not in scope (below
    a MathML text element, say) is ignored: html5lib ends it as any other
    end tag, by its name alone, closing what stands between."""
    phase = type(body)
    if phase in PATCHED:
        return
    PATCHED.add(phase)
    adoption = phase.endTagFormatting

    def ending(self, token):
        element = self.tree.elementInActiveFormattingElements(token["name"])
        if element and element in self.tree.openElements and not self.tree.elementInScope(element.name):
            self.parser.parseError("adoption-agency-4.4", {"name": token["name"]})
            return
        return adoption(self, token)

    phase.endTagFormatting = ending
    handlers = phase.__dict__["endTagHandler"]
    for name, handler in list(dict.items(handlers)):
        if handler is adoption:
            dict.__setitem__(handlers, name, ending)


class Parser(html5lib.HTMLParser):
    def mainLoop(self):
        self.tokenizer = DroppingFirstLineBreak(self.tokenizer, self)
        formatting_end_out_of_scope_ignored(self.phases["inBody"])
        super().mainLoop()


def reading(page):
    parser = Parser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=True)
    document = parser.parse(page)
    parents = {child: parent for parent in document.iter() for child in parent}
    main = None
    for element in document.iter("{%s}main" % HTML):
        if "doc-content" in element.get("class", "").split():
            main = element
            break
    if main is None:
        return ["no content element"]
    tokens = []

    def text(value):
        if not value:
            return
        if tokens and tokens[-1].startswith("#"):
            tokens[-1] += value
        else:
            tokens.append("#" + value)

    # Each entry an element with its tail (True) or without (False), a
    # text, or an end.
    roots = [("text", main.text)] + [("node", child) for child in main]
    wrapper = parents.get(main)
    for holder in (main, wrapper):
        parent = parents.get(holder) if holder is not None else None
        if parent is None:
            continue
        roots.append(("text", holder.tail))
        children = list(parent)
        roots.extend(("node", child) for child in children[children.index(holder) + 1:])
    pending = list(reversed(roots))
    while pending:
        kind, item = pending.pop()
        if kind == "text":
            text(item)
            continue
        if kind == "end":
            tokens.append(">")
            continue
        if is_comment(item):
            if item.text not in ("", "run", None):
                tokens.append("!" + item.text)
            pending.append(("text", item.tail))
            continue
        space, local = split(item.tag)
        names = sorted(attribute_name(key) + "=" + value for key, value in item.attrib.items())
        tokens.append("<" + SPACES.get(space, space + " ") + local + (" " + " ".join(names) if names else ""))
        pending.append(("text", item.tail))
        pending.append(("end", None))
        for child in reversed(list(item)):
            pending.append(("node", child))
        pending.append(("text", item.text))
    return tokens


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        sys.stdout.write(json.dumps(reading(json.loads(line))) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
