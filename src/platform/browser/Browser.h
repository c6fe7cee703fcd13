// SPDX-License-Identifier: MIT
#pragma once

// The game as a web page: what the browser gives in place of a desktop's windows, keyboard and
// disk. Built into the browser build only.

#include <QObject>

class Clock;
class QKeyEvent;

/**
 * Readies the platform for the page, before the first form is made: the page's clock, the
 * emulated arithmetic compiled ahead of the first shuffle, the page's face and the record's store.
 */
void preparePage();

/** The page's clock: its waits give the thread to the browser, where the page draws. */
Clock &browserClock();

/** The folder of the record: made in memory and loaded from IndexedDB before main() runs. */
QString browserRecordFolder();

/** True where the browser refused the page its storage as it loaded: no record can be kept. */
bool recordStoreRefused();

/**
 * Takes IndexedDB's record for a save, so that no other tab's save reads or writes it until
 * persistRecordStore or releaseRecordStore, and reads it into the folder, so that what another
 * tab stored is seen; waits for both. False when the browser refuses its storage.
 */
bool holdRecordStore();

/**
 * Stores the folder's record file in IndexedDB, whole or not at all, and waits until it is
 * committed; the store is then no longer held. False when the browser refuses the store (a full
 * quota); true, storing nothing, where it refused its storage as the page loaded (the game
 * said so as it started).
 */
bool persistRecordStore();

/** Lets go of the store held for a save that stored nothing. */
void releaseRecordStore();

/**
 * Gives key events the place of their key, which a browser reports as KeyboardEvent.code and
 * Qt leaves out: each key event that reaches a window is sent on with the XKB key code of that
 * place as its scan code, as on X11. Installed on the application.
 */
class KeyPlaceFilter : public QObject
{
public:
    explicit KeyPlaceFilter(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
