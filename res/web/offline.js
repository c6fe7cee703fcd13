// SPDX-License-Identifier: MIT
// The page kept for play without the network, its storage kept from a browser clearing space, and
// what the player is told where the page could not start.
'use strict';

// Registered as the page opens, so that the service worker (sw.js) is there before the network
// may go; it keeps the page's files once the game is up (keepForOffline).
const offlineRegistration = 'serviceWorker' in navigator
    ? navigator.serviceWorker.register('sw.js').catch(error => {
        console.warn('Pendrix: the page cannot be kept for play without the network:', error);
        return null;
    })
    : Promise.resolve(null);

// Called once the game is up. A first version takes the page's files from the browser's HTTP
// cache, where the page has just put them, rather than downloading them again. A kept version
// looks for a new one at every start, whatever the browser's own rule for when to look.
function keepForOffline() {
    offlineRegistration.then(registration => {
        if (!registration)
            return;
        if (registration.installing)
            registration.installing.postMessage('pendrix loaded');
        if (registration.active)
            registration.update().catch(error => console.info('Pendrix: no new version looked for:', error));
    });
}

// Where the page could not start (its download cut, mostly): a sentence for the player, in the
// game's language, and a way to try again. What went wrong goes to the console.
function cannotStart(status, error) {
    console.error('Pendrix could not start:', error);
    status.textContent = 'Pendrixを読み込めませんでした。ネットワークへの接続を確かめて、もう一度お試しください。';
    Object.assign(status.style, { display: '', zIndex: 1, textAlign: 'center', margin: '1em' });
    const again = document.createElement('button');
    again.textContent = 'もう一度読み込む';
    again.addEventListener('click', () => location.reload());
    status.append(document.createElement('br'), again);
    again.focus();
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
