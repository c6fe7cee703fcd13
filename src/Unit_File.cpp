// SPDX-License-Identifier: MIT
#include "Unit_File.h"

#include "Unit_Variable.h"
#include "platform/record/Paths.h"
#include "platform/record/IniFile.h"

#ifdef PENDRIX_RECORD_IN_DATA_FOLDER
TRecordPlace RecordPlace = rpDataFolder;
#else
TRecordPlace RecordPlace = rpBesideExe;
#endif

namespace {

QString recordFileName()
{
    const QString folder = RecordPlace == rpDataFolder ? UserDataPath(QStringLiteral("pendrix")) : AppPath;
    return folder + QStringLiteral("Pendrix.ini");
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
    // A player's data folder does not exist before the first save; the lock needs it too.
    if (RecordPlace == rpDataFolder)
        ini.ForceFolder();
    // Another run closing at the same moment must not read or write between our read and writes.
    const ProfileLock lock(ini.FileName());
    // Another run may have stored a better record since this one read the file.
    const int32_t stored = ini.ReadInteger(QStringLiteral("Best"), QStringLiteral("Times"), 0);
    if (isBetterRecord(stored))
        BestCount = stored;
    ini.WriteString(QStringLiteral("Head"), QStringLiteral("Name"), QStringLiteral("Pendrix Ini File"));
    ini.WriteString(QStringLiteral("Head"), QStringLiteral("Version"), QStringLiteral("1.01"));
    // A stored value that is no record (no number, mistyped or damaged, or 0 or less) keeps its
    // bytes: only a record of this run takes its place.
    if (BestCount > 0)
        ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), BestCount);
    else if (!ini.ValueExists(QStringLiteral("Best"), QStringLiteral("Times")))
        ini.WriteInteger(QStringLiteral("Best"), QStringLiteral("Times"), 0);
    ini.UpdateFile();
}
