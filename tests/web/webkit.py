# SPDX-License-Identifier: MIT
"""A small client of classic WebDriver (JSON over HTTP, as WebKitWebDriver speaks it; it has no
WebDriver BiDi): WebKitGTK's MiniBrowser in an Xvfb of its own, its windows as tabs, and calls
into them. MiniBrowser's own tabs are no use here: one behind another is hidden, and the driver
cannot show it, so each Tab is a window of its own."""

import base64
import glob
import json
import math
import os
import shutil
import string
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import engines
import png

# libwebkit2gtk-4.1-0's, in the machine's multiarch folder.
MINIBROWSER = next(iter(glob.glob('/usr/lib/*/webkit2gtk-4.1/MiniBrowser')), 'MiniBrowser')
# The viewport every window is given, in CSS pixels, as Chromium's --window-size gives its own.
VIEWPORT = (900, 700)

# What the page writes to its console and the errors it leaves uncaught, kept in an array, once a
# document; the driver reports no console of its own.
CONSOLE_HOOK = r"""
if (!window.__webkitConsole) {
  const lines = window.__webkitConsole = [];
  const describe = value => {
    try {
      return value instanceof Error ? `${value}\n${value.stack}` : String(value);
    } catch (error) {
      return Object.prototype.toString.call(value);
    }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level];
    console[level] = function (...values) {
      lines.push(values.map(describe).join(' '));
      return original.apply(this, values);
    };
  }
  addEventListener('error', event => lines.push(describe(event.error || event.message)));
  addEventListener('unhandledrejection', event => lines.push('Uncaught (in promise) ' + describe(event.reason)));
}
"""

# A script run by execute/async: its expression, as the page's own script would run it (so that a
# statement also does, and gives its value), with a promise awaited.
EVALUATE = r"""
const [source, done] = arguments;
Promise.resolve().then(() => (0, eval)(source)).then(
  value => done({ok: value === undefined ? null : value}),
  error => done({error: error instanceof Error ? `${error}\n${error.stack}` : String(error)}));
"""

# Without compositing, the driver's screenshot waits for the page's next paint, and a page that
# does not change never gives it one: an outline that draws nothing, put on and taken off the
# root in each frame for a second, paints once a frame.
REPAINT = r"""
(() => {
  const root = document.documentElement;
  let frames = 0;
  const step = () => {
    root.style.outline = ++frames % 2 ? '1px solid transparent' : '';
    if (frames < 60)
      requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
})()
"""

# The WebDriver key values that give a key at its place on a US keyboard, with the Windows virtual
# key WebKit then reports: (key, code) -> (value, virtual key).
US_KEYS = {('Enter', 'Enter'): ('\ue007', 13),
           **{(str(d), f'Digit{d}'): (str(d), 48 + d) for d in range(10)},
           **{(str(d), f'Numpad{d}'): (chr(0xE01A + d), 96 + d) for d in range(10)},
           **{(key, f'Key{key.upper()}'): (key, ord(key.upper())) for key in string.ascii_letters}}


class WebDriverError(Exception):
    pass


class Browser(engines.Browser):
    """MiniBrowser under WebKitWebDriver, on an X display of its own. env adds to the browser's
    environment (WEBKIT_DISABLE_COMPOSITING_MODE=1, say)."""

    name = 'webkit'
    # No features: WebKitGTK has touch events only with a touch screen, and classic WebDriver
    # cannot give a tab a device pixel ratio or take a key's place from its value.

    # The console is kept by a hook the page gets once it has loaded (Tab.console).
    sees_load = False

    def __init__(self, env=None, binary=MINIBROWSER):
        self.folder = tempfile.mkdtemp(prefix='pendrix-webkit-')
        self.xvfb = self.driver = self.session = None
        try:
            self.start(env or {}, binary)
        except BaseException:
            self.close()
            raise

    def start(self, env, binary):
        # Xvfb picks a free display itself and writes its number once it takes connections.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24',
                                      '-nolisten', 'tcp'], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as displayfd:
            display = displayfd.readline().strip()
        if not display:
            raise WebDriverError('Xvfb did not start')
        # MiniBrowser's automation keeps its website data in memory; its settings and anything
        # else go to this folder, not the user's. There is no accessibility bus to look for.
        environment = dict(os.environ, DISPLAY=':' + display, NO_AT_BRIDGE='1',
                           XDG_CONFIG_HOME=os.path.join(self.folder, 'config'),
                           XDG_DATA_HOME=os.path.join(self.folder, 'data'))
        environment.update(env)
        port = engines.free_port()
        self.driver = subprocess.Popen(['WebKitWebDriver', f'--port={port}'], env=environment,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f'http://127.0.0.1:{port}'
        deadline = time.monotonic() + 30
        while True:
            try:
                self.request('GET', '/status', timeout=5)
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise WebDriverError('WebKitWebDriver did not answer')
                time.sleep(0.1)
        self.session = self.request('POST', '/session', {'capabilities': {'alwaysMatch': {
            'webkitgtk:browserOptions': {'binary': binary, 'args': ['--automation']},
            'pageLoadStrategy': 'normal', 'timeouts': {'pageLoad': 60000, 'script': 60000}}}})['sessionId']
        self.script_timeout = 60
        # The window the session starts with stays at about:blank, out of the way: the session
        # would end with its last window.
        self.current = self.spare = self.call('GET', '/window')
        self.call('POST', '/window/rect', {'x': 0, 'y': 0, 'width': VIEWPORT[0], 'height': VIEWPORT[1]})
        chrome = self.call('POST', '/execute/sync', {'script': 'return outerHeight - innerHeight', 'args': []})
        self.window = {'x': 0, 'y': 0, 'width': VIEWPORT[0], 'height': VIEWPORT[1] + chrome}
        self.call('POST', '/window/minimize', {})

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data, {'Content-Type': 'application/json'},
                                         method=method)
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.loads(reply.read())['value']
        except urllib.error.HTTPError as error:
            value = json.loads(error.read() or b'{}').get('value') or {}
            raise WebDriverError(f'{method} {path}: {value.get("error")}: {value.get("message")}') from None

    def call(self, method, path, body=None, timeout=60):
        """A command of this session: path is what follows /session/{id}."""
        return self.request(method, f'/session/{self.session}{path}', body, timeout)

    def switch(self, handle):
        if self.current != handle:
            self.call('POST', '/window', {'handle': handle})
            self.current = handle

    def new_tab(self):
        # A new window needs a current one that is open.
        self.switch(self.spare)
        handle = self.call('POST', '/window/new', {'type': 'window'})['handle']
        tab = Tab(self, handle)
        tab.call('POST', '/window/rect', self.window)
        tab.front()
        return tab

    def close(self):
        if self.session:
            try:
                self.request('DELETE', f'/session/{self.session}', timeout=30)
            except (OSError, WebDriverError):
                pass
        for process in (self.driver, self.xvfb):
            if process:
                process.terminate()
                engines.wait_for_end(process)
        shutil.rmtree(self.folder, ignore_errors=True)


class Tab(engines.Tab):
    """A window of MiniBrowser's; each call switches the driver to it first."""

    def __init__(self, browser, handle):
        self.browser = browser
        self.handle = handle

    def call(self, method, path, body=None, timeout=60):
        """A command of the session, in this tab's window."""
        self.browser.switch(self.handle)
        return self.browser.call(method, path, body, timeout)

    def go(self, url):
        self.call('POST', '/url', {'url': url}, timeout=90)
        self.eval(CONSOLE_HOOK)

    def reload(self):
        self.call('POST', '/refresh', {}, timeout=90)
        self.eval(CONSOLE_HOOK)

    def eval(self, expression, timeout=60):
        if self.browser.script_timeout != timeout:
            self.browser.call('POST', '/timeouts', {'script': int(timeout * 1000)})
            self.browser.script_timeout = timeout
        try:
            result = self.call('POST', '/execute/async', {'script': EVALUATE, 'args': [expression]}, timeout + 30)
        except WebDriverError as error:
            # The driver loses a script's result when the document changes under it (a page that a
            # new version of its service worker loads again); the new document is asked once more.
            if 'Could not parse script result' not in str(error):
                raise
            time.sleep(0.5)
            result = self.call('POST', '/execute/async', {'script': EVALUATE, 'args': [expression]}, timeout + 30)
        if 'error' in result:
            raise WebDriverError(f'{expression[:80]}: {result["error"]}')
        return result['ok']

    def console(self):
        """What the page has written to its console and the errors it has not caught, as lines: only
        since its load, when the hook that keeps them goes in (the driver reports no console), and
        only through console's methods as they are then (not through one bound before, as
        Emscripten binds its output)."""
        return self.eval(CONSOLE_HOOK + ';window.__webkitConsole')

    def front(self):
        """Switches to this tab's window. Without a window manager every window is shown, and gets
        animation frames, also under another; only a minimised one is hidden, and a new size
        restores it. The keyboard's focus stays with the newest window, but the driver's keys and
        clicks reach the page whatever has it."""
        if self.eval('document.visibilityState') != 'visible':
            self.call('POST', '/window/rect', self.browser.window)

    def actions(self, *sources):
        self.call('POST', '/actions', {'actions': list(sources)})

    def mouse(self, kind, x, y):
        # WebKit drops a fraction of a CSS pixel; the point goes to the pixel it lies in.
        self.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'}, 'actions': [
            {'type': 'pointerMove', 'origin': 'viewport', 'x': math.floor(x), 'y': math.floor(y), 'duration': 0},
            {'type': 'pointerDown' if kind == 'press' else 'pointerUp', 'button': 0}]})

    def key(self, kind, key, code, vk, repeat=False):
        """Keys as a US keyboard gives them (digits, letters, Enter and the keypad's digits): the
        driver takes a key's value and finds its place and virtual key itself."""
        if repeat:
            raise engines.Unsupported('no repeats of a held key')
        value, virtual = US_KEYS.get((key, code), (None, None))
        if value is None or virtual != vk:
            raise engines.Unsupported(f'no key {key!r} at {code} (only a US keyboard\'s places)')
        self.actions({'type': 'key', 'id': 'keyboard', 'actions': [
            {'type': 'keyDown' if kind == 'down' else 'keyUp', 'value': value}]})

    def screenshot(self, x, y, width, height):
        self.eval(REPAINT)
        shot = base64.b64decode(self.call('GET', '/screenshot'))
        # The shot is the viewport's, in device pixels; its header gives its width.
        ratio = int.from_bytes(shot[16:20], 'big') / self.eval('innerWidth')
        return png.cut(shot, *(round(v * ratio) for v in (x, y, x + width, y + height)))

    def close(self):
        self.call('DELETE', '/window')
        self.browser.current = None
