#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A StatusNotifierWatcher stand-in on the session bus, as a desktop's panel runs one.
# One line per event on stdout, flushed:
#   ready                       the name is ours
#   item SERVICE PATH           an item registered (SERVICE is its sender's bus name)
#   tooltip SERVICE TEXT        the item's tool tip title, at registration and each change
#   menu SERVICE LABEL|LABEL... the labels of the item's menu (top level), when asked
# and takes commands on stdin, one a line:
#   menu SERVICE                say the menu's labels
#   click SERVICE LABEL         click the menu's entry of that label, as a panel does
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"

# Qt only takes the watcher for a host when its introspection lists the properties.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="out" type="v"/></method>
    <method name="GetAll"><arg direction="in" type="s"/>
      <arg direction="out" type="a{sv}"/></method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s",
                         out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(name + path)
        say("item", name, path)
        self.StatusNotifierItemRegistered(name + path)
        self.bus.add_signal_receiver(lambda: self.tellToolTip(name, path), "NewToolTip",
                                     ITEM, name, path)
        self.tellToolTip(name, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    def tellToolTip(self, name, path):
        item = self.bus.get_object(name, path)
        item.Get(ITEM, "ToolTip", dbus_interface="org.freedesktop.DBus.Properties",
                 reply_handler=lambda tip: say("tooltip", name, str(tip[2])),
                 error_handler=lambda e: say("tooltip", name, "error:", e))


def menuOf(bus, service):
    item = bus.get_object(service, "/StatusNotifierItem")
    path = item.Get(ITEM, "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    return dbus.Interface(bus.get_object(service, path), "com.canonical.dbusmenu")


def entries(menu):
    menu.AboutToShow(0)
    _, (_, _, children) = menu.GetLayout(0, 1, [])
    return [(int(c[0]), str(c[1].get("label", ""))) for c in children
            if str(c[1].get("type", "")) != "separator"]


def command(bus, line):
    words = line.split(" ", 2)
    try:
        menu = menuOf(bus, words[1])
        if words[0] == "menu":
            say("menu", words[1], "|".join(label for _, label in entries(menu)))
        elif words[0] == "click":
            for entry, label in entries(menu):
                if label == words[2]:
                    menu.Event(entry, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
                    say("clicked", words[1], label)
                    return
            say("clicked", words[1], "none")
    except dbus.DBusException as e:
        say("error", e)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    say("ready")

    def onInput(source, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        command(bus, line.rstrip("\n"))
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, onInput)
    GLib.MainLoop().run()
    del watcher, name


if __name__ == "__main__":
    sys.exit(main())
