#!/usr/bin/env python3
"""scripts/check-coroutines.py reports exactly the lines of coroutine_cases.txt marked "refused",
fails on them, and passes a file with none."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "..", "..", "scripts", "check-coroutines.py")
cases = os.path.join(here, "coroutine_cases.txt")


def run(path):
    return subprocess.run([sys.executable, script, path], capture_output=True, text=True)


with open(cases, encoding="utf-8") as f:
    expected = {n for n, line in enumerate(f, 1) if line.rstrip().endswith("// refused")}
got = run(cases)
reported = {int(line.split(":")[1]) for line in got.stderr.splitlines() if line.startswith(cases)}
failed = False
if got.returncode != 1:
    print(f"exit status {got.returncode}, expected 1", file=sys.stderr)
    failed = True
for n in sorted(expected - reported):
    print(f"line {n} not reported", file=sys.stderr)
    failed = True
for n in sorted(reported - expected):
    print(f"line {n} reported but fine:\n{got.stderr}", file=sys.stderr)
    failed = True

with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as clean:
    clean.write("QCoro::Task<void> f(QString s) {\n"
                "    auto t = g([s] { return 1; });\n"
                "    co_await std::move(t);\n"
                "}\n")
try:
    ok = run(clean.name)
    if ok.returncode != 0:
        print(f"a clean file was refused:\n{ok.stderr}", file=sys.stderr)
        failed = True
finally:
    os.unlink(clean.name)
sys.exit(1 if failed else 0)
