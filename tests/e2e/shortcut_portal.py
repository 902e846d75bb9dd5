#!/usr/bin/python3
"""A stand-in XDG desktop portal with GlobalShortcuts, for the end-to-end tests.

Owns org.freedesktop.portal.Desktop on the session bus and answers CreateSession and
BindShortcuts the way the portal does: the call returns a Request object path (made
from the caller's unique name and its handle_token) and the answer follows as that
Request's Response signal.

Usage: shortcut_portal.py [--create-response N] [--bind-response N] [--bind-error]
                          [--without-shortcuts]
  --create-response N, --bind-response N   answer that call with response N (0: success)
  --bind-error          fail BindShortcuts with a D-Bus error
  --without-shortcuts   a portal without the GlobalShortcuts interface

Prints "portal ready", then "session PATH" and "bind ID TRIGGER DESCRIPTION" for each
call, "bound" after a successful bind. SIGUSR1 presses the bound shortcut: Activated,
then Deactivated, then "pressed". Runs until killed.
"""
import argparse
import signal
import sys
import time

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"

SHORTCUTS_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

# Another portal interface, for a portal that has no GlobalShortcuts.
SETTINGS_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

args = None
connection = None
bound = []  # (client, session, shortcut id)


def say(line):
    print(line, flush=True)


def request_path(sender, token):
    return f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"


def respond(sender, path, response, results):
    def emit():
        connection.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (response, results)))
        return False

    # After the method's reply, as a portal that waits for the user.
    GLib.idle_add(emit)


def on_call(conn, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        (options,) = params.unpack()
        handle = request_path(sender, options["handle_token"])
        session = (f"/org/freedesktop/portal/desktop/session/{sender[1:].replace('.', '_')}/"
                   f"{options['session_handle_token']}")
        say(f"session {session}")
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        results = {"session_handle": GLib.Variant("s", session)} if args.create_response == 0 else {}
        respond(sender, handle, args.create_response, results)
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = params.unpack()
        for shortcut_id, info in shortcuts:
            say(f"bind {shortcut_id} {info.get('preferred_trigger', '-')} {info.get('description', '-')}")
        if args.bind_error:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                         "the stand-in portal refuses to bind")
            return
        handle = request_path(sender, options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        results = {}
        if args.bind_response == 0:
            for shortcut_id, _info in shortcuts:
                bound.append((sender, session, shortcut_id))
            results["shortcuts"] = GLib.Variant(
                "a(sa{sv})",
                [(shortcut_id, {"description": GLib.Variant("s", info.get("description", "")),
                                "trigger_description": GLib.Variant("s", "Ctrl+Alt+G")})
                 for shortcut_id, info in shortcuts])
            say("bound")
        respond(sender, handle, args.bind_response, results)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_get(conn, sender, path, interface, prop):
    if prop == "version":
        return GLib.Variant("u", 1)
    return None


def press():
    stamp = int(time.monotonic() * 1000)
    for signal_name in ("Activated", "Deactivated"):
        for client, session, shortcut_id in bound:
            connection.emit_signal(client, PATH, "org.freedesktop.portal.GlobalShortcuts",
                                   signal_name,
                                   GLib.Variant("(osta{sv})", (session, shortcut_id, stamp, {})))
    connection.flush_sync(None)
    say("pressed")
    return True


def on_bus(conn, name):
    global connection
    connection = conn
    xml = SETTINGS_XML if args.without_shortcuts else SHORTCUTS_XML
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
    conn.register_object(PATH, info, on_call, on_get, None)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--create-response", type=int, default=0)
    parser.add_argument("--bind-response", type=int, default=0)
    parser.add_argument("--bind-error", action="store_true")
    parser.add_argument("--without-shortcuts", action="store_true")
    args = parser.parse_args()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, press)
    Gio.bus_own_name(Gio.BusType.SESSION, PORTAL, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda conn, name: say("portal ready"),
                     lambda conn, name: sys.exit("portal name lost"))
    GLib.MainLoop().run()


main()
