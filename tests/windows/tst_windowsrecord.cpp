// SPDX-License-Identifier: MIT
// The record file on Windows: paths as Windows spells them, the read-only attribute, hard links
// counted by Windows, names outside the code page, and bytes written exactly (no text mode).
#include "GameFixture.h"
#include "RecordFixture.h"
#include "Unit_File.h"
#include "platform/base/Errors.h"
#include "platform/windows/WindowsApi.h"
#include "platform/record/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <string>


namespace {

// Turns a Qt path into the UTF-16 string that the W calls take, so names outside the code page
// survive. A caller may pass c_str() of the result straight to a call, because the temporary lives
// until that full expression ends.
std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

/** The folder as the game sees it: Windows' separators, ending in one. */
QString nativeFolder(const QString &folder)
{
    // The separator is added unconditionally, so the folder must come without one at its end.
    return QDir::toNativeSeparators(folder) + QLatin1Char('\\');
}

} // namespace

// Each test works in a temporary folder of its own or only on path strings. Those that change the
// read-only attribute put it back before their checks, since a failing check returns from the test
// at once.
class TestWindowsRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appPathIsTheExecutablesFolder_data();
    void appPathIsTheExecutablesFolder();
    void exeNameIsTheFullWindowsPath();
    void recordIsWrittenAndReadByteForByte_data();
    void recordIsWrittenAndReadByteForByte();
    void hardLinkedRecordIsWrittenInPlace_data();
    void hardLinkedRecordIsWrittenInPlace();
    void readOnlyAttributeIsRefused();
    void readOnlyRecordThatHoldsTheCloseLetsItClose();
    void failedSaveShowsTheWindowsPath();
};

void TestWindowsRecord::appPathIsTheExecutablesFolder_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("path");
    QTest::newRow("drive root") << QStringLiteral("C:\\Pendrix.exe") << QStringLiteral("C:\\");
    QTest::newRow("Japanese folder") << QStringLiteral("Z:\\tmp\\ゲーム\\Pendrix.exe") << QStringLiteral("Z:\\tmp\\ゲーム\\");
    QTest::newRow("network share") << QStringLiteral("\\\\host\\games\\Pendrix.exe") << QStringLiteral("\\\\host\\games\\");
    // Without a backslash after the colon the path is relative to the current folder of drive D.
    // The result must stay "D:", because "D:\" would name the root instead.
    QTest::newRow("drive-relative") << QStringLiteral("D:Pendrix.exe") << QStringLiteral("D:");
    QTest::newRow("Qt's separators") << QStringLiteral("C:/Games/Pendrix.exe") << QStringLiteral("C:/Games/");
}

void TestWindowsRecord::appPathIsTheExecutablesFolder()
{
    QFETCH(QString, exe);
    QFETCH(QString, path);
    verifyAppPath(exe, path);
}

void TestWindowsRecord::exeNameIsTheFullWindowsPath()
{
    // No setExeName here, so the name is the one the application object finds for itself.
    const TApplication app;
    const QString exe = app.ExeName();
    // The size is tested first, so the two index reads stay inside the string.
    QVERIFY2(exe.size() > 3 && exe[1] == QLatin1Char(':') && exe[2] == QLatin1Char('\\'), qPrintable(exe));
    QVERIFY2(!exe.contains(QLatin1Char('/')), qPrintable(exe));
    QVERIFY2(exe.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive), qPrintable(exe));
    QCOMPARE(ExtractFilePath(exe), nativeFolder(QCoreApplication::applicationDirPath()));
}

void TestWindowsRecord::recordIsWrittenAndReadByteForByte_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain folder") << QString();
    // Outside the ANSI code page: the narrow file calls cannot name it.
    QTest::newRow("Japanese folder") << QStringLiteral("ゲーム");
}

void TestWindowsRecord::recordIsWrittenAndReadByteForByte()
{
    QFETCH(QString, folder);
    GameFixture game;
    // For the plain row mkpath is given ".", which already exists and counts as success.
    QVERIFY(QDir(game.dir.path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QString where = folder.isEmpty() ? game.dir.path() : game.dir.filePath(folder);
    AppPath = nativeFolder(where);
    BestCount = 7;
    SaveIniFile();
    QCOMPARE(readFile(where + QStringLiteral("/Pendrix.ini")), record("7"));
    // Cleared so that the 7 compared below can only have come from the file.
    BestCount = 0;
    LoadIniFile();
    QCOMPARE(BestCount, 7);
    QVERIFY(!QFile::exists(where + QStringLiteral("/Pendrix.ini.lock")));
}

void TestWindowsRecord::hardLinkedRecordIsWrittenInPlace_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("best");
    // The new value makes the file one byte longer, "4" becoming "12". In the next row it becomes
    // three bytes shorter, "1234" becoming "3".
    QTest::newRow("longer record") << QString() << QByteArray("[Best]\r\nTimes=4\r\n") << 12;
    QTest::newRow("shorter record") << QString() << QByteArray("; kept\r\n[Head]\r\nName=old\r\n[Best]\r\nTimes=1234\r\n") << 3;
    QTest::newRow("Japanese folder") << QStringLiteral("ゲーム") << QByteArray("[Best]\r\nTimes=4\r\n") << 2;
}

void TestWindowsRecord::hardLinkedRecordIsWrittenInPlace()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, before);
    QFETCH(int, best);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QString where = folder.isEmpty() ? dir.path() : dir.filePath(folder);
    const QString path = where + QStringLiteral("/Pendrix.ini");
    const QString link = where + QStringLiteral("/link.ini");
    writeFile(path, before);
    // The new name comes first and the existing file second, so the record must be written before
    // this. From here on a save that replaced the file under one name would leave the old text
    // under the other.
    QVERIFY(CreateHardLinkW(wide(link).c_str(), wide(path).c_str(), nullptr));

    TIniFile ini(QDir::toNativeSeparators(path));
    ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), best);
    const QByteArray after = readFile(path);
    QVERIFY2(after.contains("Times=" + QByteArray::number(best) + "\r\n"), after.constData());
    // Text mode would turn the "\n" of each "\r\n" into another "\r\n" and so leave "\r\r\n".
    QVERIFY2(!after.contains("\r\r"), after.constData());
    // All that stood before the value's line must be unchanged. In the shorter record that is the
    // comment, the Head section and the "[Best]" line.
    QVERIFY(after.startsWith(before.left(before.indexOf("Times="))));
    // Both names still show one file.
    QCOMPARE(readFile(link), after);
    // Hidden and system files are listed too, so a leftover helper file cannot escape the
    // comparison. The sort goes by character code, which puts the capital P before the small l.
    QStringList names = QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    QCOMPARE(names, QStringList({"Pendrix.ini", "link.ini"}));
}

void TestWindowsRecord::readOnlyAttributeIsRefused()
{
    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Pendrix.ini")));
    const QByteArray before = "[Best]\r\nTimes=4\r\n";
    writeFile(path, before);
    QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    QString message;
    try {
        TIniFile(path).WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), 3);
    } catch (const Exception &error) {
        // If nothing is thrown, the message stays empty and the comparison below fails.
        message = error.Message();
    }
    // Made writable again before the checks, so that the temporary folder can be removed even when
    // one of them fails.
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    QCOMPARE(message, path + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(path), before);
}

// A close with nothing new to write writes nothing, so the attribute is never in its way.
void TestWindowsRecord::readOnlyRecordThatHoldsTheCloseLetsItClose()
{
    GameFixture game;
    AppPath = nativeFolder(game.dir.path());
    const QString path = game.dir.filePath(QStringLiteral("Pendrix.ini"));
    writeFile(path, record("7"));
    QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    // Loading first gives the game the record's own 7, so the close finds nothing new to write.
    LoadIniFile();
    game.show();
    // The result is kept and checked only after the attribute is cleared.
    const bool closed = Form_Main->close();
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    QVERIFY(closed);
    QVERIFY(game.errorBoxes.isEmpty());
    QCOMPARE(readFile(path), record("7"));
}

void TestWindowsRecord::failedSaveShowsTheWindowsPath()
{
    GameFixture game;
    // A folder stands where the record should be.
    QVERIFY(QDir(game.dir.path()).mkdir(QStringLiteral("Pendrix.ini")));
    // AppPath must end in a separator, because the file name is joined directly to it, here and in
    // the expected message.
    AppPath = QDir::toNativeSeparators(game.dir.path()) + QLatin1Char('\\');
    game.show();
    // A failed save refuses the close: close() returns false and the window stays visible.
    QVERIFY(!Form_Main->close());
    // An entry holds the box's title and text with a bar between them. The whole list is compared,
    // so a second box would fail the test as well.
    QCOMPARE(game.errorBoxes, QStringList{QStringLiteral("Pendrix|") + AppPath + QStringLiteral("Pendrix.ini に書き込めません.")});
    QVERIFY(!game.errorBoxes.value(0).contains(QLatin1Char('/')));
    QVERIFY(Form_Main->isVisible());
}

// The tests that show the game's window need a full application object, which this main creates
// before running them.
QTEST_MAIN(TestWindowsRecord)
#include "tst_windowsrecord.moc"
