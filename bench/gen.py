#!/usr/bin/env python3
"""Writes a deterministic input for the tally programs: the count, then the words.

  gen.py zipf N [--list FILE]   N words drawn from a Zipf-like law over a word list
  gen.py few N D                N words over D different words, drawn evenly
  gen.py distinct N             N different words
  gen.py alike N LEN            N different words of LEN bytes, alike but for their ends
  gen.py counter N D            N words over D names with a counter in a fixed frame,
                                file0001.txt to file1000.txt, drawn evenly
  gen.py urls N D               N words over D long URLs of one site that differ only
                                in their middle, drawn evenly
  gen.py prefix N D             N words over D made-up words behind one long shared
                                prefix, drawn evenly
  gen.py sized N D LO HI        N words over D different words of LO to HI bytes,
                                from the word list and made up where it has too
                                few, drawn evenly
  gen.py file PATH              the words of a text file, the count put in front

The word list is /usr/share/dict/words when present (Debian's wamerican), a
synthetic vocabulary otherwise. Every draw comes from a fixed seed.
"""
import argparse
import bisect
import itertools
import os
import random
import re
import sys

SEED = 20261222
WHITE = re.compile(rb"[ \t\n\v\f\r]+")


def synthetic(count, rng):
    """Pronounceable made-up words, all different."""
    cons, vows = "bcdfghjklmnprstvwz", "aeiou"
    seen, out = set(), []
    while len(out) < count:
        w = "".join(rng.choice(cons) + rng.choice(vows) for _ in range(rng.randint(1, 4)))
        if w not in seen:
            seen.add(w)
            out.append(w)
    return out


def word_list(path, rng):
    if path and os.path.exists(path):
        with open(path, "rb") as f:
            words = sorted({w.decode("latin-1") for w in WHITE.split(f.read()) if w})
    else:
        words = synthetic(100000, rng)
    rng.shuffle(words)  # rank by chance, not by spelling
    return words


def zipf(n, words, rng, s=1.0):
    weights = [1.0 / (r ** s) for r in range(1, len(words) + 1)]
    cum = list(itertools.accumulate(weights))
    total = cum[-1]
    for _ in range(n):
        yield words[min(bisect.bisect_left(cum, rng.random() * total), len(words) - 1)]


# The frames of the shapes whose words differ only inside them.
URL = "https://www.example.org/archive/documents/{:06d}/attachments/original/download.html"
PREFIX = "electroencephalographically-"


def shaped(kind, d, rng):
    """The d different words of a shape, in an order of chance."""
    if kind == "counter":
        width = max(4, len(str(d)))
        words = [f"file{i:0{width}d}.txt" for i in range(1, d + 1)]
    elif kind == "urls":
        words = [URL.format(i) for i in rng.sample(range(10 ** 6), d)]
    else:
        words = [PREFIX + w for w in synthetic(d, rng)]
    rng.shuffle(words)
    return words


def sized(d, lo, hi, words, rng):
    """d different words of lo to hi bytes: the list's first, then made-up
    ones of lengths drawn evenly."""
    out = [w for w in words if lo <= len(w) <= hi][:d]
    seen = set(out)
    while len(out) < d:
        w = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(lo, hi)))
        if w not in seen:
            seen.add(w)
            out.append(w)
    return out


def emit(out, n, words):
    out.write(f"{n}\n".encode())
    line = []
    for i, w in enumerate(words, 1):
        line.append(w)
        if i % 16 == 0:
            out.write((" ".join(line) + "\n").encode("latin-1"))
            line = []
    if line:
        out.write((" ".join(line) + "\n").encode("latin-1"))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("kind", choices=["zipf", "few", "distinct", "alike", "counter", "urls",
                                    "prefix", "sized", "file"])
    p.add_argument("args", nargs="+")
    p.add_argument("--list", default="/usr/share/dict/words")
    p.add_argument("--seed", type=int, default=SEED)
    a = p.parse_args()
    rng = random.Random(a.seed)
    out = sys.stdout.buffer
    if a.kind == "file":
        with open(a.args[0], "rb") as f:
            data = f.read()
        n = sum(1 for w in WHITE.split(data) if w)
        out.write(f"{n}\n".encode())
        out.write(data)
        return
    n = int(a.args[0])
    if a.kind == "zipf":
        emit(out, n, zipf(n, word_list(a.list, rng), rng))
    elif a.kind == "few":
        d = int(a.args[1])
        vocab = word_list(a.list, rng)[:d]
        emit(out, n, (rng.choice(vocab) for _ in range(n)))
    elif a.kind in ("counter", "urls", "prefix"):
        vocab = shaped(a.kind, int(a.args[1]), rng)
        emit(out, n, (rng.choice(vocab) for _ in range(n)))
    elif a.kind == "sized":
        d, lo, hi = (int(x) for x in a.args[1:4])
        vocab = sized(d, lo, hi, word_list(a.list, rng), rng)
        emit(out, n, (rng.choice(vocab) for _ in range(n)))
    elif a.kind == "alike":
        length = int(a.args[1])
        stem = "a" * (length - 8)
        emit(out, n, (f"{stem}{i:08x}" for i in rng.sample(range(16 * n), n)))
    else:
        emit(out, n, (f"w{i:x}" for i in rng.sample(range(16 * n), n)))


if __name__ == "__main__":
    main()
