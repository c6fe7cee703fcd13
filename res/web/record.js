// SPDX-License-Identifier: MIT
// The record, Pendrix.ini, is kept whole in the browser's IndexedDB: one entry, put in one
// transaction once the game has written the whole file, so that the store holds the last whole
// record and never a part of one, whatever the page's clock says. It is read into the in-memory
// folder before main() runs, so the game finds its record at start as it would on a disk.
// The database, its table and the entry keep the form that earlier builds of the page stored
// through emscripten's IDBFS, so their record is read; whatever else they left there (temporary
// files of a save) goes at the next store. A browser that refuses the store leaves the folder
// in memory only; the game says so as it starts.
(() => {
    const folder = '/Pendrix', path = '/Pendrix/Pendrix.ini', table = 'FILE_DATA';
    let opened = null;
    const open = () => opened || (opened = new Promise((done, fail) => {
        const request = indexedDB.open(folder, 21);
        request.onupgradeneeded = () => {
            const db = request.result;
            const files = db.objectStoreNames.contains(table) ? request.transaction.objectStore(table)
                                                                : db.createObjectStore(table);
            if (!files.indexNames.contains('timestamp'))
                files.createIndex('timestamp', 'timestamp', { unique: false });
        };
        request.onsuccess = () => done(request.result);
        request.onerror = () => fail(request.error);
    }).catch(error => {
        // Tried again at the next use: a browser may grant later what it refused now.
        opened = null;
        throw error;
    }));
    // Runs work on the table in one transaction; resolves with what work set once it is committed.
    const transact = (mode, work) => open().then(db => new Promise((done, fail) => {
        const transaction = db.transaction(table, mode);
        let result;
        work(transaction.objectStore(table), value => { result = value; });
        transaction.oncomplete = () => done(result);
        transaction.onerror = transaction.onabort = () => fail(transaction.error || new Error('aborted'));
    }));
    const contentsOf = request => request.result && request.result.contents || null;
    // Puts bytes as the whole record, and nothing else.
    const put = (files, bytes) => {
        const keys = files.getAllKeys();
        keys.onsuccess = () => keys.result.filter(key => key !== path).forEach(key => files.delete(key));
        files.put({ timestamp: new Date(), mode: 0o100666, contents: bytes }, path);
    };
    const store = {
        // The stored file's bytes, or null where none is stored.
        read: () => transact('readonly', (files, set) => {
            const request = files.get(path);
            request.onsuccess = () => set(contentsOf(request));
        }),
        // Stores bytes as the whole record.
        write: bytes => transact('readwrite', files => put(files, bytes)),
        // Reads the record in a read-write transaction and keeps that transaction open until the
        // hold's write(bytes) or release(): another tab's read for its save waits until then, so
        // that two saves compare with what the other stored. Resolves with { contents, write,
        // release }; each of the two resolves once the transaction has ended.
        hold: () => open().then(db => new Promise((held, fail) => {
            const transaction = db.transaction(table, 'readwrite');
            const files = transaction.objectStore(table);
            const ended = new Promise((done, failed) => {
                transaction.oncomplete = () => done();
                transaction.onerror = transaction.onabort = () => failed(transaction.error || new Error('aborted'));
            });
            ended.catch(fail);
            // A transaction ends once it has no request left, and requests can be made only in
            // the callbacks of its own: one is kept going until the hold has its end.
            let last = null;
            const keepOpen = () => {
                if (last)
                    return last(files);
                files.count(path).onsuccess = keepOpen;
            };
            const end = work => { last = last || work; return ended; };
            // A hold that its holder never ends (a page that failed meanwhile) leaves the table to
            // the other tabs after a while, with nothing written.
            const timer = setTimeout(() => end(() => transaction.abort()).catch(() => {}), 10000);
            ended.then(() => clearTimeout(timer), () => clearTimeout(timer));
            const request = files.get(path);
            request.onsuccess = () => {
                held({ contents: contentsOf(request), write: bytes => end(files => put(files, bytes)),
                       release: () => end(() => {}) });
                keepOpen();
            };
        })),
        refused: error => {
            Module.pendrixStoreRefused = String(error && (error.message || error.name) || error);
            console.warn('Pendrix: the browser refused its storage:', error);
        },
    };
    Module.pendrixRecordStore = store;
    Module.preRun = [].concat(Module.preRun || [], [() => {
        FS.mkdir(folder);
        addRunDependency('pendrix-record');
        let reading;
        try {
            reading = store.read();
        } catch (error) {
            reading = Promise.reject(error);
        }
        reading.then(contents => { if (contents) FS.writeFile(path, contents); }, store.refused)
            .finally(() => removeRunDependency('pendrix-record'));
    }]);
})();
