// SPDX-License-Identifier: MIT
#include "platform/input/Handlers.h"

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
