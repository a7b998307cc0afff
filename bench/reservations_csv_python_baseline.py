#!/usr/bin/env python3
"""Times Python's csv reader on the generated reservations export of BM_ReservationsExportAnalysis.

The export is generated here by the same rule as bench/reservations_export_bench.cpp; both print
the file's SHA-256, so a run shows that they read the same bytes. The figure is the best of a few
runs of reading the whole file with csv.reader (UTF-8, BOM skipped), which is the least the same
file costs a Python import.

With --bench, the benchmark binary then runs BM_ReservationsExportAnalysis in the same minute
(pinned to --cores when given) and the ratio of the two times is printed with the load average
seen before and after, since on a shared machine both figures move with it.

    python3 bench/reservations_csv_python_baseline.py [--runs N] [--keep PATH]
        [--bench build/bench/corvel_bench [--cores 0-7] [--repetitions N]]
"""

import argparse
import csv
import hashlib
import json
import os
import subprocess
import tempfile
import time

ROWS = 188_000
HEADER = ("Confirmation code,Status,Guest name,Contact,# of adults,# of children,# of infants,"
          "Start date,End date,# of nights,Booked,Listing,Earnings")
LISTINGS = ["Cozy Loft", "\"Loft, Riverside\"", "Cabin 2", "Harbor View", "Garden Flat",
            "\"Studio \"\"Blue\"\"\"", "Dune House", "Mill Room", "Old Barn", "Lake Suite",
            "Pine Hut", "Attic"]


def reservations_export() -> bytes:
    lines = ["\ufeff" + HEADER]
    for i in range(ROWS):
        code = "HM%08X" % ((i * 2654435761) % 2**32)
        status = ("Canceled by guest" if i % 50 == 0
                  else "Confirmed" if i % 7 == 0 else "Past guest")
        month = 1 + i % 12
        day = 1 + (i // 12) % 20
        nights = 1 + i % 7
        lines.append(",".join([
            code,
            status,
            "Guest Name %d" % i,
            "+1 555-%04d" % (i * 37 % 10000),
            str(1 + i % 4),
            str(i % 3),
            "0",
            "%d/%d/2024" % (month, day),
            "%d/%d/2024" % (month, day + nights),
            str(nights),
            "%d/%d/2023" % (1 + (i + 5) % 12, 1 + i % 28),
            LISTINGS[i % 12],
            "$%d.%02d" % (50 + (i * 7919) % 2000, i % 100),
        ]))
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def read_all(path: str) -> int:
    rows = 0
    with open(path, newline="", encoding="utf-8-sig") as source:
        for _ in csv.reader(source):
            rows += 1
    return rows


def load_average() -> str:
    return " ".join("%.2f" % value for value in os.getloadavg())


def analysis_median_seconds(bench: str, cores: str, repetitions: int):
    """The median real time of BM_ReservationsExportAnalysis, with its export's digest label and
    the process CPU time per analysis."""
    command = [bench, "--benchmark_filter=BM_ReservationsExportAnalysis/",
               "--benchmark_repetitions=%d" % repetitions, "--benchmark_format=json"]
    if cores:
        command = ["taskset", "-c", cores] + command
    report = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    for entry in report["benchmarks"]:
        single = repetitions == 1 and "aggregate_name" not in entry
        if entry.get("aggregate_name") == "median" or single:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
            return entry["real_time"] * scale, entry.get("label", ""), entry.get("process_cpu_ms")
    raise RuntimeError("no median in the benchmark's report")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", help="also write the generated export to this path")
    parser.add_argument("--bench", help="the corvel_bench binary to compare with")
    parser.add_argument("--cores", help="taskset core list for the benchmark, e.g. 0-7")
    parser.add_argument("--repetitions", type=int, default=5)
    arguments = parser.parse_args()

    data = reservations_export()
    print("export: %d bytes, %d rows, sha256 %s" % (len(data), ROWS, hashlib.sha256(data).hexdigest()))
    if arguments.keep:
        with open(arguments.keep, "wb") as kept:
            kept.write(data)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "reservations.csv")
        with open(path, "wb") as target:
            target.write(data)
        best = None
        for _ in range(arguments.runs):
            start = time.perf_counter()
            rows = read_all(path)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        print("python csv.reader: %d records, best of %d runs %.3f s" % (rows, arguments.runs, best))
    if arguments.bench:
        before = load_average()
        seconds, label, cpu_ms = analysis_median_seconds(arguments.bench, arguments.cores,
                                                         arguments.repetitions)
        print("BM_ReservationsExportAnalysis: median of %d %.4f s (%s), process CPU %s ms"
              % (arguments.repetitions, seconds, label, "%.1f" % cpu_ms if cpu_ms else "?"))
        print("ratio python / analysis: %.2fx (load average %s before, %s after)"
              % (best / seconds, before, load_average()))


if __name__ == "__main__":
    main()
