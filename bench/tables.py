"""The tables of a run: bench.csv, every figure; bench.md, the machine and
the tables to read; summary.md, the figures that README.md, bench/README.md
and tally-set's man page quote, in the form they quote them."""
import csv
import os

import reader
from inputs import amount
from cases import BASELINES, HASH_SET, PROGRAMS, SMALL
from timing import BARE_READ, READ_ONLY, START_UP, WAYS, WORD_STARTS


def seconds(x):
    """0.0028 as '2.8 ms', 0.371 as '0.371 s'; a negative bound keeps its sign."""
    if abs(x) < 0.1:
        return f"{x * 1000:.2g} ms" if abs(x) < 0.01 else f"{x * 1000:.3g} ms"
    return f"{x:.3g} s"


def difference(d):
    """A difference of medians as a time, or as below noise with its interval."""
    if d is None:
        return "–"
    if d.above_noise:
        return seconds(d.value)
    return f"below noise ({seconds(d.low)} to {seconds(d.high)})"


def beyond_start(r):
    return seconds(r["beyond_start"].value) if drawn(r) else "at start-up: not drawn"


def drawn(r):
    """A growth point goes into growth.png only when it stands above start-up."""
    return r["beyond_start"].above_noise


def fixed(x, digits=6):
    return "" if x is None else f"{x:.{digits}f}"


def above(d):
    """A difference's value for the CSV, empty when it is below noise."""
    return fixed(d.value) if d is not None and d.above_noise else ""


def write_csv(out, growth, side, sweep, memory):
    with open(os.path.join(out, "bench.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["table", "way", "input", "command", "words", "distinct", "answer", "median_s",
                    "median_low_s", "median_high_s", "reading_alone_s", "beyond_reading_s",
                    "beyond_reading_low_s", "beyond_reading_high_s", "comparisons",
                    "ns_per_comparison", "start_up_s", "beyond_start_s", "drawn", "peak_kib",
                    "vs_fastest_peer", "bytes_per_different_word"])
        for r in side + sweep:
            b = r["beyond_reading"]
            w.writerow([r["table"], r["way"], r["input"], r["command"], r["words"], r["distinct"],
                        r["answer"], fixed(r["time"].median), fixed(r["time"].low),
                        fixed(r["time"].high), fixed(r["reading"] and r["reading"].median),
                        above(b), fixed(b and b.low), fixed(b and b.high),
                        r["comparisons"] or "", fixed(r["ns_per_comparison"], 3), "", "", "",
                        "" if r["peak_kib"] is None else r["peak_kib"],
                        fixed(r["vs_fastest_peer"], 3), ""])
        for r in growth:
            b = r["beyond_reading"]
            w.writerow(["growth", r["way"], r["series"], r["program"], r["words"], r["distinct"],
                        r["distinct"], fixed(r["time"].median), fixed(r["time"].low),
                        fixed(r["time"].high), fixed(r["reading"].median), above(b),
                        fixed(b.low), fixed(b.high), r["comparisons"] or "",
                        fixed(r["ns_per_comparison"], 3), fixed(r["start"].median),
                        above(r["beyond_start"]), "yes" if drawn(r) else "no", "", "", ""])
        for r in memory:
            w.writerow(["memory", "file",
                        f"{r['words']} different words of {r['length']} bytes", "tally-set",
                        r["words"], r["words"], *[""] * 15, f"{r['bytes_per_word']:.1f}"])


def per_comparison(x):
    return "–" if x is None else f"{x:.2g} ns" if x < 10 else f"{x:.3g} ns"


FROM = {"file": "from a file", "pipe": "from a pipe"}


def of(rows, way):
    return [r for r in rows if r["way"] == way]


def side_md(side):
    lines = ["| input | command | answer | median | 95 % interval | reading alone | "
             "beyond reading | per comparison | peak KiB | × fastest peer |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in side:
        t = r["time"]
        lines.append(f"| {r['input']} | {r['command']} | {r['answer']} | {seconds(t.median)} | "
                     f"{seconds(t.low)} to {seconds(t.high)} | "
                     f"{seconds(r['reading'].median) if r['reading'] else '–'} | "
                     f"{difference(r['beyond_reading'])} | "
                     f"{per_comparison(r['ns_per_comparison'])} | "
                     f"{'–' if r['peak_kib'] is None else r['peak_kib']} | "
                     f"{r['vs_fastest_peer']:.2f} |")
    return "\n".join(lines)


def sweep_md(sweep):
    lines = ["| input | command | answer | median | 95 % interval | a word | × C++ hash set |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for r in sweep:
        t = r["time"]
        hashed = next((h["time"].median for h in sweep
                       if h["input"] == r["input"] and h["command"] == HASH_SET), None)
        lines.append(f"| {r['input']} | {r['command']} | {r['answer']} | "
                     f"{seconds(t.median)} | {seconds(t.low)} to {seconds(t.high)} | "
                     f"{t.median / r['words'] * 1e9:.2f} ns | "
                     f"{f'{t.median / hashed:.2f}' if hashed else '–'} |")
    return "\n".join(lines)


def growth_md(growth):
    lines = ["| series | words | distinct | median | start-up | beyond start-up | "
             "reading alone | beyond reading | per comparison |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in growth:
        lines.append(f"| {r['series']} | {r['words']} | {r['distinct']} | "
                     f"{seconds(r['time'].median)} | {seconds(r['start'].median)} | "
                     f"{beyond_start(r)} | {seconds(r['reading'].median)} | "
                     f"{difference(r['beyond_reading'])} | "
                     f"{per_comparison(r['ns_per_comparison'])} |")
    return "\n".join(lines)


def write_md(out, machine, growth, side, sweep, published, memory, reading):
    with open(os.path.join(out, "bench.md"), "w") as f:
        f.write("# tally benchmark\n\nFigures move from machine to machine: read them as "
                "ratios within the run. bench/README.md says how they are made. Every table "
                "is given twice: with standard input the file itself, and with standard input "
                "a pipe that `cat` writes the file into, cat's time included.\n\n")
        f.write(machine.markdown(SMALL))
        for way in WAYS:
            f.write(f"\n## Side by side, {FROM[way]}\n\nThe commands ran in turn on each "
                    "input. A time is the median of the rounds, with beside it the interval "
                    "that holds the median with about 95 % confidence. Beyond reading is a "
                    "program's median less read-only's: below noise where their intervals "
                    "overlap. The ratio is to the fastest of sort, awk and python3 on the same "
                    "input. Start-up is tally-set on an empty input, in the same rounds.\n\n"
                    + side_md(of(side, way)) + "\n")
            f.write(f"\n## Reading against its floor, {FROM[way]}\n\nThe medians above of "
                    "the bare read (read(2) in blocks of 128 KiB, nothing looked at), the "
                    "word-start count (the same blocks, word starts counted 64 bytes a step, "
                    "nothing copied) and read-only (the programs' reader, each word copied into "
                    "a string):\n\n" + floor_table(of(side, way)) + "\n")
            if sweep:
                f.write(f"\n## Sweep, {FROM[way]}\n\nThe programs, the hash set and reading "
                        "on words drawn evenly from 10 to 100 000 different words, short and "
                        "longer, in turn as above. A time a word is the median over the "
                        "words.\n\n" + sweep_md(of(sweep, way)) + "\n")
            f.write(f"\n## Growth, {FROM[way]}\n\nEach program within its capacity at rising "
                    "sizes, in the same rounds as reading alone and start-up. The growth "
                    "picture draws the time beyond start-up; a point whose time does not stand "
                    "above start-up's is not drawn.\n\n" + growth_md(of(growth, way)) + "\n")
        f.write("\n## Against the last published run\n\n" + published_table(
            published, growth, side, sweep) + "\n")
        if memory:
            f.write("\n## Memory\n\ntally-set's peak memory on different words, less its "
                    "peak on an empty input, over the words:\n\n")
            f.write("| different words | word length | bytes a different word |\n")
            f.write("|---:|---:|---:|\n")
            for r in memory:
                f.write(f"| {r['words']} | {r['length']} | {r['bytes_per_word']:.1f} |\n")
        if reading:
            f.write("\n## The reader alone\n\nread_bench, medians of its repetitions:\n\n"
                    + reader.table(reading) + "\n")


def memory_sentence(memory):
    if len(memory) < 2:
        return None
    a, b = memory
    return (f"{a['bytes_per_word']:.0f} bytes for each different word of {a['length']} bytes "
            f"and {b['bytes_per_word']:.0f} bytes for each of {b['length']} bytes")


def peak_sentence(side):
    """The table programs' largest peak, and python3's range on large inputs."""
    def mib(kib):
        return f"{kib / 1024:.0f} MiB" if kib >= 10240 else f"{kib / 1024:.1f} MiB"
    tables = [r["peak_kib"] for r in side
              if r["command"] in ("tally-blank", "tally-scan") and r["peak_kib"]]
    python = [r["peak_kib"] for r in side
              if r["command"] == "python3 set" and r["peak_kib"] and r["words"] > SMALL]
    if not tables or not python:
        return None
    return (f"`tally-blank` and `tally-scan` peak at {mib(max(tables))} at most; python3 "
            f"takes {mib(min(python))} to {mib(max(python))} on the large inputs.")


def ratio_table(side, commands):
    inputs = list(dict.fromkeys(r["input"] for r in side))
    named = {READ_ONLY: "reading alone (read-only)"}
    lines = ["| input | " + " | ".join(named.get(c, c) for c in commands) + " |",
             "|---|" + "---:|" * len(commands)]
    for inp in inputs:
        got = {r["command"]: r for r in side if r["input"] == inp}
        lines.append(f"| {inp} | " + " | ".join(
            f"{got[c]['vs_fastest_peer']:.2f}" if c in got else "–" for c in commands) + " |")
    return "\n".join(lines)


def program_table(side):
    lines = ["| input | program | median | reading alone | beyond reading | per comparison |",
             "|---|---|---:|---:|---:|---:|"]
    for r in side:
        if r["command"] in PROGRAMS:
            lines.append(f"| {r['input']} | `{r['command']}` | {seconds(r['time'].median)} | "
                         f"{seconds(r['reading'].median)} | {difference(r['beyond_reading'])} | "
                         f"{per_comparison(r['ns_per_comparison'])} |")
    return "\n".join(lines)


def floor_table(side):
    """Reading against its floor, input by input: the bytes only read, the
    word starts counted, and read-only, the programs' reader, with its
    ratios to them."""
    lines = ["| input | bare read | word-start count | read-only | read-only ÷ word-start count "
             "| word-start count ÷ bare read |", "|---|---:|---:|---:|---:|---:|"]
    for inp in dict.fromkeys(r["input"] for r in side):
        got = {r["command"]: r["time"].median for r in side if r["input"] == inp}
        if not all(c in got for c in (BARE_READ, WORD_STARTS, READ_ONLY)):
            continue
        lines.append(f"| {inp} | {seconds(got[BARE_READ])} | {seconds(got[WORD_STARTS])} | "
                     f"{seconds(got[READ_ONLY])} | {got[READ_ONLY] / got[WORD_STARTS]:.2f} | "
                     f"{got[WORD_STARTS] / got[BARE_READ]:.2f} |")
    return "\n".join(lines)


def sweep_table(sweep):
    """The sweep as one line an input: each command's nanoseconds a word."""
    commands = list(dict.fromkeys(r["command"] for r in sweep))
    named = {READ_ONLY: "read-only"}
    lines = ["| input | " + " | ".join(named.get(c, c) for c in commands) + " |",
             "|---|" + "---:|" * len(commands)]
    for inp in dict.fromkeys(r["input"] for r in sweep):
        got = {r["command"]: r for r in sweep if r["input"] == inp}
        lines.append(f"| {inp} | " + " | ".join(
            f"{got[c]['time'].median / got[c]['words'] * 1e9:.2f}" if c in got else "–"
            for c in commands) + " |")
    return "\n".join(lines)


def published_run(path):
    """The medians of a published bench.md, by (way in, input, command):
    each table whose rows have an input (or a growth series and its words),
    a command (or the series' program) and a median, from a pipe where its
    heading says so and from a file otherwise; and the commit it ran at."""
    medians, commit = {}, None
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return medians, commit
    header, way = None, "file"
    for line in lines:
        if line.startswith("## "):
            way = "pipe" if "pipe" in line else "file"
        if line.startswith("- commit: "):
            commit = line[len("- commit: "):]
        if not line.startswith("|"):
            header = None
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if header is None:
            header = cells
            continue
        if set(line) <= set("|-: "):
            continue
        row = dict(zip(header, cells))
        if "median" not in row:
            continue
        if "input" in row and "command" in row:
            key = (way, row["input"], row["command"])
        elif "series" in row and "words" in row:
            key = (way, f"{row['series']}, {row['words']} words", row["series"].split(",")[0])
        else:
            continue
        medians[key] = parse_seconds(row["median"])
    return medians, commit


def parse_seconds(text):
    """'2.8 ms' as 0.0028, '0.371 s' as 0.371."""
    value, unit = text.split()
    return float(value) / 1000 if unit == "ms" else float(value)


def published_table(published, growth, side, sweep):
    """Each program's median and read-only's against the same input's in
    the published run, input by input."""
    medians, commit = published
    rows = [(r["way"], r["input"], r["command"], r["time"].median) for r in side + sweep
            if r["command"] in (*PROGRAMS, READ_ONLY)]
    rows += [(r["way"], f"{r['series']}, {r['words']} words", r["program"], r["time"].median)
             for r in growth]
    rows.sort(key=lambda r: WAYS.index(r[0]))
    lines = [f"Each median of this run over the same input's and command's in the published "
             f"run, bench/bench.md (commit {commit or 'unknown'}), the same way in: above 1 "
             "is slower now.\n",
             "| way in | input | command | now | published | now ÷ published |",
             "|---|---|---|---:|---:|---:|"]
    matched = 0
    for way, inp, cmd, now in rows:
        then = medians.get((way, inp, cmd))
        if then:
            matched += 1
            lines.append(f"| {way} | {inp} | {cmd} | {seconds(now)} | {seconds(then)} | "
                         f"{now / then:.2f} |")
        else:
            lines.append(f"| {way} | {inp} | {cmd} | {seconds(now)} | – | – |")
    if not matched:
        lines.insert(1, "No input of this run is in it.\n")
    return "\n".join(lines)


def input_sentence(inp, side):
    """What the programs took on an input, against the fastest peer."""
    got = {r["command"]: r for r in side if r["input"] == inp}
    said = [f"`{p}` {seconds(got[p]['time'].median)} ({got[p]['vs_fastest_peer']:.2f})"
            for p in PROGRAMS if p in got]
    said.append(f"reading alone {seconds(got[READ_ONLY]['time'].median)}")
    if START_UP in got:
        said.append(f"start-up {seconds(got[START_UP]['time'].median)}")
    return f"- {inp}: " + ", ".join(said) + "."


def growth_sentence(growth):
    """The largest point of each series that is drawn, a line each."""
    last = {}
    for r in growth:
        if drawn(r):
            last[r["series"]] = r
    return "\n".join(f"- {s}: {seconds(r['beyond_start'].value)} beyond start-up at "
                     f"{amount(r['words'])} words" for s, r in last.items())


def write_summary(out, machine, growth, side, sweep, published, memory, reading):
    """The quoted figures, ready to paste, each under the place it goes."""
    where = (f"{machine.processor}, {machine.cores} cores, {machine.memory}, "
             f"{machine.compiler}, {machine.kernel}; commit {machine.commit}, "
             f"{machine.date}; {machine.runs} rounds ({machine.small_runs} on inputs of at "
             f"most {SMALL} words)")
    files = of(side, "file")
    inputs = list(dict.fromkeys(r["input"] for r in files))
    with open(os.path.join(out, "summary.md"), "w") as f:
        f.write("# The figures that the README, bench/README.md and tally-set(1) quote\n\n"
                "To publish a run: copy bench.md and the pictures from here into "
                "bench/, and each part below into the place its heading names.\n\n")
        f.write(f"## README.md, Benchmarks, and bench/README.md, What a run showed: the run\n\n"
                f"`{machine.command}`, on {where}.\n\n")
        f.write("## README.md, Benchmarks: each input from a file, each time with its ratio "
                "to the fastest of sort, awk and python3 on it\n\n")
        f.write("\n".join(input_sentence(inp, files) for inp in inputs) + "\n\n")
        for way in WAYS:
            f.write(f"## bench/README.md, What a run showed: times as a ratio to the fastest "
                    f"of sort, awk and python3, {FROM[way]}\n\n")
            f.write(ratio_table(of(side, way),
                                [*PROGRAMS, READ_ONLY, WORD_STARTS, BARE_READ, *BASELINES])
                    + "\n\n")
        f.write("## bench/README.md, What a run showed: each program beside reading "
                "alone, from a file\n\n" + program_table(files) + "\n\n")
        for way in WAYS:
            f.write(f"## bench/README.md, What a run showed: reading against its floor, "
                    f"{FROM[way]}\n\n" + floor_table(of(side, way)) + "\n\n")
            if sweep:
                f.write(f"## bench/README.md, What a run showed: the sweep, nanoseconds a word, "
                        f"{FROM[way]}\n\n" + sweep_table(of(sweep, way)) + "\n\n")
        f.write("## bench/README.md, What a run showed: against the last published run\n\n"
                + published_table(published, growth, side, sweep) + "\n\n")
        f.write("## bench/README.md, Growth: the largest point of each series drawn, from a "
                "file\n\n" + growth_sentence(of(growth, "file")) + "\n\n")
        sentence = memory_sentence(memory)
        if sentence:
            f.write("## README.md, Input and output, and tally-set/tally-set.1, Capacity: "
                    "tally-set's memory\n\n"
                    f"{sentence} (peak memory, measured).\n")
        peaks = peak_sentence(files)
        if peaks:
            f.write("\n## bench/README.md, What a run showed: peak memory\n\n" + peaks + "\n")
        if reading:
            f.write("\n## bench/README.md, The reader alone\n\n" + reader.table(reading) + "\n")


def write(out, machine, growth, side, sweep, published, memory, reading):
    write_csv(out, growth, side, sweep, memory)
    write_md(out, machine, growth, side, sweep, published, memory, reading)
    write_summary(out, machine, growth, side, sweep, published, memory, reading)

