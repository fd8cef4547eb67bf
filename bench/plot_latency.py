#!/usr/bin/env python3
"""Plots the request latencies of a quorvel-soak run (its --latency-csv file).

    bench/plot_latency.py LATENCY.csv [OUTPUT.png]

Writes a histogram of the post-to-reply latency and the latency over the run's time
(default output: docs/latency.png). Without matplotlib it prints a text histogram instead
(on a host with several Python installations, run it with the one that has matplotlib, e.g.
/usr/bin/python3 with the python3-matplotlib package).
"""
import csv
import sys
from pathlib import Path


def read_samples(path):
    with open(path, newline="") as source:
        rows = list(csv.DictReader(source))
    return [(float(r["seconds"]), float(r["latency_ms"]), r["command"]) for r in rows]


def percentile(sorted_values, fraction):
    if not sorted_values:
        return 0.0
    return sorted_values[int(fraction * (len(sorted_values) - 1))]


def summary(latencies):
    ordered = sorted(latencies)
    return "%d requests, p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
        len(ordered), percentile(ordered, 0.5), percentile(ordered, 0.99), ordered[-1])


def text_histogram(latencies, bins=20, width=50):
    low, high = min(latencies), max(latencies)
    step = (high - low) / bins or 1.0
    counts = [0] * bins
    for value in latencies:
        counts[min(int((value - low) / step), bins - 1)] += 1
    top = max(counts)
    for i, count in enumerate(counts):
        bar = "#" * (0 if top == 0 else round(width * count / top))
        print("%8.1f ms %7d %s" % (low + i * step, count, bar))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    samples = read_samples(sys.argv[1])
    if not samples:
        print("no samples in %s" % sys.argv[1], file=sys.stderr)
        return 1
    output = Path(sys.argv[2] if len(sys.argv) == 3 else "docs/latency.png")
    latencies = [latency for _, latency, _ in samples]
    print(summary(latencies))
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is missing: text histogram only")
        text_histogram(latencies)
        return 0

    figure, (histogram, timeline) = plt.subplots(1, 2, figsize=(12, 4.5))
    histogram.hist(latencies, bins=80, color="#4a7ab5")
    histogram.set_yscale("log")
    histogram.set_xlabel("post to reply (ms)")
    histogram.set_ylabel("requests")
    histogram.set_title("Latency per request")
    timeline.scatter([at for at, _, _ in samples], latencies, s=2, alpha=0.4, color="#b5574a")
    timeline.set_xlabel("time in the run (s)")
    timeline.set_ylabel("post to reply (ms)")
    timeline.set_title("Latency over the run")
    figure.suptitle("quorvel-soak: " + summary(latencies))
    figure.tight_layout()
    output.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(output, dpi=100)
    print("wrote %s" % output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
