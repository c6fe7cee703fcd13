// SPDX-License-Identifier: MIT
#include "platform/display/Colors.h"

#include <QGuiApplication>
#include <QPalette>

QColor toQColor(TColor color)
{
    if (color & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        return palette.color(color == clBtnFace ? QPalette::Window : QPalette::WindowText);
    }
    // The high byte only asks for the nearest palette entry; a true-colour surface has them all.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
