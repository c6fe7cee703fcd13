# SPDX-License-Identifier: MIT
"""The browsers web-check plays the page in, behind one interface: a Browser opens Tabs, and a Tab
loads a page, runs script in it and sends it input as a player's devices would.

Each engine has its own driver: cdp.py (Chromium, through its DevTools protocol), bidi.py (Firefox
ESR, through its built-in WebDriver BiDi) and webkit.py (WebKitGTK's MiniBrowser, through
WebKitWebDriver). What a driver cannot do, it says by raising Unsupported, and the check prints the
test, or that part of it, as skipped in that engine.

Coordinates are CSS pixels of the tab's viewport."""

import shutil
import socket
import subprocess


class Unsupported(Exception):
    """What this engine's driver cannot do; the message says what, in a few words."""


class Browser:
    """One browser process with a fresh profile of its own."""

    # The engine's name, as the check's summary names it.
    name = ''
    # What the driver can do besides the calls every driver has:
    #   'metrics'  Tab.metrics: the viewport's size and device pixel ratio, and a phone's
    #   'touch'    Tab.touch
    #   'codes'    Tab.key with a code other than the key's place on a US keyboard (another layout)
    #   'repeat'   Tab.key(..., repeat=True), a held key's repeats
    #   'devtools' Tab.call, Chromium's own DevTools calls
    features = frozenset()
    # The profile's input: True where a click is a tap on a touch screen (a phone).
    taps = False
    # Whether Tab.console has what the page wrote while it loaded, and not only after.
    sees_load = True

    def new_tab(self):
        """A new tab at about:blank, in front."""
        raise NotImplementedError

    def close(self):
        raise NotImplementedError


class Tab:
    browser = None

    def go(self, url):
        """Opens url, and returns once its load event has fired."""
        raise NotImplementedError

    def reload(self):
        """Reloads the page, and returns once its load event has fired."""
        raise NotImplementedError

    def eval(self, expression, timeout=60):
        """The value of a JavaScript expression in the page, as JSON gives it; a promise is awaited."""
        raise NotImplementedError

    def console(self):
        """What the page has written to its console and the errors it has not caught, as lines."""
        raise NotImplementedError

    def front(self):
        """Shows this tab, so that it gets animation frames (a tab behind another gets none)."""
        raise NotImplementedError

    def mouse(self, kind, x, y):
        """The left button pressed ('press') or released ('release') at x, y."""
        raise NotImplementedError

    def key(self, kind, key, code, vk, repeat=False):
        """A key pressed ('down') or released ('up'): its value (KeyboardEvent.key), its place
        (KeyboardEvent.code) and its Windows virtual key; repeat for a held key's repeats."""
        raise NotImplementedError

    def touch(self, kind, x, y):
        """A finger put down ('start') at x, y, or lifted ('end')."""
        raise Unsupported('no touch input')

    def metrics(self, width, height, ratio, mobile=False, upright=None):
        """The viewport width x height CSS pixels at ratio device pixels to the CSS pixel; mobile
        for a phone's, held upright (True) or sideways (False)."""
        raise Unsupported('no device pixel ratio of its own')

    def screenshot(self, x, y, width, height):
        """A PNG of that part of the viewport (whole CSS pixels), at the device's resolution."""
        raise NotImplementedError

    def call(self, method, params=None, timeout=60):
        """One of Chromium's DevTools calls."""
        raise Unsupported(f'no DevTools ({method})')

    def close(self):
        raise NotImplementedError


def hold_phone(tab, upright):
    """A phone of 360 x 780 CSS pixels, 3 device pixels to the CSS pixel, held upright or sideways."""
    tab.metrics(*((360, 780) if upright else (780, 360)), 3, mobile=True, upright=upright)


def free_port():
    """A TCP port of 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for_end(process, timeout=10):
    """Waits for a browser's process (or a driver's) to end, and kills it after timeout seconds."""
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def close_browser(process, command, folder):
    """Closes a browser its driver started: asks with the driver's command (the call may find the
    browser gone), waits for its process to end, and removes its profile folder."""
    try:
        command()
    except Exception:
        pass
    wait_for_end(process)
    shutil.rmtree(folder, ignore_errors=True)


# The profiles web-check knows, in the order it runs them.
PROFILES = ('chromium', 'firefox', 'webkit', 'phone', 'phone-sideways')
# The phones among them, by whether they are held upright.
PHONES = {'phone': True, 'phone-sideways': False}


def available(profile):
    """None where the profile's browser is installed here, else why not."""
    need = {'firefox': 'firefox-esr', 'webkit': 'WebKitWebDriver'}.get(profile, 'chromium')
    return None if shutil.which(need) else f'{need} is not installed'


def start(profile):
    """A new Browser of that profile."""
    if profile == 'chromium' or profile in PHONES:
        import cdp
        return cdp.Browser(profile=profile)
    if profile == 'firefox':
        import bidi
        return bidi.Browser()
    if profile == 'webkit':
        import webkit
        return webkit.Browser()
    raise ValueError(f'no profile {profile!r}; the profiles are {", ".join(PROFILES)}')
