// SPDX-License-Identifier: MIT
// What the page does with the player's input before Qt sees it. Loaded before the game's script,
// so that its handlers come first.
(() => {
    // A press made while the page is hidden (another tab in front, a minimised window, the
    // phone's home screen) is not aimed at the game, and is dropped. Releases go on, so that no
    // key or button stays held.
    for (const type of ['keydown', 'keypress', 'pointerdown', 'mousedown', 'touchstart'])
        addEventListener(type, event => {
            if (document.visibilityState !== 'hidden')
                return;
            event.stopImmediatePropagation();
            event.preventDefault();
        }, { capture: true });

    // Qt reads keys through elements of its own: its window's, inside the container's shadow
    // tree, and a text field it adds to the page's body. A click elsewhere on the page, or on the
    // board, which takes no focus, leaves the focus on nothing, and keys then reach no one. While
    // no other control of the page has the focus, it is given back to the one Qt had last, so
    // that keys reach the game whatever was clicked last.
    let keyTarget = null;
    const qtTextField = node => node instanceof HTMLInputElement && node.parentNode === document.body;
    const inGame = node => {
        const container = document.getElementById('screen');
        if (qtTextField(node))
            return true;
        for (; node; node = node.parentNode || node.host)
            if (node === container)
                return true;
        return false;
    };
    // Qt's text field takes keys only: on a phone it must raise no on-screen keyboard. It is
    // marked as it is added, before anything focuses it.
    const quiet = node => { if (qtTextField(node)) node.inputMode = 'none'; };
    new MutationObserver(changes => changes.forEach(change => change.addedNodes.forEach(quiet)))
        .observe(document.body, { childList: true });
    addEventListener('focusin', event => {
        const target = event.composedPath()[0];
        if (!inGame(target))
            return;
        quiet(target);
        keyTarget = target;
    }, { capture: true });
    // Where no focus event has said which (a browser whose window has no focus sends none), the
    // element Qt reads keys through is found: its text field, or else the canvas of its window
    // in front, which takes keys for that window.
    const qtKeyElement = () => {
        const field = Array.from(document.body.children).find(qtTextField);
        if (field)
            return field;
        const host = document.querySelector('#screen > div');
        const windows = host && host.shadowRoot ? Array.from(host.shadowRoot.querySelectorAll('.qt-window')) : [];
        const shown = windows.filter(window => window.style.display !== 'none');
        return shown.length ? shown[shown.length - 1].querySelector('canvas') : null;
    };
    const nothingFocused = () => !document.activeElement || document.activeElement === document.body
        || document.activeElement === document.documentElement;
    const giveBack = () => {
        if (!keyTarget || !keyTarget.isConnected)
            keyTarget = qtKeyElement();
        if (!keyTarget || !nothingFocused() || document.visibilityState === 'hidden')
            return false;
        keyTarget.focus({ preventScroll: true });
        return true;
    };
    // A press moves the focus before it is released; Qt, which handles the release after this,
    // may still move it on.
    addEventListener('pointerup', giveBack, { capture: true });
    addEventListener('focusout', () => setTimeout(giveBack), { capture: true });
    document.addEventListener('visibilitychange', () => setTimeout(giveBack));
    // A key that comes while nothing has the focus is handed to Qt's element as it is.
    for (const type of ['keydown', 'keyup'])
        addEventListener(type, event => {
            if (!event.isTrusted || (event.target !== document.body && event.target !== document.documentElement)
                || !giveBack())
                return;
            event.stopImmediatePropagation();
            event.preventDefault();
            keyTarget.dispatchEvent(new KeyboardEvent(type, {
                key: event.key, code: event.code, location: event.location, repeat: event.repeat,
                ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
                bubbles: true, cancelable: true, composed: true }));
        }, { capture: true });
})();
