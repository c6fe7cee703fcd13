// SPDX-License-Identifier: MIT
#include "platform/HeldInput.h"

#include "platform/Events.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <utility>

namespace {

int openPumps = 0;
bool ended = false;

std::deque<std::function<void()>> &heldInput()
{
    static std::deque<std::function<void()>> held;
    return held;
}

std::deque<std::function<void()>> &heldFirst()
{
    static std::deque<std::function<void()>> held;
    return held;
}

// Input that arrives while an earlier one runs queues behind it, as clicks do.
void runHeld(std::deque<std::function<void()>> &held)
{
    while (!held.empty() && !ended) {
        std::function<void()> input = std::move(held.front());
        held.pop_front();
        input();
    }
}

void runHeldInput()
{
    runHeld(heldFirst());
    runHeld(heldInput());
}

// What must come first runs as the chain ends, before the loop hands out what the window system
// held back; the rest from the message loop, after that.
void releaseAfterChain()
{
    runHeld(heldFirst());
    if (heldInput().empty() || !QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!handlerRunning())
            runHeldInput();
    });
}

void holdOrRun(std::function<void()> input, std::deque<std::function<void()>> &held)
{
    if (ended)
        return;
    if (inputHeldNow()) {
        held.push_back(std::move(input));
        setChainEndedHook(releaseAfterChain);
        return;
    }
    input();
}

} // namespace

void deliverInputFirst(std::function<void()> input)
{
    if (openPumps > 0 || handlerRunning() || !QCoreApplication::instance())
        holdOrRun(std::move(input), heldFirst());
    else
        deliverInput(std::move(input));
}

void setInputEnded(bool end)
{
    ended = end;
    heldFirst().clear();
    heldInput().clear();
}

bool inputHeldNow()
{
    return handlerRunning() && openPumps == 0;
}

void deliverInput(std::function<void()> input)
{
    if (openPumps > 0 || handlerRunning() || !QCoreApplication::instance()) {
        holdOrRun(std::move(input), heldInput());
        return;
    }
    // From the message loop, a little later: the request has its answer before a chain with
    // pauses runs, and a chain that starts first holds it like a click.
    QTimer::singleShot(0, QCoreApplication::instance(), [input = std::move(input)]() mutable {
        holdOrRun(std::move(input), heldInput());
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
