// SPDX-License-Identifier: MIT
#include "platform/input/Keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <string_view>

#ifdef Q_OS_WIN
#include "platform/windows/WindowsApi.h" // the keyboard's own state
#endif

namespace {

/** A run of keys side by side, named by what they type on a US keyboard. */
struct KeyRun
{
    quint32 firstScanCode;
    std::string_view latin;
};

// X11 and Wayland report XKB key codes (the kernel's plus 8), Windows its PC scan codes. Both
// name the key's place on the keyboard, not what the layout makes it type.
constexpr KeyRun XkbNumberKeys[] = {{10, "1234567890"}, {79, "789"}, {83, "456"}, {87, "1230"}};
constexpr KeyRun XkbLetterKeys[] = {{24, "qwertyuiop"}, {38, "asdfghjkl"}, {52, "zxcvbnm"}};
constexpr KeyRun WindowsNumberKeys[] = {{0x02, "1234567890"}, {0x47, "789"}, {0x4B, "456"}, {0x4F, "1230"}};
constexpr KeyRun WindowsLetterKeys[] = {{0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}};

bool windowsScanCodes()
{
    static const bool windows = QGuiApplication::platformName() == QLatin1String("windows");
    return windows;
}

template <size_t N>
QChar latinAt(const KeyRun (&runs)[N], quint32 scanCode)
{
    for (const KeyRun &run : runs) {
        if (scanCode >= run.firstScanCode && scanCode - run.firstScanCode < run.latin.size())
            return QLatin1Char(run.latin[scanCode - run.firstScanCode]);
    }
    return QChar();
}

// Windows gives the number row the virtual keys '0' to '9' and the keypad, with NumLock on,
// VK_NUMPAD0 to VK_NUMPAD9 on every layout; a non-Latin layout gives its letter keys the virtual
// keys of the US letters. These are trusted first: Wine reports some keys of a layout it does not
// fully know with made-up scan codes, but the right virtual keys.
constexpr quint32 VkNumpad0 = 0x60;

QChar windowsVirtualDigit(quint32 virtualKey)
{
    if (virtualKey >= '0' && virtualKey <= '9')
        return QLatin1Char(char(virtualKey));
    if (virtualKey >= VkNumpad0 && virtualKey <= VkNumpad0 + 9)
        return QLatin1Char(char('0' + virtualKey - VkNumpad0));
    return QChar();
}

QChar digitAt(const QKeyEvent *event)
{
    if (!windowsScanCodes())
        return latinAt(XkbNumberKeys, event->nativeScanCode());
    const QChar digit = windowsVirtualDigit(event->nativeVirtualKey());
    return digit.isNull() ? latinAt(WindowsNumberKeys, event->nativeScanCode()) : digit;
}

QChar latinLetterAt(const QKeyEvent *event)
{
    if (!windowsScanCodes())
        return latinAt(XkbLetterKeys, event->nativeScanCode());
    const quint32 virtualKey = event->nativeVirtualKey();
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return QLatin1Char(char(virtualKey - 'A' + 'a'));
    return latinAt(WindowsLetterKeys, event->nativeScanCode());
}

/** The first key of runs whose places are named prefix + the latin character, or 0. */
template <size_t N>
quint32 xkbKeyCodeIn(const KeyRun (&runs)[N], QStringView place, QStringView prefix)
{
    if (place.size() != prefix.size() + 1 || !place.startsWith(prefix))
        return 0;
    const QChar c = place.back().toLower();
    for (const KeyRun &run : runs) {
        const size_t at = run.latin.find(char(c.toLatin1()));
        if (c.unicode() < 0x80 && at != std::string_view::npos)
            return run.firstScanCode + quint32(at);
    }
    return 0;
}

bool isNonLatinLetter(QChar c)
{
    return c.isLetter() && c.script() != QChar::Script_Latin;
}

constexpr Qt::KeyboardModifiers ShortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Qt on Windows reads a key's modifiers from the thread's key state, which follows the key
// messages the thread has read. A modifier whose release went to another window stays down there
// until the system brings the state up to date; Wine does not when the game was busy while it was
// switched away from and back (Alt+Tab during the swaps). The keyboard itself says what is held.
Qt::KeyboardModifiers shortcutModifiersStillHeld(Qt::KeyboardModifiers modifiers)
{
#ifdef Q_OS_WIN
    const auto down = [](int virtualKey) { return GetAsyncKeyState(virtualKey) < 0; };
    if (!down(VK_CONTROL))
        modifiers &= ~Qt::ControlModifier;
    if (!down(VK_MENU))
        modifiers &= ~Qt::AltModifier;
    if (!down(VK_LWIN) && !down(VK_RWIN))
        modifiers &= ~Qt::MetaModifier;
#endif
    return modifiers;
}

// A key is known by its place on the keyboard where the platform reports it.
quint32 keyIdentity(const QKeyEvent *event)
{
    return event->nativeScanCode() != 0 ? event->nativeScanCode() : quint32(event->key()) | 0x80000000u;
}

} // namespace

quint32 xkbKeyCodeOfPlace(QStringView place)
{
    const KeyRun numberRow[] = {XkbNumberKeys[0]};
    const KeyRun keypad[] = {XkbNumberKeys[1], XkbNumberKeys[2], XkbNumberKeys[3]};
    if (const quint32 key = xkbKeyCodeIn(numberRow, place, u"Digit"))
        return key;
    if (const quint32 key = xkbKeyCodeIn(keypad, place, u"Numpad"))
        return key;
    return xkbKeyCodeIn(XkbLetterKeys, place, u"Key");
}

QChar typedCharacter(const QKeyEvent *event)
{
    if (event->isAutoRepeat() || (event->modifiers() & ShortcutModifiers))
        return QChar();
    const QChar digit = digitAt(event);
    if (!digit.isNull())
        return digit;
    const QString text = event->text();
    if (text.size() != 1 || !text.front().isPrint())
        return QChar();
    if (isNonLatinLetter(text.front())) {
        const QChar latin = latinLetterAt(event);
        return latin.isNull() ? text.front() : latin;
    }
    return text.front();
}

HeldKeyFilter::HeldKeyFilter(QObject *parent)
    : QObject(parent),
      m_repeatsComeInPairs(QGuiApplication::platformName() == QLatin1String("xcb")),
      m_modifiersFromKeyState(windowsScanCodes())
{
}

bool HeldKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Seen once, where it enters the application: at its window.
        if (!watched->isWindowType() || m_delivering)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (isRepeat(key))
            return true;
        const Qt::KeyboardModifiers modifiers = heldModifiers(key);
        if (!key->isAutoRepeat() && modifiers == key->modifiers())
            return false;
        deliverAsNewPress(watched, key, modifiers);
        return true;
    }
    case QEvent::ApplicationStateChange:
        // Keys released while another program had the keyboard are never reported here.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
            m_down.clear();
            m_releasedAt.clear();
        }
        return false;
    default:
        return false;
    }
}

bool HeldKeyFilter::isRepeat(const QKeyEvent *event)
{
    const quint32 key = keyIdentity(event);
    if (event->type() == QEvent::KeyRelease) {
        m_down.remove(key);
        m_releasedAt.insert(key, event->timestamp());
        // Qt flags a release when it has already read the press that follows it at the same time.
        return event->isAutoRepeat();
    }
    // A press at the very moment of its key's release is the server repeating a held key; so,
    // where repeats may come as presses alone, is a press while the key is still down.
    const auto released = m_releasedAt.constFind(key);
    const bool paired = released != m_releasedAt.cend() && event->timestamp() != 0 && *released == event->timestamp();
    const bool repeat = paired || (!m_repeatsComeInPairs && (event->isAutoRepeat() || m_down.contains(key)));
    m_down.insert(key);
    return repeat;
}

Qt::KeyboardModifiers HeldKeyFilter::heldModifiers(const QKeyEvent *event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!m_modifiersFromKeyState || event->type() != QEvent::KeyPress || !(modifiers & ShortcutModifiers))
        return modifiers;
    return shortcutModifiersStillHeld(modifiers);
}

// The same press without the repeat flag, which every control and typedCharacter would obey,
// and with only the modifiers still held.
void HeldKeyFilter::deliverAsNewPress(QObject *window, const QKeyEvent *event, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(event->type(), event->key(), modifiers, event->nativeScanCode(), event->nativeVirtualKey(),
                    event->nativeModifiers(), event->text(), false, event->count(), event->device());
    press.setTimestamp(event->timestamp());
    m_delivering = true;
    QCoreApplication::sendEvent(window, &press);
    m_delivering = false;
}
