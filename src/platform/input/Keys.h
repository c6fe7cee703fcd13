// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QHash>
#include <QObject>
#include <QSet>

class QKeyEvent;

/**
 * The character a key press means to the game, or a null character: for a key that means none,
 * a held key's repeats (a press is one move, as a mouse press is), and presses with Ctrl, Alt or
 * Meta, which belong to the desktop's shortcuts.
 *
 * The number row and the keypad give their digits on every layout, shifted or not, whatever they
 * type (AZERTY's unshifted row types "&é\"'("). A letter of a non-Latin layout gives the Latin
 * letter of the same key, as desktop shortcuts read it; a Latin letter stays the one typed.
 */
QChar typedCharacter(const QKeyEvent *event);

/**
 * The XKB key code of the key a browser names by its place (KeyboardEvent.code, such as "Digit1",
 * "Numpad7" or "KeyY"), or 0 for a key the game does not read by its place. A browser's key
 * events carry no scan code; with this one, typedCharacter reads them as it reads X11's.
 */
quint32 xkbKeyCodeOfPlace(QStringView place);

/**
 * Drops the repeats of a held key before any window or control sees them, so that one physical
 * press is one press however long it is held: a key counts again only once it was released.
 * The platform's repeat flag is not enough: X11 sends each repeat as a release and a press with
 * the same time, and Qt flags only the pairs whose press it has already read. Nor is it always
 * right: on X11 it says "repeat" for the next press of a key whose release went to another window.
 * On Windows a press also loses Ctrl, Alt and Meta when the keyboard no longer holds them: Qt
 * reads them from a key state that can keep a modifier released in another window.
 */
class HeldKeyFilter : public QObject
{
public:
    explicit HeldKeyFilter(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isRepeat(const QKeyEvent *event);
    Qt::KeyboardModifiers heldModifiers(const QKeyEvent *event) const;
    void deliverAsNewPress(QObject *window, const QKeyEvent *event, Qt::KeyboardModifiers modifiers);

    // X11 sends every repeat as a release and a press at one time, and nothing else: a press with
    // no such release is a new one, even when the game never saw the key go up.
    const bool m_repeatsComeInPairs;
    // Windows' key messages carry no modifiers: Qt reads them from the thread's key state.
    const bool m_modifiersFromKeyState;
    bool m_delivering = false;
    QSet<quint32> m_down;
    QHash<quint32, quint64> m_releasedAt;
};
