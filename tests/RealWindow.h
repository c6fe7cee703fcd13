// SPDX-License-Identifier: MIT
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QStringList>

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
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/** The game window of this process, once it is mapped. Window ids come back from one game to the next. */
inline QString findWindow(qint64 pid)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral("Pendrixゲーム")})
        .section(QLatin1Char('\n'), 0, 0);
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

} // namespace realwindow
