#!/usr/bin/env python3
"""Times zemp from an answer to the next pair's question on the screen.

    answer_latency.py INDEX_FOLDER ZEMP [ARGUMENT...]

Runs ZEMP in INDEX_FOLDER on a pseudo-terminal of 80 by 25 and answers every
pair's question with Enter (go on). zemp drops what was typed before a
question is shown, so each answer is sent a little after its question has
come (a grace that is not timed); the time from sending it to the next
question on the screen is. The lines between neighbouring pairs come from
the index FIDX.DEF there (neighbours of one name, or a GAME12.ZIP then its
GAME13.ZIP), so that each time can be told with the lines zemp read for it.
Prints one line per answer: the milliseconds and the lines between the two
pairs.
"""
import os
import pty
import select
import struct
import sys
import termios
import fcntl
import time

QUESTION = b"Erase A,B,AB, Q quits"
GRACE = 0.005  # after a question shows, before its answer is typed
RESEND = 2.0   # an answer that had no effect in this time is typed again


def pair_gaps(index_path):
    names = []
    with open(index_path, "rb") as index:
        for line in index:
            names.append(line[:12].rstrip())
    starts = []
    for i in range(len(names) - 1):
        a, b = names[i], names[i + 1]
        if a == b or (a.endswith(b"12.ZIP") and b == a[:-6] + b"13.ZIP"):
            starts.append(i)
    return [later - earlier for earlier, later in zip(starts, starts[1:])]


def main():
    folder, command = sys.argv[1], sys.argv[2:]
    gaps = pair_gaps(os.path.join(folder, "FIDX.DEF"))
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    sent = None
    times = []
    questions = 0
    while True:
        timeout = RESEND if sent is not None else None
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            os.write(fd, b"\r")  # the answer was dropped as typed ahead
            sent = time.monotonic()
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        now = time.monotonic()
        seen = (seen + chunk)[-4096:]
        count = seen.count(QUESTION)
        if count == 0:
            continue
        seen = seen[seen.rfind(QUESTION) + len(QUESTION):]
        if sent is not None:
            times.append(now - sent)
        questions += 1
        time.sleep(GRACE)
        os.write(fd, b"\r")
        sent = time.monotonic()
    os.waitpid(pid, 0)
    for i, elapsed in enumerate(times):
        gap = gaps[i] if i < len(gaps) else -1
        print(f"{elapsed * 1000:.3f} {gap}")


if __name__ == "__main__":
    main()
