// SPDX-License-Identifier: MIT
#include "GameFixture.h"
#include "Pixels.h"

#include <QTest>

#include <vector>

namespace {

/** Records the board each time it changes between two clock readings: one picture a frame. */
struct FrameRecorder
{
    explicit FrameRecorder(GameFixture &game) : last(Form_Main->Img_Main->bitmap())
    {
        game.clock.onReading = [this](uint32_t) {
            const QImage &now = Form_Main->Img_Main->bitmap();
            if (now != last) {
                last = now;
                frames.push_back(now);
            }
        };
    }
    QImage last;
    std::vector<QImage> frames;
};

/**
 * What one shuffle did, swap by swap, as the board and the cards show it: the two slots that
 * exchanged their cards, then "c" when the card from the left one set off over the top (clockwise)
 * or "a" when it set off under the bottom (anticlockwise). Cards are told apart by their kinds.
 */
QString shuffleAsSeen(GameFixture &game)
{
    Form_Main->CardKind = {10, 20, 30};
    CheckedArray<uint8_t, 3> kinds = Form_Main->CardKind;
    QStringList pairs;
    const auto notePair = [&] {
        if (Form_Main->CardKind == kinds)
            return;
        QString pair;
        for (int i = 0; i < 3; ++i) {
            if (Form_Main->CardKind[i] != kinds[i])
                pair += QString::number(i);
        }
        pairs << pair;
        kinds = Form_Main->CardKind;
    };
    FrameRecorder recorder(game);
    const auto recordFrame = game.clock.onReading;
    game.clock.onReading = [&](uint32_t ms) {
        recordFrame(ms);
        notePair();
    };
    Form_Main->ShuffleCards();
    notePair();
    game.clock.onReading = nullptr;

    QStringList swaps;
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        // The first frame of the swap; frame 0 turned the cards face down.
        const size_t frame = 1 + size_t(k) * 18;
        if (frame >= recorder.frames.size())
            return QStringLiteral("only %1 frames").arg(recorder.frames.size());
        const TRect &left = Form_Main->CardRect[pairs[k].left(1).toInt()];
        const bool overTheTop = pixelAt(recorder.frames[frame], left.Left + 5, left.Top - 7) == rgbOf(clAqua);
        swaps << pairs[k] + (overTheTop ? QLatin1Char('c') : QLatin1Char('a'));
    }
    return swaps.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(TRect)

class TestShuffle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rulesHaveTheirDesignedValues_data();
    void rulesHaveTheirDesignedValues();
    void framesFollowTheHalfCircle_data();
    void framesFollowTheHalfCircle();
    void swapLeavesNoTrailAndExchangesKinds_data();
    void swapLeavesNoTrailAndExchangesKinds();
    void badSlotNumbersRaiseBeforeDrawing_data();
    void badSlotNumbersRaiseBeforeDrawing();
    void shuffleLastsItsNominalDuration_data();
    void shuffleLastsItsNominalDuration();
    void shuffleDrawsFiveSwapsFromTheGenerator_data();
    void shuffleDrawsFiveSwapsFromTheGenerator();
};

// This file pins the shuffle's rules; the round's are pinned in tst_roundflow. Every other test
// and benchmark derives the shuffle's length from the constants, so a changed rule fails here, by
// its name, and only here.
void TestShuffle::rulesHaveTheirDesignedValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("designed");
    QTest::newRow("ShufflePause") << int(ShufflePause) << 500;
    QTest::newRow("SwapsPerShuffle") << SwapsPerShuffle << 5;
    QTest::newRow("AngleStep") << int(AngleStep) << 10;
    QTest::newRow("frameMs(17)") << int(frameMs(17)) << 18;
}

void TestShuffle::rulesHaveTheirDesignedValues()
{
    QFETCH(int, value);
    QFETCH(int, designed);
    compareRuleWithItsDesign(value, designed, "the tables of this file (frames, durations, recorded swaps)");
}

void TestShuffle::framesFollowTheHalfCircle_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("frame");
    QTest::addColumn<TRect>("rectA");
    QTest::addColumn<TRect>("rectB");
    QTest::newRow("0-1 clockwise, frame 1") << 0 << 1 << false << 1 << TRect{21, 103, 63, 159} << TRect{117, 121, 159, 177};
    QTest::newRow("0-1 clockwise, frame 9") << 0 << 1 << false << 9 << TRect{69, 63, 111, 119} << TRect{69, 161, 111, 217};
    QTest::newRow("0-1 clockwise, frame 18") << 0 << 1 << false << 18 << TRect{118, 112, 160, 168} << TRect{20, 112, 62, 168};
    QTest::newRow("0-2 anticlockwise, frame 1") << 0 << 2 << true << 1 << TRect{215, 95, 257, 151} << TRect{21, 129, 63, 185};
    QTest::newRow("0-2 anticlockwise, frame 9") << 0 << 2 << true << 9 << TRect{118, 14, 160, 70} << TRect{118, 210, 160, 266};
    QTest::newRow("0-2 anticlockwise, frame 18") << 0 << 2 << true << 18 << TRect{20, 112, 62, 168} << TRect{216, 112, 258, 168};
    QTest::newRow("1-2 anticlockwise, frame 18") << 1 << 2 << true << 18 << TRect{118, 112, 160, 168} << TRect{216, 112, 258, 168};
}

void TestShuffle::framesFollowTheHalfCircle()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, reverse);
    QFETCH(int, frame);
    QFETCH(TRect, rectA);
    QFETCH(TRect, rectB);
    GameFixture game;
    Form_Main->DrawCardBacks();
    FrameRecorder recorder(game);
    Form_Main->AnimateSwap(Form_Main->CardRect[a], Form_Main->CardRect[b], reverse);
    QCOMPARE(recorder.frames.size(), size_t(18));
    const QImage &picture = recorder.frames[frame - 1];
    QVERIFY(isCardBack(picture, rectA));
    QVERIFY(isCardBack(picture, rectB));
}

void TestShuffle::swapLeavesNoTrailAndExchangesKinds_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QByteArray>("kindsAfter");
    QTest::newRow("0-2 clockwise") << 0 << 2 << false << QByteArray("\x00\x00\x01", 3);
    QTest::newRow("0-2 anticlockwise") << 0 << 2 << true << QByteArray("\x00\x00\x01", 3);
    QTest::newRow("0-1 clockwise") << 0 << 1 << false << QByteArray("\x00\x01\x00", 3);
    QTest::newRow("1-2 anticlockwise") << 1 << 2 << true << QByteArray("\x01\x00\x00", 3);
}

void TestShuffle::swapLeavesNoTrailAndExchangesKinds()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, reverse);
    QFETCH(QByteArray, kindsAfter);
    GameFixture game;
    Form_Main->CardKind = {1, 0, 0};
    Form_Main->DrawCardBacks();
    const QImage before = Form_Main->Img_Main->bitmap();
    const auto slots = Form_Main->CardRect;
    FrameRecorder recorder(game);
    Form_Main->SwapCards(a, b, reverse);
    QCOMPARE(recorder.frames.size(), size_t(18));
    // Backs look alike: after the swap the board is exactly as before, third card included.
    QVERIFY(Form_Main->Img_Main->bitmap() == before);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Form_Main->CardKind[i], uint8_t(kindsAfter[i]));
    QCOMPARE(Form_Main->CardRect, slots);
}

void TestShuffle::badSlotNumbersRaiseBeforeDrawing_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("3 and 0") << 3 << 0;
    QTest::newRow("0 and -1") << 0 << -1;
}

void TestShuffle::badSlotNumbersRaiseBeforeDrawing()
{
    QFETCH(int, a);
    QFETCH(int, b);
    GameFixture game;
    const QImage before = Form_Main->Img_Main->bitmap();
    QVERIFY_THROWS_EXCEPTION(ERangeError, Form_Main->SwapCards(a, b, false));
    QVERIFY(Form_Main->Img_Main->bitmap() == before);
    QCOMPARE(Form_Main->CardKind, (CheckedArray<uint8_t, 3>{0, 1, 0}));
}

void TestShuffle::shuffleLastsItsNominalDuration_data()
{
    QTest::addColumn<int>("waitTime");
    QTest::addColumn<quint64>("clockStart");
    QTest::addColumn<int>("nominalMs");
    QTest::newRow("17") << 17 << quint64(1000) << 2120;
    QTest::newRow("14") << 14 << quint64(1000) << 1850;
    QTest::newRow("11") << 11 << quint64(1000) << 1580;
    QTest::newRow("8") << 8 << quint64(1000) << 1310;
    QTest::newRow("5") << 5 << quint64(1000) << 1040;
    // The 32-bit clock wraps to 0 in the middle of the first swap.
    QTest::newRow("17 across the clock's wrap") << 17 << quint64(0xFFFFFFFFull - 500 - 150) << 2120;
    QTest::newRow("5 across the clock's wrap") << 5 << quint64(0xFFFFFFFFull - 500 - 50) << 1040;
}

void TestShuffle::shuffleLastsItsNominalDuration()
{
    QFETCH(int, waitTime);
    QFETCH(quint64, clockStart);
    QFETCH(int, nominalMs);
    GameFixture game(clockStart);
    WaitTime = waitTime;
    FrameRecorder recorder(game);
    const uint64_t start = game.clock.nowMs();
    Form_Main->ShuffleCards();
    QCOMPARE(int(game.clock.nowMs() - start), nominalMs);
    // The turn to backs, then five swaps of 18 frames.
    QCOMPARE(recorder.frames.size(), size_t(1 + 5 * 18));
}

void TestShuffle::shuffleDrawsFiveSwapsFromTheGenerator_data()
{
    // Recorded from the game: each seed's five draws, as the swap table turns them into swaps.
    // Between them the three seeds show all six rows of the table.
    QTest::addColumn<uint>("seed");
    QTest::addColumn<QString>("swaps");
    QTest::newRow("seed 1") << 1u << "12c 02a 01c 02c 12c";
    QTest::newRow("seed 2") << 2u << "01c 01a 02a 01c 02c";
    QTest::newRow("seed 3") << 3u << "12a 02c 12c 01a 12a";
}

void TestShuffle::shuffleDrawsFiveSwapsFromTheGenerator()
{
    QFETCH(uint, seed);
    QFETCH(QString, swaps);
    GameFixture game;
    setRandSeed(seed);
    for (int i = 0; i < 5; ++i)
        Random(6);
    const int sixthDraw = Random(6);

    setRandSeed(seed);
    QCOMPARE(shuffleAsSeen(game), swaps);
    QCOMPARE(game.clock.pauses, std::vector<uint32_t>{500});
    for (int i = 0; i < 3; ++i)
        QVERIFY(isCardBack(Form_Main->Img_Main->bitmap(), Form_Main->CardRect[i]));
    // Five draws, no more.
    QCOMPARE(Random(6), sixthDraw);
}

QTEST_MAIN(TestShuffle)
#include "tst_shuffle.moc"
