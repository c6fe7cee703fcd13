// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <functional>

/** Helpers for tests that drive a real game window under Xvfb with xdotool. */
namespace realwindow {

// What the game shows, in window coordinates.
constexpr QRgb Board = qRgb(16, 224, 128);
constexpr QRgb Aqua = qRgb(0, 255, 255);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
const QPoint SlotCentre[3] = {QPoint(41, 140), QPoint(139, 140), QPoint(237, 140)};
// Inside each card slot, clear of outline and marks.
const QPoint SlotInside[3] = {QPoint(24, 116), QPoint(122, 116), QPoint(220, 116)};

/** The middle of a bet button: two rows of five at a pitch of 24, in the panel at x 279, y 130. */
inline QPoint betButton(int coins)
{
    return QPoint(279 + 16 + 24 * ((coins - 1) % 5) + 12, 130 + 32 + 24 * ((coins - 1) / 5) + 12);
}

inline QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/**
 * The xdotool arguments that find the game window of this process once it is mapped. Without
 * --all, xdotool takes a window that meets either condition, such as another game's.
 */
inline QStringList windowSearch(qint64 pid)
{
    return {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid), QStringLiteral("--name"), QStringLiteral("Pendrixゲーム")};
}

/**
 * Polls until the search finds a window, for at most timeoutMs. xdotool's own --sync wait gives
 * up, printing nothing, when a window it looks at goes away meanwhile, as a starting game's
 * helper windows do.
 */
inline QString pollForWindow(const std::function<QString(const QStringList &)> &xdotool, qint64 pid, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    QString found;
    while ((found = xdotool(windowSearch(pid)).section(QLatin1Char('\n'), 0, 0)).isEmpty() && timer.elapsed() < timeoutMs)
        QTest::qWait(100);
    return found;
}

/** The game window of this process, once it is mapped. Window ids come back from one game to the next. */
inline QString findWindow(qint64 pid)
{
    return pollForWindow([](const QStringList &args) { return run(QStringLiteral("xdotool"), args); }, pid);
}

inline QImage grab(const QString &window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
}

inline void click(const QString &window, QPoint at, int repeat = 1, int delayMs = 0)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
         QStringLiteral("--delay"), QString::number(delayMs), QStringLiteral("1")});
}

inline QRgb pixel(const QImage &image, QPoint at)
{
    return image.pixel(at) | 0xFF000000u;
}

/** Where the bet and double-up prompts show red while their panel is open. */
const QRect BetPromptArea(287, 138, 40, 20);
const QRect DoublePromptArea(287, 235, 100, 20);
/** The band of the message over the board. */
const QRect MessageArea(0, 56, 278, 22);

inline bool anyPixelOf(const QImage &image, const QRect &area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixel(image, QPoint(x, y)) == colour)
                return true;
    return false;
}

/** The width of the message's ink, 0 when no message shows: each half-width character is 10 pixels. */
inline int messageWidth(const QImage &image)
{
    int left = -1;
    int right = -1;
    for (int x = MessageArea.left(); x <= MessageArea.right(); ++x) {
        for (int y = MessageArea.top(); y <= MessageArea.bottom(); ++y) {
            if (pixel(image, QPoint(x, y)) != Board) {
                left = left < 0 ? x : left;
                right = x;
                break;
            }
        }
    }
    return left < 0 ? 0 : right - left + 1;
}

/** True when every card slot shows this colour inside: Aqua face down, White face up. */
inline bool cardsShow(const QImage &image, QRgb colour)
{
    for (const QPoint &inside : SlotInside)
        if (pixel(image, inside) != colour)
            return false;
    return true;
}

// The message row over the board holds text, and no card passing through it.
inline bool messageShown(const QImage &screen)
{
    bool text = false;
    for (int x = 20; x < 258; ++x) {
        for (int y = 58; y < 76; ++y) {
            const QRgb at = pixel(screen, QPoint(x, y));
            if (at == Aqua)
                return false;
            text = text || at == qRgb(0, 0, 0);
        }
    }
    return text;
}

/** Types keys into the active window, as a player would. Once xdotool has ended, the X server has them. */
inline void keys(const QStringList &names)
{
    run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + names);
}

/** Sets the X keyboard layout, with the server repeating held keys as a desktop's does. */
inline void setLayout(const QString &layout)
{
    run(QStringLiteral("setxkbmap"), {layout});
    run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
}

/** What a window shows, in words, for the message of a failed check. */
inline QString describeScreen(const QImage &image)
{
    if (image.isNull())
        return QStringLiteral("no window image");
    QStringList insides;
    for (const QPoint &inside : SlotInside)
        insides << QStringLiteral("#%1").arg(pixel(image, inside) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
    return QStringLiteral("%1 x %2 window; card insides %3; message ink %4 px wide; bet prompt %5; double-up prompt %6")
        .arg(image.width())
        .arg(image.height())
        .arg(insides.join(QLatin1Char(' ')))
        .arg(messageWidth(image))
        .arg(anyPixelOf(image, BetPromptArea, Red) ? QStringLiteral("open") : QStringLiteral("closed"))
        .arg(anyPixelOf(image, DoublePromptArea, Red) ? QStringLiteral("open") : QStringLiteral("closed"));
}

/**
 * Polls until the condition holds. The deadlines are generous: on a busy machine every step of
 * the game and of the test may take much longer than it does on an idle one.
 */
inline bool waitForScreen(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QTest::qWait(40);
    }
    return condition();
}

} // namespace realwindow
