// SPDX-License-Identifier: MIT
#include "platform/input/HeldInput.h"

#include "platform/input/Handlers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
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

namespace {

bool isHeldKind(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

bool DirectInputHolder::eventFilter(QObject *watched, QEvent *event)
{
    // Seen once, where input enters: at its window.
    if (!watched->isWindowType() || !isHeldKind(event->type()) || event == m_passing)
        return false;
    if (!inputHeldNow() && m_waiting == 0)
        return false;
    // A message box shown inside the chain runs its own loop and takes its input at once; the
    // window system keeps the game's windows from it meanwhile.
    if (QGuiApplication::modalWindow())
        return false;
    // The count goes down when the held event has been handed back, or dropped with the game.
    ++m_waiting;
    const std::shared_ptr<const int> waiting(&m_waiting, [this](const int *) { --m_waiting; });
    std::shared_ptr<QEvent> copy(event->clone());
    deliverInput([this, target = QPointer<QObject>(watched), copy, waiting] {
        if (!target)
            return;
        const QEvent *outer = std::exchange(m_passing, copy.get());
        QCoreApplication::sendEvent(target, copy.get());
        m_passing = outer;
    });
    return true;
}
