#!/usr/bin/python3
"""The real program with nothing to do: no countdown, its window behind
another active window. Over 30 s, every thread of it together wakes no more
than a few times (a timer or a poll of a few seconds would wake it more).
A wake-up is a thread's voluntary context switch, which the kernel counts:
a thread that sleeps, wakes and sleeps again makes one. Switches forced on
a running thread are left out, since a loaded machine makes more of them."""
import os
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.abspath(sys.argv[1])
SECONDS = 30
# What the window system may still send an idle window (and a new day, if
# midnight falls inside the 30 s).
MOST_WAKEUPS = 5


def wakeups(pid):
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task), encoding="utf-8") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            with open("/proc/%d/task/%s/comm" % (pid, task), encoding="utf-8") as f:
                name = f.read().strip()
        except OSError:
            continue
        counts["%s %s" % (task, name)] = int(fields["voluntary_ctxt_switches"])
    return counts


def window(name):
    """The id of the window named `name`, waited for up to 20 s."""
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--name", name], capture_output=True, text=True,
                               timeout=20).stdout.split()
    except subprocess.TimeoutExpired:
        return None
    return found[0] if found else None


def main():
    for tool in ("xdotool", "xmessage"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            print("SKIP: %s is not installed" % tool)
            return 77
    scratch = tempfile.mkdtemp()
    with open(os.path.join(scratch, "oskavin_client_data.json"), "w", encoding="utf-8") as f:
        f.write('{"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"}')
    program = subprocess.Popen([PROGRAM], cwd=scratch)
    other = None
    try:
        if not window("OSKAVIN Digital Subscription Manager"):
            print("FAIL: the program's window never came up")
            return 1
        other = subprocess.Popen(["xmessage", "-title", "other window", "another program"])
        other_id = window("other window")
        if not other_id or subprocess.run(["xdotool", "windowactivate", "--sync", other_id],
                                          timeout=20).returncode != 0:
            print("FAIL: the other window could not be made active")
            return 1
        # Whatever the start and the change of the active window set going settles.
        time.sleep(3)
        before = wakeups(program.pid)
        time.sleep(SECONDS)
        after = wakeups(program.pid)
        woken = {task: after[task] - before.get(task, 0) for task in after}
        total = sum(woken.values())
        for task, count in sorted(woken.items()):
            print("%-30s %d" % (task, count))
        print("%d wake-ups in %d s over %d threads" % (total, SECONDS, len(woken)))
        ok = total <= MOST_WAKEUPS
        print("%s: with nothing to do the program does not wake itself" % ("PASS" if ok else "FAIL"))
        return 0 if ok else 1
    finally:
        if other:
            other.terminate()
        program.terminate()
        program.wait(10)


sys.exit(main())
