// SPDX-License-Identifier: MIT
// The Windows game, Pendrix.exe, under Wine in Xvfb with openbox, driven with xdotool as the
// Linux game is: its window, a round, presses and keys during the swaps and the pauses, the
// record file, and the error box. Run by scripts/windows-check.sh, which sets PENDRIX_WINDOWS_EXE
// and the Wine prefix.
#include "RealWindow.h"
#include "ShuffleTiming.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace realwindow;

namespace {

constexpr int Deadline = 30000;
const QString Title = QStringLiteral("Pendrixゲーム");
const QByteArray FreshRecord = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=0\r\n";

QString wine(const QStringList &args)
{
    return run(QStringLiteral("wine"), args);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList gameWindows();

/** A copy of Pendrix.exe in a folder of its own, started under Wine. */
class WineGame
{
public:
    /** Copies the game to folder (inside a fresh temporary one when empty). */
    explicit WineGame(const QString &folder = QString())
        : exe((folder.isEmpty() ? dir.path() : folder) + QStringLiteral("/Pendrix.exe"))
    {
        QDir().mkpath(QFileInfo(exe).path());
        QFile::remove(exe);
        QFile::copy(qEnvironmentVariable("PENDRIX_WINDOWS_EXE"), exe);
        record = QFileInfo(exe).path() + QStringLiteral("/Pendrix.ini");
    }

    ~WineGame()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    /** Starts it as program (a Windows path, or the copy's own) and waits for the bet prompt. */
    bool start(const QString &program = QString(), int factor = 1)
    {
        const QStringList command = launcher + QStringList{QStringLiteral("wine"), program.isEmpty() ? exe : program};
        process.start(command.first(), command.mid(1));
        if (!process.waitForStarted())
            return false;
        // Found by its title, one game at a time: the process id Wine gives the window is not
        // the one QProcess started.
        QElapsedTimer waited;
        waited.start();
        while (window.isEmpty() && waited.elapsed() < Deadline) {
            window = gameWindows().value(0);
            if (window.isEmpty())
                QTest::qWait(100);
        }
        const QRect prompt(BetPromptArea.topLeft() * factor, BetPromptArea.size() * factor);
        return !window.isEmpty() && waitForScreen([&] { return anyPixelOf(grab(), prompt, Red); }, Deadline);
    }

    /** Asks the window to close, as its close box does. */
    void closeWindow() const { run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window}); }
    bool ended() { return process.waitForFinished(Deadline) && process.exitStatus() == QProcess::NormalExit; }

    QImage grab() const { return realwindow::grab(window); }
    void click(QPoint at) const { realwindow::click(window, at); }
    bool sees(const std::function<bool(const QImage &)> &condition, int timeoutMs = Deadline)
    {
        return waitForScreen([&] { return condition(screen = grab()); }, timeoutMs);
    }
    QByteArray describe() const { return describeScreen(screen).toUtf8(); }

    QTemporaryDir dir;
    QString exe;
    QString record;
    QStringList launcher; // a command that runs wine, when not run directly
    QProcess process;
    QString window;
    QImage screen;
};

/** The visible windows with the game's title. */
QStringList gameWindows()
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(Title)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/** The error box, titled as the application is: empty while none shows. */
QString errorBox()
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Pendrix$")});
}

/** The window functions the window manager is told (Motif hints: 8 minimise, 16 maximise, 32 close). */
uint motifFunctions(const QString &window)
{
    const QString hints = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_MOTIF_WM_HINTS")});
    const QStringList fields = hints.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    return fields.size() > 1 ? fields[1].trimmed().toUInt(nullptr, 0) : 0;
}

/** The rightmost column of dark ink in this area: -1 when there is none. */
int inkRight(const QImage &screen, const QRect &area)
{
    for (int x = area.right(); x >= area.left(); --x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(pixel(screen, QPoint(x, y))) < 90)
                return x;
    return -1;
}

} // namespace

class TestWine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowIsTheGamesOwn();
    void exeCarriesTheIcon();
    void captionDrawnByWine();
    void pressesDuringTheSwapsAreDroppedAndARoundPlays();
    void keysPlayARoundDroppedDuringTheShuffleHeldDuringAPause();
    void recordIsSavedWhenAskedToEnd_data();
    void recordIsSavedWhenAskedToEnd();
    void recordLivesBesideTheExe_data();
    void recordLivesBesideTheExe();
    void hardLinkedRecordIsWrittenInPlace();
    void twoCopiesKeepTheBetterRecord();
    void readOnlyRecordShowsTheErrorBox();
    void recordHeldOpenByAnotherProgramShowsTheErrorBox();
    void saveCutOffMidWriteLeavesTheOldBytes_data();
    void saveCutOffMidWriteLeavesTheOldBytes();
    void keypadPlaysWhicheverButtonHasTheFocus();
    void modifierReleasedInAnotherWindowDoesNotStick_data();
    void modifierReleasedInAnotherWindowDoesNotStick();
    void keysByTheirPlaceAndHeldKeysOnce_data();
    void keysByTheirPlaceAndHeldKeysOnce();
    void statusNumbersLineUpWithoutJapaneseFonts();
    void wholeScaleFactorsOnly_data();
    void wholeScaleFactorsOnly();
};

void TestWine::initTestCase()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("PENDRIX_WINDOWS_EXE")), "PENDRIX_WINDOWS_EXE names no file");
    QVERIFY2(QFile::exists(qEnvironmentVariable("PENDRIX_WINDOWS_HOLDER")), "PENDRIX_WINDOWS_HOLDER names no file");
}

void TestWine::windowIsTheGamesOwn()
{
    WineGame game;
    QVERIFY2(game.start(), game.describe());
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), game.window}), Title);
    const QImage screen = game.grab();
    QCOMPARE(screen.size(), QSize(431, 301));
    QCOMPARE(pixel(screen, QPoint(0, 0)), Board);
    QCOMPARE(pixel(screen, QPoint(10, 295)), Board);
    QCOMPARE(pixel(screen, SlotInside[1]), White);
    // Minimise and close, no maximise: Wine tells the window manager the Windows styles it has.
    const uint functions = motifFunctions(game.window);
    QVERIFY2(functions & 8, qPrintable(QString::number(functions)));
    QVERIFY2(functions & 32, qPrintable(QString::number(functions)));
    QVERIFY2(!(functions & 16), qPrintable(QString::number(functions)));
}

void TestWine::exeCarriesTheIcon()
{
    // The icon resource holds the icon file's image as it stands, after its 22-byte directory.
    const QByteArray image = readFile(QStringLiteral(PENDRIX_WINDOWS_ICON)).mid(22);
    QVERIFY(image.size() > 100);
    QVERIFY2(readFile(qEnvironmentVariable("PENDRIX_WINDOWS_EXE")).contains(image), "Pendrix.exe has no icon resource");
}

void TestWine::captionDrawnByWine()
{
    // In a Wine desktop window Wine draws the frame and caption itself, as Windows does.
    WineGame game;
    QProcess desktop;
    desktop.start(QStringLiteral("wine"), {QStringLiteral("explorer"), QStringLiteral("/desktop=PendrixShot,640x480"), game.exe});
    QVERIFY(desktop.waitForStarted());
    const auto stop = qScopeGuard([&] {
        desktop.kill();
        desktop.waitForFinished();
        wine({QStringLiteral("taskkill"), QStringLiteral("/f"), QStringLiteral("/im"), QStringLiteral("Pendrix.exe")});
        // The Wine server keeps the desktop's 640 x 480 as the screen's size for every later
        // program, where a 2x window no longer fits: a new server reads the real screen again.
        run(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        run(QStringLiteral("wineserver"), {QStringLiteral("-w")});
        run(QStringLiteral("wineserver"), {QStringLiteral("-p")});
    });
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                        QStringLiteral("--name"), QStringLiteral("PendrixShot")})
                                            .section(QLatin1Char('\n'), 0, 0))
                                  .isEmpty(),
                             Deadline);
    QPoint origin;
    QImage shot;
    // The client area's top-left is the first board pixel; the bet prompt shows once it has started.
    const bool shown = waitForScreen([&] {
        shot = grab(window);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (pixel(shot, QPoint(x, y)) == Board) {
                    origin = QPoint(x, y);
                    return anyPixelOf(shot, BetPromptArea.translated(origin), Red);
                }
        return false;
    });
    if (qEnvironmentVariableIsSet("PENDRIX_WINE_SHOTS"))
        shot.save(qEnvironmentVariable("PENDRIX_WINE_SHOTS") + QStringLiteral("/wine-caption.png"));
    QVERIFY2(shown, "no game in the Wine desktop");
    QVERIFY2(origin.y() >= 18, "no caption above the client area");
    QCOMPARE(pixel(shot, origin + QPoint(10, 295)), Board);
    QCOMPARE(pixel(shot, origin + SlotInside[1]), White);
    QVERIFY(pixel(shot, origin + QPoint(10, 301)) != Board);
}

void TestWine::pressesDuringTheSwapsAreDroppedAndARoundPlays()
{
    WineGame game;
    QVERIFY2(game.start(), game.describe());
    // Presses on the middle card through the pause and the swaps. They go on until 200 ms before
    // the shuffle ends on the game's clock, which starts no sooner than this one; none starts
    // unless it lands in time even as slowly as the slowest so far.
    const int lastPressMs = shuffletiming::lengthMs() - 200;
    QElapsedTimer since;
    since.start();
    game.click(betButton(1));
    qint64 slowest = since.elapsed();
    int presses = 0;
    for (qint64 start = since.elapsed(); start + slowest < lastPressMs; start = since.elapsed(), ++presses) {
        game.click(SlotCentre[1]);
        slowest = std::max(slowest, since.elapsed() - start);
    }
    qInfo("%d presses during the shuffle, the last %lld ms after the bet", presses, since.elapsed());
    QVERIFY(presses > 0);
    // Waits for the pick however late the swaps end, then for anything held to be handed over.
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageShown(s); }),
             "a press made during the swaps picked a card: " + game.describe());
    QTest::qWait(1000);
    QVERIFY2(cardsShow(game.grab(), Aqua), "a press made during the swaps picked a card");
    game.click(SlotCentre[1]);
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }), game.describe());
}

// Each check is made only where the keys are known to have come in the phase it is about: in
// the swaps when the swaps went on after the keys, in the pause when less than the pause had
// passed since its message was seen. A machine too busy for either tries a new game.
void TestWine::keysPlayARoundDroppedDuringTheShuffleHeldDuringAPause()
{
    constexpr int Attempts = 3;
    const auto pickPhase = [](const QImage &s) { return cardsShow(s, Aqua) && messageShown(s); };
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        WineGame game;
        QVERIFY2(game.start(), game.describe());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
        keys({QStringLiteral("1")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) == 0; }), game.describe());
        QVERIFY2(game.sees([&](const QImage &s) { return !cardsShow(s, Aqua) || pickPhase(s); }), game.describe());
        // Keys on every card while the cards swap.
        keys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        const bool inTheSwaps = !pickPhase(game.grab());
        QVERIFY2(game.sees(pickPhase), game.describe());
        if (!inTheSwaps) {
            qInfo("attempt %d: the swaps were over before the keys were sent", attempt);
            continue;
        }
        // Anything the game held from the swaps is handed over as the pick begins.
        QTest::qWait(1000);
        QVERIFY2(cardsShow(game.grab(), Aqua), "a key pressed while the cards swapped picked a card");
        keys({QStringLiteral("2")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }), game.describe());
        QElapsedTimer pause;
        pause.start();
        // During "Hit!" or "Miss!": N answers the offer if there is one, then 0 bets. Both wait.
        keys({QStringLiteral("n"), QStringLiteral("0")});
        const bool white = cardsShow(game.grab(), White);
        if (!white && pause.elapsed() >= qint64(ResultPause)) {
            qInfo("attempt %d: the pause may have ended before the keys were sent", attempt);
            continue;
        }
        QVERIFY2(white, "keys pressed during the pause acted at once");
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua); }), game.describe());
        return;
    }
    QSKIP("the machine was too slow to press keys in the swaps and in the pause");
}

void TestWine::recordIsSavedWhenAskedToEnd_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("close box") << QStringList();
    QTest::newRow("taskkill without /f") << QStringList{QStringLiteral("wine"), QStringLiteral("taskkill"),
                                                        QStringLiteral("/im"), QStringLiteral("Pendrix.exe")};
    QTest::newRow("end of the session") << QStringList{QStringLiteral("wine"), QStringLiteral("wineboot"),
                                                       QStringLiteral("--end-session")};
}

void TestWine::recordIsSavedWhenAskedToEnd()
{
    QFETCH(QStringList, command);
    WineGame game;
    writeFile(game.record, "[Best]\r\nTimes=37\r\n[Keep]\r\nx=1\r\n");
    QVERIFY2(game.start(), game.describe());
    if (command.isEmpty())
        game.closeWindow();
    else
        run(command.first(), command.mid(1));
    QVERIFY2(game.process.waitForFinished(Deadline), "the game did not end");
    QTRY_COMPARE_WITH_TIMEOUT(readFile(game.record),
                              QByteArray("[Best]\r\nTimes=37\r\n[Keep]\r\nx=1\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"),
                              Deadline);
    QCOMPARE(QDir(game.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the exe and its record
}

void TestWine::recordLivesBesideTheExe_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("program");
    const QString driveC = qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c");
    QTest::newRow("drive root") << driveC << QStringLiteral("C:\\Pendrix.exe");
    QTest::newRow("Japanese folder") << QStringLiteral("ゲーム") << QString();
}

void TestWine::recordLivesBesideTheExe()
{
    QFETCH(QString, folder);
    QFETCH(QString, program);
    QTemporaryDir parent;
    const QString where = QDir::isAbsolutePath(folder) ? folder : parent.filePath(folder);
    WineGame game(where);
    QFile::remove(game.record);
    const auto cleanup = qScopeGuard([&] {
        if (QDir::isAbsolutePath(folder)) {
            QFile::remove(game.exe);
            QFile::remove(game.record);
        }
    });
    QVERIFY2(game.start(program), game.describe());
    game.closeWindow();
    QVERIFY(game.ended());
    QCOMPARE(readFile(game.record), FreshRecord);
}

void TestWine::hardLinkedRecordIsWrittenInPlace()
{
    WineGame game;
    const QString link = game.dir.filePath(QStringLiteral("other-name.ini"));
    writeFile(game.record, "[Best]\r\nTimes=9\r\n");
    QCOMPARE(QProcess::execute(QStringLiteral("ln"), {game.record, link}), 0);
    QVERIFY2(game.start(), game.describe());
    game.closeWindow();
    QVERIFY(game.ended());
    const QByteArray expected = "[Best]\r\nTimes=9\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n";
    QCOMPARE(readFile(game.record), expected);
    QCOMPARE(readFile(link), expected);
}

void TestWine::twoCopiesKeepTheBetterRecord()
{
    WineGame first;
    writeFile(first.record, "[Best]\r\nTimes=5\r\n");
    QVERIFY2(first.start(), first.describe());
    QProcess second;
    second.start(QStringLiteral("wine"), {first.exe});
    QVERIFY(second.waitForStarted());
    QStringList windows;
    QTRY_VERIFY_WITH_TIMEOUT((windows = gameWindows()).size() == 2, Deadline);
    QTest::qWait(2000);
    // Another run saved a better record meanwhile; both close at once.
    writeFile(first.record, "[Best]\r\nTimes=3\r\n");
    for (const QString &window : windows)
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(first.ended());
    QVERIFY(second.waitForFinished(Deadline));
    QCOMPARE(readFile(first.record), QByteArray("[Best]\r\nTimes=3\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
    QVERIFY(!QFile::exists(first.record + QStringLiteral(".lock")));
}

void TestWine::readOnlyRecordShowsTheErrorBox()
{
    WineGame game;
    const QByteArray before = "[Best]\r\nTimes=4\r\n";
    writeFile(game.record, before);
    // Wine shows a file with no write bit as one with the read-only attribute.
    QFile::setPermissions(game.record, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY2(game.start(), game.describe());
    game.closeWindow();
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = errorBox()).isEmpty(), Deadline);
    QCOMPARE(game.process.state(), QProcess::Running);
    QCOMPARE(readFile(game.record), before);
    QVERIFY2(!game.grab().isNull(), "the game's window closed");
    // The box's text, as Ctrl+C copies it from a Windows message box: the full Windows path.
    // Wine takes the focus some time after the window manager gives it, and a Ctrl+C before then
    // goes nowhere: it is pressed again until the box has copied its text.
    QGuiApplication::clipboard()->clear();
    const QString path = QStringLiteral("Z:") + QString(game.record).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QElapsedTimer copying;
    copying.start();
    do {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
        keys({QStringLiteral("ctrl+c")});
    } while (!waitForScreen([&] { return QGuiApplication::clipboard()->text().contains(path); }, 2000)
             && copying.elapsed() < Deadline);
    QVERIFY2(QGuiApplication::clipboard()->text().contains(path), qPrintable(QGuiApplication::clipboard()->text()));
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("\nPendrix\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("\n%1 に書き込めません.\n").arg(path)), qPrintable(copied));
    QFile::setPermissions(game.record, QFile::ReadOwner | QFile::WriteOwner);
}

// Another Windows program holds the record open, letting others read it but not write or delete
// it: the rename over it meets a sharing violation. Once it lets go, the next close saves.
void TestWine::recordHeldOpenByAnotherProgramShowsTheErrorBox()
{
    WineGame game;
    const QByteArray before = "[Best]\r\nTimes=4\r\n";
    writeFile(game.record, before);
    QVERIFY2(game.start(), game.describe());
    QProcess holder;
    holder.start(QStringLiteral("wine"), {qEnvironmentVariable("PENDRIX_WINDOWS_HOLDER"),
                                          QStringLiteral("Z:") + QString(game.record).replace(QLatin1Char('/'), QLatin1Char('\\'))});
    QVERIFY(holder.waitForStarted());
    const auto release = qScopeGuard([&] {
        holder.closeWriteChannel();
        if (!holder.waitForFinished(Deadline))
            holder.kill();
        holder.waitForFinished();
    });
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += holder.readAll()).contains("held"), said.constData(), Deadline);

    game.closeWindow();
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = errorBox()).isEmpty(), Deadline);
    QCOMPARE(game.process.state(), QProcess::Running);
    QCOMPARE(readFile(game.record), before);
    // The new file that could not take the record's place is gone too.
    QCOMPARE(QDir(game.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("Pendrix.exe"), QStringLiteral("Pendrix.ini")}));

    holder.closeWriteChannel();
    QVERIFY2(holder.waitForFinished(Deadline), "the holder did not let go");
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
    keys({QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(errorBox().isEmpty(), Deadline);
    game.closeWindow();
    QVERIFY(game.ended());
    QCOMPARE(readFile(game.record), QByteArray("[Best]\r\nTimes=4\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
}

void TestWine::saveCutOffMidWriteLeavesTheOldBytes_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("temporary file") << false;
    QTest::newRow("in place") << true;
}

// The disk "fills" at 4 KiB: no file of the game's may grow past it, and a write that would
// fails as on a full disk. The record is larger, so every save of it is cut off.
void TestWine::saveCutOffMidWriteLeavesTheOldBytes()
{
    QFETCH(bool, linked);
    WineGame game;
    const QByteArray before = "[Head]\r\nName=Pendrix Ini File\r\nPad=" + QByteArray(8192, 'p') + "\r\n[Best]\r\nTimes=4\r\n";
    writeFile(game.record, before);
    const QString link = game.dir.filePath(QStringLiteral("link.ini"));
    if (linked)
        QCOMPARE(QProcess::execute(QStringLiteral("ln"), {game.record, link}), 0);
    game.launcher = {QStringLiteral("bash"), QStringLiteral("-c"),
                     QStringLiteral("trap '' XFSZ; exec prlimit --fsize=4096 \"$@\""), QStringLiteral("limited")};
    QVERIFY2(game.start(), game.describe());
    game.closeWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!errorBox().isEmpty(), Deadline);
    QCOMPARE(readFile(game.record), before);
    if (linked)
        QCOMPARE(readFile(link), before);
    QStringList expected = {QStringLiteral("Pendrix.exe"), QStringLiteral("Pendrix.ini")};
    if (linked)
        expected << QStringLiteral("link.ini");
    expected.sort();
    QCOMPARE(QDir(game.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestWine::keysByTheirPlaceAndHeldKeysOnce_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("us") << "us";
    QTest::newRow("fr, whose number row types &é\"'( unshifted") << "fr";
    QTest::newRow("ru") << "ru";
}

// The number row's keys by their X key codes (10 is where US has 1), whatever they type.
void TestWine::keysByTheirPlaceAndHeldKeysOnce()
{
    QFETCH(QString, layout);
    // Wine reads the layout when a program starts.
    setLayout(layout);
    const auto restore = qScopeGuard([] { setLayout(QStringLiteral("us")); });
    WineGame game;
    QVERIFY2(game.start(), game.describe());
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
    // One coin, with the key held through the swaps and well into the pick: it is one press.
    QElapsedTimer held;
    held.start();
    run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("10")});
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) == 0; }, 5000), game.describe());
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageShown(s); }, 10000), game.describe());
    qInfo("the swaps ended %lld ms after the key went down (%d ms by the rules)", held.elapsed(), shuffletiming::lengthMs());
    QTest::qWait(1500);
    run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("10")});
    QTest::qWait(500);
    QVERIFY2(cardsShow(game.grab(), Aqua), "the held key picked a card after the swaps");
    // The key where US has 2 picks the middle card.
    keys({QStringLiteral("11")});
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }, 5000), game.describe());
}

// With NumLock off the keypad reports arrows, which a focused button would take to move the focus.
void TestWine::keypadPlaysWhicheverButtonHasTheFocus()
{
    QVERIFY2(!run(QStringLiteral("xset"), {QStringLiteral("q")}).contains(QRegularExpression(QStringLiteral("Num Lock:\\s+on"))),
             "NumLock is on");
    WineGame game;
    QVERIFY2(game.start(), game.describe());
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
    // Tab puts the focus on a button; the keypad's 4 (X key code 83) still bets.
    keys({QStringLiteral("Tab"), QStringLiteral("83")});
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua); }, 5000), game.describe());
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageShown(s); }, 10000), game.describe());
    // The keypad's 2 (88, the down arrow with NumLock off) picks the middle card.
    keys({QStringLiteral("88")});
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }, 5000), game.describe());
}

void TestWine::modifierReleasedInAnotherWindowDoesNotStick_data()
{
    QTest::addColumn<bool>("altTab");
    // The window manager takes the keyboard for the switch and keeps Alt's release.
    QTest::newRow("Alt+Tab away and back") << true;
    // No window manager's switch: Alt goes down in the game's window and up in the other one.
    QTest::newRow("Alt released in the other window") << false;
}

// Switched away from and back while the cards swap. The game reads nothing from the window system
// until the swaps are over; by then Alt went down in its window and came up in the other one, and
// its window has the focus again. Alt must not count as held for the keys that follow, or no
// digit is read.
void TestWine::modifierReleasedInAnotherWindowDoesNotStick()
{
    QFETCH(bool, altTab);
    constexpr int Attempts = 3;
    const QString otherTitle = QStringLiteral("Another window");
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), otherTitle, otherTitle});
    QVERIFY(other.waitForStarted());
    const auto closeOther = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    const auto xdotool = [](const QStringList &args) { return run(QStringLiteral("xdotool"), args); };
    QString otherWindow;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(otherWindow = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^%1$").arg(otherTitle)}))
             .isEmpty(),
        Deadline);
    const auto active = [&] { return xdotool({QStringLiteral("getactivewindow")}); };
    // As a hand does it: a Tab let go at once can end the window manager's grab before it takes
    // the keyboard, and Alt's release then never ends the switch.
    const auto pressAltTab = [&] {
        xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"), QStringLiteral("Tab"),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("keyup"), QStringLiteral("Tab"),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("keyup"), QStringLiteral("alt")});
    };
    const auto pickPhase = [](const QImage &s) { return cardsShow(s, Aqua) && messageShown(s); };
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        WineGame game;
        QVERIFY2(game.start(), game.describe());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
        keys({QStringLiteral("1")});
        // The cards face down and still, then the swaps carry them off their slots.
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) == 0; }, 5000), game.describe());
        QVERIFY2(game.sees([&](const QImage &s) { return !cardsShow(s, Aqua) || pickPhase(s); }, 5000), game.describe());
        if (altTab) {
            pressAltTab();
            QTRY_COMPARE_WITH_TIMEOUT(active(), otherWindow, 5000);
            QTest::qWait(300);
            pressAltTab();
        } else {
            xdotool({QStringLiteral("keydown"), QStringLiteral("alt")});
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow});
            xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
            xdotool({QStringLiteral("windowactivate"), game.window});
        }
        const bool duringTheSwaps = !pickPhase(game.grab());
        QVERIFY2(game.sees(pickPhase, 10000), game.describe());
        QTRY_COMPARE_WITH_TIMEOUT(active(), game.window, Deadline);
        if (!duringTheSwaps) {
            qInfo("attempt %d: the swaps were over before the game's window had the focus again", attempt);
            continue;
        }
        // The key where US has 2 picks the middle card.
        keys({QStringLiteral("2")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }, 5000),
                 "after switching away and back during the swaps, 2 picked no card: " + game.describe());
        return;
    }
    QSKIP("the machine was too slow to switch away and back during the swaps");
}

void TestWine::statusNumbersLineUpWithoutJapaneseFonts()
{
    // A Windows without Japanese fonts: a prefix of its own, never shown one, where the only fonts
    // are DejaVu's, Courier New among the missing.
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    if (!QFile::exists(dejavu + QStringLiteral("/DejaVuSansMono.ttf")))
        QSKIP("DejaVu Sans Mono is not installed here");
    QTemporaryDir prefix;
    writeFile(prefix.filePath(QStringLiteral("fonts.conf")),
              QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                  .arg(dejavu, prefix.filePath(QStringLiteral("fontconfig")))
                  .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix.filePath(QStringLiteral("wine")));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), prefix.filePath(QStringLiteral("fonts.conf")));
    QProcess wineboot;
    wineboot.setProcessEnvironment(environment);
    wineboot.start(QStringLiteral("wine"), {QStringLiteral("wineboot"), QStringLiteral("--init")});
    QVERIFY(wineboot.waitForFinished(120000));
    const auto stop = qScopeGuard([&] {
        QProcess server;
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        server.waitForFinished();
    });
    WineGame game;
    game.process.setProcessEnvironment(environment);
    QVERIFY2(game.start(), game.describe());
    if (qEnvironmentVariableIsSet("PENDRIX_WINE_SHOTS"))
        game.grab().save(qEnvironmentVariable("PENDRIX_WINE_SHOTS") + QStringLiteral("/wine-no-japanese-fonts.png"));
    // "Hit    0/  0%" over "Miss   0/  0%": as long as each other only in a fixed-pitch face.
    const QImage screen = game.grab();
    const int hit = inkRight(screen, QRect(287, 80, 144, 20));
    QVERIFY(hit > 287);
    QCOMPARE(inkRight(screen, QRect(287, 100, 144, 20)), hit);
    game.closeWindow();
    QVERIFY(game.ended());
}

void TestWine::wholeScaleFactorsOnly_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("size");
    QTest::newRow("125 %") << 120 << QSize(431, 301);
    QTest::newRow("150 %") << 144 << QSize(431, 301);
    QTest::newRow("200 %") << 192 << QSize(862, 602);
}

void TestWine::wholeScaleFactorsOnly()
{
    QFETCH(int, dpi);
    QFETCH(QSize, size);
    const QString key = QStringLiteral("HKCU\\Control Panel\\Desktop");
    const auto setDpi = [&](int value) {
        wine({QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"), QStringLiteral("LogPixels"),
              QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QString::number(value), QStringLiteral("/f")});
    };
    setDpi(dpi);
    const auto restore = qScopeGuard([&] { setDpi(96); });
    WineGame game;
    const int factor = size.width() / 431;
    QVERIFY2(game.start(QString(), factor), game.describe());
    const QImage screen = game.grab();
    QCOMPARE(screen.size(), size);
    // Crisp: each board pixel is a whole block of the factor's size.
    QCOMPARE(pixel(screen, SlotInside[1] * factor), White);
    QCOMPARE(pixel(screen, SlotInside[1] * factor + QPoint(factor - 1, factor - 1)), White);
}

QTEST_MAIN(TestWine)
#include "tst_wine.moc"
