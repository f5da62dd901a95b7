"""Reads the accessible tree of a running program through AT-SPI, as a screen reader does, and
prints it as JSON: one entry per node (depth, role, name, description, and a value where the node
has one). Usage: atspi_tree.py APPLICATION-NAME [--press NAME]   (waits up to 20 s for the
application); with --press, it does the first action (a click) of the push button named NAME
instead, as a screen reader's user would, and prints nothing."""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    entry = {"depth": depth, "role": node.get_role_name(), "name": node.get_name(),
             "description": node.get_description()}
    if "Value" in node.get_interfaces():
        entry["value"] = Atspi.Value.get_current_value(node)
    out.append(entry)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


def find(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


deadline = time.monotonic() + 20
app = None
while app is None and time.monotonic() < deadline:
    app = find(sys.argv[1])
    if app is None:
        time.sleep(0.2)
if app is None:
    sys.exit(f"atspi_tree: no application named {sys.argv[1]!r} on the accessibility bus")

def press(node, name):
    if node.get_role_name() == "push button" and node.get_name() == name:
        return Atspi.Action.do_action(node, 0)
    return any(press(node.get_child_at_index(i), name) for i in range(node.get_child_count()))


if len(sys.argv) == 4 and sys.argv[2] == "--press":
    if not press(app, sys.argv[3]):
        sys.exit(f"atspi_tree: no push button named {sys.argv[3]!r}")
    sys.exit(0)
tree = []
walk(app, 0, tree)
print(json.dumps(tree, ensure_ascii=False))
