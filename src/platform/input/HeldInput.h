// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

/**
 * Runs input that does not come through the window system, such as a screen reader pressing a
 * button, with the discipline of a click: from the message loop (never inside the caller, whose
 * request is answered first), at once at the explicit pump, and held while a chain runs (a pause
 * holds clicks back too), to run once it has ended.
 */
void deliverInput(std::function<void()> input);

/**
 * Like deliverInput, but once the chain has ended it runs before anything else that was held or
 * queued meanwhile: a close request, after which the game ends rather than plays on.
 */
void deliverInputFirst(std::function<void()> input);

/**
 * The game has ended (its main window has closed): input held here is dropped, and any that comes
 * later too, so nothing starts a chain in a game that is going away. False takes input again, for
 * a new game in the same process.
 */
void setInputEnded(bool ended);

/** True while a chain runs outside the explicit pump: input that arrives now must wait. */
bool inputHeldNow();

/** While one exists, input is delivered at once even inside a chain: the explicit pump. */
class InputPump
{
public:
    InputPump();
    ~InputPump();
    InputPump(const InputPump &) = delete;
    InputPump &operator=(const InputPump &) = delete;
};

/**
 * Holds the mouse buttons and keys that reach a window while a chain runs, for a window system
 * that hands input to the windows at once instead of queueing it until the loop asks (a browser
 * page calls Qt from its own event handlers, also while a pause or a frame has given the thread
 * away). Each press, release or key is held as deliverInput holds a screen reader's press: what
 * came during the animation reaches the game at the explicit pump, what came during a pause once
 * the chain has ended, all in the order made. Installed on the application.
 */
class DirectInputHolder : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The held event now handed to its window, which must pass.
    const QEvent *m_passing = nullptr;
    // Held events not yet handed back: input after them waits its turn.
    int m_waiting = 0;
};
