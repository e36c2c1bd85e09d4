#!/usr/bin/env python3
"""Lists the file calls the window's thread makes in a program of ours, grouped by the code of the
application that made them.

Run the program with the probe (tools/file_probe, built as build/tools/libmain_thread_file_probe.so):

    KESTROVA_FILE_PROBE=/tmp/calls.log LD_PRELOAD=build/tools/libmain_thread_file_probe.so <program>
    python3 tools/main_thread_files.py /tmp/calls.log

or under strace, with stack traces and descriptor paths (much slower: every thread's calls stop):

    strace -f -k -y -qq -o /tmp/calls.log \
        -e trace=%file,read,write,pread64,pwrite64,fsync,fdatasync <program> [arguments]
    python3 tools/main_thread_files.py /tmp/calls.log [--app app.so] [--all]

The window's thread is the process's first thread (its thread id is the process id). Calls on
sockets, pipes, event descriptors, /proc, /dev, /sys and the system's own files (libraries, fonts,
locales, time zones, /etc) are left out, and so are calls with no frame of the application library in
their stack (a test's own set-up). Each group names the innermost frames of the application, then
the files and call kinds seen, and how often.
"""

import argparse
import collections
import re
import subprocess
import sys

CALL = re.compile(r"^(\d+)\s+(?:<\.\.\. )?([a-z0-9_]+)(?: resumed>)?\(?(.*)$")
FRAME = re.compile(r"^ > (\S+?)\((.*?)\) \[0x[0-9a-f]+\]")
FD_PATH = re.compile(r"^\d+<([^>]*)>")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
FILE_CALLS = {
    "open", "openat", "openat2", "creat", "stat", "lstat", "fstat", "newfstatat", "statx",
    "access", "faccessat", "faccessat2", "readlink", "readlinkat", "rename", "renameat",
    "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir", "chmod", "fchmod",
    "fchmodat", "truncate", "ftruncate", "read", "write", "pread64", "pwrite64", "fsync",
    "fdatasync", "getdents64", "statfs", "fstatfs", "utimensat", "link", "linkat", "symlink",
    "chdir", "getcwd", "lseek", "readv", "writev", "preadv", "pwritev", "fcntl", "flock",
}
SYSTEM = ("/proc", "/dev", "/sys", "/usr/", "/lib", "/etc/", "/run/", "/var/cache/fontconfig",
          "socket:", "pipe:", "anon_inode:", "/root/.cache/fontconfig", "/root/.fontconfig")


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def file_of(args):
    m = FD_PATH.match(args)
    if m:
        return m.group(1)
    m = QUOTED.search(args)
    return m.group(1) if m else None


PROBE_CALL = re.compile(r"^call (\S+) (.*)$")
PROBE_FRAME = re.compile(r"^(.*?)\((.*?)\)\s*\[0x[0-9a-f]+\]$")


def probe_calls(log):
    """The same from the probe's record (tools/file_probe), which holds the window's thread only."""
    current = None
    for line in log:
        line = line.rstrip("\n")
        if line == "end":
            if current is not None:
                yield current
            current = None
            continue
        m = PROBE_CALL.match(line)
        if m:
            current = (0, m.group(1), m.group(2), [])
            continue
        m = PROBE_FRAME.match(line)
        if m and current is not None:
            current[3].append((m.group(1), m.group(2)))


def calls(log):
    """Yields (tid, call, file, frames) for every finished call of the log."""
    first = log.readline()
    log.seek(0)
    if first.startswith("call "):
        yield from probe_calls(log)
        return
    current = None
    for line in log:
        line = line.rstrip("\n")
        if line.startswith(" > "):
            if current is not None:
                m = FRAME.match(line)
                if m:
                    current[3].append((m.group(1), m.group(2)))
            continue
        if current is not None:
            yield current
            current = None
        m = CALL.match(line)
        if not m or m.group(2) not in FILE_CALLS or line.endswith("<unfinished ...>"):
            continue
        current = (int(m.group(1)), m.group(2), file_of(m.group(3)), [])
    if current is not None:
        yield current


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--app", default="app.so", help="the application library's file name")
    parser.add_argument("--all", action="store_true", help="keep calls with no application frame")
    parser.add_argument("--frames", type=int, default=4, help="application frames to show")
    opts = parser.parse_args()

    with open(opts.log, errors="replace") as log:
        found = list(calls(log))
    if not found:
        print("no file calls in the log")
        return 1
    main_tid = min(tid for tid, *_ in found)
    groups = collections.defaultdict(collections.Counter)
    symbols = set()
    kept = []
    for tid, call, path, frames in found:
        if tid != main_tid or not path or path.startswith(SYSTEM):
            continue
        ours = [n for n in (sym.split("+")[0] for lib, sym in frames if lib.endswith(opts.app)) if n]
        if not ours and not opts.all:
            continue
        ours = ours[: opts.frames]
        # The program's own frame nearest the call (a test's body, set-up or tear-down) names the road.
        own = [n for n in (sym.split("+")[0] for lib, sym in frames if ".so" not in lib) if n][:1]
        symbols.update(ours + own)
        kept.append((tuple(ours), tuple(own), call, path))
    names = demangle(sorted(symbols))
    for ours, own, call, path in kept:
        key = "\n    ".join(names.get(s, s) for s in ours) or "(no frame of the application)"
        if own:
            key += "\n    from " + names.get(own[0], own[0])
        groups[key][(call, path)] += 1
    for key in sorted(groups):
        print(f"* {key}")
        for (call, path), n in sorted(groups[key].items()):
            print(f"      {n:5d} {call} {path}")
    return 0 if not groups else 2


if __name__ == "__main__":
    sys.exit(main())
