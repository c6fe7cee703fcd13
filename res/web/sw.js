// SPDX-License-Identifier: MIT
// Keeps the page's files, so that the game starts without the network after one visit.
// scripts/web-build.sh writes each file of the page and its SHA-256 here: every build is a new
// script, which the browser installs beside the one in use. The old one serves its own files until
// no tab of it is left, then the new one takes over. A version is kept whole or not at all: a file
// that is not the one this version was built with (a host half-way through an update, a stale
// copy on the way) fails the install, and the old version stays. The record is the page's
// IndexedDB; nothing here touches it.
'use strict';

const FILES = {}; // written by the build
const VERSION = ''; // written by the build

// Caches are the origin's, shared by every copy of the game it serves: each copy keeps to its folder.
const CACHE_PREFIX = `pendrix ${self.registration.scope} `;
const CACHE = CACHE_PREFIX + VERSION;

// A host may not know the types of the page's files; the browser needs them (WebAssembly is
// compiled while it downloads only when it comes as application/wasm).
const TYPES = {
    html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', wasm: 'application/wasm',
    webmanifest: 'application/manifest+json', png: 'image/png', txt: 'text/plain; charset=utf-8',
};

const urlOf = name => new URL(name, self.registration.scope).href;

async function sha256(buffer) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
    return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
}

// The file as this version has it: from the browser's HTTP cache if that copy is the one (the page
// has just loaded it), else from the server.
async function fetchWhole(name) {
    for (const cache of ['default', 'reload']) {
        const response = await fetch(urlOf(name), { cache });
        if (!response.ok)
            continue;
        const body = await response.arrayBuffer();
        if (await sha256(body) === FILES[name]) {
            const type = TYPES[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream';
            return new Response(body, { headers: { 'Content-Type': type } });
        }
    }
    throw new Error(`Pendrix: ${name} is not the one version ${VERSION} was built with`);
}

self.addEventListener('install', event => {
    event.waitUntil((async () => {
        const cache = await caches.open(CACHE);
        try {
            await Promise.all(Object.keys(FILES).map(async name => cache.put(urlOf(name), await fetchWhole(name))));
        } catch (error) {
            await caches.delete(CACHE);
            throw error;
        }
    })());
});

// The versions before this one are no longer used by any tab.
self.addEventListener('activate', event => {
    event.waitUntil((async () => {
        for (const name of await caches.keys())
            if (name.startsWith(CACHE_PREFIX) && name !== CACHE)
                await caches.delete(name);
    })());
});

// The page's own files come from this version's cache; anything else goes to the network.
function fileOf(url) {
    const scope = new URL(self.registration.scope);
    const { origin, pathname } = new URL(url);
    if (origin !== scope.origin || !pathname.startsWith(scope.pathname))
        return null;
    const name = pathname.slice(scope.pathname.length) || 'index.html';
    return Object.hasOwn(FILES, name) ? name : null;
}

self.addEventListener('fetch', event => {
    const name = event.request.method === 'GET' ? fileOf(event.request.url) : null;
    if (name === null)
        return;
    event.respondWith((async () => {
        const kept = await caches.match(urlOf(name), { cacheName: CACHE });
        return kept || fetch(event.request);
    })());
});
