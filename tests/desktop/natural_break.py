#!/usr/bin/python3
"""The real program, with an idle source of the test's own on the session
bus, driven through the accessibility bus: a countdown runs, the user is
away for six and a half minutes and comes back, and the absence is logged
as a natural break and the count starts again.

Arguments: the program, then the services the fake desktop offers (see
fake_idle_service.py)."""
import json
import os
import subprocess
import sys
import tempfile
import time

try:
    import dbus  # noqa: F401  (the fake service needs it)
    from atspi_support import application, check, failures, find, find_all, press, seconds_counted, wait_for
except ImportError as missing:
    print("SKIP: %s" % missing)
    sys.exit(77)

PROGRAM = os.path.abspath(sys.argv[1])
OFFERED = sys.argv[2:]
HERE = os.path.dirname(os.path.abspath(__file__))


def actions(data_file):
    try:
        with open(data_file, encoding="utf-8") as f:
            return [entry["action"] for entry in json.load(f)["logs"]]
    except (OSError, ValueError, KeyError):
        return []


def main():
    scratch = tempfile.mkdtemp()
    data_file = os.path.join(scratch, "oskavin_client_data.json")
    with open(data_file, "w", encoding="utf-8") as f:
        f.write('{"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"}')
    state = os.path.join(scratch, "idle")

    def set_idle(text):
        with open(state + ".new", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(state + ".new", state)

    def calls():
        try:
            with open(state + ".calls", encoding="utf-8") as f:
                return int(f.read() or 0)
        except (OSError, ValueError):
            return 0

    def looked_twice():
        # Asked twice more: the second ask came after the answer to one made
        # once the state was set.
        now = calls()
        return wait_for(lambda: calls() >= now + 2, 30)

    set_idle("0")
    fake = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_idle_service.py"), state] + OFFERED,
                            stdout=subprocess.PIPE, text=True)
    program = None
    try:
        if not check(fake.stdout.readline().strip() == "ready", "the fake idle source is on the bus"):
            return
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([PROGRAM], cwd=scratch, env=env)
        app = wait_for(application, 20)
        if not check(app is not None, "the program is on the accessibility bus"):
            return
        tabs = wait_for(lambda: find(app, "page tab list"))
        press(find(tabs, "page tab", "Nhắc nghỉ"))
        press(wait_for(lambda: find(app, "push button", "Bắt đầu")))
        check(wait_for(lambda: find(app, "push button", "Dừng")) is not None, "a countdown runs")
        check(wait_for(lambda: calls() >= 1, 20) is not None, "the program asks the fake source")

        set_idle("390000")
        check(looked_twice() is not None, "the program saw the user away")
        check(actions(data_file) == ["Bắt đầu bộ đếm nghỉ giải lao: 45 phút"], "nothing is logged while away")
        returned_at = time.monotonic()
        set_idle("500")
        check(wait_for(lambda: len(actions(data_file)) == 2, 30) is not None, "the return is logged")
        check(actions(data_file) == ["Bắt đầu bộ đếm nghỉ giải lao: 45 phút", "Nghỉ giải lao tự nhiên 6 phút"],
              "the absence was a natural break: %s" % actions(data_file))
        clock = wait_for(lambda: next((label for label in find_all(app, "label") if label.name.startswith("00:")), None))
        shown = clock.name if clock else None
        counted = seconds_counted(shown)
        check(counted is not None and counted <= time.monotonic() - returned_at + 1,
              "the count started again: %s" % shown)
        check(find(app, "push button", "Dừng") is not None, "the countdown still runs")
    finally:
        if program:
            program.terminate()
            program.wait(10)
        fake.terminate()
        fake.wait(10)


main()
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
