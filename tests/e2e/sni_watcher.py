#!/usr/bin/python3
"""A stand-in notification-area panel for the end-to-end tests.

Owns org.kde.StatusNotifierWatcher on the session bus, as a desktop panel does, and
prints one line "registered <service>" for every item that registers with it.
With --no-host it is a watcher whose panel has not come yet: it reports no host until
one calls RegisterStatusNotifierHost, and then signals StatusNotifierHostRegistered.
Runs until killed.
"""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []
hosts = [] if "--no-host" in sys.argv else ["panel"]


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # An item may pass its object path instead of a bus name; then the sender is the name.
        name = sender if service.startswith("/") else service
        items.append(name)
        print(f"registered {name}", flush=True)
    if method == "RegisterStatusNotifierHost":
        hosts.append(params.unpack()[0])
        connection.emit_signal(None, path, interface, "StatusNotifierHostRegistered", None)
        print("host registered", flush=True)
    invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", bool(hosts))
    if prop == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)


def on_name(connection, name):
    print("watcher ready", flush=True)


def on_lost(connection, name):
    print("watcher name lost", flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
