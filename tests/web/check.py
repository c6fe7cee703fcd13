#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Plays the browser build (build-web/) as a player would, in Chromium, Firefox ESR and WebKitGTK and
in Chromium as a phone held upright and sideways (engines.py): the first screen against the
desktop's, the board at whole and fractional device pixel ratios, a round, clicks during the swaps,
keys of other layouts, the record across reloads and tabs and at a game clear, a browser that
refuses storage or whose quota is full, the pacing of the shuffle, the swaps while the browser holds
timers back after input, the swaps drawn at every speed, a tap, and the page as an app: started
without the network after one visit, replaced whole by a new version at the next start with the
record kept, its manifest and icons, and its request to keep its storage.

Usage: check.py [--engine PROFILE[,PROFILE…]] BUILD_WEB REFERENCE_PPM PLACES_JSON [test ...]
  PROFILE is chromium, firefox, webkit, phone or phone-sideways; without --engine, every one whose
  browser is installed.
Prints one line per test and profile (PASS, FAIL, or SKIP with what the engine's driver cannot do),
a line for each part of a test that a driver cannot run, and a summary line "web-check: chromium N
passed, M failed, K skipped; firefox …"; figures (times, frame counts) are printed, never asserted
beyond generous sanity bounds."""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import engines  # noqa: E402
import png  # noqa: E402
import stamp_service_worker  # noqa: E402

# The built page (BUILD_WEB), for the tests that serve it, or a changed copy of it, themselves.
page_folder = None

BOARD = (16, 224, 128)
AQUA = (0, 255, 255)
WIDTH, HEIGHT = 431, 301
# The shuffle after a bet as the game's rules time it is places['shuffle'], from the desktop build
# of the same sources (tests/web/reference.cpp): its swap frames, each frame's length (frameMs) and
# its whole length (lengthMs), from the backs to the last frame's end.
# Where the page keeps the record: the database, table and key that earlier builds stored through IDBFS.
RECORD = '/Pendrix/Pendrix.ini'
# What the game's clock traces (src/platform/Clock.cpp).
PAUSE_BEGINS, PAUSE_ENDS, FRAME_WAIT_BEGINS, SLEPT = 1, 2, 3, 4

HELPERS = r"""
window.check = {
  // Qt keeps its windows in a shadow tree of the screen's element.
  root() {
    const host = document.querySelector('#screen > div');
    return host && host.shadowRoot ? host.shadowRoot : document;
  },
  canvas() {
    let best = null;
    for (const c of this.root().querySelectorAll('canvas'))
      if (!best || c.width * c.height > best.width * best.height) best = c;
    return best;
  },
  scale() { const c = this.canvas(); return c ? c.width / %(width)d : 0; },
  rgb(x, y, w, h) {
    const c = this.canvas(), k = c.width / %(width)d;
    const d = c.getContext('2d').getImageData(x * k, y * k, w * k, h * k).data;
    const out = new Uint8Array(w * h * 3);
    for (let j = 0; j < h; ++j)
      for (let i = 0; i < w; ++i) {
        const s = ((j * k) * w * k + i * k) * 4, o = (j * w + i) * 3;
        out[o] = d[s]; out[o + 1] = d[s + 1]; out[o + 2] = d[s + 2];
      }
    let text = '';
    for (const b of out) text += String.fromCharCode(b);
    return btoa(text);
  },
  point(x, y) {
    const r = document.getElementById('frame').getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / %(width)d, r.top + (y + 0.5) * r.height / %(height)d];
  },
  enableReader() {
    const b = Array.from(this.root().querySelectorAll('button')).find(b => /Screen Reader/.test(b.textContent));
    if (b) b.click();
    return !!b;
  },
  captions() {
    return Array.from(this.root().querySelectorAll('textarea')).map(t => t.textContent);
  },
  // Every change of the board's pixels from now on, with its time and how much aqua (card
  // backs) it shows.
  // With watch, also every change of the board's pixels from now on, with its time and how
  // much aqua (card backs) it shows; reading them back costs the page's thread time each frame.
  record(watch) {
    const c = this.canvas(), k = c.width / %(width)d, ctx = c.getContext('2d');
    const frames = [];
    let last = null;
    const generation = this.generation = (this.generation || 0) + 1;
    this.frames = frames;
    this.recording = watch;
    // The game's clock says what its waits did, and the first press says when the player acted.
    pendrix.pendrixTrace = [];
    this.presses = [];
    addEventListener('pointerdown', () => this.presses.push(performance.now()), true);
    if (!watch)
      return;
    const step = () => {
      const d = ctx.getImageData(0, 0, 278 * k, 280 * k).data;
      let h = 0, aqua = 0;
      for (let i = 0; i < d.length; i += 4 * 5) {
        h = (Math.imul(h, 31) + d[i] * 3 + d[i + 1] * 5 + d[i + 2]) | 0;
        if (d[i] === 0 && d[i + 1] === 255 && d[i + 2] === 255) ++aqua;
      }
      if (h !== last) { frames.push([performance.now(), aqua]); last = h; }
      if (this.recording && this.generation === generation) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  },
};
""" % {'width': WIDTH, 'height': HEIGHT}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def needs(browser, feature, what=None):
    """Skips the test where the profile's driver cannot do what it needs."""
    if feature not in browser.features:
        raise engines.Unsupported(f'{browser.name} cannot be given {what or FEATURES[feature]}')


def part(browser, feature, what):
    """Whether the driver can do what a part of the test needs; where not, says so in one line."""
    if feature in browser.features:
        return True
    print(f'   skipped in {browser.name}: {what}')
    return False


FEATURES = {'metrics': 'a device pixel ratio', 'touch': 'touch', 'codes': 'keys of other layouts',
            'repeat': 'a held key\'s repeats', 'devtools': 'Chromium\'s own calls'}


# The copies of the page that page_with serves, by the script each runs first.
before_servers = {}


def page_with(before):
    """The address of a copy of the page that runs the script `before` ahead of its own, at every
    load, also from its service worker (stamped for the copy, as a build stamps it)."""
    if before not in before_servers:
        folder = os.path.join(tempfile.mkdtemp(prefix='pendrix-before-'), 'page')
        shutil.copytree(page_folder, folder)
        index = os.path.join(folder, 'index.html')
        text = open(index, encoding='utf-8').read()
        expect('<head>\n' in text, 'index.html has no <head> line')
        with open(index, 'w', encoding='utf-8') as out:
            out.write(text.replace('<head>\n', '<head>\n<script>%s</script>\n' % before, 1))
        here = os.path.dirname(os.path.abspath(__file__))
        stamp_service_worker.stamp(os.path.join(here, '..', '..', 'res', 'web', 'sw.js'), folder)
        before_servers[before] = PageServer(folder)
    return before_servers[before].url


class Game:
    """The page in one tab, and what a player sees and does there."""

    def __init__(self, tab, url, places):
        self.tab = tab
        self.url = url
        self.places = places

    def open(self, reload=False):
        # A tab in the background gets no animation frames, and Qt draws in them.
        self.tab.front()
        if reload:
            self.tab.reload()
        else:
            self.tab.go(self.url)
        self.tab.eval(HELPERS)
        self.shown()

    def shown(self, loading=False):
        """Waits for the game to show in the tab; with loading, in a page that is still on its way
        (the helpers are put into it once it is there)."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if loading and not self.tab.eval('!!window.check'):
                    self.tab.eval(HELPERS)
                if self.tab.eval('!!check.canvas() && check.scale() >= 1') and self.pixel(5, 5) == BOARD \
                        and self.pixel(300, 10) != (0, 0, 0):
                    self.up_ms = self.tab.eval('performance.now()')
                    break
            except Exception:  # noqa: BLE001 (a page on its way has no context to run script in)
                if not loading:
                    raise
            time.sleep(0.05)
        else:
            raise Failure('the game did not show within 60 s; console: %s' % self.tab.console()[-5:])
        expect(self.tab.eval('check.enableReader()'), 'no "Enable Screen Reader" button')
        self.wait(lambda: self.caption('Times') is not None, 10, 'the labels for a screen reader')

    def rgb(self, x, y, w, h):
        data = base64.b64decode(self.tab.eval(f'check.rgb({x}, {y}, {w}, {h})'))
        return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]

    def pixel(self, x, y):
        return self.rgb(x, y, 1, 1)[0]

    def captions(self):
        return self.tab.eval('window.check ? check.captions() : []') or []

    def caption(self, start):
        for text in self.captions():
            if text.startswith(start):
                return text
        return None

    def message(self):
        for text in self.captions():
            if text in ('Select Bet?', 'Hit!', 'Miss!', 'Double Bet?', 'GameOver', 'GameClear!') \
                    or text.startswith('Select'):
                return text
        return ''

    def counts(self, name):
        """The two numbers of a status line such as "Times   1/  0"."""
        text = self.caption(name) or ''
        numbers = [int(n) for n in text.replace('%', ' ').replace('/', ' ').split()[1:] if n.isdigit()]
        return numbers

    def wait(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.03)
        raise Failure(f'waited {seconds} s for {what}; captions {self.captions()}')

    def faces_shown(self):
        return all(p != AQUA for p in self.rgb(0, 100, 278, 80)[::3])

    def click(self, x, y):
        """A click on a game pixel: a tap where the profile is a phone's."""
        self.click_page(*self.tab.eval(f'check.point({x}, {y})'))

    def click_page(self, px, py):
        """A click at a point of the page, in CSS pixels: a tap where the profile is a phone's."""
        if self.tab.browser.taps:
            self.tap_page(px, py)
            return
        self.tab.mouse('press', px, py)
        self.tab.mouse('release', px, py)

    def tap(self, x, y):
        self.tap_page(*self.tab.eval(f'check.point({x}, {y})'))

    def tap_page(self, px, py):
        self.tab.touch('start', px, py)
        self.tab.touch('end', px, py)

    def key(self, key, code, vk):
        self.tab.key('down', key, code, vk)
        self.tab.key('up', key, code, vk)

    def card(self, slot):
        return self.places['cards'][slot]

    def bet_button(self, stake):
        return self.places['bets'][stake - 1]

    def hidden_and_shown(self, shown=True):
        """The page as the browser hides it (another tab, a minimised window) and shows it again."""
        for state in ('hidden', 'visible') if shown else ('hidden',):
            self.tab.eval("Object.defineProperty(document, 'visibilityState', "
                          f"{{value: '{state}', configurable: true}}); "
                          "document.dispatchEvent(new Event('visibilitychange'))")
            time.sleep(0.5)

    def stored_entries(self):
        """What IndexedDB holds of the page's, read from the database itself: {key: text}."""
        return self.tab.eval("""new Promise(done => {
            const request = indexedDB.open('/Pendrix');
            request.onerror = () => done(null);
            request.onsuccess = () => {
                const db = request.result;
                if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); return done({}); }
                const files = db.transaction('FILE_DATA').objectStore('FILE_DATA');
                const out = {};
                files.openCursor().onsuccess = event => {
                    const cursor = event.target.result;
                    if (!cursor) { db.close(); return done(out); }
                    const v = cursor.value;
                    out[cursor.key] = v && v.contents ? new TextDecoder().decode(v.contents) : null;
                    cursor.continue();
                };
            };
        })""")

    def stored_record(self):
        """Pendrix.ini as IndexedDB holds it now, or None."""
        return (self.stored_entries() or {}).get(RECORD)

    def store_record(self, text):
        """Stores a record as another tab of the page would."""
        self.tab.eval("new Promise(done => pendrix.pendrixRecordStore.write(new TextEncoder().encode(%s))"
                      ".then(() => done('stored'), e => done(String(e))))" % json.dumps(text))


TESTS = []


def test(function):
    TESTS.append(function)
    return function


@test
def first_screen_is_the_desktops(browser, url, places, reference):
    game = Game(browser.new_tab(), url, places)
    game.open()
    print(f'   the game was up {game.up_ms:.0f} ms after the page was opened')
    expect(game.up_ms < 30000, 'the game took over 30 s to show')
    scale = game.tab.eval('check.scale()')
    expect(scale == int(scale), f'the canvas is {scale} device pixels to the game pixel')
    page = game.rgb(0, 0, WIDTH, HEIGHT)
    bx, by, bw, bh = places['board']
    mx, my, mw, mh = places['message']
    board_diffs = message_diffs = 0
    for y in range(by, by + bh):
        for x in range(bx, bx + bw):
            if page[y * WIDTH + x] != reference[y * WIDTH + x]:
                if mx <= x < mx + mw and my <= y < my + mh:
                    message_diffs += 1
                else:
                    board_diffs += 1
    rest = sum(1 for i in range(WIDTH * HEIGHT) if page[i] != reference[i])
    print(f'   board pixels that differ from the desktop: {board_diffs} outside the message, '
          f'{message_diffs} in its text (another face); {rest} in the whole window')
    expect(board_diffs == 0, f'{board_diffs} board pixels differ from the desktop')
    expect(game.message() == 'Select Bet?', f'message {game.message()!r}')
    expect(game.caption('Times') == 'Times   0/  0', f'{game.caption("Times")!r}')
    expect(game.tab.eval('document.title') == 'Pendrixゲーム', 'page title')
    game.tab.close()


def uneven_and_differing(data, whole, places, reference):
    """Counts the board's game pixels that are not one block of whole x whole device pixels of one
    colour, and those whose colour is not the desktop's, in RGB bytes of the window at that scale."""
    bx, by, bw, bh = places['board']
    mx, my, mw, mh = places['message']
    width = WIDTH * whole
    uneven = differ = 0
    for y in range(by, by + bh):
        for x in range(bx, bx + bw):
            if mx <= x < mx + mw and my <= y < my + mh:
                continue  # text is drawn at the device's resolution, in another face
            block = {tuple(data[((y * whole + j) * width + x * whole + i) * 3:][:3])
                     for j in range(whole) for i in range(whole)}
            if len(block) > 1:
                uneven += 1
            elif block.pop() != reference[y * WIDTH + x]:
                differ += 1
    return uneven, differ


@test
def the_board_is_crisp_at_any_device_pixel_ratio(browser, url, places, reference):
    # A zoomed page or a screen of 125 to 175 % has a fractional ratio: the game is drawn at its
    # whole part, as the desktop rounds a scale down.
    needs(browser, 'metrics')
    for ratio, whole in ((1.25, 1), (1.5, 1), (1.75, 1), (2, 2), (3, 3)):
        tab = browser.new_tab()
        tab.metrics(900, 700, ratio)
        game = Game(tab, url, places)
        game.open()
        scale = tab.eval('check.scale()')
        expect(scale == whole, f'at a ratio of {ratio}: {scale} device pixels to the game pixel, not {whole}')
        # The frame meets the device's pixels one to one: it starts on a whole device pixel, and
        # is as wide in device pixels as the canvas.
        x, y, w, h = tab.eval("(() => { const r = document.getElementById('frame').getBoundingClientRect(); "
                              "return [r.x, r.y, r.width, r.height]; })()")
        expect(all(abs(v * ratio - round(v * ratio)) < 0.01 for v in (x, y)),
               f'at a ratio of {ratio}: the frame starts at {x * ratio}, {y * ratio} device pixels')
        expect(abs(w * ratio - WIDTH * whole) < 0.01, f'at a ratio of {ratio}: the frame shows {w} CSS pixels wide')
        # Every game pixel Qt draws is a whole block of one colour, and the board is the desktop's.
        data = base64.b64decode(tab.eval("""(() => {
            const c = check.canvas(), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const out = new Uint8Array(c.width * c.height * 3);
            for (let i = 0, o = 0; i < d.length; i += 4, o += 3) { out[o] = d[i]; out[o+1] = d[i+1]; out[o+2] = d[i+2]; }
            let t = ''; for (let i = 0; i < out.length; i += 8192) t += String.fromCharCode(...out.subarray(i, i + 8192));
            return btoa(t); })()"""))
        drawn = uneven_and_differing(data, whole, places, reference)
        # And so is what the screen shows. (The shot is taken from whole CSS pixels, which Chromium
        # clips exactly, and cut to the frame's device pixels.)
        left, top = int(x), int(y)
        shot = tab.screenshot(left, top, int(x + w) + 1 - left, int(y + h) + 1 - top)
        sw, sh, pixels = png.rgb(shot)
        dx, dy = round((x - left) * ratio), round((y - top) * ratio)
        expect(sw >= dx + WIDTH * whole and sh >= dy + HEIGHT * whole, f'at a ratio of {ratio}: a shot of {sw} x {sh}')
        shown = b''.join(pixels[((dy + row) * sw + dx) * 3:((dy + row) * sw + dx + WIDTH * whole) * 3]
                         for row in range(HEIGHT * whole))
        seen = uneven_and_differing(shown, whole, places, reference)
        print(f'   device pixel ratio {ratio}: {whole} x {whole} device pixels a game pixel; uneven and differing '
              f'board pixels outside the message: {drawn[0]} and {drawn[1]} drawn, {seen[0]} and {seen[1]} on the screen')
        expect(drawn == (0, 0) and seen == (0, 0), f'at a ratio of {ratio} the board is not crisp')
        # Clicks land where the player sees the buttons.
        game.click(*game.bet_button(1))
        game.wait(lambda: game.counts('Times')[0] == 1, 5, f'a click on "bet 1" at a ratio of {ratio}')
        tab.close()


class ShufflePace:
    """Where a shuffle's time went, from the game clock's trace: [what, a, b, page time] entries,
    against the nominal shuffle (places['shuffle'])."""

    def __init__(self, trace, presses, shuffle):
        self.shuffle = shuffle
        # The shuffle's pause is the last one before its frames (a double-up's follows the result's).
        first_frame = next((i for i, e in enumerate(trace) if e[0] == FRAME_WAIT_BEGINS), len(trace))
        begins = max(i for i, e in enumerate(trace[:first_frame]) if e[0] == PAUSE_BEGINS)
        pause_begins = trace[begins]
        pause_ends = next(e for e in trace[begins:] if e[0] == PAUSE_ENDS)
        self.press_to_pause = pause_begins[3] - presses[0] if presses else None
        self.pause = pause_ends[3] - pause_begins[3]
        # A frame's wait ends at its target (the clock's whole milliseconds), or later if it was
        # late; the next frame counts from there, so each frame's length is the next target less
        # this one. The first frame counts from the pause's end. A frame whose drawing outlasted
        # it has no wait, and its length is counted in the next one's.
        self.frames = [e[1] for e in trace if e[0] == FRAME_WAIT_BEGINS and e[3] >= pause_ends[3]]
        ends = [pause_ends[3]] + self.frames
        self.lengths = [b - a for a, b in zip(ends, ends[1:])]
        # The shuffle ends when its last frame's wait does.
        self.total = self.frames[-1] - pause_begins[3] if self.frames else 0
        nominal_frames = shuffle['frames'] * shuffle['frameMs']
        self.frames_over = self.frames[-1] - pause_ends[3] - nominal_frames if self.frames else 0
        # How late the browser's timers gave the thread back, against the moment asked for.
        self.late = [e[3] - e[2] - e[1] for e in trace if e[0] == SLEPT]

    def summary(self):
        lengths = sorted(self.lengths) or [0]
        late = sorted(self.late) or [0]
        press = f'{self.press_to_pause:.0f} ms' if self.press_to_pause is not None else '?'
        nominal, frame = self.shuffle['lengthMs'], self.shuffle['frameMs']
        return (f'by the game\'s clock: {self.total:.0f} ms from the backs to the last frame\'s end '
                f'(nominal {nominal} ms, {100 * (self.total - nominal) / nominal:+.2f} %); '
                f'the pause {self.pause:.1f} ms; {len(self.frames)} frames, median {lengths[len(lengths) // 2]:.0f} ms, '
                f'longest {lengths[-1]:.0f} ms, {sum(1 for n in lengths if n >= frame + 1)} long, '
                f'{self.frames_over:.0f} ms over in all; the browser gave the thread back '
                f'{late[len(late) // 2]:.1f} ms late (median), {late[-1]:.1f} ms at worst; '
                f'the press to the backs {press}')


def shuffle_pace(game, presses):
    trace = game.tab.eval('pendrix.pendrixTrace')
    expect(trace, 'the game traced nothing')
    return ShufflePace(trace, presses, game.places['shuffle'])


def play_a_round(game, pick_slot=0, bet_key=None, pick_key=None):
    """Bets 1 and picks a card; returns True on a hit. Waits until the result has gone."""
    plays = game.counts('Times')[0]
    if bet_key:
        game.key(*bet_key)
    else:
        game.click(*game.bet_button(1))
    game.wait(lambda: game.counts('Times')[0] == plays + 1, 5, 'the bet')
    game.wait(lambda: game.message().startswith('Select') and game.message() != 'Select Bet?', 10,
              'the shuffle to end')
    hits = game.counts('Hit')[0]
    if pick_key:
        game.key(*pick_key)
    else:
        game.click(*game.card(pick_slot))
    game.wait(lambda: game.message() in ('Hit!', 'Miss!'), 5, 'the result')
    hit = game.counts('Hit')[0] == hits + 1
    game.wait(lambda: game.message() in ('Select Bet?', 'Double Bet?'), 5, 'the result to go')
    return hit


def decline_offer(game):
    if game.message() == 'Double Bet?':
        game.click(*game.places['no'])
        game.wait(lambda: game.message() == 'Select Bet?', 5, 'the bet phase after No')


@test
def a_round_is_played(browser, url, places, reference):
    game = Game(browser.new_tab(), url, places)
    game.open()
    hit = play_a_round(game)
    expect(game.counts('Times')[0] == 1, f'{game.caption("Times")!r}')
    expect(sum(game.counts('Hit')[:1] + game.counts('Miss')[:1]) == 1,
           f'{game.caption("Hit")!r} {game.caption("Miss")!r}')
    expect(game.message() == ('Double Bet?' if hit else 'Select Bet?'), f'{game.message()!r}')
    expect(game.faces_shown(), 'the faces are not shown after the result')
    game.tab.close()


@test
def clicks_during_the_swaps_pick_nothing_and_the_shuffle_keeps_its_pace(browser, url, places, reference):
    shuffle = places['shuffle']
    game = Game(browser.new_tab(), url, places)
    game.open()
    # A held click costs the page's thread time that the frames it falls in lose, so the pace is
    # also measured in a shuffle without input, and without reading the board back.
    for clicks in (20, 0):
        game.tab.eval(f'check.record({"true" if clicks else "false"})')
        game.click(*game.bet_button(1))
        started = time.monotonic()
        # Into the second swap, the middle card is clicked again and again, until well before the
        # swaps end (a click takes WebKit's driver some 60 ms).
        while time.monotonic() < started + 0.9:
            time.sleep(0.01)
        made = 0
        while made < clicks and time.monotonic() < started + 1.8:
            game.click(*game.card(1))
            made += 1
        game.wait(lambda: game.message().startswith('Select') and game.message() != 'Select Bet?', 10,
                  'the shuffle to end')
        pace = shuffle_pace(game, game.tab.eval('check.presses'))
        print(f'   with {made} clicks during the swaps, {pace.summary()}')
        expect(len(pace.frames) >= 30, f'only {len(pace.frames)} frame waits traced for {shuffle["frames"]} frames')
        if clicks:
            time.sleep(1.0)
            game.tab.eval('check.recording = false')
            frames = game.tab.eval('check.frames')
            expect(game.message() not in ('Hit!', 'Miss!'), 'a click during the swaps picked a card')
            expect(game.counts('Hit')[0] + game.counts('Miss')[0] == 0,
                   f'{game.caption("Hit")!r} {game.caption("Miss")!r}')
            expect(not game.faces_shown(), 'the cards were turned over')
            backs = next(i for i, f in enumerate(frames) if f[1] > 0)
            moving = frames[backs:]
            measured = moving[-1][0] - moving[0][0]
            gaps = [b[0] - a[0] for a, b in zip(moving[1:], moving[2:])]
            print(f'   seen: {measured:.0f} ms from the backs to the last change (the last of {shuffle["frames"]} '
                  f'frames drawn is {shuffle["lengthMs"] - shuffle["frameMs"]} ms after the backs when on time), '
                  f'{len(moving) - 1} board changes seen for {shuffle["frames"]} frames, longest gap between '
                  f'changes {max(gaps):.0f} ms')
            expect(len(moving) - 1 >= 30, f'only {len(moving) - 1} board changes seen during the shuffle')
            expect(1000 < measured < 10000, f'the shuffle took {measured:.0f} ms')
        if clicks:
            game.click(*game.card(0))
            game.wait(lambda: game.message() in ('Select Bet?', 'Double Bet?'), 8, 'the result to go')
            decline_offer(game)
    game.tab.close()


@test
def the_shuffle_goes_on_while_the_browser_holds_timers_back_after_input(browser, url, places, reference):
    # Chromium holds a page's timers back after a click until it has drawn a frame, and again at
    # each further click; hammered clicks starve them. Here the page's timers are held back for as
    # long as the clicks come: the swaps must still run to their end, their waits ended by frames.
    game = Game(browser.new_tab(), url, places)
    game.open()
    game.tab.eval('check.record(false)')
    game.click(*game.bet_button(1))
    game.wait(lambda: game.tab.eval('pendrix.pendrixTrace.some(e => e[0] === %d)' % PAUSE_BEGINS), 5,
              'the pause before the swaps')
    game.tab.eval("""(() => {
        const real = window.setTimeout, held = [];
        window.setTimeout = (run, ms, ...rest) => { held.push(() => run(...rest)); return 0; };
        check.releaseTimers = () => { window.setTimeout = real; held.forEach(run => real(run, 0)); return held.length; };
    })()""")
    # Clicks on the page beside the game, which the game never sees, keep coming.
    px, py = game.tab.eval('check.point(-40, 150)')
    deadline = time.monotonic() + 10
    clicks = 0
    swapping = lambda: not (game.message().startswith('Select') and game.message() != 'Select Bet?')
    while swapping() and time.monotonic() < deadline:
        for _ in range(5):
            game.click_page(px, py)
            clicks += 1
    message = game.message()
    held = game.tab.eval('check.releaseTimers()')
    pace = shuffle_pace(game, [])
    print(f'   {clicks} clicks beside the game, {held} timers held back: {pace.summary()}')
    expect(message.startswith('Select') and message != 'Select Bet?',
           f'the swaps stood still while the page\'s timers were held back ({len(pace.frames)} frame waits)')
    game.click(*game.card(0))
    game.wait(lambda: game.message() in ('Select Bet?', 'Double Bet?'), 8, 'the result to go')
    game.tab.close()


@test
def a_click_during_the_result_waits_and_counts_once(browser, url, places, reference):
    game = Game(browser.new_tab(), url, places)
    game.open()
    for _ in range(12):
        plays = game.counts('Times')[0]
        game.click(*game.bet_button(1))
        game.wait(lambda: game.message().startswith('Select') and game.message() != 'Select Bet?', 10,
                  'the shuffle to end')
        game.click(*game.card(0))
        game.wait(lambda: game.message() in ('Hit!', 'Miss!'), 5, 'the result')
        if game.message() == 'Hit!':
            game.wait(lambda: game.message() == 'Double Bet?', 5, 'the offer')
            decline_offer(game)
            continue
        shown = time.monotonic()
        # During "Miss!": a bet of 3, clicked twice on a closed panel. It waits for the result to go,
        # then bets once; the second click meets a shuffle, which ignores it.
        game.click(*game.bet_button(3))
        game.click(*game.bet_button(3))
        expect(game.message() == 'Miss!', 'the click cut the result short')
        game.wait(lambda: game.counts('Times')[0] == plays + 2, 5, 'the held bet')
        waited = time.monotonic() - shown
        print(f'   the held click bet {waited * 1000:.0f} ms after "Miss!" showed (the result shows 2000 ms)')
        expect(waited > 1.5, 'the held click did not wait for the result')
        expect(game.caption('Bet') == 'Bet     3', f'{game.caption("Bet")!r}')
        time.sleep(3)
        expect(game.counts('Times')[0] == plays + 2, 'the held click bet twice')
        game.tab.close()
        return
    raise Failure('no miss in 12 rounds')


@test
def keys_are_read_by_their_place(browser, url, places, reference):
    game = Game(browser.new_tab(), url, places)
    game.open()
    # AZERTY: the number row's 2 types "é"; the keypad's 1 picks the left card. A driver that types
    # only a US keyboard's keys sends the 2 as it is.
    layouts = part(browser, 'codes', 'keys of other layouts')
    hit = play_a_round(game, bet_key=('é' if layouts else '2', 'Digit2', 50), pick_key=('1', 'Numpad1', 97))
    expect(game.caption('Times') is not None and game.counts('Times')[0] == 1, 'the key did not bet')
    expect(game.counts('Hit')[0] + game.counts('Miss')[0] == 1, 'the keypad key did not pick')
    if hit:
        # Russian: the key a US keyboard labels N types "т".
        game.key('т' if layouts else 'n', 'KeyN', 78)
        game.wait(lambda: game.message() == 'Select Bet?', 5, '"т" on the N key to decline')
    if not part(browser, 'repeat', 'a held key\'s repeats'):
        return
    # A held key's repeats are one press: the US 1 held down bets 1 once.
    game.tab.key('down', '1', 'Digit1', 49)
    for _ in range(5):
        game.tab.key('down', '1', 'Digit1', 49, repeat=True)
    game.tab.key('up', '1', 'Digit1', 49)
    game.wait(lambda: game.counts('Times')[0] == 2, 5, 'the held 1 to bet')
    time.sleep(3)
    expect(game.counts('Times')[0] == 2, 'a held key bet more than once')
    game.tab.close()


@test
def the_record_survives_a_reload_and_hides_store_nothing(browser, url, places, reference):
    game = Game(browser.new_tab(), url, places)
    game.open()
    expect(game.caption('Times') == 'Times   0/  0', f'{game.caption("Times")!r}')
    game.store_record('[Best]\r\nTimes=42\r\n')
    game.open(reload=True)
    expect(game.caption('Times') == 'Times   0/ 42', f'after a reload: {game.caption("Times")!r}')
    # The record is stored when the game saves it, whole; a hide adds nothing, and leaves nothing.
    for _ in range(3):
        game.hidden_and_shown()
    entries = game.stored_entries()
    expect(entries == {RECORD: '[Best]\r\nTimes=42\r\n'}, f'after hides, IndexedDB holds {entries!r}')
    # Another tab stores a better record; this one, hidden with its 42, leaves it.
    other = Game(browser.new_tab(), url, places)
    other.open()
    other.store_record('[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=7\r\n')
    game.tab.front()
    game.hidden_and_shown()
    stored = other.stored_record() or ''
    expect('Times=7' in stored and 'Times=42' not in stored, f'a worse record replaced the better: {stored!r}')
    game.open(reload=True)
    expect(game.caption('Times') == 'Times   0/  7', f'after the other tab: {game.caption("Times")!r}')
    other.tab.close()
    game.tab.close()


def error_box_text(game, what):
    """Waits for the error box, a window of its own over the game, and returns what a screen
    reader finds in the page then."""
    game.wait(lambda: game.tab.eval("check.root().querySelectorAll('canvas').length") >= 2, 10, what)
    return game.tab.eval("Array.from(check.root().querySelectorAll('textarea, div'))"
                         ".map(e => e.textContent).join('|')")


def close_error_box(game, what):
    """Clicks OK where it shows: in the box's lower right corner, in the game's pixels."""
    x, y, w, h = game.tab.eval("""(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const box = Array.from(check.root().querySelectorAll('canvas'))
            .map(c => c.getBoundingClientRect()).sort((a, b) => a.width - b.width)[0];
        return [box.x - screen.x, box.y - screen.y, box.width, box.height]; })()""")
    game.click(x + w - 50, y + h - 22)
    game.wait(lambda: game.tab.eval("check.root().querySelectorAll('canvas').length") == 1, 5,
              f'the error box to close ({what})')


@test
def refused_storage_is_said_at_start_and_the_game_goes_on(browser, url, places, reference):
    # A browser without IndexedDB, or with cookies and site data blocked: the player is told as
    # the game starts. On a zoomed page, where the frame is scaled, OK is clicked where it shows.
    tab = browser.new_tab()
    if part(browser, 'metrics', 'a zoomed page'):
        tab.metrics(900, 700, 1.5)
    game = Game(tab, page_with("Object.defineProperty(window, 'indexedDB', {value: undefined});"), places)
    game.open()
    box_text = error_box_text(game, 'the error box at start')
    print(f'   what a screen reader finds in the page: {box_text[:160]!r}')
    expect('このブラウザには記録を保存できません' in box_text, 'the box does not say that no record can be kept')
    # Hidden while the box shows, the game goes on when the page shows again.
    game.hidden_and_shown()
    close_error_box(game, 'no IndexedDB')
    play_a_round(game)
    expect(game.counts('Times')[0] == 1, 'the game did not go on')
    game.tab.close()


@test
def refused_storage_is_said_once_and_not_again_at_a_game_clear(browser, url, places, reference):
    game = Game(browser.new_tab(), page_with(AT_MIDNIGHT + "Object.defineProperty(window, 'indexedDB', {value: undefined});"),
                places)
    game.open()
    error_box_text(game, 'the error box at start')
    close_error_box(game, 'no IndexedDB')
    clear_the_game(game, shown=False)
    game.wait(lambda: game.message() == 'GameClear!' or game.tab.eval("check.root().querySelectorAll('canvas').length") > 1,
              15, 'the clear')
    boxes = game.tab.eval("check.root().querySelectorAll('canvas').length") - 1
    said = re.findall(r'[^|]*に書き込めません', error_box_text(game, 'the box')) if boxes else []
    expect(boxes == 0, f'a second box at the clear: {said[:1]}')
    game.wait(lambda: game.message() == 'Select Bet?', 10, 'the new game')
    game.tab.close()


def rules():
    """The game's constants, from the one header that holds them."""
    header = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'Unit_Variable.h')).read()
    return {name: int(value) for name, value in re.findall(r'constexpr (?:int32_t|int) (\w+) = (\d+);', header)}


class CardTracker:
    """Follows the circle card through the shuffles of a game whose generator is seeded with 0
    (std::mt19937, as src/platform/Random.cpp draws from it, and the game's table of swaps)."""

    SWAPS = ((0, 1), (1, 2), (0, 2), (0, 1), (1, 2), (0, 2))

    def __init__(self):
        self.state = [0] * 624
        for i in range(1, 624):
            previous = self.state[i - 1]
            self.state[i] = (1812433253 * (previous ^ (previous >> 30)) + i) & 0xFFFFFFFF
        self.index = 624
        self.circle = 1

    def draw32(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.state[i] & 0x80000000) | (self.state[(i + 1) % 624] & 0x7FFFFFFF)
                self.state[i] = self.state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        return y ^ (y >> 18)

    def random(self, bound):
        limit = 0xFFFFFFFF - 0xFFFFFFFF % bound
        while True:
            draw = self.draw32()
            if draw < limit:
                return draw % bound

    def shuffle(self, swaps):
        for _ in range(swaps):
            a, b = self.SWAPS[self.random(len(self.SWAPS))]
            self.circle = b if self.circle == a else a if self.circle == b else self.circle


# The game seeds its generator with the milliseconds since midnight: at midnight, with 0.
AT_MIDNIGHT = 'Date.now = () => Date.UTC(2026, 0, 1);'


def seeded_game(browser, url, places):
    """The page with its generator seeded with 0, so that CardTracker knows where the circle goes."""
    game = Game(browser.new_tab(), page_with(AT_MIDNIGHT), places)
    game.open()
    return game


def hit_through_every_double_up(game, cards, rule, bet, after_shuffle=None, last_pick=True):
    """Bets and picks the circle, then doubles up until no more is offered; after_shuffle(n) is
    called as the n-th shuffle (1 …) ends. Without last_pick, stops before the last pick."""
    game.click(*game.bet_button(bet))
    for hit in range(1, rule['MaxDoubleUps'] + 2):
        game.wait(lambda: game.message().startswith('Select') and game.message() != 'Select Bet?', 10,
                  'the shuffle to end')
        if after_shuffle:
            after_shuffle(hit)
        cards.shuffle(rule['SwapsPerShuffle'])
        if hit == rule['MaxDoubleUps'] + 1 and not last_pick:
            return
        game.click(*game.card(cards.circle))
        game.wait(lambda: game.message() in ('Hit!', 'Miss!'), 5, 'the result')
        expect(game.message() == 'Hit!', f'pick {hit}: the circle was not where it went')
        if hit <= rule['MaxDoubleUps']:
            game.wait(lambda: game.message() == 'Double Bet?', 5, 'the offer')
            game.click(*game.places['yes'])


def clear_the_game(game, shown=True, cards=None, last_pick=True):
    """Plays a seeded game until it is cleared, and, with shown, until "GameClear!" shows;
    returns the plays it took. Without last_pick, stops before the pick that clears it, with
    cards (a CardTracker of the game) knowing where the circle is."""
    rule = rules()
    cards = cards or CardTracker()
    # Rounds of a bet of 10 taken through every double-up, until the coins clear the game.
    bet, hits_per_round = 10, rule['MaxDoubleUps'] + 1
    rounds, coins = 0, game.counts('Coin')[0]
    while coins < rule['ClearCoins']:
        coins += (bet << hits_per_round) - bet
        rounds += 1
    plays = game.counts('Times')[0] + rounds * hits_per_round
    for round_number in range(1, rounds + 1):
        hit_through_every_double_up(game, cards, rule, bet, last_pick=last_pick or round_number < rounds)
        if round_number < rounds:
            game.wait(lambda: game.message() == 'Select Bet?', 10, 'the next round')
    if shown and last_pick:
        game.wait(lambda: game.message() == 'GameClear!', 10, '"GameClear!"')
    return plays


def plant_entries(game, entries):
    """Puts entries {key: (mode, text or None)} into the page's table as earlier builds stored
    them through IDBFS, with the page's clock frozen as it is in a seeded game."""
    game.tab.eval("""new Promise(done => {
        const request = indexedDB.open('/Pendrix');
        request.onsuccess = () => {
            const db = request.result, t = db.transaction('FILE_DATA', 'readwrite');
            for (const [key, [mode, text]] of Object.entries(%s)) {
                const entry = {timestamp: new Date(Date.now()), mode};
                if (text !== null) entry.contents = new TextEncoder().encode(text);
                t.objectStore('FILE_DATA').put(entry, key);
            }
            t.oncomplete = () => { db.close(); done(true); };
        };
    })""" % json.dumps(entries))


@test
def a_game_clear_stores_the_record_whole(browser, url, places, reference):
    # The page's clock is frozen (seeded_game): a store must not go by the files' times.
    game = seeded_game(browser, url, places)
    # What an earlier build left: its folder, its record, and a save's temporary file.
    plant_entries(game, {'/Pendrix': [0o40777, None], RECORD: [0o100666, '[Best]\r\nTimes=999\r\n'],
                         RECORD + '.aB3dE9': [0o100666, '[Head]\r\n']})
    game.open(reload=True)
    expect(game.caption('Times') == 'Times   0/999', f'the earlier build\'s record: {game.caption("Times")!r}')
    plays = clear_the_game(game)
    # The record is in IndexedDB once "GameClear!" shows, whole, and nothing else is.
    entries = game.stored_entries()
    print(f'   cleared after {plays} plays; IndexedDB holds {entries!r}')
    whole = f'[Best]\r\nTimes={plays}\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n'
    expect(entries == {RECORD: whole}, f'stored {entries!r}')
    # Hidden during the clear's pause, the game goes on to a new one when the page shows again.
    game.hidden_and_shown()
    game.wait(lambda: game.message() == 'Select Bet?', 10, 'the new game')
    expect(game.caption('Times') == f'Times   0/{plays:3d}', f'{game.caption("Times")!r}')
    game.tab.close()


# Counts the transactions the page begins in IndexedDB, so that a test sees a save begin.
COUNT_TRANSACTIONS = """(() => {
    window.transactionsBegun = 0;
    const begin = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (...names) { ++window.transactionsBegun; return begin.apply(this, names); };
})();"""

# Another tab's save as it holds the store: a read-write transaction kept open until letGo is set.
HOLD_THE_STORE = """new Promise((held, fail) => {
    window.letGo = false;
    const request = indexedDB.open('/Pendrix');
    request.onerror = () => fail(request.error);
    request.onsuccess = () => {
        const files = request.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
        const keepOpen = () => { if (!window.letGo) files.count().onsuccess = keepOpen; };
        files.count().onsuccess = () => { held(true); keepOpen(); };
    };
})"""


@test
def two_tabs_clearing_at_once_keep_the_better_record(browser, url, places, reference):
    # Two tabs of one game clear it, the first in one play fewer. Their saves are held back by a
    # third tab holding the store and go on as it lets go: as close together as two clears come.
    rule = rules()
    address = page_with(AT_MIDNIGHT + COUNT_TRANSACTIONS)
    first_cards, second_cards = CardTracker(), CardTracker()
    first = Game(browser.new_tab(), address, places)
    first.open()
    best = clear_the_game(first, cards=first_cards, last_pick=False)
    second = Game(browser.new_tab(), address, places)
    second.open()
    # A play more in the second: a bet of 1, a hit, and the offer declined.
    second.click(*second.bet_button(1))
    second.wait(lambda: second.message() == 'Select ○ Card?', 10, 'the shuffle to end')
    second_cards.shuffle(rule['SwapsPerShuffle'])
    second.click(*second.card(second_cards.circle))
    second.wait(lambda: second.message() == 'Double Bet?', 5, 'the offer')
    decline_offer(second)
    worse = clear_the_game(second, cards=second_cards, last_pick=False)
    expect(worse == best + 1, f'the clears count {best} and {worse} plays')
    holder = browser.new_tab()
    holder.go(address.rsplit('/', 1)[0] + '/LICENSE.txt')
    holder.eval(HOLD_THE_STORE)
    for game, cards in ((first, first_cards), (second, second_cards)):
        game.tab.front()
        begun = game.tab.eval('transactionsBegun')
        game.click(*game.card(cards.circle))
        game.wait(lambda: game.tab.eval('transactionsBegun') > begun, 10, 'the clear\'s save to begin')
    holder.eval('letGo = true')
    # What each tab shows during the clear's pause, or after it, is the record stored.
    for game, plays in ((first, best), (second, worse)):
        game.tab.front()
        game.wait(lambda: game.message() in ('GameClear!', 'Select Bet?') and game.counts('Times')[0] in (0, plays),
                  15, 'the clear')
        print(f'   the tab that cleared in {plays} plays shows {game.caption("Times")!r}')
        expect(game.counts('Times')[1] == best, f'the tab that cleared in {plays} plays shows {game.caption("Times")!r}')
    stored = first.stored_record() or ''
    expect(f'Times={best}\r\n' in stored, f'IndexedDB holds {stored!r}, not the better record {best}')
    second.open(reload=True)
    expect(second.counts('Times') == [0, best], f'after a reload: {second.caption("Times")!r}')
    for tab in (holder, first.tab, second.tab):
        tab.close()


@test
def a_full_quota_at_a_game_clear_shows_the_error_box(browser, url, places, reference):
    needs(browser, 'devtools', 'a quota set for the page')
    game = seeded_game(browser, url, places)
    origin = game.url.split('/index.html')[0]
    # A quota of one byte: every store is refused (0 would mean no override).
    game.tab.call('Storage.overrideQuotaForOrigin', {'origin': origin, 'quotaSize': 1})
    # The record is saved before "GameClear!" shows, and the box comes first.
    clear_the_game(game, shown=False)
    box_text = error_box_text(game, 'the error box at the clear')
    print(f'   the console: {[line for line in game.tab.console() if "refused" in line][:1]}')
    expect('に書き込めません' in box_text, 'the error box does not say the record cannot be written')
    expect(game.stored_entries() == {}, f'IndexedDB holds {game.stored_entries()!r}')
    game.key('Enter', 'Enter', 13)
    game.wait(lambda: game.tab.eval("check.root().querySelectorAll('canvas').length") == 1, 5,
              'the error box to close')
    game.wait(lambda: game.message() == 'GameClear!', 5, '"GameClear!"')
    game.wait(lambda: game.message() == 'Select Bet?', 10, 'the new game')
    play_a_round(game)
    expect(game.counts('Times')[0] == 1, 'the game did not go on')
    game.tab.close()


def expect_no_crash(game):
    errors = [line for line in game.tab.console()
              if re.search(r'RuntimeError|out of bounds|Out of bounds|unreachable|Aborted', line)]
    expect(not errors, f'the page failed: {errors[:3]}')


@test
def hidden_at_any_moment_the_game_goes_on_and_presses_meanwhile_count_for_nothing(browser, url, places,
                                                                                    reference):
    game = seeded_game(browser, url, places)
    rule = rules()
    cards = CardTracker()

    def away(what, key, seconds=1.0):
        """The page hidden for a while, with a key and a click on the circle card made meanwhile:
        were they to count, they would be taken once the pause or the swaps end."""
        game.hidden_and_shown(shown=False)
        game.key(*key)
        game.click(*game.card(cards.circle))
        time.sleep(seconds)
        game.hidden_and_shown(shown=True)
        expect_no_crash(game)

    # During the first shuffle's pause, and during its swaps.
    for delay in (0.2, 0.8):
        plays = game.counts('Times')[0]
        game.click(*game.bet_button(1))
        time.sleep(delay)
        away(f'{delay} s after the bet', ('1', 'Digit1', 49))
        game.wait(lambda: game.message() == 'Select ○ Card?', 10, f'the pick after a hide {delay} s into the shuffle')
        cards.shuffle(rule['SwapsPerShuffle'])
        expect(game.counts('Times')[0] == plays + 1 and game.counts('Hit')[0] + game.counts('Miss')[0] == plays,
               f'a press made while hidden counted: {game.captions()}')
        # During the result's pause: a hit, and then the offer declined.
        game.click(*game.card(cards.circle))
        game.wait(lambda: game.message() == 'Hit!', 5, 'the hit')
        time.sleep(0.5)
        away('during "Hit!"', ('y', 'KeyY', 89))
        game.wait(lambda: game.message() == 'Double Bet?', 5, 'the offer after a hide')
        time.sleep(0.3)
        expect(game.message() == 'Double Bet?', f'the Y pressed while hidden counted: {game.message()!r}')
        game.click(*game.places['no'])
        game.wait(lambda: game.message() == 'Select Bet?', 5, 'the bet phase after No')
    # During "GameOver": every coin staked and missed.
    while game.counts('Coin')[0] > 0:
        game.click(*game.bet_button(10))
        game.wait(lambda: game.message() == 'Select ○ Card?', 10, 'the pick')
        cards.shuffle(rule['SwapsPerShuffle'])
        game.click(*game.card((cards.circle + 1) % 3))
        game.wait(lambda: game.message() in ('Miss!', 'GameOver'), 5, 'the miss')
        game.wait(lambda: game.message() in ('Select Bet?', 'GameOver'), 5, 'the miss to go')
    expect(game.message() == 'GameOver', f'{game.message()!r}')
    time.sleep(1)
    away('during "GameOver"', ('1', 'Digit1', 49))
    game.wait(lambda: game.message() == 'Select Bet?', 10, 'the new game after a hide')
    expect(game.counts('Times')[0] == 0, f'a press made while hidden counted: {game.caption("Times")!r}')
    play_a_round(game)
    expect_no_crash(game)
    game.tab.close()


@test
def keys_reach_the_game_whatever_was_clicked_last(browser, url, places, reference):
    keys_after_clicks(Game(browser.new_tab(), url, places))


@test
def keys_reach_the_game_in_a_window_that_sends_no_focus_events(browser, url, places, reference):
    # A browser window without the focus (headless Firefox's, one behind another) tells the page
    # of no focus moving.
    keys_after_clicks(Game(browser.new_tab(), page_with("""for (const type of ['focusin', 'focus'])
        addEventListener(type, event => event.stopImmediatePropagation(), true);"""), places))


def keys_after_clicks(game):
    game.open()
    # A round with the mouse, then keys; then a click beside the game, and on the board.
    play_a_round(game)
    decline_offer(game)
    for where, click in (('a card', None), ('beside the game', lambda: game.click_page(3, 3)),
                         ('the board', lambda: game.click(140, 30))):
        if click:
            click()
        plays = game.counts('Times')[0]
        game.key('1', 'Digit1', 49)
        game.wait(lambda: game.counts('Times')[0] == plays + 1, 5, f'a bet key after a click on {where}')
        game.wait(lambda: game.message() == 'Select ○ Card?', 10, 'the shuffle to end')
        game.key('2', 'Digit2', 50)
        game.wait(lambda: game.message() in ('Hit!', 'Miss!'), 5, f'a card key after a click on {where}')
        game.wait(lambda: game.message() in ('Select Bet?', 'Double Bet?'), 5, 'the result to go')
        if game.message() == 'Double Bet?':
            game.key('n', 'KeyN', 78)
            game.wait(lambda: game.message() == 'Select Bet?', 5, f'"No" by key after a click on {where}')
    game.tab.close()


def expect_whole_game_shown(game, block, what):
    """The frame lies inside the window, each game pixel a block of block x block device pixels."""
    left, top, right, bottom, width, height = game.tab.eval(
        "(() => { const r = document.getElementById('frame').getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight]; })()")
    expect(left >= 0 and top >= 0 and right <= width + 0.01 and bottom <= height + 0.01,
           f'{what}: the game at {left:.1f},{top:.1f} to {right:.1f},{bottom:.1f} in {width} x {height}')
    expect(abs((right - left) * 3 - WIDTH * block) < 0.5 and game.tab.eval('check.scale()') == block,
           f'{what}: {right - left:.2f} CSS px wide, drawn at {game.tab.eval("check.scale()")}, not {block}')


@test
def a_phone_shows_the_whole_game_upright_and_sideways(browser, url, places, reference):
    needs(browser, 'devtools', 'a phone')
    tab = browser.new_tab()
    engines.hold_phone(tab, upright=True)
    tab.call('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
    game = Game(tab, page_with(AT_MIDNIGHT), places)
    game.open()
    rule = rules()
    cards = CardTracker()
    # Upright, two device pixels to a game pixel fit; sideways, three.
    expect_whole_game_shown(game, 2, 'upright')
    game.tap(*game.bet_button(10))
    game.wait(lambda: game.caption('Bet') == 'Bet    10', 5, 'the tapped bet of 10')
    # A tap gives the focus to no field that would raise the on-screen keyboard.
    tag, mode = game.tab.eval("""(() => { let a = document.activeElement;
        while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
        return [a ? a.tagName : '', a ? a.inputMode : '']; })()""")
    expect(tag not in ('INPUT', 'TEXTAREA') or mode == 'none', f'a tap focused a {tag} with inputmode {mode!r}')
    # Turned sideways during the swaps.
    time.sleep(0.9)
    engines.hold_phone(tab, upright=False)
    game.wait(lambda: game.tab.eval('check.scale()') == 3, 5, 'the game drawn anew sideways')
    expect_whole_game_shown(game, 3, 'sideways')
    game.wait(lambda: game.message() == 'Select ○ Card?', 10, 'the pick')
    cards.shuffle(rule['SwapsPerShuffle'])
    engines.hold_phone(tab, upright=True)
    game.wait(lambda: game.tab.eval('check.scale()') == 2, 5, 'the game drawn anew upright')
    expect_whole_game_shown(game, 2, 'upright again')
    game.tap(*game.card(cards.circle))
    game.wait(lambda: game.message() == 'Double Bet?', 5, 'the offer')
    # "No" sits in the right column, which an upright phone used to cut off.
    game.tap(*game.places['no'])
    game.wait(lambda: game.message() == 'Select Bet?' and game.counts('Coin')[0] == 20, 5, 'the tapped "No"')
    game.tab.close()


@test
def the_swaps_are_drawn_at_every_speed(browser, url, places, reference):
    # Each double-up shuffles faster, down to frames of a few milliseconds: too short for a
    # browser's timer, and the browser must still get to draw some of them.
    game = seeded_game(browser, url, places)
    rule = rules()
    seen = {}

    def count(shuffle):
        frames = game.tab.eval('check.frames') or []
        # From the backs that follow the faces of the round before.
        faces = next((i for i, f in enumerate(frames) if f[1] == 0), len(frames))
        backs = next((i for i in range(faces, len(frames)) if frames[i][1] > 0), len(frames))
        nominal = places['shuffles'][shuffle - 1]
        seen[nominal['waitTime']] = len(frames[backs:]) - 1
        # The pace, while the board is read back at every frame.
        pace = ShufflePace(game.tab.eval('pendrix.pendrixTrace'), [], nominal)
        print(f'   WaitTime {nominal["waitTime"]}, {seen[nominal["waitTime"]]} board changes seen, {pace.summary()}')
        game.tab.eval('check.record(true)')

    game.tab.eval('check.record(true)')
    hit_through_every_double_up(game, CardTracker(), rule, 1, count)
    game.tab.eval('check.recording = false')
    for wait, n in seen.items():
        expect(n >= 15, f'only {n} board changes seen in the shuffle at WaitTime {wait}')
    game.tab.close()


@test
def a_tap_is_a_click(browser, url, places, reference):
    needs(browser, 'touch')
    tab = browser.new_tab()
    if 'devtools' in browser.features:
        tab.call('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 1})
    game = Game(tab, url, places)
    game.open()
    game.tap(*game.bet_button(2))
    game.wait(lambda: game.counts('Times')[0] == 1, 5, 'the tapped bet')
    expect(game.caption('Bet') == 'Bet     2', f'{game.caption("Bet")!r}')
    game.wait(lambda: game.message().startswith('Select') and game.message() != 'Select Bet?', 10,
              'the shuffle to end')
    game.tap(*game.card(2))
    game.wait(lambda: game.message() in ('Hit!', 'Miss!'), 5, 'the tapped card')
    game.tab.close()


class PageServer:
    """A folder served at http://127.0.0.1:port/ by Python's static server, in a process of its own
    that a test can stop. wasm_type is the type it gives .wasm files, as a host that does not know
    WebAssembly would give another. mode 'cut' sends half of each .wasm and hangs up (a download
    cut off); mode 'gone' answers nothing but sw.js once a .wasm has been sent whole (the network
    gone as the page has loaded)."""

    SERVE = '''import functools, http.server, socket, sys
folder, port, wasm_type, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
state = {'gone': False}
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': wasm_type}
    def log_message(self, *args):
        pass
    def name(self):
        return self.path.split('?')[0].rsplit('/', 1)[-1]
    def send_head(self):
        if state['gone'] and self.name() != 'sw.js':
            self.send_error(503)
            return None
        return super().send_head()
    def copyfile(self, source, out):
        if mode == 'cut' and self.name().endswith('.wasm'):
            data = source.read()
            out.write(data[:len(data) // 2])
            out.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        super().copyfile(source, out)
        if mode == 'gone' and self.name().endswith('.wasm'):
            state['gone'] = True
http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder)).serve_forever()
'''

    def __init__(self, folder, port=None, wasm_type='application/wasm', mode='whole', path='index.html'):
        self.folder = folder
        self.port = port or engines.free_port()
        self.url = f'http://127.0.0.1:{self.port}/{path}'
        self.process = subprocess.Popen([sys.executable, '-c', self.SERVE, folder, str(self.port), wasm_type, mode],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not answers(self.url):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise Failure(f'the page server for {folder} did not start')
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def answers(url):
    try:
        with urllib.request.urlopen(url, timeout=5):
            return True
    except OSError:  # refused, or no answer: urllib's errors are OSErrors
        return False


def page_version(folder):
    """The version the build wrote into the folder's service worker."""
    return re.search(r'^const VERSION = "(\w+)";', open(os.path.join(folder, 'sw.js')).read(), re.M).group(1)


def offline_copy(tab):
    """The page's service worker as the page sees it: its state, and what each of its caches keeps."""
    return tab.eval("""(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        const kept = {};
        for (const name of await caches.keys())
            kept[name] = (await (await caches.open(name)).keys()).map(request => request.url).sort();
        return { scope: registration ? registration.scope : null,
                 active: registration && registration.active ? registration.active.state : null,
                 waiting: !!(registration && registration.waiting),
                 controlled: !!navigator.serviceWorker.controller, caches: kept };
    })()""")


def wait_for_offline_copy(game):
    """Waits until the page's service worker is active, and returns offline_copy."""
    game.wait(lambda: (offline_copy(game.tab) or {}).get('active') == 'activated', 60,
              'the page to be kept for play without the network')
    return offline_copy(game.tab)


def open_without_the_network(browser, url, places):
    """The page opened in a new tab with the network off; where the driver cannot take the network
    away, the stopped server is all there is."""
    tab = browser.new_tab()
    if part(browser, 'devtools', 'the network itself off'):
        tab.call('Network.enable')
        tab.call('Network.emulateNetworkConditions', {'offline': True, 'latency': 0, 'downloadThroughput': -1,
                                                      'uploadThroughput': -1})
    game = Game(tab, url, places)
    game.open()
    return game


def expect_whole_version(copy, folder):
    """The service worker keeps one version, the folder's, with every file of the folder."""
    scope = copy['scope']
    name = f'pendrix {scope} {page_version(folder)}'
    expect(list(copy['caches']) == [name], f'caches {list(copy["caches"])}, not just {name!r}')
    # The precompressed copies are the host's to serve in their place; the page never asks for them.
    want = sorted(scope + f for f in os.listdir(folder) if f != 'sw.js' and not f.endswith(('.gz', '.br')))
    expect(copy['caches'][name] == want, f'kept {copy["caches"][name]}, not {want}')


def update_outcome(tab):
    """Where the browser's look for a new version of the page ends: 'installed' (it waits for the
    next start), 'redundant' (refused), or 'none' (nothing new)."""
    return tab.eval("""(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        const settled = worker => new Promise(done => {
            const check = () => {
                if (['installed', 'activated', 'redundant'].includes(worker.state))
                    done(worker.state);
            };
            worker.addEventListener('statechange', check);
            check();
        });
        if (registration.installing)
            return settled(registration.installing);
        if (registration.waiting)
            return 'installed';
        const found = new Promise(done => registration.addEventListener('updatefound', () => done(registration.installing)));
        try {
            await registration.update();
        } catch (error) {
            return 'redundant';
        }
        const worker = registration.installing || await Promise.race([found, new Promise(done => setTimeout(done, 2000))]);
        return worker ? settled(worker) : registration.waiting ? 'installed' : 'none';
    })()""", timeout=120)


@test
def the_page_starts_and_plays_without_the_network_after_one_visit(browser, url, places, reference):
    # A server of this test's own, to be stopped; it sends Pendrix.wasm with a type other than
    # WebAssembly's, as a host that does not know it would.
    server = PageServer(page_folder, wasm_type='application/octet-stream')
    try:
        game = Game(browser.new_tab(), server.url, places)
        game.open()
        first_visit = [line for line in game.tab.console() if 'streaming' in line]
        expect_whole_version(wait_for_offline_copy(game), page_folder)
        game.tab.close()
    finally:
        server.stop()
    expect(not answers(server.url), 'the page\'s server still answers')
    game = open_without_the_network(browser, server.url, places)
    tab = game.tab
    print(f'   with the server stopped and the network off, the game was up {game.up_ms:.0f} ms after the page '
          f'was opened')
    expect(offline_copy(tab)['controlled'], 'the page was not served by its service worker')
    # The service worker gives each file its type, whatever the server gave: the .wasm is compiled
    # as it comes, which the first visit could not do.
    types = tab.eval("Promise.all(['Pendrix.wasm', 'manifest.webmanifest', 'icon-512.png']"
                     ".map(name => fetch(name).then(r => r.headers.get('content-type'))))")
    streaming = [line for line in tab.console() if 'streaming' in line]
    print(f'   the first visit, from a server that sent the .wasm as application/octet-stream: {first_visit[:1]}; '
          f'without the network: {streaming[:1]}, types {types}')
    expect(types == ['application/wasm', 'application/manifest+json', 'image/png'], f'types {types}')
    expect(not streaming, 'the .wasm was not compiled as it came from the service worker')
    expect(first_visit or not browser.sees_load, 'the first visit compiled the .wasm as it came, sent as another type')
    play_a_round(game)
    expect(game.counts('Times')[0] == 1, f'{game.caption("Times")!r}')
    tab.close()


@test
def a_first_visit_that_loses_the_network_as_the_game_shows_keeps_the_game(browser, url, places, reference):
    # The network goes once the page has loaded the .wasm (sw.js, fetched when the browser
    # chooses, stays answered), and the server stops as the game shows: what the page loaded is
    # kept all the same, and the next start needs no network.
    if browser.name == 'webkit':
        # Seen with a server that logs what it is asked: every fetch there, the service worker's
        # and the page's own with cache 'force-cache', reaches the server.
        raise engines.Unsupported('an HTTP cache (MiniBrowser under its driver answers no request from one)')
    server = PageServer(page_folder, mode='gone')
    try:
        game = Game(browser.new_tab(), server.url, places)
        game.open()
    finally:
        server.stop()
    copy = wait_for_offline_copy(game)
    kept = sorted(address.rsplit('/', 1)[1] for address in next(iter(copy['caches'].values()), []))
    print(f'   kept without the network: {kept}')
    needed = sorted(f for f in os.listdir(page_folder) if re.search(r'\.(html|js|wasm)$', f) and f != 'sw.js')
    expect(set(needed) <= set(kept), f'kept {kept}, not every one of {needed}')
    game.tab.close()
    game = open_without_the_network(browser, server.url, places)
    tab = game.tab
    expect(offline_copy(tab)['controlled'], 'the page was not served by its service worker')
    play_a_round(game)
    expect(game.counts('Times')[0] == 1, f'{game.caption("Times")!r}')
    tab.close()


@test
def a_cut_download_says_so_and_trying_again_starts_the_game(browser, url, places, reference):
    # The .wasm comes cut off half-way, twice (the page's loader tries it a second way): the
    # player is told in the game's language, with a button to try again, which starts the game
    # once the network is back.
    server = PageServer(page_folder, mode='cut')
    port = server.port
    try:
        game = Game(browser.new_tab(), server.url, places)
        game.tab.go(server.url)
        game.wait(lambda: game.tab.eval("!!document.querySelector('#status button')"), 60, 'the button to try again')
        said = game.tab.eval("document.getElementById('status').innerText")
        print(f'   the page says {said!r}')
        expect('読み込めませんでした' in said and 'Error' not in said and 'Aborted' not in said,
               f'the page says {said!r}')
        server.stop()
        server = PageServer(page_folder, port)
        x, y = game.tab.eval("(() => { const r = document.querySelector('#status button').getBoundingClientRect();"
                             " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        game.tab.mouse('press', x, y)
        game.tab.mouse('release', x, y)
        game.shown(loading=True)
        play_a_round(game)
        game.tab.close()
    finally:
        server.stop()


def rebuilt(folder, into):
    """A copy of the page with a changed index.html and qtloader.js, stamped as a build stamps it."""
    shutil.copytree(folder, into)
    index = os.path.join(into, 'index.html')
    text = open(index, encoding='utf-8').read()
    with open(index, 'w', encoding='utf-8') as out:
        out.write(text.replace('</head>', '<meta name="pendrix-build" content="rebuilt">\n</head>'))
    with open(os.path.join(into, 'qtloader.js'), 'a') as loader:
        loader.write('\nwindow.pendrixRebuilt = true;\n')
    here = os.path.dirname(os.path.abspath(__file__))
    stamp_service_worker.stamp(os.path.join(here, '..', '..', 'res', 'web', 'sw.js'), into)
    return into


def shown_version(game):
    """'rebuilt' where both the page and its loader are the rebuilt ones, 'old' where neither is."""
    page, loader = game.tab.eval("[!!document.querySelector('meta[name=pendrix-build]'), !!window.pendrixRebuilt]")
    return 'rebuilt' if page and loader else 'old' if not page and not loader else f'a mix (page {page}, loader {loader})'


@test
def a_new_version_takes_over_at_the_next_start_and_the_record_stays(browser, url, places, reference):
    work = tempfile.mkdtemp(prefix='pendrix-versions-')
    servers = []
    try:
        new = rebuilt(page_folder, os.path.join(work, 'new'))
        # A host half-way through putting up the new version: its service worker, the old page.
        half = shutil.copytree(new, os.path.join(work, 'half'))
        shutil.copy(os.path.join(page_folder, 'index.html'), half)
        port = engines.free_port()
        steps = []

        def start(folder, step):
            """The page opened in a new tab, served from folder at the one address."""
            while servers:
                servers.pop().stop()
            servers.append(PageServer(folder, port))
            game = Game(browser.new_tab(), servers[-1].url, places)
            game.open()
            steps.append(f'{step}: {shown_version(game)}')
            return game

        game = start(page_folder, 'first visit')
        wait_for_offline_copy(game)
        game.store_record('[Best]\r\nTimes=42\r\n')
        game.tab.close()

        game = start(half, 'a half-copied version on the server')
        outcome = update_outcome(game.tab)
        steps.append(f'its service worker: {outcome}')
        expect(shown_version(game) == 'old' and outcome == 'redundant', f'the half-copied version was taken: {steps}')
        expect_whole_version(offline_copy(game.tab), page_folder)
        game.tab.close()

        game = start(new, 'the whole new version on the server')
        outcome = update_outcome(game.tab)
        steps.append(f'its service worker: {outcome}')
        expect(shown_version(game) == 'old', f'the start that found the new version showed it: {steps}')
        expect(outcome == 'installed', f'the new version was not kept: {steps}')
        expect(offline_copy(game.tab)['waiting'], 'the new version did not wait for the old one\'s tab to go')
        # A reload keeps the old page until the new one has loaded, so the old version serves it,
        # whole: a new version that took over at once would serve it half old, half new.
        game.open(reload=True)
        steps.append(f'a reload: {shown_version(game)}')
        expect(shown_version(game) == 'old', f'the reload did not show the old version whole: {steps}')
        game.tab.close()
        # The old version's last tab is gone: the next start is the new version's.
        time.sleep(1)
        game = Game(browser.new_tab(), servers[-1].url, places)
        game.open()
        steps.append(f'the next start: {shown_version(game)}, {game.caption("Times")!r}')
        print('   ' + '; '.join(steps))
        expect(shown_version(game) == 'rebuilt', f'the next start did not show the new version: {steps}')
        expect(game.caption('Times') == 'Times   0/ 42', f'the record was lost: {game.caption("Times")!r}')
        expect_whole_version(offline_copy(game.tab), new)
        game.tab.close()
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


@test
def each_start_looks_for_a_new_version(browser, url, places, reference):
    # The browser decides on its own when it looks for a new sw.js, and may not at a start: the
    # page asks at each one.
    address = page_with("""window.updatesAsked = 0;
        if (window.ServiceWorkerRegistration) {
            const update = ServiceWorkerRegistration.prototype.update;
            ServiceWorkerRegistration.prototype.update = function () { ++window.updatesAsked; return update.call(this); };
        }""")
    game = Game(browser.new_tab(), address, places)
    game.open()
    wait_for_offline_copy(game)
    game.tab.close()
    for start in ('the next start', 'a reload', 'a start in a second tab'):
        if start != 'a reload':
            game = Game(browser.new_tab(), address, places)
            game.open()
        else:
            game.open(reload=True)
        game.wait(lambda: game.tab.eval('updatesAsked') >= 1, 10, f'the page to look for a new version at {start}')
    game.tab.close()


@test
def the_manifest_describes_an_installable_game(browser, url, places, reference):
    # Served from a folder of the site, as a host would put it among other games.
    site = tempfile.mkdtemp(prefix='pendrix-site-')
    os.makedirs(os.path.join(site, 'games'))
    os.symlink(os.path.abspath(page_folder), os.path.join(site, 'games', 'pendrix'))
    server = PageServer(site, path='games/pendrix/index.html')
    try:
        the_manifest_describes_an_installable_game_in(browser, server.url, places)
    finally:
        server.stop()
        shutil.rmtree(site, ignore_errors=True)


def the_manifest_describes_an_installable_game_in(browser, url, places):
    game = Game(browser.new_tab(), url, places)
    game.open()
    if 'devtools' in browser.features:
        got = game.tab.call('Page.getAppManifest')
        expect(got.get('data') and not got.get('errors'), f'the manifest at {got.get("url")!r}: {got.get("errors")}')
    else:
        # As the page links it; only Chromium says how it reads it.
        got = game.tab.eval("(async () => { const url = document.querySelector('link[rel=manifest]').href;"
                            " return {url, data: await (await fetch(url)).text()}; })()")
    manifest = json.loads(got['data'])
    folder = url.rsplit('/', 1)[0] + '/'
    expect(got['url'] == folder + 'manifest.webmanifest', f'the page links {got["url"]}')
    # Relative to the manifest, so that the game works in any folder of any host.
    for field in ('start_url', 'scope'):
        expect(field in manifest and not re.match(r'^(/|\w+:)', manifest[field]), f'{field}: {manifest.get(field)!r}')
    expect(urllib.parse.urljoin(got['url'], manifest['scope']) == folder, f'scope {manifest["scope"]!r}')
    start = urllib.parse.urljoin(got['url'], manifest['start_url'])
    expect(start.startswith(folder), 'start_url outside the scope')
    # The app's identity is the folder's, not the site's that other games share: an id is read
    # against the site's root, and where there is none it is the start_url.
    identity = urllib.parse.urljoin(folder, '/' + manifest['id'].lstrip('/')) if 'id' in manifest else start
    if 'devtools' in browser.features:
        identity = game.tab.call('Page.getAppId').get('appId') or identity
    print(f'   the app\'s identity: {identity}')
    expect(identity.startswith(folder), f'the app\'s identity {identity} is not the folder {folder}')
    expect(manifest.get('name') == 'Pendrixゲーム' and manifest.get('short_name') == 'Pendrix',
           f'names {manifest.get("name")!r}, {manifest.get("short_name")!r}')
    expect(manifest.get('display') == 'standalone', f'display {manifest.get("display")!r}')
    # The page fits any viewport, upright or sideways.
    expect(manifest.get('orientation') == 'any', f'orientation {manifest.get("orientation")!r}')
    for field in ('background_color', 'theme_color'):
        expect(re.fullmatch(r'#[0-9a-f]{6}', manifest.get(field, '')), f'{field} {manifest.get(field)!r}')
    # Each icon is the size it says, read from the PNG itself.
    sizes = {}
    for icon in manifest['icons']:
        with urllib.request.urlopen(urllib.parse.urljoin(got['url'], icon['src'])) as response:
            real = '%dx%d' % png.size(response.read())
        expect(icon.get('type') == 'image/png' and icon.get('sizes') == real,
               f'{icon["src"]}: {icon.get("sizes")} {icon.get("type")}, but a PNG of {real}')
        for purpose in icon.get('purpose', 'any').split():
            sizes.setdefault(purpose, set()).add(real)
    expect({'192x192', '512x512'} <= sizes.get('any', set()), f'icons for any use: {sizes.get("any")}')
    expect({'192x192', '512x512'} <= sizes.get('maskable', set()), f'maskable icons: {sizes.get("maskable")}')
    apple = game.tab.eval("document.querySelector('link[rel=apple-touch-icon]').href")
    with urllib.request.urlopen(apple) as response:
        expect(png.size(response.read()) == (180, 180), 'the apple-touch-icon is not 180 x 180')
    print(f'   icons: {sizes}')
    if part(browser, 'devtools', 'whether the browser would install it'):
        errors = game.tab.call('Page.getInstallabilityErrors').get('installabilityErrors', [])
        print(f'   what keeps Chromium from offering to install it: {errors or "nothing"}')
        expect(not errors, f'Chromium would not install it: {errors}')
    game.tab.close()


@test
def the_page_asks_to_keep_its_storage_at_the_first_press(browser, url, places, reference):
    tab = browser.new_tab()
    game = Game(tab, page_with("""
        window.persistAnswers = [];
        if (window.StorageManager) {
            const persist = StorageManager.prototype.persist;
            StorageManager.prototype.persist = function () {
                const index = window.persistAnswers.push(null) - 1;
                const answer = persist.call(this);
                answer.then(granted => { window.persistAnswers[index] = granted; });
                return answer;
            };
        }"""), places)
    game.open()
    expect(tab.eval('persistAnswers.length') == 0, 'the page asked before the player did anything')
    play_a_round(game)
    if not tab.eval('!!(navigator.storage && navigator.storage.persist)'):
        # WebKitGTK 2.50 keeps the storage API off unless told otherwise: the page plays on.
        print(f'   {browser.name} has no navigator.storage.persist: the page asks nothing')
        tab.close()
        return
    game.wait(lambda: tab.eval('persistAnswers.length'), 5, 'the page to ask')
    # Firefox asks the player, and leaves the page waiting for the answer meanwhile.
    try:
        game.wait(lambda: tab.eval('persistAnswers[0] !== null'), 3, 'the answer')
    except Failure:
        pass
    answered = tab.eval('persistAnswers')
    print(f'   {browser.name} answered {answered} (null: not yet, the player is asked; Chromium grants an installed '
          f'or often used site, and a page on 127.0.0.1 in a fresh profile is neither)')
    expect(len(answered) == 1, f'asked {len(answered)} times in a round')
    tab.close()

def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    expect(parts[0] == b'P6', 'the reference is not a binary PPM')
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    return [tuple(pixels[i:i + 3]) for i in range(0, width * height * 3, 3)]


def run(profile, wanted, url, places, reference):
    """Runs the tests in one profile; returns its counts (passed, failed, skipped)."""
    passed = failed = skipped = 0
    for function in TESTS:
        if wanted and function.__name__ not in wanted:
            continue
        name = f'{function.__name__} [{profile}]'
        began = time.monotonic()
        try:
            browser = engines.start(profile)
        except Exception:  # noqa: BLE001
            failed += 1
            print(f'FAIL   {name}: the browser did not start: {traceback.format_exc()}')
            continue
        try:
            function(browser, url, places, reference)
            passed += 1
            print(f'PASS   {name} ({time.monotonic() - began:.0f} s)')
        except engines.Unsupported as why:
            skipped += 1
            print(f'SKIP   {name} ({time.monotonic() - began:.0f} s): {why}')
        except Exception as error:  # noqa: BLE001
            failed += 1
            detail = str(error) if isinstance(error, Failure) else traceback.format_exc()
            print(f'FAIL   {name} ({time.monotonic() - began:.0f} s): {detail}')
        finally:
            browser.close()
        sys.stdout.flush()
    return passed, failed, skipped


def main():
    arguments = sys.argv[1:]
    profiles = []
    while arguments[:1] == ['--engine']:
        profiles += arguments[1].split(',')
        arguments = arguments[2:]
    build_web, reference_path, places_path = arguments[:3]
    wanted = arguments[3:]
    for profile in profiles:
        if profile not in engines.PROFILES:
            print(f'check.py: no profile {profile!r}; the profiles are {", ".join(engines.PROFILES)}')
            return 2
    reference = read_ppm(reference_path)
    places = json.load(open(places_path))
    global page_folder
    page_folder = build_web
    server = PageServer(build_web)
    counts = {}
    try:
        for profile in profiles or engines.PROFILES:
            missing = engines.available(profile)
            if missing:
                print(f'SKIP   every test [{profile}]: {missing}')
                continue
            print(f'== {profile}')
            sys.stdout.flush()
            counts[profile] = run(profile, wanted, server.url, places, reference)
    finally:
        server.stop()
        for before in before_servers.values():
            before.stop()
            shutil.rmtree(os.path.dirname(before.folder), ignore_errors=True)
    print('web-check: ' + '; '.join(f'{profile} {p} passed, {f} failed, {s} skipped'
                                    for profile, (p, f, s) in counts.items()))
    passed = sum(p for p, _, _ in counts.values())
    failed = sum(f for _, f, _ in counts.values())
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
