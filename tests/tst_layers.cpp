// SPDX-License-Identifier: MIT
// The game units (the files directly in src/) reach Qt and the system only through the platform
// layer: they include the game's own headers, platform/ and the uic forms, Qt's text types and the
// standard library; of Qt they use QString, QStringLiteral, QChar, QLatin1Char, Q_OBJECT, and
// QObject and QWidget pointers passed through. Never the event loop, timers, threads, clocks,
// signals and slots, the environment, or any other Qt name; and they ask no condition of the
// platform (#ifdef _WIN32, __EMSCRIPTEN__, Q_OS_...), only of the game's own build options.
// The platform layer's rooms (src/platform/<room>/) use only the rooms src/platform/CMakeLists.txt
// lets them, which the compiler enforces for a plain include; this finds the ways round it (a
// relative path, a Qt module's folder, an include through a macro) and files outside any room.
// docs/architecture.md gives the reasons.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

/** One line that reaches past the platform layer. */
struct Finding
{
    int line;
    QString what;
};

/** The text with its comments blanked out (line ends kept); with strings too when asked. */
QString blanked(const QString &text, bool strings)
{
    QString out = text;
    enum { Code, LineComment, BlockComment, String, Char } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        const auto blank = [&](qsizetype at) {
            if (out[at] != QLatin1Char('\n'))
                out[at] = QLatin1Char(' ');
        };
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = LineComment;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = BlockComment;
            else if (c == QLatin1Char('"'))
                state = String;
            else if (c == QLatin1Char('\''))
                state = Char;
            if (state == LineComment || state == BlockComment)
                blank(i);
            break;
        case LineComment:
            if (c == QLatin1Char('\n'))
                state = Code;
            blank(i);
            break;
        case BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                blank(i);
                blank(++i);
                state = Code;
            } else {
                blank(i);
            }
            break;
        case String:
        case Char:
            if (c == QLatin1Char('\\')) {
                if (strings) {
                    blank(i);
                    blank(i + 1);
                }
                ++i;
            } else if (c == (state == String ? QLatin1Char('"') : QLatin1Char('\''))) {
                state = Code;
            } else if (strings) {
                blank(i);
            }
            break;
        }
    }
    return out;
}

/** What an include brings in that the platform layer should have, or an empty string. */
QString pastThePlatform(QChar bracket, const QString &header, const QSet<QString> &ownHeaders)
{
    if (bracket == QLatin1Char('"'))
        return ownHeaders.contains(header) ? QString() : header;
    static const QSet<QString> qtText = {QStringLiteral("QString"), QStringLiteral("QChar")};
    // Threads and clocks are the platform layer's too.
    static const QSet<QString> systemStd = {
        QStringLiteral("thread"), QStringLiteral("future"), QStringLiteral("mutex"), QStringLiteral("shared_mutex"),
        QStringLiteral("condition_variable"), QStringLiteral("atomic"), QStringLiteral("stop_token"),
        QStringLiteral("semaphore"), QStringLiteral("latch"), QStringLiteral("barrier"), QStringLiteral("chrono"),
        QStringLiteral("ctime"), QStringLiteral("csignal")};
    if (qtText.contains(header) || header.startsWith(QLatin1String("boost/multiprecision/")))
        return QString();
    static const QRegularExpression standard(QStringLiteral("^[a-z_]+$"));
    if (standard.match(header).hasMatch() && !systemStd.contains(header))
        return QString();
    return header;
}

/**
 * The headers a game unit may include in quotes: the game's own, the uic forms and the platform
 * layer's, as they are in the tree (so "unistd.h" in quotes is not taken for one of them).
 */
QSet<QString> ownHeaders(const QDir &src)
{
    QSet<QString> own;
    for (const QString &unit : src.entryList({QStringLiteral("*.h")}, QDir::Files))
        own << unit;
    const QDir res(src.filePath(QStringLiteral("../res")));
    for (const QString &form : res.entryList({QStringLiteral("*.ui")}, QDir::Files))
        own << QStringLiteral("ui_") + form.chopped(3) + QStringLiteral(".h");
    for (QDirIterator it(src.filePath(QStringLiteral("platform")), {QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        own << src.relativeFilePath(it.next());
    return own;
}

const QRegularExpression &includeLine()
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    return include;
}

/** The directive each line belongs to ("include", "ifdef", ...), with a backslash's continuation; empty for code. */
QStringList directiveOfEachLine(const QStringList &lines)
{
    static const QRegularExpression directive(QStringLiteral("^\\s*#\\s*(\\w*)"));
    QStringList directives;
    QString continued;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = directive.match(line);
        const QString current = !continued.isNull() ? continued : m.hasMatch() ? m.captured(1) : QString();
        directives << current;
        continued = !current.isNull() && line.trimmed().endsWith(QLatin1Char('\\')) ? current : QString();
    }
    return directives;
}

/** An include whose header is a macro's, which no reading of the text can follow. */
bool includesThroughAMacro(const QString &line)
{
    static const QRegularExpression directive(QStringLiteral("^\\s*#\\s*include\\s*([^\\s])"));
    const QRegularExpressionMatch m = directive.match(line);
    return m.hasMatch() && m.captured(1) != QLatin1String("<") && m.captured(1) != QLatin1String("\"");
}

/** Every line of a game unit's text that reaches past the platform layer. */
QList<Finding> layerFindings(const QString &text, const QSet<QString> &ownHeaders)
{
    QList<Finding> findings;
    const QRegularExpression &include = includeLine();
    const QStringList lines = blanked(text, false).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = include.match(lines[n]);
        if (m.hasMatch()) {
            const QString header = pastThePlatform(m.captured(1).at(0), m.captured(2), ownHeaders);
            if (!header.isEmpty())
                findings.append({int(n + 1), QStringLiteral("includes %1").arg(header)});
        } else if (includesThroughAMacro(lines[n])) {
            findings.append({int(n + 1), QStringLiteral("includes through a macro")});
        }
    }

    static const QSet<QString> qtAllowed = {QStringLiteral("QString"), QStringLiteral("QStringLiteral"),
                                            QStringLiteral("QChar"), QStringLiteral("QLatin1Char"),
                                            QStringLiteral("Q_OBJECT")};
    // Passed through as a pointer (a handler's Sender, a constructor's parent), never looked into.
    static const QSet<QString> passedThrough = {QStringLiteral("QObject"), QStringLiteral("QWidget")};
    // The event loop, signals and slots, the environment and threads, by any spelling.
    static const QSet<QString> never = {
        QStringLiteral("processEvents"), QStringLiteral("exec"), QStringLiteral("connect"),
        QStringLiteral("disconnect"), QStringLiteral("emit"), QStringLiteral("signals"), QStringLiteral("slots"),
        QStringLiteral("startTimer"), QStringLiteral("killTimer"), QStringLiteral("installEventFilter"),
        QStringLiteral("sendEvent"), QStringLiteral("postEvent"), QStringLiteral("getenv"), QStringLiteral("secure_getenv"),
        QStringLiteral("qgetenv"), QStringLiteral("qputenv"), QStringLiteral("qunsetenv"), QStringLiteral("setenv"),
        QStringLiteral("putenv"), QStringLiteral("unsetenv"), QStringLiteral("environ"), QStringLiteral("thread"),
        QStringLiteral("jthread"), QStringLiteral("this_thread"), QStringLiteral("async"), QStringLiteral("chrono"),
        QStringLiteral("steady_clock"), QStringLiteral("system_clock"), QStringLiteral("high_resolution_clock"),
        QStringLiteral("mutex"), QStringLiteral("atomic"), QStringLiteral("sleep"), QStringLiteral("usleep"),
        QStringLiteral("nanosleep"), QStringLiteral("clock_gettime"), QStringLiteral("gettimeofday")};
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*\\b"));
    // Qt's classes and functions, and its namespace of values (Qt::WindowStaysOnTopHint).
    static const QRegularExpression qtName(QStringLiteral("^(Qt|Q[A-Z_]\\w*|q[A-Z]\\w*|qApp)$"));
    static const QRegularExpression pointer(QStringLiteral("^\\s*\\*"));
    // The directives that ask a condition; a game unit's ask only of its own build options (PENDRIX_...).
    static const QSet<QString> conditions = {QStringLiteral("if"), QStringLiteral("ifdef"), QStringLiteral("ifndef"),
                                             QStringLiteral("elif"), QStringLiteral("elifdef"),
                                             QStringLiteral("elifndef")};
    static const QRegularExpression directiveName(QStringLiteral("^\\s*#\\s*\\w*"));
    const QStringList code = blanked(text, true).split(QLatin1Char('\n'));
    const QStringList directives = directiveOfEachLine(code);
    for (qsizetype n = 0; n < code.size(); ++n) {
        if (directives[n] == QLatin1String("include"))
            continue;
        const bool condition = conditions.contains(directives[n]);
        const QString line = QString(code[n]).remove(directiveName);
        for (const QRegularExpressionMatch &m : identifier.globalMatch(line)) {
            const QString name = m.captured();
            if (condition) {
                if (name != QLatin1String("defined") && !name.startsWith(QLatin1String("PENDRIX_")))
                    findings.append({int(n + 1), QStringLiteral("tests %1").arg(name)});
                continue;
            }
            const bool qt = qtName.match(name).hasMatch();
            if (qt && qtAllowed.contains(name))
                continue;
            if (passedThrough.contains(name) && pointer.match(code[n].mid(m.capturedEnd())).hasMatch())
                continue;
            if (qt || never.contains(name))
                findings.append({int(n + 1), QStringLiteral("uses %1").arg(name)});
        }
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) { return a.line < b.line; });
    return findings;
}

/** A room of the platform layer as the build declares it: the rooms and Qt modules it uses. */
struct Room
{
    QStringList uses;
    QStringList qt;
};
using Rooms = QMap<QString, Room>;

/** The rooms file the build writes, one line a room: "name: room room | Module Module". */
Rooms readRooms(const QString &text)
{
    Rooms rooms;
    static const QRegularExpression line(QStringLiteral("^(\\w+):([^|]*)\\|(.*)$"));
    for (const QString &entry : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(entry);
        if (m.hasMatch())
            rooms.insert(m.captured(1), {m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts),
                                         m.captured(3).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
    }
    return rooms;
}

/** The room, the rooms it uses, theirs in turn, and every Qt module any of them names. */
void reach(const Rooms &rooms, const QString &room, QSet<QString> &reached, QSet<QString> &modules)
{
    if (reached.contains(room) || !rooms.contains(room))
        return;
    reached << room;
    for (const QString &module : rooms[room].qt)
        modules << module;
    for (const QString &used : rooms[room].uses)
        reach(rooms, used, reached, modules);
}

/** The Qt module a header names by its folder (QtGui/QImage, QtGui/private/..., qpa/...), or empty. */
QString qtModuleOf(const QString &header)
{
    static const QRegularExpression folder(QStringLiteral("^Qt(\\w+)/(private/)?"));
    const QRegularExpressionMatch m = folder.match(header);
    if (m.hasMatch())
        return m.captured(1) + (m.capturedLength(2) > 0 ? QStringLiteral("Private") : QString());
    return header.startsWith(QLatin1String("qpa/")) ? QStringLiteral("GuiPrivate") : QString();
}

/** Every include in a file of the given room that reaches a room or a Qt module the room does not use. */
QList<Finding> roomFindings(const QString &room, const QString &text, const Rooms &rooms)
{
    QSet<QString> reached;
    QSet<QString> modules;
    reach(rooms, room, reached, modules);
    QList<Finding> findings;
    const QStringList lines = blanked(text, false).split(QLatin1Char('\n'));
    static const QRegularExpression platformHeader(QStringLiteral("^platform/(?:(\\w+)/)?[\\w.]+$"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int line = int(n + 1);
        if (includesThroughAMacro(lines[n])) {
            findings.append({line, QStringLiteral("includes through a macro, which the check cannot follow")});
            continue;
        }
        const QRegularExpressionMatch m = includeLine().match(lines[n]);
        if (!m.hasMatch())
            continue;
        const QString header = m.captured(2);
        const bool quoted = m.captured(1) == QLatin1String("\"");
        const QRegularExpressionMatch inPlatform = platformHeader.match(header);
        const QString module = qtModuleOf(header);
        if (header.contains(QLatin1String(".."))) {
            findings.append({line, QStringLiteral("includes %1 by a relative path").arg(header)});
        } else if (inPlatform.hasMatch()) {
            const QString included = inPlatform.captured(1);
            if (included.isEmpty() || !rooms.contains(included))
                findings.append({line, QStringLiteral("includes %1, which is in no room").arg(header)});
            else if (!reached.contains(included))
                findings.append({line, QStringLiteral("includes %1, from the room %2, which %3 does not use")
                                           .arg(header, included, room)});
        } else if (quoted && header.endsWith(QLatin1String(".h"))) {
            findings.append({line, QStringLiteral("includes %1, from outside the platform layer").arg(header)});
        } else if (!module.isEmpty() && !modules.contains(module)) {
            findings.append({line, QStringLiteral("includes %1, from Qt %2, which %3 does not use")
                                       .arg(header, module, room)});
        }
    }
    return findings;
}

QString describe(const QString &file, const QList<Finding> &findings, const QString &why)
{
    QStringList lines;
    for (const Finding &f : findings)
        lines << QStringLiteral("%1:%2: %3%4").arg(file).arg(f.line).arg(f.what, why);
    return lines.join(QLatin1Char('\n'));
}

QString readSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reachesPastThePlatformAreFound_data();
    void reachesPastThePlatformAreFound();
    void gameUnitsUseOnlyThePlatformLayer();
    void includesPastTheirRoomsAreFound_data();
    void includesPastTheirRoomsAreFound();
    void platformFilesStayInTheirRooms();
};

void TestLayers::reachesPastThePlatformAreFound_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");

    QTest::newRow("the game's own includes") << "#include \"Fom_Sub.h\"\n#include \"platform/record/IniFile.h\"\n"
                                                "#include \"ui_Fom_Main.h\"\n#include <QString>\n#include <array>\n"
                                                "#include <boost/multiprecision/cpp_bin_float.hpp>\n"
                                             << "";
    QTest::newRow("a Qt header") << "#include \"Unit_Variable.h\"\n#include <QTimer>\n" << "2:includes QTimer";
    QTest::newRow("a system header") << "#include <unistd.h>\n" << "1:includes unistd.h";
    QTest::newRow("threads") << "#include <vector>\n#include <thread>\n" << "2:includes thread";
    QTest::newRow("a header from elsewhere") << "#include \"../tests/VirtualClock.h\"\n"
                                             << "1:includes ../tests/VirtualClock.h";
    QTest::newRow("a system header in quotes") << "#include \"unistd.h\"\nvoid f() { usleep(10); }\n"
                                               << "1:includes unistd.h 2:uses usleep";
    QTest::newRow("through a macro") << "#define CLOCK <chrono>\n#include CLOCK\n"
                                     << "1:uses chrono 2:includes through a macro";
    QTest::newRow("Qt's values") << "void f() { Form_Main->setWindowFlags(Qt::WindowStaysOnTopHint); }\n"
                                 << "1:uses Qt";
    QTest::newRow("clocks and threads of the standard library")
        << "auto t = std::chrono::steady_clock::now();\nstd::jthread worker([] {});\n"
        << "1:uses chrono 1:uses steady_clock 2:uses jthread";
    QTest::newRow("Qt's text types and pointers passed through")
        << "void TForm_Main::BB_BetClick(QObject *Sender)\n{\n    SetMessage(QStringLiteral(\"x\") + QChar(u'1'));\n}\n"
           "TForm_Sub::TForm_Sub(QWidget *parent) : TForm(parent) {}\n"
        << "";
    QTest::newRow("the event loop") << "void f()\n{\n    QCoreApplication::processEvents();\n}\n"
                                    << "3:uses QCoreApplication 3:uses processEvents";
    QTest::newRow("a timer") << "void f()\n{\n    QTimer::singleShot(10, [] {});\n}\n" << "3:uses QTimer";
    QTest::newRow("a widget of Qt's") << "QLabel *label = new QLabel(this);\n" << "1:uses QLabel 1:uses QLabel";
    QTest::newRow("a widget looked into") << "void f(QWidget *parent) { QWidget w; }\n" << "1:uses QWidget";
    QTest::newRow("signals and slots") << "connect(a, &A::b, this, &C::d);\nQ_EMIT changed();\n"
                                       << "1:uses connect 2:uses Q_EMIT";
    QTest::newRow("the environment")
        << "const char *home = getenv(\"HOME\");\nqEnvironmentVariable(\"X\");\nauto path = qgetenv(\"PATH\");\n"
        << "1:uses getenv 2:uses qEnvironmentVariable 3:uses qgetenv";
    QTest::newRow("a thread") << "std::thread worker([] {});\n" << "1:uses thread";
    QTest::newRow("what comments and strings say is not used")
        << "// QTimer would wake it\n/* processEvents\n   QThread */\nSetMessage(QStringLiteral(\"getenv QTimer\"));\n"
           "QChar key = '\"';\n"
        << "";
    QTest::newRow("a platform condition") << "#ifdef __EMSCRIPTEN__\nconst bool warm = f();\n#endif\n"
                                          << "1:tests __EMSCRIPTEN__";
    QTest::newRow("conditions on Qt's platforms and version")
        << "#if defined(Q_OS_WIN) || QT_VERSION >= 0x060500\n#elif defined _WIN32\n#endif\n"
        << "1:tests Q_OS_WIN 1:tests QT_VERSION 2:tests _WIN32";
    QTest::newRow("a condition continued on the next line")
        << "#  if defined(PENDRIX_RECORD_IN_DATA_FOLDER) \\\n    && defined(__linux__)\n#endif\n"
        << "2:tests __linux__";
    QTest::newRow("the game's own build options") << "#pragma once\n#ifdef PENDRIX_RECORD_IN_DATA_FOLDER\n#else\n#endif\n"
                                                  << "";
    QTest::newRow("a macro that names Qt") << "#define WAIT(ms) QThread::msleep(ms)\n" << "1:uses QThread";
}

void TestLayers::reachesPastThePlatformAreFound()
{
    QFETCH(QString, code);
    QFETCH(QString, found);
    const QSet<QString> own = {QStringLiteral("Fom_Sub.h"), QStringLiteral("Unit_Variable.h"),
                               QStringLiteral("ui_Fom_Main.h"), QStringLiteral("platform/record/IniFile.h")};
    QStringList seen;
    for (const Finding &f : layerFindings(code, own))
        seen << QStringLiteral("%1:%2").arg(f.line).arg(f.what);
    QCOMPARE(seen.join(QLatin1Char(' ')), found);
}

void TestLayers::gameUnitsUseOnlyThePlatformLayer()
{
    const QDir src(QStringLiteral(PENDRIX_SOURCE_DIR "/src"));
    const QStringList units = src.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
    QVERIFY2(units.contains(QStringLiteral("Fom_Main.cpp")), qPrintable(src.path()));
    const QSet<QString> own = ownHeaders(src);
    QStringList report;
    for (const QString &unit : units) {
        const QList<Finding> findings = layerFindings(readSource(src.filePath(unit)), own);
        if (!findings.isEmpty())
            report << describe(QStringLiteral("src/") + unit, findings, QStringLiteral(", which only the platform layer may"));
    }
    QVERIFY2(report.isEmpty(), qPrintable(QLatin1Char('\n') + report.join(QLatin1Char('\n'))));
}

void TestLayers::includesPastTheirRoomsAreFound_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");

    QTest::newRow("its own room, rooms below it, Qt and data")
        << "app"
        << "#include \"platform/app/Application.h\"\n#include \"platform/input/Keys.h\"\n"
           "#include \"platform/base/Errors.h\"\n#include <QApplication>\n#include <QtWidgets/QStyle>\n"
           "#include <windows.h>\n#include \"Pendrix.xpm\"\n"
        << "";
    QTest::newRow("a room above it, under a platform's condition")
        << "record" << "#include \"platform/base/Errors.h\"\n#ifdef Q_OS_WASM\n#include \"platform/browser/Browser.h\"\n#endif\n"
        << "3:includes platform/browser/Browser.h, from the room browser, which record does not use";
    QTest::newRow("a room beside it") << "record" << "#include \"platform/input/Keys.h\"\n"
                                      << "1:includes platform/input/Keys.h, from the room input, which record does not use";
    QTest::newRow("a room above it in angle brackets")
        << "input" << "#include <platform/app/Application.h>\n"
        << "1:includes platform/app/Application.h, from the room app, which input does not use";
    QTest::newRow("through a macro") << "base" << "#define ABOVE \"platform/app/Application.h\"\n#include ABOVE\n"
                                     << "2:includes through a macro, which the check cannot follow";
    QTest::newRow("by a relative path") << "base" << "#include \"../app/Application.h\"\n"
                                        << "1:includes ../app/Application.h by a relative path";
    QTest::newRow("a Qt module the room does not use, by its folder")
        << "record" << "#include <QtWidgets/QApplication>\n#include <QtGui/private/qhighdpiscaling_p.h>\n#include <QtCore/QFile>\n"
        << "1:includes QtWidgets/QApplication, from Qt Widgets, which record does not use "
           "2:includes QtGui/private/qhighdpiscaling_p.h, from Qt GuiPrivate, which record does not use";
    QTest::newRow("a game unit and a form")
        << "input" << "#include \"Unit_Variable.h\"\n#include \"ui_Fom_Main.h\"\n"
        << "1:includes Unit_Variable.h, from outside the platform layer "
           "2:includes ui_Fom_Main.h, from outside the platform layer";
    QTest::newRow("a file in no room") << "input" << "#include \"platform/Sound.h\"\n#include \"platform/audio/Sound.h\"\n"
                                       << "1:includes platform/Sound.h, which is in no room "
                                          "2:includes platform/audio/Sound.h, which is in no room";
    QTest::newRow("what a comment says is not included") << "base" << "// #include \"platform/input/Keys.h\"\n" << "";
}

void TestLayers::includesPastTheirRoomsAreFound()
{
    QFETCH(QString, room);
    QFETCH(QString, code);
    QFETCH(QString, found);
    const Rooms rooms = readRooms(QStringLiteral("base: | Core\nrecord: base | Core\ninput: base | Gui\n"
                                                 "browser: input record | Widgets\napp: input browser | Widgets\n"));
    QStringList seen;
    for (const Finding &f : roomFindings(room, code, rooms))
        seen << QStringLiteral("%1:%2").arg(f.line).arg(f.what);
    QCOMPARE(seen.join(QLatin1Char(' ')), found);
}

void TestLayers::platformFilesStayInTheirRooms()
{
    const Rooms rooms = readRooms(readSource(QStringLiteral(PENDRIX_ROOMS_FILE)));
    QVERIFY2(rooms.contains(QStringLiteral("base")) && rooms.contains(QStringLiteral("app")), PENDRIX_ROOMS_FILE);
    const QDir platform(QStringLiteral(PENDRIX_SOURCE_DIR "/src/platform"));
    QStringList report;
    for (const QString &file : platform.entryList(QDir::Files)) {
        if (file != QLatin1String("CMakeLists.txt"))
            report << QStringLiteral("src/platform/%1: in no room").arg(file);
    }
    for (const QString &room : platform.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!rooms.contains(room)) {
            report << QStringLiteral("src/platform/%1/: a room src/platform/CMakeLists.txt does not declare").arg(room);
            continue;
        }
        for (QDirIterator it(platform.filePath(room), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QList<Finding> findings = roomFindings(room, readSource(path), rooms);
            if (!findings.isEmpty())
                report << describe(QStringLiteral("src/platform/") + platform.relativeFilePath(path), findings, QString());
        }
    }
    QVERIFY2(report.isEmpty(), qPrintable(QLatin1Char('\n') + report.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
