#!/usr/bin/python3
"""A desktop's idle time on the session bus, as a test sets it.

Arguments: a state file, then the services to offer: "mutter" (GNOME's idle
monitor), "screensaver" (the freedesktop screen saver), or
"screensaver-present" (a screen saver whose user is always there). The state
file holds the idle milliseconds, and "locked" after them while the screen is
locked; every idle call is counted in the state file's name plus ".calls".
Prints "ready" once every name is taken."""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

STATE = sys.argv[1]
OFFERED = sys.argv[2:]
calls = 0


def state():
    try:
        with open(STATE, encoding="utf-8") as f:
            words = f.read().split()
    except OSError:
        words = []
    return (int(words[0]) if words else 0), ("locked" in words[1:])


def counted(idle):
    global calls
    calls += 1
    with open(STATE + ".calls", "w", encoding="utf-8") as f:
        f.write(str(calls))
    return idle


class IdleMonitor(dbus.service.Object):
    @dbus.service.method("org.gnome.Mutter.IdleMonitor", out_signature="t")
    def GetIdletime(self):
        return dbus.UInt64(counted(state()[0]))


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, present):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.present = present

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="u")
    def GetSessionIdleTime(self):
        return dbus.UInt32(counted(0 if self.present else state()[0]))

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        return dbus.Boolean(not self.present and state()[1])


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
names = []
if "mutter" in OFFERED:
    names.append(dbus.service.BusName("org.gnome.Mutter.IdleMonitor", bus))
    IdleMonitor(bus, "/org/gnome/Mutter/IdleMonitor/Core")
for offered in ("screensaver", "screensaver-present"):
    if offered in OFFERED:
        names.append(dbus.service.BusName("org.freedesktop.ScreenSaver", bus))
        ScreenSaver(bus, offered == "screensaver-present")
print("ready", flush=True)
GLib.MainLoop().run()
