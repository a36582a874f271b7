"""Drives the running window through the accessibility bus by the names a screen reader would use:
the button "More", the combo box "Mode" and its "High quality", the field "Array name", the check
box "Save preview WAV", the "Waveform", "Play result", "Common rates" and the title that names the mode.
Run by test_atspi.sh, which starts the window under Xvfb on a session bus of its own."""
import sys
import time

import pyatspi


def walk(node, match, depth=0):
    """The first accessible under node (node too) for which match is true."""
    if node is None or depth > 40:
        return None
    try:
        if match(node):
            return node
        for i in range(node.childCount):
            found = walk(node.getChildAtIndex(i), match, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node gone while walking: the caller polls again
        return None
    return None


def find(node, name, roles):
    """The first accessible under node with this name and one of these roles (any when None)."""
    return walk(node, lambda n: n.name == name and (roles is None or n.getRole() in roles))


def labelled(node, label, roles):
    """The first accessible under node of these roles that a label of this text names: on this
    bus a combo box's own name is its current item, its label is given by a relation."""
    def named(n):
        if n.getRole() not in roles:
            return False
        return any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY and
                   any(r.getTarget(t).name == label for t in range(r.getNTargets()))
                   for r in n.getRelationSet())
    return walk(node, named)


def wait_for(what, fetch, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = fetch()
        if found:
            return found
        time.sleep(0.2)
    sys.exit("not found on the accessibility bus: " + what)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name.lower() == "quavel":
            return a
    return None


def do_action(node, wanted):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in wanted:
            action.doAction(i)
            return
    sys.exit("%s has no action among %s" % (node.name, wanted))


def main():
    quavel = wait_for("the application quavel", app)
    button = pyatspi.ROLE_PUSH_BUTTON
    # A button that stays pressed: Qt shows it as a check box, which says so.
    more = wait_for('the button "More"', lambda: find(quavel, "More", (button, pyatspi.ROLE_TOGGLE_BUTTON,
                                                                     pyatspi.ROLE_CHECK_BOX)))
    do_action(more, ("Press", "Toggle"))
    wait_for('"More" pressed', lambda: more.getState().contains(pyatspi.STATE_CHECKED) or
             more.getState().contains(pyatspi.STATE_PRESSED))

    combo = (pyatspi.ROLE_COMBO_BOX,)
    mode = wait_for('the combo box "Mode"', lambda: labelled(quavel, "Mode", combo))
    item = wait_for('"High quality" in "Mode"', lambda: find(mode, "High quality", (pyatspi.ROLE_LIST_ITEM,)))
    # Qt picks no item through the list's own actions: the box opens its list, and the keys a
    # person would press move to the next item, "High quality", and take it.
    do_action(mode, ("ShowMenu",))
    time.sleep(1)
    pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)  # Down
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)  # Return
    wait_for('"Mode" at "High quality"', lambda: labelled(quavel, "Mode", combo).name == "High quality")
    # High quality turns the choices on.
    wait_for('"Channel" enabled', lambda: labelled(quavel, "Channel", combo).getState().contains(pyatspi.STATE_ENABLED))

    text = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
    wait_for('the field "Array name"', lambda: labelled(quavel, "Array name", text))
    wait_for('the check box "Save preview WAV"', lambda: find(quavel, "Save preview WAV", (pyatspi.ROLE_CHECK_BOX,)))
    wait_for('"Waveform"', lambda: find(quavel, "Waveform", None))
    wait_for('the scroll bar "Waveform position"', lambda: find(quavel, "Waveform position", (pyatspi.ROLE_SCROLL_BAR,)))
    wait_for('the button "Play result"', lambda: find(quavel, "Play result", (button,)))
    # The rates' list is for High quality only; the title names the mode, seen with the panel closed.
    wait_for('the button "Common rates" enabled', lambda: enabled(find(quavel, "Common rates", (button,))))
    wait_for('the title naming High quality',
             lambda: walk(quavel, lambda n: n.name.startswith("Quavel \u2014 High quality: u8")))
    print("driven by name: More, Mode = High quality, Array name, Save preview WAV, Waveform, Waveform position, Play result, Common rates, the title")


def enabled(node):
    return node is not None and node.getState().contains(pyatspi.STATE_ENABLED)


if __name__ == "__main__":
    main()
