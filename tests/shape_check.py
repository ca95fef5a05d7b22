#!/usr/bin/env python3
# The product code's shape: shape_check.py SOURCE_DIR [--self-test]
#   - no file over 600 lines;
#   - no function over 120 lines (C++ and JavaScript, measured from the line
#     of its opening brace to the line of its closing one, braces matched
#     outside comments, strings and character literals);
#   - every file begins with a comment that says what it is.
# Prints each file or function that breaks a rule and exits with 1 if any
# does. --self-test runs the measuring on small planted sources first.
import os
import re
import sys

ROOMS = ["pc", "os", "capture", "platform", "shell", "show", "soundkit", "music", "pictures",
         "tools"]
SOURCES = (".cpp", ".h", ".js", ".mjs")
LARGEST_FILE = 600
LARGEST_FUNCTION = 120
# Files another change is splitting right now; each is reported, not failed
# (none now).
BEING_SPLIT: set = set()

CONTROL = re.compile(r"^(if|for|while|switch|catch|else\s+if)\b")
# What ends a function's head: the parameter list (a lambda's or a JS
# function's too) and what may follow it, or a JS arrow.
HEAD_END = re.compile(
    r"(\)\s*((const|noexcept|override|final|mutable|volatile|&|&&)\s*)*(->\s*[\w:<>,\s*&]+)?|=>)\s*$")


def blank_literals(text):
    """The text with comments, strings and character literals blanked out
    (newlines kept, so that line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        two = text[i:i + 2]
        line_start = text.rfind("\n", 0, i) + 1
        if c == "#" and not text[line_start:i].strip():  # a preprocessor line
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0 or text[j - 1] != "\\":
                    break
                j += 1
            j = n if j < 0 else j
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif two == "//":
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif two == "/*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\s\\]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'`":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator (1'000)
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and not (text[j] == "\n" and c != "`"):
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def long_functions(text, largest):
    """(first line, lines, head) of each function body longer than `largest`
    lines."""
    code = blank_literals(text)
    found = []
    stack = []  # (line of the brace, whether it opens a function, head)
    head_start = 0
    line = 1
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c == "{":
            head = " ".join(code[head_start:i].split())
            is_function = bool(HEAD_END.search(head)) and not CONTROL.match(head)
            stack.append((line, is_function, head))
            head_start = i + 1
        elif c == "}":
            if stack:
                start, is_function, head = stack.pop()
                lines = line - start + 1
                if is_function and lines > largest:
                    found.append((start, lines, head[-80:]))
            head_start = i + 1
        elif c == ";":
            head_start = i + 1
    return found


def begins_with_comment(text):
    first = text.lstrip("\ufeff").lstrip()
    return first.startswith("//") or first.startswith("/*") or first.startswith("#!")


def check(source_dir):
    problems, split = [], []
    for room in ROOMS:
        for folder, folders, names in os.walk(os.path.join(source_dir, room)):
            # Installed packages (the page's minifier) are not the product.
            folders[:] = [f for f in folders if f != "node_modules"]
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, source_dir)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                found = []
                lines = text.count("\n")
                if lines > LARGEST_FILE:
                    found.append(f"{relative}: {lines} lines (at most {LARGEST_FILE})")
                for start, length, head in long_functions(text, LARGEST_FUNCTION):
                    found.append(f"{relative}:{start}: a function of {length} lines "
                                 f"(at most {LARGEST_FUNCTION}): {head}")
                if not begins_with_comment(text):
                    found.append(f"{relative}: does not begin with a comment saying what it is")
                (split if relative in BEING_SPLIT else problems).extend(found)
    return problems, split


def self_test():
    body = "\n".join(["  x += 1;"] * 130)
    cases = [
        ("int F(int x) {\n" + body + "\n  return x;\n}\n", 1),
        ("void F() const {\n" + body + "\n}\n", 1),
        ("auto f = [&](int x) {\n" + body + "\n};\n", 1),
        ("function f(a) {\n" + body + "\n}\n", 1),
        ("const f = (a) => {\n" + body + "\n};\n", 1),
        ("namespace n {\nstruct S {\n" + body + "\n};\n}\n", 0),
        ("void F() {\n  if (x) {\n" + body + "\n  }\n}\n", 1),
        ("void F() {\n  const char* s = \"}}}\"; // }\n  /* { */\n" + body + "\n}\n", 1),
        ("void F() {\n  x = 1;\n}\nvoid G() {\n  y = '}';\n}\n", 0),
        ("#if X\nint F(int x) {\n#else\nint F(long x) {\n#endif\n" + body + "\n}\n", 1),
        ("constexpr int kTable[] = {\n" + "\n".join(["  1,"] * 130) + "\n};\n", 0),
    ]
    failed = False
    for source, expected in cases:
        got = len(long_functions(source, LARGEST_FUNCTION))
        if got != expected:
            print(f"self-test: {got} long functions found, {expected} expected in:\n"
                  f"{source[:120]}...", file=sys.stderr)
            failed = True
    return not failed


def main():
    if len(sys.argv) < 2:
        print("usage: shape_check.py SOURCE_DIR [--self-test]", file=sys.stderr)
        return 2
    if "--self-test" in sys.argv[2:] and not self_test():
        return 1
    problems, split = check(sys.argv[1])
    for line in split:
        print(f"being split, not counted: {line}")
    for line in problems:
        print(line, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
