"""The machine, the build and the run that a benchmark's figures come from,
as bench.md records them and the pictures' captions name them."""
import datetime
import os
import platform
import re
import subprocess


def _first(path, pattern):
    try:
        with open(path) as f:
            for line in f:
                m = re.match(pattern, line)
                if m:
                    return m.group(1).strip()
    except OSError:
        pass
    return None


def _output(argv, cwd=None):
    try:
        return subprocess.run(argv, cwd=cwd, capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def compiler(build_dir):
    """The C++ compiler of a build folder, and its version's first line."""
    path = _first(os.path.join(build_dir, "CMakeCache.txt"), r"CMAKE_CXX_COMPILER:\w+=(.*)")
    version = _output([path, "--version"]) if path else None
    if not version:
        return "unknown"
    return f"{os.path.basename(os.path.realpath(path))} {version.splitlines()[0].split()[-1]}"


CHANGED = " with changes not committed"


def commit(root):
    """The commit checked out, marked when the tree holds changes of its own."""
    head = _output(["git", "rev-parse", "--short", "HEAD"], cwd=root)
    if not head:
        return "unknown"
    dirty = _output(["git", "status", "--porcelain", "--untracked-files=no"], cwd=root)
    return head + (CHANGED if dirty else "")


class Machine:
    def __init__(self, root, build_dir, command, runs, small_runs):
        self.processor = (_first("/proc/cpuinfo", r"model name\s*:(.*)")
                          or platform.processor() or platform.machine())
        self.cores = len(os.sched_getaffinity(0))
        kib = _first("/proc/meminfo", r"MemTotal:\s*(\d+) kB")
        self.memory = f"{int(kib) / 2 ** 20:.0f} GiB" if kib else "unknown"
        self.compiler = compiler(build_dir)
        self.kernel = f"{platform.system()} {platform.release()} {platform.machine()}"
        self.commit = commit(root)
        self.date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        self.command = command
        self.runs = runs
        self.small_runs = small_runs

    def caption(self):
        """One line for a picture."""
        return (f"{self.processor}, {self.cores} cores, {self.memory}; {self.compiler}; "
                f"commit {self.commit.replace(CHANGED, ' with changes')}, {self.date[:10]}; "
                "figures in bench.md")

    def markdown(self, small):
        return (f"- command: `{self.command}`\n"
                f"- processor: {self.processor}, {self.cores} cores available to the run\n"
                f"- memory: {self.memory}\n"
                f"- compiler: {self.compiler}, Release build\n"
                f"- kernel: {self.kernel}\n"
                f"- commit: {self.commit}\n"
                f"- date: {self.date}\n"
                f"- rounds: {self.runs} on each input, {self.small_runs} on inputs of at "
                f"most {small} words\n")
