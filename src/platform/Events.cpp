// SPDX-License-Identifier: MIT
#include "platform/Events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

std::function<void(const std::exception &)> &errorReporter()
{
    static std::function<void(const std::exception &)> reporter;
    return reporter;
}

} // namespace

bool runHandler(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        if (errorReporter())
            errorReporter()(error);
    }
    return false;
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
}
