// SPDX-License-Identifier: MIT
#include "platform/Keys.h"

#include <QKeyEvent>

QChar typedCharacter(const QKeyEvent *event)
{
    constexpr Qt::KeyboardModifiers shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->isAutoRepeat() || (event->modifiers() & shortcutModifiers))
        return QChar();
    const QString text = event->text();
    if (text.size() != 1 || !text.front().isPrint())
        return QChar();
    return text.front();
}
