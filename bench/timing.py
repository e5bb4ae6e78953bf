"""Timing whole commands: in turn, round after round, each answer checked
against what the input holds; a command's median and the interval that
holds it, its peak memory, and the difference of two medians told apart from
the noise of the rounds."""
import dataclasses
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

# Reads as the programs do and counts nothing; it answers the number of words.
READ_ONLY = "read-only"
# tally-set on an empty input: what every run costs before its first word.
START_UP = "start-up"
# The floor of reading: word starts counted over read(2) blocks, copying
# nothing; it answers the number of words, the count's own among them. And
# the bytes only read; it answers their number.
WORD_STARTS = "word-start count"
BARE_READ = "bare read"
FLOOR = {WORD_STARTS: "word_starts", BARE_READ: "bare_read"}
# Commands that only count words, whose answer is not checked: wc -w counts
# the count too, and leaves out words with no printable byte.
UNCHECKED = {"wc -w"}


@dataclasses.dataclass
class Command:
    name: str
    argv: object  # a list of arguments, or a line for sh when shell is set
    shell: bool = False
    stdin: str = None  # its own input, in place of the one timed


# The two ways in: standard input the file itself, or a pipe that cat
# writes the file into, as `cat file | command` does.
WAYS = ["file", "pipe"]


def once(cmd, path, way="file"):
    """One run: (wall seconds, standard output, or 'error'). From a pipe,
    the time holds cat's, from its start to its end, as a shell's pipeline
    would."""
    with open(cmd.stdin or path, "rb") as stdin:
        start = time.perf_counter()
        cat = None
        if way == "pipe":
            cat = subprocess.Popen(["cat"], stdin=stdin, stdout=subprocess.PIPE)
        proc = subprocess.run(cmd.argv, shell=cmd.shell, stdin=cat.stdout if cat else stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if cat:
            cat.stdout.close()
            cat.wait()
        wall = time.perf_counter() - start
    return wall, proc.stdout.decode().strip() if proc.returncode == 0 else "error"


def peak_kib(cmd, path, way="file"):
    """The largest resident set among the command's processes, by GNU time
    (Debian's package time), or None without it: a process forked from
    this interpreter would start with its pages."""
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return None
    with tempfile.NamedTemporaryFile("r") as report, open(cmd.stdin or path, "rb") as stdin:
        argv = ["sh", "-c", cmd.argv] if cmd.shell else cmd.argv
        cat = None
        if way == "pipe":
            cat = subprocess.Popen(["cat"], stdin=stdin, stdout=subprocess.PIPE)
        subprocess.run([gnu_time, "-f", "%M", "-o", report.name, *argv],
                       stdin=cat.stdout if cat else stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if cat:
            cat.stdout.close()
            cat.wait()
        return int(report.read().split()[-1])


@dataclasses.dataclass
class Timing:
    """A command's rounds: their median, and the interval that holds the
    median of such rounds with about 95 % confidence, read off their order
    (the rounds from n/2 - sqrt(n) to n/2 + sqrt(n), counted from the
    fastest), whatever the rounds' distribution; with a few rounds, it is
    all of them."""
    median: float
    low: float
    high: float

    @classmethod
    def of(cls, times):
        ordered = sorted(times)
        n = len(ordered)
        k = max(0, math.floor((n - 1.96 * math.sqrt(n)) / 2))
        return cls(statistics.median(ordered), ordered[k], ordered[n - 1 - k])


@dataclasses.dataclass
class Difference:
    """A's median less B's, and the interval that their medians' intervals
    leave it: from A's low less B's high to A's high less B's low. Above
    noise only when the whole interval is above 0, so that a time shown is
    never negative."""
    value: float
    low: float
    high: float

    @classmethod
    def between(cls, a, b):
        return cls(a.median - b.median, a.low - b.high, a.high - b.low)

    @property
    def above_noise(self):
        return self.low > 0


def rounds(cmds, path, runs, what, expected, way="file"):
    """Runs the commands in turn, a first round to warm the page cache and
    then `runs` timed ones, each starting one command further on. Returns
    each command's Timing and its answers. Stops the benchmark when an
    answer is not the one expected (expected(name) gives it, or None where
    it is not checked)."""
    times = {c.name: [] for c in cmds}
    answers = {c.name: set() for c in cmds}
    for r in range(runs + 1):
        shift = r % len(cmds)
        for cmd in cmds[shift:] + cmds[:shift]:
            wall, answer = once(cmd, path, way)
            answers[cmd.name].add(answer)
            if r:
                times[cmd.name].append(wall)
        if r == 0 or r == runs:
            check(answers, what, expected)
    return ({name: Timing.of(t) for name, t in times.items()},
            {name: " then ".join(sorted(got)) for name, got in answers.items()})


def check(answers, what, expected):
    wrong = [name for name, got in answers.items()
             if expected(name) is not None and got != {expected(name)}]
    if not wrong:
        return
    said = "; ".join(f"{name} {' then '.join(sorted(got))}" for name, got in answers.items()
                     if expected(name) is not None)
    sys.exit(f"bench/run: the answers on {what} do not agree: {said}. Counted apart, "
             f"{', '.join(f'{name} should write {expected(name)}' for name in wrong)}.")
