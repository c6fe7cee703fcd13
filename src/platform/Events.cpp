// SPDX-License-Identifier: MIT
#include "platform/Events.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

std::function<void(const std::exception &)> &errorReporter()
{
    static std::function<void(const std::exception &)> reporter;
    return reporter;
}

bool onWayland()
{
    static const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland;
}

int chainDepth = 0; // handlers running, the outermost being an input's whole chain
int pumpDepth = 0;

QList<QPointer<QWidget>> &heldCloses()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// Runs once the chain has returned to the event loop.
void releaseHeldCloses()
{
    const QList<QPointer<QWidget>> windows = std::exchange(heldCloses(), {});
    for (const QPointer<QWidget> &window : windows) {
        if (window)
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    }
}

struct ChainScope
{
    ChainScope() { ++chainDepth; }
    ~ChainScope()
    {
        if (--chainDepth == 0 && !heldCloses().isEmpty())
            releaseHeldCloses();
    }
};

} // namespace

bool runHandler(const std::function<void()> &handler)
{
    ChainScope chain;
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        if (errorReporter())
            errorReporter()(error);
    }
    return false;
}

PumpScope::PumpScope()
{
    ++pumpDepth;
}

PumpScope::~PumpScope()
{
    --pumpDepth;
}

bool holdCloseUntilChainEnds(QWidget *window)
{
    if (chainDepth == 0 || pumpDepth > 0)
        return false;
    if (!heldCloses().contains(window))
        heldCloses().append(window);
    return true;
}

void setHandlerErrorReporter(std::function<void(const std::exception &)> reporter)
{
    errorReporter() = std::move(reporter);
}

void repaintWindowNow(QWidget *widget)
{
    // Paints only what was marked dirty and flushes it to the screen before returning;
    // a whole-window repaint would cost every animation frame far more.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(widget->window(), &request);
    // On Wayland the flush only queues the surface commit; it is sent when the event loop
    // runs, which an animation frame never reaches. One pass of the loop sends it now, and
    // mouse, keys and close requests still wait, as in a pause.
    if (onWayland())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
