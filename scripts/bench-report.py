#!/usr/bin/env python3
"""Prints Google Benchmark JSON results as ratios against a peer.

Usage: bench-report.py RESULT.json...

Benchmarks are named GROUP/SUBJECT[/ARGS...]. Within a group, every subject
is compared with the peer measured with the same ARGS in the same run: the
subject named "baseline", or the one a benchmark names in its label with
"peer=NAME" (state.SetLabel("peer=malloc")). The ratio is the subject's real
time divided by the peer's: 2.00x takes twice as long. When a benchmark ran
with repetitions, its median is used. User counters are printed beside.
"""
import json
import re
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time",
    "cpu_time", "time_unit", "label", "error_occurred", "error_message",
    "aggregate_name", "aggregate_unit", "big_o", "rms",
}


def format_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def format_counter(value):
    if abs(value) >= 1e6 or (value and abs(value) < 1e-3):
        return "%.3g" % value
    return "%.4g" % value


def runs_of(benchmarks):
    """One entry per run name, in the order run: the median when repeated."""
    order, chosen = [], {}
    for b in benchmarks:
        run = b.get("run_name", b["name"])
        if run not in chosen:
            order.append(run)
            chosen[run] = b
        elif b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            chosen[run] = b
    return [(run, chosen[run]) for run in order]


def report(path):
    with open(path) as f:
        data = json.load(f)
    context = data.get("context", {})
    print("== %s (%s CPUs, %s MHz, library %s)" % (
        context.get("executable", path), context.get("num_cpus", "?"),
        context.get("mhz_per_cpu", "?"), context.get("library_build_type", "?")))

    groups = {}
    for run, b in runs_of(data.get("benchmarks", [])):
        parts = run.split("/")
        if len(parts) < 2:
            group, subject, args = parts[0], parts[0], ""
        else:
            group, subject, args = parts[0], parts[1], "/".join(parts[2:])
        label = b.get("label", "")
        match = re.search(r"\bpeer=(\S+)", label)
        entry = {
            "subject": subject,
            "args": args,
            "peer": match.group(1) if match else "baseline",
            "error": b.get("error_message") if b.get("error_occurred") else None,
            "ns": b.get("real_time", 0.0) * TO_NS.get(b.get("time_unit", "ns"), 1.0),
            "counters": {k: v for k, v in b.items()
                         if k not in STANDARD_KEYS and isinstance(v, (int, float))},
        }
        groups.setdefault(group, []).append(entry)

    for group, entries in groups.items():
        print("%s" % group)
        by_key = {(e["subject"], e["args"]): e for e in entries}
        subjects = {e["subject"] for e in entries}
        width = max(len(e["subject"] + ("/" + e["args"] if e["args"] else "")) for e in entries)
        for e in entries:
            name = e["subject"] + ("/" + e["args"] if e["args"] else "")
            if e["error"]:
                print("  %-*s  error: %s" % (width, name, e["error"]))
                continue
            peer = by_key.get((e["peer"], e["args"]))
            if e["subject"] == e["peer"]:
                ratio = "peer"
            elif e["peer"] not in subjects:
                ratio = "" if e["peer"] == "baseline" else "no peer '%s'" % e["peer"]
            elif peer is None or peer["error"] or not peer["ns"]:
                ratio = "no peer '%s'" % e["peer"]
            else:
                ratio = "%.2fx %s" % (e["ns"] / peer["ns"], e["peer"])
            counters = "  ".join("%s=%s" % (k, format_counter(v)) for k, v in e["counters"].items())
            print("  %-*s  %10s  %-20s %s" % (width, name, format_ns(e["ns"]), ratio, counters))


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    for path in argv:
        report(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
