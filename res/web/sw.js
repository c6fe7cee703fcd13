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
const typeOf = name => TYPES[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream';
// What a start cannot do without; the rest (icons, manifest, licences, the hosts' README) is
// kept too, but a version is not refused for want of it.
const needed = name => /\.(html|js|wasm)$/.test(name);

const urlOf = name => new URL(name, self.registration.scope).href;

async function sha256(buffer) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
    return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
}

// The page tells its first version once everything it needs has loaded, and so is in the
// browser's HTTP cache: that version then keeps what the page loaded, also where the network
// has gone meanwhile, rather than downloading it again.
let pageLoaded;
const loaded = new Promise(done => { pageLoaded = done; });
self.addEventListener('message', event => {
    if (event.data === 'pendrix loaded')
        pageLoaded();
});

// The file as this version has it: the copy the page loaded (from the browser's HTTP cache,
// under the address the page used), else the server's. null where neither is this version's.
async function fetchWhole(name, addresses, network) {
    for (const cache of network ? ['force-cache', 'reload'] : ['force-cache'])
        for (const address of addresses) {
            try {
                const response = await fetch(address, { cache, ...network });
                if (!response.ok)
                    continue;
                const body = await response.arrayBuffer();
                if (await sha256(body) === FILES[name])
                    return new Response(body, { headers: { 'Content-Type': typeOf(name) } });
            } catch (error) {
                // No network: the next address, or none.
            }
        }
    return null;
}

self.addEventListener('install', event => {
    event.waitUntil((async () => {
        // A first version waits for the page it came with; a new one is downloaded at once.
        if (!self.registration.active)
            await loaded;
        // The page itself, under the address it was opened by (a folder's, say).
        const pages = (await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
            .map(client => client.url.split('#')[0]).filter(url => fileOf(url) === 'index.html');
        const cache = await caches.open(CACHE);
        try {
            await Promise.all(Object.keys(FILES).map(async name => {
                const addresses = name === 'index.html' ? [...pages, urlOf(name)] : [urlOf(name)];
                // What a start can do without is not waited for long.
                const network = needed(name) ? {} : { signal: AbortSignal.timeout ? AbortSignal.timeout(10000) : undefined };
                const response = await fetchWhole(name, addresses, network);
                if (response)
                    await cache.put(urlOf(name), response);
                else if (needed(name))
                    throw new Error(`Pendrix: ${name} is not the one version ${VERSION} was built with`);
            }));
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
        if (kept)
            return kept;
        // A file the install could not keep is kept as it comes, where it is this version's.
        const response = await fetch(event.request);
        if (response.ok)
            event.waitUntil((async () => {
                const body = await response.clone().arrayBuffer();
                if (await sha256(body) === FILES[name])
                    await (await caches.open(CACHE)).put(urlOf(name),
                        new Response(body, { headers: { 'Content-Type': typeOf(name) } }));
            })().catch(() => {}));
        return response;
    })());
});
