#!/usr/bin/env python3
"""Checks what runs of sonbrook-convert --tree MIDI -o MP3 --report MP3/report*.jsonl left behind.

The reports are MP3/report.jsonl or one MP3/report-K.jsonl a shard. Every report line is JSON; every input below MIDI has a final record (converted, skipped or
failed), all its records come from one shard, and it was converted at most once; the files in
MP3 are exactly the outputs of the converted records (no hidden scratch file either), and
ffprobe reads each of them. With --converted-before N, the number of converted records before a
run again of a killed share, that run must have converted at least one file. Prints a summary;
exits 1 on any problem.

Usage: collection_check.py MIDI MP3 [--converted-before N]
"""
import glob
import json
import os
import subprocess
import sys

midi, mp3 = sys.argv[1], sys.argv[2]
converted_before = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--converted-before" else None
reports = sorted(os.path.realpath(p) for p in glob.glob(os.path.join(mp3, "report*.jsonl")))


def files_below(folder):
    return sorted(os.path.realpath(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs)


inputs = files_below(midi)
records = [json.loads(line) for report in reports for line in open(report, "rb")]
by_input = {}
for r in records:
    by_input.setdefault(os.path.realpath(r["input"]), []).append(r)
problems = ["a record of an unknown input: %s" % p for p in set(by_input) - set(inputs)]
converted = {}
for path in inputs:
    rs = by_input.get(path, [])
    done = [r for r in rs if r["status"] == "converted"]
    if not any(r["status"] in ("converted", "skipped", "failed") for r in rs):
        problems.append("%s: no final record" % path)
    if len({r["shard"] for r in rs}) > 1:
        problems.append("%s: records of several shards" % path)
    if len(done) > 1:
        problems.append("%s: converted %d times" % (path, len(done)))
    if done:
        converted[os.path.realpath(done[0]["output"])] = path
outputs = [p for p in files_below(mp3) if p not in reports]
problems += ["%s: in the output folder but no record converted to it" % p for p in set(outputs) - set(converted)]
problems += ["%s: recorded as converted but missing" % p for p in set(converted) - set(outputs)]
for out in outputs:
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", out],
                           capture_output=True, text=True)
    if probe.returncode != 0 or not probe.stdout.strip() or float(probe.stdout) <= 0:
        problems.append("%s: ffprobe cannot read it" % out)
if converted_before is not None:
    again = sum(1 for r in records if r["status"] == "converted") - converted_before
    print("the run again converted %d files" % again)
    if not again:
        problems.append("the run again converted nothing: the kill was not midway")
print("inputs %d: %d converted once, %d not converted (failed); %d outputs, each read by ffprobe; "
      "%d report lines in %d files, each JSON" % (len(inputs), len(converted), len(inputs) - len(converted),
                                                   len(outputs), len(records), len(reports)))
for p in problems:
    print("PROBLEM:", p)
sys.exit(1 if problems else 0)
