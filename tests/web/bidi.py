# SPDX-License-Identifier: MIT
"""A small client of WebDriver BiDi, the protocol Firefox has built in: Debian's headless Firefox
ESR, its tabs, and calls into them, over one websocket (python3-websocket)."""

import base64
import json
import math
import os
import re
import subprocess
import tempfile
import time

import websocket

import engines


class ProtocolError(Exception):
    pass


# The profile's preferences, each with why: a quiet browser on a machine without the network. The
# remote agent sets most of them itself once it runs; here they hold from the first moment.
PREFS = {
    'app.update.disabledForTesting': True,  # no check for a newer Firefox
    'app.update.auto': False,  # nor a download of one
    'extensions.update.enabled': False,  # no add-on update checks
    'extensions.systemAddon.update.enabled': False,  # no system add-on downloads
    'extensions.getAddons.cache.enabled': False,  # no add-on metadata fetches
    'browser.search.update': False,  # no search engine updates
    'toolkit.telemetry.enabled': False,  # no telemetry
    'toolkit.telemetry.server': '',  # and nowhere to send it
    'datareporting.policy.dataSubmissionEnabled': False,  # no data submission, nor its notice bar
    'datareporting.healthreport.uploadEnabled': False,  # no health report
    'datareporting.usage.uploadEnabled': False,  # no usage ping
    'app.normandy.enabled': False,  # no remote studies
    'app.normandy.api_url': '',  # nor their server
    'app.shield.optoutstudies.enabled': False,  # no experiments either
    'browser.aboutwelcome.enabled': False,  # no welcome page at the first run
    'browser.startup.homepage_override.mstone': 'ignore',  # no what's-new page
    'browser.startup.page': 0,  # a blank first tab
    'browser.shell.checkDefaultBrowser': False,  # no default-browser question
    'datareporting.policy.firstRunURL': '',  # no privacy notice tab
    'browser.newtabpage.enabled': False,  # new tabs blank, without the activity stream's fetches
    'network.captive-portal-service.enabled': False,  # no captive portal probe
    'network.connectivity-service.enabled': False,  # no connectivity probe
    'network.trr.mode': 5,  # no DNS over HTTPS
    'network.dns.disablePrefetch': True,  # no DNS prefetching
    'network.prefetch-next': False,  # no link prefetching
    'network.http.speculative-parallel-limit': 0,  # no speculative connections
    # Firefox Labs still asks the dummy for experiments' recipes, and logs that it found none.
    'services.settings.server': 'data:,#remote-settings-dummy/v1',  # remote settings from nowhere
    'security.remote_settings.intermediates.enabled': False,  # no certificate list downloads
    'browser.safebrowsing.malware.enabled': False,  # no safe-browsing lists to download
    'browser.safebrowsing.phishing.enabled': False,  # nor these
    'browser.safebrowsing.downloads.enabled': False,  # nor the downloads' checks
    'browser.safebrowsing.blockedURIs.enabled': False,  # nor the blocked-URI list
    'media.gmp-manager.url': '',  # no media plugin (OpenH264) update checks
    'media.gmp-provider.enabled': False,  # nor their downloads
    'geo.provider.network.url': '',  # no geolocation lookups
    'browser.region.network.url': '',  # no region lookup
    'browser.sessionstore.resume_from_crash': False,  # no restore page after a killed run
    'dom.min_background_timeout_value': 4,  # a hidden tab's timers keep a visible one's delay
    'dom.timeout.enable_budget_timer_throttling': False,  # and are not held back by a budget
    'dom.suspend_inactive.enabled': False,  # an inactive tab is not suspended
    'dom.ipc.processPriorityManager.enabled': False,  # a tab's process keeps its priority
    'threads.lower_mainthread_priority_in_background.enabled': False,  # and so does its main thread
    'dom.max_script_run_time': 0,  # no slow-script dialog stops a long script
    'browser.tabs.closeWindowWithLastTab': False,  # closing the last tab leaves the browser running
}

# The keys Firefox can send, by their value and place: the WebDriver value that gives them, and the
# Windows virtual key Firefox derives from it, as a US keyboard has them.
KEYS = {**{(c, 'Key' + c.upper()): (c, ord(c.upper())) for c in 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'},
        **{(c, 'Digit' + c): (c, ord(c)) for c in '0123456789'},
        **{(str(n), f'Numpad{n}'): (chr(0xE01A + n), 96 + n) for n in range(10)},
        ('Enter', 'Enter'): ('\uE006', 13), ('Escape', 'Escape'): ('\uE00C', 27), (' ', 'Space'): (' ', 32),
        ('Backspace', 'Backspace'): ('\uE003', 8), ('Tab', 'Tab'): ('\uE004', 9),
        ('ArrowLeft', 'ArrowLeft'): ('\uE012', 37), ('ArrowUp', 'ArrowUp'): ('\uE013', 38),
        ('ArrowRight', 'ArrowRight'): ('\uE014', 39), ('ArrowDown', 'ArrowDown'): ('\uE015', 40)}


def plain(value):
    """A BiDi remote value as the plain Python value JSON would give for it."""
    kind, inner = value['type'], value.get('value')
    if kind in ('undefined', 'null'):
        return None
    if kind == 'number':
        # NaN and the infinities are null in JSON.
        return 0 if inner == '-0' else None if isinstance(inner, str) else inner
    if kind in ('string', 'boolean', 'date'):
        return inner
    if kind in ('array', 'set'):
        return [plain(item) for item in inner or []]
    if kind in ('object', 'map'):
        # JSON leaves out a member whose value is undefined.
        return {(k if isinstance(k, str) else str(plain(k))): plain(v) for k, v in inner or []
                if v['type'] != 'undefined'}
    return None


class Browser(engines.Browser):
    """Firefox ESR, headless, with a fresh profile, and one WebDriver BiDi session in it."""

    name = 'firefox'
    features = frozenset({'metrics', 'touch'})

    def __init__(self, firefox='firefox-esr'):
        self.folder = tempfile.mkdtemp(prefix='pendrix-firefox-')
        profile = os.path.join(self.folder, 'profile')
        os.mkdir(profile)
        with open(os.path.join(profile, 'user.js'), 'w') as out:
            out.writelines(f'user_pref({json.dumps(k)}, {json.dumps(v)});\n' for k, v in PREFS.items())
        # Its output goes to a file, which nothing has to keep reading for Firefox not to block.
        log = os.path.join(self.folder, 'firefox.log')
        with open(log, 'w') as out:
            self.process = subprocess.Popen(
                [firefox, '--headless', '--remote-debugging-port=0', '--profile', profile, '--no-remote'],
                stdout=out, stderr=subprocess.STDOUT, env={**os.environ, 'MOZ_CRASHREPORTER_DISABLE': '1'})
        deadline = time.monotonic() + 60
        while not (port := re.search(r'WebDriver BiDi listening on ws://127\.0\.0\.1:(\d+)', open(log).read())):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()  # which also stops a browser that never answered
                raise ProtocolError('firefox did not open its WebDriver BiDi port')
            time.sleep(0.1)
        # The agent refuses a connection that names an origin.
        self.socket = websocket.create_connection(f'ws://127.0.0.1:{port[1]}/session', timeout=120,
                                                  suppress_origin=True)
        self.next_id = 0
        # The console's lines of each tab, as their events arrive between answers.
        self.lines = {}
        self.call('session.new', {'capabilities': {'alwaysMatch': {'acceptInsecureCerts': True}}})
        self.call('session.subscribe', {'events': ['log.entryAdded']})

    def call(self, method, params=None, timeout=60):
        """The result of one BiDi command; the events read meanwhile are kept."""
        self.next_id += 1
        self.socket.send(json.dumps({'id': self.next_id, 'method': method, 'params': params or {}}))
        deadline = time.monotonic() + timeout
        while True:
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                reply = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise ProtocolError(f'{method}: no answer within {timeout} s') from None
            if reply.get('id') == self.next_id:
                if reply.get('type') == 'error':
                    raise ProtocolError(f'{method}: {reply.get("error")}: {reply.get("message")}')
                return reply.get('result', {})
            if reply.get('method') == 'log.entryAdded':
                self.keep(reply['params'])
            if time.monotonic() > deadline:
                raise ProtocolError(f'{method}: no answer within {timeout} s')

    def keep(self, entry):
        """Files a log entry's line under its tab."""
        text = entry.get('text') or ''
        if entry.get('type') == 'javascript':
            # An uncaught error: its text is the message; where it was thrown follows, as Chromium gives it.
            frames = entry.get('stackTrace', {}).get('callFrames', [])
            text += ''.join(f'\n    at {f.get("functionName") or "<anonymous>"} ({f["url"]}:{f["lineNumber"] + 1})'
                            for f in frames[:3])
        self.lines.setdefault(entry.get('source', {}).get('context'), []).append(text)

    def new_tab(self):
        context = self.call('browsingContext.create', {'type': 'tab'})['context']
        self.lines[context] = []
        return Tab(self, context)

    def close(self):
        engines.close_browser(self.process, lambda: self.call('browser.close', timeout=10), self.folder)


class Tab(engines.Tab):
    """One of the session's top-level browsing contexts."""

    def __init__(self, browser, context):
        self.browser = browser
        self.context = context

    def command(self, method, params=None, timeout=60):
        """A BiDi command on this tab (call stays engines.Tab's, for Chromium's DevTools calls)."""
        return self.browser.call(method, {'context': self.context, **(params or {})}, timeout)

    def go(self, url):
        self.browser.lines[self.context] = []
        self.command('browsingContext.navigate', {'url': url, 'wait': 'complete'})

    def reload(self):
        self.browser.lines[self.context] = []
        self.command('browsingContext.reload', {'wait': 'complete'})

    def eval(self, expression, timeout=60):
        result = self.browser.call('script.evaluate', {
            'expression': expression, 'target': {'context': self.context}, 'awaitPromise': True,
            'resultOwnership': 'none', 'serializationOptions': {'maxObjectDepth': 64, 'maxDomDepth': 0}},
            timeout)
        if result.get('type') == 'exception':
            raise ProtocolError(f'{expression[:80]}: {result["exceptionDetails"].get("text")}')
        return plain(result['result'])

    def console(self):
        # What the page wrote before now is on its way ahead of this answer.
        self.eval('0')
        return list(self.browser.lines.get(self.context, []))

    def front(self):
        self.command('browsingContext.activate')

    def pointer(self, kind, source, x, y, down):
        """One pointer action: moved to x, y (unless x is None) and then pressed or lifted."""
        # Firefox takes a point to the nearest whole CSS pixel, whatever the pixel ratio: the
        # pixel's corner is a point that stays in the pixel x, y is in.
        moves = [] if x is None else [{'type': 'pointerMove', 'x': math.floor(x), 'y': math.floor(y),
                                       'origin': 'viewport', 'duration': 0}]
        self.command('input.performActions', {'actions': [{
            'type': 'pointer', 'id': source, 'parameters': {'pointerType': kind},
            'actions': moves + [{'type': 'pointerDown' if down else 'pointerUp', 'button': 0}]}]})

    def mouse(self, kind, x, y):
        self.pointer('mouse', 'mouse', x, y, {'press': True, 'release': False}[kind])

    def touch(self, kind, x, y):
        start = {'start': True, 'end': False}[kind]
        self.pointer('touch', 'finger', x if start else None, y, start)

    def key(self, kind, key, code, vk, repeat=False):
        if repeat:
            raise engines.Unsupported('no held key repeats')
        value, place_vk = KEYS.get((key, code), (None, None))
        if value is None or place_vk != vk:
            raise engines.Unsupported(f'no key {key!r} at {code} with virtual key {vk} (a US keyboard\'s only)')
        self.command('input.performActions', {'actions': [{
            'type': 'key', 'id': 'keyboard',
            'actions': [{'type': {'down': 'keyDown', 'up': 'keyUp'}[kind], 'value': value}]}]})

    def metrics(self, width, height, ratio, mobile=False, upright=None):
        if mobile:
            raise engines.Unsupported('no phone emulation')
        self.command('browsingContext.setViewport', {'viewport': {'width': width, 'height': height},
                                                     'devicePixelRatio': ratio})

    def screenshot(self, x, y, width, height):
        shot = self.command('browsingContext.captureScreenshot', {
            'origin': 'viewport', 'format': {'type': 'image/png'},
            'clip': {'type': 'box', 'x': x, 'y': y, 'width': width, 'height': height}})
        return base64.b64decode(shot['data'])

    def close(self):
        self.command('browsingContext.close')
        self.browser.lines.pop(self.context, None)
