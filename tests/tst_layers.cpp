// SPDX-License-Identifier: MIT
// The game units (the files directly in src/) reach Qt and the system only through the platform
// layer: they include the game's own headers, platform/ and the uic forms, Qt's text types and the
// standard library; of Qt they use QString, QStringLiteral, QChar, QLatin1Char, Q_OBJECT, and
// QObject and QWidget pointers passed through. Never the event loop, timers, threads, signals
// and slots, the environment, or any other Qt class; and they ask no condition of the platform
// (#ifdef _WIN32, __EMSCRIPTEN__, Q_OS_...), only of the game's own build options (PENDRIX_...).
// The platform layer's files include only files below them, in the order docs/architecture.md
// lists them, and no game unit. docs/architecture.md gives the reasons.
#include <QDir>
#include <QDirIterator>
#include <QFile>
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
QString pastThePlatform(QChar bracket, const QString &header)
{
    if (bracket == QLatin1Char('"')) {
        // The game's own units, the platform layer and the uic forms.
        static const QRegularExpression own(QStringLiteral("^(platform/[\\w/]+|ui_\\w+|\\w+)\\.h$"));
        return own.match(header).hasMatch() && !header.startsWith(QLatin1Char('Q')) ? QString() : header;
    }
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

/** Every line of a game unit's text that reaches past the platform layer. */
QList<Finding> layerFindings(const QString &text)
{
    QList<Finding> findings;
    const QRegularExpression &include = includeLine();
    const QStringList lines = blanked(text, false).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = include.match(lines[n]);
        if (m.hasMatch()) {
            const QString header = pastThePlatform(m.captured(1).at(0), m.captured(2));
            if (!header.isEmpty())
                findings.append({int(n + 1), QStringLiteral("includes %1").arg(header)});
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
        QStringLiteral("this_thread"), QStringLiteral("async")};
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*\\b"));
    static const QRegularExpression qtName(QStringLiteral("^(Q[A-Z_]\\w*|q[A-Z]\\w*|qApp)$"));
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

/**
 * Every include in a platform file (its stem, such as "Keys" or "profile/IniFile") of a platform
 * file that is not below it in order, and of anything outside the layer but Qt, the system and data.
 */
QList<Finding> orderFindings(const QString &stem, const QString &text, const QStringList &order)
{
    QList<Finding> findings;
    const QStringList lines = blanked(text, false).split(QLatin1Char('\n'));
    const qsizetype place = order.indexOf(stem);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = includeLine().match(lines[n]);
        const QString header = m.captured(2);
        if (!m.hasMatch() || m.captured(1) != QLatin1String("\"") || !header.endsWith(QLatin1String(".h")))
            continue;
        if (!header.startsWith(QLatin1String("platform/"))) {
            findings.append({int(n + 1), QStringLiteral("includes %1, from outside the platform layer").arg(header)});
            continue;
        }
        const QString included = header.mid(9).chopped(2);
        const qsizetype includedPlace = order.indexOf(included);
        if (included == stem)
            continue;
        if (includedPlace < 0)
            findings.append({int(n + 1), QStringLiteral("includes %1, which has no place in the documented order").arg(header)});
        else if (includedPlace > place)
            findings.append({int(n + 1), QStringLiteral("includes %1, which is above it in the documented order").arg(header)});
    }
    return findings;
}

/**
 * The platform layer's files, bottom-up, as the numbered list after "reads bottom-up" in
 * docs/architecture.md names them: each of the stems given, at its first mention in backquotes.
 */
QStringList documentedOrder(const QString &docs, const QSet<QString> &stems)
{
    const qsizetype intro = docs.indexOf(QLatin1String("reads bottom-up"));
    const qsizetype start = intro < 0 ? -1 : docs.indexOf(QLatin1String("\n1. "), intro);
    if (start < 0)
        return {};
    const qsizetype end = docs.indexOf(QLatin1String("\n\n"), start + 1);
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    QStringList order;
    for (const QRegularExpressionMatch &m : quoted.globalMatch(docs.mid(start, end < 0 ? -1 : end - start))) {
        if (stems.contains(m.captured(1)) && !order.contains(m.captured(1)))
            order << m.captured(1);
    }
    return order;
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
    void includesOutOfOrderAreFound_data();
    void includesOutOfOrderAreFound();
    void platformFilesIncludeOnlyFilesBelowThem();
};

void TestLayers::reachesPastThePlatformAreFound_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");

    QTest::newRow("the game's own includes") << "#include \"Fom_Sub.h\"\n#include \"platform/profile/IniFile.h\"\n"
                                                "#include \"ui_Fom_Main.h\"\n#include <QString>\n#include <array>\n"
                                                "#include <boost/multiprecision/cpp_bin_float.hpp>\n"
                                             << "";
    QTest::newRow("a Qt header") << "#include \"Unit_Variable.h\"\n#include <QTimer>\n" << "2:includes QTimer";
    QTest::newRow("a system header") << "#include <unistd.h>\n" << "1:includes unistd.h";
    QTest::newRow("threads") << "#include <vector>\n#include <thread>\n" << "2:includes thread";
    QTest::newRow("a header from elsewhere") << "#include \"../tests/VirtualClock.h\"\n"
                                             << "1:includes ../tests/VirtualClock.h";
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
    QStringList seen;
    for (const Finding &f : layerFindings(code))
        seen << QStringLiteral("%1:%2").arg(f.line).arg(f.what);
    QCOMPARE(seen.join(QLatin1Char(' ')), found);
}

void TestLayers::gameUnitsUseOnlyThePlatformLayer()
{
    const QDir src(QStringLiteral(PENDRIX_SOURCE_DIR "/src"));
    const QStringList units = src.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
    QVERIFY2(units.contains(QStringLiteral("Fom_Main.cpp")), qPrintable(src.path()));
    QStringList report;
    for (const QString &unit : units) {
        const QList<Finding> findings = layerFindings(readSource(src.filePath(unit)));
        if (!findings.isEmpty())
            report << describe(QStringLiteral("src/") + unit, findings, QStringLiteral(", which only the platform layer may"));
    }
    QVERIFY2(report.isEmpty(), qPrintable(QLatin1Char('\n') + report.join(QLatin1Char('\n'))));
}

void TestLayers::includesOutOfOrderAreFound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");

    QTest::newRow("files below it, its own header, Qt and data")
        << "Application"
        << "#include \"platform/Application.h\"\n#include \"platform/Keys.h\"\n#include \"platform/profile/IniFile.h\"\n"
           "#include <QApplication>\n#include <windows.h>\n#include \"Pendrix.xpm\"\n"
        << "";
    QTest::newRow("a file above it, under a platform's condition")
        << "profile/IniFile" << "#include \"platform/Errors.h\"\n#ifdef Q_OS_WASM\n#include \"platform/Browser.h\"\n#endif\n"
        << "3:includes platform/Browser.h, which is above it in the documented order";
    QTest::newRow("a file listed after it at the bottom") << "Errors" << "#include \"platform/Keys.h\"\n"
                                                          << "1:includes platform/Keys.h, which is above it in the documented order";
    QTest::newRow("a game unit and a form")
        << "Keys" << "#include \"Unit_Variable.h\"\n#include \"ui_Fom_Main.h\"\n"
        << "1:includes Unit_Variable.h, from outside the platform layer "
           "2:includes ui_Fom_Main.h, from outside the platform layer";
    QTest::newRow("a file the order does not place") << "Keys" << "#include \"platform/Sound.h\"\n"
                                                     << "1:includes platform/Sound.h, which has no place in the documented order";
    QTest::newRow("what a comment says is not included") << "Errors" << "// #include \"platform/Keys.h\"\n" << "";
}

void TestLayers::includesOutOfOrderAreFound()
{
    QFETCH(QString, file);
    QFETCH(QString, code);
    QFETCH(QString, found);
    const QStringList order = {QStringLiteral("Errors"), QStringLiteral("profile/IniFile"), QStringLiteral("Keys"),
                               QStringLiteral("Browser"), QStringLiteral("Application")};
    QStringList seen;
    for (const Finding &f : orderFindings(file, code, order))
        seen << QStringLiteral("%1:%2").arg(f.line).arg(f.what);
    QCOMPARE(seen.join(QLatin1Char(' ')), found);
}

void TestLayers::platformFilesIncludeOnlyFilesBelowThem()
{
    const QDir platform(QStringLiteral(PENDRIX_SOURCE_DIR "/src/platform"));
    QStringList files;
    QSet<QString> stems;
    for (QDirIterator it(platform.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        files << platform.relativeFilePath(it.next());
        stems << files.back().section(QLatin1Char('.'), 0, 0);
    }
    files.sort();
    QVERIFY2(stems.contains(QStringLiteral("Application")), qPrintable(platform.path()));
    const QStringList order =
        documentedOrder(readSource(QStringLiteral(PENDRIX_SOURCE_DIR "/docs/architecture.md")), stems);
    QStringList report;
    for (const QString &file : files) {
        const QString stem = file.section(QLatin1Char('.'), 0, 0);
        if (!order.contains(stem)) {
            report << QStringLiteral("src/platform/%1: docs/architecture.md gives %2 no place in the platform layer's order")
                          .arg(file, stem);
            continue;
        }
        const QList<Finding> findings = orderFindings(stem, readSource(platform.filePath(file)), order);
        if (!findings.isEmpty())
            report << describe(QStringLiteral("src/platform/") + file, findings, QString());
    }
    if (!report.isEmpty())
        report << QStringLiteral("The order docs/architecture.md gives, bottom-up: ") + order.join(QLatin1String(", "));
    QVERIFY2(report.isEmpty(), qPrintable(QLatin1Char('\n') + report.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
