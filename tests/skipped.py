"""Prints the tests a ctest run skipped, each with its reason.

    skipped.py RESULTS.xml    (ctest --output-junit)

The reason is the test's own skip line: GoogleTest's message after
"Skipped", a shell test's "skip: ..." line, the web tests' "SKIPPING ..."
line; else what ctest says (the return code or expression that made it a
skip). Prints nothing when nothing was skipped.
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


def main():
    root = ET.parse(sys.argv[1]).getroot()
    cases = [c for c in root.iter("testcase") if c.get("status") == "notrun"]
    if not cases:
        return
    print(f"\nSkipped ({len(cases)}), and why:")
    for case in cases:
        why = reason(case).strip("* ")
        why = re.sub(r"^skip(ped|ping)?( the web tests)?:\s*", "", why, flags=re.IGNORECASE)
        print(f"  {case.get('name')}: {why}")


if __name__ == "__main__":
    main()
