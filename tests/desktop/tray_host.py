#!/usr/bin/python3
"""The tray icon and the start at login, on a real X server and session bus.

The test is its own desktop: a small StatusNotifierWatcher (the host a panel
runs) and notification service, in a process of their own that can come late
and restart, which records what registers with them. The program is the one
built for use, started as a user or a login would start it.

Usage: tray_host.py PROGRAM             (the test)
       tray_host.py --host              (the host, started by the test)
"""

import datetime
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

try:
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
except ImportError:
    print("SKIP: python3-dbus and python3-gi are needed")
    sys.exit(77)

from desktop_check import WAIT, check, end_started, iconic, map_state, program_window, start, verdict, wait_for

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


# ---------------------------------------------------------------- the host

def run_host():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, "/StatusNotifierWatcher")
            self.items = []

        @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            path = "/StatusNotifierItem"
            if service.startswith("/"):
                service, path = sender, service
            self.items.append(service + path)
            print("registered", service, path, flush=True)
            self.StatusNotifierItemRegistered(service + path)

        @dbus.service.method(WATCHER, in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, item):
            pass

        @dbus.service.signal(WATCHER, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        # Qt reads the watcher through its introspection, properties included.
        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
        def Introspect(self):
            return WATCHER_XML

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self.GetAll(interface)[name]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {"IsStatusNotifierHostRegistered": dbus.Boolean(True),
                    "ProtocolVersion": dbus.Int32(0),
                    "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}

    class Notifications(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, "/org/freedesktop/Notifications")

        @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                             out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            print("notified", json.dumps({"summary": str(summary), "body": str(body)}), flush=True)
            return dbus.UInt32(1)

        @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
        def GetCapabilities(self):
            return ["actions", "body"]

    watcher = Watcher()
    notifications = Notifications()
    # The objects are there before the names that lead to them.
    bus.request_name("org.freedesktop.Notifications")
    bus.request_name(WATCHER)
    watcher.StatusNotifierHostRegistered()
    print("host up", flush=True)
    GLib.MainLoop().run()


# ---------------------------------------------------------------- the test

class Host:
    """The host process, and the lines it has written."""

    def __init__(self):
        self.process = start([sys.executable, __file__, "--host"], stdout=subprocess.PIPE, text=True, bufsize=1)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.lines = []
        wait_for(lambda: "host up" in self.read(), "the host did not start")

    def read(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line.strip())
        return self.lines

    def registered(self):
        """The items registered so far whose process is still on the bus."""
        bus = dbus.SessionBus()
        return [line.split()[1:] for line in self.read()
                if line.startswith("registered ") and bus.name_has_owner(line.split()[1])]

    def notified(self):
        return [json.loads(line[len("notified "):]) for line in self.read() if line.startswith("notified ")]

    def stop(self):
        self.process.terminate()
        self.process.wait(WAIT)


def unwrap(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value)
    if isinstance(value, (list, tuple)):
        return [unwrap(v) for v in value]
    if isinstance(value, dict):
        return {str(k): unwrap(v) for k, v in value.items()}
    return value


class Item:
    """The program's StatusNotifierItem, as a panel reads it."""

    def __init__(self, bus, service, path):
        self.bus = bus
        self.object = bus.get_object(service, path)

    def get(self, name):
        return unwrap(self.object.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE))

    def tooltip(self):
        # (icon name, icon pixmaps, title, text)
        icon, pixmaps, title, text = self.get("ToolTip")
        return "\n".join(part for part in (title, text) if part)

    def activate(self):
        self.object.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)

    def menu(self):
        return self.bus.get_object(self.object.bus_name, self.get("Menu"))

    def menu_items(self):
        revision, (root, props, children) = unwrap(self.menu().GetLayout(
            dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"), dbus_interface=MENU))
        items = []
        for child in children:
            item_id, item_props, _ = child
            if item_props.get("type") == "separator" or not item_props.get("visible", True):
                continue
            items.append((item_id, item_props.get("label", ""), item_props.get("toggle-state")))
        return items

    def labels(self):
        return [label for _, label, _ in self.menu_items()]

    def click(self, label):
        for item_id, item_label, _ in self.menu_items():
            if item_label == label:
                self.menu().Event(dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1),
                                  dbus.UInt32(0), dbus_interface=MENU)
                return True
        return check(False, "no menu item " + label)


def item_names(bus):
    return [str(name) for name in bus.list_names() if str(name).startswith(ITEM + "-")]


def last_action(data_path):
    with open(data_path, encoding="utf-8") as f:
        logs = json.load(f).get("logs", [])
    return logs[-1]["action"] if logs else None


def main(program):
    with tempfile.TemporaryDirectory(prefix="oskavin-tray-") as scratch:
        try:
            return run_test(program, scratch)
        finally:
            end_started()


def run_test(program, scratch):
    bus = dbus.SessionBus()
    os.environ["XDG_CONFIG_HOME"] = os.path.join(scratch, "config")
    folder = os.path.join(scratch, "dữ liệu $HOME \"x\"")
    os.mkdir(folder)
    data_path = os.path.join(folder, "oskavin_client_data.json")
    overdue = (datetime.date.today() - datetime.timedelta(days=2)).isoformat()
    with open(data_path, "w", encoding="utf-8") as f:
        json.dump({"eula_accepted": True, "eula_accepted_at": "2026-01-01 08:00:00",
                   "subscriptions": [{"service": "Báo số", "expiry": overdue, "note": ""}],
                   "logs": []}, f, ensure_ascii=False)
    env = dict(os.environ, QT_LOGGING_RULES="oskavin=true")

    # No host at the start: the window opens as always and nothing registers.
    app = start([program], cwd=folder, env=env)
    window = wait_for(program_window, "the window did not open without a tray")
    check(window and wait_for(lambda: map_state(window) == "IsViewable", "the window is not shown"),
          "the window is not shown without a tray")
    check(item_names(bus) == [], "an item was registered with no host")

    # A host that comes 3 s late gets the icon.
    time.sleep(3)
    host = Host()
    registered = wait_for(host.registered, "the icon did not come to a host 3 s late")
    item = Item(bus, *registered[-1]) if registered else None
    if item:
        tooltip = "Bộ nhắc nghỉ đang dừng\nLưu ý: 1 gói đã quá hạn."
        check(wait_for(lambda: item.tooltip() == tooltip, "tooltip while stopped: " + item.tooltip()),
              "the tooltip while stopped")
        check(item.labels() == ["Mở cửa sổ", "Bắt đầu nhắc nghỉ", "Tạm dừng nhắc nghỉ", "Tự mở khi đăng nhập", "Thoát"],
              "the menu: %s" % item.labels())
        idle_pixmaps = item.get("IconPixmap")
        check(idle_pixmaps and all(w * h * 4 == len(data) for w, h, data in idle_pixmaps),
              "the icon's pixmaps")

        # The menu's start is the break tab's: the same log entry, the clock on the icon.
        item.click("Bắt đầu nhắc nghỉ")
        wait_for(lambda: item.tooltip() == "Nghỉ giải lao sau 45 phút\nLưu ý: 1 gói đã quá hạn.",
                 "tooltip while counting: " + item.tooltip())
        check(last_action(data_path) == "Bắt đầu bộ đếm nghỉ giải lao: 45 phút", "the start's log entry")
        wait_for(lambda: "Dừng nhắc nghỉ" in item.labels(), "the menu's stop")
        check(item.get("IconPixmap") != idle_pixmaps, "the icon shows the countdown")
        item.click("Dừng nhắc nghỉ")
        wait_for(lambda: item.tooltip().startswith("Bộ nhắc nghỉ đang dừng"), "the stop from the menu")
        check(last_action(data_path) == "Dừng bộ đếm nghỉ giải lao", "the stop's log entry")

        # A host that restarts gets the icon again.
        host.stop()
        host = Host()
        again = wait_for(host.registered, "the icon did not come back to a restarted host")
        if again:
            item = Item(bus, *again[-1])
            check(item.tooltip().startswith("Bộ nhắc nghỉ đang dừng"), "the tooltip after a restart")

        # A click on the icon brings a minimised window back.
        subprocess.run(["xdotool", "windowminimize", window], check=False)
        wait_for(lambda: map_state(window) != "IsViewable", "the window did not minimise")
        item.activate()
        wait_for(lambda: map_state(window) == "IsViewable", "Activate did not show the window")

        # The start at login, from the menu: an entry that starts this folder's file quietly.
        item.click("Tự mở khi đăng nhập")
        entry = os.path.join(scratch, "config", "autostart", "vn.oskavin.SubscriptionManager.desktop")
        wait_for(lambda: os.path.exists(entry), "ticking wrote no entry")
        wait_for(lambda: [t for _, label, t in item.menu_items() if label == "Tự mở khi đăng nhập"] == [1],
                 "the menu's item is not ticked")
        item.click("Thoát")
    else:
        app.terminate()
    check(app.wait(WAIT) == 0, "the program did not end from the menu's Thoát")

    entry = os.path.join(scratch, "config", "autostart", "vn.oskavin.SubscriptionManager.desktop")
    if check(os.path.exists(entry), "no autostart entry"):
        validate = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        check(validate.returncode == 0 and not validate.stdout.strip(),
              "desktop-file-validate: " + validate.stdout + validate.stderr)
        keys = {}
        for line in open(entry, encoding="utf-8").read().splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                keys[key] = value.replace("\\\\", "\\")
        check(keys.get("Path") == folder, "Path: %r" % keys.get("Path"))
        check(keys.get("X-OSKAVIN-Login") == "true", "the entry is not marked as the program's")
        # The Exec line as a desktop unquotes it: the program's own path, then the option.
        exec_line = shlex.split(keys["Exec"])
        check(exec_line == [os.path.realpath(program), "--quiet"], "Exec: %r" % exec_line)

        # The login start: this data file, only the tray icon, and the day's notification.
        before = len(host.registered())
        login = start(exec_line, cwd=keys["Path"], env=env)
        registered = wait_for(lambda: host.registered()[before:], "the login start's icon")
        wait_for(lambda: host.notified(), "the login start's notification")
        notes = host.notified()
        check(notes and notes[-1]["summary"] == "Gói cần gia hạn"
              and notes[-1]["body"] == "Báo số: Quá hạn 2 ngày", "the notification: %r" % notes)
        check(program_window() is None or map_state(program_window()) != "IsViewable",
              "a quiet start showed its window")
        if registered:
            item = Item(bus, *registered[-1])
            check(item.tooltip() == "Bộ nhắc nghỉ đang dừng\nLưu ý: 1 gói đã quá hạn.", "the login start's tooltip")
            item.activate()
            shown = wait_for(program_window, "Activate did not open the quietly started window")
            check(shown and wait_for(lambda: map_state(shown) == "IsViewable", "not viewable"),
                  "the quietly started window was not shown")
            item.click("Thoát")
        check(login.wait(WAIT) == 0, "the login start did not end")

    # No tray at all: a quiet start opens minimised.
    host.stop()
    quiet = start([program, "--quiet"], cwd=folder, env=env)
    window = wait_for(program_window, "a quiet start without a tray opened no window")
    if window:
        wait_for(lambda: iconic(window), "a quiet start without a tray is not minimised")
    quiet.terminate()
    check(quiet.wait(WAIT) == 0, "the quiet start did not end on SIGTERM")

    return verdict()


if __name__ == "__main__":
    if sys.argv[1:] == ["--host"]:
        run_host()
    else:
        sys.exit(main(sys.argv[1]))
