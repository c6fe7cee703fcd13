// SPDX-License-Identifier: MIT
#include "platform/HeldInput.h"

#include "platform/Events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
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

/** Swallows the player's input to an application whose game has ended. */
class InputDropper : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
        }
    }
};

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
    static QPointer<InputDropper> dropper;
    ended = end;
    heldFirst().clear();
    heldInput().clear();
    if (!end)
        delete dropper;
    else if (!dropper && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(dropper = new InputDropper(QCoreApplication::instance()));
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
