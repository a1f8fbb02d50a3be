#!/usr/bin/env python3
"""Counts the GoogleTest cases of one or more test runs.

Usage: test-report.py RUN...
  RUN is NAME=BUILD_DIR,STATUS,BUILD_SECONDS,TEST_SECONDS where STATUS is
  "ok", "build-failed" (some targets did not build; the tests that did were
  run), or a word saying why nothing ran ("configure-failed", "wine-failed").

For every GoogleTest program that ctest ran (from BUILD_DIR/ctest-junit.xml)
the cases come from BUILD_DIR/test-results/<program>.xml. A program without
that file (it crashed, timed out or was not built) counts as one failed case;
so does a program that ctest saw fail although all its cases passed (a
sanitizer report at exit, a crash in clean-up). A ctest entry that is not a
GoogleTest program (no --gtest_output in its command, as listed in
BUILD_DIR/ctest-tests.json) counts as one case, passed or failed as ctest saw
it. A build that failed counts as one more failure. A program that ctest
skipped (no display to be had, say) counts as skipped, with ctest's reason.

A program that ended with status 0 without its results (the harness symptom
under Wine, scripts/lib/results.sh) ran again (scripts/lib/test-run.sh,
listed in BUILD_DIR/ctest-run-again.txt): its outcome is that of its last
run (BUILD_DIR/ctest-junit-again-R.xml), and the result lines name it with
the reason. ctest-junit.xml keeps the first run's record.

Prints the failures, one line per run, and last the line "N passed, N failed"
(followed by "; run again under Wine: NAME (REASON), ..." when any program
ran again). Exit status 1 when anything failed.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET


def gtest_cases(path):
    """(passed, failed names, skipped) of one GoogleTest XML file."""
    root = ET.parse(path).getroot()
    passed, failed, skipped = 0, [], 0
    for case in root.iter("testcase"):
        name = "%s.%s" % (case.get("classname", "?"), case.get("name", "?"))
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(name)
        elif case.get("status", "run") == "run" and case.get("result", "completed") == "completed":
            passed += 1
        else:
            skipped += 1
    return passed, failed, skipped


def ctest_programs(path, reasons=None):
    """{program: ctest status} from ctest's JUnit file; {} when absent.
    REASONS, when given, gets {program: ctest's message} of skipped ones."""
    if not os.path.exists(path):
        return {}
    programs = {}
    for case in ET.parse(path).getroot().iter("testcase"):
        failed = case.get("status") == "fail" or case.find("failure") is not None
        status = "fail" if failed else case.get("status", "run")
        programs[case.get("name")] = status
        if reasons is not None and status in ("notrun", "disabled"):
            reasons[case.get("name")] = skip_reason(case)
    return programs


def skip_reason(case):
    """The last line a skipped program wrote, else ctest's message."""
    out = case.find("system-out")
    lines = [l for l in (out.text or "").splitlines() if l.strip()] if out is not None else []
    if lines:
        return lines[-1].strip()
    skipped = case.find("skipped")
    return skipped.get("message", "skipped") if skipped is not None else "skipped"


def run_again(build_dir):
    """[(program, reason)] of every second run, in order, from ctest-run-again.txt."""
    path = os.path.join(build_dir, "ctest-run-again.txt")
    if not os.path.exists(path):
        return []
    again = []
    with open(path) as f:
        for line in f:
            name, _, reason = line.rstrip("\n").partition("\t")
            if name:
                again.append((name, reason or "run again"))
    return again


def again_text(again):
    """"NAME (REASON), ..." with a count for a program run again more than once."""
    seen = {}
    for name, reason in again:
        seen.setdefault((name, reason), 0)
        seen[(name, reason)] += 1
    return ", ".join("%s (%s%s)" % (name, reason, "" if n == 1 else ", %d times" % n)
                     for (name, reason), n in seen.items())


def gtest_programs(path):
    """Names of the ctest entries that write GoogleTest XML; None when unknown."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        tests = json.load(f).get("tests", [])
    return {t["name"] for t in tests
            if any(str(arg).startswith("--gtest_output=xml:") for arg in t.get("command") or [])}


def seconds(text):
    s = int(float(text))
    return "%dm%02ds" % (s // 60, s % 60) if s >= 60 else "%ds" % s


def report_run(name, build_dir, status, build_s, test_s):
    """Prints the failures of one run; returns (passed, failed, summary line)."""
    passed, failures, skipped = 0, [], 0
    programs = {}
    again = []
    reasons = {}
    if status in ("ok", "build-failed"):
        programs = ctest_programs(os.path.join(build_dir, "ctest-junit.xml"), reasons)
        again = run_again(build_dir)
        # A program run again counts as its last run went.
        rounds = sorted(f for f in os.listdir(build_dir) if f.startswith("ctest-junit-again-"))
        for junit in rounds:
            later = ctest_programs(os.path.join(build_dir, junit), reasons)
            for program in {name for name, _ in again} & set(later):
                programs[program] = later[program]
        gtests = gtest_programs(os.path.join(build_dir, "ctest-tests.json"))
        if status == "build-failed":
            failures.append("build failed (see %s/build.log)" % build_dir)
        for program in sorted(programs):
            if gtests is not None and program not in gtests:
                if programs[program] == "run":
                    passed += 1
                elif programs[program] in ("notrun", "disabled"):
                    skipped += 1
                    print("SKIPPED %s: %s: %s" % (name, program, reasons.get(program, "skipped")))
                else:
                    failures.append("%s: failed" % program)
                continue
            if programs[program] in ("notrun", "disabled"):
                skipped += 1
                print("SKIPPED %s: %s: %s" % (name, program, reasons.get(program, "skipped")))
                continue
            xml = os.path.join(build_dir, "test-results", program + ".xml")
            if os.path.exists(os.path.join(build_dir, "test-results", program + ".no-results")):
                failures.append("%s: ended with status 0 but wrote no results, every time it ran" % program)
                continue
            try:
                p, f, s = gtest_cases(xml)
            except FileNotFoundError:
                failures.append("%s: no results (crashed, timed out or not built)" % program)
                continue
            except ET.ParseError as error:
                failures.append("%s: unreadable results (%s)" % (program, error))
                continue
            passed += p
            skipped += s
            failures += ["%s: %s" % (program, case) for case in f]
            if not f and programs[program] == "fail":
                failures.append("%s: failed after its cases passed (exit status, sanitizer, time-out)" % program)
    else:
        failures.append(status.replace("-", " "))

    for failure in failures:
        print("FAILED  %s: %s" % (name, failure))
    line = "%s: %d passed, %d failed" % (name, passed, len(failures))
    if skipped:
        line += ", %d skipped" % skipped
    line += " (%d programs; build %s, tests %s)" % (len(programs), seconds(build_s), seconds(test_s))
    if again:
        line += "; run again under Wine: " + again_text(again)
    return passed, len(failures), line, again


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    total_passed = total_failed = 0
    lines = []
    all_again = []
    for run in argv:
        name, rest = run.split("=", 1)
        build_dir, status, build_s, test_s = rest.rsplit(",", 3)
        passed, failed, line, again = report_run(name, build_dir, status, build_s, test_s)
        all_again += again
        total_passed += passed
        total_failed += failed
        lines.append(line)
    for line in lines:
        print(line)
    total = "%d passed, %d failed" % (total_passed, total_failed)
    if all_again:
        total += "; run again under Wine: " + again_text(all_again)
    print(total)
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
