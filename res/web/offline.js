// SPDX-License-Identifier: MIT
// The page kept for play without the network, and its storage kept from a browser clearing space.
'use strict';

// Called once the game is up: the service worker (sw.js) then takes the page's files from the
// browser's HTTP cache, where the page has just put them, rather than downloading them again.
function keepForOffline() {
    if (!('serviceWorker' in navigator))
        return;
    navigator.serviceWorker.register('sw.js').catch(error => {
        console.warn('Pendrix: the page cannot be kept for play without the network:', error);
    });
}

// The record is in the page's storage. Each engine decides on its own whether to keep it through a
// clean-up (docs/browser.md); Firefox asks the player, so it is asked at the player's first press,
// when the page is plainly in use, and not as the page opens.
(() => {
    if (!navigator.storage || !navigator.storage.persist)
        return;
    const ask = async () => {
        removeEventListener('pointerdown', ask, true);
        removeEventListener('keydown', ask, true);
        try {
            await navigator.storage.persist();
        } catch (error) {
            console.warn('Pendrix: the browser will not say whether it keeps the record:', error);
        }
    };
    addEventListener('pointerdown', ask, true);
    addEventListener('keydown', ask, true);
})();
