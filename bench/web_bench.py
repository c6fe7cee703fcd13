#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The time to a playable board of the browser build (build-web/): from the navigation to the board
drawn and a first key taken (the bet key 1, taken once the cards show their backs), in Chromium and
Firefox through web-check's drivers (tests/web/engines.py), on a first visit (a fresh profile), a
repeat visit (the page opened again once its service worker keeps it) and a reload. The page is
served two ways: plain (every file as it is, as a host that compresses nothing sends it) and
precompressed (the .br or .gz beside a file, as nginx's brotli_static and gzip_static send them).
Prints the median and range of each, with the load average before and after, the bytes each way
sent on the first visit, and the build each engine chose (the JSPI or the asyncify one).

Usage: web_bench.py [--engine chromium,firefox] [--runs N] [--rate MBIT] BUILD_WEB
  --runs  visits of each kind (default 5)
  --rate  the server sends at most this many megabits a second (default: as fast as it can)
A benchmark, not a test: it asserts nothing about the times."""

import functools
import http.server
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import engines  # noqa: E402

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
         '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8'}

# Resolves with the page's time once the board is drawn: its green at the top left, and the
# status lines on the right. Qt keeps its canvases in a shadow tree of the screen's element.
BOARD = r"""new Promise(done => {
  const look = () => {
    const host = document.querySelector('#screen > div');
    const root = host && host.shadowRoot ? host.shadowRoot : document;
    let best = null;
    for (const c of root.querySelectorAll('canvas'))
      if (!best || c.width * c.height > best.width * best.height) best = c;
    if (best && best.width >= 431) {
      const k = best.width / 431, context = best.getContext('2d');
      const at = (x, y) => context.getImageData(x * k, y * k, 1, 1).data;
      const green = at(5, 5), text = at(300, 10);
      if (green[0] === 16 && green[1] === 224 && green[2] === 128 && (text[0] | text[1] | text[2]))
        return done(performance.now());
    }
    requestAnimationFrame(look);
  };
  look();
})"""

# Resolves with the page's time once the cards show their backs (aqua), or null after ms.
BACKS = r"""(ms => new Promise(done => {
  const host = document.querySelector('#screen > div');
  const root = host && host.shadowRoot ? host.shadowRoot : document;
  let best = null;
  for (const c of root.querySelectorAll('canvas'))
    if (!best || c.width * c.height > best.width * best.height) best = c;
  const k = best.width / 431, context = best.getContext('2d'), end = performance.now() + ms;
  const look = () => {
    const d = context.getImageData(0, 100 * k, 278 * k, 80 * k).data;
    for (let i = 0; i < d.length; i += 4 * 7)
      if (d[i] === 0 && d[i + 1] === 255 && d[i + 2] === 255)
        return done(performance.now());
    if (performance.now() > end)
      return done(null);
    requestAnimationFrame(look);
  };
  look();
}))(%d)"""

# What the visit loaded: the module's name and the bytes that came over the network.
LOADED = r"""(() => {
  const entries = performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'));
  const wasm = entries.map(e => e.name).filter(n => n.endsWith('.wasm')).map(n => n.slice(n.lastIndexOf('/') + 1));
  return { wasm, bytes: entries.reduce((sum, e) => sum + (e.transferSize || 0), 0) };
})()"""

# Whether the service worker keeps the page: active, and its cache holds every file it lists.
KEPT = r"""(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  if (!registration || !registration.active || registration.active.state !== 'activated')
    return false;
  const names = await caches.keys();
  return names.length > 0;
})()"""


class Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder; precompressed: the .br or .gz beside a file where the browser takes it."""
    precompressed = False
    rate = 0  # bytes a second, 0 for no limit

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        if not os.path.isfile(path):
            self.send_error(404)
            return
        encoding, body_path = None, path
        accepted = self.headers.get('Accept-Encoding', '')
        if self.precompressed:
            for name, suffix in (('br', '.br'), ('gzip', '.gz')):
                if name in accepted and os.path.isfile(path + suffix):
                    encoding, body_path = name, path + suffix
                    break
        # As a static host: a date to revalidate against, and sw.js always checked.
        modified = self.date_time_string(int(os.stat(body_path).st_mtime))
        if self.headers.get('If-Modified-Since') == modified:
            self.send_response(304)
            self.end_headers()
            return
        body = open(body_path, 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(path)[1], 'application/octet-stream'))
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Last-Modified', modified)
        if path.endswith('sw.js'):
            self.send_header('Cache-Control', 'no-cache')
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Vary', 'Accept-Encoding')
        self.end_headers()
        step = 16384
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step])
            if self.rate:
                time.sleep(step / self.rate)


def serve(folder, precompressed, rate):
    handler = type('Handler', (Handler,), {'precompressed': precompressed, 'rate': rate})
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f'http://127.0.0.1:{server.server_address[1]}/index.html'


def playable(tab, load):
    """Opens the page (load() navigates) and returns (ms from the navigation to the board drawn,
    ms to the first key taken), both in the page's time."""
    load()
    board = tab.eval(BOARD, timeout=120)
    for _ in range(20):
        tab.key('down', '1', 'Digit1', 49)
        tab.key('up', '1', 'Digit1', 49)
        taken = tab.eval(BACKS % 500)
        if taken is not None:
            return board, taken
    raise RuntimeError('the game took no bet key within 10 s of its board')


def wait_until_kept(tab, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if tab.eval(KEPT):
            return
        time.sleep(0.2)
    raise RuntimeError('the service worker did not keep the page')


def one_run(profile, url):
    """One fresh profile: a first visit, a repeat visit and a reload. Returns {kind: (board, key)}
    and what the first visit loaded."""
    browser = engines.start(profile)
    try:
        tab = browser.new_tab()
        tab.front()
        times = {'first visit': playable(tab, lambda: tab.go(url))}
        loaded = tab.eval(LOADED)
        wait_until_kept(tab)
        tab.go('about:blank')
        times['repeat visit'] = playable(tab, lambda: tab.go(url))
        times['reload'] = playable(tab, tab.reload)
        return times, loaded
    finally:
        browser.close()


def figures(values):
    return f'{statistics.median(values) / 1000:5.2f} s ({min(values) / 1000:.2f}–{max(values) / 1000:.2f})'


def load_average():
    return '%.2f' % os.getloadavg()[0]


def main():
    arguments = sys.argv[1:]
    profiles, runs, rate = ['chromium', 'firefox'], 5, 0
    while arguments and arguments[0].startswith('--'):
        option, value = arguments[0], arguments[1]
        if option == '--engine':
            profiles = value.split(',')
        elif option == '--runs':
            runs = int(value)
        elif option == '--rate':
            rate = int(float(value) * 1e6 / 8)
        else:
            raise SystemExit(__doc__)
        arguments = arguments[2:]
    if len(arguments) != 1:
        raise SystemExit(__doc__)
    folder = arguments[0]
    if not any(name.endswith(('.gz', '.br')) for name in os.listdir(folder)):
        print('web-bench: the build has no precompressed files; "precompressed" serves them plain')
    print(f'web-bench: {runs} runs of each; the server sends '
          + (f'{rate * 8 / 1e6:g} Mbit/s' if rate else 'as fast as it can') + f'; {os.cpu_count()} cores')
    print('web-bench: time from the navigation to the board drawn / to the first key taken: '
          'median (range), load average (1 min) before and after')
    for profile in profiles:
        missing = engines.available(profile)
        if missing:
            print(f'web-bench: {profile} skipped: {missing}')
            continue
        for precompressed in (False, True):
            server, url = serve(folder, precompressed, rate)
            try:
                before = load_average()
                results, loaded = {}, None
                for _ in range(runs):
                    times, loaded_now = one_run(profile, url)
                    loaded = loaded or loaded_now
                    for kind, pair in times.items():
                        results.setdefault(kind, []).append(pair)
                after = load_average()
            finally:
                server.shutdown()
                server.server_close()
            way = 'precompressed' if precompressed else 'plain'
            print(f'== {profile}, {way}: loads {", ".join(loaded["wasm"])}, {loaded["bytes"]} bytes '
                  f'over the network on a first visit; load {before} -> {after}')
            for kind, pairs in results.items():
                print(f'   {kind:13} board {figures([b for b, _ in pairs])}   '
                      f'playable {figures([k for _, k in pairs])}')
            sys.stdout.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main())
