#!/usr/bin/env python3
"""Refuses the coroutine forms that g++ 12 and QCoro turn into dangling or doubly destroyed objects.

A coroutine outlives its caller's full expression, so:
  - a function returning QCoro::Task / Generator takes no reference parameter;
  - a lambda that is a coroutine (it co_awaits, co_returns or co_yields) captures nothing and takes no
    reference, since its captures die with the closure at the first suspension;
  - no lambda and no braced temporary is written inside the full expression of a co_await (g++ 12
    destroys such a temporary twice, or its members too early): the task or awaiter is named first,
    then awaited.
The scan is textual and knows little C++: it may miss a case, but what it reports is a real one.
Usage: check-coroutines.py [file or folder ...]   (default: app host tools tests/support)
"""
import os
import re
import sys

CORO_TYPE = re.compile(r"\bQCoro\s*::\s*(Task|Generator|AsyncGenerator)\b")
CORO_KEYWORD = re.compile(r"\b(co_await|co_return|co_yield)\b")
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
FUNCTION_NAME = re.compile(
    r"(?:[A-Za-z_][A-Za-z_0-9]*\s*::\s*)*(?:operator\s*\S+?|~?[A-Za-z_][A-Za-z_0-9]*)\s*(?=\()")
# What follows the parameters of a declaration or definition: a specifier, ';', '{', '= 0', ':'.
AFTER_PARAMETERS = re.compile(r"\s*(const\b|override\b|final\b|noexcept\b|&|;|\{|=|->|:)")


def blank(text):
    """Text with comments, strings and character literals turned into spaces, newlines kept."""
    out = list(text)
    i, n = 0, len(text)

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = text[i + 2 : k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
            wipe(i + 1, j)
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            wipe(i + 1, min(j, n))
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            # Preprocessor lines (includes hold <...>, macros hold anything).
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0:
                    j = n
                    break
                if text[j - 1] != "\\":
                    break
                j += 1
            wipe(i, j)
            i = j
        else:
            i += 1
    return "".join(out)


PAIRS = {"(": ")", "[": "]", "{": "}", "<": ">"}


def match(s, i, angle=False):
    """Index just past the bracket that closes the one at s[i]; '<' counts only if angle."""
    stack = []
    n = len(s)
    j = i
    while j < n:
        c = s[j]
        if c in "([{" or (angle and c == "<"):
            stack.append(PAIRS[c])
        elif c in ")]}" or (angle and c == ">"):
            if c == ">" and j > 0 and s[j - 1] == "-":
                j += 1
                continue
            if not stack or stack[-1] != c:
                return None
            stack.pop()
            if not stack:
                return j + 1
        j += 1
    return None


def split_top(s):
    """Splits on commas outside (), [], {}, <>."""
    parts, depth, cur = [], 0, []
    for c in s:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return [p for p in parts if p.strip()]


def top_level(s):
    """The parameter without its default value and without anything inside brackets."""
    out, depth = [], 0
    for c in s:
        if c in "([{<":
            depth += 1
            continue
        if c in ")]}>":
            depth -= 1
            continue
        if depth == 0:
            if c == "=":
                break
            out.append(c)
    return "".join(out)


def reference_params(params):
    return [p.strip() for p in split_top(params) if "&" in top_level(p)]


def skip_ws(s, i):
    while i < len(s) and s[i].isspace():
        i += 1
    return i


def line_of(s, i):
    return s.count("\n", 0, i) + 1


LAMBDA_BEFORE = set("(,={};:?!&|+-*/<>")
LAMBDA_WORDS = {"return", "co_await", "co_return", "co_yield"}


def lambdas(s):
    """(start, capture text, params or None, return type text, body start, body end) of each lambda."""
    found = []
    for m in re.finditer(r"\[", s):
        i = m.start()
        if s.startswith("[[", i) or (i > 0 and s[i - 1] == "["):
            continue
        k = i - 1
        while k >= 0 and s[k].isspace():
            k -= 1
        if k >= 0 and s[k] not in LAMBDA_BEFORE:
            w = k
            while w >= 0 and (s[w].isalnum() or s[w] == "_"):
                w -= 1
            if s[w + 1 : k + 1] not in LAMBDA_WORDS:
                continue
        close = match(s, i)
        if close is None:
            continue
        capture = s[i + 1 : close - 1]
        j = skip_ws(s, close)
        if j < len(s) and s[j] == "<":
            e = match(s, j, angle=True)
            if e is None:
                continue
            j = skip_ws(s, e)
        params = None
        if j < len(s) and s[j] == "(":
            e = match(s, j)
            if e is None:
                continue
            params = s[j + 1 : e - 1]
            j = skip_ws(s, e)
        # Specifiers, then an optional trailing return type, then the body.
        while True:
            w = IDENT.match(s, j)
            if w and w.group(0) in ("mutable", "constexpr", "consteval", "noexcept", "static"):
                j = skip_ws(s, w.end())
                if j < len(s) and s[j] == "(" and w.group(0) == "noexcept":
                    j = skip_ws(s, match(s, j) or j + 1)
                continue
            break
        ret = ""
        if s.startswith("->", j):
            b = s.find("{", j)
            if b < 0:
                continue
            ret = s[j + 2 : b]
            j = b
        if j >= len(s) or s[j] != "{":
            continue
        end = match(s, j)
        if end is None:
            continue
        found.append((i, capture, params, ret, j, end))
    return found


def scan(path, text):
    s = blank(text)
    problems = []

    # Functions and member functions returning a coroutine type.
    for m in CORO_TYPE.finditer(s):
        j = skip_ws(s, m.end())
        if j >= len(s) or s[j] != "<":
            continue
        e = match(s, j, angle=True)
        if e is None:
            continue
        j = skip_ws(s, e)
        nm = FUNCTION_NAME.match(s, j)
        if not nm:
            continue
        p = nm.end()
        close = match(s, p)
        if close is None:
            continue
        if not AFTER_PARAMETERS.match(s, close):
            continue
        for param in reference_params(s[p + 1 : close - 1]):
            what = f"coroutine {nm.group(0).strip()} takes a reference: {' '.join(param.split())}"
            problems.append((line_of(s, m.start()), what))

    # Lambdas that are coroutines.
    found = lambdas(s)
    bodies = [(b, e) for (_, _, _, _, b, e) in found]
    for start, capture, params, ret, b, e in found:
        # A lambda returning a task without awaiting anything is an ordinary function: its captures
        # live as long as its call.
        is_coro = False
        inner = [(ib, ie) for (ib, ie) in bodies if b < ib and ie <= e]
        for k in CORO_KEYWORD.finditer(s, b, e):
            if not any(ib <= k.start() < ie for (ib, ie) in inner):
                is_coro = True
                break
        if not is_coro:
            continue
        if capture.strip():
            problems.append((line_of(s, start), f"coroutine lambda captures [{' '.join(capture.split())}]"))
        for param in reference_params(params or ""):
            what = f"coroutine lambda takes a reference: {' '.join(param.split())}"
            problems.append((line_of(s, start), what))

    # Lambdas and braced temporaries written inside the full expression of a co_await.
    starts = sorted(x[0] for x in found)
    for m in re.finditer(r"\bco_await\b", s):
        depth, j, n = 0, m.end(), len(s)
        while j < n:
            c = s[j]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif c == ";" and depth == 0:
                break
            j += 1
        if any(m.end() <= x < j for x in starts):
            what = "lambda inside a co_await expression: name the task, then co_await it"
            problems.append((line_of(s, m.start()), what))
        elif any(s[k] == "{" and not any(b <= k < e for (b, e) in bodies) for k in range(m.end(), j)):
            what = "braced temporary inside a co_await expression: name it first"
            problems.append((line_of(s, m.start()), what))

    return [(path, line, what) for line, what in problems]


def files(args):
    for a in args:
        if os.path.isfile(a):
            yield a
            continue
        for root, _, names in os.walk(a):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    yield os.path.join(root, name)


def main():
    args = sys.argv[1:]
    if not args:
        os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        args = [d for d in ("app", "host", "tools", "tests/support") if os.path.isdir(d)]
    problems = []
    for path in files(args):
        with open(path, encoding="utf-8") as f:
            problems += scan(path, f.read())
    for path, line, what in problems:
        print(f"{path}:{line}: {what}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
