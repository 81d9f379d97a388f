#!/usr/bin/env python3
"""igntc-history's CSV read back by Python's csv module, from a database made
here with the history table as the first devhost versions wrote it (raw
records only). Usage: csv_check.py [EMULATOR...] IGNTC_HISTORY"""
import csv
import io
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

RAW_ONLY_SCHEMA = (
    "CREATE TABLE history( id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL,"
    " data_id INTEGER NOT NULL, seq INTEGER NOT NULL, unix_time INTEGER NOT NULL,"
    " record BLOB NOT NULL, UNIQUE(device_id, seq));")
# Record offsets: data_id u32 0, battery_voltage u16 4 (x0.1 V), engine_state
# 16, control_mode 20, alarm3 u16[49] from 124.
L1_LOW_WORD = 124 + 2 * 36  # igntc_alarm3_36: its low byte is "L1 low, breaker open ..."


def record(device, battery, l1_low_state):
    data = bytearray(287)
    struct.pack_into("<IH", data, 0, device, battery)
    struct.pack_into("<H", data, 16, 1)  # stopped
    struct.pack_into("<H", data, 20, 2)  # automatic
    struct.pack_into("<H", data, L1_LOW_WORD, l1_low_state)
    return bytes(data)


def run(program, *args):
    done = subprocess.run([*program, *args], capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{args}: exit {done.returncode}: {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


def parse(text):
    # newline="" lets the csv module see the CRLF line ends and quoted breaks itself.
    return list(csv.reader(io.StringIO(text, newline="")))


def check(condition, what):
    if not condition:
        sys.exit("FAILED: " + what)


def main():
    program = sys.argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "old.db")
        db = sqlite3.connect(path)
        db.execute(RAW_ONLY_SCHEMA)
        rows = [(4, 5077, 1, 1797600000, record(4, 275, 0)),
                (4, 5077, 2, 1797600001, record(4, 281, 2)),
                (4, 5077, 3, 1797600002, record(4, 240, 0))]
        db.executemany("INSERT INTO history(device_id, data_id, seq, unix_time, record)"
                       " VALUES (?, ?, ?, ?, ?)", rows)
        db.commit()
        db.close()

        text = run(program, path, "--csv")
        check(text.endswith("\r\n"), "CSV lines end in CRLF")
        table = parse(text)
        header = table[0]
        check(header[:5] == ["device_id", "seq", "unix_time (s)", "unix_ms (ms)", "local_time"],
              str(header[:5]))
        check([r[3] for r in table[1:]] == ["1797600000000", "1797600001000", "1797600002000"],
              "whole seconds as milliseconds")
        check("battery_voltage (V)" in header and "rpm (rpm)" in header and "reg_13" in header,
              "units in the header")
        check(len(table) == 4 and all(len(r) == len(header) for r in table), "rows of the header")
        battery = header.index("battery_voltage (V)")
        check([r[battery] for r in table[1:]] == ["27.5", "28.1", "24"], "battery scaled")
        check([r[1] for r in table[1:]] == ["1", "2", "3"], "seq")
        word = header.index("alarm3_36")
        check([r[word] for r in table[1:]] == ["0", "2", "0"], "alarm word")

        text = run(program, path, "--alarms", "--csv")
        check('"L1 low, breaker open and cool-down"' in text, "a label with a comma is quoted")
        table = parse(text)
        header = table[0]
        check(header == ["local_time", "unix_time (s)", "unix_ms (ms)", "seq", "change", "kind",
                         "id", "label", "description"], str(header))
        changes = [(r[3], r[4], r[6], r[7]) for r in table[1:]]
        check(changes == [("2", "raised", "igntc_alarm3_36_low_1",
                           "L1 low, breaker open and cool-down"),
                          ("3", "cleared", "igntc_alarm3_36_low_1",
                           "L1 low, breaker open and cool-down")], str(changes))
        check(all(r[8] for r in table[1:]), "the controller's text")
    print("csv_check: ok")


main()
