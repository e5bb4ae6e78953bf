"""The pictures of a run, drawn by gnuplot: growth.png, the time beyond
start-up against the number of words; peers.png, a panel for each input
with every command's median side by side."""
import math
import os
import shutil
import subprocess
import sys

from cases import PROGRAMS
from tables import drawn, seconds
from timing import BARE_READ, READ_ONLY, START_UP, WAYS, WORD_STARTS

# A colour for each command's bar; reading alone is the light grey that also
# marks the reading part of each program's bar.
COLOURS = {"tally-blank": 0x1b9e77, "tally-scan": 0xd95f02, "tally-set": 0x7570b3,
           READ_ONLY: 0xc8c8c8, "start-up": 0xeeeeee, "plain std::set": 0xe7298a,
           "plain std::set, unsynced streams": 0xf4a3c8, "sort -u": 0x66a61e, "awk": 0xe6ab02,
           "python3 set": 0xa6761d, "wc -w": 0x555555,
           "C++ hash set": 0x1f78b4, WORD_STARTS: 0x8c8c8c, BARE_READ: 0xb0b0b0}
# Shorter names where the picture has little room.
SHORT = {"plain std::set, unsynced streams": "plain std::set, unsynced"}
# Under this share of its panel's height, the reading part of a bar is too
# thin to see: a label says it.
THIN = 0.04


def quoted(text):
    """A gnuplot string in single quotes."""
    return "'" + text.replace("'", "''") + "'"


def draw(out, machine, growth, side):
    if not shutil.which("gnuplot"):
        print("gnuplot is not installed: no pictures (apt-get install gnuplot-nox)",
              file=sys.stderr)
        return False
    data = os.path.join(out, "plot-data")
    os.makedirs(data, exist_ok=True)
    script = ""
    for way in WAYS:
        script += growth_plot(out, data, machine, [r for r in growth if r["way"] == way], way)
        script += peers_plot(out, data, machine, [r for r in side if r["way"] == way], way)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    return True


def picture(name, way):
    """growth.png from a file, growth-pipe.png from a pipe."""
    return f"{name}.png" if way == "file" else f"{name}-{way}.png"


FROM = {"file": "standard input a file", "pipe": "standard input a pipe from cat"}


def growth_plot(out, data, machine, growth, way):
    """A line for each series, through its points that stand above start-up."""
    series = list(dict.fromkeys(r["series"] for r in growth))
    plots = []
    points = {}
    for i, s in enumerate(series):
        points[s] = [r for r in growth if r["series"] == s and drawn(r)]
        if not points[s]:
            continue
        fn = os.path.join(data, f"growth-{way}-{i}.dat")
        with open(fn, "w") as f:
            for r in points[s]:
                f.write(f"{r['words']} {r['beyond_start'].value}\n")
        plots.append(f"'{fn}' using 1:2 with linespoints lw 2 title {quoted(s)}")
    # Guides beside a series, over its own range, at a third of its last
    # point, so that a series that keeps to one shows it running parallel:
    # slope 2 for the pairwise pass, slope 1 for a pass of constant cost a
    # word; dashed and dotted, in colours of their own, so as not to be
    # confused.
    guides = ((series[0], 2, "dt 2 lc rgb '#8b0000'", "n^2"),
              (series[1], 1, "dt 3 lc rgb '#00008b'", "n"))
    ys = [r["beyond_start"].value for s in series for r in points[s]]
    for i, (s, power, style, name) in enumerate(guides):
        if len(points[s]) < 2:
            continue
        first, last = points[s][0], points[s][-1]
        k = last["beyond_start"].value / 3 / last["words"] ** power
        fn = os.path.join(data, f"guide-{way}-{i}.dat")
        with open(fn, "w") as f:
            for r in (first, last):
                f.write(f"{r['words']} {k * r['words'] ** power}\n")
                ys.append(k * r["words"] ** power)
        plots.append(f"'{fn}' using 1:2 with lines {style} lw 2 "
                     f"title 'guide: grows as {name}, a third below'")
    xs = [r["words"] for s in series for r in points[s]]
    left_out = sum(1 for r in growth if not drawn(r))
    note = (f" ({left_out} point{'s' if left_out > 1 else ''} not above start-up left out: "
            "see bench.md)" if left_out else "")
    return f"""
set terminal pngcairo size 900,680 noenhanced font ",10"
set encoding utf8
set output '{os.path.join(out, picture("growth", way))}'
set title {quoted(f"Time beyond start-up against the number of words, {FROM[way]}" + note)} . "\\n" . {quoted(machine.caption())} font ",9"
set logscale xy
{log_axis("x", xs, count)}
{log_axis("y", ys, duration)}
set xlabel 'words read (n)'
set ylabel 'time beyond start-up (log scale)'
set key outside below
set grid
plot {", ".join(plots)}
"""


def count(x):
    """A power of ten as '100', '1 k', '10 M'."""
    for scale, name in ((10 ** 9, " G"), (10 ** 6, " M"), (10 ** 3, " k"), (1, "")):
        if x >= scale:
            return f"{x // scale}{name}"
    return f"{x:g}"


def duration(x):
    """A power of ten of seconds: 1e-05 as '10 µs', 0.1 as '100 ms'."""
    for scale, name in ((1, "s"), (1e-3, "ms"), (1e-6, "µs")):
        if x >= scale * 0.999:
            return f"{x / scale:.0f} {name}"
    return f"{x * 1e9:.0f} ns"


def log_axis(axis, values, label):
    """A logarithmic axis with a tick at each power of ten, each labelled
    alike, and room beyond the first and last values, so that no point
    sits on the border."""
    if not values:
        return ""
    low, high = min(values) / 1.6, max(values) * 1.6
    tics = ", ".join(f"{quoted(label(10 ** e))} {10 ** e:g}"
                     for e in range(math.ceil(math.log10(low)), math.floor(math.log10(high)) + 1))
    return f"set {axis}range [{low:g}:{high:g}]\nset {axis}tics ({tics})"


def unit(top):
    return (1000, "ms") if top < 1 else (1, "s")


def panel(data, i, inp, bars, way):
    """One input's panel, on a linear scale of its own, so that the reading
    part of each program's bar shows in proportion. Where start-up was
    timed (on a small input), the part of each program's bar and of reading
    alone's that start-up takes is drawn apart, lighter, and the reading
    part is what reading adds to it. A bar far above all others (python3's
    start-up on a small input) is cut at the top, its time written inside
    it."""
    heights = sorted(r["time"].median for r in bars)
    top = heights[-1] * 1.05
    if len(heights) > 1 and heights[-1] > 3 * heights[-2]:
        top = heights[-2] * 1.4
    scale, name = unit(top)
    start = next((r["time"].median for r in bars if r["command"] == START_UP), 0)
    fn = os.path.join(data, f"peers-{way}-{i}.dat")
    with open(fn, "w") as f:
        for x, r in enumerate(bars):
            t = r["time"].median
            reading = r["reading"].median if r["command"] in PROGRAMS else 0
            started = min(start, t) if r["command"] in (*PROGRAMS, READ_ONLY) else 0
            cut = f"{seconds(t)}, cut" if t > top else ""
            thin = (f"reading {100 * max(reading - started, 0) / t:.0f} %"
                    if r["command"] in PROGRAMS and reading - started < THIN * top else "")
            f.write(f'{x} "{SHORT.get(r["command"], r["command"])}" {min(t, top) * scale} '
                    f'{reading * scale} {COLOURS.get(r["command"], 0x999999)} "{cut}" '
                    f'"{thin}" {started * scale}\n')
    subtitle = f"its own scale: 0 to {top * scale:.3g} {name}"
    if start:
        subtitle += f"; start-up, lightest, {seconds(start)}"
    return f"""
set title {quoted(inp)} . "\\n" . {quoted(subtitle)}
set ylabel {quoted(name)}
set xrange [-0.6:{len(bars) - 0.4}]
set yrange [0:{top * scale}]
plot '{fn}' using 1:3:5:xtic(2) with boxes lc rgb variable, \\
     '{fn}' using 1:4 with boxes lc rgb '#{COLOURS[READ_ONLY]:06x}', \\
     '{fn}' using 1:8 with boxes lc rgb '#{COLOURS[START_UP]:06x}', \\
     '{fn}' using 1:({top * scale * 0.97}):6 with labels rotate by 90 right font ",8", \\
     '{fn}' using 1:({top * scale * 0.02}):7 with labels rotate by 90 left font ",8"
"""


def peers_plot(out, data, machine, side, way):
    inputs = list(dict.fromkeys(r["input"] for r in side))
    columns = 2 if len(inputs) <= 4 else 3
    lines = -(-len(inputs) // columns)
    panels = "".join(panel(data, i, inp, [r for r in side if r["input"] == inp], way)
                     for i, inp in enumerate(inputs))
    title = " . \"\\n\" . ".join(quoted(line) for line in (
        f"Median time of each command on the same words, {FROM[way]} (lower is better)",
        "Grey: reading alone, and in each program's bar the part that reading takes; "
        "lightest: start-up, where it was timed"))
    return f"""
set terminal pngcairo size {columns * 520},{lines * 440 + 60} noenhanced font ",10"
set output '{os.path.join(out, picture("peers", way))}'
unset logscale
set xtics autofreq
set ytics autofreq
unset xlabel
unset key
unset grid
set grid ytics
set format y '%g'
set style fill solid 1.0 border rgb '#333333'
set boxwidth 0.7
set xtics rotate by -40 left nomirror
set bmargin 8
set multiplot layout {lines},{columns} title {title} . "\\n" . {quoted(machine.caption())}
{panels}
unset multiplot
"""
