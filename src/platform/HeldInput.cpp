// SPDX-License-Identifier: MIT
#include "platform/HeldInput.h"

#include "platform/Events.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

int openPumps = 0;

std::deque<std::function<void()>> &heldInput()
{
    static std::deque<std::function<void()>> held;
    return held;
}

// Input that arrives while an earlier one runs queues behind it, as clicks do.
void runHeldInput()
{
    while (!heldInput().empty()) {
        std::function<void()> input = std::move(heldInput().front());
        heldInput().pop_front();
        input();
    }
}

// From the message loop, after whatever the window system held back during the chain.
void releaseAfterChain()
{
    if (heldInput().empty() || !QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!handlerRunning())
            runHeldInput();
    });
}

void holdOrRun(std::function<void()> input)
{
    if (inputHeldNow()) {
        heldInput().push_back(std::move(input));
        setChainEndedHook(releaseAfterChain);
        return;
    }
    input();
}

} // namespace

bool inputHeldNow()
{
    return handlerRunning() && openPumps == 0;
}

void deliverInput(std::function<void()> input)
{
    if (openPumps > 0 || handlerRunning() || !QCoreApplication::instance()) {
        holdOrRun(std::move(input));
        return;
    }
    // From the message loop, a little later: the request has its answer before a chain with
    // pauses runs, and a chain that starts first holds it like a click.
    QTimer::singleShot(0, QCoreApplication::instance(), [input = std::move(input)]() mutable {
        holdOrRun(std::move(input));
    });
}

InputPump::InputPump()
{
    ++openPumps;
    runHeldInput();
}

InputPump::~InputPump()
{
    --openPumps;
}
