#!/usr/bin/python3
"""Prints, as one line of JSON, what a screen reader reads of a running program over the
accessibility bus (AT-SPI): every node under the application named APP with its role,
name, description, states, object attributes and text, in tree order (the focused node
carries the state "focused").

Usage: a11y_tree.py APP [TIMEOUT_S]   (with the program's DBUS_SESSION_BUS_ADDRESS)
"""
import json
import sys
import time

import pyatspi

MAX_NODES = 4000


def states_of(node):
    states = node.getState()
    return [
        name
        for name, state in (
            ("focusable", pyatspi.STATE_FOCUSABLE),
            ("focused", pyatspi.STATE_FOCUSED),
            ("multi-line", pyatspi.STATE_MULTI_LINE),
            ("selected", pyatspi.STATE_SELECTED),
            ("editable", pyatspi.STATE_EDITABLE),
            ("showing", pyatspi.STATE_SHOWING),
        )
        if states.contains(state)
    ]


def attributes_of(node):
    out = {}
    try:
        for item in node.getAttributes() or []:
            key, _, value = item.partition(":")
            out[key] = value
    except Exception:  # a node may go while it is read
        pass
    return out


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1).replace("\ufffc", "").strip()[:200]
    except Exception:  # no text interface
        return ""


def walk(node, path, out):
    if len(out) >= MAX_NODES:
        return
    try:
        entry = {
            "path": path,
            "role": node.getRoleName(),
            "name": node.name or "",
            "description": node.description or "",
            "states": states_of(node),
            "attributes": attributes_of(node),
            "text": text_of(node),
        }
        count = node.childCount
    except Exception:
        return
    out.append(entry)
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, f"{path}/{i}", out)


def find_app(name, timeout):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and (app.name or "").lower() == name:
                return app
        time.sleep(0.2)
    return None


def main():
    name = sys.argv[1].lower()
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    app = find_app(name, timeout)
    if app is None:
        print(json.dumps({"error": f"no application named {name}"}))
        return 1
    nodes = []
    walk(app, "", nodes)
    print(json.dumps({"nodes": nodes}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
