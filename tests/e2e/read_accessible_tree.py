#!/usr/bin/python3
"""Reads the window of keldro-drone-controller through the accessibility bus, as a screen reader does.

Usage: read_accessible_tree.py APPLICATION_NAME DUMP_FILE [EXPECTED NAME]...

Waits for the application on the bus, walks its accessible tree and writes every object that has a name as
"role | name | description" to DUMP_FILE. Exits 0 when every expected name belongs to a push button of the
tree, 1 (naming those it missed) when not, 2 when the application does not come within half a minute.
"""

import sys
import time

import pyatspi


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                frames = [application.getChildAtIndex(j) for j in range(application.childCount)]
                if any(frame is not None and frame.childCount > 0 for frame in frames):
                    return application
        time.sleep(0.2)
    return None


def walk(accessible, depth=0):
    if accessible is None or depth > 40:
        return
    yield accessible
    for i in range(accessible.childCount):
        yield from walk(accessible.getChildAtIndex(i), depth + 1)


def main():
    name, dump_file, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
    application = find_application(name, 30)
    if application is None:
        print(f"{name} did not appear on the accessibility bus")
        return 2
    buttons = set()
    lines = []
    for accessible in walk(application):
        role = accessible.getRoleName()
        if accessible.name:
            lines.append(f"{role} | {accessible.name} | {accessible.description}")
        if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            buttons.add(accessible.name)
    with open(dump_file, "w", encoding="utf-8") as dump:
        dump.write("\n".join(lines) + "\n")
    missing = [wanted for wanted in expected if wanted not in buttons]
    for wanted in missing:
        print(f"no button named: {wanted}")
    print(f"{len(expected) - len(missing)} of {len(expected)} buttons found by name; the tree is in {dump_file}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
