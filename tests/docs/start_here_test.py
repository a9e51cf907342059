#!/usr/bin/env python3
"""The guide's start-here table against the rest of the page. Each row's
links must lead to a heading of the page; its column, if it names one, must
be a column of a table of the page keyed by EXIF value, and its answer must
be what that table says for EXIF 6: the same call for a call column, the
cell's value for another vocabulary's column. Every call an answer makes
must be the EXIF table's call for 6 in the reading the answer names beside
it (or in the row's column), whatever other column the row names. Every function or name the
answer quotes must be defined in a recipe of the page, every piece of
ctypes code it quotes must be in examples/python_caller.py, and every
thumbnailer's entry it names must show every input it is offered upright
in the page's thumbnailers table. Tables and columns
are found by their header text, never by position.
usage: start_here_test.py [--plant-thumbnailer ENTRY] GUIDE PYTHON_CALLER
With --plant-thumbnailer, the start-here table's answers name ENTRY where
they name the viewer's entry: a control, which must fail for an entry that
shows some input wrong."""
import re
import sys

planted = sys.argv[2] if sys.argv[1] == "--plant-thumbnailer" else None
text = open(sys.argv[-2], encoding="utf-8").read()
# The Python caller that the guide's Python answer quotes; the example's own
# test runs it.
python_caller = open(sys.argv[-1], encoding="utf-8").read()
lines = text.split("\n")
if planted:
    at = lines.index("| task | section | column | answer (EXIF 6) |") + 2
    while lines[at].startswith("|"):
        lines[at] = lines[at].replace("`orvane-view.thumbnailer`", f"`{planted}`")
        at += 1
    text = "\n".join(lines)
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
exif = [t for t in all_tables if t[0][:2] == ["EXIF", "row 0 is at the"]]
if len(exif) != 1:
    fail(f"{len(exif)} EXIF tables")
    sys.exit(1)
exif_header, exif_rows = exif[0]
exif_six = next((r for r in exif_rows if r[0] == "6"), None)
if exif_six is None:
    fail("the EXIF table has no row for 6")
    sys.exit(1)
# The EXIF table's call columns ("points, y down"...): those whose cell for 6
# is a call.
call_columns = [h for h, c in zip(exif_header, exif_six) if re.match(r"^`(?:--mirror )?-?\d+`$", c)]
if not call_columns:
    fail("the EXIF table has no call columns")
# A call as the answers write it, the text helpers' included.
any_call = re.compile(r"\b(?:orvane_calculate|calculate_in_c_locale)\(")
plain_call = re.compile(r"\b(?:orvane_calculate|calculate_in_c_locale)"
                        r"\(0, (-?\d+), (\d+), false, false, 1, 1[,)]")


def check_calls(task, column, answer):
    """Every call in an answer is the EXIF table's call for 6 in the reading
    the answer names beside it, or in the row's column if that is a reading.
    A call with no reading to check it against fails."""
    named = [(m.start(), r) for r in call_columns for m in re.finditer(re.escape(r), answer)]
    calls = list(any_call.finditer(answer))
    for found in calls:
        call = plain_call.match(answer, found.start())
        if call is None:
            fail(f"{task}: '{answer[found.start():found.start() + 60]}' is not a call of the "
                 "form (0, D, M, false, false, 1, 1)")
            continue
        if named:
            reading = min(named, key=lambda n: abs(n[0] - found.start()))[1]
        elif column in call_columns:
            reading = column
        else:
            fail(f"{task}: the call '{call[0]}' names no column of the EXIF table")
            continue
        cell = exif_six[exif_header.index(reading)].strip("`").split()
        want = (int(cell[-1]), 1 if cell[0] == "--mirror" else 0)
        if (int(call[1]), int(call[2])) != want:
            fail(f"{task}: '{call[0]}' for {reading}, where the EXIF table's call for 6 is "
                 f"{' '.join(cell)}")
thumbnailers = [t for t in all_tables if t[0][:2] == ["thumbnailer", "file"]]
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
    check_calls(task, column, answer)
    # Python an answer quotes is the example's, word for word.
    for code in re.findall(r"`([^`]*\b(?:ctypes|libc)\.[^`]*)`", answer):
        if code not in python_caller:
            fail(f"{task}: '{code}' is not in examples/python_caller.py")
    for entry in re.findall(r"`([\w.-]+\.thumbnailer)`", answer):
        found = [r for h, t in thumbnailers for r in t if r[1] == f"`{entry}`"]
        if not found:
            fail(f"{task}: no row for {entry} in a thumbnailers table")
        for r in found:
            if any(not re.fullmatch(r"(\d+)/\1", c) and not c.startswith("not offered")
                   for c in r[2:]):
                fail(f"{task}: {entry} does not show every input upright: {' | '.join(r[2:])}")
    for name in re.findall(r"`([A-Za-z_]\w*)[(\[]", answer):
        if name != "orvane_calculate" and not re.search(
                rf"(?:function|const|static [\w *]+?\*?)\s*\b{name}\b\s*[(=]", recipes):
            fail(f"{task}: '{name}' is defined in no recipe of the page")
if not rows:
    fail("the start-here table has no rows")
if failures == 0:
    print(f"ok: the start-here table's {len(rows)} rows lead to the page's sections and answers")
sys.exit(1 if failures else 0)
