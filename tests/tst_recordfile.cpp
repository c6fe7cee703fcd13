// SPDX-License-Identifier: MIT
#include "GameFixture.h"
#include "RecordFixture.h"
#include "Unit_File.h"
#include "platform/input/Handlers.h"
#include "platform/record/Paths.h"
#include "platform/record/IniFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <climits>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Wraps a literal by its array length, less the closing NUL, so NUL bytes inside it survive.
// raw("37\x00") is a char[4] and gives three bytes, where a plain const char* conversion would
// stop after "37". A digit that follows \x00 needs its own literal, as in "3\x00" "7", because a
// hex escape takes in as many hex digits as it finds.
template <std::size_t N>
QByteArray raw(const char (&bytes)[N])
{
    return QByteArray(bytes, N - 1);
}

/** Text as a UTF-16 file holds it: its byte-order mark, then its code units in that order. */
QByteArray utf16(const QString &text, QSysInfo::Endian order = QSysInfo::LittleEndian)
{
    QByteArray bytes;
    // The mark goes through the same loop as the text, so it comes out as FF FE in little-endian
    // order and FE FF in big-endian order. "[" becomes 5B 00 or 00 5B in the same way.
    for (QChar c : QString(QChar(QChar::ByteOrderMark)) + text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        if (order == QSysInfo::LittleEndian)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// The started game keeps its record beside its executable, so running a copy in dir puts
// Pendrix.ini there as well. The copy's fixed name, Pendrix, is what the later checks of the
// folder's entries expect to see next to the record.
QString copyOfTheGame(const QTemporaryDir &dir)
{
    const QString exe = dir.filePath(QStringLiteral("Pendrix"));
    QFile::copy(qEnvironmentVariable("PENDRIX_EXE"), exe);
    return exe;
}

// Hidden and System bring in dot files and FIFOs, so a temporary or lock file left behind by a
// save shows up whatever its name or kind. The sort by name is case-sensitive, which is why
// expected lists put "Pendrix.ini" before "link.ini".
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

/** Whether the process has a handler for SIGTERM, which the game sets once its record is read. */
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already gone has no status file. That reads as "no handler", and
    // startGame then finds the process not running.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field is a hexadecimal mask in which bit n - 1 stands for signal n. SIGTERM is 15 on
        // Linux, so its bit is 14 and the test is against 0x4000. mid(7) steps over "SigCgt:" and
        // trimmed() drops the tab after it.
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1));
    }
    return false;
}

/** Starts the game and waits, generously, until it would save on SIGTERM. */
void startGame(QProcess &game, const QString &exe)
{
    game.start(exe, {});
    QVERIFY2(game.waitForStarted(), qPrintable(game.errorString()));
    QDeadlineTimer deadline(30000);
    // The handler's presence is the sign that the record has been read. A SIGTERM sent earlier
    // would meet the default action and kill the game without a save, so the tests signal after
    // this loop has ended.
    while (!catchesTermination(game.processId())) {
        // Checking the state along with the deadline makes a game that dies at start-up fail at
        // once, with its own error output, instead of after 30 s.
        QVERIFY2(!deadline.hasExpired() && game.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the game did not come up; stderr: ")
                            + QString::fromLocal8Bit(game.readAllStandardError())));
        // qWait runs the event loop between polls, which lets QProcess notice that the game has
        // ended and gather its output.
        QTest::qWait(20);
    }
}

/** Asks the game to close as the session manager would, and waits for its save. */
void closeGame(QProcess &game)
{
    ::kill(pid_t(game.processId()), SIGTERM);
    QVERIFY(game.waitForFinished(30000));
    // A game killed by the signal itself would be reported as CrashExit. NormalExit shows that it
    // handled the signal and ended by its own code.
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QVERIFY2(game.exitCode() == 0, game.readAllStandardError().constData());
}

/** Points XDG_DATA_HOME somewhere for one test, and keeps the record in the data folder. */
class DataHome
{
public:
    // The flag is kept apart from the value because an empty variable and an unset one both give
    // an empty m_old. Without it the destructor could not put the right one of the two back.
    explicit DataHome(const QByteArray &path) : m_old(qgetenv("XDG_DATA_HOME")), m_wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path);
    }
    // Runs on a failed check too, since QCOMPARE and QVERIFY return from the test. The constructor
    // leaves RecordPlace alone: a test that wants rpDataFolder sets it itself, and it is put back
    // here so that the next test finds its record beside the executable again.
    ~DataHome()
    {
        if (m_wasSet)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
        RecordPlace = rpBesideExe;
    }

private:
    QByteArray m_old;
    bool m_wasSet;
};

/** Runs body in a child process and gives back its exit code, or -1 when it did not exit. */
template <typename Body>
int inChild(Body body)
{
    const pid_t child = fork();
    // _exit ends the child without running destructors or exit handlers. The child holds copies of
    // the parent's objects, and a normal exit could remove temporary folders that the parent still
    // uses.
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one. It means that a signal
    // ended the child.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** SaveIniFile's outcome as an exit code: 0 saved, 3 refused. */
int saveCode()
{
    try {
        SaveIniFile();
    } catch (const Exception &) {
        // The bodies that return this code to inChild use 4 and 5 for their own failures, so the
        // parent can tell a refused save from a setup that went wrong.
        return 3;
    }
    return 0;
}

/** What stands where a save must fail. */
enum class InTheWay { FileAsFolder, Folder, Fifo };

/** Puts it in dir, and gives back the folder the record is then looked for in. */
QString putInTheWay(InTheWay what, const QTemporaryDir &dir)
{
    const QString record = dir.filePath(QStringLiteral("Pendrix.ini"));
    switch (what) {
    // A path below a regular file cannot be opened or created, whoever asks, root included. The
    // returned folder is therefore "…/plain-file/", with the file's name used as if it were a
    // folder.
    case InTheWay::FileAsFolder:
        writeFile(dir.filePath(QStringLiteral("plain-file")), "x");
        return dir.filePath(QStringLiteral("plain-file")) + QLatin1Char('/');
    case InTheWay::Folder:
        QDir().mkdir(record);
        break;
    // A FIFO exists and can be named like a file, but a plain open of it for reading blocks until
    // a writer comes. It tests that the record's kind is looked at before it is opened.
    case InTheWay::Fifo:
        ::mkfifo(QFile::encodeName(record).constData(), 0644);
        break;
    }
    // The slash matters: AppPath is a prefix to which the record's name is joined directly.
    return dir.path() + QLatin1Char('/');
}

} // namespace

// Tests how the record of fewest plays is found, read, merged and written. Most tests set AppPath
// or XDG_DATA_HOME to a temporary folder, put bytes there, set the global BestCount, call
// LoadIniFile or SaveIniFile or close the window, and compare the file byte for byte. Cases that
// change limits, users or timing run in forked children, and those about signals or two runs start
// the real executable. AppPath, BestCount and RecordPlace are shared by all tests, so each test
// sets what it depends on.
class TestRecordFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. A slot ending in _data fills the table for the slot of
    // the same name without that ending, which then runs once per row; a slot with no such partner
    // runs once.
    void appPathIsTheExecutablesFolder_data();
    void appPathIsTheExecutablesFolder();
    void userDataPathFollowsTheBaseDirectoryRules_data();
    void userDataPathFollowsTheBaseDirectoryRules();
    void userDataPathWithoutHomeIsTheUserDatabasesHome_data();
    void userDataPathWithoutHomeIsTheUserDatabasesHome();
    void dataFolderIsMadeAtTheFirstSave_data();
    void dataFolderIsMadeAtTheFirstSave();
    void dataFolderThatCannotBeMadeFailsTheSave_data();
    void dataFolderThatCannotBeMadeFailsTheSave();
    void loadReadsTheIntegerRule_data();
    void loadReadsTheIntegerRule();
    void storedRecordReadsAsAPersonReadsIt_data();
    void storedRecordReadsAsAPersonReadsIt();
    void loadWithoutAFileCreatesNone();
    void firstCloseWritesExactlyFiveLines();
    void closeDuringAPauseSavesThenPlaysNothingMore_data();
    void closeDuringAPauseSavesThenPlaysNothingMore();
    void signalDuringAPauseEndsTheGameAtItsSave();
    void saveKeepsEveryOtherByte_data();
    void saveKeepsEveryOtherByte();
    void readCutsLongValues();
    void failedSaveShowsTheErrorAndKeepsTheWindowOpen_data();
    void failedSaveShowsTheErrorAndKeepsTheWindowOpen();
    void errorBoxIsCriticalWithOneButton();
    void readOnlyRecordIsRefusedEvenForRootWhereItMustChange_data();
    void readOnlyRecordIsRefusedEvenForRootWhereItMustChange();
    void recordOfZeroOrLessShowsNoneAndKeepsItsBytes_data();
    void recordOfZeroOrLessShowsNoneAndKeepsItsBytes();
    void recordTooLargeIsReadAtItsStartAndNeverRewritten_data();
    void recordTooLargeIsReadAtItsStartAndNeverRewritten();
    void symlinkedRecordIsWrittenThroughToItsTarget();
    void saveCutOffMidWriteLeavesTheOldBytes_data();
    void saveCutOffMidWriteLeavesTheOldBytes();
    void folderWithoutRoomForATemporaryFileIsWrittenInPlace();
    void saveKeepsOwnerGroupModeAndLinks_data();
    void saveKeepsOwnerGroupModeAndLinks();
    void saveKeepsTheBetterOfStoredAndOwnRecord_data();
    void saveKeepsTheBetterOfStoredAndOwnRecord();
    void newRecordReachesTheDiskAtGameClear_data();
    void newRecordReachesTheDiskAtGameClear();
    void failedSaveAtGameClearShowsTheErrorAndTheGameGoesOn();
    void saveTakesOverTheLockOfAnEndedRun();
    void saveGoesAheadWhenTheLockIsHeldAndSaysSo();
    void saveTakesOverALockFileThatNamesNoProcess_data();
    void saveTakesOverALockFileThatNamesNoProcess();
    void folderInPlaceOfTheLockIsNamedAndLeftAlone();
    void terminationSignalsSave_data();
    void terminationSignalsSave();
    void failedSaveOnTerminationIsReportedAndTheProgramEnds_data();
    void failedSaveOnTerminationIsReportedAndTheProgramEnds();
    void twoRunsKeepTheBetterRecordInEitherOrder_data();
    void twoRunsKeepTheBetterRecordInEitherOrder();
    void closesAtTheSameMomentKeepTheBetterRecord();
};

void TestRecordFile::appPathIsTheExecutablesFolder_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("path");
    // The folder keeps its closing slash, and for an executable in the root the path is that
    // single slash, with nothing doubled.
    QTest::newRow("root folder") << QStringLiteral("/Pendrix") << QStringLiteral("/");
    QTest::newRow("nested") << QStringLiteral("/home/a/.local/lib/pendrix/Pendrix") << QStringLiteral("/home/a/.local/lib/pendrix/");
    // A backslash is an ordinary character in a Linux file name, so "ゲーム\x" has to stay one folder
    // name and not be split or turned into a slash.
    QTest::newRow("Japanese folder name") << QStringLiteral("/遊び/ゲーム\\x/Pendrix") << QStringLiteral("/遊び/ゲーム\\x/");
}

void TestRecordFile::appPathIsTheExecutablesFolder()
{
    QFETCH(QString, exe);
    QFETCH(QString, path);
    verifyAppPath(exe, path);
}

void TestRecordFile::userDataPathFollowsTheBaseDirectoryRules_data()
{
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QString>("path");
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share/pendrix/");
    QTest::newRow("set") << QByteArray("/srv/data") << QStringLiteral("/srv/data/pendrix/");
    // The slash already there must not be doubled: "/srv/data/" and "/srv/data" give the same
    // path.
    QTest::newRow("set, ending in a slash") << QByteArray("/srv/data/") << QStringLiteral("/srv/data/pendrix/");
    QTest::newRow("Japanese folder name") << QByteArray("/遊び/データ") << QStringLiteral("/遊び/データ/pendrix/");
    // A variable that is set but empty counts as unset, so this row and the relative one share the
    // fallback below the home folder.
    QTest::newRow("empty") << QByteArray("") << fallback;
    QTest::newRow("relative, which the rules ignore") << QByteArray("share") << fallback;
}

void TestRecordFile::userDataPathFollowsTheBaseDirectoryRules()
{
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QString, path);
    const DataHome home(xdgDataHome);
    QCOMPARE(UserDataPath(QStringLiteral("pendrix")), path);
    // Tests the unset case within every row, after the row's own value. The DataHome object still
    // holds the value from before the test and puts it back at the end.
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(UserDataPath(QStringLiteral("pendrix")), QDir::homePath() + QStringLiteral("/.local/share/pendrix/"));
}

void TestRecordFile::userDataPathWithoutHomeIsTheUserDatabasesHome_data()
{
    QTest::addColumn<bool>("unset");
    QTest::newRow("HOME unset") << true;
    QTest::newRow("HOME empty") << false;
}

void TestRecordFile::userDataPathWithoutHomeIsTheUserDatabasesHome()
{
    QFETCH(bool, unset);
    const passwd *user = ::getpwuid(::getuid());
    QVERIFY(user && user->pw_dir && *user->pw_dir);
    // The home folder is copied into a string now because getpwuid returns static storage that a
    // later lookup may overwrite. cleanPath matters for a user whose home is "/": "/" plus
    // "/.local/share" would begin with two slashes, and cleaned it is "/.local/share".
    const QString expected = QDir::cleanPath(QFile::decodeName(user->pw_dir) + QStringLiteral("/.local/share")) + QStringLiteral("/pendrix/");
    const QByteArray oldHome = qgetenv("HOME");
    // An empty data home sends UserDataPath to the home folder, which is the step under test.
    const DataHome dataHome("");
    unset ? qunsetenv("HOME") : qputenv("HOME", "");
    const QString path = UserDataPath(QStringLiteral("pendrix"));
    // HOME goes back before the first comparison, since a failed QCOMPARE returns at once and
    // would leave the following tests without a home folder.
    qputenv("HOME", oldHome);
    QCOMPARE(path, expected);
    // Stands apart from the comparison above so that a doubled slash is named as such, with the
    // path that has it.
    QVERIFY2(!path.startsWith(QStringLiteral("//")), qPrintable(path));
}

void TestRecordFile::dataFolderIsMadeAtTheFirstSave_data()
{
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<mode_t>("umask");
    // An empty dataHome column stands for the temporary folder itself, which exists, so that the
    // save has just the "pendrix" folder to make. The other rows name folders that are not there
    // yet.
    QTest::newRow("data home exists") << QString() << mode_t(022);
    QTest::newRow("data home and its parent missing, umask 027") << QStringLiteral("new/share") << mode_t(027);
    QTest::newRow("umask 077") << QStringLiteral("private") << mode_t(077);
}

void TestRecordFile::dataFolderIsMadeAtTheFirstSave()
{
    QFETCH(QString, dataHome);
    QFETCH(mode_t, umask);
    QTemporaryDir home;
    const QString base = dataHome.isEmpty() ? home.path() : home.filePath(dataHome);
    const QString folder = base + QStringLiteral("/pendrix");
    const DataHome data(QFile::encodeName(base));
    // The column's variable hides the function of the same name, hence the "::". The call returns
    // the previous mask, and the guard below restores it even when a check fails, because the mask
    // belongs to the whole process.
    const mode_t oldMask = ::umask(umask);
    const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
    GameFixture game;
    // Set before the first load, so that the load and the close look in the data folder and the
    // folder beside the executable stays empty.
    RecordPlace = rpDataFolder;
    game.show();
    // Reading a record that is not there yet makes nothing.
    LoadIniFile();
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/pendrix")));

    QVERIFY(Form_Main->close());
    QCOMPARE(readFile(folder + QStringLiteral("/Pendrix.ini")), FreshRecord);
    // Exactly one entry: neither a lock file nor a temporary file outlives the save.
    QCOMPARE(entries(folder), QStringList{"Pendrix.ini"});
    // Nothing beside the executable.
    QCOMPARE(entries(game.dir.path()), QStringList());
    // Every folder made has the user's default permissions.
    for (QString made = folder; made != home.path(); made = QFileInfo(made).path()) {
        // The walk goes up from the pendrix folder and stops before the temporary folder, which
        // QTemporaryDir made with its own permissions. With "new/share" it looks at pendrix, share
        // and new.
        struct stat st{};
        QVERIFY(::stat(QFile::encodeName(made).constData(), &st) == 0);
        // Mask 022 gives 0755, 027 gives 0750 and 077 gives 0700. Comparing under 07777 also shows
        // a stray set-ID or sticky bit.
        QCOMPARE(st.st_mode & 07777, 0777 & ~umask);
    }

    // The next run reads it back from there, and saves a better record over it.
    BestCount = 0;
    LoadIniFile();
    QCOMPARE(BestCount, 0);
    BestCount = 12;
    SaveIniFile();
    // Cleared so that the 12 checked below can come from the file alone.
    BestCount = 0;
    LoadIniFile();
    QCOMPARE(BestCount, 12);
}

void TestRecordFile::dataFolderThatCannotBeMadeFailsTheSave_data()
{
    QTest::addColumn<QString>("plainFile");
    QTest::addColumn<QString>("dataHome");
    // Two depths of the same failure: in the first row the path is blocked above the data home, in
    // the second at the game's own folder.
    QTest::newRow("data home's parent is a regular file") << QStringLiteral("file") << QStringLiteral("file/share");
    QTest::newRow("the game's folder is a regular file") << QStringLiteral("share/pendrix") << QStringLiteral("share");
}

void TestRecordFile::dataFolderThatCannotBeMadeFailsTheSave()
{
    QFETCH(QString, plainFile);
    QFETCH(QString, dataHome);
    QTemporaryDir home;
    // Makes the folder that will hold the plain file: nothing new for "file", and "share" for
    // "share/pendrix". The blocking file is then the sole reason why the save fails.
    QVERIFY(QDir(home.path()).mkpath(QFileInfo(home.filePath(plainFile)).path()));
    writeFile(home.filePath(plainFile), "x");
    const DataHome data(QFile::encodeName(home.filePath(dataHome)));
    GameFixture game;
    RecordPlace = rpDataFolder;
    game.show();
    const QString record = home.filePath(dataHome) + QStringLiteral("/pendrix/Pendrix.ini");

    // close() gives false when the window refuses to close. The failed save must keep the game
    // open, so that the player is told and can try again.
    QVERIFY(!Form_Main->close());
    QCOMPARE(game.errorBoxes, QStringList{QStringLiteral("Pendrix|") + record + QStringLiteral(" に書き込めません.")});
    QVERIFY(Form_Main->isVisible());
    // The file in the way is the user's own and must not be replaced by a folder.
    QCOMPARE(readFile(home.filePath(plainFile)), QByteArray("x"));
}

void TestRecordFile::loadReadsTheIntegerRule_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("best");
    QTest::newRow("37") << QByteArray("37") << 37;
    // The whole value has to be a number. One foreign character makes it 0, so "12x" does not read
    // as 12.
    QTest::newRow("letters") << QByteArray("abc") << 0;
    QTest::newRow("digits then a letter") << QByteArray("12x") << 0;
    QTest::newRow("lone minus") << QByteArray("-") << 0;
    QTest::newRow("lone dollar") << QByteArray("$") << 0;
    QTest::newRow("0x without digits") << QByteArray("0x") << 0;
    // One more than the largest 32-bit integer, 2147483647. It gives 0 and neither wraps round nor
    // stops at the limit.
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    // The read takes off the blanks around a value, but not those inside quotation marks.
    QTest::newRow("tab is not skipped") << QByteArray("\"\t42\"") << 0;
    // A minus sign goes with decimal digits; put before a hexadecimal number it makes the value
    // unreadable.
    QTest::newRow("sign before hex") << QByteArray("-$1F") << 0;
    QTest::newRow("hex beyond 32 bits") << QByteArray("$100000000") << 0;
    QTest::newRow("0x1f") << QByteArray("0x1f") << 31;
    QTest::newRow("0X1F") << QByteArray("0X1F") << 31;
    QTest::newRow("$1F") << QByteArray("$1F") << 31;
    QTest::newRow("x1F") << QByteArray("x1F") << 31;
    QTest::newRow("+7") << QByteArray("+7") << 7;
    QTest::newRow("-3") << QByteArray("-3") << -3;
    // Hexadecimal digits fill the 32 bits as they stand, so eight F's are -1 in two's complement.
    // Decimal input has no such wrap, and a ninth hexadecimal digit, as in $100000000, gives 0.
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
    // The section and key are written here as [BEST] and times, unlike the [Best] and Times of a
    // save, so every row also tests that names are matched without regard to case.
    writeFile(game.recordPath(), "[Head]\r\nName=Pendrix Ini File\r\n[BEST]\r\ntimes=" + value + "\r\n");
    // No row expects 99, so a load that left BestCount untouched would fail, including in the rows
    // that expect 0.
    BestCount = 99;
    LoadIniFile();
    QCOMPARE(BestCount, best);
}

void TestRecordFile::storedRecordReadsAsAPersonReadsIt_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("best");
    QTest::addColumn<QByteArray>("after");
    // The same bytes that a save adds when the head is missing, so rows can use it both as a head
    // already in order and as the text added at the end.
    const QByteArray head = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n";
    // As Windows' profile read gives it: blanks around the value and one pair of quotation marks
    // around it are no part of it. A value that reads as the record is left as it is.
    QTest::newRow("a space after the number") << record("37 ") << 37 << record("37 ");
    QTest::newRow("tabs and spaces around it") << record("\t 37 \t") << 37 << record("\t 37 \t");
    QTest::newRow("blanks around the equals sign")
        << QByteArray(head + "[Best]\r\nTimes = 37\r\n") << 37 << QByteArray(head + "[Best]\r\nTimes = 37\r\n");
    QTest::newRow("double quotation marks") << record("\"37\"") << 37 << record("\"37\"");
    QTest::newRow("single quotation marks") << record("'37'") << 37 << record("'37'");
    // The blank here is inside the marks and so stays part of the value, but the integer rule
    // skips leading spaces. The last row has a tab in the same place, which the rule does not
    // skip, and reads as 0.
    QTest::newRow("a space inside quotation marks") << record("\" 37\"") << 37 << record("\" 37\"");
    QTest::newRow("a NUL after the number") << record(raw("37\x00")) << 37 << record(raw("37\x00"));
    QTest::newRow("hexadecimal") << record("0x25") << 37 << record("0x25");
    QTest::newRow("the name as a person writes it")
        << QByteArray("[head]\r\nname = \"Pendrix Ini File\" \r\nVERSION=1.01\r\n[Best]\r\nTimes=37\r\n") << 37
        << QByteArray("[head]\r\nname = \"Pendrix Ini File\" \r\nVERSION=1.01\r\n[Best]\r\nTimes=37\r\n");
    // A lone CR ends a line as CR LF and LF do; a line the save adds ends as the file's lines do.
    QTest::newRow("CR-only record") << QByteArray("[Head]\rName=Pendrix Ini File\rVersion=1.01\r[Best]\rTimes=37\r")
                                    << 37 << QByteArray("[Head]\rName=Pendrix Ini File\rVersion=1.01\r[Best]\rTimes=37\r");
    QTest::newRow("LF-only record") << QByteArray("[Head]\nName=Pendrix Ini File\nVersion=1.01\n[Best]\nTimes=37\n")
                                    << 37 << QByteArray("[Head]\nName=Pendrix Ini File\nVersion=1.01\n[Best]\nTimes=37\n");
    // The last line has no end of its own. The save gives it a CR before it adds the head, and the
    // added lines end in CR too, since the file's lines do.
    QTest::newRow("CR-only lines, the head missing")
        << QByteArray("[Best]\rTimes=37\r[Z]\rq=1") << 37
        << QByteArray("[Best]\rTimes=37\r[Z]\rq=1\r[Head]\rName=Pendrix Ini File\rVersion=1.01\r");
    // Windows' profile functions read and write a file with this mark as UTF-16.
    QTest::newRow("UTF-16 with its byte-order mark")
        << utf16(QStringLiteral("[Best]\r\nTimes=37\r\n; 記録\r\n")) << 37
        << utf16(QStringLiteral("[Best]\r\nTimes=37\r\n; 記録\r\n") + QString::fromLatin1(head));
    // The added head has to be encoded in the file's own byte order; utf16 builds the expected
    // bytes with one mark at the start and none before the added part.
    QTest::newRow("UTF-16, big-endian")
        << utf16(QStringLiteral("[Best]\r\nTimes=37\r\n"), QSysInfo::BigEndian) << 37
        << utf16(QStringLiteral("[Best]\r\nTimes=37\r\n") + QString::fromLatin1(head), QSysInfo::BigEndian);
    // The odd byte at the end is half a code unit. It must neither spoil the reading of the text
    // before it nor be lost.
    QTest::newRow("UTF-16 cut short by a byte")
        << utf16(QString::fromLatin1(record("37"))) + 'x' << 37 << utf16(QString::fromLatin1(record("37"))) + 'x';
    // Not a number to anyone: the value shows no record, and the save keeps it as it was.
    QTest::newRow("a NUL between the digits") << record(raw("3\x00" "7")) << 0 << record(raw("3\x00" "7"));
    // The run has no record either, so the save has nothing better to offer and keeps the bytes.
    // With a record of its own it would replace them, as saveKeepsTheBetterOfStoredAndOwnRecord
    // shows.
    QTest::newRow("letters") << record("abc") << 0 << record("abc");
    QTest::newRow("a tab inside quotation marks") << record("\"\t37\"") << 0 << record("\"\t37\"");
}

void TestRecordFile::storedRecordReadsAsAPersonReadsIt()
{
    QFETCH(QByteArray, before);
    QFETCH(int, best);
    QFETCH(QByteArray, after);
    GameFixture game;
    writeFile(game.recordPath(), before);
    // A value no row expects, so the comparison after the load proves that the load set it.
    BestCount = 99;
    LoadIniFile();
    QCOMPARE(BestCount, best);
    SaveIniFile();
    QCOMPARE(readFile(game.recordPath()), after);
    // Reads the record a second time, after the save, to show that the written bytes still mean
    // the same number.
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
    // With no record to merge, a first close writes the head and a [Best] section in full, which
    // is the shared FreshRecord.
    QCOMPARE(readFile(game.recordPath()), FreshRecord);
}

void TestRecordFile::closeDuringAPauseSavesThenPlaysNothingMore_data()
{
    QTest::addColumn<bool>("queued");
    // X11's close request waits in Qt's queue like a click; a Wayland compositor's reaches the
    // window at once, and the window holds it until the chain has ended.
    QTest::newRow("queued as input") << true;
    QTest::newRow("handed to the window") << false;
}

// The close box, and a bet clicked after it, both during the pause after a pick: the close comes
// once the chain has ended, and the game it ends plays nothing more.
void TestRecordFile::closeDuringAPauseSavesThenPlaysNothingMore()
{
    QFETCH(bool, queued);
    GameFixture game;
    game.show();
    // Places a bet, so that the game waits for a card and the pick below starts the chain with its
    // pauses.
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    QWindow *window = Form_Main->windowHandle();
    // The injected events enter at the window, so the button's centre has to be given in the main
    // window's coordinates.
    const QPointF bet = Form_Sub->BB_Bets[0]->mapTo(Form_Main, Form_Sub->BB_Bets[0]->rect().center());
    // The hook runs inside the game's chain, while the click on the card is still being handled.
    // It acts at the pause after the pick and lets the shuffle's pause pass.
    game.clock.onPause = [&](uint32_t ms) {
        if (ms != ResultPause)
            return;
        if (queued)
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
        else
            window->close();
        // The buttons argument is the state after the event: the left button is down at the press
        // and up at the release. The asynchronous delivery leaves both waiting in the queue behind
        // the close.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, bet, window->mapToGlobal(bet), type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                Qt::LeftButton, type);
        }
    };
    // A CardKind of 0 is a losing card. If card 0 is not one, card 1 is taken to be, which holds
    // as long as a deal has a single winning card. A miss goes straight back to betting, with no
    // question about doubling in between.
    const int cross = Form_Main->CardKind[0] == 0 ? 0 : 1;
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(cross));
    QCOMPARE(GameMode, gmSelectBet);
    // Delivers the events queued during the pause, and then whatever their handlers posted in
    // turn.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(readFile(game.recordPath()), FreshRecord);
    QVERIFY(!Form_Main->isVisible());
    // The bet was not placed: no shuffle's pause followed.
    QVERIFY(game.clock.pauses == (std::vector<uint32_t>{ShufflePause, ResultPause}));
    // A placed bet would have moved the game on to choosing a card.
    QCOMPARE(GameMode, gmSelectBet);
}

// SIGTERM, SIGHUP, SIGINT or the session's end reach the game in any pause: it saves at once, and
// then ends at once rather than playing the rest of its chain.
void TestRecordFile::signalDuringAPauseEndsTheGameAtItsSave()
{
    GameFixture game;
    game.show();
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    // Starting values that no good outcome gives, so a hook that was not called shows up in the
    // comparisons at the end.
    QByteArray savedWhenEnded = "<not ended>";
    int status = -1;
    // Takes the place of the process's end. Reading the file inside the hook proves that the save
    // was complete before the game ended, which a read after the click could not show.
    game.app->endProcessHook = [&](int code) {
        status = code;
        savedWhenEnded = readFile(game.recordPath());
    };
    // Ends the session from within the chain, where a signal would find it.
    game.clock.onPause = [](uint32_t ms) {
        if (ms == ResultPause)
            Application->EndSession();
    };
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(0));
    QCOMPARE(savedWhenEnded, FreshRecord);
    QCOMPARE(status, 0);
}

void TestRecordFile::saveKeepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray head = "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n";
    const QByteArray best = "[Best]\r\nTimes=12\r\n";
    // Names match whatever their case and keep the spelling they had; just the values change.
    // Version is not there, so it joins the existing [HEAD] section and no second one is made.
    QTest::newRow("names in another case are replaced")
        << QByteArray("[HEAD]\r\nNAME=old\r\n[best]\r\nTIMES=50\r\n")
        << QByteArray("[HEAD]\r\nNAME=Pendrix Ini File\r\nVersion=1.01\r\n[best]\r\nTIMES=12\r\n");
    QTest::newRow("other sections and lines are kept")
        << QByteArray("; note\r\n[Other]\r\nA=1\r\n\r\n[Head]\r\nName=x\r\nVersion=0\r\nExtra=keep\r\n"
                      "[Best]\r\nTimes=30\r\n[Tail]\r\nZ=9\r\n")
        << QByteArray("; note\r\n[Other]\r\nA=1\r\n\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"
                      "Extra=keep\r\n[Best]\r\nTimes=12\r\n[Tail]\r\nZ=9\r\n");
    // The key goes after the section's last line with content and before the blank line, so the
    // gap in front of [Z] stays where it was.
    QTest::newRow("a missing key goes to the end of its section")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n[Best]\r\nOther=1\r\n\r\n[Z]\r\n")
        << QByteArray(head + "[Best]\r\nOther=1\r\nTimes=12\r\n\r\n[Z]\r\n");
    QTest::newRow("a missing section goes to the end of the file")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n") << QByteArray(head + best);
    // "k=v" is first given a line end; otherwise the new [Best] header would run on from it and be
    // no header.
    QTest::newRow("no final newline")
        << QByteArray("[Head]\r\nName=a\r\nVersion=b\r\n[X]\r\nk=v") << QByteArray(head + "[X]\r\nk=v\r\n" + best);
    QTest::newRow("LF-only lines")
        << QByteArray("[Head]\nName=a\n[Best]\nTimes=99\n[Z]\nq=1\n")
        << QByteArray("[Head]\nName=Pendrix Ini File\nVersion=1.01\n[Best]\nTimes=12\n[Z]\nq=1\n");
    // A lone CR before an LF would read as one line end, and the blank line after would be lost.
    QTest::newRow("CR lines, a key added before a blank LF line")
        << QByteArray("[Head]\rName=a\n\n[Best]\rTimes=99\r")
        << QByteArray("[Head]\rName=Pendrix Ini File\nVersion=1.01\r\n\n[Best]\rTimes=12\r");
    // The replaced line had no end and gets none: the new value stops where the file did.
    QTest::newRow("CR-only lines, the last without its end")
        << QByteArray("[Head]\rName=a\r[Best]\rTimes=99")
        << QByteArray("[Head]\rName=Pendrix Ini File\rVersion=1.01\r[Best]\rTimes=12");
    // The mark stands directly before "[Head]" and must not hide it. If it did, the save would add
    // a second head at the end.
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Head]\r\nName=a\r\n") << QByteArray("\xEF\xBB\xBF" + head + best);
    QTest::newRow("NUL bytes")
        << raw("[Head]\r\nBin=\x00\x01\x02\r\nName=a\r\n[Best]\r\nTimes=99\r\n")
        << raw("[Head]\r\nBin=\x00\x01\x02\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=12\r\n");
    // Far longer than the 2047 characters that a read returns, so it shows that a save carries
    // lines over whole and does not rebuild them from values it has read.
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
    // Lower than any count in the rows, such as 99, 50 or 30, so the merge with the stored record
    // lets 12 through in each of them.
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
    // 5000 digits are cut to 2047 characters, the most that a Windows profile read fits into a
    // 2048-character buffer with its closing NUL. The lower-case names also have to find [S] and
    // K.
    QCOMPARE(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QString(2047, QLatin1Char('7')));
    // A key that is not there gives the caller's default.
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("none"), QStringLiteral("d")), QStringLiteral("d"));
}

void TestRecordFile::failedSaveShowsTheErrorAndKeepsTheWindowOpen_data()
{
    QTest::addColumn<InTheWay>("inTheWay");
    QTest::newRow("the record's folder is a regular file") << InTheWay::FileAsFolder;
    QTest::newRow("a folder stands where the record should be") << InTheWay::Folder;
    // Opened as a file, a FIFO would wait for a writer: at start-up and again at the close.
    QTest::newRow("a FIFO stands where the record should be") << InTheWay::Fifo;
}

void TestRecordFile::failedSaveShowsTheErrorAndKeepsTheWindowOpen()
{
    QFETCH(InTheWay, inTheWay);
    GameFixture game;
    const QString folder = putInTheWay(inTheWay, game.dir);
    // Replaces the folder the fixture chose. In the FileAsFolder case it is a path that cannot
    // exist, in the others the fixture's own folder again.
    AppPath = folder;
    BestCount = 99;
    LoadIniFile();
    // A record that cannot be read counts as none, so the 99 is cleared to 0 and the game starts
    // without an error box.
    QCOMPARE(BestCount, 0);
    game.show();
    const QString expected = QStringLiteral("Pendrix|") + folder + QStringLiteral("Pendrix.ini に書き込めません.");

    QVERIFY(!Form_Main->close());
    QCOMPARE(game.errorBoxes, QStringList{expected});
    QVERIFY(Form_Main->isVisible());
    // Still playable, and the next close tries again.
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    // The bet was accepted, so the refused close left the game in working order.
    QCOMPARE(GameMode, gmSelectCard);
    QVERIFY(!Form_Main->close());
    // The second close failed with a box of its own: the error is not shown once and then
    // swallowed.
    QCOMPARE(game.errorBoxes.size(), 2);
    // The failed saves must give their lock up as well, or the next one would find it held.
    QVERIFY(!QFile::exists(folder + QStringLiteral("Pendrix.ini.lock")));
}

void TestRecordFile::errorBoxIsCriticalWithOneButton()
{
    GameFixture game;
    // Without the hook the application shows its real message box, which is what this test looks
    // at.
    game.app->errorBoxHook = nullptr;
    QString seen;
    // Has to be scheduled before the exception is thrown. The box runs its own event loop inside
    // runHandler, and the timer fires in that loop, while the box is up.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        // Closes the box, which lets runHandler return.
        box->accept();
    });
    // As an event handler would: the exception leaves it and reaches the application object.
    runHandler([] { throw Exception(QStringLiteral("/x/Pendrix.ini に書き込めません")); });
    QCOMPARE(seen, QStringLiteral("Pendrix|/x/Pendrix.ini に書き込めません."));
    // The first text gained a full stop on its way to the box. A text that ends in a dot or a
    // comma is passed on as it is.
    QCOMPARE(TApplication::errorText(QStringLiteral("ends in a dot.")), QStringLiteral("ends in a dot."));
    QCOMPARE(TApplication::errorText(QStringLiteral("ends in a comma,")), QStringLiteral("ends in a comma,"));
}

void TestRecordFile::readOnlyRecordIsRefusedEvenForRootWhereItMustChange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("best");
    QTest::addColumn<bool>("mustChange");
    QTest::newRow("holds what the close writes") << record("12") << 12 << false;
    // Key and section names in lower case, LF line ends and 0x0C for 12 all mean what the close
    // would write, so there is nothing to change.
    QTest::newRow("holds it in its own spelling") << QByteArray("[head]\nname=Pendrix Ini File\nversion=1.01\n[best]\ntimes= 0x0C\n")
                                                 << 12 << false;
    // -5 and 0 both mean "no record", so neither is better than the other and the stored bytes may
    // stay.
    QTest::newRow("holds no record, as the run has none") << record("-5") << 0 << false;
    QTest::newRow("a new record") << record("12") << 9 << true;
    // The count already matches, but the head has to be added, and that alone makes it a write.
    QTest::newRow("a key missing") << QByteArray("[Best]\r\nTimes=4\r\n") << 4 << true;
}

// The mode bits as the save reads them: even root may not write a record without a write bit, yet
// a close that has nothing new to write writes nothing and cannot fail.
void TestRecordFile::readOnlyRecordIsRefusedEvenForRootWhereItMustChange()
{
    QFETCH(QByteArray, before);
    QFETCH(int, best);
    QFETCH(bool, mustChange);
    GameFixture game;
    writeFile(game.recordPath(), before);
    QFile::setPermissions(game.recordPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    LoadIniFile();
    // Stands in for what the run achieved after the load: 9 plays against a stored 12, for
    // example, is a better record that has to be written.
    BestCount = best;
    game.show();
    // The close succeeds exactly when nothing must change. Trying to write regardless would fail
    // the first three rows.
    QCOMPARE(Form_Main->close(), !mustChange);
    QCOMPARE(game.errorBoxes.size(), mustChange ? 1 : 0);
    QCOMPARE(readFile(game.recordPath()), before);
    QCOMPARE(entries(game.dir.path()), QStringList{"Pendrix.ini"});
}

void TestRecordFile::recordOfZeroOrLessShowsNoneAndKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("0") << QByteArray("0");
    QTest::newRow("-5") << QByteArray("-5");
    QTest::newRow("$FFFFFFFF, which reads as -1") << QByteArray("$FFFFFFFF");
    QTest::newRow("the lowest") << QByteArray("-2147483648");
}

void TestRecordFile::recordOfZeroOrLessShowsNoneAndKeepsItsBytes()
{
    QFETCH(QByteArray, stored);
    GameFixture game;
    writeFile(game.recordPath(), record(stored));
    LoadIniFile();
    game.show();
    Form_Sub->ShowInfo();
    // LoadIniFile passes a negative count on, as the integer rule's test expects -3 for "-3", so
    // it is the display that has to turn it into 0.
    QCOMPARE(Form_Sub->Lbl_Times->Caption(), QStringLiteral("Times   0/  0"));
    QVERIFY(Form_Main->close());
    QCOMPARE(readFile(game.recordPath()), record(stored));
}

void TestRecordFile::recordTooLargeIsReadAtItsStartAndNeverRewritten_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("own");
    QTest::addColumn<bool>("saved");
    // A line of the start that runs past what a record can be is no line of it: "Times=12" of 1234.
    const qsizetype cutAt = TIniFile::MaxRecordSize - qsizetype(sizeof "Times=12" - 1);
    // "[Best]", its line end and "Pad=" take 12 bytes and the closing line end 2, hence the 14:
    // padded is exactly cutAt bytes long. The 8 bytes left below the limit hold "Times=12", and
    // the "34" falls beyond it.
    const QByteArray padded = "[Best]\r\nPad=" + QByteArray(cutAt - 14, 'p') + "\r\n";
    QTest::newRow("a record: the close has nothing to write") << record("37") << 37 << 37 << true;
    // The stored 37 is read from the start of the file, but a file beyond the limit cannot be
    // rewritten whole from what was read, so the save throws and the bytes stay.
    QTest::newRow("a record: a better one is refused") << record("37") << 37 << 12 << false;
    // Taking the cut line at face value would give a record of 12. It reads as 0, and the save,
    // which would have to add a proper key, is refused.
    QTest::newRow("a key cut at the limit") << padded + "Times=1234\r\n" << 0 << 0 << false;
}

void TestRecordFile::recordTooLargeIsReadAtItsStartAndNeverRewritten()
{
    QFETCH(QByteArray, start);
    QFETCH(int, read);
    QFETCH(int, own);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    // Sparse: quick to make, and the disk holds only its start.
    constexpr qint64 Size = 64 * 1024 * 1024;
    writeFile(path, start);
    // Growing the file fills it with zero bytes after the start.
    QVERIFY(QFile::resize(path, Size));
    const int code = inChild([&] {
        // ru_maxrss is a peak, so the difference shows how far the load and save pushed memory use
        // above what the child began with. Reading the 64 MiB file whole would go far past the 8
        // MiB allowed.
        rusage before = {};
        getrusage(RUSAGE_SELF, &before);
        BestCount = 99;
        LoadIniFile();
        // Returns a code of its own, since a Qt Test check in the child would not reach the
        // parent's result.
        if (BestCount != read)
            return 4;
        BestCount = own;
        const int saveOutcome = saveCode();
        rusage after = {};
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in KiB: no more than a few MiB for a file of any size.
        return after.ru_maxrss - before.ru_maxrss > 8 * 1024 ? 5 : saveOutcome;
    });
    QCOMPARE(code, saved ? 0 : 3);
    QCOMPARE(QFileInfo(path).size(), Size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Size and start together show that the file was neither cut to the limit nor given a new
    // beginning.
    QCOMPARE(file.read(start.size()), start);
    QCOMPARE(entries(dir.path()), QStringList{"Pendrix.ini"});
}

void TestRecordFile::symlinkedRecordIsWrittenThroughToItsTarget()
{
    GameFixture game;
    // The target is in another folder, so a save that put its new file beside the link would leave
    // the target as it was and show up here.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("real.ini"));
    writeFile(target, "[Best]\r\nTimes=4\r\n");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFile::link(target, game.recordPath()));
    BestCount = 3;
    SaveIniFile();
    // Renaming a new file over the link would have turned it into a regular file.
    QVERIFY(QFileInfo(game.recordPath()).isSymLink());
    QCOMPARE(readFile(target), QByteArray("[Best]\r\nTimes=3\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
    // Qt reports the current user's rights next to the owner's. The User flags depend on who runs
    // the test, so they are masked out and the owner, group and other bits remain.
    const auto modeBits = QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(modeBits, QFile::ReadOwner | QFile::WriteOwner);
}

void TestRecordFile::saveCutOffMidWriteLeavesTheOldBytes_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("linked");
    // The disk "fills" at 4 KiB.
    QTest::newRow("temporary file") << 8192 << false;
    QTest::newRow("in place, already past the limit") << 8192 << true;
    // The file is 4040 plus 54 bytes long, 4094, and so just below the limit. The 80-digit value
    // in place of "4" adds 79 bytes and takes it to 4173, so the write fails part of the way
    // through.
    QTest::newRow("in place, growing across the limit") << 4040 << true;
}

void TestRecordFile::saveCutOffMidWriteLeavesTheOldBytes()
{
    QFETCH(int, padding);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    const QByteArray before = "[Head]\r\nName=Pendrix Ini File\r\nPad=" + QByteArray(padding, 'p') + "\r\n[Best]\r\nTimes=4\r\n";
    writeFile(path, before);
    // Guards the arithmetic of the "growing" row: if the fixed text got longer, the file would
    // start past the limit and the row would test the other case again.
    QVERIFY(before.size() < 4096 || padding > 4096);
    // A second name for the same file forces the save to write in place, since a new file renamed
    // over one name would part it from the other.
    if (linked)
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    const int code = inChild([&] {
        // Sets the soft and the hard limit. An unprivileged process cannot raise the hard one
        // again, so this has to happen in a child.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Going over the limit raises SIGXFSZ, which kills the process by default. Ignored, it
        // lets the write fail with an error, as it would on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        try {
            TIniFile(path).WriteString(QStringLiteral("Best"), QStringLiteral("Times"), QString(80, QLatin1Char('3')));
        } catch (const Exception &) {
            return 3;
        }
        return 0;
    });
    QCOMPARE(code, 3);
    // The old bytes must be back in full, in place as well, where part of the new text may already
    // have been written over them.
    QCOMPARE(readFile(path), before);
    if (linked)
        QCOMPARE(readFile(link), before);
    QCOMPARE(entries(dir.path()), linked ? QStringList({"Pendrix.ini", "link.ini"}) : QStringList{"Pendrix.ini"});
}

void TestRecordFile::folderWithoutRoomForATemporaryFileIsWrittenInPlace()
{
    GameFixture game;
    writeFile(game.recordPath(), "[Best]\r\nTimes=40\r\n");
    // An immutable folder takes no new file, yet the file in it stays writable, even for root.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), game.dir.path()}) != 0)
        QSKIP("chattr +i is not permitted here");
    // Nor does it take the lock file, and the save goes ahead without it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Pendrix\\.ini\\.lock: the lock cannot be created; writing without it$")));
    BestCount = 9;
    // The outcome is stored and checked further down, because the folder has to lose its immutable
    // flag first. A check that returned here would leave a folder that QTemporaryDir cannot
    // remove.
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

void TestRecordFile::saveKeepsOwnerGroupModeAndLinks_data()
{
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("asUser");  // -1: root
    QTest::addColumn<int>("asGroup");
    QTest::addColumn<bool>("saved");
    QTest::newRow("root's own record") << 0 << 0 << 0644 << false << -1 << -1 << true;
    QTest::newRow("another user's record, saved by root") << 65534 << 65534 << 0664 << false << -1 << -1 << true;
    QTest::newRow("set-group-ID bit, saved by root") << 4242 << 4242 << 02660 << false << -1 << -1 << true;
    QTest::newRow("hard link, saved by root") << 0 << 0 << 0644 << true << -1 << -1 << true;
    QTest::newRow("another user's hard link, saved by root") << 4242 << 4242 << 0640 << true << -1 << -1 << true;
    // A file made anew by user 4343 would belong to 4343, and an ordinary user cannot give it to
    // 4242. Group write permission lets the existing file be written, and its owner has to stay.
    QTest::newRow("group member, not the owner") << 4242 << 4242 << 0664 << false << 4343 << 4242 << true;
    // The mirror case: the user owns the file but cannot give a new one to group 4343, of which it
    // is not a member.
    QTest::newRow("owner, group the user is not in") << 4242 << 4343 << 0644 << false << 4242 << 4242 << true;
    QTest::newRow("hard link, group member") << 4242 << 4242 << 0660 << true << 4343 << 4242 << true;
    // Mode 0644 gives others no write permission. The open folder would allow the file to be
    // replaced by a new one, but the save must respect the record's own bits and refuse.
    QTest::newRow("another user's record, no write for us") << 4242 << 4242 << 0644 << false << 4343 << 4343 << false;
}

void TestRecordFile::saveKeepsOwnerGroupModeAndLinks()
{
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(bool, linked);
    QFETCH(int, asUser);
    QFETCH(int, asGroup);
    QFETCH(bool, saved);
    if (geteuid() != 0)
        QSKIP("needs root to hand files to other users");
    QTemporaryDir dir;
    // Anyone may make files here: only the record's owner stands in the way.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    const QByteArray before = record("50");
    writeFile(path, before);
    const QByteArray file = QFile::encodeName(path);
    QVERIFY(::chown(file.constData(), uid_t(owner), gid_t(group)) == 0);
    // Comes after chown, which can clear the set-ID bits; the other way round, the 02660 row might
    // not start with the mode it names.
    QVERIFY(::chmod(file.constData(), mode_t(mode)) == 0);
    if (linked)
        QVERIFY(::link(file.constData(), QFile::encodeName(link).constData()) == 0);
    // The inode number from before the save, to compare with the one after it.
    struct stat old = {};
    QVERIFY(::stat(file.constData(), &old) == 0);

    AppPath = dir.path() + QLatin1Char('/');
    // Giving up root cannot be undone, so it takes place in a child. The parent stays root and can
    // inspect the result.
    const int code = inChild([&] {
        if (asUser >= 0) {
            const gid_t groups[] = {gid_t(asGroup)};
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (setgroups(1, groups) != 0 || setgid(gid_t(asGroup)) != 0 || setuid(uid_t(asUser)) != 0)
                return 5;
            // A parent of the temporary folder may be closed to other users. That says nothing
            // about the save, so code 4 makes the test skip instead of fail.
            if (::access(QFile::encodeName(dir.path()).constData(), W_OK | X_OK) != 0)
                return 4;
        }
        BestCount = 7;
        return saveCode();
    });
    if (code == 4)
        QSKIP("the temporary folder is out of another user's reach");
    QCOMPARE(code, saved ? 0 : 3);

    struct stat now = {};
    QVERIFY(::stat(file.constData(), &now) == 0);
    QCOMPARE(now.st_uid, uid_t(owner));
    QCOMPARE(now.st_gid, gid_t(group));
    QCOMPARE(int(now.st_mode & 07777), mode);
    QCOMPARE(readFile(path), saved ? record("7") : before);
    if (linked) {
        // The same inode and a link count of 2 prove that the file was written in place. A
        // replacement would have a new inode and leave the old bytes under link.ini.
        QCOMPARE(now.st_ino, old.st_ino);
        QCOMPARE(int(now.st_nlink), 2);
        QCOMPARE(readFile(link), readFile(path));
    }
    QCOMPARE(entries(dir.path()), linked ? QStringList({"Pendrix.ini", "link.ini"}) : QStringList{"Pendrix.ini"});
}

void TestRecordFile::saveKeepsTheBetterOfStoredAndOwnRecord_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("best");
    QTest::addColumn<QByteArray>("onDisk"); // the value on the disk after the save
    QTest::newRow("fewer plays stored") << 30 << QByteArray("Times=12") << 12 << QByteArray("12");
    QTest::newRow("more plays stored") << 12 << QByteArray("Times=30") << 12 << QByteArray("12");
    // 0 means "no record", not a record of zero plays, so it must not beat the stored 30 although
    // it is the smaller number.
    QTest::newRow("a record stored, none of our own") << 0 << QByteArray("Times=30") << 30 << QByteArray("30");
    QTest::newRow("the same record") << 12 << QByteArray("Times=12") << 12 << QByteArray("12");
    QTest::newRow("zero stored") << 12 << QByteArray("Times=0") << 12 << QByteArray("12");
    QTest::newRow("negative stored") << 12 << QByteArray("Times=-3") << 12 << QByteArray("12");
    QTest::newRow("unreadable stored") << 12 << QByteArray("Times=abc") << 12 << QByteArray("12");
    QTest::newRow("no key stored") << 12 << QByteArray("Other=1") << 12 << QByteArray("12");
    QTest::newRow("neither has a record") << 0 << QByteArray("Times=0") << 0 << QByteArray("0");
    // Read as 10, which is what the save would write: its bytes stay.
    QTest::newRow("hexadecimal stored") << 12 << QByteArray("Times=$A") << 10 << QByteArray("$A");
    QTest::newRow("our own is negative, which is no record") << -5 << QByteArray("Times=12") << 12 << QByteArray("12");
}

void TestRecordFile::saveKeepsTheBetterOfStoredAndOwnRecord()
{
    QFETCH(int, own);
    QFETCH(QByteArray, stored);
    QFETCH(int, best);
    QFETCH(QByteArray, onDisk);
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    writeFile(dir.filePath(QStringLiteral("Pendrix.ini")), "[Best]\r\n" + stored + "\r\n[Z]\r\nq=1\r\n");
    BestCount = own;
    SaveIniFile();
    // The save also works backwards: a better stored count is taken into BestCount, so the run
    // goes on with what is on the disk.
    QCOMPARE(BestCount, best);
    // A stored "Times=" line is itself replaced or kept. Any other line, such as "Other=1", has to
    // stay in front of the Times key that the save adds to the section.
    const QByteArray key = stored.startsWith("Times=") ? QByteArray() : stored + "\r\n";
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))),
             "[Best]\r\n" + key + "Times=" + onDisk + "\r\n[Z]\r\nq=1\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n");
}

/** Plays from a bet to a hit and takes the stake: holding ClearCoins then clears the game. */
static void clearGameAt(int plays)
{
    Coins = ClearCoins;
    // The play that follows is counted as well, so 23 asked for starts at 22 and ends as a record
    // of 23.
    PlayCount = plays - 1;
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    int circle = 0;
    // Skips the losing cards, whose kind is 0. The loop has no bound of its own and relies on the
    // deal holding a winning card.
    while (Form_Main->CardKind[circle] == 0)
        ++circle;
    const TRect &card = Form_Main->CardRect[circle];
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, QPoint(card.Left + 5, card.Top + 5));
    QCOMPARE(GameMode, gmDoubleBet);
    // Declining to double pays the stake out, and that is the step at which the coins are checked
    // and the game is cleared.
    QTest::mouseClick(Form_Sub->BB_No, Qt::LeftButton);
}

void TestRecordFile::newRecordReachesTheDiskAtGameClear_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("runRecord");
    QTest::addColumn<QByteArray>("onDisk");
    // Each clear takes 23 plays.
    QTest::newRow("first clear, no file yet") << QByteArray() << 0 << record("23");
    QTest::newRow("fewer plays than the record") << record("30") << 30 << record("23");
    QTest::newRow("a better record stored by another run stays") << record("12") << 30 << record("12");
    // A stored count of 0 or less is no record: the first clear replaces it.
    QTest::newRow("-5 stored") << record("-5") << -5 << record("23");
    QTest::newRow("$FFFFFFFF stored, which reads as -1") << record("$FFFFFFFF") << -1 << record("23");
    // A save would have added the [Head] section even with the count unchanged, so identical bytes
    // prove that none took place.
    QTest::newRow("more plays than the record: no save")
        << QByteArray("[Best]\nTimes=20\n") << 20 << QByteArray("[Best]\nTimes=20\n");
}

void TestRecordFile::newRecordReachesTheDiskAtGameClear()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, runRecord);
    QFETCH(QByteArray, onDisk);
    GameFixture game;
    if (!stored.isEmpty())
        writeFile(game.recordPath(), stored);
    BestCount = runRecord;
    game.show();
    // A value that no row expects, in case the pause at the game's end is never reached.
    QByteArray duringTheClear = "<not seen>";
    // Reads the file during the pause at the game's end. The new record must be on the disk by
    // then, without waiting for the window to be closed.
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == GameEndPause)
            duringTheClear = readFile(game.recordPath());
    };
    clearGameAt(23);
    QCOMPARE(duringTheClear, onDisk);
    QVERIFY(game.errorBoxes.isEmpty());
    QCOMPARE(GameMode, gmSelectBet);
    QCOMPARE(PlayCount, 0);
    // The lock is held just for the save, not for as long as the game runs.
    QVERIFY(!QFile::exists(game.recordPath() + QStringLiteral(".lock")));
}

void TestRecordFile::failedSaveAtGameClearShowsTheErrorAndTheGameGoesOn()
{
    GameFixture game;
    const QString folder = game.dir.filePath(QStringLiteral("plain-file")) + QLatin1Char('/');
    // chopped(1) takes the slash off again to name the regular file that blocks the folder.
    writeFile(folder.chopped(1), "x");
    AppPath = folder;
    game.show();
    std::vector<uint32_t> pausesAfterTheBox;
    // Notes the pauses from the moment the error box has been shown, to prove that the chain went
    // on after the failed save.
    game.clock.onPause = [&](uint32_t ms) {
        if (!game.errorBoxes.isEmpty())
            pausesAfterTheBox.push_back(ms);
    };
    clearGameAt(23);
    QCOMPARE(game.errorBoxes,
             QStringList{QStringLiteral("Pendrix|") + folder + QStringLiteral("Pendrix.ini に書き込めません.")});
    // "GameClear!" keeps its pause, and a new game begins with the record kept for the run.
    QCOMPARE(pausesAfterTheBox, std::vector<uint32_t>{GameEndPause});
    QCOMPARE(GameMode, gmSelectBet);
    QCOMPARE(Coins, 10);
    // The record lives on in memory although it did not reach the disk, so a later save can still
    // write it.
    QCOMPARE(BestCount, 23);
}

void TestRecordFile::saveTakesOverTheLockOfAnEndedRun()
{
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    const QString lockName = dir.filePath(QStringLiteral("Pendrix.ini.lock"));
    // A run that ends while it holds the lock leaves the lock file behind.
    QCOMPARE(inChild([&] {
        // Allocated and not deleted on purpose: the destructor of a local QLockFile would remove
        // the file as the function returns. The child then exits with the lock still in place.
        auto *held = new QLockFile(lockName);
        return held->tryLock() ? 0 : 1;
    }),
             0);
    QVERIFY(QFile::exists(lockName));
    // Makes a warning fail the test. The lock has to be taken over, not passed by with the message
    // that the save writes without it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    BestCount = 12;
    SaveIniFile();
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), record("12"));
    QCOMPARE(entries(dir.path()), QStringList{"Pendrix.ini"});
}

void TestRecordFile::saveGoesAheadWhenTheLockIsHeldAndSaysSo()
{
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    QLockFile held(dir.filePath(QStringLiteral("Pendrix.ini.lock")));
    QVERIFY(held.tryLock());
    // The process that holds the lock is the test itself, so its own id is expected in the
    // warning. ignoreMessage also fails the test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Pendrix\\.ini\\.lock: the lock is held by process %1 \\(.*\\); writing without it$")
                                                              .arg(QCoreApplication::applicationPid())));
    BestCount = 12;
    SaveIniFile();
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), record("12"));
    // The holder's lock is left to the holder.
    QVERIFY(held.isLocked());
    QVERIFY(QFile::exists(held.fileName()));
    held.unlock();
    QCOMPARE(entries(dir.path()), QStringList{"Pendrix.ini"});
}

void TestRecordFile::saveTakesOverALockFileThatNamesNoProcess_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no number") << QByteArray("Pendrix\n");
    // QLockFile writes the process id on the first line, then the application and the host. Here
    // the first line is empty and the others are plausible.
    QTest::newRow("no process id") << QByteArray("\nPendrix\nhost\n");
}

void TestRecordFile::saveTakesOverALockFileThatNamesNoProcess()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    // Made 5 s ago: by its age alone it would pass for a live lock for another 25 s.
    const QString lock = dir.filePath(QStringLiteral("Pendrix.ini.lock"));
    writeFile(lock, content);
    QFile aged(lock);
    // Qt sets a file's time through an open file, hence the open before it.
    QVERIFY(aged.open(QIODevice::ReadWrite)
            && aged.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    aged.close();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    BestCount = 12;
    SaveIniFile();
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), record("12"));
    // Taken, so it went with the lock.
    QCOMPARE(entries(dir.path()), QStringList{"Pendrix.ini"});
}

void TestRecordFile::folderInPlaceOfTheLockIsNamedAndLeftAlone()
{
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    const QString folder = dir.filePath(QStringLiteral("Pendrix.ini.lock"));
    QVERIFY(QDir().mkdir(folder));
    // Gives the folder something to lose: a save that cleared its way by force would take this
    // file with it.
    writeFile(folder + QStringLiteral("/kept"), "x");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "Pendrix\\.ini\\.lock: a folder, not a lock file, is in the way; writing without the lock$")));
    BestCount = 12;
    SaveIniFile();
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), record("12"));
    QCOMPARE(readFile(folder + QStringLiteral("/kept")), QByteArray("x"));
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
    startGame(game, copyOfTheGame(dir));
    ::kill(pid_t(game.processId()), signal);
    QVERIFY(game.waitForFinished(10000));
    // A signal left to its default action would end the game as a crash, so this shows that a
    // handler ran for the row's signal.
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Pendrix.ini"))), FreshRecord);
}

void TestRecordFile::failedSaveOnTerminationIsReportedAndTheProgramEnds_data()
{
    QTest::addColumn<InTheWay>("inTheWay");
    // FileAsFolder has no row here, because the record's folder also holds the executable and so
    // has to be a real folder.
    QTest::newRow("a folder") << InTheWay::Folder;
    QTest::newRow("a FIFO") << InTheWay::Fifo;
}

void TestRecordFile::failedSaveOnTerminationIsReportedAndTheProgramEnds()
{
    QFETCH(InTheWay, inTheWay);
    QTemporaryDir dir;
    // In place before the start, so the game also has to come up with an unreadable record, and
    // with the FIFO without hanging on it.
    putInTheWay(inTheWay, dir);
    QProcess game;
    startGame(game, copyOfTheGame(dir));
    game.terminate();
    // Nobody is there to answer an error box during a termination. One that waited for a click
    // would run into this limit.
    QVERIFY(game.waitForFinished(10000));
    // The exit code tells the caller that the record was not saved; a clean save ends with 0.
    QCOMPARE(game.exitCode(), 1);
    QVERIFY(QString::fromUtf8(game.readAllStandardError()).contains(QStringLiteral("Pendrix.ini に書き込めません.")));
    QCOMPARE(entries(dir.path()), QStringList({"Pendrix", "Pendrix.ini"}));
}

void TestRecordFile::twoRunsKeepTheBetterRecordInEitherOrder_data()
{
    QTest::addColumn<QByteArray>("firstReads");
    QTest::addColumn<bool>("firstClosesFirst");
    // Both orders matter. The run that closes last could overwrite the better record with what it
    // read at its start.
    for (bool firstClosesFirst : {true, false}) {
        const char *order = firstClosesFirst ? "first run closes first" : "first run closes last";
        QTest::addRow("worse record, %s", order) << QByteArray("30") << firstClosesFirst;
        QTest::addRow("no record, %s", order) << QByteArray() << firstClosesFirst;
        QTest::addRow("unreadable record, %s", order) << QByteArray("abc") << firstClosesFirst;
    }
}

void TestRecordFile::twoRunsKeepTheBetterRecordInEitherOrder()
{
    QFETCH(QByteArray, firstReads);
    QFETCH(bool, firstClosesFirst);
    QTemporaryDir dir;
    const QString exe = copyOfTheGame(dir);
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    // A null array means that no file exists when the first run starts, which differs from a file
    // with an unreadable value.
    if (!firstReads.isNull())
        writeFile(path, record(firstReads));
    QProcess first;
    startGame(first, exe);
    // Meanwhile a game is cleared in 12 plays and saved; the second run starts with that record.
    writeFile(path, record("12"));
    QProcess second;
    startGame(second, exe);

    // The first run knows 30 or nothing while the disk holds 12, so each close has to read the
    // file again before it writes.
    closeGame(firstClosesFirst ? first : second);
    QCOMPARE(readFile(path), record("12"));
    closeGame(firstClosesFirst ? second : first);
    QCOMPARE(readFile(path), record("12"));
    QCOMPARE(entries(dir.path()), QStringList({"Pendrix", "Pendrix.ini"}));
}

void TestRecordFile::closesAtTheSameMomentKeepTheBetterRecord()
{
    QTemporaryDir dir;
    AppPath = dir.path() + QLatin1Char('/');
    const QString path = dir.filePath(QStringLiteral("Pendrix.ini"));
    for (int round = 0; round < 50; ++round) {
        // Rounds vary which run holds the better record, what the other holds and what is stored.
        const int better = round % 2;
        // The three remainders change independently, so eight rounds cover every combination:
        // either run better, the other with 0 or 30, and 50 stored or no file. Fifty rounds give a
        // race several chances to show.
        const int32_t worse = round % 4 < 2 ? 0 : 30;
        if (round % 8 < 4)
            writeFile(path, record("50"));
        else
            QFile::remove(path);
        // The pipe is a starting signal. Both children block on reading it, and nothing is ever
        // written to it.
        int start[2];
        QVERIFY(::pipe(start) == 0);
        pid_t runs[2];
        for (int run = 0; run < 2; ++run) {
            runs[run] = fork();
            // The child closes its copy of the write end first. A pipe reports its end when the
            // last write end is closed, so a copy left open would keep the child waiting for
            // itself.
            if (runs[run] == 0) {
                ::close(start[1]);
                char byte;
                // Both wake when the parent closes its end.
                [[maybe_unused]] const auto got = ::read(start[0], &byte, 1);
                BestCount = run == better ? 12 : worse;
                // Leaves through _exit so that the child neither goes on with the parent's loop
                // nor removes the temporary folder.
                _exit(saveCode());
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        for (pid_t run : runs) {
            int status = 0;
            waitpid(run, &status, 0);
            // Each save must succeed by itself: the run that comes second waits its turn or
            // merges, and is not refused.
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QVERIFY2(readFile(path) == record("12"),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(readFile(path)))));
        // Checked in every round, so a lock or temporary file left by a collision is caught in the
        // round that made it.
        QCOMPARE(entries(dir.path()), QStringList{"Pendrix.ini"});
    }
}

QTEST_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
