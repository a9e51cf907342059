#!/usr/bin/env python3
"""Turns the benchmark's JSON output into the results part of
docs/performance.md and the data for its plot.

usage: report.py RESULTS.json PERFORMANCE.md PLOT_DATA.dat STRIPPED_SIZE_BYTES REPETITIONS
"""
import json
import re
import sys

BEGIN = "<!-- results:begin -->"
END = "<!-- results:end -->"


def medians(results):
    """Median real time (ns) and items per second, by benchmark name."""
    out = {}
    for b in results["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        out[name] = (b["real_time"], b.get("items_per_second", 0.0))
    return out


def main() -> None:
    results_path, doc_path, data_path, stripped, repetitions = sys.argv[1:6]
    with open(results_path, encoding="utf-8") as f:
        results = json.load(f)
    m = medians(results)
    ctx = results["context"]

    lines = [BEGIN, ""]
    lines.append(
        f"Measured on {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz; "
        f"medians of {repetitions} repetitions. "
        f"The stripped library is {int(stripped)} bytes."
    )
    lines += [
        "",
        "| arguments | library (ns) | floor (ns) | contract floor (ns) "
        "| library/floor | library/contract floor |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for name in sorted(k[len("library/"):] for k in m if k.startswith("library/")):
        lib = m[f"library/{name}"][0]
        floor = m[f"floor/{name}"][0]
        contract = m[f"contract_floor/{name}"][0]
        lines.append(
            f"| {name.replace('_', ' ')} | {lib:.0f} | {floor:.0f} | {contract:.0f} "
            f"| {lib / floor:.3f} | {lib / contract:.3f} |"
        )

    threads = {}
    for key, (_, rate) in m.items():
        hit = re.fullmatch(r"threads/(library|floor)/real_time/threads:(\d+)", key)
        if hit:
            threads.setdefault(int(hit.group(2)), {})[hit.group(1)] = rate
    counts = sorted(threads)
    lines += [
        "",
        "| threads | library (calls/s) | floor (calls/s) | library efficiency | floor efficiency |",
        "|---:|---:|---:|---:|---:|",
    ]
    base = threads[counts[0]]
    with open(data_path, "w", encoding="utf-8") as data:
        data.write("# threads library_calls_per_s floor_calls_per_s\n")
        for n in counts:
            lib, floor = threads[n]["library"], threads[n]["floor"]
            eff_lib = lib / (base["library"] * n)
            eff_floor = floor / (base["floor"] * n)
            lines.append(
                f"| {n} | {lib / 1e6:.2f} M | {floor / 1e6:.2f} M | {eff_lib:.0%} | {eff_floor:.0%} |"
            )
            data.write(f"{n} {lib:.0f} {floor:.0f}\n")
    lines += ["", "![Calls per second against threads](performance.svg)", "", END]

    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    start, stop = doc.index(BEGIN), doc.index(END) + len(END)
    with open(doc_path, "w", encoding="utf-8") as f:
        f.write(doc[:start] + "\n".join(lines) + doc[stop:])


if __name__ == "__main__":
    main()
