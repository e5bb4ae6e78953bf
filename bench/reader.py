"""The reader alone: read_bench, where Google Benchmark is installed, on
64 MiB of words in memory at several mean word lengths, on the kernels the
machine has and on the baseline ones; the median throughput of its
repetitions."""
import json
import os
import subprocess


def run(binary, repetitions):
    """[(benchmark, mean word length, MiB a second)], or [] without read_bench."""
    if not os.access(binary, os.X_OK):
        return []
    proc = subprocess.run([binary, f"--benchmark_repetitions={repetitions}",
                           "--benchmark_report_aggregates_only=true",
                           "--benchmark_format=json"], capture_output=True, text=True,
                          check=True)
    rows = []
    for b in json.loads(proc.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, length = b["run_name"].split("/")
            rows.append((name, int(length), b["bytes_per_second"] / 2 ** 20))
    return rows


def table(rows):
    """Each mean length's throughput, with the kernels chosen and the baseline."""
    got = {(name, length): mib for name, length, mib in rows}
    lengths = sorted({length for _, length, _ in rows})
    lines = ["| mean word length | MiB/s, kernels chosen | MiB/s, baseline kernels | ratio |",
             "|---:|---:|---:|---:|"]
    for n in lengths:
        chosen, base = got.get(("words", n)), got.get(("words_baseline", n))
        ratio = f"{chosen / base:.2f}" if chosen and base else "–"
        lines.append(f"| {n} | {chosen:.0f} | {base:.0f} | {ratio} |")
    return "\n".join(lines)
