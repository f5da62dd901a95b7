#!/usr/bin/env python3
"""Lists the C++ functions of the product that are longer than a limit.

    scripts/long_functions.py [--max N] [--show N] [--every-line] [FOLDER or FILE...]

Scans app/, recorder/, components/ and media/ (or the folders and files given) for function
bodies and prints one line for each function longer than --show lines (by default the limit
itself), longest first:

    media/files/wave_writer.cpp:127 writeWaveFile 104

A function's length is the lines with code from the line of its name to the line of its closing
brace: blank lines and lines that hold only a comment do not count (--every-line counts them too).
Exits 1 when any function is longer than --max (60 by default), 0 otherwise. A flat table or
switch may be longer by the house rules; this script does not judge that, it only counts.

It is a brace-matching scan, not a parser: comments, strings, character literals and preprocessor
lines are blanked first, then every `{` at namespace or class scope is classified from the text
before it. A parameter list `(...)`, with only qualifiers, a trailing return type or a constructor's
initializer list after it, opens a function body, counted to its matching `}`. A lambda given to a
variable at namespace or class scope counts as a function of that name. Lambdas and local classes
inside a function count as part of it.
"""
import argparse
import bisect
import os
import re
import sys

DEFAULT_FOLDERS = ["app", "recorder", "components", "media"]
SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hh", ".hpp")

IDENT = re.compile(r"[A-Za-z_]\w*")
QUALIFIERS = {"const", "volatile", "noexcept", "throw", "override", "final", "mutable", "constexpr", "try", "&", "&&"}
ACCESS = re.compile(r"\b(?:(?:public|private|protected)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:)")


def blank(text, start, end):
    """`text[start:end]` as blanks, its line ends kept so that line numbers stay true."""
    return "".join(c if c == "\n" else " " for c in text[start:end])


def clean(text):
    """The source with comments, literals and preprocessor lines blanked; same length, same lines."""
    out = []
    i = 0
    n = len(text)
    line_start = True  # only blanks since the last line end: a '#' here starts a directive
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    j += 2
                    continue
                if text.startswith("/*", j):  # a comment may run on past the directive's line
                    close = text.find("*/", j + 2)
                    j = n if close < 0 else close + 2
                    continue
                j += 1
            out.append(blank(text, i, j))
            i = j
            continue
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(blank(text, i, j))
            i = j
            continue
        if c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text, i, j))
            i = j
            continue
        if c == '"':
            raw = re.search(r'(?:u8|[uUL])?R$', text[max(0, i - 3):i])
            if raw and (i - len(raw.group(0)) == 0 or not (text[i - len(raw.group(0)) - 1].isalnum()
                                                         or text[i - len(raw.group(0)) - 1] == "_")):
                open_paren = text.find("(", i)
                delimiter = text[i + 1:open_paren]
                close = text.find(")" + delimiter + '"', open_paren)
                j = n if close < 0 else close + len(delimiter) + 2
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            out.append(blank(text, i, j))
            i = j
            continue
        if c == "'":
            # A digit separator (1'000'000) is no literal: the token it is in starts with a digit.
            k = i - 1
            while k >= 0 and (text[k].isalnum() or text[k] in "_.'"):
                k -= 1
            if k + 1 < i and text[k + 1].isdigit():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(blank(text, i, j))
            i = j
            continue
        out.append(c)
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        i += 1
    return "".join(out)


def matching(text, i, open_char, close_char):
    """The index of the bracket that closes the one at `i` (len(text) when none does)."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_char:
            depth += 1
        elif text[j] == close_char:
            depth -= 1
            if depth == 0:
                return j
    return len(text)


def tokens(header):
    """Identifiers, numbers and punctuation (:: -> && kept whole), each with its offset."""
    return [(m.group(0), m.start()) for m in
            re.finditer(r"[A-Za-z_]\w*|\d[\w.']*|::|->|&&|\S", header)]


def strip_templates(toks):
    """Drops leading `template <...>` groups and attributes."""
    while toks:
        if toks[0][0] == "template" and len(toks) > 1 and toks[1][0] == "<":
            depth = 0
            for k in range(1, len(toks)):
                depth += {"<": 1, ">": -1}.get(toks[k][0], 0)
                if depth == 0:
                    toks = toks[k + 1:]
                    break
            else:
                return []
        elif len(toks) > 1 and toks[0][0] == "[" and toks[1][0] == "[":
            k = 2
            while k + 1 < len(toks) and not (toks[k][0] == "]" and toks[k + 1][0] == "]"):
                k += 1
            toks = toks[k + 2:]
        else:
            return toks
    return toks


def parameter_list(toks):
    """The index of the `(` that opens a function's parameters, or None."""
    angle = 0
    k = 0
    while k < len(toks):
        t = toks[k][0]
        if t == "operator":
            # operator() / operator== / operator<<: the parameters are the next '(' after the symbol.
            k += 1
            if k < len(toks) and toks[k][0] == "(":
                k += 2  # "(" ")"
            while k < len(toks) and toks[k][0] != "(":
                k += 1
            return k if k < len(toks) else None
        if t == "<":
            angle += 1
        elif t == ">":
            angle = max(0, angle - 1)
        elif t == "=" and angle == 0:
            return None  # a variable's initializer, not a declarator
        elif t == "(" and angle == 0:
            if k > 0 and (IDENT.fullmatch(toks[k - 1][0]) or toks[k - 1][0] == ">"):
                if toks[k - 1][0] not in ("alignas", "decltype", "__attribute__", "__declspec"):
                    return k
            # alignas(64), __attribute__((...)): skip the group
            depth = 0
            while k < len(toks):
                depth += {"(": 1, ")": -1}.get(toks[k][0], 0)
                if depth == 0:
                    break
                k += 1
        k += 1
    return None


def function_name(toks, paren):
    """The qualified name before the parameter list: Class::name, ~Class, operator()."""
    k = paren - 1
    for j in range(paren - 1, -1, -1):
        if toks[j][0] == "operator":
            return "".join(t for t, _ in toks[j:paren]), toks[j][1], j
    parts = []
    while k >= 0:
        t = toks[k][0]
        if t == ">" and parts and parts[-1] == "::":  # Class<T>::name
            depth = 0
            while k >= 0:
                depth += {">": 1, "<": -1}.get(toks[k][0], 0)
                parts.append(toks[k][0])
                if depth == 0:
                    break
                k -= 1
            k -= 1
            continue
        if IDENT.fullmatch(t) or t in ("::", "~"):
            if IDENT.fullmatch(t) and parts and IDENT.fullmatch(parts[-1]):
                break  # the return type's last word
            parts.append(t)
            k -= 1
            continue
        break
    start = k + 1
    return "".join(reversed(parts)), toks[start][1] if start < len(toks) else 0, start


def after_parameters_ok(rest):
    """Whether what follows the parameter list fits a function definition; and if it is a
    constructor's initializer list, whether the `{` that ends the header opens a member's brace
    initializer rather than the body."""
    k = 0
    while k < len(rest):
        t = rest[k][0]
        if t in QUALIFIERS:
            if t in ("noexcept", "throw") and k + 1 < len(rest) and rest[k + 1][0] == "(":
                k += 1
                depth = 0
                while k < len(rest):
                    depth += {"(": 1, ")": -1}.get(rest[k][0], 0)
                    if depth == 0:
                        break
                    k += 1
            k += 1
            continue
        if t in ("->", "requires"):
            return "function"
        if t == ":":
            last = rest[-1][0] if rest else ""
            return "member" if IDENT.fullmatch(last) or last == ">" else "function"
        return None
    return "function"


def lambda_variable(toks):
    """("function", name, offset) for `name = [captures](...) {`, a lambda given to a variable;
    ("block",) for any other initializer."""
    depth = 0
    for k, (t, _) in enumerate(toks):
        depth += {"(": 1, ")": -1, "[": 1, "]": -1}.get(t, 0)
        if t == "=" and depth == 0:
            if k > 0 and IDENT.fullmatch(toks[k - 1][0]) and k + 1 < len(toks) and toks[k + 1][0] == "[":
                return ("function", toks[k - 1][0], toks[k - 1][1])
            break
    return ("block",)


def classify(header):
    """What a `{` at namespace or class scope opens, from the text before it:
    ("scope", class name or None), ("function", name, offset of the name), ("member",) for a
    brace initializer inside a constructor's initializer list, or ("block",) for anything else."""
    cut = 0
    for m in ACCESS.finditer(header):
        cut = m.end()
    toks = [(t, off + cut) for t, off in tokens(header[cut:])]
    toks = strip_templates(toks)
    if not toks:
        return ("block",)
    first = toks[0][0]
    if first == "namespace" or (first == "inline" and len(toks) > 1 and toks[1][0] == "namespace"):
        return ("scope", None)
    if first == "extern" and len(toks) == 1:
        return ("scope", None)
    if first == "enum":
        return ("block",)
    if first in ("class", "struct", "union") and not any(t == "(" for t, _ in toks):
        names = [t for t, _ in toks[1:] if IDENT.fullmatch(t) and t not in ("final", "alignas")]
        return ("scope", names[0] if names else None)
    paren = parameter_list(toks)
    if paren is None:
        return lambda_variable(toks)
    close = paren
    depth = 0
    while close < len(toks):
        depth += {"(": 1, ")": -1}.get(toks[close][0], 0)
        if depth == 0:
            break
        close += 1
    kind = after_parameters_ok(toks[close + 1:])
    if kind is None:
        return ("block",)
    if kind == "member":
        return ("member",)
    name, offset, _ = function_name(toks, paren)
    return ("function", name or "?", offset)


def functions(text):
    """(name, first line, last line, code lines) of every function defined in `text`; code lines
    are the lines from the first to the last that hold more than blanks and comments."""
    code = clean(text)
    line_starts = [0] + [m.end() for m in re.finditer("\n", code)]
    has_code = [bool(l.strip()) for l in code.split("\n")]

    def line(offset):
        return bisect.bisect_right(line_starts, offset)

    found = []
    scopes = []  # class names (None for a namespace) of the scopes the scan is inside
    header_start = 0
    paren = 0
    i = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c == "(":
            paren += 1
        elif c == ")":
            paren = max(0, paren - 1)
        elif c == ";" and paren == 0:
            header_start = i + 1
        elif c == "}":
            if scopes:
                scopes.pop()
            header_start = i + 1
        elif c == "{":
            if paren > 0:  # a lambda inside a default argument or an initializer
                i = matching(code, i, "{", "}") + 1
                continue
            what = classify(code[header_start:i])
            if what[0] == "scope":
                scopes.append(what[1])
                header_start = i + 1
            elif what[0] == "function":
                end = matching(code, i, "{", "}")
                classes = [s for s in scopes if s]
                name = what[1] if "::" in what[1] or not classes else "::".join(classes + [what[1]])
                first, last = line(header_start + what[2]), line(min(end, n - 1))
                found.append((name, first, last, sum(has_code[first - 1:last])))
                i = end + 1
                header_start = i
                continue
            else:  # a member's or a variable's brace initializer, an enum: part of the declaration
                i = matching(code, i, "{", "}") + 1
                continue
        i += 1
    return found


def source_files(folders):
    for folder in folders:
        if os.path.isfile(folder):
            yield folder
            continue
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(root, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--max", type=int, default=60, help="the longest a function may be (default 60)")
    parser.add_argument("--show", type=int, help="list every function longer than this (default: --max)")
    parser.add_argument("--every-line", action="store_true",
                        help="count blank and comment lines too (by default only lines with code count)")
    parser.add_argument("folders", nargs="*", help="folders or files to scan (default: %s)" % " ".join(DEFAULT_FOLDERS))
    args = parser.parse_args()
    show = args.max if args.show is None else args.show
    # Paths from the source root, wherever the script is run from.
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = args.folders or [os.path.join(root, f) for f in DEFAULT_FOLDERS]
    rows = []
    for path in source_files(folders):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        shown = os.path.relpath(path, root) if not args.folders else path
        for name, first, last, code_lines in functions(text):
            rows.append((last - first + 1 if args.every_line else code_lines, shown, first, name))
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    for length, path, first, name in rows:
        if length > show:
            print(f"{path}:{first} {name} {length}")
    return 1 if any(length > args.max for length, _, _, _ in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
