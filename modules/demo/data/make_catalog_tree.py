#!/usr/bin/env python3
"""make_catalog_tree.py SOURCE OUTPUT NAME

Lays out the member tree of one data catalog in OUTPUT (emptied first) from
the templates in SOURCE, keeping their folders:

  *.ini, *.bak, *.txt  UTF-8 templates, written as the game reads its text
                       files: UTF-16LE with a byte-order mark, CR LF lines
  *.tone               a tone ("frequency=", "seconds=", "rate=", "bits=",
                       "volume=" lines), written as NAME.wav: mono PCM WAVE
  anything else        copied as it is

and adds Catalogs/NAME.id, whose text is NAME: the member by which the
demo's modules tell which catalogs are open.
"""
import math
import os
import shutil
import struct
import sys

TEXT_SUFFIXES = {".ini", ".bak", ".txt"}


def write_text(source, target):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body = "".join(line + "\r\n" for line in lines)
    with open(target, "wb") as f:
        f.write(b"\xff\xfe" + body.encode("utf-16-le"))


def read_tone(source):
    tone = {"frequency": 440.0, "seconds": 0.5, "rate": 11025, "bits": 8, "volume": 0.5}
    with open(source, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            key, _, value = line.partition("=")
            key = key.strip()
            if key not in tone:
                raise SystemExit(f"{source}: unknown key {key!r}")
            tone[key] = type(tone[key])(float(value)) if key in ("rate", "bits") else float(value)
    if tone["bits"] not in (8, 16) or tone["rate"] <= 0 or tone["seconds"] <= 0:
        raise SystemExit(f"{source}: bits must be 8 or 16, rate and seconds positive")
    return tone


def write_wave(source, target):
    tone = read_tone(source)
    rate, bits = int(tone["rate"]), int(tone["bits"])
    count = int(rate * tone["seconds"])
    samples = bytearray()
    for i in range(count):
        # A short fade at both ends keeps the tone from clicking.
        edge = min(1.0, i / (rate * 0.01 + 1), (count - i) / (rate * 0.01 + 1))
        v = tone["volume"] * edge * math.sin(2 * math.pi * tone["frequency"] * i / rate)
        if bits == 8:
            samples.append(int(round(128 + 127 * v)))
        else:
            samples += struct.pack("<h", int(round(32767 * v)))
    block = bits // 8
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * block, block, bits)
    data = bytes(samples) + (b"\0" if len(samples) % 2 else b"")
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + data
    with open(target, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    source, output, name = sys.argv[1:]
    if os.path.isdir(output):
        shutil.rmtree(output)
    os.makedirs(output)
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        relative = os.path.relpath(folder, source)
        target_folder = os.path.normpath(os.path.join(output, relative))
        os.makedirs(target_folder, exist_ok=True)
        for file in sorted(files):
            if file.startswith("."):
                continue
            path = os.path.join(folder, file)
            stem, suffix = os.path.splitext(file)
            if suffix.lower() in TEXT_SUFFIXES:
                write_text(path, os.path.join(target_folder, file))
            elif suffix.lower() == ".tone":
                write_wave(path, os.path.join(target_folder, stem + ".wav"))
            else:
                shutil.copyfile(path, os.path.join(target_folder, file))
    markers = os.path.join(output, "Catalogs")
    os.makedirs(markers, exist_ok=True)
    with open(os.path.join(markers, name + ".id"), "wb") as f:
        f.write(name.encode("ascii"))


if __name__ == "__main__":
    main()
