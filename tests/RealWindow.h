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
