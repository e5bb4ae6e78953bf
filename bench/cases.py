"""What is timed on what: the growth series, each program within its own
capacity at rising sizes; the inputs on which every command runs side by
side; and the memory that tally-set takes for a different word."""
import os
import shlex
import sys

from inputs import PROSE, Inputs, amount, survey
from timing import (BARE_READ, FLOOR, READ_ONLY, START_UP, UNCHECKED, WORD_STARTS, Command,
                    Difference, peak_kib, rounds)

PROGRAMS = ["tally-blank", "tally-scan", "tally-set"]
# Built with the programs. The same method as tally-set written plainly:
# std::cin >> into a std::string, then std::set::insert; as it stands, with
# the standard streams synced to C stdio, and unsynced. And the strongest
# plain counter, a hash set of views into the whole input, where Abseil is
# installed: what a hash costs beside each method.
HASH_SET = "C++ hash set"
BASELINES = {"plain std::set": "set_baseline",
             "plain std::set, unsynced streams": "set_baseline_unsynced",
             HASH_SET: "hash_set"}
# What users would pick instead; each skips the count on the first line and
# splits at the programs' six white-space bytes: tr and awk are told them
# (awk's default splitting leaves \v, \f and \r in words, and an explicit
# separator makes an empty field of white space at a line's ends), and
# bytes.split() takes exactly those. grep -a in the C locale counts a line of
# NUL or non-ASCII bytes as any other. python3 is the interpreter running
# this, not whatever wrapper the PATH may put in front of one.
PEERS = {
    "sort -u": "tail -n +2 | tr -s ' \\t\\n\\v\\f\\r' '\\n' | LC_ALL=C sort -u | LC_ALL=C grep -ac .",
    "awk": "LC_ALL=C awk -F '[ \\t\\n\\v\\f\\r]+' "
           "'NR > 1 { for (i = 1; i <= NF; i++) s[$i] } END { delete s[\"\"]; print length(s) }'",
    "python3 set": shlex.quote(sys.executable)
                   + " -c 'import sys; w = sys.stdin.buffer.read().split(); print(len(set(w[1:])))'",
    "wc -w": "LC_ALL=C wc -w",
}
# The sweep: inputs of few to many different words, each of short words and
# of longer ones, so that a slip on one shape shows.
SWEEP_DISTINCT = [10, 40, 100, 300, 1000, 10000, 100000]
SWEEP_LENGTHS = [(3, 7), (8, 16)]
# An input of at most this many words runs in a few milliseconds, mostly
# start-up: more rounds on it, for steady medians.
SMALL = 10000


def small_rounds(runs, quick):
    return max(runs, 11 if quick else 41)


def expecting(counted):
    """What each command must answer on an input: the number of different
    words, read-only the number of words, start-up 0, the word-start count
    every word with the count, and the bare read every byte."""
    def expected(name):
        if name in UNCHECKED:
            return None
        return str({READ_ONLY: counted.n, START_UP: 0, WORD_STARTS: counted.words,
                    BARE_READ: counted.bytes}.get(name, counted.d))
    return expected


def per_comparison(program, beyond, counted):
    """Nanoseconds a comparison, where the time beyond reading stands above
    the noise and there are enough comparisons for it to mean something."""
    c = counted.comparisons.get(program)
    if not c or c < 10 ** 5 or not beyond.above_noise:
        return None
    return beyond.value / c * 1e9


class Cases:
    def __init__(self, tally, inputs, runs, quick):
        self.tally, self.inputs, self.runs, self.quick = tally, inputs, runs, quick
        self.empty = inputs.make("distinct", 0)

    def command(self, name):
        return Command(name, [self.tally[name]])

    def start_up(self):
        return Command(START_UP, [self.tally["tally-set"]], stdin=self.empty)

    def growth(self, way):
        """Each program's median at rising sizes, in the same rounds as
        reading alone and start-up, from a file or from a pipe."""
        sizes = [10 ** k for k in (range(3, 6) if self.quick else range(4, 7))]
        series = {
            # Words of 1 KiB alike but for their last bytes: every comparison
            # of the pairwise pass reads them whole, so its n(n-1)/2 shows
            # above the start-up even at these small counts.
            "tally-blank, n different words of 1 KiB, alike but for their last 8 bytes":
                ("tally-blank", [("alike", n, 1024) for n in (125, 250, 500, 1000)]),
            "tally-scan, 10 different words": ("tally-scan", [("few", 10 * n, 10) for n in sizes]),
            "tally-scan, 1000 different words": ("tally-scan", [("few", n, 1000) for n in sizes]),
            "tally-set, Zipf words": ("tally-set", [("zipf", 4 * n) for n in sizes]),
        }
        rows = []
        for label, (program, shapes) in series.items():
            print(f"  {label}", file=sys.stderr)
            for kind, *args in shapes:
                path = self.inputs.make(kind, *args)
                counted = survey(path)
                cmds = [self.command(program), self.command(READ_ONLY), self.start_up()]
                runs = small_rounds(self.runs, self.quick) if counted.n <= SMALL else self.runs
                m, _ = rounds(cmds, path, runs, f"the generated input gen.py {kind} "
                              f"{' '.join(map(str, args))}, from a {way}", expecting(counted),
                              way)
                beyond = Difference.between(m[program], m[READ_ONLY])
                rows.append({"way": way, "series": label, "program": program, "words": counted.n,
                             "distinct": counted.d, "time": m[program],
                             "reading": m[READ_ONLY], "start": m[START_UP],
                             "beyond_start": Difference.between(m[program], m[START_UP]),
                             "beyond_reading": beyond,
                             "comparisons": counted.comparisons.get(program),
                             "ns_per_comparison": per_comparison(program, beyond, counted)})
                print(f"    n={counted.n:>9}  {m[program].median:.4f} s, reading "
                      f"alone {m[READ_ONLY].median:.4f} s, start-up {m[START_UP].median:.4f} s",
                      file=sys.stderr, flush=True)
        return rows

    def side_by_side_inputs(self, files):
        """(what the input is, for its label; for a message; its path)."""
        listed = os.path.basename(os.path.realpath(Inputs.word_list))
        zipf_from = listed if os.path.exists(Inputs.word_list) else "made-up words"
        few = 200000 if self.quick else 2000000
        zipf = 400000 if self.quick else 4000000
        generated = "the generated input gen.py"
        cases = [("", f"{generated} few 1000 500", self.inputs.make("few", 1000, 500)),
                 ("", f"{generated} few {few} 1000", self.inputs.make("few", few, 1000)),
                 (f"Zipf over {zipf_from}: ", f"{generated} zipf {zipf}",
                  self.inputs.make("zipf", zipf))]
        # Words that differ only in their middle, or only after a long
        # prefix, as real texts hold them.
        for kind, what in (("counter", "names with a counter"), ("urls", "URLs"),
                           ("prefix", "a long prefix")):
            cases.append((f"{what}: ", f"{generated} {kind} {few} 1000",
                          self.inputs.make(kind, few, 1000)))
        for source, repeat in PROSE:
            if os.path.exists(source):
                times = 1 if self.quick else repeat
                cases.append((f"prose, {os.path.basename(source)} x{times}: ",
                              f"the text of {source} {times} times",
                              self.inputs.from_file("prose", source, times)))
        for i, f in enumerate(files):
            cases.append((f"file {os.path.basename(f)}: ", f"the file {f}",
                          self.inputs.from_file(f"user-{i}", f)))
        return cases

    def timed(self, cmds, path, runs, label, what, counted, table, way, peaks=False):
        """The commands in the same rounds on one input: a row for each,
        with the programs' time beyond reading, and each command's peak
        memory when asked."""
        print(f"  {label}", file=sys.stderr)
        m, answers = rounds(cmds, path, runs, f"{what}, from a {way}", expecting(counted), way)
        rows = []
        for cmd in cmds:
            r = {"table": table, "way": way, "input": label, "words": counted.n,
                 "distinct": counted.d, "command": cmd.name, "answer": answers[cmd.name],
                 "time": m[cmd.name],
                 "peak_kib": peak_kib(cmd, path, way) if peaks else None, "reading": None,
                 "beyond_reading": None, "comparisons": None, "ns_per_comparison": None,
                 "vs_fastest_peer": None}
            if cmd.name in PROGRAMS:
                beyond = Difference.between(m[cmd.name], m[READ_ONLY])
                r.update(reading=m[READ_ONLY], beyond_reading=beyond,
                         comparisons=counted.comparisons.get(cmd.name),
                         ns_per_comparison=per_comparison(cmd.name, beyond, counted))
            rows.append(r)
            print(f"    {cmd.name:32} {m[cmd.name].median:.4f} s"
                  + (f"  {r['peak_kib']} KiB" if peaks else ""), file=sys.stderr, flush=True)
        return rows

    def side_by_side(self, files, way):
        """Every command that can count an input, on it, in the same rounds,
        from a file or from a pipe."""
        rows = []
        for prefix, what, path in self.side_by_side_inputs(files):
            counted = survey(path)
            n, d = counted.n, counted.d
            label = f"{prefix}{amount(n)} words, {amount(d)} different"
            cmds = []
            if n <= 1000:
                cmds.append(self.command("tally-blank"))
            if d <= 1024:
                cmds.append(self.command("tally-scan"))
            cmds += [self.command("tally-set"), self.command(READ_ONLY)]
            cmds += [self.command(name) for name in FLOOR]
            if n <= SMALL:
                cmds.append(self.start_up())
            cmds += [Command(name, [self.tally[target]]) for name, target in BASELINES.items()
                     if target in self.tally]
            cmds += [Command(peer, line, shell=True) for peer, line in PEERS.items()]
            runs = small_rounds(self.runs, self.quick) if n <= SMALL else self.runs
            found = self.timed(cmds, path, runs, label, what, counted, "side by side", way,
                               peaks=True)
            fastest = min(f["time"].median for f in found
                          if f["command"] in PEERS and f["command"] not in UNCHECKED)
            for f in found:
                f["vs_fastest_peer"] = f["time"].median / fastest
            rows += found
        return rows

    def sweep(self, way):
        """The programs, the hash set and reading at each number of different
        words of the sweep, at each range of lengths, from a file or from a
        pipe: a row for each."""
        n = 200000 if self.quick else 2000000
        distinct = [10, 1000] if self.quick else SWEEP_DISTINCT
        rows = []
        for lo, hi in SWEEP_LENGTHS:
            for d in distinct:
                path = self.inputs.make("sized", n, d, lo, hi)
                counted = survey(path)
                label = (f"{amount(counted.n)} words, {amount(counted.d)} different of "
                         f"{lo}-{hi} bytes")
                cmds = [self.command("tally-scan")] if counted.d <= 1024 else []
                cmds += [self.command("tally-set"), self.command(READ_ONLY)]
                cmds += [self.command(name) for name in FLOOR]
                if BASELINES[HASH_SET] in self.tally:
                    cmds.append(Command(HASH_SET, [self.tally[BASELINES[HASH_SET]]]))
                rows += self.timed(cmds, path, self.runs, label,
                                   f"the generated input gen.py sized {n} {d} {lo} {hi}",
                                   counted, "sweep", way)
        return rows

    def memory(self):
        """tally-set's peak memory on N different words of 8 and of 48
        bytes, less that on an empty input, over N: the bytes a different
        word takes. A million of them, so that what the allocator keeps in
        reserve weighs little, even in a first look."""
        n = 1000000
        cmd = self.command("tally-set")
        empty = peak_kib(cmd, self.empty)
        if empty is None:
            return []
        rows = []
        for length in (8, 48):
            kib = peak_kib(cmd, self.inputs.make("alike", n, length))
            rows.append({"length": length, "words": n,
                         "bytes_per_word": (kib - empty) * 1024 / n})
        return rows
