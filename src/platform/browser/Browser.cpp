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

// Reads the stored record into the folder, so that what another tab stored is seen. A record
// that is not stored leaves the folder's file as it is.
EM_ASYNC_JS(int, pendrix_read_store, (), {
    if (Module.pendrixStoreRefused)
        return 0;
    try {
        const contents = await Module.pendrixRecordStore.read();
        if (contents)
            FS.writeFile('/Pendrix/Pendrix.ini', contents);
        return 1;
    } catch (error) {
        console.warn('Pendrix: the browser refused its storage:', error);
        return 0;
    }
});

// Stores the folder's record file, whole, in one transaction, and waits until it is committed.
EM_ASYNC_JS(int, pendrix_write_store, (), {
    if (Module.pendrixStoreRefused)
        return 0;
    let contents;
    try {
        contents = FS.readFile('/Pendrix/Pendrix.ini');
    } catch (error) {
        return 1;
    }
    try {
        await Module.pendrixRecordStore.write(contents);
        return 1;
    } catch (error) {
        console.warn('Pendrix: the browser refused its storage:', error);
        return 0;
    }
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

bool reloadRecordStore()
{
    return pendrix_read_store() != 0;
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
    setProfileStore({reloadRecordStore, persistRecordStore});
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
