// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

class QWidget;

/**
 * Runs an event handler that the layer dispatches. An exception that leaves it never crosses
 * Qt code: it goes to the error reporter, and the function returns false.
 */
bool runHandler(const std::function<void()> &handler);

/** Where runHandler sends an escaped exception; the application object shows its error box. */
void setHandlerErrorReporter(std::function<void(const std::exception &)> reporter);

/** Carries out the pending repaint of the widget's window before it returns. */
void repaintWindowNow(QWidget *widget);
