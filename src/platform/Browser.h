// SPDX-License-Identifier: MIT
#pragma once

// The game as a web page: what the browser gives in place of a desktop's windows, keyboard and
// disk. Built into the browser build only.

#include <QObject>

#include <functional>

class QKeyEvent;

/** The folder of the record: kept in the browser's IndexedDB and loaded before main() runs. */
QString browserRecordFolder();

/**
 * Calls onHidden when the page is hidden or left (a switched tab, a closed tab or window, a
 * reload): the nearest a page has to a window's close, and the last moment it surely runs.
 * The page has read what other tabs stored just before, and stores the folder just after; when
 * that fails, storeFailed is called. onShown is called when the page shows again.
 */
void watchPage(std::function<void()> onHidden, std::function<void()> storeFailed, std::function<void()> onShown);

/** True while the page-hidden call runs: the store must not be waited for then. */
bool pageHiding();

/**
 * Reads the stored folder again from IndexedDB, so that what another tab saved is seen. Waits
 * for it, except while the page hides. False when the browser refuses its storage.
 */
bool reloadRecordStore();

/**
 * Puts the folder into IndexedDB. Waits for it, except while the page hides, when it is only
 * started. False when the browser refuses its storage (no IndexedDB, a full quota).
 */
bool persistRecordStore();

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
