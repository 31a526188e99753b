#!/usr/bin/env python3
"""The Windows console face in a real console: windows_console_try under
Wine in a tmux pane of 80 by 25 (Wine gives a program there a console),
its screen read with capture-pane and its keys typed with send-keys.

  windows_console_screen_test.py PROGRAM WINE_LOADER WINE_PREFIX WORK_FOLDER
"""
import os
import shlex
import subprocess
import sys
import time

PROGRAM, LOADER, PREFIX, WORK = sys.argv[1:5]
SOCKET = "zemp-windows-console-%d" % os.getpid()
TIMEOUT = 30  # seconds for any one thing to show


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args],
                          check=True, capture_output=True, text=True).stdout


class Pane:
    """One run of the program in its own tmux session, under a wrapper that
    keeps the status and waits for the test to have read the screen."""

    def __init__(self, name, arguments, columns=80, rows=25):
        self.status_file = os.path.join(WORK, name + ".status")
        self.gate = os.path.join(WORK, name + ".gate")
        for path in (self.status_file, self.gate):
            if os.path.exists(path):
                os.remove(path)
        command = ("WINEPREFIX=%s WINEDEBUG=-all LC_ALL=C.UTF-8 %s %s %s; echo $? > %s; "
                   "while [ ! -e %s ]; do sleep 0.1; done") % (
            shlex.quote(PREFIX), shlex.quote(LOADER), shlex.quote(PROGRAM),
            " ".join(arguments), shlex.quote(self.status_file), shlex.quote(self.gate))
        self.session = name
        tmux("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows), command)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.session).split("\n")

    def wait_for(self, text, row=None):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            rows = self.screen()
            if row is None and text in "".join(rows):  # a row that wraps goes on
                return rows
            if row is not None and len(rows) >= row and rows[row - 1].rstrip() == text:
                return rows
            time.sleep(0.05)  # a poll of the screen, with a deadline
        raise AssertionError("%r not shown%s; the screen:\n%s" % (
            text, "" if row is None else " on row %d" % row, "\n".join(self.screen())))

    def keys(self, *keys, literal=False):
        tmux("send-keys", "-t", self.session, *(["-l"] if literal else []), *keys)

    def cursor(self):
        x, y = tmux("display", "-p", "-t", self.session, "#{cursor_x} #{cursor_y}").split()
        return int(y) + 1, int(x) + 1

    def status(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError("the program did not end")

    def end(self):
        open(self.gate, "w").close()


def edited_line(drawing):
    pane = Pane("edit-" + drawing, [drawing, "ask"])
    pane.wait_for("Q?", row=18)
    rows = pane.screen()
    assert rows[0].startswith("ZEMP console " + drawing), rows[0]
    assert rows[2].rstrip() == "\u2554\u2550\u2550\u2557 \u00e9t\u00e9", rows[2]
    assert pane.cursor() == (18, 4), pane.cursor()
    pane.keys("zz", literal=True)
    pane.wait_for("Q? zz", row=18)
    pane.keys("Escape")
    pane.wait_for("Q?", row=18)
    pane.keys("ab", literal=True)
    pane.keys("Left")
    pane.keys("c", literal=True)
    pane.keys("BSpace")
    pane.keys("x", literal=True)
    pane.wait_for("Q? abx", row=18)
    pane.keys("Enter")
    pane.wait_for("[abx]", row=19)
    pane.wait_for("modes put back")
    assert pane.status() == 0
    assert pane.cursor() == (21, 1), pane.cursor()
    pane.end()


def break_in_the_line():
    pane = Pane("break-line", ["auto", "ask"])
    pane.wait_for("Q?", row=18)
    pane.keys("ab", literal=True)
    pane.wait_for("Q? ab", row=18)
    pane.keys("C-c")
    assert pane.status() == 130
    pane.wait_for("Q? ab*Break*", row=18)
    pane.wait_for("modes put back")
    pane.end()


def break_in_the_scan():
    pane = Pane("break-scan", ["auto", "scan"])
    pane.wait_for("scanning")
    pane.keys("C-c")
    assert pane.status() == 130
    pane.wait_for("*Break*", row=21)
    pane.wait_for("modes put back")
    pane.end()


def too_small_a_console(columns, rows):
    pane = Pane("small-%dx%d" % (columns, rows), ["auto", "ask"], columns=columns, rows=rows)
    assert pane.status() == 2
    pane.wait_for("zemp: the terminal must be at least 80 columns by 24 rows; this one has "
                  "%d by %d" % (columns, rows))
    pane.end()


CASES = [
    ("an edited line, drawn as the console allows", lambda: edited_line("auto")),
    ("an edited line, drawn cell by cell", lambda: edited_line("cells")),
    ("Ctrl-C in a line", break_in_the_line),
    ("Ctrl-C during the scan", break_in_the_scan),
    ("a console narrower than 80 columns", lambda: too_small_a_console(79, 25)),
    ("a console lower than 24 rows", lambda: too_small_a_console(100, 23)),
]


def main():
    os.makedirs(WORK, exist_ok=True)
    failed = []
    try:
        for what, case in CASES:
            try:
                case()
                print("ok  ", what)
            except AssertionError as fault:
                print("FAIL", what, "\n", fault)
                failed.append(what)
    finally:
        subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
        socket = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid(), SOCKET)
        if os.path.exists(socket):
            os.remove(socket)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
