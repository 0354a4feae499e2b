"""What the tests that drive the real program through the accessibility bus
share: finding its widgets, pressing them, waiting and checking."""
import time

import pyatspi

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(probe, seconds=30.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.05)
    return None


def seconds_counted(name, full=45 * 60):
    """The whole seconds a clock that reads `name` ("00:44:58") has counted
    down from `full`, or None when it reads no such time. However loaded the
    machine, a countdown can have counted no more seconds than have passed."""
    try:
        hours, minutes, seconds = (int(part) for part in name.split(":"))
    except (AttributeError, ValueError):
        return None
    left = hours * 3600 + minutes * 60 + seconds
    return full - left if 0 <= left <= full else None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "oskavin":
            return app
    return None


def find(root, role, name=None):
    def match(acc):
        return acc is not None and acc.getRoleName() == role and (name is None or acc.name == name)
    return pyatspi.findDescendant(root, match)


def find_all(root, role):
    return pyatspi.findAllDescendants(root, lambda acc: acc is not None and acc.getRoleName() == role)


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, n in enumerate(names) if n.lower() in ("press", "click", "toggle")), 0)
    action.doAction(index)


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


