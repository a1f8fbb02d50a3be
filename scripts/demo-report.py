#!/usr/bin/env python3
"""Tells what one run of the demo game did, from what it left behind.

Usage: demo-report.py --install DIR --stage DIR --exit-code N --success N
                      [--written-under DIR]... [--wine-prefix DIR] [--root DIR]
                      [--given FILE]... [--label TEXT]

  --install        the program's start directory of the run (a copy of the
                   staged tree): its debug.out is read
  --stage          the staged tree the copy came from (files the run added
                   to the copy count as written)
  --exit-code      the program's exit code, --success the code of a run
                   that went well on its platform
  --written-under  a folder whose files the run wrote (the roots of the
                   player's and all users' folders); may repeat
  --wine-prefix    the Wine prefix of a Windows run (for its C: paths)
  --root           files under this folder are shown relative to it
  --given          a file of the start directory that the caller put there
                   before the run (the settings file); may repeat

Prints the modules in the order they were loaded and unloaded, the
catalogs open at each point a module looked, what the game did, every
problem reported (a file reported missing that the run then wrote, as the
options file and the build record of a first start, is marked so), the
files written and the exit code. Exit status 0 when the run wrote its log
and ended with the success code.
"""
import argparse
import os
import re
import sys

# "2024-05-01 12:34:56.789 info    Menu: text"
LINE = re.compile(r"^\S+ \S+ (\w+)\s+(\S+): (.*)$")
COMING = re.compile(r"^(\w+) (loaded|unloaded)$")
CATALOGS = re.compile(r"^(.+): catalogs open: (.*)$")
# What the modules report about the game itself, by the start of the line.
STORY = (
    "objects:", "terrain ", "missions:", "pilot list made", "pilots:", "showing ", "cue ",
    "flight \"", "flight:", "radio:", "message:", "mission ", "next screen", "network layer ",
)
STORY_TAIL = (" frames in ", ": on to a flight", ": the menu ends the game", ": the player quits",
              ": quit requested", " takes off at ", " flew ")


def read_log(path):
    lines = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for raw in f:
                m = LINE.match(raw.rstrip("\r\n"))
                if m:
                    lines.append(m.groups())
    except FileNotFoundError:
        pass
    return lines


STARTUP = {"InputManager", "SoundManager", "TextManager", "ControlMap", "ObjectManager",
           "GraphicsEngine", "TerrainEngine", "MissionManager"}
MENU = {"DisplayManager", "MenuSystem"}
FLIGHT = {"ParticleSystem", "EnvironmentSystem", "WorldManager", "ViewManager", "MessageSystem",
          "SpeechSystem", "FlightEngine"}


def stage_of(name, verb, previous):
    if name in STARTUP:
        return "start-up" if verb == "loaded" else "end"
    if name in MENU:
        return "menu"
    if name in FLIGHT:
        return "flight"
    if name == "Fader" and previous in ("menu", "flight"):
        return previous  # both phases load it, among their own modules
    return "other"


def comings(lines):
    """Runs of loads or unloads of one stage: [(stage, verb, [module, ...]), ...]."""
    runs = []
    previous = None
    for kind, owner, text in lines:
        m = COMING.match(text)
        if not m or owner == "shell":
            continue
        name, verb = m.groups()
        stage = stage_of(name, verb, previous)
        previous = stage
        if runs and runs[-1][0] == stage and runs[-1][1] == verb:
            runs[-1][2].append(name)
        else:
            runs.append((stage, verb, [name]))
    return runs


def is_story(text):
    return text.startswith(STORY) or any(tail in text for tail in STORY_TAIL)


def written_files(install, stage, roots, given):
    files = []
    for folder, _, names in os.walk(install):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, install)
            if not os.path.exists(os.path.join(stage, relative)) and relative not in given:
                files.append(path)
    for root in roots:
        for folder, _, names in os.walk(root):
            files.extend(os.path.join(folder, name) for name in names)
    return sorted(files)


MISSING = re.compile(r"^File (.+) not found!$")


def host_path(path, wine_prefix):
    """A path as the program reported it, on this machine."""
    if re.match(r"^[A-Za-z]:\\", path):
        if not wine_prefix:
            return None
        drive = path[0].lower()
        rest = path[3:].replace("\\", "/")
        return os.path.join(wine_prefix, "drive_%s" % drive, rest)
    return path.replace("\\", "/")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--install", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("--exit-code", type=int, required=True)
    parser.add_argument("--success", type=int, required=True)
    parser.add_argument("--written-under", action="append", default=[])
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("--given", action="append", default=[])
    parser.add_argument("--label", default="")
    parser.add_argument("--root", default="", help="files under it are shown relative to it")
    args = parser.parse_args()

    log = os.path.join(args.install, "debug.out")
    lines = read_log(log)
    if args.label:
        print(args.label)
    if not lines:
        print("  no debug log was written (%s)" % log)

    for kind, owner, text in lines:
        if owner == "shell" and text.startswith("window backend: "):
            print("window: %s" % text[len("window backend: "):])
    print("modules, in the order they came and went:")
    for stage, verb, names in comings(lines):
        print("  %-9s %-9s %s" % (stage, verb, " ".join(names)))

    print("catalogs open, as the modules saw them:")
    for kind, owner, text in lines:
        m = CATALOGS.match(text)
        if m and owner != "shell":
            print("  %-24s %s" % (m.group(1), m.group(2)))

    print("what the game did:")
    for kind, owner, text in lines:
        if owner != "shell" and is_story(text) and not COMING.match(text):
            print("  %-8s %s" % (owner, text))

    problems = [(kind, owner, text) for kind, owner, text in lines if kind in ("error", "warning")]
    print("problems reported:" + ("" if problems else " none"))
    for kind, owner, text in problems:
        m = MISSING.match(text)
        found = host_path(m.group(1), args.wine_prefix) if m else None
        note = "  (written by this run)" if found and os.path.exists(found) else ""
        print("  %-7s %-8s %s%s" % (kind, owner, text, note))

    print("files written:")
    for path in written_files(args.install, args.stage, args.written_under, args.given):
        shown = path
        drives = os.path.join(os.path.abspath(args.wine_prefix), "drive_") if args.wine_prefix else None
        if args.root and os.path.abspath(path).startswith(os.path.abspath(args.root) + os.sep):
            shown = os.path.relpath(path, args.root)
        elif drives and os.path.abspath(path).startswith(drives):
            # As the Windows program names it: "C:\users\...".
            drive, _, rest = os.path.abspath(path)[len(drives):].partition(os.sep)
            shown = "%s:\\%s" % (drive.upper(), rest.replace(os.sep, "\\"))
        print("  %-72s %8d bytes" % (shown, os.path.getsize(path)))

    ok = args.exit_code == args.success
    print("exit code %d (%s)" % (args.exit_code, "the run went well" if ok else
                                 "a run that goes well ends with %d" % args.success))
    return 0 if ok and lines else 1


if __name__ == "__main__":
    sys.exit(main())
