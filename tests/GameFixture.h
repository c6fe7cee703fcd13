// SPDX-License-Identifier: MIT
#pragma once

#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "Unit_File.h"
#include "Unit_Variable.h"
#include "VirtualClock.h"
#include "platform/Application.h"
#include "platform/Random.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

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
