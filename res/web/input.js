// SPDX-License-Identifier: MIT
// What the page does with the player's input before Qt sees it.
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

    // Qt reads keys through an element of its own, inside its container's shadow tree, which a
    // click elsewhere on the page takes the focus from. While no other control of the page has
    // the focus, it is given back, so that keys reach the game whatever was clicked last.
    let keyTarget = null;
    const container = () => (Module.qtContainerElements || [])[0] || null;
    const inGame = node => {
        for (; node; node = node.parentNode || node.host)
            if (node === container())
                return true;
        return false;
    };
    addEventListener('focusin', event => {
        const target = event.composedPath()[0];
        if (!inGame(target))
            return;
        keyTarget = target;
        // Qt's text field takes the keys only: on a phone it raises no on-screen keyboard.
        if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)
            target.inputMode = 'none';
    }, { capture: true });
    const nothingFocused = () => !document.activeElement || document.activeElement === document.body
        || document.activeElement === document.documentElement;
    const giveBack = () => {
        if (keyTarget && keyTarget.isConnected && nothingFocused() && document.visibilityState !== 'hidden')
            keyTarget.focus({ preventScroll: true });
    };
    // After the browser has moved the focus for the press, and after Qt has handled it.
    addEventListener('pointerup', () => setTimeout(giveBack), { capture: true });
    addEventListener('focusout', () => setTimeout(giveBack), { capture: true });
    document.addEventListener('visibilitychange', () => setTimeout(giveBack));
})();
