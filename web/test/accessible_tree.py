#!/usr/bin/python3
"""Prints, as JSON, what a screen reader finds of a Firefox page through
AT-SPI (the accessibility bus of the D-Bus session in the environment):
the text of the accessible named by the first argument, in reading order,
and every role and name of the document that holds it, with its text."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EMBEDDED = "\ufffc"


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def text_of(node):
    """The node's text as a reader moves through it: each embedded object's
    place in it holds that child's own text."""
    if "Text" not in node.get_interfaces():
        return " ".join(text_of(child) for child in children(node))
    own = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    parts, kids = own.split(EMBEDDED), iter(children(node))
    out = parts[0]
    for part in parts[1:]:
        kid = next(kids, None)
        out += (text_of(kid) if kid is not None else "") + part
    return out


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        for node in walk(app):
            if node.get_role() == Atspi.Role.DOCUMENT_WEB:
                found = [n for n in walk(node) if n.get_name() == wanted]
                if found:
                    print(json.dumps({
                        "text": text_of(found[0]),
                        "nodes": [[n.get_role_name(), n.get_name() or ""] for n in walk(node)],
                        "document": text_of(node),
                    }))
                    return 0
    print(json.dumps(None))
    return 0


sys.exit(main())
