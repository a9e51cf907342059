"""What the viewer's benchmarks share: commands run in turn, and their table
written into docs/performance.md between its markers."""


def interleaved(commands, runs, measure):
    """measure(words) of each of 'commands' (name: words), 'runs' times each,
    interleaved, so that a drift of the machine's speed favours none: the
    results by name."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, words in commands.items():
            results[name].append(measure(words))
    return results


def write_between_markers(doc_path, lines):
    """Puts 'lines', which begin with the begin marker and end with the end
    marker, in place of what the document holds from the one to the other,
    and prints them."""
    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    start, end = doc.index(lines[0]), doc.index(lines[-1]) + len(lines[-1])
    with open(doc_path, "w", encoding="utf-8") as f:
        f.write(doc[:start] + "\n".join(lines) + doc[end:])
    print("\n".join(lines))
