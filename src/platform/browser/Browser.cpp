// SPDX-License-Identifier: MIT
#include "platform/browser/Browser.h"

#include "platform/base/Clock.h"
#include "platform/base/Extended.h"
#include "platform/display/Fonts.h"
#include "platform/input/Keys.h"
#include "platform/record/IniFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>

#include <emscripten.h>
#include <emscripten/val.h>

#include <cstdio>
#include <string>

// Takes the store for a save, so that no other tab's save reads or writes it until this one
// has stored its record or let go, and reads the stored record into the folder, so that what
// another tab stored is seen. A record that is not stored leaves the folder's file as it is.
EM_ASYNC_JS(int, pendrix_hold_store, (), {
    if (Module.pendrixStoreRefused)
        return 0;
    try {
        if (Module.pendrixHeldStore)
            Module.pendrixHeldStore.release();
        const held = Module.pendrixHeldStore = await Module.pendrixRecordStore.hold();
        if (held.contents)
            FS.writeFile('/Pendrix/Pendrix.ini', held.contents);
        return 1;
    } catch (error) {
        Module.pendrixHeldStore = null;
        console.warn('Pendrix: the browser refused its storage:', error);
        return 0;
    }
});

// Stores the folder's record file, whole, in the held store's transaction (or a transaction of
// its own), and waits until it is committed. A browser that refused the store as the page
// loaded stores nothing: the player was told then.
EM_ASYNC_JS(int, pendrix_write_store, (), {
    const held = Module.pendrixHeldStore;
    Module.pendrixHeldStore = null;
    let contents = null;
    try {
        contents = FS.readFile('/Pendrix/Pendrix.ini');
    } catch (error) {
    }
    try {
        if (!contents || Module.pendrixStoreRefused) {
            if (held)
                await held.release();
            return 1;
        }
        await (held ? held.write(contents) : Module.pendrixRecordStore.write(contents));
        return 1;
    } catch (error) {
        console.warn('Pendrix: the browser refused its storage:', error);
        return 0;
    }
});

// Lets go of the store where a save ended without storing.
EM_JS(void, pendrix_release_store, (), {
    const held = Module.pendrixHeldStore;
    Module.pendrixHeldStore = null;
    if (held)
        held.release().catch(() => {});
});

EM_JS(int, pendrix_store_refused, (), {
    return Module.pendrixStoreRefused ? 1 : 0;
});

EM_JS(void, pendrix_watch_key_places, (), {
    // Seen before the page's own handlers, and so before Qt's.
    const note = event => { Module.pendrixKeyPlace = event.code || ""; };
    addEventListener('keydown', note, true);
    addEventListener('keyup', note, true);
});

QString browserRecordFolder()
{
    // Made and loaded by the page before main() (res/web/record.js).
    return QStringLiteral("/Pendrix/");
}

bool recordStoreRefused()
{
    return pendrix_store_refused() != 0;
}

bool holdRecordStore()
{
    return pendrix_hold_store() != 0;
}

void releaseRecordStore()
{
    pendrix_release_store();
}

bool persistRecordStore()
{
    return pendrix_write_store() != 0;
}

namespace {

// A browser compiles each function of the page at its first call. The emulated sine and cosine
// are some ninety of them, and their first call would fall in the first frame of the page's first
// shuffle, making it some 20 ms long; so they and the format's arithmetic are called once while the
// page loads, over the angles the cards turn through.
SoftExtended warmUp()
{
    SoftExtended sum = 0;
    for (int degrees = 0; degrees <= 360; degrees += 10) {
        const SoftExtended radians = SoftExtended(-degrees) / SoftExtended(57.29577951308232);
        sum += SoftExtended(100) * extCos(radians) + SoftExtended(100) * extSin(radians) - SoftExtended(0.5);
    }
    return trunc(sum / SoftExtended(3));
}

} // namespace

void preparePage()
{
    setSystemClock(&browserClock());
    // Volatile, so that the work is not left out as unused.
    [[maybe_unused]] const volatile bool warmedUp = warmUp() < ldexp(SoftExtended(1), 63);
    // The page has no fonts but the game's own face; message boxes use it too.
    QApplication::setFont(embeddedFont());
    // The record's folder is the page's memory, kept in the browser's storage.
    setProfileStore({holdRecordStore, persistRecordStore, releaseRecordStore});
}

KeyPlaceFilter::KeyPlaceFilter(QObject *parent) : QObject(parent)
{
    pendrix_watch_key_places();
}

bool KeyPlaceFilter::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !event->spontaneous()
        || !watched->isWindowType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const emscripten::val place = emscripten::val::module_property("pendrixKeyPlace");
    const QString code = place.isString() ? QString::fromStdString(place.as<std::string>()) : QString();
    QKeyEvent placed(key->type(), key->key(), key->modifiers(), xkbKeyCodeOfPlace(code), key->nativeVirtualKey(),
                     key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
    placed.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(watched, &placed);
    event->setAccepted(placed.isAccepted());
    return true;
}

// The page does without the pictures of Qt's common style, about 400 KB of the download: Qt's
// application asks for them by this name as it starts, and is answered here instead of by Qt's
// own resource. The one the game shows, the error box's icon, is compiled in on its own
// (CMakeLists.txt).
int qInitResources_qstyle();
int qCleanupResources_qstyle();
int qInitResources_qstyle()
{
    return 1;
}
int qCleanupResources_qstyle()
{
    return 1;
}
