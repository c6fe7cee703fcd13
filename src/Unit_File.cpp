// SPDX-License-Identifier: MIT
#include "Unit_File.h"

#include "Unit_Variable.h"
#include "platform/profile/IniFile.h"

namespace {

QString recordFileName()
{
    return AppPath + QStringLiteral("Pendrix.ini");
}

} // namespace

void LoadIniFile()
{
    const TIniFile ini(recordFileName());
    BestCount = ini.ReadInteger(QStringLiteral("Best"), QStringLiteral("Times"), 0);
}

void SaveIniFile()
{
    TIniFile ini(recordFileName());
    ini.WriteString(QStringLiteral("Head"), QStringLiteral("Name"), QStringLiteral("Pendrix Ini File"));
    ini.WriteString(QStringLiteral("Head"), QStringLiteral("Version"), QStringLiteral("1.01"));
    ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), BestCount);
    ini.UpdateFile();
}
