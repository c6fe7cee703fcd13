// SPDX-License-Identifier: MIT
#include "GameFixture.h"
#include "Unit_File.h"
#include "platform/profile/IniFile.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <climits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray FreshRecord = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=0\r\n";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

template <std::size_t N>
QByteArray raw(const char (&bytes)[N])
{
    return QByteArray(bytes, N - 1);
}

QString copyOfTheGame(const QTemporaryDir &dir)
{
    const QString exe = dir.filePath(QStringLiteral("Pendrix"));
    QFile::copy(qEnvironmentVariable("PENDRIX_EXE"), exe);
    return exe;
}

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appPathIsTheExecutablesFolder_data();
    void appPathIsTheExecutablesFolder();
    void loadReadsTheIntegerRule_data();
    void loadReadsTheIntegerRule();
    void loadWithoutAFileCreatesNone();
    void firstCloseWritesExactlyFiveLines();
    void saveKeepsEveryOtherByte_data();
    void saveKeepsEveryOtherByte();
    void readCutsLongValues();
    void failedSaveShowsTheErrorAndKeepsTheWindowOpen_data();
    void failedSaveShowsTheErrorAndKeepsTheWindowOpen();
    void errorBoxIsCriticalWithOneButton();
    void readOnlyRecordIsRefusedEvenForRoot();
    void symlinkedRecordIsWrittenThroughToItsTarget();
    void saveCutOffMidWriteLeavesTheOldBytes();
    void folderWithoutRoomForATemporaryFileIsWrittenInPlace();
    void terminationSignalsSave_data();
    void terminationSignalsSave();
    void failedSaveOnTerminationIsReportedAndTheProgramEnds();
};

void TestRecordFile::appPathIsTheExecutablesFolder_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("path");
    QTest::newRow("root folder") << QStringLiteral("/Pendrix") << QStringLiteral("/");
    QTest::newRow("nested") << QStringLiteral("/home/a/.local/lib/pendrix/Pendrix") << QStringLiteral("/home/a/.local/lib/pendrix/");
    QTest::newRow("Japanese folder name") << QStringLiteral("/遊び/ゲーム\\x/Pendrix") << QStringLiteral("/遊び/ゲーム\\x/");
}

void TestRecordFile::appPathIsTheExecutablesFolder()
{
    QFETCH(QString, exe);
    QFETCH(QString, path);
    GameFixture game;
    QCOMPARE(ExtractFilePath(exe), path);
    game.app->setExeName(exe);
    Form_Main->FormCreate(Form_Main);
    QCOMPARE(AppPath, path);
}

void TestRecordFile::loadReadsTheIntegerRule_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("best");
    QTest::newRow("37") << QByteArray("37") << 37;
    QTest::newRow("letters") << QByteArray("abc") << 0;
    QTest::newRow("digits then a letter") << QByteArray("12x") << 0;
    QTest::newRow("lone minus") << QByteArray("-") << 0;
    QTest::newRow("lone dollar") << QByteArray("$") << 0;
    QTest::newRow("0x without digits") << QByteArray("0x") << 0;
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("tab is not skipped") << QByteArray("\t42") << 0;
    QTest::newRow("trailing space") << QByteArray("42 ") << 0;
    QTest::newRow("sign before hex") << QByteArray("-$1F") << 0;
    QTest::newRow("hex beyond 32 bits") << QByteArray("$100000000") << 0;
    QTest::newRow("0x1f") << QByteArray("0x1f") << 31;
    QTest::newRow("0X1F") << QByteArray("0X1F") << 31;
    QTest::newRow("$1F") << QByteArray("$1F") << 31;
    QTest::newRow("x1F") << QByteArray("x1F") << 31;
    QTest::newRow("+7") << QByteArray("+7") << 7;
    QTest::newRow("-3") << QByteArray("-3") << -3;
    QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("three leading spaces") << QByteArray("   42") << 42;
    QTest::newRow("lowest") << QByteArray("-2147483648") << INT_MIN;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
}

void TestRecordFile::loadReadsTheIntegerRule()
{
    QFETCH(QByteArray, value);
    QFETCH(int, best);
    GameFixture game;
    writeFile(game.recordPath(), "[Head]\r\nName=Pendrix Ini File\r\n[BEST]\r\ntimes=" + value + "\r\n");
    BestCount = 99;
    LoadIniFile();
    QCOMPARE(BestCount, best);
}

void TestRecordFile::loadWithoutAFileCreatesNone()
{
    GameFixture game;
    QCOMPARE(BestCount, 0);
    QVERIFY(!QFile::exists(game.recordPath()));
    QCOMPARE(QDir(game.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestRecordFile::firstCloseWritesExactlyFiveLines()
{
    GameFixture game;
    game.show();
    QVERIFY(Form_Main->close());
    QCOMPARE(readFile(game.recordPath()), FreshRecord);
}

void TestRecordFile::saveKeepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray head = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n";
    const QByteArray best = "[Best]\r\nTimes=12\r\n";
    QTest::newRow("names in another case are replaced")
        << QByteArray("[HEAD]\r\nNAME=old\r\n[best]\r\nTIMES=50\r\n")
        << QByteArray("[HEAD]\r\nNAME=Pendrix Ini File\r\nVersion=1.01\r\n[best]\r\nTIMES=12\r\n");
    QTest::newRow("other sections and lines are kept")
        << QByteArray("; note\r\n[Other]\r\nA=1\r\n\r\n[Head]\r\nName=x\r\nVersion=0\r\nExtra=keep\r\n"
                      "[Best]\r\nTimes=30\r\n[Tail]\r\nZ=9\r\n")
        << QByteArray("; note\r\n[Other]\r\nA=1\r\n\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"
                      "Extra=keep\r\n[Best]\r\nTimes=12\r\n[Tail]\r\nZ=9\r\n");
    QTest::newRow("a missing key goes to the end of its section")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n[Best]\r\nOther=1\r\n\r\n[Z]\r\n")
        << QByteArray(head + "[Best]\r\nOther=1\r\nTimes=12\r\n\r\n[Z]\r\n");
    QTest::newRow("a missing section goes to the end of the file")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n") << QByteArray(head + best);
    QTest::newRow("no final newline")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n[X]\r\nk=v") << QByteArray(head + "[X]\r\nk=v\r\n" + best);
    QTest::newRow("LF-only lines")
        << QByteArray("[Head]\nName=a\nVersion=b\n[Best]\nTimes=99\n[Z]\nq=1\n")
        << QByteArray("[Head]\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\nTimes=12\r\n[Z]\nq=1\n");
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Head]\r\nName=a\r\n") << QByteArray("\xEF\xBB\xBF" + head + best);
    QTest::newRow("NUL bytes")
        << raw("[Head]\r\nBin=\x00\x01\x02\r\nName=a\r\n[Best]\r\nTimes=99\r\n")
        << raw("[Head]\r\nBin=\x00\x01\x02\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=12\r\n");
    const QByteArray longLine = "v=" + QByteArray(100000, 'x') + "\r\n";
    QTest::newRow("a very long line")
        << QByteArray("[Long]\r\n" + longLine + "[Best]\r\nTimes=99\r\n")
        << QByteArray("[Long]\r\n" + longLine + best + head);
}

void TestRecordFile::saveKeepsEveryOtherByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    GameFixture game;
    writeFile(game.recordPath(), before);
    BestCount = 12;
    SaveIniFile();
    QCOMPARE(readFile(game.recordPath()), after);
    LoadIniFile();
    QCOMPARE(BestCount, 12);
}

void TestRecordFile::readCutsLongValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.ini"));
    writeFile(path, "[S]\r\nK=" + QByteArray(5000, '7') + "\r\n");
    const TIniFile ini(path);
    QCOMPARE(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QString(2047, QLatin1Char('7')));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("none"), QStringLiteral("d")), QStringLiteral("d"));
}

void TestRecordFile::failedSaveShowsTheErrorAndKeepsTheWindowOpen_data()
{
    QTest::addColumn<bool>("parentIsAFile");
    QTest::newRow("the record's folder is a regular file") << true;
    QTest::newRow("a folder stands where the record should be") << false;
}

void TestRecordFile::failedSaveShowsTheErrorAndKeepsTheWindowOpen()
{
    QFETCH(bool, parentIsAFile);
    GameFixture game;
    QString folder = game.dir.path() + QLatin1Char('/');
    if (parentIsAFile) {
        folder = game.dir.filePath(QStringLiteral("plain-file")) + QLatin1Char('/');
        writeFile(folder.chopped(1), "x");
    } else {
        QVERIFY(QDir(game.dir.path()).mkdir(QStringLiteral("Pendrix.ini")));
    }
    AppPath = folder;
    game.show();
    const QString expected = QStringLiteral("Pendrix|") + folder + QStringLiteral("Pendrix.ini に書き込めません.");

    QVERIFY(!Form_Main->close());
    QCOMPARE(game.errorBoxes, QStringList{expected});
    QVERIFY(Form_Main->isVisible());
    // Still playable, and the next close tries again.
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    QCOMPARE(GameMode, gmSelectCard);
    QVERIFY(!Form_Main->close());
    QCOMPARE(game.errorBoxes.size(), 2);
}

void TestRecordFile::errorBoxIsCriticalWithOneButton()
{
    GameFixture game;
    game.app->errorBoxHook = nullptr;
    QString seen;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->accept();
    });
    game.app->guard([] { throw Exception(QStringLiteral("/x/Pendrix.ini に書き込めません")); });
    QCOMPARE(seen, QStringLiteral("Pendrix|/x/Pendrix.ini に書き込めません."));
    QCOMPARE(TApplication::errorText(QStringLiteral("ends in a dot.")), QStringLiteral("ends in a dot."));
    QCOMPARE(TApplication::errorText(QStringLiteral("ends in a comma,")), QStringLiteral("ends in a comma,"));
}

void TestRecordFile::readOnlyRecordIsRefusedEvenForRoot()
{
    GameFixture game;
    const QByteArray before = "[Best]\r\nTimes=4\r\n";
    writeFile(game.recordPath(), before);
    QFile::setPermissions(game.recordPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY_THROWS_EXCEPTION(Exception, SaveIniFile());
    QCOMPARE(readFile(game.recordPath()), before);
}

void TestRecordFile::symlinkedRecordIsWrittenThroughToItsTarget()
{
    GameFixture game;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("real.ini"));
    writeFile(target, "[Best]\r\nTimes=4\r\n");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFile::link(target, game.recordPath()));
    BestCount = 3;
    SaveIniFile();
    QVERIFY(QFileInfo(game.recordPath()).isSymLink());
    QCOMPARE(readFile(target), QByteArray("[Best]\r\nTimes=3\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
    const auto modeBits = QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(modeBits, QFile::ReadOwner | QFile::WriteOwner);
}

void TestRecordFile::saveCutOffMidWriteLeavesTheOldBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    const QByteArray before = "[Head]\r\nName=Pendrix Ini File\r\nPad=" + QByteArray(8192, 'p') + "\r\n[Best]\r\nTimes=4\r\n";
    writeFile(path, before);
    const pid_t child = fork();
    if (child == 0) {
        // The disk "fills" 4 KiB into the write.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        try {
            TIniFile(path).WriteString(QStringLiteral("Best"), QStringLiteral("Times"), QStringLiteral("3"));
        } catch (const Exception &) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3);
    QCOMPARE(readFile(path), before);
}

void TestRecordFile::folderWithoutRoomForATemporaryFileIsWrittenInPlace()
{
    GameFixture game;
    writeFile(game.recordPath(), "[Best]\r\nTimes=40\r\n");
    // An immutable folder takes no new file, yet the file in it stays writable, even for root.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), game.dir.path()}) != 0)
        QSKIP("chattr +i is not permitted here");
    BestCount = 9;
    bool saved = true;
    try {
        SaveIniFile();
    } catch (const Exception &) {
        saved = false;
    }
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), game.dir.path()});
    QVERIFY(saved);
    QCOMPARE(readFile(game.recordPath()),
             QByteArray("[Best]\r\nTimes=9\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
}

void TestRecordFile::terminationSignalsSave_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestRecordFile::terminationSignalsSave()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QProcess game;
    game.start(copyOfTheGame(dir), {});
    QVERIFY(game.waitForStarted());
    QTest::qWait(1000);
    ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(10000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), FreshRecord);
}

void TestRecordFile::failedSaveOnTerminationIsReportedAndTheProgramEnds()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Pendrix.ini")));
    QProcess game;
    game.start(copyOfTheGame(dir), {});
    QVERIFY(game.waitForStarted());
    QTest::qWait(1000);
    game.terminate();
    QVERIFY(game.waitForFinished(10000));
    QCOMPARE(game.exitCode(), 1);
    QVERIFY(QString::fromUtf8(game.readAllStandardError()).contains(QStringLiteral("Pendrix.ini に書き込めません.")));
}

QTEST_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
