// SPDX-License-Identifier: MIT
// The desktop's first screen, for the browser check to compare the page with: writes the main
// window's pixels as a binary PPM, and prints as JSON where the controls the check presses are,
// in the window's pixels, and how long the shuffle after a bet and after each double-up lasts by
// the game's rules.
// Usage: QT_QPA_PLATFORM=offscreen web_reference first-screen.ppm
#include "GameFixture.h"
#include "ShuffleTiming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QJsonArray centreOf(const QWidget *widget)
{
    const QPoint centre = widget->mapTo(Form_Main, widget->rect().center());
    return {centre.x(), centre.y()};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s first-screen.ppm\n", argv[0]);
        return 2;
    }
    GameFixture game;
    game.show();
    if (!Form_Main->grab().toImage().convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[1]), "PPM"))
        return 1;
    QJsonObject places;
    QJsonArray cards;
    for (int slot = 0; slot < 3; ++slot)
        cards.append(QJsonArray{game.slotCentre(slot).x(), game.slotCentre(slot).y()});
    places[QStringLiteral("cards")] = cards;
    QJsonArray bets;
    for (const TBitBtn *bet : Form_Sub->BB_Bets)
        bets.append(centreOf(bet));
    places[QStringLiteral("bets")] = bets;
    places[QStringLiteral("yes")] = centreOf(Form_Sub->BB_Yes);
    places[QStringLiteral("no")] = centreOf(Form_Sub->BB_No);
    const QRect board = Form_Main->Img_Main->geometry();
    places[QStringLiteral("board")] = QJsonArray{board.x(), board.y(), board.width(), board.height()};
    const QRect message = Form_Main->Lbl_Mes->geometry();
    places[QStringLiteral("message")] = QJsonArray{message.x(), message.y(), message.width(), message.height()};
    places[QStringLiteral("window")] = QJsonArray{Form_Main->width(), Form_Main->height()};
    const auto shuffle = [](int waitTime) {
        return QJsonObject{{QStringLiteral("waitTime"), waitTime},
                           {QStringLiteral("frames"), shuffletiming::SwapFrames},
                           {QStringLiteral("frameMs"), frameMs(waitTime)},
                           {QStringLiteral("lengthMs"), shuffletiming::lengthMs(waitTime)}};
    };
    places[QStringLiteral("shuffle")] = shuffle(StartWaitTime);
    // The shuffle after a bet, and after each double-up.
    QJsonArray shuffles;
    for (int up = 0; up <= MaxDoubleUps; ++up)
        shuffles.append(shuffle(StartWaitTime - up * WaitTimeStep));
    places[QStringLiteral("shuffles")] = shuffles;
    std::printf("%s\n", QJsonDocument(places).toJson(QJsonDocument::Compact).constData());
    return 0;
}
