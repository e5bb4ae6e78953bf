"""The pictures of a run, drawn by gnuplot, from a file and from a pipe:
growth.png, the time beyond start-up against the number of words;
peers.png, a panel for each input with every command's median side by
side; sweep.png, each command's time a word against the number of
different words. Each has a legend and a line that says what it shows."""
import math
import os
import shutil
import subprocess
import sys

from cases import PROGRAMS
from inputs import amount
from tables import drawn, seconds
from timing import BARE_READ, READ_ONLY, START_UP, WAYS, WORD_STARTS

# A colour for each command's bar; reading alone is the light grey that also
# marks the reading part of each program's bar.
COLOURS = {"tally-blank": 0x1b9e77, "tally-scan": 0xd95f02, "tally-set": 0x7570b3,
           READ_ONLY: 0xc8c8c8, "start-up": 0xeeeeee, "plain std::set": 0xe7298a,
           "plain std::set, unsynced streams": 0xf4a3c8, "sort -u": 0x66a61e, "awk": 0xe6ab02,
           "python3 set": 0xa6761d, "wc -w": 0x555555,
           "C++ hash set": 0x1f78b4, WORD_STARTS: 0x80cdc1, BARE_READ: 0x35978f}
# Shorter names where the picture has little room.
SHORT = {"plain std::set, unsynced streams": "plain std::set, unsynced"}
# Under this share of its panel's height, the reading part of a bar is too
# thin to see: a label says it.
THIN = 0.04


def quoted(text):
    """A gnuplot string in single quotes."""
    return "'" + text.replace("'", "''") + "'"


def joined(lines):
    """Lines as one gnuplot string, a newline between each."""
    return ' . "\\n" . '.join(quoted(line) for line in lines)


def draw(out, machine, growth, side, sweep):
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
        if sweep:
            script += sweep_plot(out, data, machine, [r for r in sweep if r["way"] == way], way)
    # Kept beside the data, so that the pictures can be drawn again, or changed.
    gp = os.path.join(data, "pictures.gp")
    with open(gp, "w") as f:
        f.write(script)
    subprocess.run(["gnuplot", gp], check=True)
    return True


def picture(name, way):
    """growth.png from a file, growth-pipe.png from a pipe."""
    return f"{name}.png" if way == "file" else f"{name}-{way}.png"


FROM = {"file": "standard input a file", "pipe": "standard input a pipe from cat"}


# What the growth picture shows, in a line under its title.
GROWTH_SHOWS = ["What it shows: how each program's time grows with the words it reads, less "
                "start-up (tally-set on an empty input);", "on these log-log axes a line's "
                "slope is the power of n that its time follows"]


def guide_key(name):
    return (f"guide: time that grows as {name}, at a third of the line it follows; where that "
            f"line runs parallel to it, it grows as {name} too")


def series_key(s, growth):
    """A series' name in the legend, with its different words where they
    grow with n (the Zipf draw meets more of its list as it draws more)."""
    rows = [r for r in growth if r["series"] == s]
    distinct = sorted({r["distinct"] for r in rows})
    if len(distinct) > 1 and s.startswith("tally-set"):
        return (f"{s}: the different words grow with n, from {amount(distinct[0])} to "
                f"{amount(distinct[-1])}")
    return s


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
        plots.append(f"'{fn}' using 1:2 with linespoints lw 2 "
                     f"title {quoted(series_key(s, growth))}")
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
                     f"title {quoted(guide_key(name))}")
    xs = [r["words"] for s in series for r in points[s]]
    left_out = sum(1 for r in growth if not drawn(r))
    note = (f" ({left_out} point{'s' if left_out > 1 else ''} not above start-up left out: "
            "see bench.md)" if left_out else "")
    return f"""
reset
set terminal pngcairo size 1000,760 noenhanced font ",10"
set encoding utf8
set output '{os.path.join(out, picture("growth", way))}'
set title {joined([f"Time beyond start-up against the number of words, {FROM[way]}" + note,
                  *GROWTH_SHOWS, machine.caption()])} font ",9"
set logscale xy
{log_axis("x", xs, count)}
{log_axis("y", ys, duration)}
set xlabel 'words read (n)'
set ylabel 'time beyond start-up (log scale)'
set key outside below Left reverse maxrows 6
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


# What each bar is, for the legend.
MEANING = {
    "tally-blank": "pairwise blanking in a fixed table; runs on at most 1000 words",
    "tally-scan": "a sentinel search in a fixed table; at most 1024 different words",
    "tally-set": "an ordered set, an AVL tree of its own",
    READ_ONLY: "the programs' reader alone: the words read, none counted",
    WORD_STARTS: "a floor: read(2) in 128 KiB blocks, word starts counted",
    BARE_READ: "a floor: the same blocks read, not a byte looked at",
    START_UP: "tally-set on an empty input: a run's cost before its first word",
    "plain std::set": "std::cin >> a std::string, std::set::insert; streams synced to C stdio",
    "plain std::set, unsynced streams": "the same, sync_with_stdio(false), cin.tie(nullptr)",
    "C++ hash set": "Abseil's flat_hash_set of views into the whole input",
    "sort -u": "LC_ALL=C sort -u, its lines counted",
    "awk": "an awk associative array",
    "python3 set": "python3's set of the input's words",
    "wc -w": "the words counted, none told apart",
}
def meant(command):
    """A command's name in a legend, with what it is."""
    return f"{command}: {MEANING[command]}" if command in MEANING else command


PEERS_SHOWS = ("What it shows: each program's median beside reading alone, the floor of "
               "reading and what one would use instead, on the same words; a program's "
               "coloured part above its grey is what its method costs")


def panel(data, i, inp, bars, way):
    """One input's panel, on a linear scale of its own, so that the reading
    part of each program's bar shows in proportion, and over each program's
    bar the share of its time that reading takes. Where start-up was timed
    (on a small input), the part of each program's bar and of reading
    alone's that start-up takes is drawn apart, lighter, and the reading
    part is what reading adds to it. A bar far above all others (python3's
    start-up on a small input) is cut at the top, its time written inside
    it. A program left out for its capacity is named under the title."""
    heights = sorted(r["time"].median for r in bars)
    top = heights[-1] * 1.08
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
            share = (f"{100 * max(reading - started, 0) / t:.0f} %"
                     if r["command"] in PROGRAMS and t <= top else "")
            f.write(f'{x} "{SHORT.get(r["command"], r["command"])}" {min(t, top) * scale} '
                    f'{reading * scale} {COLOURS.get(r["command"], 0x999999)} "{cut}" '
                    f'"{share}" {started * scale}\n')
    subtitle = f"its own scale: 0 to {top * scale:.3g} {name}"
    if start:
        subtitle += f"; start-up, lightest, {seconds(start)}"
    missing = [p for p in ("tally-blank", "tally-scan") if not any(r["command"] == p for r in bars)]
    lines = [inp, subtitle]
    if missing:
        lines.append(f"not run, over {'their' if len(missing) > 1 else 'its'} capacity: "
                     + ", ".join(missing))
    return f"""
set title {joined(lines)}
set ylabel {quoted(name)}
set xrange [-0.6:{len(bars) - 0.4}]
set yrange [0:{top * scale}]
plot '{fn}' using 1:3:5:xtic(2) with boxes lc rgb variable, \\
     '{fn}' using 1:4 with boxes lc rgb '#{COLOURS[READ_ONLY]:06x}', \\
     '{fn}' using 1:8 with boxes lc rgb '#{COLOURS[START_UP]:06x}', \\
     '{fn}' using 1:({top * scale * 0.97}):6 with labels rotate by 90 right font ",8", \\
     '{fn}' using 1:3:7 with labels offset 0,0.6 font ",8"
"""


def legend(side):
    """A panel of its own: each bar's colour and what it is, then what the
    greys and the marks on the bars say."""
    present = list(dict.fromkeys(r["command"] for r in side))
    entries = [(COLOURS.get(c, 0x999999), meant(c)) for c in present]
    entries += [
        (COLOURS[READ_ONLY], "grey in a program's bar: read-only's part; the % over it, its share"),
        (COLOURS[START_UP], "lightest in a bar: start-up's part, where start-up was timed"),
    ]
    plots = ", ".join(f"NaN with boxes lc rgb '#{colour:06x}' title {quoted(text)}"
                      for colour, text in entries)
    return f"""
unset border
unset tics
unset title
unset ylabel
unset grid
set xrange [0:1]
set yrange [0:1]
set key inside left top Left reverse samplen 1.5 maxrows {-(-len(entries) // 2)} font ",9"
plot {plots}
"""


def peers_plot(out, data, machine, side, way):
    inputs = list(dict.fromkeys(r["input"] for r in side))
    columns = 2 if len(inputs) <= 4 else 3
    lines = -(-len(inputs) // columns)
    width, head, cell, foot = columns * 520, 110, 460, 200
    height = head + lines * cell + foot
    panels = ""
    for i, inp in enumerate(inputs):
        x, y = i % columns, i // columns
        panels += (f"set origin {x / columns},{(foot + (lines - 1 - y) * cell) / height}\n"
                   f"set size {1 / columns},{cell / height}\n")
        panels += panel(data, i, inp, [r for r in side if r["input"] == inp], way)
    title = joined([f"Median time of each command on the same words, {FROM[way]} (lower is "
                    "better)", PEERS_SHOWS, machine.caption()])
    return f"""
reset
set terminal pngcairo size {width},{height} noenhanced font ",10"
set output '{os.path.join(out, picture("peers", way))}'
set xtics autofreq
set ytics autofreq
unset xlabel
unset key
set grid ytics
set format y '%g'
set style fill solid 1.0 border rgb '#333333'
set boxwidth 0.7
set xtics rotate by -40 left nomirror
set bmargin 8
set multiplot title {title}
{panels}
set origin 0,0
set size 1,{foot / height}
set bmargin 0
set tmargin 0
{legend(side)}
unset multiplot
"""


SWEEP_SHOWS = ["What it shows: what a word costs each command as the number of different "
               "words grows;", "read-only, the word-start count and the bare read are reading "
               "alone and its floor, so a program's height above read-only is its method's "
               "cost a word"]


def sweep_plot(out, data, machine, sweep, way):
    """A panel for each range of word lengths: each command's median a word
    against the number of different words, on a log scale of its own."""
    lengths = list(dict.fromkeys(r["input"].rsplit(" of ", 1)[1] for r in sweep))
    commands = list(dict.fromkeys(r["command"] for r in sweep))
    top = max(r["time"].median / r["words"] for r in sweep) * 1e9 * 1.1
    head, foot, height = 110, 110, 760
    panels = ""
    for i, length in enumerate(lengths):
        plots = []
        for j, c in enumerate(commands):
            rows = [r for r in sweep if r["command"] == c and r["input"].endswith(f" of {length}")]
            fn = os.path.join(data, f"sweep-{way}-{i}-{j}.dat")
            with open(fn, "w") as f:
                for r in rows:
                    f.write(f"{r['distinct']} {r['time'].median / r['words'] * 1e9}\n")
            plots.append(f"'{fn}' using 1:2 with linespoints lw 2 pt {j + 4} "
                         f"lc rgb '#{COLOURS.get(c, 0x999999):06x}' notitle")
        xs = [r["distinct"] for r in sweep]
        panels += f"""
set origin {i / len(lengths)},{foot / height}
set size {1 / len(lengths)},{(height - head - foot) / height}
set title {quoted(f"words of {length}")}
{log_axis("x", xs, count)}
plot {", ".join(plots)}
"""
    title = joined([f"Time a word against the number of different words, {FROM[way]}",
                    *SWEEP_SHOWS, machine.caption()])
    keys = ", ".join(f"NaN with linespoints lw 2 pt {j + 4} "
                     f"lc rgb '#{COLOURS.get(c, 0x999999):06x}' title {quoted(meant(c))}"
                     for j, c in enumerate(commands))
    return f"""
reset
set terminal pngcairo size 1300,{height} noenhanced font ",10"
set output '{os.path.join(out, picture("sweep", way))}'
set logscale x
set yrange [0:{top:g}]
set xlabel 'different words (log scale)'
set ylabel 'median time a word, ns'
set grid
unset key
set multiplot title {title}
{panels}
set origin 0,0
set size 1,{foot / height}
unset border
unset tics
unset title
unset xlabel
unset ylabel
unset grid
unset logscale
set xrange [0:1]
set yrange [0:1]
set key inside left top Left reverse maxrows {-(-len(commands) // 2)} font ",9"
plot {keys}
unset multiplot
"""
