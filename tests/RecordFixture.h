// SPDX-License-Identifier: MIT
// The record file as the tests of every platform write it, read it and find it.
#pragma once

#include "GameFixture.h"
#include "Unit_Variable.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

/** The record as the game writes it from nothing. */
inline QByteArray record(const QByteArray &times)
{
    return "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes=" + times + "\r\n";
}

inline const QByteArray FreshRecord = record("0");

inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/** The game started as exe takes path for AppPath, where the record lives. */
inline void verifyAppPath(const QString &exe, const QString &path)
{
    GameFixture game;
    QCOMPARE(ExtractFilePath(exe), path);
    game.app->setExeName(exe);
    Form_Main->FormCreate(Form_Main);
    QCOMPARE(AppPath, path);
}
