// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

/**
 * The window system to open when none is asked for: X11 when its display answers, else Wayland
 * when its display answers, else X11, whose display is then the one found missing.
 */
QByteArray reachableWindowSystem();

/**
 * Why the display that this Qt platform list opens first cannot be used, or an empty text when it
 * answers or the platform needs none. Qt would print several lines and abort instead.
 */
QString displayProblem(const QByteArray &platforms);
