#!/usr/bin/python3
"""Walks the program's windows as a screen reader sees them (AT-SPI) and fails on every control that the
keyboard can reach but that has no name, and on every top-level window that is not announced as a window.

    accessibility_walk.py DRIVER [ARG...]

DRIVER opens the windows one after another: it prints "open NAME" when a window stands ready, waits for a
line on its standard input, and prints "done" at the end (tools/accessibility_windows.cpp). Needs a display
and a session bus with the accessibility bus (see accessibility_check.sh).
"""

import os
import subprocess
import sys
import time

import pyatspi

# Roles under which a screen reader announces a top-level window with its title.
WINDOW_ROLES = {"frame", "window", "dialog", "alert", "file chooser"}
FIND_APPLICATION_SECONDS = 20
# A cell of a grid or list is read as its text, and an empty cell as blank: it is content, not a control.
CONTENT_ROLES = {"table cell", "table column header", "table row header"}


def find_application(pid):
    deadline = time.monotonic() + FIND_APPLICATION_SECONDS
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away while we asked
                continue
        time.sleep(0.2)
    return None


def describe(node):
    name = node.name or ""
    return f'{node.getRoleName()} "{name}"' if name else node.getRoleName()


class Walk:
    def __init__(self):
        self.problems = {}  # problem -> the first step that showed it (a window stays open over later steps)
        self.checked = 0

    def problem(self, step, text):
        self.problems.setdefault(text, step)

    def window(self, window, step):
        role = window.getRoleName()
        title = window.name or ""
        print(f'  window "{title}" ({role})')
        if role not in WINDOW_ROLES:
            self.problem(step, f'top-level "{title}" is a {role}, not a window')
        if not title.strip():
            self.problem(step, f"a top-level {role} has no title")
        self.node(window, [describe(window)], step)

    def node(self, node, path, step):
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        role = node.getRoleName()
        if states.contains(pyatspi.STATE_FOCUSABLE) and role not in CONTENT_ROLES:
            self.checked += 1
            if not (node.name or "").strip():
                self.problem(step, f"{role} without a name at {' > '.join(path)}")
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                self.node(child, path + [f"{describe(child)}[{index}]"], step)


def walk_step(app, step, walk):
    print(f"{step}:")
    app.clearCache()
    before = walk.checked
    shown = 0
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            shown += 1
            walk.window(window, step)
    if shown == 0:
        walk.problem(step, "no window is shown")
    print(f"  {walk.checked - before} controls checked")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    driver = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              env=environment)
    walk = Walk()
    app = None
    finished = False
    for line in driver.stdout:
        line = line.strip()
        if line == "done":
            finished = True
            break
        if not line.startswith("open "):
            print(line)
            continue
        app = app or find_application(driver.pid)
        if app is None:
            print("FAIL: the program did not appear on the accessibility bus", file=sys.stderr)
            driver.kill()
            return 1
        walk_step(app, line[len("open "):], walk)
        driver.stdin.write("walked\n")
        driver.stdin.flush()
    driver.stdin.close()
    status = driver.wait()
    if not finished or status != 0:
        print(f"FAIL: the window driver stopped early (exit status {status})")
        return 1
    print(f"{walk.checked} controls checked in all")
    if walk.problems:
        print("FAIL: what a screen reader cannot name:")
        for problem, step in walk.problems.items():
            print(f"  {problem} (seen first: {step})")
        return 1
    print("PASS: every control has a name, every top-level window is a window with its title")
    return 0


if __name__ == "__main__":
    sys.exit(main())
