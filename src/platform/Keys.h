// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>

class QKeyEvent;

/**
 * The character a key press types, on the main row and the keypad alike, or a null character:
 * for a key that types none, a held key's repeats (a press is one move, as a mouse press is),
 * and presses with Ctrl, Alt or Meta, which belong to the desktop's shortcuts.
 */
QChar typedCharacter(const QKeyEvent *event);
