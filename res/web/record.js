// SPDX-License-Identifier: MIT
// The record's folder is kept in the browser's IndexedDB. It is mounted and read before main()
// runs, so the game finds its record at start as it would on a disk. A browser that refuses the
// store leaves the folder in memory only; the game then says so when it saves.
Module.preRun = [].concat(Module.preRun || [], [() => {
    FS.mkdir('/Pendrix');
    const refused = error => {
        Module.pendrixStoreRefused = String(error && (error.message || error.name) || error);
        console.warn('Pendrix: the browser refused its storage:', error);
    };
    try {
        FS.mount(IDBFS, {}, '/Pendrix');
    } catch (error) {
        return refused(error);
    }
    addRunDependency('pendrix-record');
    try {
        FS.syncfs(true, error => {
            if (error)
                refused(error);
            removeRunDependency('pendrix-record');
        });
    } catch (error) {
        refused(error);
        removeRunDependency('pendrix-record');
    }
}]);
