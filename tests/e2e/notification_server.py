"""A stand-in for the desktop's notification service on a private session bus: it owns
org.freedesktop.Notifications, answers Notify as a real one does, and writes each notification it
got as one JSON line (app_name, icon, summary, body, hints' desktop-entry) to the file it is given.
Usage: notification_server.py OUT-FILE   (prints "ready" once it owns the name)"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>"""

out_path = sys.argv[1]
count = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global count
    if method == "Notify":
        app, _, icon, summary, body, _, hints, _ = parameters.unpack()
        count += 1
        with open(out_path, "a", encoding="utf-8") as out:
            out.write(json.dumps({"app_name": app, "icon": icon, "summary": summary, "body": body,
                                  "desktop_entry": hints.get("desktop-entry")}, ensure_ascii=False) + "\n")
        invocation.return_value(GLib.Variant("(u)", (count,)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", info, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
