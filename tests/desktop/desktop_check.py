"""What the tray's desktop tests share: their checks, waits and the
processes they start, and the program's window as the X server lists it."""

import re
import subprocess
import time

TITLE = "OSKAVIN Digital Subscription Manager v1.0.0"
# A hang guard only: every wait ends as soon as its condition holds.
WAIT = 30

failures = []
# Every process a test starts, ended if the test ends early.
started = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def wait_for(condition, what, seconds=WAIT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    check(False, what)
    return None


def start(*args, **kwargs):
    process = subprocess.Popen(*args, **kwargs)
    started.append(process)
    return process


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True).stdout


def program_window():
    for line in run("xwininfo", "-root", "-tree").splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "' + re.escape(TITLE) + '"', line)
        if match:
            return match.group(1)
    return None


def map_state(window):
    match = re.search(r"Map State: (\w+)", run("xwininfo", "-id", window))
    return match.group(1) if match else None


def iconic(window):
    return "Iconic" in run("xprop", "-id", window, "WM_STATE")


def end_started():
    """Ends what the test started and left running."""
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()


def verdict():
    """The exit status: 1 when a check failed, else 0."""
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("PASS")
    return 0
