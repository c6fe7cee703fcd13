// SPDX-License-Identifier: MIT
// The record's save where its folder is kept by a store, as a page's is in the browser's storage:
// the folder is read again from the store before the save reads the record, stored once the save
// has written it, and a store that refuses to store is a failed save.
#include "GameFixture.h"
#include "platform/base/Errors.h"
#include "platform/record/IniFile.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

/** A store that notes each call and answers as it is told. */
struct NotingStore
{
    static inline QStringList calls;
    static inline bool reloads = true;
    static inline bool persists = true;
    static inline std::function<void(const QString &)> onCall;

    static bool reload()
    {
        note(QStringLiteral("reload"));
        return reloads;
    }

    static bool persist()
    {
        note(QStringLiteral("persist"));
        return persists;
    }

    static void release() { note(QStringLiteral("release")); }

    static void note(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestProfileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aSaveReadsTheStoreFirstAndStoresItLast();
    void aRefusedStoreFailsOnlyWhenItCannotStore_data();
    void aRefusedStoreFailsOnlyWhenItCannotStore();
};

void TestProfileStore::init()
{
    NotingStore::calls.clear();
    NotingStore::reloads = true;
    NotingStore::persists = true;
    NotingStore::onCall = nullptr;
    setProfileStore({NotingStore::reload, NotingStore::persist, NotingStore::release});
}

void TestProfileStore::cleanup()
{
    setProfileStore({});
}

void TestProfileStore::aSaveReadsTheStoreFirstAndStoresItLast()
{
    GameFixture game;
    BestCount = 30;
    QByteArray stored;
    bool lockFile = false;
    NotingStore::onCall = [&](const QString &call) {
        lockFile = lockFile || QFile::exists(game.recordPath() + QStringLiteral(".lock"));
        if (call == QLatin1String("reload"))
            writeFile(game.recordPath(), "[Best]\nTimes=12\n"); // another tab's better record
        else if (call == QLatin1String("persist"))
            stored = readFile(game.recordPath());
    };

    SaveIniFile();

    QCOMPARE(NotingStore::calls, QStringList({QStringLiteral("reload"), QStringLiteral("persist"), QStringLiteral("release")}));
    QCOMPARE(BestCount, 12);
    QVERIFY2(stored.contains("Times=12") && stored.contains("Name=Pendrix Ini File"), stored.constData());
    // Each tab has the folder in its own memory, where a lock file would guard nothing.
    QVERIFY(!lockFile);
}

void TestProfileStore::aRefusedStoreFailsOnlyWhenItCannotStore_data()
{
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<bool>("persists");
    QTest::addColumn<bool>("fails");
    // A refused read leaves what the tab has; only the store shows the refusal.
    QTest::newRow("the read again refused") << false << true << false;
    QTest::newRow("the store refused") << true << false << true;
    QTest::newRow("both refused") << false << false << true;
}

void TestProfileStore::aRefusedStoreFailsOnlyWhenItCannotStore()
{
    QFETCH(bool, reloads);
    QFETCH(bool, persists);
    QFETCH(bool, fails);
    GameFixture game;
    NotingStore::reloads = reloads;
    NotingStore::persists = persists;

    QString error;
    try {
        SaveIniFile();
    } catch (const Exception &e) {
        error = e.Message();
    }

    QCOMPARE(NotingStore::calls, QStringList({QStringLiteral("reload"), QStringLiteral("persist"), QStringLiteral("release")}));
    QCOMPARE(error, fails ? QDir::toNativeSeparators(game.recordPath()) + QStringLiteral(" に書き込めません") : QString());
    QVERIFY(readFile(game.recordPath()).contains("Name=Pendrix Ini File"));
}

QTEST_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
