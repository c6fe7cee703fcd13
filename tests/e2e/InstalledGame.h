// SPDX-License-Identifier: MIT
#pragma once

// The installed game as a player meets it, on an X display of the test's choosing. The game runs
// with its wall clock frozen at midnight, so its generator is seeded with 0 and the test can follow
// the circle card through every shuffle.
#include "RealWindow.h"
#include "Unit_Variable.h"
#include "platform/base/Random.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace e2e {

using namespace realwindow;

// Deadlines for what the game shows. They are generous, since a busy machine stretches every
// step; a check that passes waits no longer than the game takes.
constexpr int Deadline = 30000;

// What the message says, told by the width of its ink: each half-width character is 10 pixels.
enum class Message { None, SelectBet, SelectCard, Hit, Miss, DoubleBet, GameOver, GameClear, Other };

inline QString messageName(Message message)
{
    static const char *const names[] = {"none", "Select Bet?", "Select ○ Card?", "Hit!", "Miss!",
                                        "Double Bet?", "GameOver", "GameClear!", "another text"};
    return QString::fromUtf8(names[int(message)]);
}

// Messages that may pass by on the way to the one awaited. "Double Bet?" first reads as
// "Select Bet?", until its prompt turns red with the repaint after the message.
constexpr std::initializer_list<Message> AfterAHit = {Message::Hit, Message::None, Message::SelectBet};
// Swapping cards pass through the message's band.
constexpr std::initializer_list<Message> DuringAShuffle = {Message::None, Message::Other};

/** Follows the circle card: the game draws its swaps from a generator seeded with 0. */
struct CardTracker
{
    CardTracker() { setRandSeed(0); }
    void shuffle()
    {
        const int rows[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 2}, {0, 2}};
        for (int i = 0; i < SwapsPerShuffle; ++i) {
            const int *row = rows[Random(6)];
            if (circle == row[0])
                circle = row[1];
            else if (circle == row[1])
                circle = row[0];
        }
    }
    int cross() const { return circle == 0 ? 1 : 0; }
    int circle = 1;
};

/** The game on a display (the test's own when none is given), driven with xdotool, seen through xcb. */
class InstalledGame
{
public:
    explicit InstalledGame(const QString &display = qEnvironmentVariable("DISPLAY")) : m_display(display)
    {
        const QString exe = qEnvironmentVariable("PENDRIX_INSTALLED");
        record = QFileInfo(exe).canonicalPath() + QStringLiteral("/Pendrix.ini");
        QFile::remove(record);
        m_connection = xcb_connect(qPrintable(display), nullptr);
    }

    ~InstalledGame()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        xcb_disconnect(m_connection);
        QFile::remove(record);
    }

    bool start()
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("PENDRIX_FAKETIME_LIB"));
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("2026-01-01 00:00:00"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("PENDRIX_INSTALLED"), {});
        if (!process.waitForStarted())
            return false;
        window = pollForWindow([this](const QStringList &args) { return xdotool(args); }, process.processId());
        if (window.isEmpty() || !waitForMessage(Message::SelectBet))
            return false;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        return true;
    }

    /** Runs xdotool on the game's display and gives back what it printed. */
    QString xdotool(const QStringList &args) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("xdotool"), args);
        tool.waitForFinished(60000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    /** What the window shows, or a null image once it (or its display) is gone. */
    QImage grab() const
    {
        const xcb_window_t id = window.toUInt();
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr);
        if (!geometry)
            return QImage();
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr);
        QImage image;
        if (reply && xcb_get_image_data_length(reply) == geometry->width * geometry->height * 4) {
            image = QImage(xcb_get_image_data(reply), geometry->width, geometry->height, QImage::Format_RGB32).copy();
        }
        free(reply);
        free(geometry);
        return image;
    }

    void click(QPoint at, int repeat = 1, int delayMs = 0) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                 QStringLiteral("--delay"), QString::number(delayMs), QStringLiteral("1")});
    }
    /** Presses and releases keys, each named by its key code: where it is, not what it types. */
    void keys(const QStringList &codes) const { xdotool(QStringList{QStringLiteral("key")} + codes); }

    void bet(int coins) const { click(betButton(coins)); }
    void yes() const { click(QPoint(279 + 16 + 24, 227 + 32 + 12)); }
    void no() const { click(QPoint(279 + 88 + 25, 227 + 32 + 12)); }
    void pick(int slot) const { click(SlotCentre[slot]); }

    bool betOpen() const { return anyPixelOf(grab(), BetPromptArea, Red); }
    bool doubleOpen() const { return anyPixelOf(grab(), DoublePromptArea, Red); }
    bool faceDown() const { return cardsShow(grab(), Aqua); }

    static Message messageOf(const QImage &image)
    {
        if (image.isNull())
            return Message::Other;
        const int width = messageWidth(image);
        const auto near = [width](int advance) { return width <= advance && width >= advance - 6; };
        if (width == 0)
            return Message::None;
        if (near(150))
            return Message::SelectCard;
        if (near(110))
            return anyPixelOf(image, DoublePromptArea, Red) ? Message::DoubleBet : Message::SelectBet;
        if (near(100))
            return Message::GameClear;
        if (near(80))
            return Message::GameOver;
        if (near(50))
            return Message::Miss;
        if (near(40))
            return Message::Hit;
        return Message::Other;
    }

    Message message() const { return messageOf(grab()); }

    /**
     * Waits until the message is the one expected. Every other message seen meanwhile must be one of
     * those passing by; seeing any else fails at once. saw() tells what was seen.
     */
    bool waitForMessage(Message expected, std::initializer_list<Message> passing = {}, int timeoutMs = Deadline)
    {
        seen.clear();
        bool wrong = false;
        waitForScreen([&] {
            lastImage = grab();
            const Message now = messageOf(lastImage);
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            wrong = now != expected && seen.size() > 1 && std::find(passing.begin(), passing.end(), now) == passing.end();
            return now == expected || wrong;
        }, timeoutMs);
        return !wrong && !seen.isEmpty() && seen.last() == expected;
    }

    /** What the last wait saw, for the message of a failed check. */
    QByteArray saw()
    {
        QStringList names;
        for (Message m : seen)
            names << messageName(m);
        QString said;
        if (process.state() == QProcess::NotRunning)
            said = QStringLiteral("; the game ended, saying: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return QStringLiteral("messages seen: %1; last screen: %2%3")
            .arg(names.join(QStringLiteral(" → ")), describeScreen(lastImage), said)
            .toUtf8();
    }

    QProcess process;
    QString window;
    QString record;
    QList<Message> seen;
    QImage lastImage;

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    QString m_display;
    xcb_connection_t *m_connection = nullptr;
};

/** Follows the shuffle that a click has started, and waits until the cards can be picked. */
inline bool waitForThePick(InstalledGame &game, CardTracker &cards)
{
    cards.shuffle();
    return game.waitForMessage(Message::SelectCard, DuringAShuffle);
}

inline bool betAndWaitForThePick(InstalledGame &game, CardTracker &cards, int coins)
{
    game.bet(coins);
    return waitForThePick(game, cards);
}

} // namespace e2e
