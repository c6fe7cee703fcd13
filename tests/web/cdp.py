# SPDX-License-Identifier: MIT
"""A small client of the Chrome DevTools protocol: Debian's headless Chromium, its tabs, and
calls into them, over one websocket (python3-websocket). As a phone (engines.hold_phone), each tab
has a touch screen."""

import base64
import json
import os
import subprocess
import tempfile
import time

import websocket

import engines


class ProtocolError(Exception):
    pass


class Browser(engines.Browser):
    features = frozenset({'metrics', 'touch', 'codes', 'repeat', 'devtools'})
    FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
             '--disable-backgrounding-occluded-windows', '--window-size=900,700']

    def __init__(self, chromium='chromium', profile='chromium'):
        self.name = profile
        self.upright = engines.PHONES.get(profile)
        self.taps = self.upright is not None
        self.profile = tempfile.mkdtemp(prefix='pendrix-chromium-')
        self.process = subprocess.Popen(
            [chromium, *self.FLAGS, '--user-data-dir=' + self.profile, '--remote-debugging-port=0',
             'about:blank'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file) or len(open(port_file).read().split('\n')) < 2:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise ProtocolError('chromium did not open its DevTools port')
            time.sleep(0.1)
        port, path = open(port_file).read().split('\n')[:2]
        self.socket = websocket.create_connection(f'ws://127.0.0.1:{port}{path}', timeout=120,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            reply = json.loads(self.socket.recv())
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise ProtocolError(f'{method}: {reply["error"]}')
                return reply.get('result', {})
            if 'method' in reply:
                self.events.append(reply)
            if time.monotonic() > deadline:
                raise ProtocolError(f'{method}: no answer')

    def new_tab(self, url='about:blank'):
        target = self.call('Target.createTarget', {'url': 'about:blank'})['targetId']
        session = self.call('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
        tab = Tab(self, target, session)
        tab.call('Page.enable')
        tab.call('Runtime.enable')
        if self.taps:
            engines.hold_phone(tab, self.upright)
            tab.call('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        tab.front()
        if url != 'about:blank':
            tab.go(url)
        return tab

    def close(self):
        engines.close_browser(self.process, lambda: self.call('Browser.close', timeout=10), self.profile)


class Tab(engines.Tab):
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def call(self, method, params=None, timeout=60):
        return self.browser.call(method, params, self.session, timeout)

    def go(self, url):
        self.browser.events.clear()
        self.call('Page.navigate', {'url': url})
        self.wait_for_event('Page.loadEventFired', 60)

    def reload(self):
        self.browser.events.clear()
        self.call('Page.reload')
        self.wait_for_event('Page.loadEventFired', 60)

    def wait_for_event(self, method, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for event in self.browser.events:
                if event.get('method') == method and event.get('sessionId') == self.session:
                    return event
            self.eval('0')
            time.sleep(0.05)
        raise ProtocolError(f'no {method} within {timeout} s')

    def eval(self, expression, timeout=60):
        """The value of a JavaScript expression in the page; a promise is awaited."""
        result = self.call('Runtime.evaluate', {'expression': expression, 'awaitPromise': True,
                                                'returnByValue': True}, timeout)
        if 'exceptionDetails' in result:
            raise ProtocolError(f'{expression[:80]}: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def console(self):
        """What the page has written to its console so far."""
        lines = []
        for event in self.browser.events:
            if event.get('sessionId') != self.session:
                continue
            if event.get('method') == 'Runtime.consoleAPICalled':
                lines.append(' '.join(str(a.get('value', a.get('description', ''))) for a in event['params']['args']))
            elif event.get('method') == 'Runtime.exceptionThrown':
                details = event['params']['exceptionDetails']
                lines.append(details.get('exception', {}).get('description') or details.get('text', ''))
        return lines

    def front(self):
        self.call('Page.bringToFront')

    def mouse(self, kind, x, y):
        pressed = kind == 'press'
        self.call('Input.dispatchMouseEvent', {'type': 'mousePressed' if pressed else 'mouseReleased',
                                               'x': x, 'y': y, 'button': 'left', 'buttons': int(pressed),
                                               'clickCount': 1})

    def key(self, kind, key, code, vk, repeat=False):
        params = {'type': 'keyDown' if kind == 'down' else 'keyUp', 'key': key, 'code': code,
                  'windowsVirtualKeyCode': vk}
        if kind == 'down' and len(key) == 1:
            params['text'] = key
        if repeat:
            params['autoRepeat'] = True
        self.call('Input.dispatchKeyEvent', params)

    def touch(self, kind, x, y):
        self.call('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]}
                  if kind == 'start' else {'type': 'touchEnd', 'touchPoints': []})

    def metrics(self, width, height, ratio, mobile=False, upright=None):
        params = {'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': mobile}
        if upright is not None:
            params['screenOrientation'] = {'type': 'portraitPrimary' if upright else 'landscapePrimary',
                                           'angle': 0 if upright else 90}
        self.call('Emulation.setDeviceMetricsOverride', params)

    def screenshot(self, x, y, width, height):
        shot = self.call('Page.captureScreenshot', {'format': 'png', 'clip': {
            'x': x, 'y': y, 'width': width, 'height': height, 'scale': 1}})
        return base64.b64decode(shot['data'])

    def close(self):
        self.browser.call('Target.closeTarget', {'targetId': self.target})
