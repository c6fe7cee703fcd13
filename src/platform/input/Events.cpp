// SPDX-License-Identifier: MIT
#include "platform/Events.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

#include <utility>

namespace {

std::function<void(const std::exception &)> &errorReporter()
{
    static std::function<void(const std::exception &)> reporter;
    return reporter;
}

// How deep dispatched handlers nest: 0 while the message loop waits for input.
int handlerDepth = 0;

std::function<void()> &chainEndedHook()
{
    static std::function<void()> hook;
    return hook;
}

struct HandlerScope
{
    HandlerScope() { ++handlerDepth; }
    ~HandlerScope()
    {
        if (--handlerDepth == 0 && chainEndedHook())
            chainEndedHook()();
    }
};

} // namespace

bool runHandler(const std::function<void()> &handler)
{
    const HandlerScope scope;
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        if (errorReporter())
            errorReporter()(error);
    }
    return false;
}

bool onWayland()
{
    static const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland;
}

bool handlerRunning()
{
    return handlerDepth > 0;
}

void setChainEndedHook(std::function<void()> hook)
{
    chainEndedHook() = std::move(hook);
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
