#!/usr/bin/env python3
"""Every link and picture of the guide leads somewhere, from where it lies.

The guide is parsed by cmark-gfm (GitHub's Markdown, tables on), not by
pattern matching, so that code blocks, which hold no links, stay out. A
relative destination must name a file beside the guide, as installed or in
the source tree; one into the guide (#...) must name one of its headings,
as GitHub spells a heading's anchor. Destinations with a scheme (https:,
mailto:) lead to other sites and are not followed.

usage: guide_links.py [--named] CMARK_GFM GUIDE
Prints one line per fault and exits 1 if there is any; with --named, prints
instead the files the guide names, relative to its folder, one a line.
"""

import os
import re
import subprocess
import sys
import urllib.parse
import xml.etree.ElementTree as ET

NS = "{http://commonmark.org/xml/1.0}"


def plain_text(node):
    """A heading's text as a reader sees it: text and code, no markup."""
    pieces = []
    for child in node.iter():
        if child.tag in (NS + "text", NS + "code") and child.text:
            pieces.append(child.text)
    return "".join(pieces)


def anchor(text, seen):
    """GitHub's anchor for a heading: lower case, punctuation dropped,
    spaces to hyphens, a repeated one numbered."""
    slug = re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")
    count = seen.get(slug, 0)
    seen[slug] = count + 1
    return slug if count == 0 else f"{slug}-{count}"


def html_destinations(node):
    """src and href of raw HTML (an <img> in the text), which cmark leaves
    as it is."""
    return re.findall(r'\b(?:src|href)\s*=\s*"([^"]*)"', node.text or "")


def main():
    args = sys.argv[1:]
    named_only = args[:1] == ["--named"]
    if named_only:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    cmark, guide = args
    xml = subprocess.run(
        [cmark, "-e", "table", "-t", "xml", guide],
        check=True,
        capture_output=True,
        env=dict(os.environ, LC_ALL="C"),
    ).stdout
    root = ET.fromstring(xml)
    folder = os.path.dirname(os.path.abspath(guide))

    seen = {}
    anchors = {anchor(plain_text(h), seen) for h in root.iter(NS + "heading")}

    named = []  # (kind, destination)
    for node in root.iter():
        if node.tag == NS + "link":
            named.append(("link", node.get("destination")))
        elif node.tag == NS + "image":
            named.append(("picture", node.get("destination")))
        elif node.tag in (NS + "html_block", NS + "html_inline"):
            named.extend(("html", d) for d in html_destinations(node))

    faults = []
    files = set()
    inner = 0
    for kind, destination in named:
        if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", destination):
            continue
        path, _, fragment = destination.partition("#")
        if not path:
            inner += 1
            if fragment not in anchors:
                faults.append(f"{kind} {destination}: no heading has that anchor")
            continue
        target = os.path.normpath(os.path.join(folder, urllib.parse.unquote(path)))
        files.add(os.path.relpath(target, folder))
        if not os.path.isfile(target):
            faults.append(f"{kind} {destination}: no file {target}")
    if named_only:
        print("\n".join(sorted(files)))
        return
    for fault in faults:
        print(f"FAIL: {guide}: {fault}")
    print(
        f"{os.path.basename(guide)}: {len(files)} files named ({', '.join(sorted(files))}), "
        f"{inner} links to its own headings, {len(faults)} leading nowhere"
    )
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
