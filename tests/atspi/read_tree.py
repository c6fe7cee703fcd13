# SPDX-License-Identifier: MIT
"""Reads the running game through AT-SPI as a screen reader does, and plays one round with it."""
import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE = 60.0
heard = []


def fail(message, seen=None):
    print("FAIL: " + message)
    if seen is not None:
        print("seen: %r" % (seen,))
    sys.exit(1)


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def wait_for(what, probe):
    """Polls probe() until it gives something true; the last value is shown on failure."""
    end = time.monotonic() + DEADLINE
    value = None
    while time.monotonic() < end:
        try:
            value = probe()
        except Exception as error:  # the tree changes while it is read
            value = "error: %s" % error
        if value and not (isinstance(value, str) and value.startswith("error: ")):
            return value
        pump(0.2)
    fail("timed out waiting for " + what, value)


def fresh(acc):
    acc.clearCache()
    return acc


def descendants(acc):
    for child in fresh(acc):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def role_of(acc):
    # AT-SPI 2.56 names the push-button role "button".
    name = acc.getRoleName()
    return "push button" if name == "button" else name


def find(root, role, name=None, startswith=None):
    for acc in descendants(root):
        if role_of(acc) != role:
            continue
        if name is not None and acc.name != name:
            continue
        if startswith is not None and not acc.name.startswith(startswith):
            continue
        return acc
    return None


def game_frame():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Pendrix":
            return find(app, "frame", "Pendrixゲーム")
    return None


def card_names(frame):
    board = find(frame, "panel", "Card board")
    return [fresh(card).name for card in board] if board else []


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names and "press" not in names:
        fail("%s has no press action" % acc.name, names)
    action.doAction(names.index("Press") if "Press" in names else names.index("press"))


def message(frame):
    labels = [acc.name for acc in descendants(frame) if role_of(acc) == "label"]
    for text in labels:
        if text in ("Select Bet?", "Select ○ Card?", "Hit!", "Miss!", "Double Bet?"):
            return text
    return None


def on_name_changed(event):
    heard.append(event.source.name)


def main():
    frame = wait_for("the game's window in the AT-SPI tree", game_frame)

    # At start: three named card buttons, and the status lines in the order they show.
    names = wait_for("three card buttons", lambda: card_names(frame) if len(card_names(frame)) == 3 else None)
    if names != ["Card 1: cross", "Card 2: circle", "Card 3: cross"]:
        fail("the cards at start read wrong", names)
    for card in find(frame, "panel", "Card board"):
        if role_of(card) != "push button":
            fail("a card is no push button", role_of(card))
    coin = wait_for("the coin line", lambda: find(frame, "label", startswith="Coin"))
    lines = [acc.name.split()[0] for acc in fresh(coin.parent) if role_of(acc) == "label"]
    if lines != ["Coin", "Bet", "Times", "Hit", "Miss"]:
        fail("the status lines are read out of order", lines)
    wait_for("the bet prompt", lambda: message(frame) == "Select Bet?")

    # Bet with the reader's press, then read the board while a card is to be picked.
    press(wait_for("the bet button", lambda: find(frame, "push button", "Bet 1 coin")))
    wait_for("the pick prompt", lambda: message(frame) == "Select ○ Card?")
    names = card_names(frame)
    if names != ["Card 1: face down", "Card 2: face down", "Card 3: face down"]:
        fail("the cards to pick read wrong", names)

    # Pick the middle card: its name and the message change, and the reader is told.
    pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
    # The result shows for 2 s, which a busy machine may not give the tree walk; what was heard
    # stays heard. The cards stay face up after it.
    press(find(frame, "panel", "Card board")[1])
    result = wait_for("the result announced", lambda: next((n for n in heard if n in ("Hit!", "Miss!")), None))
    wait_for("name-change events for the cards", lambda: any(n.startswith("Card ") for n in heard))
    names = card_names(frame)
    if sorted(name.split(": ")[1] for name in names) != ["circle", "cross", "cross"]:
        fail("the revealed cards read wrong", names)
    # The message is cleared after the pause, just before the next prompt: one announcement.
    prompt = "Double Bet?" if result == "Hit!" else "Select Bet?"
    wait_for("the next prompt announced", lambda: prompt in heard)
    pump(1.0)
    if heard.count(prompt) != 1 or heard.count(result) != 1:
        fail("a message was announced more than once", heard)
    print("PASS: cards %s, status lines %s, %r then %r announced once each" % (names, lines, result, prompt))


main()
