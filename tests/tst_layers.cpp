// SPDX-License-Identifier: MIT
// The game units (the files directly in src/) reach Qt and the system only through the platform
// layer: they include the game's own headers, platform/ and the uic forms, Qt's text types and the
// standard library; of Qt they use QString, QStringLiteral, QChar, QLatin1Char, Q_OBJECT, and
// QObject and QWidget pointers passed through. Never the event loop, timers, threads, signals
// and slots, the environment, or any other Qt class. docs/architecture.md gives the reasons.
#include <QDir>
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

/** Every line of a game unit's text that reaches past the platform layer. */
QList<Finding> layerFindings(const QString &text)
{
    QList<Finding> findings;
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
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
    const QStringList code = blanked(text, true).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < code.size(); ++n) {
        if (code[n].trimmed().startsWith(QLatin1Char('#')))
            continue;
        for (const QRegularExpressionMatch &m : identifier.globalMatch(code[n])) {
            const QString name = m.captured();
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

QString describe(const QString &file, const QList<Finding> &findings)
{
    QStringList lines;
    for (const Finding &f : findings)
        lines << QStringLiteral("%1:%2: %3, which only the platform layer may").arg(file).arg(f.line).arg(f.what);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reachesPastThePlatformAreFound_data();
    void reachesPastThePlatformAreFound();
    void gameUnitsUseOnlyThePlatformLayer();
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
        QFile file(src.filePath(unit));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QList<Finding> findings = layerFindings(QString::fromUtf8(file.readAll()));
        if (!findings.isEmpty())
            report << describe(QStringLiteral("src/") + unit, findings);
    }
    QVERIFY2(report.isEmpty(), qPrintable(QLatin1Char('\n') + report.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
