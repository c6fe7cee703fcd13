// SPDX-License-Identifier: MIT
#include "platform/Browser.h"

#include "platform/Keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <emscripten.h>
#include <emscripten/val.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

struct PageCalls
{
    std::function<void()> hidden;
    std::function<void()> storeFailed;
    std::function<void()> shown;
};

PageCalls &pageCalls()
{
    static PageCalls calls;
    return calls;
}

bool hiding = false;

} // namespace

// The page calls this when it is hidden, once it has read what other tabs stored; it stores the
// folder again afterwards.
extern "C" EMSCRIPTEN_KEEPALIVE void pendrix_page_hidden()
{
    if (!pageCalls().hidden)
        return;
    hiding = true;
    pageCalls().hidden();
    hiding = false;
}

extern "C" EMSCRIPTEN_KEEPALIVE void pendrix_store_failed()
{
    if (pageCalls().storeFailed)
        pageCalls().storeFailed();
}

extern "C" EMSCRIPTEN_KEEPALIVE void pendrix_page_shown()
{
    if (pageCalls().shown)
        pageCalls().shown();
}

EM_JS(int, pendrix_store_usable, (), {
    return Module.pendrixStoreRefused ? 0 : 1;
});

// IDBFS reads and writes the whole folder at once. A browser without IndexedDB, or one that
// refuses it (private windows, a full quota), fails here, and the folder is then only in memory.
EM_ASYNC_JS(int, pendrix_sync_store, (int fromStore), {
    if (Module.pendrixStoreRefused)
        return 0;
    try {
        return await new Promise(done => FS.syncfs(!!fromStore, error => {
            if (error)
                console.warn('Pendrix: the browser refused its storage:', error);
            done(error ? 0 : 1);
        }));
    } catch (error) {
        console.warn('Pendrix: the browser refused its storage:', error);
        return 0;
    }
});

// Hidden: the tab may be closing, and nothing can be waited for. Other tabs' saves are read
// first, so that the better-record rule sees them, and what the game wrote is stored after.
EM_JS(void, pendrix_watch_page_hidden, (), {
    let busy = false;
    const hidden = () => {
        if (busy)
            return;
        busy = true;
        const store = done => {
            if (Module.pendrixStoreRefused)
                return done(null);
            try {
                FS.syncfs(false, done);
            } catch (error) {
                done(error);
            }
        };
        const save = () => {
            _pendrix_page_hidden();
            store(error => {
                if (error) {
                    console.warn('Pendrix: the browser refused its storage:', error);
                    _pendrix_store_failed();
                }
                busy = false;
            });
        };
        if (Module.pendrixStoreRefused)
            return save();
        try {
            FS.syncfs(true, save);
        } catch (error) {
            save();
        }
    };
    addEventListener('pagehide', hidden);
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden')
            hidden();
        else
            _pendrix_page_shown();
    });
});

EM_JS(void, pendrix_watch_key_places, (), {
    // Seen before the page's own handlers, and so before Qt's.
    const note = event => { Module.pendrixKeyPlace = event.code || ""; };
    addEventListener('keydown', note, true);
    addEventListener('keyup', note, true);
});

QString browserRecordFolder()
{
    // Mounted and loaded by the page before main() (res/web/record.js).
    return QStringLiteral("/Pendrix/");
}

void watchPage(std::function<void()> onHidden, std::function<void()> storeFailed, std::function<void()> onShown)
{
    static bool watching = false;
    pageCalls() = {std::move(onHidden), std::move(storeFailed), std::move(onShown)};
    if (!std::exchange(watching, true))
        pendrix_watch_page_hidden();
}

bool pageHiding()
{
    return hiding;
}

bool reloadRecordStore()
{
    // While hiding, the page has read the store just before.
    return hiding || pendrix_sync_store(1) != 0;
}

bool persistRecordStore()
{
    // While hiding, the page stores the folder once the game has written it.
    if (hiding)
        return pendrix_store_usable() != 0;
    return pendrix_sync_store(0) != 0;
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
