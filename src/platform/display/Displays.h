// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/** Qt's own arguments that choose the window system, read as Qt reads them. */
struct WindowSystemArguments
{
    QByteArray platforms;  // the -platform argument, else QT_QPA_PLATFORM; empty when neither is given
    int platformsAt = -1;  // where in argv the -platform argument's value is, or -1
    std::optional<QByteArray> x11Display; // the -display argument, which X11 takes before DISPLAY
};

WindowSystemArguments readWindowSystemArguments(int argc, char **argv);

/** The Qt platform list to start with, or why no display can be used. */
struct WindowSystemChoice
{
    QByteArray platforms; // for Qt to try in turn; empty to leave Qt its own choice
    QString problem;      // empty when something can start
};

/**
 * Tries each platform of the list in turn, as Qt does, and stops at the first whose display
 * answers, or that needs no display the game knows how to ask. A display that does not answer
 * within a few seconds counts as none. With no list asked for: X11 first, then Wayland.
 * When nothing can start, the problem names each display tried and what it did.
 */
WindowSystemChoice chooseWindowSystem(const WindowSystemArguments &asked);
