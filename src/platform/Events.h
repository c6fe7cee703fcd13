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

/** Marks the explicit pump, which hands over all waiting input, close requests included. */
class PumpScope
{
public:
    PumpScope();
    ~PumpScope();
    PumpScope(const PumpScope &) = delete;
    PumpScope &operator=(const PumpScope &) = delete;
};

/**
 * True when a request to close the window arrives while an input's chain runs, outside the
 * pump: the window is then closed once the chain has ended.
 */
bool holdCloseUntilChainEnds(QWidget *window);

/** Carries out the pending repaint of the widget's window before it returns. */
void repaintWindowNow(QWidget *widget);
