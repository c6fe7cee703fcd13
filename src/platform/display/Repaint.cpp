// SPDX-License-Identifier: MIT
#include "platform/display/Repaint.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

bool onWayland()
{
    static const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland;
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
