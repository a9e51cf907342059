#!/usr/bin/env python3
"""The guide's start-here table against the rest of the page. Each row's
links must lead to a heading of the page; its column, if it names one, must
be a column of a table of the page keyed by EXIF value, and its answer must
be what that table says for EXIF 6: the same call for a call column, the
cell's value for another vocabulary's column. Every function or name the
answer quotes must be defined in a recipe of the page. Tables and columns
are found by their header text, never by position.
usage: start_here_test.py GUIDE"""
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read()
lines = text.split("\n")
failures = 0


def fail(what):
    global failures
    print(f"FAIL: {what}")
    failures += 1


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def tables():
    """Each table of the page as (header, rows)."""
    found, at = [], 0
    while at < len(lines):
        if lines[at].startswith("|") and at + 1 < len(lines) and lines[at + 1].startswith("|---"):
            header, rows, at = cells(lines[at]), [], at + 2
            while at < len(lines) and lines[at].startswith("|"):
                rows.append(cells(lines[at]))
                at += 1
            found.append((header, rows))
        else:
            at += 1
    return found


def anchor(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


anchors = {anchor(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}
recipes = "\n".join(re.findall(r"<!-- recipe: [^ ]+ -->\n```[a-z]*\n(.*?)\n```", text, re.S))
all_tables = tables()
start = [t for t in all_tables if t[0][:2] == ["task", "section"]]
if len(start) != 1:
    fail(f"{len(start)} start-here tables")
    sys.exit(1)
header, rows = start[0]
column_at, answer_at = header.index("column"), header.index("answer (EXIF 6)")
# The same EXIF 6 call as a table's cell: `90`, `--mirror 270`.
call_cell = re.compile(r"^`(?:--mirror )?-?\d+`$")
for row in rows:
    task, column, answer = row[0], row[column_at], row[answer_at]
    for link in re.findall(r"\]\(#([^)]+)\)", " ".join(row)):
        if link not in anchors:
            fail(f"{task}: no heading for #{link}")
    if column:
        keyed = [(h, r) for h, r in all_tables if h[0] == "EXIF" and column in h]
        if not keyed:
            fail(f"{task}: no table keyed by EXIF has a column '{column}'")
        for h, r in keyed:
            six = next((c for c in r if c[0] == "6"), None)
            if six is None:
                fail(f"{task}: a table with '{column}' has no row for 6")
                continue
            cell = six[h.index(column)]
            if call_cell.match(cell):
                words = cell.strip("`").split()
                want = (int(words[-1]), 1 if words[0] == "--mirror" else 0)
                call = re.search(r"orvane_calculate\(0, (-?\d+), (\d+), false, false, 1, 1\)",
                                 answer)
                if call is None or (int(call[1]), int(call[2])) != want:
                    fail(f"{task}: answer '{answer}', the '{column}' column says {cell}")
                # The EXIF table's calls are for the stored pixels; on a
                # decoder's turned picture they turn it twice.
                if "stored" not in answer:
                    fail(f"{task}: answer '{answer}' does not say the call is for the stored pixels")
            elif cell not in answer.replace("`", "").replace("DRM_MODE_", ""):
                fail(f"{task}: answer '{answer}' does not say '{cell}' of the '{column}' column")
    for name in re.findall(r"`([A-Za-z_]\w*)[(\[]", answer):
        if name != "orvane_calculate" and not re.search(
                rf"(?:function|const|static [\w *]+?\*?)\s*\b{name}\b\s*[(=]", recipes):
            fail(f"{task}: '{name}' is defined in no recipe of the page")
if not rows:
    fail("the start-here table has no rows")
if failures == 0:
    print(f"ok: the start-here table's {len(rows)} rows lead to the page's sections and answers")
sys.exit(1 if failures else 0)
