#!/usr/bin/python3
"""The tray icon on an XEmbed tray that starts after the program, as a panel
started at login can: the program is started as the login starts it, finds
no tray, and then `trayer` comes. The icon must dock in it, open the window
on a click, and dock again in a tray that restarts. With `watcher`, a
StatusNotifierWatcher with no host to show items stands on the session bus
all along, as a desktop service can without a panel.

Usage: xembed_tray.py PROGRAM [watcher]     (the test)
       xembed_tray.py --watcher            (the watcher, started by the test)
"""

import os
import re
import subprocess
import sys
import tempfile
import time

from desktop_check import WAIT, check, end_started, iconic, map_state, program_window, run, start, verdict, wait_for


def window_pid(window):
    match = re.search(r"= (\d+)", run("xprop", "-id", window, "_NET_WM_PID"))
    return int(match.group(1)) if match else None


def docked_icon(tray, pid):
    """The window of process `pid` docked in the tray process `tray`'s
    panel, or None."""
    panels = [w for w in run("xdotool", "search", "--class", "trayer").split()
              if window_pid(w) == tray.pid]
    for panel in panels:
        for line in run("xwininfo", "-tree", "-id", panel).splitlines():
            match = re.match(r"\s*(0x[0-9a-f]+) ", line)
            if match and window_pid(match.group(1)) == pid:
                return match.group(1)
    return None


def start_tray():
    return start(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32"],
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_watcher():
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self.GetAll(interface)[name]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {"IsStatusNotifierHostRegistered": dbus.Boolean(False),
                    "ProtocolVersion": dbus.Int32(0),
                    "RegisteredStatusNotifierItems": dbus.Array([], signature="s")}

    watcher = Watcher(bus, "/StatusNotifierWatcher")
    bus.request_name("org.kde.StatusNotifierWatcher")
    print("watcher up", flush=True)
    GLib.MainLoop().run()


def start_watcher():
    watcher = start([sys.executable, __file__, "--watcher"], stdout=subprocess.PIPE, text=True)
    check(watcher.stdout.readline().strip() == "watcher up", "the watcher did not start")


def run_test(program, scratch, with_watcher):
    if with_watcher:
        start_watcher()
    with open(os.path.join(scratch, "oskavin_client_data.json"), "w", encoding="utf-8") as f:
        f.write('{"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"}')
    env = dict(os.environ, QT_LOGGING_RULES="oskavin=true")

    # The login's start with no tray yet: once the program has looked and
    # found none, its window opens minimised.
    app = start([program, "--quiet"], cwd=scratch, env=env)
    window = wait_for(program_window, "the quiet start without a tray opened no window")
    if not window or not wait_for(lambda: iconic(window), "the quiet start without a tray is not minimised"):
        return

    # The tray comes after the first look.
    tray = start_tray()
    icon = wait_for(lambda: docked_icon(tray, app.pid), "the icon did not dock in a tray that came late")
    if not icon:
        return

    # It is the program's icon: a click on it brings the window back.
    subprocess.run(["xdotool", "mousemove", "--window", icon, "5", "5", "click", "1"], check=False)
    wait_for(lambda: map_state(window) == "IsViewable" and not iconic(window),
             "a click on the docked icon did not show the window")

    # The tray restarts: the icon docks in the new one.
    tray.terminate()
    tray.wait(WAIT)
    again = start_tray()
    wait_for(lambda: docked_icon(again, app.pid), "the icon did not dock in a restarted tray")

    app.terminate()
    check(app.wait(WAIT) == 0, "the program did not end on SIGTERM")


def main(program, with_watcher):
    for tool in ("trayer", "xdotool", "xwininfo"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            print("SKIP: %s is not installed" % tool)
            return 77
    if with_watcher:
        try:
            import dbus.service  # noqa: F401
            from gi.repository import GLib  # noqa: F401
        except ImportError:
            print("SKIP: python3-dbus and python3-gi are needed")
            return 77
    with tempfile.TemporaryDirectory(prefix="oskavin-xembed-") as scratch:
        try:
            run_test(os.path.abspath(program), scratch, with_watcher)
        finally:
            end_started()
    return verdict()


if __name__ == "__main__":
    if sys.argv[1:] == ["--watcher"]:
        run_watcher()
    else:
        sys.exit(main(sys.argv[1], sys.argv[2:] == ["watcher"]))
