// SPDX-License-Identifier: MIT
#pragma once

#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "VirtualClock.h"
#include "platform/app/Application.h"
#include "platform/base/Random.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

/** Builds the game's two windows as start-up does, on a virtual clock, with the record file in a temp dir. */
class GameFixture
{
public:
    explicit GameFixture(uint64_t clockStartMs = 1000) : clock(clockStartMs)
    {
        setClock(&clock);
        BestCount = 0;
        RecordPlace = rpBesideExe;
        app = std::make_unique<TApplication>();
        app->setTitle(QStringLiteral("Pendrix"));
        app->setExeName(dir.filePath(QStringLiteral("Pendrix")));
        app->errorBoxHook = [this](const QString &title, const QString &text) {
            errorBoxes << title + QLatin1Char('|') + text;
        };
        app->CreateForm(Form_Main);
        app->CreateForm(Form_Sub);
        setRandSeed(12345);
    }

    ~GameFixture()
    {
        app.reset();
        setClock(nullptr);
    }

    /** Shows the main window, which begins the first bet phase. */
    void show()
    {
        Form_Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form_Main));
    }

    QPoint slotCentre(int slot) const
    {
        const TRect &r = Form_Main->CardRect[slot];
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    QString recordPath() const { return dir.filePath(QStringLiteral("Pendrix.ini")); }

    QTemporaryDir dir;
    VirtualClock clock;
    std::unique_ptr<TApplication> app;
    QStringList errorBoxes;
};

/** The slot that holds the circle card, or a cross card. */
inline int slotHolding(bool circle)
{
    for (int i = 0; i < 3; ++i) {
        if ((Form_Main->CardKind[i] != 0) == circle)
            return i;
    }
    return -1;
}

// Queued input: events that wait in the window system's queue as real ones do, delivered only
// when the game's thread next dispatches. Timestamps far apart, so no two presses make a double click.
inline ulong nextInputTimestamp = 100000;

inline void queueMouse(QWidget *target, QPoint at, QEvent::Type type)
{
    QWindow *window = Form_Main->windowHandle();
    const QPoint local = target->mapTo(Form_Main, at);
    const bool press = type == QEvent::MouseButtonPress;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, nextInputTimestamp, local, window->mapToGlobal(local), press ? Qt::LeftButton : Qt::NoButton,
        Qt::LeftButton, type);
    nextInputTimestamp += 20;
}

/** A left click at a point of target, queued. */
inline void queueClick(QWidget *target, QPoint at)
{
    queueMouse(target, at, QEvent::MouseButtonPress);
    queueMouse(target, at, QEvent::MouseButtonRelease);
}

/** A key press and release, queued. */
inline void queueKey(Qt::Key key, const QString &text)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            Form_Main->windowHandle(), nextInputTimestamp, type, key, Qt::NoModifier, text);
        nextInputTimestamp += 20;
    }
}

/**
 * The body of a pinning test's row: the row is named after the constant in Unit_Variable.h, and
 * a value changed there fails here by that name. tables says where the test holds the rule's
 * consequences, which then need updating too.
 */
inline void compareRuleWithItsDesign(int value, int designed, const char *tables)
{
    QVERIFY2(value == designed, qPrintable(QStringLiteral("%1 is %2, the rule is %3: %4 hold the rule's value")
                                               .arg(QLatin1String(QTest::currentDataTag()))
                                               .arg(value)
                                               .arg(designed)
                                               .arg(QLatin1String(tables))));
}
