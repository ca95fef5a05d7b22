"""Prints the tests a ctest run skipped, each with its reason.

    skipped.py RESULTS.xml    (ctest --output-junit)

The reason is the test's own skip line: GoogleTest's message after
"Skipped", a shell test's "skip: ..." line; else what ctest says (the
return code or expression that made it a skip). A test that passed but
skipped a part of itself (the web tests of a browser that cannot start:
"*** SKIPPING ...", or a "skip: ..." line) is listed as skipped in part.
Prints nothing when nothing was skipped.
"""

import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    lines = [l.strip() for l in (case.findtext("system-out") or "").splitlines()]
    for i, line in enumerate(lines):
        # GoogleTest: "file:line: Skipped" and the message on the next line.
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1]:
            return lines[i + 1]
    for line in lines:
        if line.startswith("[  SKIPPED ]"):
            continue
        if re.search(r"\bskip", line, re.IGNORECASE):
            return line
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    return message or "no reason given"


# A test that ran and skipped a part of itself says so on a line of its own.
PART_SKIPPED = re.compile(r"^(\*\*\* SKIPPING|skip:)", re.IGNORECASE)


def tidy(why):
    why = why.strip("* ")
    return re.sub(r"^skip(ped|ping)?( the \w+ web tests)?:\s*", "", why, flags=re.IGNORECASE)


def main():
    root = ET.parse(sys.argv[1]).getroot()
    lines = []
    for case in root.iter("testcase"):
        if case.get("status") == "notrun":
            lines.append(f"  {case.get('name')}: {tidy(reason(case))}")
        elif case.get("status") == "run":
            out = (case.findtext("system-out") or "").splitlines()
            for line in out:
                if PART_SKIPPED.match(line.strip()):
                    lines.append(f"  {case.get('name')} (in part): {tidy(line.strip())}")
    if lines:
        print("\nSkipped, and why:")
        print("\n".join(lines))


if __name__ == "__main__":
    main()
