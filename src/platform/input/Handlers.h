// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>

/**
 * Runs an event handler that the layer dispatches. An exception that leaves it never crosses
 * Qt code: it goes to the error reporter, and the function returns false.
 */
bool runHandler(const std::function<void()> &handler);

/** True while a dispatched handler runs: the game is inside one of its chains. */
bool handlerRunning();

/** Called each time the outermost handler returns to the message loop. */
void setChainEndedHook(std::function<void()> hook);

/** Where runHandler sends an escaped exception; the application object shows its error box. */
void setHandlerErrorReporter(std::function<void(const std::exception &)> reporter);
