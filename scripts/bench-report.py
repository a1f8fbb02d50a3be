#!/usr/bin/env python3
"""Prints Google Benchmark JSON results as ratios against a peer, and the goals.

Usage: bench-report.py [--svg CHART.svg] RESULT.json...

Benchmarks are named GROUP/SUBJECT[/ARGS...]. Within a group, every subject
is compared with the peer measured with the same ARGS in the same run: the
subject named "baseline", or the one a benchmark names in its label with
"peer=NAME" (state.SetLabel("peer=malloc")). The ratio is the subject's real
time divided by the peer's: 2.00x takes twice as long. When a benchmark ran
with repetitions, its median is used. User counters are printed beside.

A label may also state a goal: "goal=0.33" (the ratio at most 0.33) or
"goal=p99_us<50" (the counter p99_us below 50; "<=" also works). After the
results, every goal is printed with what was measured and whether it holds,
then one line of how many hold. With --svg, the same table is drawn as a bar
chart. A goal missed is reported, never an error: the exit status is 0 unless
the arguments are wrong.
"""
import html
import json
import re
import signal
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time",
    "cpu_time", "time_unit", "label", "error_occurred", "error_message",
    "aggregate_name", "aggregate_unit", "big_o", "rms",
}
GOAL = re.compile(r"\bgoal=(?:([A-Za-z_][A-Za-z0-9_]*)(<=|<))?([0-9]*\.?[0-9]+)")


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
    """One entry per run name, in the order the program defines them (the
    order run, unless repetitions were interleaved at random): the median
    when repeated."""
    order, chosen = [], {}
    for b in benchmarks:
        run = b.get("run_name", b["name"])
        if run not in chosen:
            order.append(run)
            chosen[run] = b
        elif b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            chosen[run] = b
    defined = {run: (chosen[run].get("family_index", i), chosen[run].get("per_family_instance_index", 0))
               for i, run in enumerate(order)}
    order.sort(key=lambda run: defined[run])
    return [(run, chosen[run]) for run in order]


def load(path):
    """The parsed JSON, or None when the file holds nothing (no benchmark selected)."""
    with open(path) as f:
        text = f.read()
    if not text.strip():
        return None
    try:
        return json.loads(text)
    except ValueError as e:
        print("== %s: not benchmark output (%s)" % (path, e))
        return None


def parse_goal(label):
    """(counter or None, operator, limit) from a label, or None."""
    match = GOAL.search(label)
    if not match:
        return None
    return (match.group(1), match.group(2) or "<=", float(match.group(3)))


def report(path, goals):
    data = load(path)
    if data is None or not data.get("benchmarks"):
        return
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
            "goal": parse_goal(label),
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
            value = None  # the ratio, when there is one
            if e["error"]:
                print("  %-*s  error: %s" % (width, name, e["error"]))
                ratio = "error: %s" % e["error"]
            else:
                peer = by_key.get((e["peer"], e["args"]))
                if e["subject"] == e["peer"]:
                    ratio = "peer"
                elif e["peer"] not in subjects:
                    ratio = "" if e["peer"] == "baseline" else "no peer '%s'" % e["peer"]
                elif peer is None or peer["error"] or not peer["ns"]:
                    ratio = "no peer '%s'" % e["peer"]
                else:
                    value = e["ns"] / peer["ns"]
                    ratio = "%.2fx %s" % (value, e["peer"])
                counters = "  ".join("%s=%s" % (k, format_counter(v)) for k, v in e["counters"].items())
                print("  %-*s  %10s  %-20s %s" % (width, name, format_ns(e["ns"]), ratio, counters))
            if e["goal"] is not None:
                goals.append(goal_row(group + "/" + short_name(name), e, value, ratio))


def short_name(name):
    """name without the suffixes Google Benchmark adds for its own settings."""
    kept = [p for p in name.split("/")
            if p not in ("real_time", "manual_time")
            and not p.startswith(("min_time:", "iterations:", "repeats:"))]
    return "/".join(kept)


def goal_row(name, entry, ratio_value, ratio_text):
    """One line of the goal table: what was measured against what was asked."""
    counter, operator, limit = entry["goal"]
    row = {"name": name, "operator": operator, "limit": limit, "counter": counter}
    if entry["error"]:
        row.update(value=None, measured="error", holds=False)
        return row
    if counter is None:
        row["unit"] = "x " + entry["peer"]
        value = ratio_value
        measured = "%.2fx" % value if value is not None else ratio_text or "no peer"
    else:
        row["unit"] = counter
        value = entry["counters"].get(counter)
        measured = format_counter(value) if value is not None else "no counter '%s'" % counter
    holds = value is not None and (value < limit if operator == "<" else value <= limit)
    row.update(value=value, measured=measured, holds=holds)
    return row


def goal_text(row):
    if row["counter"] is None:
        return "%s %gx %s" % (row["operator"], row["limit"], row["unit"][2:])
    return "%s %s %g" % (row["counter"], row["operator"], row["limit"])


def print_goals(goals):
    if not goals:
        return
    print("== goals")
    width = max(len(g["name"]) for g in goals)
    for g in goals:
        print("  %-*s  %-10s goal %-24s %s" % (
            width, g["name"], g["measured"], goal_text(g), "holds" if g["holds"] else "MISSED"))
    held = sum(1 for g in goals if g["holds"])
    missed = [g["name"] for g in goals if not g["holds"]]
    print("%d of %d goals held%s" % (held, len(goals), "; missed: " + ", ".join(missed) if missed else ""))


def write_svg(path, goals):
    """A horizontal bar per goal: the value measured, the goal as a line.

    Each row has its own scale (ratios and counters differ by orders of
    magnitude): the longer of the value and the goal spans 80% of the bar area,
    so a bar right of its line is a goal missed."""
    row_h, top, left, bar_w, right = 26, 40, 330, 420, 230
    width = left + bar_w + right
    height = top + row_h * len(goals) + 30
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="sans-serif" font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="10" y="22" font-size="15" font-weight="bold">Benchmark goals: '
           'measured (bar) against goal (line); %d of %d held</text>'
           % (sum(1 for g in goals if g["holds"]), len(goals))]
    for i, g in enumerate(goals):
        y = top + i * row_h
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>'
                   % (left - 8, y + 16, html.escape(g["name"])))
        out.append('<rect x="%d" y="%d" width="%d" height="18" fill="#f2f2f2"/>' % (left, y + 3, bar_w))
        value = g["value"] if g["value"] is not None else 0.0
        scale = 0.8 * bar_w / max(value, g["limit"], 1e-12)
        colour = "#3a9a4a" if g["holds"] else "#c8443a"
        out.append('<rect x="%d" y="%d" width="%.1f" height="18" fill="%s"/>'
                   % (left, y + 3, min(value * scale, bar_w), colour))
        gx = left + g["limit"] * scale
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="black" stroke-width="2"/>'
                   % (gx, y, gx, y + 24))
        out.append('<text x="%d" y="%d">%s (goal %s) %s</text>'
                   % (left + bar_w + 8, y + 16, html.escape(g["measured"]), html.escape(goal_text(g)),
                      "holds" if g["holds"] else "missed"))
    out.append('<text x="10" y="%d" fill="#555">Each row has its own scale; green: the goal holds, '
               'red: missed.</text>' % (height - 10))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main(argv):
    svg = None
    if len(argv) >= 2 and argv[0] == "--svg":
        svg, argv = argv[1], argv[2:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    goals = []
    for path in argv:
        report(path, goals)
    print_goals(goals)
    if svg is not None and goals:
        write_svg(svg, goals)
        print("chart: %s" % svg)
    return 0


if __name__ == "__main__":
    # Piped into a program that stops reading (head, less): end quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv[1:]))
