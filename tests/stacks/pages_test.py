#!/usr/bin/env python3
"""The stacks' pages (docs/stacks/) against the guide they lean on: each
page's links lead to a file of the source tree, and those into the guide
to one of its headings; each program a page names is there; the guide's
start-here table links every page; and its table of pages at the top
links each page once, with no call that the start-here rows linking that
page do not make (those rows' calls are checked by docs.start_here).
usage: pages_test.py SOURCE_DIR"""
import os
import re
import sys

source = sys.argv[1]
docs = os.path.join(source, "docs")
failures = 0


def fail(what):
    global failures
    print(f"FAIL: {what}")
    failures += 1


def anchors(path):
    """GitHub's anchors for a page's headings, outside its code blocks."""
    text = re.sub(r"^```.*?^```", "", open(path, encoding="utf-8").read(), flags=re.S | re.M)
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"^#+ (.*)$", text, re.M)}


guide = os.path.join(docs, "orientations.md")
guide_text = open(guide, encoding="utf-8").read()
start = guide_text[guide_text.index("| task | section |"):guide_text.index("\n## ")]
pages = sorted(name for name in os.listdir(os.path.join(docs, "stacks")) if name.endswith(".md"))
if not pages:
    fail("no pages in docs/stacks")
for name in pages:
    path = os.path.join(docs, "stacks", name)
    text = re.sub(r"^```.*?^```", "", open(path, encoding="utf-8").read(), flags=re.S | re.M)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        file, _, fragment = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.isfile(linked):
            fail(f"{name}: the link {target} leads to no file")
        elif fragment and fragment not in anchors(linked):
            fail(f"{name}: the link {target} names no heading of {file or name}")
    for program in set(re.findall(r"`(examples/stacks/[\w./-]+)`", text)):
        if not os.path.exists(os.path.join(source, program)):
            fail(f"{name}: names {program}, which is not there")
    if f"](stacks/{name})" not in start:
        fail(f"the guide's start-here table does not link stacks/{name}")
index = guide_text[guide_text.index("| your stack | its page |"):]
index = index[:index.index("\n\n")].split("\n")[2:]
listed = []
for row in index:
    page = re.search(r"\]\(stacks/([\w-]+\.md)\)", row)
    if not page:
        fail(f"the table of pages: a row links no page: {row}")
        continue
    listed.append(page.group(1))
    rows_for_page = [line for line in start.split("\n") if f"](stacks/{page.group(1)})" in line]
    for call in re.findall(r"`orvane_calculate\([^`]*\)`", row):
        if not any(call in line for line in rows_for_page):
            fail(f"the table of pages: {call} for {page.group(1)} is in no start-here row linking it")
if sorted(listed) != pages:
    fail(f"the table of pages lists {sorted(listed)}, not the pages {pages}")
if failures:
    sys.exit(1)
print(f"ok: {len(pages)} pages' links lead to the guide's headings, their programs are there")
